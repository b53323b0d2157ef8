// Exports of the weather container, the product set and the grid record.
// No exception leaves them; a null container does nothing and answers the
// "no value" of its result (false, 9 for a status, -16384 for a time).
#include "core/export_util.h"
#include "core/json_model.h"
#include "core/progress_bridge.h"
#include "weather/thrd_itf_array.h"
#include "weather/wx_container.h"
#include "weather/wx_grid.h"
#include "weather/wx_product_set.h"

using namespace cloud;

namespace {

// The container and the grid are plain owned: the handle is the object.
CWxContainer* Wx(HostObj container) noexcept { return static_cast<CWxContainer*>(container); }
// FromHandle runs only for a non-null handle, so a null list reaches the container as a null
// pointer. Set below does the same for product sets, which are created with ToHandle.
CStringList* List(HostObj list) noexcept { return list ? FromHandle<CStringList>(list) : nullptr; }
CWxProductSet* Set(HostObj set) noexcept { return set ? FromHandle<CWxProductSet>(set) : nullptr; }
// The handle is taken as a CNRef and cast down to CJTopMeteoQuery, and null stays null. Both
// SetTopMeteoQuery and SetSkySightQuery go through this same cast.
CJTopMeteoQuery* Query(HostObj query) noexcept {
  return query ? static_cast<CJTopMeteoQuery*>(static_cast<CNRef*>(query)) : nullptr;
}

// Runs body on the container and answers none when the handle is null. The same none is handed to
// Shielded as its fallback result.
template <class R, class F>
R OnContainer(HostObj container, R none, F&& body) noexcept {
  CWxContainer* wx = Wx(container);
  if (!wx) return none;
  return Shielded<R>(none, [&] { return body(*wx); });
}

// The void form: a null container skips body entirely.
template <class F>
void OnContainer(HostObj container, F&& body) noexcept {
  if (CWxContainer* wx = Wx(container)) Shielded([&] { body(*wx); });
}

HostBool Truth(bool value) noexcept { return value ? 1 : 0; }

// A download with its password, code and error texts; the progress forms
// pass a delegate whose reference is released here.
template <class F>
HostBool Download(HostObj container, char** csPassword, int32_t* code, char** csErrors, CDelegate* progress,
                  F&& body) noexcept {
  // held takes the delegate before the null check, so its reference is released even when the
  // container is null and nothing runs.
  CHeldRef<CDelegate> held(progress);
  CWxContainer* wx = Wx(container);
  if (!wx) return 0;
  // status starts at 0 and keeps that value if body never sets it.
  int32_t status = 0;
  const bool ok = Shielded<bool>(false, [&] {
    // The texts are wrapped inside the shielded lambda, so anything their conversion throws is
    // covered as well. DownloadUpdates and DownloadRegions pass a null csPassword into this
    // wrapper.
    InOutText password(csPassword);
    InOutText errors(csErrors);
    return body(*wx, password.value(), status, errors.value(), held.Get());
  });
  // code is written whenever the container exists, including after a failure, but is left
  // untouched for a null container.
  if (code) *code = status;
  return Truth(ok);
}

// Writes one status cell. The Error exports store kWxStatusFailed and the LockDownload exports
// store kWxStatusLoading. The Area and PlanData kinds, whose Status getters take no index, get 0
// as the index.
void WriteCell(HostObj container, WxStatusKind kind, int32_t provider, int32_t area, int32_t day, int32_t index,
               int32_t code) noexcept {
  OnContainer(container, [&](CWxContainer& wx) { wx.SetStatus(kind, provider, area, day, index, code); });
}

}  // namespace

HOST_EXPORT HostObj Host_new_CWxContainer(void) {
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CWxContainer()); });
}

HOST_EXPORT void Host_delete_CWxContainer(HostObj container) {
  // Deleting a null handle does nothing.
  Shielded([&] { delete Wx(container); });
}

HOST_EXPORT HostBool Host_CWxContainer_CreateBlankDatabase(HostObj container, char** csFile) {
  // The file name is converted inside the lambda, so a null container answers 0 without reading
  // csFile.
  return OnContainer<HostBool>(container, 0, [&](CWxContainer& wx) {
    InOutText file(csFile);
    return Truth(wx.CreateBlankDatabase(file.value()));
  });
}

// Any nonzero bDelete counts as true.
HOST_EXPORT HostBool Host_CWxContainer_LoadFromFile__SWIG_0(HostObj container, char** csFile, HostBool bDelete) {
  return OnContainer<HostBool>(container, 0, [&](CWxContainer& wx) {
    InOutText file(csFile);
    return Truth(wx.LoadFromFile(file.value(), bDelete != 0));
  });
}

