/*
 * Binds the weather side of the library. A configuration record and a product set are handed by
 * pointer to the container, which loads the weather database, downloads, stores and computes
 * products per provider, area and day, and paints vector tiles. Download, save and compute steps
 * exchange their texts through in/out slots, and they raise a progress object's pending exception
 * only after the library call has returned. Tiles follow fill, paint and free on one weather
 * handle. Returned lists and task processors come back as borrowing wrappers.
 */
#include "binding/weather.h"

#include "binding/host_progress.h"
#include "binding/host_text.h"
#include "binding/json_records.h"
#include "binding/member_macros.h"
#include "binding/string_list.h"
#include "binding/streams.h"
#include "binding/virtual_canvas.h"
#include "binding/wx_tasks.h"

using binding::TUtf8Arg;
using binding::WithInOutText;

// ---- TCWxConfig ----

TCWxConfig::TCWxConfig() : TCWxConfig(NewCObj(Host_new_CWxConfig()), true) {}
// Adopts a library configuration; ownObj decides whether it is disposed together with the wrapper.
TCWxConfig::TCWxConfig(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCWxConfigPtr(cObj) {}
// Disposal goes through DisposeLevel with this level's delete entry, as it does for the other
// weather wrappers.
TCWxConfig::~TCWxConfig() { DisposeLevel(FCWxConfigPtr, Host_delete_CWxConfig); }

// Each macro line binds one configuration field. BINDING_VALUE lines name the field's value type;
// BINDING_BOOL lines carry flags and take no type.
BINDING_VALUE(TCWxConfig, CWxConfig, Hour, int32_t)
BINDING_VALUE(TCWxConfig, CWxConfig, PlanHour, int32_t)
BINDING_VALUE(TCWxConfig, CWxConfig, PfdHour, int32_t)
BINDING_VALUE(TCWxConfig, CWxConfig, Transparency, int32_t)
BINDING_VALUE(TCWxConfig, CWxConfig, PilotFactor, double)
BINDING_VALUE(TCWxConfig, CWxConfig, MinConvHgt, double)
BINDING_VALUE(TCWxConfig, CWxConfig, Provider, int32_t)
BINDING_VALUE(TCWxConfig, CWxConfig, WindType, int32_t)
BINDING_VALUE(TCWxConfig, CWxConfig, HeightType, int32_t)
BINDING_VALUE(TCWxConfig, CWxConfig, PfdType, int32_t)
BINDING_BOOL(TCWxConfig, CWxConfig, AnimateWind)
BINDING_BOOL(TCWxConfig, CWxConfig, DrawWind)
BINDING_BOOL(TCWxConfig, CWxConfig, DrawPfd)
BINDING_BOOL(TCWxConfig, CWxConfig, DrawHeight)
BINDING_BOOL(TCWxConfig, CWxConfig, DrawWaves)
BINDING_BOOL(TCWxConfig, CWxConfig, HeightInFeet)

void TCWxConfig::CheckArgs() noexcept { Host_CWxConfig_CheckArgs(FCWxConfigPtr); }

// ---- TCWxProductSet ----

TCWxProductSet::TCWxProductSet() : TCWxProductSet(NewCObj(Host_new_CWxProductSet()), true) {}
// The adopting constructor. The default constructor above creates a set and adopts it with ownObj
// true.
TCWxProductSet::TCWxProductSet(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCWxProductSetPtr(cObj) {}
TCWxProductSet::~TCWxProductSet() { DisposeLevel(FCWxProductSetPtr, Host_delete_CWxProductSet); }
// eField goes to the library as is; the filled set is what SetMinimumProductSet later hands to the
// container.
void TCWxProductSet::Add(int32_t eField) noexcept { Host_CWxProductSet_Add(FCWxProductSetPtr, eField); }

// ---- TCWxContainer ----

namespace {

// A download with the archive password and the error text, each exchanged in
// its own slot in parameter order; a progress object's exception is raised
// after the call.
template <class F>
bool DownloadWithTexts(QString &csPassword, QString &csErrors, THostProgress *callback, F &&call) {
  // call receives one char** slot per text, password first and errors second, matching the order
  // of the library's parameters.
  const bool ok = binding::WithInOutTexts(csPassword, csErrors, call);
  // Raised only after WithInOutTexts has returned, so both texts already hold the library's values
  // even when this throws; without a progress object nothing is rethrown.
  if (callback) callback->RethrowPending();
  // The library's result is returned only when no exception was pending.
  return ok;
}

// A store or compute step with the error text; a progress object's exception
// is raised after the call.
template <class F>
bool StepWithErrors(QString &csErrors, THostProgress *callback, F &&call) {
  // Same shape as DownloadWithTexts, but with a single errors slot.
  const bool ok = WithInOutText(csErrors, call);
  // An exception held by the progress object during the call surfaces here, after the error text
  // is back.
  if (callback) callback->RethrowPending();
  return ok;
}

}  // namespace

// Owned container: the library object is made first, then adopted with ownObj true.
TCWxContainer::TCWxContainer() : TCWxContainer(NewCObj(Host_new_CWxContainer()), true) {}
TCWxContainer::TCWxContainer(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCWxContainerPtr(cObj) {}
TCWxContainer::~TCWxContainer() { DisposeLevel(FCWxContainerPtr, Host_delete_CWxContainer); }

// csFile is an in/out text: whatever the library leaves in the slot replaces it.
bool TCWxContainer::CreateBlankDatabase(QString &csFile) {
  return WithInOutText(csFile,
                       [&](char **file) { return Host_CWxContainer_CreateBlankDatabase(FCWxContainerPtr, file); });
}
// Exchanges the file name as an in/out text, the same way CreateBlankDatabase does.
bool TCWxContainer::LoadFromFile(QString &csFile) {
  return WithInOutText(csFile,
                       [&](char **file) { return Host_CWxContainer_LoadFromFile__SWIG_1(FCWxContainerPtr, file); });
}
// dtMin, dtMax and iNeedSync are filled through pointers during the call, while csFile is
// exchanged as an in/out text.
bool TCWxContainer::GetMinMaxDate(QString &csFile, double &dtMin, double &dtMax, int32_t &iNeedSync) {
  return WithInOutText(csFile, [&](char **file) {
    return Host_CWxContainer_GetMinMaxDate(FCWxContainerPtr, file, &dtMin, &dtMax, &iNeedSync);
  });
}
// The library's int result becomes a bool by comparison with zero, here and in the other bool
// getters.
bool TCWxContainer::RefreshStatus() noexcept { return Host_CWxContainer_RefreshStatus(FCWxContainerPtr) != 0; }
void TCWxContainer::DisableUpdate() noexcept { Host_CWxContainer_DisableUpdate(FCWxContainerPtr); }

// Status queries are keyed by provider, area and day, and the Wind and Pfd forms add eWind or
// ePfd. The codes are the library's, passed back unchanged.
int32_t TCWxContainer::Status(int32_t eProvider, int32_t eArea, int32_t eDay) const noexcept {
  return Host_CWxContainer_Status(FCWxContainerPtr, eProvider, eArea, eDay);
}
int32_t TCWxContainer::StatusWind(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t eWind) const noexcept {
  return Host_CWxContainer_StatusWind(FCWxContainerPtr, eProvider, eArea, eDay, eWind);
}
int32_t TCWxContainer::StatusPfd(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t ePfd) const noexcept {
  return Host_CWxContainer_StatusPfd(FCWxContainerPtr, eProvider, eArea, eDay, ePfd);
}
int32_t TCWxContainer::StatusPlanData(int32_t eProvider, int32_t eArea, int32_t eDay) const noexcept {
  return Host_CWxContainer_StatusPlanData(FCWxContainerPtr, eProvider, eArea, eDay);
}
// The Error and LockDownload calls use the same key layout as the Status call of the same product
// kind.
void TCWxContainer::Error(int32_t eProvider, int32_t eArea, int32_t eDay) noexcept {
  Host_CWxContainer_Error(FCWxContainerPtr, eProvider, eArea, eDay);
}
void TCWxContainer::ErrorWind(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t eWind) noexcept {
  Host_CWxContainer_ErrorWind(FCWxContainerPtr, eProvider, eArea, eDay, eWind);
}
void TCWxContainer::ErrorPfd(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t ePfd) noexcept {
  Host_CWxContainer_ErrorPfd(FCWxContainerPtr, eProvider, eArea, eDay, ePfd);
}
void TCWxContainer::ErrorPlanData(int32_t eProvider, int32_t eArea, int32_t eDay) noexcept {
  Host_CWxContainer_ErrorPlanData(FCWxContainerPtr, eProvider, eArea, eDay);
}
// Only wind, pfd and plan data have a LockDownload; the plain area key has none.
void TCWxContainer::LockDownloadWind(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t eWind) noexcept {
  Host_CWxContainer_LockDownloadWind(FCWxContainerPtr, eProvider, eArea, eDay, eWind);
}
void TCWxContainer::LockDownloadPfd(int32_t eProvider, int32_t eArea, int32_t eDay, int32_t ePfd) noexcept {
  Host_CWxContainer_LockDownloadPfd(FCWxContainerPtr, eProvider, eArea, eDay, ePfd);
}
void TCWxContainer::LockDownloadPlanData(int32_t eProvider, int32_t eArea, int32_t eDay) noexcept {
  Host_CWxContainer_LockDownloadPlanData(FCWxContainerPtr, eProvider, eArea, eDay);
}

// Each TUtf8Arg is a temporary that lives until the full expression of the call ends; the port is
// passed as a number.
void TCWxContainer::SetProxyData(const QString &csProxyType, const QString &csProxy, int32_t iProxyPort,
                                 const QString &csProxyUser, const QString &csProxyPwd) {
  Host_CWxContainer_SetProxyData(FCWxContainerPtr, TUtf8Arg(csProxyType), TUtf8Arg(csProxy), iProxyPort,
                                 TUtf8Arg(csProxyUser), TUtf8Arg(csProxyPwd));
}
// UTC and local time are set together in one call.
void TCWxContainer::SetNow(double dtUtcNow, double dtLocalNow) noexcept {
  Host_CWxContainer_SetNow(FCWxContainerPtr, dtUtcNow, dtLocalNow);
}
// Only the library pointer is passed; the product set wrapper stays the caller's.
void TCWxContainer::SetMinimumProductSet(const TCWxProductSet *minSet) noexcept {
  Host_CWxContainer_SetMinimumProductSet(FCWxContainerPtr, CObjPtrOf(minSet));
}
void TCWxContainer::SetItemsPerTile(int32_t iIptWind, int32_t iIptHgt, int32_t iPpt) noexcept {
  Host_CWxContainer_SetItemsPerTile(FCWxContainerPtr, iIptWind, iIptHgt, iPpt);
}
// The callback pointer is passed to the library as is.
void TCWxContainer::SetGetAltAtCallback(HostGetAltAtCallback pCallback) noexcept {
  Host_CWxContainer_SetGetAltAtCallback(FCWxContainerPtr, pCallback);
}
void TCWxContainer::SetGetUTCOffsetCallback(HostGetUTCOffsetCallback pCallback) noexcept {
  Host_CWxContainer_SetGetUTCOffsetCallback(FCWxContainerPtr, pCallback);
}
// TopMeteo and SkySight queries take the same record type, TCJTopMeteoQuery, and differ only in
// the library entry they call.
void TCWxContainer::SetTopMeteoQuery(const TCJTopMeteoQuery *query) noexcept {
  Host_CWxContainer_SetTopMeteoQuery(FCWxContainerPtr, CObjPtrOf(query));
}
void TCWxContainer::SetSkySightQuery(const TCJTopMeteoQuery *query) noexcept {
  Host_CWxContainer_SetSkySightQuery(FCWxContainerPtr, CObjPtrOf(query));
}

double TCWxContainer::Now() const noexcept { return Host_CWxContainer_Now(FCWxContainerPtr); }
double TCWxContainer::LocalNow() const noexcept { return Host_CWxContainer_LocalNow(FCWxContainerPtr); }
double TCWxContainer::LastGenerated() const noexcept { return Host_CWxContainer_LastGenerated(FCWxContainerPtr); }
int32_t TCWxContainer::GetHourSpan() const noexcept { return Host_CWxContainer_GetHourSpan(FCWxContainerPtr); }
int32_t TCWxContainer::GetMidnightOffset(int32_t iUtcHour, int32_t eArea) const noexcept {
  return Host_CWxContainer_GetMidnightOffset(FCWxContainerPtr, iUtcHour, eArea);
}
// The box is given as min lon, min lat, max lon, max lat, which is not the order AddRegion uses
// (top, left, bottom, right).
bool TCWxContainer::IsOnArea(int32_t eProvider, int32_t eArea, double dMinLon, double dMinLat, double dMaxLon,
                             double dMaxLat) const noexcept {
  return Host_CWxContainer_IsOnArea(FCWxContainerPtr, eProvider, eArea, dMinLon, dMinLat, dMaxLon, dMaxLat) != 0;
}
// iArea is written through a pointer; the bool comes from the library's int result.
bool TCWxContainer::GetClosestArea(int32_t &iArea) const noexcept {
  return Host_CWxContainer_GetClosestArea(FCWxContainerPtr, &iArea) != 0;
}
int32_t TCWxContainer::GetParentArea(int32_t child) const noexcept {
  return Host_CWxContainer_GetParentArea(FCWxContainerPtr, child);
}
// Region corners come latitude first: top, left, bottom, right.
void TCWxContainer::AddRegion(int32_t eProvider, int32_t eArea, double dLatTop, double dLonLeft, double dLatBottom,
                              double dLonRight) noexcept {
  Host_CWxContainer_AddRegion(FCWxContainerPtr, eProvider, eArea, dLatTop, dLonLeft, dLatBottom, dLonRight);
}
void TCWxContainer::ClearRegions() noexcept { Host_CWxContainer_ClearRegions(FCWxContainerPtr); }
// With ownObj false the returned wrapper borrows the container's list, so dropping the unique_ptr
// does not dispose it.
std::unique_ptr<TCStringList> TCWxContainer::GetRegions() const {
  return WrapCObj<TCStringList>(Host_CWxContainer_GetRegions(FCWxContainerPtr), false);
}

// dtUtcNow and code are filled through pointers while csErrors is exchanged as an in/out text.
bool TCWxContainer::DownloadServerUTCTime(double &dtUtcNow, int32_t &code, QString &csErrors) {
  return WithInOutText(csErrors, [&](char **errors) {
    return Host_CWxContainer_DownloadServerUTCTime(FCWxContainerPtr, &dtUtcNow, &code, errors);
  });
}
// Updates and regions follow the same pattern: a provider, an out code and an in/out error text,
// with no progress object.
bool TCWxContainer::DownloadUpdates(int32_t provider, int32_t &code, QString &csErrors) {
  return WithInOutText(csErrors, [&](char **errors) {
    return Host_CWxContainer_DownloadUpdates(FCWxContainerPtr, provider, &code, errors);
  });
}
bool TCWxContainer::DownloadRegions(int32_t provider, int32_t &code, QString &csErrors) {
  return WithInOutText(csErrors, [&](char **errors) {
    return Host_CWxContainer_DownloadRegions(FCWxContainerPtr, provider, &code, errors);
  });
}
// The product list and the progress object are passed as library pointers. Password and errors are
// both in/out, so csPassword may come back changed.
bool TCWxContainer::DownloadAreaProgress(int32_t provider, const TCStringList *slProducts, int32_t eArea, int32_t eDay,
                                         QString &csPassword, int32_t &code, QString &csErrors,
                                         THostProgress *callback) {
  return DownloadWithTexts(csPassword, csErrors, callback, [&](char **password, char **errors) {
    return Host_CWxContainer_DownloadAreaProgress(FCWxContainerPtr, provider, CObjPtrOf(slProducts), eArea, eDay,
                                                  password, &code, errors, CObjPtrOf(callback));
  });
}
// The wind, pfd and plan data downloads only add their eWind or ePfd or leave it out; the text
// exchange and the rethrow are the same.
bool TCWxContainer::DownloadWindProgress(int32_t provider, const TCStringList *slProducts, int32_t eArea, int32_t eDay,
                                         int32_t eWind, QString &csPassword, int32_t &code, QString &csErrors,
                                         THostProgress *callback) {
  return DownloadWithTexts(csPassword, csErrors, callback, [&](char **password, char **errors) {
    return Host_CWxContainer_DownloadWindProgress(FCWxContainerPtr, provider, CObjPtrOf(slProducts), eArea, eDay, eWind,
                                                  password, &code, errors, CObjPtrOf(callback));
  });
}
bool TCWxContainer::DownloadPfdProgress(int32_t provider, const TCStringList *slProducts, int32_t eArea, int32_t eDay,
                                        int32_t ePfd, QString &csPassword, int32_t &code, QString &csErrors,
                                        THostProgress *callback) {
  return DownloadWithTexts(csPassword, csErrors, callback, [&](char **password, char **errors) {
    return Host_CWxContainer_DownloadPfdProgress(FCWxContainerPtr, provider, CObjPtrOf(slProducts), eArea, eDay, ePfd,
                                                 password, &code, errors, CObjPtrOf(callback));
  });
}
bool TCWxContainer::DownloadPlanDataProgress(int32_t provider, const TCStringList *slProducts, int32_t eArea,
                                             int32_t eDay, QString &csPassword, int32_t &code, QString &csErrors,
                                             THostProgress *callback) {
  return DownloadWithTexts(csPassword, csErrors, callback, [&](char **password, char **errors) {
    return Host_CWxContainer_DownloadPlanDataProgress(FCWxContainerPtr, provider, CObjPtrOf(slProducts), eArea, eDay,
                                                      password, &code, errors, CObjPtrOf(callback));
  });
}

// Saves take the stream list first, then the key, and report through the errors slot; any progress
// exception is raised after the text returns.
bool TCWxContainer::SaveStreamsProgress(const TCStringList *slStreams, int32_t provider, int32_t eArea, int32_t eDay,
                                        QString &csErrors, THostProgress *callback) {
  return StepWithErrors(csErrors, callback, [&](char **errors) {
    return Host_CWxContainer_SaveStreamsProgress(FCWxContainerPtr, CObjPtrOf(slStreams), provider, eArea, eDay, errors,
                                                 CObjPtrOf(callback));
  });
}
// The wind and pfd saves add eWind or ePfd after the day.
bool TCWxContainer::SaveWindStreamsProgress(const TCStringList *slStreams, int32_t provider, int32_t eArea,
                                            int32_t eDay, int32_t eWind, QString &csErrors, THostProgress *callback) {
  return StepWithErrors(csErrors, callback, [&](char **errors) {
    return Host_CWxContainer_SaveWindStreamsProgress(FCWxContainerPtr, CObjPtrOf(slStreams), provider, eArea, eDay,
                                                     eWind, errors, CObjPtrOf(callback));
  });
}
bool TCWxContainer::SavePfdStreamsProgress(const TCStringList *slStreams, int32_t provider, int32_t eArea, int32_t eDay,
                                           int32_t ePfd, QString &csErrors, THostProgress *callback) {
  return StepWithErrors(csErrors, callback, [&](char **errors) {
    return Host_CWxContainer_SavePfdStreamsProgress(FCWxContainerPtr, CObjPtrOf(slStreams), provider, eArea, eDay, ePfd,
                                                    errors, CObjPtrOf(callback));
  });
}
bool TCWxContainer::SavePlanDataStreamsProgress(const TCStringList *slStreams, int32_t provider, int32_t eArea,
                                                int32_t eDay, QString &csErrors, THostProgress *callback) {
  return StepWithErrors(csErrors, callback, [&](char **errors) {
    return Host_CWxContainer_SavePlanDataStreamsProgress(FCWxContainerPtr, CObjPtrOf(slStreams), provider, eArea, eDay,
                                                         errors, CObjPtrOf(callback));
  });
}
// Compute steps take no stream list; otherwise they mirror the saves.
bool TCWxContainer::ComputeDailyAreaProgress(int32_t provider, int32_t eArea, int32_t eDay, QString &csErrors,
                                             THostProgress *callback) {
  return StepWithErrors(csErrors, callback, [&](char **errors) {
    return Host_CWxContainer_ComputeDailyAreaProgress(FCWxContainerPtr, provider, eArea, eDay, errors,
                                                      CObjPtrOf(callback));
  });
}
// The pfd compute adds ePfd after the day.
bool TCWxContainer::ComputePfdProgress(int32_t provider, int32_t eArea, int32_t eDay, int32_t ePfd, QString &csErrors,
                                       THostProgress *callback) {
  return StepWithErrors(csErrors, callback, [&](char **errors) {
    return Host_CWxContainer_ComputePfdProgress(FCWxContainerPtr, provider, eArea, eDay, ePfd, errors,
                                                CObjPtrOf(callback));
  });
}
bool TCWxContainer::ComputePlanDataProgress(int32_t provider, int32_t eArea, int32_t eDay, QString &csErrors,
                                            THostProgress *callback) {
  return StepWithErrors(csErrors, callback, [&](char **errors) {
    return Host_CWxContainer_ComputePlanDataProgress(FCWxContainerPtr, provider, eArea, eDay, errors,
                                                     CObjPtrOf(callback));
  });
}
// No progress object and no error text: only the library's nonzero result reports success.
bool TCWxContainer::ReleaseStreams(const TCStringList *slStreams) noexcept {
  return Host_CWxContainer_ReleaseStreams(FCWxContainerPtr, CObjPtrOf(slStreams)) != 0;
}

int32_t TCWxContainer::GetDay(const TCWxConfig *dConfig) const noexcept {
  return Host_CWxContainer_GetDay(FCWxContainerPtr, CObjPtrOf(dConfig));
}
// The library maps dValue to a colour int using the given configuration.
int32_t TCWxContainer::GetPfdColor(double dValue, const TCWxConfig *dDetails) const noexcept {
  return Host_CWxContainer_GetPfdColor(FCWxContainerPtr, dValue, CObjPtrOf(dDetails));
}
int32_t TCWxContainer::GetWaveColor(double dValue, const TCWxConfig *dDetails) const noexcept {
  return Host_CWxContainer_GetWaveColor(FCWxContainerPtr, dValue, CObjPtrOf(dDetails));
}
// dMinVal and dMaxVal are written through pointers during the call.
bool TCWxContainer::GetSchemeDetails(const TCWxConfig *dDetails, double &dMinVal, double &dMaxVal) const noexcept {
  return Host_CWxContainer_GetSchemeDetails(FCWxContainerPtr, CObjPtrOf(dDetails), &dMinVal, &dMaxVal) != 0;
}

// pWeather is passed by address so the library sets the caller's handle; the paint calls then take
// that handle by value, and FreeVectorTile takes it by address.
void TCWxContainer::FillVectorTile(int32_t X, int32_t Y, int32_t Z, const TCWxConfig *dConfig,
                                   HostObj &pWeather) noexcept {
  Host_CWxContainer_FillVectorTile(FCWxContainerPtr, X, Y, Z, CObjPtrOf(dConfig), &pWeather);
}
// Paints into the canvas's recording; the pixel box is given as left, top, right, bottom.
void TCWxContainer::PaintVectorTile(const TCVirtualCanvas *vcnv, HostObj pWeather, const TCWxConfig *dConfig,
                                    int32_t clr, int32_t iLeft, int32_t iTop, int32_t iRight,
                                    int32_t iBottom) noexcept {
  Host_CWxContainer_PaintVectorTile(FCWxContainerPtr, CObjPtrOf(vcnv), pWeather, CObjPtrOf(dConfig), clr, iLeft, iTop,
                                    iRight, iBottom);
}
// iFrame picks the frame; kx, nx, ky and ny are passed through in that order.
void TCWxContainer::PaintVectorTileFrame(const TCVirtualCanvas *vcnv, HostObj pWeather, const TCWxConfig *dConfig,
                                         int32_t iFrame, int32_t clr, double kx, double nx, double ky,
                                         double ny) noexcept {
  Host_CWxContainer_PaintVectorTileFrame(FCWxContainerPtr, CObjPtrOf(vcnv), pWeather, CObjPtrOf(dConfig), iFrame, clr,
                                         kx, nx, ky, ny);
}
int32_t TCWxContainer::GetFrameCount() const noexcept { return Host_CWxContainer_GetFrameCount(FCWxContainerPtr); }
// Takes the handle that FillVectorTile set, by address, so the library can update the caller's
// copy.
void TCWxContainer::FreeVectorTile(HostObj &pWeather) noexcept {
  Host_CWxContainer_FreeVectorTile(FCWxContainerPtr, &pWeather);
}

// ePfdSingle and ePfdDaily are written through pointers during the call.
bool TCWxContainer::GetProductFieldsForPfd(int32_t ePfd, int32_t &ePfdSingle, int32_t &ePfdDaily) const noexcept {
  return Host_CWxContainer_GetProductFieldsForPfd(FCWxContainerPtr, ePfd, &ePfdSingle, &ePfdDaily) != 0;
}
// The reverse lookup: a product field goes in and ePfd comes out through a pointer.
bool TCWxContainer::GetPfdFromProductField(int32_t ePfPfd, int32_t &ePfd) const noexcept {
  return Host_CWxContainer_GetPfdFromProductField(FCWxContainerPtr, ePfPfd, &ePfd) != 0;
}

// The processor comes back as a borrowing wrapper (ownObj false); the stream and the configuration
// go in as library pointers.
std::unique_ptr<TCWxTaskProcessor> TCWxContainer::ProcessTasks(const TCStreamBase *stream,
                                                               const TCWxConfig *dDetails) {
  return WrapCObj<TCWxTaskProcessor>(
      Host_CWxContainer_ProcessTasks(FCWxContainerPtr, CObjPtrOf(stream), CObjPtrOf(dDetails)), false);
}
// Wrapped the same way as in ProcessTasks, for the server plans entry.
std::unique_ptr<TCWxTaskProcessor> TCWxContainer::ProcessServerPlans(const TCStreamBase *stream,
                                                                     const TCWxConfig *dDetails) {
  return WrapCObj<TCWxTaskProcessor>(
      Host_CWxContainer_ProcessServerPlans(FCWxContainerPtr, CObjPtrOf(stream), CObjPtrOf(dDetails)), false);
}
