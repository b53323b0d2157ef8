// The common pieces of the flight exchanges, XC Globe and DHV-XC.
#include "services/exchange.h"

#include <openssl/evp.h>

#include <cctype>
#include <cstring>

#include "core/applog.h"
#include "core/conversions.h"
#include "core/streams.h"
#include "services/exchange_request.h"

namespace cloud {

namespace {

const char* const kLog = "rp2.log";

bool EqualsNoCase(const CString& a, const char* b) noexcept { return CStringList::CompareNoCase(a.view(), b) == 0; }

}  // namespace

// ---- the request path ----

CExchangeRequest::CExchangeRequest(std::initializer_list<CString> secrets) {
  FWeb.SetLogName(CString(kLog));
  FWeb.SetMaxBodySize(kReplyLimit);
  for (const CString& secret : secrets) FWeb.AddLogMask(secret);
}

bool CExchangeRequest::Get(const CString& url, int32_t attempts) {
  CString type;
  const int32_t result = FWeb.Get(url, CString(), FReply.stream, nullptr, FStatus, type, nullptr, attempts);
  if (FStatus < 0) FStatus = 0;
  return result == kWebOk;
}

bool CExchangeRequest::PostForm(const CString& url, const CStringList& names, const CStringList& values,
                                bool suppressExpect) {
  CString type;
  const int32_t result =
      FWeb.PostForm(url, CString(), names, values, FReply.stream, FStatus, type, nullptr, suppressExpect, false, false);
  if (FStatus < 0) FStatus = 0;
  return result == kWebOk;
}

CString CExchangeRequest::ReplyText() const {
  FReply.stream->Seek(0, 0, nullptr);
  const CString text = StreamToString(FReply.stream);
  FReply.stream->Seek(0, 0, nullptr);
  return text;
}

void AppendFields(const CHashList& fields, CStringList& names, CStringList& values) {
  for (int32_t i = 0; i < fields.GetSize(); ++i) {
    names.Add(fields.GetKey(i));
    values.Add(fields.GetValueAt(i));
  }
}

CExchangeTrace::CExchangeTrace(const char* name) : FName(name) {
  if (CAppLog::GetLevel() >= 4) CAppLog::Write(kLog, CString::Formatted("%s BEGIN", FName));
}

CExchangeTrace::~CExchangeTrace() {
  try {
    if (CAppLog::GetLevel() >= 4) CAppLog::Write(kLog, CString::Formatted("%s END ret=%d", FName, FResult ? 1 : 0));
  } catch (...) {
    return;  // a trace line is not worth an exception out of a destructor
  }
}

// ---- shared pieces ----

bool HasFlight(CStreamBase* stream, CExControls& result) {
  if (stream && stream->IsOpen()) return true;
  result.AddOutcome(CString("Stream error"), -3);
  return false;
}

CString StreamToString(CStreamBase* stream) {
  CString text;
  if (!stream) return text;
  char block[16384];
  for (;;) {
    int32_t n = 0;
    const int32_t status = stream->Read(block, static_cast<int32_t>(sizeof block), &n);
    if (n > 0) text.Append(block, n);
    if (status != kStreamOk || n <= 0) break;
  }
  return text;
}

CString Sha1Hex(const CString& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(text.c_str(), static_cast<size_t>(text.Size()), digest, &length, EVP_sha1(), nullptr) != 1)
    return CString();
  CString hex;
  for (unsigned int i = 0; i < length; ++i) hex += CString::Formatted("%02x", digest[i]);
  return hex;
}

CString ExchangeFileName(const CString& path) {
  const std::string_view v = path.view();
  const size_t cut = v.find_last_of("/\\:");
  return cut == std::string_view::npos ? path : CString(v.substr(cut + 1));
}

CString MakeIgcBaseName(const CString& path) {
  CString name = ExchangeFileName(path);
  const int32_t dot = static_cast<int32_t>(name.view().rfind('.'));
  if (dot >= 0) name = name.Left(dot);
  if (name.IsEmpty()) name = GetUtcTimestamp();
  name.Replace(":", "-");
  return name;
}

int32_t CExchange::CheckPlatformStatus(const CJShareConfig* config, int32_t version) noexcept {
  if (!config || config->Version < config->VersionApi) return 0;
  return static_cast<int64_t>(version) >= config->Version ? 2 : 1;
}

// ---- XC Globe ----

void XcGlobeOutcome(const CString& reply, CString& message, int32_t& code) {
  if (EqualsNoCase(reply, "OK")) {
    message = CString();
    code = 0;
    return;
  }
  static const char* const kMessages[] = {"Invalid username or password", "Missing value Glider",
                                          "Missing value Glider Type",    "Missing igc file",
                                          "The flight already exist on XC Globe", "Invalid flight"};
  const CString head = reply.Left(7);
  for (int32_t i = 0; i < 6; ++i) {
    if (EqualsNoCase(head, CString::Formatted("ERROR %d", i + 1).c_str())) {
      message = kMessages[i];
      code = i + 1;
      return;
    }
  }
  message = reply;
  code = 7;
}

bool CExchange::UploadToXCGlobe(CHashList* fields, CStreamBase* stream, CExControls* result) {
  CExchangeTrace trace("CExchange::UploadToXCGlobe");
  if (!fields || !result || !HasFlight(stream, *result)) return false;
  CStringList names, values;
  AppendFields(*fields, names, values);
  names.Add(CString("igc"));
  values.Add(StreamToString(stream));
  const CServiceConfig config = CServiceConfig::Load();
  CExchangeRequest request({});
  CString message;
  int32_t code = -1;
  bool ok = false;
  if (!request.PostForm(config.xcGlobe + "/olc/index.php/user/post_flight", names, values, false)) {
    message = CString::Formatted("Webrequest error\nhttp code: %u", static_cast<unsigned>(request.Status()));
  } else {
    XcGlobeOutcome(request.ReplyText(), message, code);
    ok = code == 0;
  }
  result->AddOutcome(CString::Formatted("%s", message.c_str()), code);
  return trace.Done(ok);
}

// ---- DHV-XC ----

bool CExchange::UploadToDHVXC(CHashList* fields, CStreamBase* stream, CExControls* result) {
  CExchangeTrace trace("CExchange::UploadToDHVXC");
  if (!fields || !result || !HasFlight(stream, *result)) return false;
  CStringList names, values;
  for (int32_t i = 0; i < fields->GetSize(); ++i) {
    if (EqualsNoCase(fields->GetKey(i), "file_path")) {
      names.Add(CString("igcfn"));
      values.Add(MakeIgcBaseName(fields->GetValueAt(i)));
    } else {
      names.Add(fields->GetKey(i));
      values.Add(fields->GetValueAt(i));
    }
  }
  names.Add(CString("IGCigcIGC"));
  values.Add(StreamToString(stream));
  const CServiceConfig config = CServiceConfig::Load();
  CExchangeRequest request({});
  const bool delivered = request.PostForm(config.dhvXc + "/leonardo/flight_submit.php", names, values, true);
  result->AddOutcome(request.ReplyText(), request.Status());
  return trace.Done(delivered);
}

}  // namespace cloud