// This form, which has no flag, calls the first form with bDelete set to 1.
HOST_EXPORT HostBool Host_CWxContainer_LoadFromFile__SWIG_1(HostObj container, char** csFile) {
  return Host_CWxContainer_LoadFromFile__SWIG_0(container, csFile, 1);
}

// The container handle is ignored, because GetMinMaxDate is static. The three outputs are in-out:
// their current values, or 0 where a pointer is null, are the starting values handed in. They are
// written back only on success, so on failure the caller's values stay as they were.
HOST_EXPORT HostBool Host_CWxContainer_GetMinMaxDate(HostObj, char** csFile, double* dtMin, double* dtMax,
                                                     int32_t* iNeedSync) {
  return Shielded<HostBool>(0, [&] {
    InOutText file(csFile);
    // For example, with dtMin null and *dtMax holding 45000.0, low starts at 0.0 and high at
    // 45000.0. On success only *dtMax and, if given, *iNeedSync receive results.
    double low = dtMin ? *dtMin : 0.0, high = dtMax ? *dtMax : 0.0;
    int32_t sync = iNeedSync ? *iNeedSync : 0;
    const bool ok = CWxContainer::GetMinMaxDate(file.value(), low, high, sync);
    if (ok) {
      if (dtMin) *dtMin = low;
      if (dtMax) *dtMax = high;
      if (iNeedSync) *iNeedSync = sync;
    }
    return Truth(ok);
  });
}

// Answers 0 both for a null container and for a refresh that reports failure.
HOST_EXPORT HostBool Host_CWxContainer_RefreshStatus(HostObj container) {
  return OnContainer<HostBool>(container, 0, [](CWxContainer& wx) { return Truth(wx.RefreshStatus()); });
}

// The four status getters differ only in the WxStatusKind they ask for and in whether an index
// follows. A null container answers kWxStatusUnknown.
HOST_EXPORT int32_t Host_CWxContainer_Status(HostObj container, int32_t eProvider, int32_t eArea, int32_t eDay) {
  return OnContainer<int32_t>(container, kWxStatusUnknown,
                              [&](CWxContainer& wx) { return wx.GetStatus(WxStatusKind::Area, eProvider, eArea, eDay); });
}

// eWind is the index within the Wind kind; StatusPfd passes ePfd in the same position.
HOST_EXPORT int32_t Host_CWxContainer_StatusWind(HostObj container, int32_t eProvider, int32_t eArea, int32_t eDay,
                                                 int32_t eWind) {
  return OnContainer<int32_t>(container, kWxStatusUnknown, [&](CWxContainer& wx) {
    return wx.GetStatus(WxStatusKind::Wind, eProvider, eArea, eDay, eWind);
  });
}

HOST_EXPORT int32_t Host_CWxContainer_StatusPfd(HostObj container, int32_t eProvider, int32_t eArea, int32_t eDay,
                                                int32_t ePfd) {
  return OnContainer<int32_t>(container, kWxStatusUnknown, [&](CWxContainer& wx) {
    return wx.GetStatus(WxStatusKind::Pfd, eProvider, eArea, eDay, ePfd);
  });
}

HOST_EXPORT int32_t Host_CWxContainer_StatusPlanData(HostObj container, int32_t eProvider, int32_t eArea,
                                                     int32_t eDay) {
  return OnContainer<int32_t>(container, kWxStatusUnknown, [&](CWxContainer& wx) {
    return wx.GetStatus(WxStatusKind::PlanData, eProvider, eArea, eDay);
  });
}

// Marks the area cell as failed. This kind takes no index, so 0 goes in its place.
HOST_EXPORT void Host_CWxContainer_Error(HostObj container, int32_t eProvider, int32_t eArea, int32_t eDay) {
  WriteCell(container, WxStatusKind::Area, eProvider, eArea, eDay, 0, kWxStatusFailed);
}
HOST_EXPORT void Host_CWxContainer_ErrorWind(HostObj container, int32_t eProvider, int32_t eArea, int32_t eDay,
                                             int32_t eWind) {
  WriteCell(container, WxStatusKind::Wind, eProvider, eArea, eDay, eWind, kWxStatusFailed);
}
HOST_EXPORT void Host_CWxContainer_ErrorPfd(HostObj container, int32_t eProvider, int32_t eArea, int32_t eDay,
                                            int32_t ePfd) {
  WriteCell(container, WxStatusKind::Pfd, eProvider, eArea, eDay, ePfd, kWxStatusFailed);
}
HOST_EXPORT void Host_CWxContainer_ErrorPlanData(HostObj container, int32_t eProvider, int32_t eArea, int32_t eDay) {
  WriteCell(container, WxStatusKind::PlanData, eProvider, eArea, eDay, 0, kWxStatusFailed);
}
// Stores kWxStatusLoading under the same four keys that StatusWind takes.
HOST_EXPORT void Host_CWxContainer_LockDownloadWind(HostObj container, int32_t eProvider, int32_t eArea, int32_t eDay,
                                                    int32_t eWind) {
  WriteCell(container, WxStatusKind::Wind, eProvider, eArea, eDay, eWind, kWxStatusLoading);
}
HOST_EXPORT void Host_CWxContainer_LockDownloadPfd(HostObj container, int32_t eProvider, int32_t eArea, int32_t eDay,
                                                   int32_t ePfd) {
  WriteCell(container, WxStatusKind::Pfd, eProvider, eArea, eDay, ePfd, kWxStatusLoading);
}
HOST_EXPORT void Host_CWxContainer_LockDownloadPlanData(HostObj container, int32_t eProvider, int32_t eArea,
                                                        int32_t eDay) {
  WriteCell(container, WxStatusKind::PlanData, eProvider, eArea, eDay, 0, kWxStatusLoading);
}

