// The competition client's flights (uploaded by pilots, scored, archived)
// and the service's edit locks on the competition and its classes.
#include <cinttypes>

#include "core/containers.h"
#include "core/json_tree.h"
#include "core/streams.h"
#include "core/web_request.h"
#include "services/cloud_records.h"
#include "services/comp_client.h"
#include "services/comp_support.h"

namespace cloud {

namespace {

// "contest_data=0&flight=" and the ids of the file-difference records in
// diffs, or "all" when there are none.
CString FlightSelection(const CJsonArray* diffs) {
  CString ids;
  for (int32_t i = 0; diffs && i < diffs->GetSize(); ++i) {
    const auto* diff = dynamic_cast<const CJCompFileDiff*>(diffs->GetAt(i));
    if (!diff) continue;
    ids += CString::Formatted(ids.IsEmpty() ? "%" PRId64 : ",%" PRId64, diff->ID);
  }
  return "contest_data=0&flight=" + (ids.IsEmpty() ? CString("all") : ids);
}

// The record of flights named name (ignoring case), or null.
const CJFlightInfo* FindFlight(const CJsonArray& flights, const CString& name) {
  for (int32_t i = 0; i < flights.GetSize(); ++i) {
    const auto* info = dynamic_cast<const CJFlightInfo*>(flights.GetAt(i));
    if (info && CStringList::CompareNoCase(info->Name.view(), name.view()) == 0) return info;
  }
  return nullptr;
}

}  // namespace

bool CCompRPost::GetFlightList(CJsonArray* flights, bool download, int32_t& code, CString& errors) {
  code = 0;
  const CString link = GetLinks().flights;
  if (link.IsEmpty()) {
    errors = "No flights link";
    return false;
  }
  CReplyStream reply;
  int32_t result = kWebFailed;
  CString type;
  const Sent sent = SignedExchange(link, true, kCompJsonLimit, result, code, errors,
                                   [&](CWebRequest& web, const CString& url, const CString& header) {
                                     return web.Get(url, header, reply.stream, nullptr, code, type, nullptr, 3);
                                   });
  if (sent == Sent::kNoRequest) errors = "Cannot get a request";
  if (sent != Sent::kDone) return false;
  SetLastResponse(reply.stream);
  // A failed exchange keeps the caller's list (and what it knows it holds).
  if (result != kWebOk || !ParseFlightList(reply.stream, flights, errors)) return false;
  // The list's request is given back: each download takes its own.
  return download ? GetFlights(flights, code, errors) : true;
}

bool CCompRPost::ParseFlightList(CStreamBase* reply, CJsonArray* flights, CString& errors) {
  errors = CString();
  if (!flights) {
    errors = "No init object";
    return false;
  }
  CJsonArrayHolder holder;
  CJsonArray* found = holder.array;
  const CString rel = RelationPrefix() + "uploaded_flights";
  const bool object = ReadReplyObject(reply, [&](yajl_val root) {
    yajl_val embedded = JsonTreeFind(root, "_embedded");
    if (!embedded || !YAJL_IS_OBJECT(embedded)) {
      errors = "No flights array";
      return true;
    }
    yajl_val list = JsonTreeFind(embedded, rel.c_str());
    if (!list || !YAJL_IS_ARRAY(list)) {
      errors = "No flights rel";
      return true;
    }
    for (size_t i = 0; i < JsonTreeArraySize(list); ++i) {
      yajl_val item = JsonTreeArrayAt(list, i);
      if (!item || !YAJL_IS_OBJECT(item)) {
        errors = "No flight object";
        continue;
      }
      auto* info = new CJFlightInfo();
      if (!JsonTreeGetString(item, "name", info->Name)) errors = "No flight name";
      if (!JsonDecimal(JsonTreeFind(item, "size"), info->Size)) errors = "No flight size";
      if (!JsonTreeGetDateTime(item, "updated_at", info->UpdatedAt)) errors = "No flight timestamp";
      yajl_val links = JsonTreeFind(item, "_links");
      if (!links || !YAJL_IS_OBJECT(links) || !JsonHref(links, CString("self"), info->FileUrl)) errors = "No url";
      // The caller holds this file already when its copy is not older.
      const CJFlightInfo* held = FindFlight(*flights, info->Name);
      if (held && held->UpdatedAt >= info->UpdatedAt) info->Download = 0;
      found->Add(info);
    }
    return true;
  });
  if (!object) errors = "Response is not valid json object";
  flights->RemoveAll();
  flights->TotalCount = kJsonNoValue;
  flights->Pages = kJsonNoValue;
  for (int32_t i = 0; i < found->GetSize(); ++i) flights->Add(found->GetAddRef(i));
  SetLastResponse(reply);
  return errors.IsEmpty();
}

bool CCompRPost::GetFlights(CJsonArray* flights, int32_t& code, CString& errors) {
  if (!flights) return false;
  for (int32_t i = 0; i < flights->GetSize(); ++i) {
    auto* info = dynamic_cast<CJFlightInfo*>(flights->GetAt(i));
    if (!info || !info->Download) continue;
    auto* stream = new CStreamMemory();
    info->SetStream(stream);
    stream->Release();
    // No part of a flight, and no empty stream, is handed on after a failure.
    const auto fail = [&](const char* text) {
      info->SetStream(nullptr);
      if (text) errors = text;
      return false;
    };
    CString link = info->FileUrl;
    link.Replace(" ", "%20");
    int32_t result = kWebFailed;
    CString type;
    const Sent sent = SignedExchange(link, true, kCompFlightLimit, result, code, errors,
                                     [&](CWebRequest& web, const CString& url, const CString& header) {
                                       return web.Get(url, header, info->Stream(), nullptr, code, type, nullptr, 3);
                                     });
    if (sent == Sent::kNoRequest) return fail("Cannot get a request");
    if (sent == Sent::kNoSignature) return fail("Cannot get auth hdr");
    SetLastResponse(info->Stream());
    if (result != kWebOk) return fail(nullptr);
    info->Download = 0;
  }
  return true;
}

bool CCompRPost::GetScoredFlights(CStreamBase* strm, CJsonArray* diffs, int32_t& code, CString& errors) {
  code = 0;
  int32_t result = kWebFailed;
  CString type;
  if (!DownloadGet(nullptr, FlightSelection(diffs), strm, kCompFileLimit, result, type, code, errors)) return false;
  SetLastResponse(strm);
  ComposeHttpError(errors, strm, code, type);
  return result == kWebOk;
}

bool CCompRPost::GetArchivedFlights(CStringList* flights, CJsonArray* diffs, int32_t& code, CString& errors) {
  code = 0;
  int32_t result = kWebFailed;
  CString type;
  CReplyStream reply;
  if (!DownloadGet(nullptr, FlightSelection(diffs), reply.stream, kCompJsonLimit, result, type, code, errors))
    return false;
  SetLastResponse(reply.stream);
  CString ignored;
  ParseArchiveLinks(reply.stream, flights, nullptr, nullptr, ignored);
  return result == kWebOk;
}

// ---- locks ----

bool CCompRPost::SendLockRequest(const CString& link, int32_t verb, int32_t& code, CString& errors) {
  code = 0;
  CReplyStream reply;
  int32_t result = kWebFailed;
  CString type;
  const Sent sent = SignedExchange(link, false, kCompJsonLimit, result, code, errors,
                                   [&](CWebRequest& web, const CString& url, const CString& header) {
                                     return web.PostJson(url, verb, header, nullptr, reply.stream, code, type,
                                                         nullptr, true);
                                   });
  if (sent == Sent::kNoRequest) errors = "Cannot get a request";
  if (sent != Sent::kDone) return false;
  ComposeHttpError(errors, reply.stream, code, type);
  SetLastResponse(reply.stream);
  return result == kWebOk;
}

bool CCompRPost::LockContestRequest(const char* op, int32_t verb, int32_t& code, CString& errors) {
  const CString link = GetLinks().lock;
  CompLog(4, "%s BEGIN url=%s", op, link.c_str());
  const bool ok = SendLockRequest(link, verb, code, errors);
  CompLog(4, "%s END ret=%d code=%ld", op, ok ? 1 : 0, static_cast<long>(code));
  return ok;
}

bool CCompRPost::LockClassRequest(const char* op, int64_t classId, int32_t verb, int32_t& code, CString& errors) {
  CompLog(4, "%s BEGIN classId=%lld", op, static_cast<long long>(classId));
  CJCompClassInfo* info = FindClass(classId);
  if (!info) {
    errors = "No class found";
    CompLog(2, "%s: no class found", op);
    return false;
  }
  const CString link = info->Lock;
  info->Release();
  const bool ok = SendLockRequest(link, verb, code, errors);
  CompLog(4, "%s END ret=%d code=%ld", op, ok ? 1 : 0, static_cast<long>(code));
  return ok;
}

bool CCompRPost::LockContest(int32_t& code, CString& errors) {
  return LockContestRequest("LockContest", kMethodPut, code, errors);
}

bool CCompRPost::UnlockContest(int32_t& code, CString& errors) {
  return LockContestRequest("UnlockContest", kMethodDelete, code, errors);
}

bool CCompRPost::LockClass(int64_t classId, int32_t& code, CString& errors) {
  return LockClassRequest("LockClass", classId, kMethodPut, code, errors);
}

bool CCompRPost::UnlockClass(int64_t classId, int32_t& code, CString& errors) {
  return LockClassRequest("UnlockClass", classId, kMethodDelete, code, errors);
}

}  // namespace cloud
