// The flight operations of the cloud client: read, delete, download and
// upload one flight, and the stream hash of uploads.
#include <cstring>

#include "core/conversions.h"
#include "core/crypto.h"
#include "core/streams.h"
#include "services/cloud_client.h"
#include "services/cloud_records.h"
#include "services/rpost.h"
#include "services/service_env.h"

namespace cloud {

namespace {

constexpr int64_t kFlightLimit = 64LL << 20;
constexpr int32_t kUploadPolls = 10;
constexpr uint32_t kPollStepMs = 1000;

bool StartsWith(const CString& text, const char* prefix) noexcept {
  return std::strncmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

bool IsHal(const CString& contentType) noexcept { return StartsWith(contentType, "application/hal+json"); }

// The caller's progress delegate: one reference owned here; every transfer
// gets a reference of its own.
class ProgressRef {
 public:
  explicit ProgressRef(CDelegate* delegate) noexcept : FDelegate(delegate) {}
  ~ProgressRef() {
    if (FDelegate) FDelegate->Release();
  }
  ProgressRef(const ProgressRef&) = delete;
  ProgressRef& operator=(const ProgressRef&) = delete;
  CDelegate* ForTransfer() const noexcept {
    if (FDelegate) FDelegate->AddRef();
    return FDelegate;
  }

 private:
  CDelegate* FDelegate;
};

}  // namespace

CString CCloud::FlightUrl(CWebRequest& web, const CJFlight& flight) {
  // The id is escaped: it names one flight, never another path.
  return CString::Formatted("%s%s/flights/%s", FlightsAddress().c_str(), GetApiPrefix().c_str(),
                            web.Escape(flight.Id).c_str());
}

bool CCloud::GetStreamHash(CStreamBase* stream, CString& hash) {
  hash.Empty();
  uint8_t digest[32];
  if (!Sha256OfStream(stream, digest)) return false;
  CString text;
  if (!Base64Encode(digest, 32, text)) return false;
  while (text.Size() > 0 && text[text.Size() - 1] == '=') text = text.Left(text.Size() - 1);
  hash = text;
  return true;
}

bool CCloud::GetFlight(CJFlight* flight, int32_t& code, CString& errors) {
  const char* const failure = "Unable to read flight";
  code = 0;
  errors = failure;
  if (!flight || flight->Id.IsEmpty()) return false;
  return Authorised(code, errors, false, [&](CWebRequest& web) {
    return GetHalRecord(web, FlightUrl(web, *flight), code, errors, failure,
                        [&](yajl_val root) { return ReadFlight(root, *flight); });
  });
}

bool CCloud::DeleteFlight(CJFlight* flight, int32_t& code, CString& errors) {
  code = 0;
  errors = "Unable to delete flight";
  if (!flight || flight->Id.IsEmpty()) return false;
  return Authorised(code, errors, false, [&](CWebRequest& web) {
    const CString url = FlightUrl(web, *flight);
    CReplyStream reply;
    CString type;
    const int32_t result = web.Delete(url, Headers(url), reply.stream, code, type);
    if (code < 0) code = 0;
    if (result == kWebOk) {
      errors = CString();
      return Step::kTrue;
    }
    if (code == 400) ComposeCloudError(errors, reply.stream, code, type);
    return code == 401 ? Step::kAgain : Step::kFalse;
  });
}

bool CCloud::DownloadFlight(CJFlight* flight, CStreamBase* stream, int32_t& code, CString& errors,
                            CDelegate* progress) {
  ProgressRef delegate(progress);
  code = 0;
  errors = "Unable to download file";
  if (!flight || !stream || flight->FileUrl.IsEmpty()) return false;
  const bool done = Authorised(code, errors, false, [&](CWebRequest& web) {
    // Flight tracks travel over https only.
    const CString url = ForceHttps(flight->FileUrl);
    web.SetMaxBodySize(kFlightLimit);
    CString type;
    const int32_t result = web.Get(url, Headers(url), stream, nullptr, code, type, delegate.ForTransfer(), 3);
    if (code < 0) code = 0;
    if (result == kWebOk) {
      errors = CString();
      return Step::kTrue;
    }
    return code == 401 && !web.BodyOverLimit() ? Step::kAgain : Step::kFalse;
  });
  if (!done) {
    stream->Seek(0, 0, nullptr);
    stream->SetSize(0);  // no half of a flight is handed on
  }
  return done;
}

bool CCloud::UploadFlight(CJFlight* flight, const CString& fileName, CStreamBase* stream, CStreamBase* strmCloud,
                          int32_t& code, CString& errors, CDelegate* progress) {
  ProgressRef delegate(progress);
  CCloudRecord record;
  if (strmCloud) record.Read(strmCloud);
  code = 0;
  errors = "Unable to upload file";
  if (strmCloud) {
    strmCloud->Seek(0, 0, nullptr);
    strmCloud->SetSize(0);
  }
  if (!flight || !stream) return false;
  return Authorised(code, errors, false, [&](CWebRequest& web) {
    int32_t size = 0;
    try {
      size = stream->GetSize();
    } catch (const CNExcept&) {
      return Step::kFalse;  // a stream whose position is lost cannot be sent
    }
    CString hash;
    GetStreamHash(stream, hash);
    const CString description = UploadDescription(size, hash, fileName, FConfig.webhook);
    if (description.IsEmpty()) return Step::kFalse;
    CStringList names, values;
    CWebUpload file;
    file.stream = stream;
    names.Add(CString("file"));
    values.Add(fileName, &file);
    names.Add(CString("data"));
    values.Add(description);
    const CString url = CString::Formatted("%s%s/flights/upload", FlightsAddress().c_str(), GetApiPrefix().c_str());
    const CString lengthLine = CString::Formatted("Upload-Length:%d", size);
    CReplyStream reply;
    CString type;
    const int32_t result = web.PostForm(url, Headers(url, lengthLine.c_str()), names, values, reply.stream, code, type,
                                        delegate.ForTransfer(), true, false, false);
    if (code < 0) code = 0;
    ComposeCloudError(errors, reply.stream, code, type);
    if (result != kWebOk) return code == 401 ? Step::kAgain : Step::kFalse;

    CString lastType = type;
    CJUploadQueue* upload = new CJUploadQueue();
    bool failedOnService = false;
    if (ReadUploadStatus(reply.stream, *upload)) {
      if (!upload->flight_id.IsEmpty()) {
        flight->Id = upload->flight_id;
      } else {
        for (int32_t poll = 0; poll < kUploadPolls; ++poll) {
          Env().SleepMs(kPollStepMs);
          CJLink* self = upload->Links.GetRel(CString("self"));
          if (!self) break;
          const CString pollUrl = ForceHttps(self->Link);
          self->Release();
          CReplyStream state;
          CString pollType;
          int32_t pollCode = 0;
          const int32_t polled = web.Get(pollUrl, Headers(pollUrl, lengthLine.c_str()), state.stream, nullptr,
                                         pollCode, pollType, nullptr, 3);
          if (polled != kWebOk) break;
          lastType = pollType;
          if (!ReadUploadStatus(state.stream, *upload)) break;
          if (upload->status == "processing") continue;
          if (upload->status == "done") flight->Id = upload->flight_id;
          // The service gave up on the file: sending it again cannot help.
          failedOnService = upload->status == "error";
          break;
        }
      }
    }
    upload->Release();
    if (failedOnService) {
      errors = "Unable to upload file";
      return Step::kFalse;
    }
    if (!IsHal(lastType)) return Step::kAgain;
    if (strmCloud) record.Write(strmCloud);
    return Step::kTrue;
  });
}

}  // namespace cloud