HOST_EXPORT void Host_CWxContainer_DisableUpdate(HostObj container) {
  OnContainer(container, [](CWxContainer& wx) { wx.DisableUpdate(); });
}

// Each text is converted with InText before the call; the port is passed through unchanged.
HOST_EXPORT void Host_CWxContainer_SetProxyData(HostObj container, const char* csProxyType, const char* csProxy,
                                                int32_t iProxyPort, const char* csProxyUser, const char* csProxyPwd) {
  OnContainer(container, [&](CWxContainer& wx) {
    wx.SetProxyData(InText(csProxyType), InText(csProxy), iProxyPort, InText(csProxyUser), InText(csProxyPwd));
  });
}

// Unlike the other container exports, the handle is checked by GuardObjectArg, which is given the
// export's name. Any exception is caught right here and logged rather than going through Shielded.
HOST_EXPORT void Host_CWxContainer_SetNow(HostObj container, double dtUtcNow, double dtLocalNow) {
  if (!GuardObjectArg("Host_CWxContainer_SetNow", container)) return;
  try {
    Wx(container)->SetNow(dtUtcNow, dtLocalNow);
  } catch (...) {
    LogOrphan("Host_CWxContainer_SetNow: SEH AV caught");
  }
}

// The three time getters answer kWxNoValue for a null container, whereas GetUtcOffset and
// GetHourSpan below answer 0.
HOST_EXPORT double Host_CWxContainer_Now(HostObj container) {
  return OnContainer<double>(container, kWxNoValue, [](CWxContainer& wx) { return wx.Now(); });
}
HOST_EXPORT double Host_CWxContainer_LastGenerated(HostObj container) {
  return OnContainer<double>(container, kWxNoValue, [](CWxContainer& wx) { return wx.LastGenerated(); });
}
HOST_EXPORT double Host_CWxContainer_LocalNow(HostObj container) {
  return OnContainer<double>(container, kWxNoValue, [](CWxContainer& wx) { return wx.LocalNow(); });
}
HOST_EXPORT int32_t Host_CWxContainer_GetUtcOffset(HostObj container) {
  return OnContainer<int32_t>(container, 0, [](CWxContainer& wx) { return wx.GetUtcOffset(); });
}
HOST_EXPORT int32_t Host_CWxContainer_GetHourSpan(HostObj container) {
  return OnContainer<int32_t>(container, 0, [](CWxContainer& wx) { return wx.GetHourSpan(); });
}

// Both handles must be non-null for anything to change; the set is passed to the container by
// reference.
HOST_EXPORT void Host_CWxContainer_SetMinimumProductSet(HostObj container, HostObj minSet) {
  OnContainer(container, [&](CWxContainer& wx) {
    if (CWxProductSet* set = Set(minSet)) wx.SetMinimumProductSet(*set);
  });
}

HOST_EXPORT void Host_CWxContainer_SetItemsPerTile(HostObj container, int32_t iIptWind, int32_t iIptHgt, int32_t iPpt) {
  OnContainer(container, [&](CWxContainer& wx) { wx.SetItemsPerTile(iIptWind, iIptHgt, iPpt); });
}

// The function pointer is stored, as given, on the object that Callbacks returns; the UTC offset
// setter below does the same.
HOST_EXPORT void Host_CWxContainer_SetGetAltAtCallback(HostObj container, HostGetAltAtCallback pCallback) {
  OnContainer(container, [&](CWxContainer& wx) { wx.Callbacks().SetGetAltAt(pCallback); });
}

HOST_EXPORT void Host_CWxContainer_SetGetUTCOffsetCallback(HostObj container, HostGetUTCOffsetCallback pCallback) {
  OnContainer(container, [&](CWxContainer& wx) { wx.Callbacks().SetGetUTCOffset(pCallback); });
}

