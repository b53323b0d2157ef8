#include "services/service_config.h"

#include <cctype>
#include <string>
#include <string_view>

#include "core/applog.h"
#include "core/cloud_secrets.h"
#include "core/streams.h"
#include "core/xml_config.h"

namespace cloud {

namespace {

bool StartsWithNoCase(std::string_view s, std::string_view prefix) noexcept {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Scheme, host and port of an address, lower-cased, with the scheme's
// default port made explicit.
std::string Origin(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string origin;
  for (char c : url.substr(0, scheme)) origin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string_view rest = url.substr(scheme + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string host;
  for (char c : rest) host += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t bracket = host.rfind(']');
  const size_t colon = host.rfind(':');
  if (colon == std::string::npos || (bracket != std::string::npos && colon < bracket))
    host += origin == "https" ? ":443" : origin == "http" ? ":80" : "";
  return origin + "://" + host;
}

// Trims blanks and trailing "/", makes http into https; empty when the
// result is no https address.
CString NormalisedAddress(CString text) {
  text.Trim();
  text = ForceHttps(text);
  while (text.Size() > 0 && text[text.Size() - 1] == '/') text = text.Left(text.Size() - 1);
  if (!StartsWithNoCase(text.view(), "https://") || text.Size() <= 8) return CString();
  return text;
}

// The trimmed text of element name; false when there is none.
bool ReadElement(CXmlCfg& cfg, const char* name, CString& text) {
  if (!cfg.EnterChild(name)) return false;
  cfg.GetString(text);
  cfg.Leave();
  text.Trim();
  return true;
}

void RefuseAddress(const char* name) {
  CAppLog::Write("clouddll.log", CString::Formatted("Service address <%s> is no http(s) address; built-in value used", name));
}

void ReadAddress(CXmlCfg& cfg, const char* name, CString& target) {
  CString text;
  if (!ReadElement(cfg, name, text)) return;
  const CString address = NormalisedAddress(text);
  if (address.IsEmpty()) return RefuseAddress(name);
  target = address;
}

// An exchange address: http or https as given, trailing "/" dropped.
void ReadExchangeAddress(CXmlCfg& cfg, const char* name, CString& target) {
  CString text;
  if (!ReadElement(cfg, name, text)) return;
  while (text.Size() > 0 && text[text.Size() - 1] == '/') text = text.Left(text.Size() - 1);
  const bool https = StartsWithNoCase(text.view(), "https://") && text.Size() > 8;
  const bool http = StartsWithNoCase(text.view(), "http://") && text.Size() > 7;
  if (!https && !http) return RefuseAddress(name);
  target = text;
}

void ReadText(CXmlCfg& cfg, const char* name, CString& target) {
  CString text;
  if (ReadElement(cfg, name, text) && !text.IsEmpty()) target = text;
}

}  // namespace

CString ForceHttps(const CString& url) {
  if (!StartsWithNoCase(url.view(), "http://")) return url;
  return "https://" + url.Mid(7);
}

bool SameOrigin(const CString& url, const CString& base) {
  const std::string a = Origin(url.view());
  return !a.empty() && a == Origin(base.view());
}

CServiceConfig CServiceConfig::Defaults() {
  CServiceConfig c;
  c.api = "https://api.ridgepost.example";
  c.apiTest = "https://test-api.ridgepost.example";
  c.statistics = "https://stats.ridgepost.example";
  c.account = "https://account.pelmora.example";
  c.accountDev = "https://account.dev.pelmora.example";
  c.flights = "https://flights.pelmora.example";
  c.flightsDev = "https://flights.dev.pelmora.example";
  c.webhook = "https://flights.pelmora.example/v1/webhooks/upload";
  c.hashidsSalt = "Volantis-cloud-salt!";
  c.xcGlobe = "https://xcglobe.example";
  c.dhvXc = "https://www.dhv-xc.example";
  c.xContest = "https://www.xcontest.example";
  c.olc = "https://www.online-contest.example";
  // The values the exchanges issued to the program.
  c.xContestKey = "5A17C0DE9B3F4E21-86D4E0A7F1C35B92-0E6B2D8C4A1F7395";
  c.xContestSecret = "c4e1a9f07b3d52e8964a0d1f3b7c25e6";
  c.olcKey = "Vq7pL2mX";
  return c;
}

CServiceConfig CServiceConfig::Load() {
  CServiceConfig c = Defaults();
  try {
    const CString path = CloudConfigPath();
    if (path.IsEmpty()) return c;
    auto* file = new CStreamFile();
    const bool opened = file->Open(path.c_str(), kOpenRead | kShareRead);
    CXmlCfg cfg;
    const bool loaded = opened && cfg.Load(file);
    file->Release();
    if (!opened) return c;  // no configuration: the built-in values hold
    if (!loaded) {
      CAppLog::Write("clouddll.log", "Cloud configuration " + path + " is not valid XML; built-in service settings used");
      return c;
    }
    if (!cfg.EnterChild("services")) return c;
    ReadAddress(cfg, "api", c.api);
    ReadAddress(cfg, "api_test", c.apiTest);
    ReadAddress(cfg, "statistics", c.statistics);
    ReadAddress(cfg, "account", c.account);
    ReadAddress(cfg, "account_dev", c.accountDev);
    ReadAddress(cfg, "flights", c.flights);
    ReadAddress(cfg, "flights_dev", c.flightsDev);
    ReadAddress(cfg, "webhook", c.webhook);
    if (cfg.EnterChild("hashids_salt")) {
      CString salt;
      cfg.GetString(salt);
      cfg.Leave();
      if (!salt.IsEmpty()) c.hashidsSalt = salt;
    }
    ReadExchangeAddress(cfg, "xcglobe", c.xcGlobe);
    ReadExchangeAddress(cfg, "dhvxc", c.dhvXc);
    ReadExchangeAddress(cfg, "xcontest", c.xContest);
    ReadExchangeAddress(cfg, "olc", c.olc);
    ReadText(cfg, "xcontest_key", c.xContestKey);
    ReadText(cfg, "xcontest_secret", c.xContestSecret);
    ReadText(cfg, "olc_key", c.olcKey);
    cfg.Leave();
  } catch (...) {
    CAppLog::Write("clouddll.log", "Cloud configuration could not be read; built-in service settings used");
    return Defaults();
  }
  return c;
}

}  // namespace cloud
