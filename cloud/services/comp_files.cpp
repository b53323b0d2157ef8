// The competition client's file transfers: the competition file down and
// up, archived competitions, any URL, the file kinds the service keeps per
// class, and the task templates.
#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "core/containers.h"
#include "core/json_tree.h"
#include "core/streams.h"
#include "core/web_request.h"
#include "services/cloud_records.h"
#include "services/comp_client.h"
#include "services/comp_support.h"

namespace cloud {

namespace {

// The service's type text of each file kind: subfolder "/" extension word,
// optionally "_" and the provider. Kinds 0 and 1 are images and flights of
// a file-difference record, not files.
struct FileKind {
  int32_t type;
  const char* text;
};
constexpr FileKind kFileKinds[] = {
    {2, "airspace/qzb"},          {3, "airspace/txt_openair"},     {4, "waypoint/qzp"},
    {5, "waypoint/da4_lxnav"},    {6, "waypoint/wpz_zander"},      {7, "waypoint/dat_cambridge"},
    {8, "waypoint/dbt_volkslogger"}, {9, "waypoint/ndb_ilec"},     {10, "waypoint/dat_winpilot"},
    {11, "waypoint/gpx_garmin"},
};

const char* KindText(int32_t type) noexcept {
  for (const FileKind& kind : kFileKinds)
    if (kind.type == type) return kind.text;
  return nullptr;
}

bool EqualNoCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

CString DownloadQuery(bool waypoints, bool airspace) {
  CString query;
  if (waypoints) query += "waypoints=ours";
  if (airspace) {
    if (!query.IsEmpty()) query += "&";
    query += "airspace=ours";
  }
  return query;
}

// The string values of object's members, in member order, into list.
void AddMemberTexts(yajl_val object, CStringList* list) {
  if (!list || !object || !YAJL_IS_OBJECT(object)) return;
  for (size_t i = 0; i < JsonTreeObjectSize(object); ++i) {
    yajl_val value = JsonTreeValueAt(object, i);
    if (value && YAJL_IS_STRING(value)) list->Add(CString(YAJL_GET_STRING(value)));
  }
}

// A file-difference record.
void AddDiff(CJsonArray& diffs, int64_t id, int32_t type) {
  auto* diff = new CJCompFileDiff();
  diff->ID = id;
  diff->Type = type;
  diffs.Add(diff);
}

bool DecimalText(std::string_view text, int64_t& out) {
  if (text.empty() || text.size() > 19) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

}  // namespace

// ---- file kinds ----

bool CCompRPost::ComposeMimeType(int32_t type, CString& text) {
  const char* kind = KindText(type);
  if (!kind) return false;
  text = kind;
  return true;
}

bool CCompRPost::ComposeExtension(int32_t type, CString& ext) {
  const char* kind = KindText(type);
  if (!kind) return false;
  std::string_view word(std::strchr(kind, '/') + 1);
  word = word.substr(0, word.find('_'));
  ext = "." + CString(word);
  return true;
}

bool CCompRPost::ComposeSubfolder(int32_t type, CString& sub) {
  const char* kind = KindText(type);
  if (!kind) return false;
  sub = CString(std::string_view(kind, static_cast<size_t>(std::strchr(kind, '/') - kind)));
  return true;
}

bool CCompRPost::ComposeProvider(int32_t type, CString& provider) {
  const char* kind = KindText(type);
  const char* underscore = kind ? std::strchr(kind, '_') : nullptr;
  if (!underscore) return false;
  provider = underscore + 1;
  return true;
}

bool CCompRPost::ParseMimeType(const CString& text, int32_t& type) {
  for (const FileKind& kind : kFileKinds)
    if (EqualNoCase(text.view(), kind.text)) {
      type = kind.type;
      return true;
    }
  return false;
}

// ---- downloads ----

bool CCompRPost::DownloadGet(const char* op, const CString& query, CStreamBase* out, int64_t limit, int32_t& result,
                             CString& type, int32_t& code, CString& errors) {
  result = kWebFailed;
  const CString link = GetLinks().download;
  if (link.IsEmpty()) {
    errors = "No download link";
    if (op) CompLog(4, "%s END FAIL no download link", op);
    return false;
  }
  const Sent sent = SignedExchange(WithQuery(link, query), true, limit, result, code, errors,
                                   [&](CWebRequest& web, const CString& url, const CString& header) {
                                     if (op) CompLog(2, "%s: GET url=%s", op, url.c_str());
                                     return web.Get(url, header, out, nullptr, code, type, nullptr, 3);
                                   });
  if (sent == Sent::kNoRequest) {
    errors = "Cannot get a request";
    if (op) CompLog(4, "%s: GetReq failed", op);
  }
  if (sent == Sent::kNoSignature && op) CompLog(2, "%s: GetCompAuthHdr failed", op);
  return sent == Sent::kDone;
}

bool CCompRPost::GetContest(CStreamBase* strm, bool waypoints, bool airspace, int32_t& code, CString& errors) {
  code = 0;
  CompLog(4, "GetContest BEGIN wpts=%d as=%d downloadUrl=%s", waypoints ? 1 : 0, airspace ? 1 : 0,
          GetLinks().download.c_str());
  int32_t result = kWebFailed;
  CString type;
  if (!DownloadGet("GetContest", DownloadQuery(waypoints, airspace), strm, kCompFileLimit, result, type, code, errors))
    return false;
  SetLastResponse(strm);
  ComposeHttpError(errors, strm, code, type);
  CompLog(4, "GetContest END iRet=%d code=%ld", result, static_cast<long>(code));
  return result == kWebOk;
}

bool CCompRPost::GetArchivedContest(CStreamBase* strm, CStringList* wps, CStringList* as, bool waypoints,
                                    bool airspace, int32_t& code, CString& errors) {
  code = 0;
  const CString query = DownloadQuery(waypoints, airspace);
  int32_t result = kWebFailed;
  CString type;
  if (waypoints || airspace) {
    // The reply names the files; the competition file comes by itself.
    CReplyStream reply;
    if (!DownloadGet(nullptr, query, reply.stream, kCompJsonLimit, result, type, code, errors) || result != kWebOk)
      return false;
    CString ignored;
    ParseArchiveLinks(reply.stream, nullptr, wps, as, ignored);
    return GetContest(strm, false, false, code, errors);
  }
  if (!DownloadGet(nullptr, query, strm, kCompFileLimit, result, type, code, errors)) return false;
  SetLastResponse(strm);
  return result == kWebOk;
}

bool CCompRPost::ParseArchiveLinks(CStreamBase* reply, CStringList* flights, CStringList* wps, CStringList* as,
                                   CString& errors) {
  errors = CString();
  ReadReplyObject(reply, [&](yajl_val root) {
    yajl_val links = JsonTreeFind(root, "links");
    if (!links || !YAJL_IS_OBJECT(links)) return false;
    AddMemberTexts(JsonTreeFind(links, "flights"), flights);
    AddMemberTexts(JsonTreeFind(links, "waypoint"), wps);
    AddMemberTexts(JsonTreeFind(links, "airspace"), as);
    return true;
  });
  SetLastResponse(reply);
  return errors.IsEmpty();
}

bool CCompRPost::GetUrl(const CString& url, CStreamBase* strm, int32_t& code, CString& errors) {
  code = 0;
  CPooledReq req(Pool());
  if (!req) {
    errors = "Cannot get a request";
    return false;
  }
  req.Web().SetMaxBodySize(kCompFileLimit);
  CString type;
  const int32_t result = req.Web().Get(url, CString(), strm, nullptr, code, type, nullptr, 3);
  if (code < 0) code = 0;
  SetLastResponse(strm);
  return result == kWebOk;
}

// ---- uploads ----

bool CCompRPost::Upload(const char* op, const CStringList& names, const CStringList& values, bool follow,
                        const std::function<void(CStreamBase*)>& onDone, int32_t& code, CString& errors) {
  CPooledReq req(Pool());
  if (!req) {
    CompLog(4, "%s: GetReq failed", op);
    return false;
  }
  for (int32_t attempt = 1; attempt <= 2; ++attempt) {
    if (attempt == 2 && code == 401) {
      // A refused signature: greet the service again, which also refreshes
      // the links, classes and templates, then send once more.
      CString compId, accountId;
      {
        CCSLock lock(&FState);
        compId = FCompId;
        accountId = FAccountId;
      }
      if (!Hello(compId, accountId, code, errors)) return false;
    }
    bool own = false;
    const CString url = Prepare(GetLinks().upload, own);
    CString header;
    if (!HeaderFor(own, AccountId(), header, code, errors, false)) return false;
    SetLastRequest(header, names.Combine() + values.Combine());
    CompLog(2, "%s: SendForm url=%s", op, url.c_str());
    CReplyStream reply;
    CString type;
    req.Web().SetMaxBodySize(kCompJsonLimit);
    const int32_t result =
        req.Web().PostForm(url, header, names, values, reply.stream, code, type, nullptr, true, false, follow);
    if (code < 0) code = 0;
    CompLog(4, "%s: SendForm done iRet=%d code=%ld", op, result, static_cast<long>(code));
    if (result == kWebOk && IsHalType(type)) {
      if (onDone) onDone(reply.stream);
      return true;
    }
    if (result != kWebOk && code != 401) return false;
  }
  return false;
}

bool CCompRPost::PutContest(CStreamBase* strm, int64_t classId, CJsonArray* fileDiffs, int32_t& code,
                            CString& errors) {
  code = 0;
  CompLog(4, "PutContest BEGIN classId=%lld url=%s", static_cast<long long>(classId), GetLinks().upload.c_str());
  if (!strm) {
    errors = "No stream";
    CompLog(2, "PutContest: no stream");
    return false;
  }
  if (CJCompClassInfo* info = FindClass(classId))
    info->Release();
  else
    errors = "No class info";  // uploaded all the same
  CWebUpload file{CString("application/vnd.pelmora.contest+qzcx"), strm};
  CStringList names, values;
  AddFormFile(names, values, "Contest.qzcx", file);
  names.Add(CString("data"));
  values.Add(CString::Formatted("{\"update\": {\"class\": [%lld]}}", static_cast<long long>(classId)));
  const bool ok = Upload(
      "PutContest", names, values, false,
      [&](CStreamBase* reply) {
        CString ignored;
        ParseFileDiffs(reply, fileDiffs, ignored);
      },
      code, errors);
  CompLog(4, "PutContest END ret=%d code=%ld", ok ? 1 : 0, static_cast<long>(code));
  return ok;
}

bool CCompRPost::ParseFileDiffs(CStreamBase* reply, CJsonArray* diffs, CString& errors) {
  errors = CString();
  if (!diffs) {
    errors = "No init object";
    return false;
  }
  CString compId;
  {
    CCSLock lock(&FState);
    compId = FCompId;
  }
  const bool object = ReadReplyObject(reply, [&](yajl_val root) {
    CString id;
    if (!JsonTreeGetString(root, "id", id)) {
      errors = "Comp ID is not a string";
      return true;
    }
    if (id.view() != compId.view()) {
      errors = "Cannot convert Comp ID";
      return true;
    }
    yajl_val diff = JsonTreeFind(root, "diff");
    if (!diff || !YAJL_IS_OBJECT(diff)) {
      errors = "No diff object found";
      return true;
    }
    const struct {
      const char* key;
      int32_t type;
      const char* missing;
    } kLists[] = {{"images", 0, "No images array found"}, {"flights", 1, "No flights array found"}};
    for (const auto& list : kLists) {
      yajl_val array = JsonTreeFind(diff, list.key);
      if (!array || !YAJL_IS_ARRAY(array)) {
        errors = list.missing;
        continue;
      }
      for (size_t i = 0; i < JsonTreeArraySize(array); ++i) {
        yajl_val item = JsonTreeArrayAt(array, i);
        if (item && YAJL_IS_INTEGER(item))
          AddDiff(*diffs, YAJL_GET_INTEGER(item), list.type);
        else
          errors = "ID not a number";
      }
    }
    yajl_val files = JsonTreeFind(diff, "contest_files");
    for (size_t i = 0; files && YAJL_IS_OBJECT(files) && i < JsonTreeObjectSize(files); ++i) {
      int64_t fileId = 0;
      yajl_val kinds = JsonTreeValueAt(files, i);
      if (!DecimalText(JsonTreeKeyAt(files, i).view(), fileId) || !kinds || !YAJL_IS_ARRAY(kinds)) {
        errors = "ID not a number";
        continue;
      }
      for (size_t k = 0; k < JsonTreeArraySize(kinds); ++k) {
        yajl_val text = JsonTreeArrayAt(kinds, k);
        int32_t type = 0;
        // Kinds this program does not know are left to a later version.
        if (text && YAJL_IS_STRING(text) && ParseMimeType(CString(YAJL_GET_STRING(text)), type))
          AddDiff(*diffs, fileId, type);
      }
    }
    return true;
  });
  if (!object) errors = "Response is not valid json object";
  SetLastResponse(reply);
  return errors.IsEmpty();
}

// ---- task templates ----

namespace {

CString ComposeMeta(const CString& tasks, int64_t version, const CString& user, const CString& date, bool escaped) {
  const char* const end = escaped ? "\\r\\n" : "\r\n";
  return CString::Formatted("%s=%" PRId64 "%s%s=%s%s%s=%s%s%s%s", "version", version, end, "user", user.c_str(), end,
                            "modified", date.c_str(), end, "qzp", end) +
         tasks;
}

}  // namespace

CString CCompRPost::ComposeTempTasksMeta(const CString& tasks, int64_t version, const CString&, const CString& date,
                                         bool escaped) const {
  return ComposeMeta(tasks, version, AccountId(), date, escaped);
}

bool CCompRPost::ParseTempTasksMeta(const CString& text, int64_t& version, CString& userId, CString& date) {
  const std::string_view all = text.view();
  size_t pos = 0;
  bool qzpMet = false;
  size_t qzpLine = 0;
  while (pos < all.size() && !qzpMet) {
    while (pos < all.size() && (all[pos] == '\r' || all[pos] == '\n')) ++pos;  // a run of line ends
    if (pos >= all.size()) break;
    const size_t start = pos;
    while (pos < all.size() && all[pos] != '\r' && all[pos] != '\n') ++pos;
    std::string_view line = all.substr(start, pos - start);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    const size_t equals = line.find('=');
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
    if (EqualNoCase(key, "version")) {
      version = std::strtoll(CString(value).c_str(), nullptr, 10);
    } else if (EqualNoCase(key, "user")) {
      userId = CString(value);
    } else if (EqualNoCase(key, "modified")) {
      date = CString(value);
    } else if (EqualNoCase(key, "qzp")) {
      qzpMet = true;
      qzpLine = start;
    }
  }
  // The task text starts after the CR LF of the "qzp" line itself (not
  // after a "qzp" that ends some value of the header).
  if (!qzpMet || all.substr(qzpLine + 3, 2) != "\r\n") return false;
  CCSLock lock(&FState);
  FTasks = CString(all.substr(qzpLine + 5));
  FTasksVersion = version;
  FTasksUser = userId;
  FTasksDate = date;
  return true;
}

bool CCompRPost::GetTasks(CString& tasks, int64_t& version, CString& userId, CString& date) const {
  CCSLock lock(&FState);
  if (FTasksVersion < 0) return false;
  tasks = FTasks;
  version = FTasksVersion;
  userId = FTasksUser;
  date = FTasksDate;
  return true;
}

bool CCompRPost::PutTasks(const CString& tasksEscaped, int64_t version, const CString& date, int32_t& code,
                          CString& errors) {
  code = 0;
  CompLog(4, "PutTasks BEGIN version=%lld", static_cast<long long>(version));
  if (tasksEscaped.IsEmpty()) {
    errors = "No tasks";
    CompLog(2, "PutTasks: no tasks");
    return false;
  }
  // The task text comes escaped; what the library inserts itself is
  // escaped here, so a quote in a date cannot end the JSON string.
  const CString body = ComposeMeta(tasksEscaped, version, JsonEscapeText(AccountId()), JsonEscapeText(date), true);
  CStringList names, values;
  names.Add(CString("data"));
  values.Add(CString::Formatted("{\"update\": {\"%s\": \"%s\"}}", "task_templates", body.c_str()));
  const bool ok = Upload("PutTasks", names, values, true, nullptr, code, errors);
  CompLog(4, "PutTasks END ret=%d code=%ld", ok ? 1 : 0, static_cast<long>(code));
  return ok;
}

}  // namespace cloud