// The bounds run min-lon, min-lat, max-lon, max-lat. This order differs from AddRegion's top,
// left, bottom, right.
HOST_EXPORT HostBool Host_CWxContainer_IsOnArea(HostObj container, int32_t eProvider, int32_t eArea, double dMinLon,
                                                double dMinLat, double dMaxLon, double dMaxLat) {
  return OnContainer<HostBool>(container, 0, [&](CWxContainer& wx) {
    return Truth(wx.IsOnArea(eProvider, eArea, dMinLon, dMinLat, dMaxLon, dMaxLat));
  });
}

HOST_EXPORT HostBool Host_CWxContainer_GetClosestArea(HostObj, int32_t*) { return 0; }

// Static, so the handle is never read; GetMidnightOffset below works the same way.
HOST_EXPORT int32_t Host_CWxContainer_GetParentArea(HostObj, int32_t child) { return CWxContainer::GetParentArea(child); }

HOST_EXPORT int32_t Host_CWxContainer_GetMidnightOffset(HostObj, int32_t iUtcHour, int32_t eArea) {
  return CWxContainer::GetMidnightOffset(iUtcHour, eArea);
}

// Follows the same in-out pattern as GetMinMaxDate: the outputs' current values start the lookup
// and are replaced only on success.
HOST_EXPORT HostBool Host_CWxContainer_GetProductFieldsForPfd(HostObj, int32_t ePfd, int32_t* ePfdSingle,
                                                              int32_t* ePfdDaily) {
  // For example, if ePfdDaily is null, daily starts at 0 and its looked-up value is dropped, while
  // *ePfdSingle still receives its own.
  int32_t single = ePfdSingle ? *ePfdSingle : 0, daily = ePfdDaily ? *ePfdDaily : 0;
  if (!CWxContainer::GetProductFieldsForPfd(ePfd, single, daily)) return 0;
  if (ePfdSingle) *ePfdSingle = single;
  if (ePfdDaily) *ePfdDaily = daily;
  return 1;
}

// Here the output is not read first: pfd starts at 0 and is copied out only on success.
HOST_EXPORT HostBool Host_CWxContainer_GetPfdFromProductField(HostObj, int32_t ePfPfd, int32_t* ePfd) {
  int32_t pfd = 0;
  if (!CWxContainer::GetPfdFromProductField(ePfPfd, pfd)) return 0;
  if (ePfd) *ePfd = pfd;
  return 1;
}

// Latitude comes before longitude for each corner, top-left first and then bottom-right.
HOST_EXPORT void Host_CWxContainer_AddRegion(HostObj container, int32_t eProvider, int32_t eArea, double dLatTop,
                                             double dLonLeft, double dLatBottom, double dLonRight) {
  OnContainer(container, [&](CWxContainer& wx) { wx.AddRegion(eProvider, eArea, dLatTop, dLonLeft, dLatBottom, dLonRight); });
}

HOST_EXPORT void Host_CWxContainer_ClearRegions(HostObj container) {
  OnContainer(container, [](CWxContainer& wx) { wx.ClearRegions(); });
}

// The regions are wrapped with ToHandle before crossing. A null container answers null.
HOST_EXPORT HostObj Host_CWxContainer_GetRegions(HostObj container) {
  return OnContainer<HostObj>(container, nullptr, [](CWxContainer& wx) { return ToHandle(wx.GetRegions()); });
}

// A null query handle is passed on to the container as null.
HOST_EXPORT void Host_CWxContainer_SetTopMeteoQuery(HostObj container, HostObj query) {
  OnContainer(container, [&](CWxContainer& wx) { wx.SetTopMeteoQuery(Query(query)); });
}

// Goes through the same CJTopMeteoQuery cast as SetTopMeteoQuery.
HOST_EXPORT void Host_CWxContainer_SetSkySightQuery(HostObj container, HostObj query) {
  OnContainer(container, [&](CWxContainer& wx) { wx.SetSkySightQuery(Query(query)); });
}

// Static, so the container handle is ignored. Unlike GetMinMaxDate, both outputs are written even
// on failure: now stays 0.0 and status stays 0 unless the call set them.
HOST_EXPORT HostBool Host_CWxContainer_DownloadServerUTCTime(HostObj, double* dtUtcNow, int32_t* code,
                                                             char** csErrors) {
  double now = 0.0;
  int32_t status = 0;
  const bool ok = Shielded<bool>(false, [&] {
    InOutText errors(csErrors);
    return CWxContainer::DownloadServerUTCTime(now, status, errors.value());
  });
  if (dtUtcNow) *dtUtcNow = now;
  if (code) *code = status;
  return Truth(ok);
}

// Takes no password and no progress delegate; the lambda ignores both parameters that Download
// hands it.
HOST_EXPORT HostBool Host_CWxContainer_DownloadUpdates(HostObj container, int32_t provider, int32_t* code,
                                                       char** csErrors) {
  return Download(container, nullptr, code, csErrors, nullptr,
                  [&](CWxContainer& wx, CString&, int32_t& status, CString& errors, CDelegate*) {
                    return wx.DownloadUpdates(provider, status, errors);
                  });
}

