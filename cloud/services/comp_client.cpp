// The competition client: construction, the contest list, Hello and the
// accessors of what Hello read.
#include "services/comp_client.h"

#include "core/cloud_secrets.h"
#include "core/json_tree.h"
#include "core/streams.h"
#include "core/web_request.h"
#include "services/cloud_records.h"
#include "services/comp_support.h"

namespace cloud {

namespace {

// Moves every record of from to the end of to (references travel along).
void MoveRecords(CJsonArray& from, CJsonArray& to) {
  for (int32_t i = 0; i < from.GetSize(); ++i) to.Add(from.GetAddRef(i));
  from.RemoveAll();
}

}  // namespace

CCompRPost::CCompRPost(bool test, ICloudSecrets* secrets)
    : CRPost(secrets), FConfig(CServiceConfig::Load()), FClasses(new CJsonArray()) {
  Pool().Requests().Fill();
  SetTest(test);
}

CCompRPost::~CCompRPost() {
  // The reference the creator handed over; CRPost gives up its own.
  if (Secrets()) Secrets()->Release();
  FClasses->Release();
}

void CCompRPost::SetTest(bool test) {
  {
    CCSLock lock(&FState);
    FTest = test ? 1 : 0;
  }
  SetBaseUrl(test ? FConfig.apiTest : FConfig.api);
  SetUserAgent(CString());
}

bool CCompRPost::GetTest() const {
  CCSLock lock(&FState);
  return FTest != 0;
}

bool CCompRPost::IsArchived() const {
  CCSLock lock(&FState);
  return FArchived != 0;
}

CString CCompRPost::RelationPrefix() const {
  const CString base = GetBaseUrl();
  const int32_t scheme = base.Find("://");
  CString authority = scheme < 0 ? base : base.Mid(scheme + 3);
  for (const char stop : {'/', '?', '#'}) {
    const int32_t at = authority.Find(stop);
    if (at >= 0) authority = authority.Left(at);
  }
  return "http://" + authority + "/rel/";
}

// ---- state ----

CCompRPost::Links CCompRPost::GetLinks() const {
  CCSLock lock(&FState);
  return FLinks;
}

CString CCompRPost::AccountId() const {
  CCSLock lock(&FState);
  return FAccountId;
}

void CCompRPost::SetLastResponse(CStreamBase* stream) {
  const CString content = StreamContent(stream);
  CCSLock lock(&FState);
  FLastResponse = content;
}

CString CCompRPost::GetLastResponse() const {
  CCSLock lock(&FState);
  return FLastResponse;
}

void CCompRPost::SetLastRequest(const CString& header, const CString& tail) {
  const CString text = MaskSignature(header) + tail;
  CCSLock lock(&FState);
  FLastRequest = text;
}

CString CCompRPost::GetLastRequest() const {
  CCSLock lock(&FState);
  return FLastRequest;
}

CString CCompRPost::GetVolantisVersion() const {
  CCSLock lock(&FState);
  return FVersion;
}

bool CCompRPost::GetClasses(CJsonArray* classes) const {
  if (!classes) return false;
  CCSLock lock(&FState);
  for (int32_t i = 0; i < FClasses->GetSize(); ++i) classes->Add(FClasses->GetAddRef(i));
  return classes->GetSize() > 0;
}

CJCompClassInfo* CCompRPost::FindClass(int64_t classId) const {
  CCSLock lock(&FState);
  for (int32_t i = 0; i < FClasses->GetSize(); ++i) {
    auto* info = dynamic_cast<CJCompClassInfo*>(FClasses->GetAt(i));
    if (info && info->ID == classId) {
      info->AddRef();
      return info;
    }
  }
  return nullptr;
}

int64_t CCompRPost::GetUploadVersion(int64_t classId) const {
  CJCompClassInfo* info = FindClass(classId);
  if (!info) return -1;
  const int64_t version = info->UploadVersion;
  info->Release();
  return version;
}

// ---- requests ----

CString CCompRPost::Prepare(const CString& link, bool& own) const {
  const CString https = ForceHttps(link);
  own = SameOrigin(https, FConfig.api) || SameOrigin(https, FConfig.apiTest);
  return own ? https : link;
}

bool CCompRPost::HeaderFor(bool own, const CString& accountId, CString& header, int32_t& code, CString& errors,
                           bool remember) {
  header = CString();
  if (!own) return true;  // credentials go to the service's own hosts only
  if (!GetCompAuthHdr(accountId, header, code, errors)) return false;
  if (remember) SetLastRequest(header);
  return true;
}

CString CCompRPost::WithQuery(const CString& link, const CString& query) {
  if (query.IsEmpty()) return link;
  return link + (link.Find('?') >= 0 ? "&" : "?") + query;
}

CCompRPost::Sent CCompRPost::SignedExchange(
    const CString& link, bool remember, int64_t limit, int32_t& result, int32_t& code, CString& errors,
    const std::function<int32_t(CWebRequest&, const CString&, const CString&)>& exchange, const CString* accountId) {
  result = kWebFailed;
  CPooledReq req(Pool());
  if (!req) return Sent::kNoRequest;
  bool own = false;
  const CString url = Prepare(link, own);
  CString header;
  if (!HeaderFor(own, accountId ? *accountId : AccountId(), header, code, errors, remember)) return Sent::kNoSignature;
  req.Web().SetMaxBodySize(limit);
  result = exchange(req.Web(), url, header);
  if (code < 0) code = 0;
  return Sent::kDone;
}

bool CCompRPost::SignedJsonGet(const char* op, const CString& url, const CString& accountId, CStreamBase* reply,
                               int32_t& code, CString& errors, CString& contentType) {
  int32_t result = kWebFailed;
  const Sent sent = SignedExchange(
      url, true, kCompJsonLimit, result, code, errors,
      [&](CWebRequest& web, const CString& target, const CString& header) {
        CompLog(2, "%s: GET url=%s", op, target.c_str());
        return web.Get(target, header, reply, nullptr, code, contentType, nullptr, 3);
      },
      &accountId);
  if (sent == Sent::kNoRequest) CompLog(4, "%s: GetReq failed (no slot)", op);
  if (sent == Sent::kNoSignature) CompLog(2, "%s: GetCompAuthHdr failed", op);
  if (sent != Sent::kDone) return false;
  ComposeHttpError(errors, reply, code, contentType);
  CompLog(4, "%s: GET done iRet=%d code=%ld bodySize=%d", op, result, static_cast<long>(code), reply->GetSize());
  return result == kWebOk;
}

// ---- contest list ----

bool CCompRPost::GetContests(const CString& accountId, CJsonArray* contests, int32_t& code, CString& errors) {
  CompLog(4, "GetContests BEGIN accountId=%s", accountId.c_str());
  code = 0;
  errors = "Unable to get contests";
  const CString url = CString::Formatted("%s%s/%s", GetBaseUrl().c_str(), GetApiPrefix().c_str(), "contests");
  CReplyStream reply;
  CString type;
  if (!SignedJsonGet("GetContests", url, accountId, reply.stream, code, errors, type) || !IsHalType(type)) {
    CompLog(4, "GetContests END FAIL code=%ld csErrors=%s", static_cast<long>(code), errors.c_str());
    return false;
  }
  const bool parsed = ParseContests(reply.stream, contests, errors);
  CompLog(4, "GetContests END parsed=%d csErrors=%s", parsed ? 1 : 0, errors.c_str());
  return parsed;
}

bool CCompRPost::ParseContests(CStreamBase* reply, CJsonArray* contests, CString& errors) {
  CompLog(4, "ParseContests BEGIN");
  errors = CString();
  if (!contests) {
    errors = "No init object";
  } else if (reply) {
    reply->Seek(0, 0, nullptr);
    JsonTreePtr tree = ParseJsonStream(reply);
    yajl_val root = tree ? tree->Root() : nullptr;
    yajl_val embedded = root && YAJL_IS_OBJECT(root) ? JsonTreeFind(root, "_embedded") : nullptr;
    yajl_val list = embedded && YAJL_IS_OBJECT(embedded)
                        ? JsonTreeFind(embedded, (RelationPrefix() + "contests").c_str())
                        : nullptr;
    if (list && YAJL_IS_ARRAY(list)) {
      for (size_t i = 0; i < JsonTreeArraySize(list); ++i) {
        yajl_val item = JsonTreeArrayAt(list, i);
        if (!item || !YAJL_IS_OBJECT(item)) continue;
        auto* info = new CJCompInfo();
        if (!JsonTreeGetString(item, "name", info->Name)) errors = "No contest name";
        if (!JsonTreeGetDateTime(item, "start_date", info->StartDate)) errors = "No start date";
        if (!JsonTreeGetDateTime(item, "end_date", info->EndDate)) errors = "No end date";
        if (!JsonTreeGetBool(item, "featured", info->Featured)) errors = "No featured";
        JsonTreeGetBool(item, "archived", info->Archived);
        if (!JsonTreeGetString(item, "time_zone", info->TimeZone)) errors = "No time zone";
        if (!JsonTreeGetString(item, "country", info->Country)) errors = "No country";
        if (!JsonTreeGetString(item, "category", info->Category)) errors = "No category";
        if (!JsonDecimal(JsonTreeFind(item, "id"), info->Id)) errors = "No contest id";
        // Once an element was incomplete no later one is taken either.
        if (errors.IsEmpty())
          contests->Add(info);
        else
          info->Release();
      }
    }
  }
  SetLastResponse(reply);
  CompLog(4, "ParseContests END ok=%d csErrors=%s", errors.IsEmpty() ? 1 : 0, errors.c_str());
  return errors.IsEmpty();
}

// ---- Hello ----

bool CCompRPost::Hello(const CString& compId, const CString& accountId, int32_t& code, CString& errors) {
  CompLog(4, "Hello BEGIN compId=%s accountId=%s", compId.c_str(), accountId.c_str());
  code = 0;
  errors = "Unable to get contests";
  const CString url =
      CString::Formatted("%s%s/%s/%s", GetBaseUrl().c_str(), GetApiPrefix().c_str(), "contests", compId.c_str());
  CReplyStream reply;
  CString type;
  const bool ok = SignedJsonGet("Hello", url, accountId, reply.stream, code, errors, type) && IsHalType(type) &&
                  ParseHello(reply.stream, errors);
  if (!ok) {
    CompLog(4, "Hello END FAIL code=%ld csErrors=%s", static_cast<long>(code), errors.c_str());
    return false;
  }
  {
    CCSLock lock(&FState);
    FCompId = compId;
    FAccountId = accountId;
  }
  CompLog(4, "Hello END ok");
  return true;
}

bool CCompRPost::ParseHello(CStreamBase* reply, CString& errors) {
  CompLog(4, "ParseHello BEGIN");
  errors = CString();
  const CString prefix = RelationPrefix();
  const CString relLock = prefix + "lock";
  CJsonArrayHolder classes;
  bool haveVersion = false, haveArchived = false, haveTemplates = false;
  CString version, templates;
  int16_t archived = 0;
  Links found;
  bool haveLink[4] = {};

  JsonTreePtr tree;
  if (reply) {
    reply->Seek(0, 0, nullptr);
    tree = ParseJsonStream(reply);
  }
  yajl_val root = tree ? tree->Root() : nullptr;
  if (!root || !YAJL_IS_OBJECT(root)) {
    // Not a reply of this service: the old links must not pass for its.
    errors = "Response is not valid json object";
  } else {
    haveVersion = JsonTreeGetString(root, "volantis_version", version);
    if (!haveVersion) errors = "No Volantis version";
    haveArchived = JsonTreeGetBool(root, "archived", archived);
    yajl_val links = JsonTreeFind(root, "_links");
    if (links && YAJL_IS_OBJECT(links)) {
      const struct {
        const char* rel;
        CString* target;
        const char* missing;
      } kLinks[] = {{"lock", &found.lock, "No lock link"},
                    {"download", &found.download, "No download link"},
                    {"upload", &found.upload, "No upload link"},
                    {"uploaded_flights", &found.flights, "No flights link"}};
      for (int i = 0; i < 4; ++i) {
        haveLink[i] = JsonHref(links, prefix + kLinks[i].rel, *kLinks[i].target);
        if (!haveLink[i]) errors = kLinks[i].missing;
      }
    }
    yajl_val embedded = JsonTreeFind(root, "_embedded");
    yajl_val list = embedded && YAJL_IS_OBJECT(embedded) ? JsonTreeFind(embedded, (prefix + "classes").c_str())
                                                         : nullptr;
    for (size_t i = 0; list && YAJL_IS_ARRAY(list) && i < JsonTreeArraySize(list); ++i) {
      yajl_val item = JsonTreeArrayAt(list, i);
      if (!item || !YAJL_IS_OBJECT(item)) continue;
      auto* info = new CJCompClassInfo();
      info->LockId = kJsonNoValue;
      if (!JsonDecimal(JsonTreeFind(item, "id"), info->ID)) errors = "No class id";
      if (!JsonTreeGetString(item, "name", info->Name) && !JsonTreeGetString(item, "type", info->Name))
        errors = "No class name or type";
      if (!JsonDecimal(JsonTreeFind(item, "upload_version"), info->UploadVersion)) errors = "No upload version";
      yajl_val classLinks = JsonTreeFind(item, "_links");
      if (!classLinks || !YAJL_IS_OBJECT(classLinks) || !JsonHref(classLinks, relLock, info->Lock))
        errors = "No lock link";
      yajl_val classEmbedded = JsonTreeFind(item, "_embedded");
      yajl_val holder = classEmbedded && YAJL_IS_OBJECT(classEmbedded)
                            ? JsonTreeFind(classEmbedded, relLock.c_str())
                            : nullptr;
      if (holder && YAJL_IS_OBJECT(holder)) {
        JsonDecimal(JsonTreeFind(holder, "id"), info->LockId);
        JsonTreeGetString(holder, "first_name", info->LockFirstName);
        JsonTreeGetString(holder, "last_name", info->LockLastName);
      }
      // An error anywhere before keeps this class and all later ones out.
      if (errors.IsEmpty())
        (*classes.array).Add(info);
      else
        info->Release();
    }
    haveTemplates = JsonTreeGetString(root, "task_templates", templates);
  }

  {
    CCSLock lock(&FState);
    FClasses->RemoveAll();
    FClasses->TotalCount = kJsonNoValue;
    FClasses->Pages = kJsonNoValue;
    MoveRecords((*classes.array), *FClasses);
    if (haveVersion) FVersion = version;
    if (haveArchived) FArchived = archived;
    CString* targets[] = {&FLinks.lock, &FLinks.download, &FLinks.upload, &FLinks.flights};
    const CString* values[] = {&found.lock, &found.download, &found.upload, &found.flights};
    for (int i = 0; i < 4; ++i)
      if (haveLink[i]) *targets[i] = *values[i];
  }
  if (haveTemplates) {
    int64_t templateVersion = -1;
    CString user, date;
    ParseTempTasksMeta(templates, templateVersion, user, date);
  }
  SetLastResponse(reply);
  const Links now = GetLinks();
  CompLog(4, "ParseHello END ok=%d csErrors=%s lockUrl=%s dlUrl=%s", errors.IsEmpty() ? 1 : 0, errors.c_str(),
          now.lock.c_str(), now.download.c_str());
  return errors.IsEmpty();
}

}  // namespace cloud
