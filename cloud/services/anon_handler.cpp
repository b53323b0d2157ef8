#include "services/anon_handler.h"

#include <cctype>

#include "core/containers.h"
#include "core/streams.h"
#include "core/text_lines.h"
#include "core/web_request.h"
#include "core/web_state.h"
#include "services/cloud_client.h"
#include "services/cloud_records.h"
#include "services/comp_support.h"
#include "services/service_config.h"

namespace cloud {

namespace {

// The trimmed, capitalised line when the anonymised flight keeps it: the
// fix and extension records (B, I, J, K) and the date header (H?DTE).
bool KeptLine(const CString& line, CString& kept) {
  CString text = line;
  text.Trim();
  if (text.IsEmpty()) return false;
  CString upper;
  for (char c : text.view()) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const char first = upper[0];
  const bool keep = first == 'B' || first == 'I' || first == 'J' || first == 'K' ||
                    (first == 'H' && upper.Size() >= 5 && upper.view().substr(2, 3) == "DTE");
  if (keep) kept = upper;
  return keep;
}

}  // namespace

CAnonHandler::CAnonHandler(ICloudSecrets* secrets) : CRPost(secrets) {
  FConfiguredAddress = CServiceConfig::Load().statistics;
}

CAnonHandler::~CAnonHandler() = default;

void CAnonHandler::SetProxyData(const CString& type, const CString& host, int32_t port, const CString& user,
                                const CString& password) {
  // Kept with the pool: the clock request of a signature carries it too.
  CRPost::SetProxyData(type, host, port, user, password);
}

CString CAnonHandler::StatisticsAddress() const {
  CString address = CWebState::GetURL(CString("ANON"));
  address.Trim();
  address = ForceHttps(address);
  while (address.Size() > 0 && address[address.Size() - 1] == '/') address = address.Left(address.Size() - 1);
  return address.IsEmpty() ? FConfiguredAddress : address;
}

void CAnonHandler::Prepare(CWebRequest& web) {
  Pool().ApplySettings(web);  // the handler's proxy, no user agent
  web.SetMaxBodySize(kCompJsonLimit);
}

bool CAnonHandler::Header(CString& header, int32_t& code, CString& errors) {
  header = CString();
  if (!SameOrigin(StatisticsAddress(), FConfiguredAddress)) return true;
  return GetAnonAuthHdr(header, code, errors);
}

bool CAnonHandler::CheckFlightStream(CStreamBase* in, CStreamBase* out, CString& hash) {
  hash = CString();
  if (!in || !in->IsOpen()) return false;
  CStreamMemory* own = nullptr;
  if (!out) out = own = new CStreamMemory();
  bool ok = false;
  {
    in->Seek(0, 0, nullptr);
    // The output holds exactly the anonymised text: the hash is over it.
    if (out->Seek(0, 0, nullptr) == kStreamOk && out->SetSize(0) == kStreamOk) {
      CTextStream reader(in);
      reader.DetectLineEnd();
      CTextStream writer(out);
      int32_t kept = 0;
      bool written = writer.BeginWrite() && writer.WriteLine(CString("AANON"));
      CString line, keptLine;
      while (written && reader.ReadLine(line)) {
        if (!KeptLine(line, keptLine)) continue;
        written = writer.WriteLine(keptLine);
        ++kept;
      }
      if (written && kept > 0 && out->Flush() == kStreamOk) {
        out->Seek(0, 0, nullptr);
        ok = CCloud::GetStreamHash(out, hash);
      }
    }
  }
  if (!ok) hash = CString();
  if (own) own->Release();
  return ok;
}

bool CAnonHandler::CheckFlightFile(const CString& fileIn, const CString& fileOut, CString& hash) {
  hash = CString();
  if (!FileExists(fileIn)) return false;
  auto* in = new CStreamFileR(fileIn.c_str());
  CStreamFileRW* out = nullptr;
  if (!fileOut.IsEmpty()) {
    if (FileExists(fileOut)) RemoveFile(fileOut);  // a second try with the write bit when the first fails
    out = new CStreamFileRW(fileOut.c_str(), kOpenRead | kOpenWrite | kOpenCreate);
  }
  const bool ok = in->IsOpen() && (!out || out->IsOpen()) && CheckFlightStream(in, out, hash);
  if (!ok) hash = CString();
  in->Release();
  if (out) out->Release();
  return ok;
}

bool CAnonHandler::QueryHash(const CString& hash, int32_t& code, CString& errors) {
  errors = "Unable to get contests";
  code = 0;
  CString header;
  if (!Header(header, code, errors)) return false;
  CWebRequest web;
  Prepare(web);
  const CString url = CString::Formatted("%s%s%s", StatisticsAddress().c_str(), "/v1/?q=", web.Escape(hash).c_str());
  CReplyStream reply;
  CString type;
  const int32_t result = web.Get(url, header, reply.stream, nullptr, code, type, nullptr, 3);
  if (code < 0) code = 0;
  return result == kWebOk && code == 200;
}

bool CAnonHandler::UploadAnonFlightStream(CStreamBase* strm, const CString& hash) {
  if (!strm) return false;
  int32_t code = 0;
  CString errors;
  if (!QueryHash(hash, code, errors)) return code == 204;  // 204: the service has it already
  strm->Seek(0, 0, nullptr);
  CWebUpload file{CString("application/vnd.pelmora.stats"), strm};
  CStringList names, values;
  AddFormFile(names, values, "stats.dat", file);
  CString header;
  if (!Header(header, code, errors)) return false;
  CWebRequest web;
  Prepare(web);
  CReplyStream reply;
  CString type;
  const CString url = StatisticsAddress() + "/v1/stats_upload";
  return web.PostForm(url, header, names, values, reply.stream, code, type, nullptr, true, false, false) == kWebOk;
}

bool CAnonHandler::UploadAnonFlightFile(const CString&, const CString&) { return false; }

}  // namespace cloud