// Has the same shape as DownloadUpdates, with DownloadRegions as the container call.
HOST_EXPORT HostBool Host_CWxContainer_DownloadRegions(HostObj container, int32_t provider, int32_t* code,
                                                       char** csErrors) {
  return Download(container, nullptr, code, csErrors, nullptr,
                  [&](CWxContainer& wx, CString&, int32_t& status, CString& errors, CDelegate*) {
                    return wx.DownloadRegions(provider, status, errors);
                  });
}

namespace {

// Shared by the plain and the progress export; the plain one passes a null delegate.
HostBool AreaDownload(HostObj container, int32_t provider, HostObj slProducts, int32_t eArea, int32_t eDay,
                      char** csPassword, int32_t* code, char** csErrors, CDelegate* progress) {
  return Download(container, csPassword, code, csErrors, progress,
                  [&](CWxContainer& wx, CString& password, int32_t& status, CString& errors, CDelegate* p) {
                    return wx.DownloadArea(provider, List(slProducts), eArea, eDay, password, status, errors, p);
                  });
}

// Adds eWind to the arguments AreaDownload takes and calls DownloadWind.
HostBool WindDownload(HostObj container, int32_t provider, HostObj slProducts, int32_t eArea, int32_t eDay,
                      int32_t eWind, char** csPassword, int32_t* code, char** csErrors, CDelegate* progress) {
  return Download(container, csPassword, code, csErrors, progress,
                  [&](CWxContainer& wx, CString& password, int32_t& status, CString& errors, CDelegate* p) {
                    return wx.DownloadWind(provider, List(slProducts), eArea, eDay, eWind, password, status, errors, p);
                  });
}

// Adds ePfd to the arguments AreaDownload takes and calls DownloadPfd.
HostBool PfdDownload(HostObj container, int32_t provider, HostObj slProducts, int32_t eArea, int32_t eDay,
                     int32_t ePfd, char** csPassword, int32_t* code, char** csErrors, CDelegate* progress) {
  return Download(container, csPassword, code, csErrors, progress,
                  [&](CWxContainer& wx, CString& password, int32_t& status, CString& errors, CDelegate* p) {
                    return wx.DownloadPfd(provider, List(slProducts), eArea, eDay, ePfd, password, status, errors, p);
                  });
}

// Matches AreaDownload except that it calls DownloadPlanData.
HostBool PlanDataDownload(HostObj container, int32_t provider, HostObj slProducts, int32_t eArea, int32_t eDay,
                          char** csPassword, int32_t* code, char** csErrors, CDelegate* progress) {
  return Download(container, csPassword, code, csErrors, progress,
                  [&](CWxContainer& wx, CString& password, int32_t& status, CString& errors, CDelegate* p) {
                    return wx.DownloadPlanData(provider, List(slProducts), eArea, eDay, password, status, errors, p);
                  });
}

// A progress form: nothing at all without a progress object.
template <class F>
HostBool WithProgress(HostProgress* callback, F&& download) noexcept {
  // A null callback answers 0 before the container is looked at, so code and the error text are
  // left untouched.
  if (!callback) return 0;
  // CallWithProgress supplies the CDelegate* that the download lambda takes; the inner helper's
  // CHeldRef then releases that delegate.
  return Shielded<HostBool>(0, [&] { return CallWithProgress(callback, download); });
}

}  // namespace

// The plain form passes a null delegate to the shared helper.
HOST_EXPORT HostBool Host_CWxContainer_DownloadArea(HostObj container, int32_t provider, HostObj slProducts,
                                                    int32_t eArea, int32_t eDay, char** csPassword, int32_t* code,
                                                    char** csErrors) {
  return AreaDownload(container, provider, slProducts, eArea, eDay, csPassword, code, csErrors, nullptr);
}

HOST_EXPORT HostBool Host_CWxContainer_DownloadWind(HostObj container, int32_t provider, HostObj slProducts,
                                                    int32_t eArea, int32_t eDay, int32_t eWind, char** csPassword,
                                                    int32_t* code, char** csErrors) {
  return WindDownload(container, provider, slProducts, eArea, eDay, eWind, csPassword, code, csErrors, nullptr);
}

HOST_EXPORT HostBool Host_CWxContainer_DownloadPfd(HostObj container, int32_t provider, HostObj slProducts,
                                                   int32_t eArea, int32_t eDay, int32_t ePfd, char** csPassword,
                                                   int32_t* code, char** csErrors) {
  return PfdDownload(container, provider, slProducts, eArea, eDay, ePfd, csPassword, code, csErrors, nullptr);
}

