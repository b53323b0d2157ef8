// The OLC pre-upload: a description document and the flight packed into a
// zip file, signed and posted; the pilot completes the claim on the OLC's
// page.
#include <functional>
#include <string>

#include "core/conversions.h"
#include "core/streams.h"
#include "core/xml_config.h"
#include "core/zip_writer.h"
#include "services/exchange.h"
#include "services/exchange_request.h"

namespace cloud {

namespace {

const char* const kSoftware = "volantis";
const char* const kXsdRevision = "2.1.4";
// The package is packed for one upload: a light deflate makes a flight log
// a fifth larger than the default level does, in a third of the time.
constexpr int32_t kPackageLevel = 3;

// The host part of an address ("https://host/..." -> "host").
CString HostOf(const CString& address) {
  const std::string_view v = address.view();
  const size_t scheme = v.find("://");
  std::string_view host = scheme == std::string_view::npos ? v : v.substr(scheme + 3);
  return CString(host.substr(0, host.find('/')));
}

void TextElement(CXmlCfg& cfg, const char* name, const CString& text) {
  cfg.AddChild(CString(name));
  if (!text.IsEmpty()) cfg.SetString(text);
  cfg.Leave();
}

// A file written anew by write (files write through: a full disk fails the
// write itself); false unless all of it was written.
bool WriteNewFile(const CString& path, const std::function<bool(CStreamBase*)>& write) {
  auto* file = new CStreamFileRW(path.c_str(), kOpenRead | kOpenWrite | kOpenCreate);
  const bool ok = file->IsOpen() && write(file);
  file->Release();
  return ok;
}

CString FieldValue(const CHashList& fields, const char* name) {
  for (int32_t i = 0; i < fields.GetSize(); ++i)
    if (fields.GetKey(i) == name) return fields.GetValueAt(i);
  return CString();
}

}  // namespace

bool WriteOlcPreUploadXml(const CString& xmlPath, const CString& igcFileName, const CString& login,
                          const CString& flightType, const CString& softwareVersion, const CString& clientDate,
                          const CString& olcAddress) {
  CXmlCfg cfg;
  cfg.New(CString("olcFlightPreUpload"));
  // A schema name, not a transport: it keeps "http".
  cfg.SetAttrString(CString("xmlns"), "http://" + HostOf(olcAddress) + "/olcFlightPreUpload.xsd");
  cfg.SetAttrString(CString("xmlns:xsi"), CString("http://www.w3.org/2001/XMLSchema-instance"));
  cfg.AddChild(CString("flight"));
  cfg.SetAttrString(CString("xmlns"), CString());
  cfg.AddChild(CString("pilot"));
  TextElement(cfg, "firstName", CString());
  TextElement(cfg, "sirName", CString());
  TextElement(cfg, "loginName", login);
  cfg.Leave();
  TextElement(cfg, "igcFileName", "/" + igcFileName);
  TextElement(cfg, "flightType", flightType);
  TextElement(cfg, "xsdRevision", CString(kXsdRevision));
  TextElement(cfg, "flightFormDefaults", CString());
  TextElement(cfg, "uploadSoftware", CString(kSoftware));
  TextElement(cfg, "uploadSoftwareVersion", softwareVersion);
  TextElement(cfg, "uploadClientDate", clientDate);
  cfg.Leave();
  return WriteNewFile(xmlPath, [&](CStreamBase* file) { return cfg.Save(file, false); });
}

bool WriteOlcPackage(const CString& zipPath, const CString& igcPath, const CString& igcName, const CString& xmlPath,
                     const CString& xmlName, CString& message) {
  auto* igc = new CStreamFileR(igcPath.c_str());
  const bool igcOpen = igc->IsOpen();
  const bool packed =
      igcOpen && WriteNewFile(zipPath, [&](CStreamBase* zip) { return ZipStreamToStream(zip, igc, igcName, false, kPackageLevel) == kZipOk; });
  igc->Release();
  if (!igcOpen) {
    message = "Error reading file " + igcPath;
    return false;
  }
  if (!packed) {
    message = "Error writing file " + zipPath;
    return false;
  }
  auto* xml = new CStreamFileR(xmlPath.c_str());
  auto* zip = new CStreamFileRW(zipPath.c_str(), kOpenRead | kOpenWrite);
  const bool added = xml->IsOpen() && zip->IsOpen() && ZipStreamToStream(zip, xml, xmlName, true, kPackageLevel) == kZipOk;
  xml->Release();
  zip->Release();
  if (!added) message = "Error writing file " + zipPath;
  return added;
}

CString OlcSignature(const CString& igcFileName, const CString& clientDate, const CString& clientKey) {
  return Sha1Hex(CString::Formatted("/%s%s%s%s", igcFileName.c_str(), clientDate.c_str(), kSoftware, clientKey.c_str()));
}

const char* OlcClaimUrlFormat() {
  static const std::string format =
      std::string(ForceHttps(CServiceConfig::Load().olc).view()) +
      "/olc-3.0/secure/preupload.html?nextPage=smartClaim&loginName=%s&uploadClientDate=%s&flightType=%s";
  return format.c_str();
}

bool CExchange::UploadToOLC(CHashList* fields, CExControls* result) {
  CExchangeTrace trace("CExchange::UploadToOLC");
  if (!fields || !result) return false;
  const CString login = FieldValue(*fields, "form_login_pilot");
  const CString flightType = FieldValue(*fields, "flight_type");
  const CString version = FieldValue(*fields, "upload_software_version");
  const CString igcPath = FieldValue(*fields, "igc_path");
  const CString xmlPath = FieldValue(*fields, "xml_path");
  const CString zipPath = FieldValue(*fields, "zip_path");
  const CString clientDate = GetUtcTimestamp();
  const CString igcName = ExchangeFileName(igcPath);
  const CString xmlName = ExchangeFileName(xmlPath);
  const CString zipName = ExchangeFileName(zipPath);
  const CServiceConfig config = CServiceConfig::Load();

  // A package that lacks a part would be posted and fail only on the
  // service's side, or not at all: nothing goes out unless both are whole.
  if (!WriteOlcPreUploadXml(xmlPath, igcName, login, flightType, version, clientDate, config.olc)) {
    result->AddOutcome("Error writing file " + xmlPath, 0);
    return false;
  }
  CString message;
  if (!WriteOlcPackage(zipPath, igcPath, igcName, xmlPath, xmlName, message)) {
    result->AddOutcome(message, 0);
    return false;
  }
  const CString signature = OlcSignature(igcName, clientDate, config.olcKey);

  auto* zip = new CStreamFileRW(zipPath.c_str(), kOpenRead | kOpenWrite);
  if (!zip->IsOpen()) {
    zip->Release();
    result->AddOutcome(CString("Error accessing zip file"), 0);
    return false;
  }
  CWebUpload file;
  file.contentType = "TYPE_FILE";  // the form's control type, as the service takes it
  file.stream = zip;
  CStringList names, values;
  names.Add(CString("loginPilot"));
  values.Add(login);
  names.Add(CString("key"));
  values.Add(signature);
  names.Add(CString("zipFile"));
  values.Add(zipName, &file);
  CExchangeRequest request({config.olcKey, signature});
  const bool delivered = request.PostForm(config.olc + "/olc-3.0/secure/preUpload.html", names, values, false);
  zip->Release();
  if (delivered && request.Status() == 200) {
    auto* done = new CExControl();
    done->Name = clientDate;
    result->Add(done);
    return trace.Done(true);
  }
  result->AddOutcome(request.ReplyText(), request.Status());
  return false;
}

}  // namespace cloud
