#include "services/rpost.h"

#include <openssl/evp.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/cloud_secrets.h"
#include "core/containers.h"
#include "core/conversions.h"
#include "core/crypto.h"
#include "core/streams.h"
#include "core/web_state.h"
#include "services/service_config.h"
#include "services/service_env.h"

namespace cloud {

namespace {

constexpr int64_t kJsonReplyLimit = 16LL << 20;

// The process-wide service clock: offset and the times of the last
// synchronisation, all date serials (0 = never).
struct ServiceClock {
  std::mutex mutex;
  double offset = 0.0;      // service time minus local UTC time, days
  double lastService = 0.0;
  double lastSync = 0.0;
};

ServiceClock& Clock() {
  static ServiceClock clock;
  return clock;
}

// Whole seconds of a day difference: milliseconds truncated to 32 bits
// (saturating), then divided by 1000 toward zero.
int32_t WholeSeconds(double days) noexcept {
  // Whole milliseconds first: the clock's resolution, free of the binary
  // fraction of a day serial.
  const double ms = std::round(days * 86400000.0);
  int32_t whole = 0;
  if (std::isnan(ms)) whole = 0;
  else if (ms >= static_cast<double>(INT32_MAX)) whole = INT32_MAX;
  else if (ms <= static_cast<double>(INT32_MIN)) whole = INT32_MIN;
  else whole = static_cast<int32_t>(ms);
  return whole / 1000;
}

bool Digits(const char* p, int32_t n, int32_t& value) noexcept {
  value = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    value = value * 10 + (p[i] - '0');
  }
  return true;
}

bool StartsWith(const CString& text, const char* prefix) noexcept {
  return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool IsJsonType(const CString& contentType) noexcept {
  return StartsWith(contentType, "application/json") || StartsWith(contentType, "application/hal+json");
}

}  // namespace

CString GetApiPrefix() { return CString("/v1"); }

double ParseServerTime(const CString& text) {
  const int32_t comma = text.Find(", ");
  const int32_t gmt = text.Find(" GMT");
  if (comma < 0 || gmt < 0 || gmt <= comma + 2) return 0.0;
  const CString between = text.Mid(comma + 2, gmt - comma - 2);
  const int32_t blank = between.Find(' ');
  if (blank < 0 || between.Size() < 20) return 0.0;
  const CString datePart = between.Left(blank);
  const CString timePart = between.Mid(blank + 1);
  if (datePart.Size() != 11 || timePart.Size() != 8) return 0.0;
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  int32_t day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
  if (!Digits(datePart.c_str(), 2, day) || !Digits(datePart.c_str() + 7, 4, year)) return 0.0;
  const char* month = std::strstr(kMonths, datePart.Mid(3, 3).c_str());
  if (!month || (month - kMonths) % 3 != 0 || datePart.Mid(3, 3).Size() != 3) return 0.0;
  double date = 0.0;
  if (!EncodeDate(year, static_cast<int32_t>((month - kMonths) / 3 + 1), day, date)) return 0.0;
  const char* t = timePart.c_str();
  if (!Digits(t, 2, hours) || !Digits(t + 3, 2, minutes) || !Digits(t + 6, 2, seconds)) return 0.0;
  if (t[2] == ' ' || t[5] == ' ' || hours > 23 || minutes > 59 || seconds > 59) return 0.0;
  // Midnight is a valid reply time: the date alone carries it.
  return date + EncodeTime(hours, minutes, seconds, 0);
}

bool MakeSignature(CString& nonce, CString& signature, const CString& created, const CString& identity,
                   const CString& key, CServiceEnv& env) {
  const int32_t n = ((env.RandomInt() % 8) + 8) % 8 + 15;
  uint8_t bytes[22];
  if (!env.RandomBytes(bytes, n)) return false;
  CString drawn;
  if (!Base64Encode(bytes, n, drawn)) return false;
  CHmac hmac;
  if (!hmac.Compute(key, drawn + created + identity, EVP_sha256())) return false;
  nonce = drawn;
  signature = hmac.GetBase64();
  return true;
}

void ComposeHttpError(CString& errors, CStreamBase* reply, int32_t code, const CString& contentType) {
  errors = CString();
  const bool json = IsJsonType(contentType);
  if (!reply) errors = "General error";
  else if (code <= 0) errors = "Communication error";
  else if (code == 204) errors = CString();
  else if (code == 401) errors = "Authorization failed";
  else if (code == 403) errors = json ? "Unknown error" : "Permission denied";
  else if (code == 404) errors = json ? "Unknown error" : "Requested item does not exist";
  else if (!json) errors = CString::Formatted("Invalid server response, code = %d", code);
  else if (code >= 400) errors = "Unknown error";
}

// ---- CRPost ----

CRPost::CRPost(ICloudSecrets* secrets) : FPool(FLock, "rp2.log", true), FSecrets(secrets) {
  const CServiceConfig config = CServiceConfig::Load();
  FBaseUrl = config.api;
  FStatisticsUrl = config.statistics;
  if (FSecrets) FSecrets->AddRef();
}

CRPost::~CRPost() {
  if (FSecrets) FSecrets->Release();
}

CString CRPost::GetBaseUrl() const {
  CCSLock lock(&FLock);
  return FBaseUrl;
}

void CRPost::SetBaseUrl(const CString& url) {
  CCSLock lock(&FLock);
  FBaseUrl = ForceHttps(url);
}

void CRPost::SetProxyData(const CString& type, const CString& host, int32_t port, const CString& user,
                          const CString& password) {
  FPool.SetProxyData(type, host, port, user, password);
}

void CRPost::SetUserAgent(const CString& text) {
  FPool.SetUserAgent(text);
}

void CRPost::SetEnv(CServiceEnv* env) noexcept { FPool.SetEnv(env); }

bool CRPost::FetchServerTime(CWebRequest& web, double& serverTime, int32_t& code) {
  serverTime = 0.0;
  auto* body = new CStreamMemory();
  CHashList headers(false);
  CString contentType;
  web.SetMaxBodySize(kJsonReplyLimit);
  const CString url = CString::Formatted("%s%s/%s", GetBaseUrl().c_str(), GetApiPrefix().c_str(), "time");
  const int32_t result = web.Get(url, CString(), body, &headers, code, contentType, nullptr, 3);
  body->Release();
  if (code < 0) code = 0;
  if (result != kWebOk || code < 200 || code > 299) return false;
  serverTime = ParseServerTime(headers.GetValue(CString("x-server-time")));
  return serverTime > 0.0;
}

bool CRPost::GetServerTime(double& serverTime, int32_t& code) {
  serverTime = 0.0;
  code = 0;
  CPooledReq req(FPool);
  if (!req) return false;
  return FetchServerTime(req.Web(), serverTime, code);
}

bool CRPost::GetCreated(CString& created) {
  ServiceClock& clock = Clock();
  CServiceEnv& env = Env();
  double stamp = 0.0;
  {
    // Held through a synchronisation, so threads that sign meanwhile wait
    // for its answer instead of asking the service themselves.
    std::lock_guard<std::mutex> lock(clock.mutex);
    double now = env.NowUtc();
    if (std::abs(WholeSeconds(now - clock.lastSync)) <= 3600) {
      stamp = now + clock.offset;
    } else {
      clock.offset = clock.lastService = clock.lastSync = 0.0;
      // A request of its own, not a pooled one: the callers that wait here
      // may hold every slot of the pool.
      CWebRequest web;
      FPool.ApplySettings(web);
      double serviceTime = 0.0;
      int32_t code = 0;
      if (!FetchServerTime(web, serviceTime, code)) return false;
      now = env.NowUtc();
      clock.lastSync = now;
      clock.lastService = serviceTime;
      const int32_t difference = WholeSeconds(now - serviceTime);
      // A clock at most four minutes off is left alone.
      if (std::abs(difference) > 240) clock.offset = -difference / 86400.0;
      stamp = now + clock.offset;
    }
  }
  int32_t year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, ms = 0;
  DecodeDate(stamp, year, month, day);
  DecodeTime(stamp, hours, minutes, seconds, ms);
  created = CString::Formatted("%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hours, minutes, seconds);
  return true;
}

void CRPost::ResetServiceClock() noexcept {
  ServiceClock& clock = Clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  clock.offset = clock.lastService = clock.lastSync = 0.0;
}

double CRPost::ServiceClockOffset() noexcept {
  ServiceClock& clock = Clock();
  std::lock_guard<std::mutex> lock(clock.mutex);
  return clock.offset;
}

namespace {

// The scheme of a signed header: the address followed by "/v1/hmac/v1",
// trimmed, with "https" written "http" as the service expects.
CString SignatureScheme(CString address) {
  address.Trim();
  CString scheme = address + "/v1/hmac/v1";
  scheme.Trim();
  if (StartsWith(scheme, "https://")) scheme.Replace("https", "http");
  return scheme;
}

}  // namespace

bool CRPost::SignedHeader(const CString& scheme, const CString& identity, const CString& key,
                          const CString* accountId, CString& header, int32_t& code, CString& errors) {
  CString created;
  if (!GetCreated(created)) {
    code = 407;
    errors = "Cant get server time";
    return false;
  }
  CString nonce, signature;
  if (!MakeSignature(nonce, signature, created, identity, key, Env())) {
    code = -1;
    errors = "Error encoding signature RPost";
    return false;
  }
  // Without a secrets object there is no identity to sign for.
  if (created.IsEmpty() || signature.IsEmpty() || nonce.IsEmpty() || !FSecrets) {
    code = -2;
    errors = "Error generating authentication header RPost";
    return false;
  }
  const CString clientId = FSecrets->GetCredential(accountId ? 8 : 10);
  CString line;
  if (accountId)
    line.Format("Authorization: %s ClientID=\"%s\", Signature=\"%s\", Nonce=\"%s\", Created=\"%s\", AccountID=\"%s\"",
                scheme.c_str(), clientId.c_str(), signature.c_str(), nonce.c_str(), created.c_str(),
                accountId->c_str());
  else
    line.Format("Authorization: %s ClientID=\"%s\", Signature=\"%s\", Nonce=\"%s\", Created=\"%s\"", scheme.c_str(),
                clientId.c_str(), signature.c_str(), nonce.c_str(), created.c_str());
  CStringList lines;
  lines.Add(line);
  header = lines.Combine();
  return true;
}

bool CRPost::GetCompAuthHdr(const CString& accountId, CString& header, int32_t& code, CString& errors) {
  const CString identity = FSecrets ? FSecrets->GetCredential(8) + accountId : CString();
  const CString key = FSecrets ? FSecrets->GetCredential(9) : CString();
  return SignedHeader(SignatureScheme(CWebState::GetURL(CString("RIDGEPOST_API"))), identity, key, &accountId,
                      header, code, errors);
}

bool CRPost::GetAnonAuthHdr(CString& header, int32_t& code, CString& errors) {
  const CString identity = FSecrets ? FSecrets->GetCredential(10) : CString();
  const CString key = FSecrets ? FSecrets->GetCredential(11) : CString();
  CString statistics;
  {
    CCSLock lock(&FLock);
    statistics = FStatisticsUrl;
  }
  return SignedHeader(SignatureScheme(statistics), identity, key, nullptr, header, code, errors);
}

}  // namespace cloud