HOST_EXPORT HostBool Host_CWxContainer_DownloadPlanData(HostObj container, int32_t provider, HostObj slProducts,
                                                        int32_t eArea, int32_t eDay, char** csPassword, int32_t* code,
                                                        char** csErrors) {
  return PlanDataDownload(container, provider, slProducts, eArea, eDay, csPassword, code, csErrors, nullptr);
}

// Runs only when a callback is given; without one it answers 0 and never reaches the container.
HOST_EXPORT HostBool Host_CWxContainer_DownloadAreaProgress(HostObj container, int32_t provider, HostObj slProducts,
                                                            int32_t eArea, int32_t eDay, char** csPassword,
                                                            int32_t* code, char** csErrors, HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return AreaDownload(container, provider, slProducts, eArea, eDay, csPassword, code, csErrors, progress);
  });
}

HOST_EXPORT HostBool Host_CWxContainer_DownloadWindProgress(HostObj container, int32_t provider, HostObj slProducts,
                                                            int32_t eArea, int32_t eDay, int32_t eWind,
                                                            char** csPassword, int32_t* code, char** csErrors,
                                                            HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return WindDownload(container, provider, slProducts, eArea, eDay, eWind, csPassword, code, csErrors, progress);
  });
}

// Same as DownloadAreaProgress, with ePfd added and DownloadPfd underneath.
HOST_EXPORT HostBool Host_CWxContainer_DownloadPfdProgress(HostObj container, int32_t provider, HostObj slProducts,
                                                           int32_t eArea, int32_t eDay, int32_t ePfd,
                                                           char** csPassword, int32_t* code, char** csErrors,
                                                           HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return PfdDownload(container, provider, slProducts, eArea, eDay, ePfd, csPassword, code, csErrors, progress);
  });
}

HOST_EXPORT HostBool Host_CWxContainer_DownloadPlanDataProgress(HostObj container, int32_t provider,
                                                                HostObj slProducts, int32_t eArea, int32_t eDay,
                                                                char** csPassword, int32_t* code, char** csErrors,
                                                                HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return PlanDataDownload(container, provider, slProducts, eArea, eDay, csPassword, code, csErrors, progress);
  });
}

// ---- product set and grid ----

HOST_EXPORT HostObj Host_new_CWxProductSet(void) {
  // Product sets cross as ToHandle handles, unlike the container and the grid, which cross as raw
  // pointers. Set reverses this with FromHandle.
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new CWxProductSet()); });
}

HOST_EXPORT void Host_delete_CWxProductSet(HostObj set) {
  // Set's FromHandle yields the object that delete frees; a null handle deletes nothing.
  Shielded([&] { delete Set(set); });
}

HOST_EXPORT void Host_CWxProductSet_Add(HostObj set, int32_t field) {
  // A null set ignores the call; only Add runs under Shielded.
  if (CWxProductSet* s = Set(set)) Shielded([&] { s->Add(field); });
}

HOST_EXPORT void Host_CWxProductSet_Remove(HostObj set, int32_t field) {
  if (CWxProductSet* s = Set(set)) s->Remove(field);
}

HOST_EXPORT HostBool Host_CWxProductSet_Contains(HostObj set, int32_t field) {
  CWxProductSet* s = Set(set);
  // A null set answers 0, and the && keeps Contains from running on it.
  return Truth(s && s->Contains(field));
}

HOST_EXPORT void Host_CWxProductSet_Clear(HostObj set) {
  if (CWxProductSet* s = Set(set)) s->Clear();
}

HOST_EXPORT HostObj Host_new_CWxGRID(void) {
  // The grid crosses as a raw pointer, and the delete below casts it straight back.
  return Shielded<HostObj>(nullptr, [] { return static_cast<HostObj>(new CWxGRID()); });
}

HOST_EXPORT void Host_delete_CWxGRID(HostObj grid) { delete static_cast<CWxGRID*>(grid); }

// ---- archives, entries and derived grids ----

