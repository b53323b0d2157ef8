// Weather downloads: the service clock, the time of the latest forecast run
// per region, TopMeteo's regions and the password-protected product
// archives, over the container's request pool.
#include <cstring>
#include <exception>

#include "core/containers.h"
#include "core/json_model.h"
#include "core/json_tree.h"
#include "core/streams.h"
#include "core/web_request.h"
#include "services/rpost.h"
#include "weather/thrd_itf_array.h"
#include "weather/wx_container.h"
#include "weather/wx_documents.h"
#include "weather/wx_log.h"
#include "weather/wx_tables.h"

namespace cloud {

namespace {

// The service documents are small; archives are bounded as their extraction is.
constexpr int64_t kDocumentLimit = 16LL << 20;
constexpr int64_t kArchiveLimit = 512LL << 20;

// Shown in logs and error texts in place of an archive date folder.
constexpr const char* kHiddenFolder = "********";

bool IsHttps(const CString& url) {
  return url.Size() > 8 && CStringList::CompareNoCase(url.view().substr(0, 8), "https://") == 0;
}

// The account record of a provider and its root address, checked: true
// with both, else code and errors say why.
bool ServiceRoot(const CWxContainer& wx, int32_t provider, const char* noQueryText, CHeldRef<CJTopMeteoQuery>& query,
                 CString& root, int32_t& code, CString& errors) {
  query = CHeldRef<CJTopMeteoQuery>(wx.GetQuery(provider));
  if (!query) {
    code = -1;
    errors = noQueryText;
    return false;
  }
  root = query->RootUri;
  // Archive passwords travel in the paths' date folders: never in the clear.
  if (!IsHttps(root)) {
    code = -1;
    errors = "The weather service address is not an https address";
    WxLog(2, CString("Refused a weather service address that is not https"));
    return false;
  }
  return true;
}

// GET of a small document into a new memory stream (the caller releases it).
CStreamMemory* FetchDocument(CWebRequest& web, const CString& url, const char* what, int32_t& code, int32_t& result) {
  auto* body = new CStreamMemory();
  CHashList headers(false);
  CString contentType;
  web.SetMaxBodySize(kDocumentLimit);
  WxLogf(2, "%s: GET %s", what, url.c_str());
  result = web.Get(url, CString(), body, &headers, code, contentType, nullptr, 3);
  WxLogf(2, "%s: GET done iRet=%d code=%ld bodySize=%ld", what, result, static_cast<long>(code),
         static_cast<long>(body->GetSize()));
  return body;
}

bool IsDateFolder(const CString& folder) {
  if (folder.Size() != 8) return false;
  for (int32_t i = 0; i < 8; ++i)
    if (folder[i] < '0' || folder[i] > '9') return false;
  return true;
}

}  // namespace

bool CWxContainer::ReleaseStreams(CStringList* list) noexcept {
  if (!list) return false;
  for (int32_t i = 0; i < list->GetSize(); ++i) {
    auto* stream = static_cast<CStreamBase*>(list->GetObjAt(i));
    if (!stream) continue;
    stream->Close();
    stream->Release();
    list->SetObjAt(i, nullptr);
  }
  return true;
}

bool CWxContainer::DownloadServerUTCTime(double& dtUtcNow, int32_t& code, CString& errors) {
  WxLog(4, CString("DownloadServerUTCTime BEGIN"));
  bool ok = false;
  try {
    CHeldRef<CRPost> client(new CRPost(nullptr));
    ok = client->GetServerTime(dtUtcNow, code);
  } catch (...) {
    // The client's failures are results; what reaches here is a C++
    // exception (no memory), which has no code of its own.
    code = -1;
    ok = false;
    errors = CString::Formatted("DownloadServerUTCTime SEH exception code=0x%08lX", 0UL);
    WxLog(2, errors);
  }
  WxLogf(4, "DownloadServerUTCTime END: ok=%d code=%ld", ok ? 1 : 0, static_cast<long>(code));
  return ok;
}

bool CWxContainer::DownloadUpdates(int32_t provider, int32_t& code, CString& errors) {
  WxLogf(2, "DownloadUpdates BEGIN provider=%d", provider);
  code = 0;
  errors = CString();
  CHeldRef<CJTopMeteoQuery> query;
  CString root;
  if (!ServiceRoot(*this, provider, "No query", query, root, code, errors)) return false;
  CPooledReq req(FPool);
  if (!req) return false;
  const CString url = CString::Formatted("%s%s/updates.json", root.c_str(), GetApiVersion(provider).c_str());
  int32_t result = 0;
  CHeldRef<CStreamMemory> body(FetchDocument(req.Web(), url, "DownloadUpdates", code, result));
  // The body is read whatever the fetch answered: a usable document counts.
  body->Seek(0, 0, nullptr);
  const JsonTreePtr tree = ParseJsonStream(body.Get());
  const yajl_val doc = tree ? tree->Root() : nullptr;
  if (provider == kWxTopMeteo) {
    CWxStampMap stamps;
    if (!ParseUpdatesByGroup(doc, stamps)) return false;
    for (int32_t area = 0; area < kWxTopMeteoAreaCount; ++area) {
      const double run = ParseWxDateTime(stamps[GetRegionCode(kWxTopMeteo, area).c_str()]);
      for (int32_t day = 0; day < kWxDayCount; ++day) SetServerUpdateTime(kWxTopMeteo, area, day, run);
    }
    return true;
  }
  CWxStampMap days[3];
  if (!ParseUpdatesByRegion(doc, days)) return false;
  for (int32_t area = 0; area < kWxAreaCount; ++area) {
    const std::string region(GetRegionCode(kWxSkySight, area).view());
    SetServerUpdateTime(kWxSkySight, area, 0, kWxNoValue);
    for (int32_t day = 1; day < kWxDayCount; ++day) {
      const auto found = days[day - 1].find(region);
      SetServerUpdateTime(kWxSkySight, area, day, ParseWxDateTime(found == days[day - 1].end() ? CString() : found->second));
    }
  }
  return true;
}

bool CWxContainer::DownloadRegions(int32_t provider, int32_t& code, CString& errors) {
  WxLogf(2, "DownloadRegions BEGIN provider=%d", provider);
  if (provider == kWxSkySight) {
    for (int32_t area = 0; area < kWxAreaCount; ++area) {
      CWxRect rect = SkySightDefaultRect(area);
      LoadAreaRect(area, rect);
      SetAreaRect(kWxSkySight, area, rect);
    }
    WxLog(2, CString("DownloadRegions: SkySight uses local regions"));
    return true;
  }
  code = 0;
  errors = CString();
  CHeldRef<CJTopMeteoQuery> query;
  CString root;
  if (provider != kWxTopMeteo) {
    code = -1;
    errors = "No query";
    return false;
  }
  if (!ServiceRoot(*this, provider, "No query", query, root, code, errors)) return false;
  CPooledReq req(FPool);
  if (!req) return false;
  const CString url = CString::Formatted("%s%s/regions.json", root.c_str(), GetApiVersion(kWxTopMeteo).c_str());
  int32_t result = 0;
  CHeldRef<CStreamMemory> body(FetchDocument(req.Web(), url, "DownloadRegions", code, result));
  if (result != kWebOk) return false;
  body->Seek(0, 0, nullptr);
  const JsonTreePtr tree = ParseJsonStream(body.Get());
  CStringList lines;
  if (!ParseRegionsJson(tree ? tree->Root() : nullptr, lines)) return false;
  std::lock_guard<std::mutex> lock(FStateMutex);
  FRegions.RemoveAll();
  FRegions.Append(lines);
  return true;
}

bool CWxContainer::DownloadProducts(int32_t provider, CStringList* products, int32_t area, int32_t day,
                                    CString& password, int32_t& code, CString& errors, CDelegate* progress) {
  WxLogf(2, "DownloadProducts BEGIN provider=%d area=%d day=%d", provider, area, day);
  CHeldRef<CJTopMeteoQuery> query;
  CString root;
  if (!ServiceRoot(*this, provider, "No download links", query, root, code, errors)) {
    if (!query) WxLog(2, CString("DownloadProducts: no query"));
    return false;
  }
  CPooledReq req(FPool);
  if (!req) {
    errors = "No request available";
    WxLog(4, CString("DownloadProducts: GetReq FAILED"));
    return false;
  }
  const CString key = WxAreaDayKey(area, day);
  password = key.IsEmpty() ? CString() : query->Passwords.GetValue(key);
  if (password.IsEmpty()) {
    code = -2;
    errors = "Day not in passes";
    WxLogf(2, "DownloadProducts: no password for key=%s", key.c_str());
    return false;
  }
  code = 0;
  // The date folder is the password's start: it goes into paths only as
  // eight digits, and into logs and texts never.
  const CString folder = password.Left(8);
  if (!IsDateFolder(folder)) {
    code = -2;
    errors = CString::Formatted("The archive password of %s does not start with a date", key.c_str());
    WxLog(2, errors);
    return false;
  }
  const int32_t count = products ? products->GetSize() : 0;
  WxLogf(2, "DownloadProducts: %d products datePrefix=%s", count, kHiddenFolder);
  const CString version = GetApiVersion(provider);
  const CString region = GetRegionCode(provider, area);
  CWebRequest& web = req.Web();
  web.SetMaxBodySize(kArchiveLimit);
  web.AddLogMask(folder);
  web.AddLogMask(password);
  bool ok = true;
  for (int32_t i = 0; i < count; ++i) {
    const CString& product = products->GetAt(i);
    const CString url = CString::Formatted("%s%s/%s/%s/%s.7z", root.c_str(), version.c_str(), region.c_str(),
                                           folder.c_str(), product.c_str());
    const CString shown = CString::Formatted("%s%s/%s/%s/%s.7z", root.c_str(), version.c_str(), region.c_str(),
                                             kHiddenFolder, product.c_str());
    WxLogf(2, "DownloadProducts[%d]: GET %s", i, shown.c_str());
    CHeldRef<CStreamMemory> body(new CStreamMemory());
    CHashList headers(false);
    CString contentType;
    const int32_t result = web.Get(url, CString(), body.Get(), &headers, code, contentType, nullptr, 3);
    WxLogf(2, "DownloadProducts[%d]: done iRet=%d code=%ld size=%ld", i, result, static_cast<long>(code),
           static_cast<long>(body->GetSize()));
    if (result != kWebOk) {
      errors = CString::Formatted("Download of %s failed with code %d", shown.c_str(), code);
      ok = false;
      break;
    }
    // A stream a caller left on the line is the line's: it goes first.
    if (auto* old = static_cast<CStreamBase*>(products->GetObjAt(i))) old->Release();
    products->SetObjAt(i, static_cast<CStreamBase*>(body.Detach()));
    ReportWeatherStep(progress, 100LL * i / count, HOST_STEP_DOWNLOAD);
  }
  WxLogf(2, "DownloadProducts END: ok=%d", ok ? 1 : 0);
  return ok;
}

bool CWxContainer::DownloadFields(WxStatusKind kind, int32_t index, const std::vector<int32_t>& fields,
                                  int32_t provider, CStringList* products, int32_t area, int32_t day,
                                  CString& password, int32_t& code, CString& errors, CDelegate* progress) {
  SetStatus(kind, provider, area, day, index, kWxStatusLoading);
  if (!products) return false;
  ReleaseStreams(products);
  products->RemoveAll();
  for (int32_t field : fields) {
    const CString name = GetProductName(provider, field);
    if (!name.IsEmpty()) products->Add(name);
  }
  return DownloadProducts(provider, products, area, day, password, code, errors, progress);
}

bool CWxContainer::DownloadArea(int32_t provider, CStringList* products, int32_t area, int32_t day, CString& password,
                                int32_t& code, CString& errors, CDelegate* progress) {
  WxLogf(2, "DownloadArea BEGIN provider=%d area=%d day=%d", provider, area, day);
  const bool ok = DownloadFields(WxStatusKind::Area, 0, MinimumProductSet(), provider, products, area, day, password,
                                 code, errors, progress);
  WxLogf(4, "DownloadArea END: ok=%d", ok ? 1 : 0);
  return ok;
}

bool CWxContainer::DownloadWind(int32_t provider, CStringList* products, int32_t area, int32_t day, int32_t level,
                                CString& password, int32_t& code, CString& errors, CDelegate* progress) {
  WxLogf(4, "DownloadWind BEGIN provider=%d area=%d day=%d wind=%d", provider, area, day, level);
  std::vector<int32_t> fields;
  int32_t u = 0, v = 0, w = 0;
  if (GetProductFieldsForWind(level, u, v, w)) {
    fields = {u, v};
    if (provider == kWxSkySight) fields.push_back(w);
  }
  const bool ok =
      DownloadFields(WxStatusKind::Wind, level, fields, provider, products, area, day, password, code, errors, progress);
  WxLogf(4, "DownloadWind END: ok=%d", ok ? 1 : 0);
  return ok;
}

bool CWxContainer::DownloadPfd(int32_t provider, CStringList* products, int32_t area, int32_t day, int32_t pfd,
                               CString& password, int32_t& code, CString& errors, CDelegate* progress) {
  WxLogf(4, "DownloadPfd BEGIN provider=%d area=%d day=%d pfd=%d", provider, area, day, pfd);
  std::vector<int32_t> fields;
  int32_t single = 0, daily = 0;
  if (GetProductFieldsForPfd(pfd, single, daily)) fields = {single};
  const bool ok =
      DownloadFields(WxStatusKind::Pfd, pfd, fields, provider, products, area, day, password, code, errors, progress);
  WxLogf(4, "DownloadPfd END: ok=%d", ok ? 1 : 0);
  return ok;
}

bool CWxContainer::DownloadPlanData(int32_t provider, CStringList* products, int32_t area, int32_t day,
                                    CString& password, int32_t& code, CString& errors, CDelegate* progress) {
  WxLogf(4, "DownloadPlanData BEGIN provider=%d area=%d day=%d", provider, area, day);
  const std::vector<int32_t> fields = {kWxFieldConvection, kWxFieldPlanWindU, kWxFieldPlanWindV};
  const bool ok =
      DownloadFields(WxStatusKind::PlanData, 0, fields, provider, products, area, day, password, code, errors, progress);
  WxLogf(4, "DownloadPlanData END: ok=%d", ok ? 1 : 0);
  return ok;
}

}  // namespace cloud