namespace {

// A storing or computing operation with its error text; the progress forms
// pass a delegate whose reference is released here.
template <class F>
HostBool OnStreams(HostObj container, char** csErrors, CDelegate* progress, F&& body) noexcept {
  // As in Download, held takes the delegate before the null check, so it is released even when
  // nothing runs.
  CHeldRef<CDelegate> held(progress);
  CWxContainer* wx = Wx(container);
  if (!wx) return 0;
  // There is no status code here; only the error text and the truth value reach the host.
  return Truth(Shielded<bool>(false, [&] {
    InOutText errors(csErrors);
    return body(*wx, errors.value(), held.Get());
  }));
}

HostBool Extract(HostObj slProducts, char** csPassword, HostObj slAreaStreams, char** csErrors,
                 CDelegate* progress) noexcept {
  // No container is involved, so only the delegate, the password and the error text are managed
  // around the static call.
  CHeldRef<CDelegate> held(progress);
  return Truth(Shielded<bool>(false, [&] {
    InOutText password(csPassword);
    InOutText errors(csErrors);
    // Null list handles reach ExtractProducts as null pointers.
    return CWxContainer::ExtractProducts(List(slProducts), password.value(), List(slAreaStreams), errors.value(),
                                         held.Get());
  }));
}

// The four save helpers share OnStreams and differ only in the container method they call and in
// the index they add.
HostBool SaveArea(HostObj container, HostObj slStreams, int32_t provider, int32_t eArea, int32_t eDay,
                  char** csErrors, CDelegate* progress) {
  return OnStreams(container, csErrors, progress, [&](CWxContainer& wx, CString& errors, CDelegate* p) {
    return wx.SaveStreams(List(slStreams), provider, eArea, eDay, errors, p);
  });
}

HostBool SaveWind(HostObj container, HostObj slStreams, int32_t provider, int32_t eArea, int32_t eDay, int32_t eWind,
                  char** csErrors, CDelegate* progress) {
  return OnStreams(container, csErrors, progress, [&](CWxContainer& wx, CString& errors, CDelegate* p) {
    return wx.SaveWindStreams(List(slStreams), provider, eArea, eDay, eWind, errors, p);
  });
}

HostBool SavePfd(HostObj container, HostObj slStreams, int32_t provider, int32_t eArea, int32_t eDay, int32_t ePfd,
                 char** csErrors, CDelegate* progress) {
  return OnStreams(container, csErrors, progress, [&](CWxContainer& wx, CString& errors, CDelegate* p) {
    return wx.SavePfdStreams(List(slStreams), provider, eArea, eDay, ePfd, errors, p);
  });
}

HostBool SavePlanData(HostObj container, HostObj slStreams, int32_t provider, int32_t eArea, int32_t eDay,
                      char** csErrors, CDelegate* progress) {
  return OnStreams(container, csErrors, progress, [&](CWxContainer& wx, CString& errors, CDelegate* p) {
    return wx.SavePlanDataStreams(List(slStreams), provider, eArea, eDay, errors, p);
  });
}

// Calls ComputeDailyArea, the container method behind the ComputeDailyArea export.
HostBool ComputeArea(HostObj container, int32_t provider, int32_t eArea, int32_t eDay, char** csErrors,
                     CDelegate* progress) {
  return OnStreams(container, csErrors, progress, [&](CWxContainer& wx, CString& errors, CDelegate* p) {
    return wx.ComputeDailyArea(provider, eArea, eDay, errors, p);
  });
}

HostBool ComputePfd(HostObj container, int32_t provider, int32_t eArea, int32_t eDay, int32_t ePfd, char** csErrors,
                    CDelegate* progress) {
  return OnStreams(container, csErrors, progress, [&](CWxContainer& wx, CString& errors, CDelegate* p) {
    return wx.ComputePfd(provider, eArea, eDay, ePfd, errors, p);
  });
}

HostBool ComputePlanData(HostObj container, int32_t provider, int32_t eArea, int32_t eDay, char** csErrors,
                         CDelegate* progress) {
  return OnStreams(container, csErrors, progress, [&](CWxContainer& wx, CString& errors, CDelegate* p) {
    return wx.ComputePlanData(provider, eArea, eDay, errors, p);
  });
}

}  // namespace

// The container handle is ignored, because Extract uses the static method.
HOST_EXPORT HostBool Host_CWxContainer_ExtractProducts(HostObj, HostObj slProducts, char** csPassword,
                                                       HostObj slAreaStreams, char** csErrors) {
  return Extract(slProducts, csPassword, slAreaStreams, csErrors, nullptr);
}

HOST_EXPORT HostBool Host_CWxContainer_ExtractProductsProgress(HostObj, HostObj slProducts, char** csPassword,
                                                               HostObj slAreaStreams, char** csErrors,
                                                               HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return Extract(slProducts, csPassword, slAreaStreams, csErrors, progress);
  });
}

HOST_EXPORT HostBool Host_CWxContainer_SaveStreams(HostObj container, HostObj slStreams, int32_t provider,
                                                   int32_t eArea, int32_t eDay, char** csErrors) {
  return SaveArea(container, slStreams, provider, eArea, eDay, csErrors, nullptr);
}

HOST_EXPORT HostBool Host_CWxContainer_SaveWindStreams(HostObj container, HostObj slStreams, int32_t provider,
                                                       int32_t eArea, int32_t eDay, int32_t eWind, char** csErrors) {
  return SaveWind(container, slStreams, provider, eArea, eDay, eWind, csErrors, nullptr);
}

HOST_EXPORT HostBool Host_CWxContainer_SavePfdStreams(HostObj container, HostObj slStreams, int32_t provider,
                                                      int32_t eArea, int32_t eDay, int32_t ePfd, char** csErrors) {
  return SavePfd(container, slStreams, provider, eArea, eDay, ePfd, csErrors, nullptr);
}

HOST_EXPORT HostBool Host_CWxContainer_SavePlanDataStreams(HostObj container, HostObj slStreams, int32_t provider,
                                                           int32_t eArea, int32_t eDay, char** csErrors) {
  return SavePlanData(container, slStreams, provider, eArea, eDay, csErrors, nullptr);
}

// Runs with a null delegate, and dtForecast is passed after the error text, last in the container
// call.
HOST_EXPORT HostBool Host_CWxContainer_SaveGridFromStreams(HostObj container, HostObj slStreams, int32_t provider,
                                                           int32_t eArea, int32_t eDay, int32_t eProductField,
                                                           double dtForecast, char** csErrors) {
  return OnStreams(container, csErrors, nullptr, [&](CWxContainer& wx, CString& errors, CDelegate*) {
    return wx.SaveGridFromStreams(List(slStreams), provider, eArea, eDay, eProductField, errors, dtForecast);
  });
}

// A null callback answers 0 without saving anything.
HOST_EXPORT HostBool Host_CWxContainer_SaveStreamsProgress(HostObj container, HostObj slStreams, int32_t provider,
                                                           int32_t eArea, int32_t eDay, char** csErrors,
                                                           HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return SaveArea(container, slStreams, provider, eArea, eDay, csErrors, progress);
  });
}

HOST_EXPORT HostBool Host_CWxContainer_SaveWindStreamsProgress(HostObj container, HostObj slStreams,
                                                               int32_t provider, int32_t eArea, int32_t eDay,
                                                               int32_t eWind, char** csErrors,
                                                               HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return SaveWind(container, slStreams, provider, eArea, eDay, eWind, csErrors, progress);
  });
}

HOST_EXPORT HostBool Host_CWxContainer_SavePfdStreamsProgress(HostObj container, HostObj slStreams, int32_t provider,
                                                              int32_t eArea, int32_t eDay, int32_t ePfd,
                                                              char** csErrors, HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return SavePfd(container, slStreams, provider, eArea, eDay, ePfd, csErrors, progress);
  });
}

HOST_EXPORT HostBool Host_CWxContainer_SavePlanDataStreamsProgress(HostObj container, HostObj slStreams,
                                                                   int32_t provider, int32_t eArea, int32_t eDay,
                                                                   char** csErrors, HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return SavePlanData(container, slStreams, provider, eArea, eDay, csErrors, progress);
  });
}

// Plain form with a null delegate; the progress forms below wrap the same helper.
HOST_EXPORT HostBool Host_CWxContainer_ComputeDailyArea(HostObj container, int32_t provider, int32_t eArea,
                                                        int32_t eDay, char** csErrors) {
  return ComputeArea(container, provider, eArea, eDay, csErrors, nullptr);
}

HOST_EXPORT HostBool Host_CWxContainer_ComputePfd(HostObj container, int32_t provider, int32_t eArea, int32_t eDay,
                                                  int32_t ePfd, char** csErrors) {
  return ComputePfd(container, provider, eArea, eDay, ePfd, csErrors, nullptr);
}

HOST_EXPORT HostBool Host_CWxContainer_ComputePlanData(HostObj container, int32_t provider, int32_t eArea,
                                                       int32_t eDay, char** csErrors) {
  return ComputePlanData(container, provider, eArea, eDay, csErrors, nullptr);
}

HOST_EXPORT HostBool Host_CWxContainer_ComputeDailyAreaProgress(HostObj container, int32_t provider, int32_t eArea,
                                                                int32_t eDay, char** csErrors,
                                                                HostProgress* callback) {
  return WithProgress(callback,
                      [&](CDelegate* progress) { return ComputeArea(container, provider, eArea, eDay, csErrors, progress); });
}

HOST_EXPORT HostBool Host_CWxContainer_ComputePfdProgress(HostObj container, int32_t provider, int32_t eArea,
                                                          int32_t eDay, int32_t ePfd, char** csErrors,
                                                          HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return ComputePfd(container, provider, eArea, eDay, ePfd, csErrors, progress);
  });
}

HOST_EXPORT HostBool Host_CWxContainer_ComputePlanDataProgress(HostObj container, int32_t provider, int32_t eArea,
                                                               int32_t eDay, char** csErrors,
                                                               HostProgress* callback) {
  return WithProgress(callback, [&](CDelegate* progress) {
    return ComputePlanData(container, provider, eArea, eDay, csErrors, progress);
  });
}

// Static, so the container handle is ignored; a null list handle is passed on as null.
HOST_EXPORT HostBool Host_CWxContainer_ReleaseStreams(HostObj, HostObj slStreams) {
  return Truth(CWxContainer::ReleaseStreams(List(slStreams)));
}
