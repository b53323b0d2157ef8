// Exports of the cloud flight search, the share configurations, the flight
// exchanges with their form controls and value lists, and the exchanges'
// constant texts.
#include "core/export_util.h"
#include "core/json_model.h"
#include "core/streams.h"
#include "services/cloud_client.h"
#include "services/exchange.h"
#include "services/exchange_controls.h"

using namespace cloud;

namespace {

// Records cross as the address of their CNRef part, counted objects as that
// of their CNBase part.
template <class T>
T* Record(HostObj handle) noexcept {
  return handle ? static_cast<T*>(static_cast<CNRef*>(handle)) : nullptr;
}
template <class T>
T* Object(HostObj handle) noexcept {
  return handle ? FromHandle<T>(handle) : nullptr;
}
HostObj RecordHandle(CNRef* record) noexcept { return static_cast<HostObj>(record); }

// An upload: false at once without fields or controls.
template <class F>
HostBool Upload(HostObj hl, HostObj ctrls, F&& upload) noexcept {
  CHashList* fields = Object<CHashList>(hl);
  CExControls* controls = Object<CExControls>(ctrls);
  if (!fields || !controls) return 0;
  return Shielded<HostBool>(0, [&] { return upload(fields, controls) ? HostBool{1} : HostBool{0}; });
}

}  // namespace

// ---- constant texts ----

#define EXCHANGE_CONST(Name, Text) \
  HOST_EXPORT const char* Host_##Name##_get(void) { return Text; }
EXCHANGE_CONST(XCGLOBE_GLIDER_TYPE, "xcg_glider_type")
EXCHANGE_CONST(XCGLOBE_GLIDER, "xcg_glider")
EXCHANGE_CONST(XCONTEST_GLIDER_NAME, "xcn_glider_name")
EXCHANGE_CONST(XCONTEST_FAI_CLASS, "xcn_FAI_class")
EXCHANGE_CONST(OLC_GLIDER_TYPE, "olc_glider_type")
EXCHANGE_CONST(DHVXC_CLASS, "dhv_class")
EXCHANGE_CONST(DHVXC_CERTIFICATION, "dhv_certification")
EXCHANGE_CONST(DHVXC_START, "dhv_start")
EXCHANGE_CONST(DHVXC_GLIDER, "dhv_glider")
EXCHANGE_CONST(DHVXC_BRAND, "dhv_brand")
EXCHANGE_CONST(ID_XCGLOBE, "xcglobe")
EXCHANGE_CONST(ID_XCSOAR, "xcsoar")
EXCHANGE_CONST(ID_XCONTEST, "xcontest")
EXCHANGE_CONST(ID_OLC, "onlinecontest")
EXCHANGE_CONST(ID_DHVXC, "dhvxc")
#undef EXCHANGE_CONST

HOST_EXPORT const char* Host_OLC_CLAIM_URL_get(void) { return Shielded<const char*>("", [] { return OlcClaimUrlFormat(); }); }

// ---- cloud search and share configurations ----

HOST_EXPORT HostObj Host_CCloud_GetFlights(HostObj cloud, HostObj account, int32_t page, const char* csFilter,
                                          HostObj facets, int32_t* code, char** csErrors) {
  CCloud* client = Object<CCloud>(cloud);
  if (!client) return nullptr;
  int32_t status = 0;
  CJsonSearchResult* result = Shielded<CJsonSearchResult*>(nullptr, [&] {
    InOutText errors(csErrors);
    return client->GetFlights(Record<CJAccount>(account), page, InText(csFilter), Object<CJsonFacetArray>(facets),
                              status, errors.value());
  });
  if (code) *code = status;
  return result ? RecordHandle(result) : nullptr;
}

HOST_EXPORT HostObj Host_CCloud_GetShareConfigs(HostObj, HostObj account, int32_t* code, char** csErrors) {
  Shielded([&] {
    InOutText errors(csErrors);
    int32_t status = 0;
    CCloud::GetShareConfigs(Record<CJAccount>(account), status, errors.value());
    if (code) *code = status;
  });
  return nullptr;
}

HOST_EXPORT HostObj Host_CCloud_LoadShareConfigs(HostObj, HostObj strm) {
  return Shielded<HostObj>(nullptr, [&]() -> HostObj {
    CJsonConfigArray* configs = CCloud::LoadShareConfigs(Object<CStreamBase>(strm));
    return configs ? ToHandle(configs) : nullptr;
  });
}

HOST_EXPORT HostBool Host_CCloud_SaveShareConfig(HostObj, HostObj configs, HostObj strm) {
  return Shielded<HostBool>(0, [&] {
    return CCloud::SaveShareConfig(Object<CJsonConfigArray>(configs), Object<CStreamBase>(strm)) ? HostBool{1}
                                                                                                 : HostBool{0};
  });
}

// ---- exchanges ----

HOST_EXPORT HostObj Host_new_CExchange(void) { return std::malloc(1); }
HOST_EXPORT void Host_delete_CExchange(HostObj exchange) { std::free(exchange); }

HOST_EXPORT HostBool Host_CExchange_UploadToXCGlobe(HostObj hl, HostObj strm, HostObj ctrls) {
  return Upload(hl, ctrls, [&](CHashList* fields, CExControls* controls) {
    return CExchange::UploadToXCGlobe(fields, Object<CStreamBase>(strm), controls);
  });
}

HOST_EXPORT HostBool Host_CExchange_UploadToXContest(HostObj hl, HostObj strm, HostObj ctrls) {
  return Upload(hl, ctrls, [&](CHashList* fields, CExControls* controls) {
    return CExchange::UploadToXContest(fields, Object<CStreamBase>(strm), controls);
  });
}

HOST_EXPORT HostBool Host_CExchange_UploadToDHVXC(HostObj hl, HostObj strm, HostObj ctrls) {
  return Upload(hl, ctrls, [&](CHashList* fields, CExControls* controls) {
    return CExchange::UploadToDHVXC(fields, Object<CStreamBase>(strm), controls);
  });
}

HOST_EXPORT HostBool Host_CExchange_UploadToOLC(HostObj hl, HostObj, HostObj ctrls) {
  return Upload(hl, ctrls,
                [&](CHashList* fields, CExControls* controls) { return CExchange::UploadToOLC(fields, controls); });
}

HOST_EXPORT int32_t Host_CExchange_CheckPlatformStatus(HostObj config, int32_t version) {
  return CExchange::CheckPlatformStatus(Record<CJShareConfig>(config), version);
}

// ---- form controls ----

HOST_EXPORT HostObj Host_new_CExControl(void) {
  return Shielded<HostObj>(nullptr, [] { return RecordHandle(new CExControl()); });
}
HOST_EXPORT void Host_delete_CExControl(HostObj control) {
  if (control) Record<CExControl>(control)->Release();
}
HOST_EXPORT HostObj Host_CExControl_Upcast(HostObj control) { return control; }

#define CONTROL_TEXT(Name, Member)                                                                   \
  HOST_EXPORT char* Host_CExControl_##Name##_get(HostObj o) {                                        \
    return OutText(o ? Record<CExControl>(o)->Member : CString());                                   \
  }                                                                                                  \
  HOST_EXPORT void Host_CExControl_##Name##_set(HostObj o, const char* value) {                      \
    if (o) Shielded([&] { Record<CExControl>(o)->Member = InText(value); });                         \
  }
#define CONTROL_VALUE(Name, Member)                                                                       \
  HOST_EXPORT int32_t Host_CExControl_##Name##_get(HostObj o) { return o ? Record<CExControl>(o)->Member : 0; } \
  HOST_EXPORT void Host_CExControl_##Name##_set(HostObj o, int32_t value) {                               \
    if (o) Record<CExControl>(o)->Member = value;                                                         \
  }
CONTROL_TEXT(Name, Name)
CONTROL_TEXT(_Label, Label)
CONTROL_TEXT(NameId, NameId)
CONTROL_TEXT(Errors, Errors)
CONTROL_VALUE(_Type, Type)
CONTROL_VALUE(Code, Code)
#undef CONTROL_TEXT
#undef CONTROL_VALUE

HOST_EXPORT HostObj Host_CExControl_Options_get(HostObj control) {
  return control ? ToHandle(&Record<CExControl>(control)->Options) : nullptr;
}

HOST_EXPORT void Host_CExControl_Options_set(HostObj control, HostObj value) {
  CHashList* source = Object<CHashList>(value);
  if (!control || !source) return;
  Shielded([&] {
    CExHashList& options = Record<CExControl>(control)->Options;
    if (source == &options) return;
    CopyHashListEntries(options, *source);
    // A list of choices brings its selection along.
    if (const auto* choices = dynamic_cast<const CExHashList*>(source))
      for (int32_t i = 0; i < choices->GetSize(); ++i) options.SetSelected(i, choices->GetSelected(i));
  });
}

HOST_EXPORT HostObj Host_new_CExControls(void) {
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new CExControls()); });
}
HOST_EXPORT void Host_delete_CExControls(HostObj controls) {
  if (controls) Object<CExControls>(controls)->Release();
}
HOST_EXPORT HostObj Host_CExControls_Upcast(HostObj controls) { return controls; }
HOST_EXPORT int32_t Host_CExControls_GetSize(HostObj controls) {
  return controls ? Object<CExControls>(controls)->GetSize() : 0;
}
HOST_EXPORT HostObj Host_CExControls_GetControl(HostObj controls, int32_t index) {
  if (!controls) return nullptr;
  CExControl* control = Object<CExControls>(controls)->GetAddRef(index);
  return control ? RecordHandle(control) : nullptr;
}

// ---- value lists ----

HOST_EXPORT HostObj Host_new_CEHLConsts(void) {
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new CEHLConsts()); });
}
HOST_EXPORT void Host_delete_CEHLConsts(HostObj consts) {
  if (consts) Object<CEHLConsts>(consts)->Release();
}
HOST_EXPORT HostObj Host_CEHLConsts_Upcast(HostObj consts) { return consts; }

HOST_EXPORT void Host_CEHLConsts_Init(HostObj consts, int32_t eConstKind) {
  if (consts) Shielded([&] { Object<CEHLConsts>(consts)->Init(eConstKind); });
}

HOST_EXPORT HostObj Host_CEHLConsts_GetAllKeys(HostObj consts) {
  return consts ? ToHandle(const_cast<CStringList*>(&Object<CEHLConsts>(consts)->Keys())) : nullptr;
}

HOST_EXPORT int32_t Host_CEHLConsts_GetKeyFromValue(HostObj consts, const char* csValue, char** csKey) {
  return Shielded<int32_t>(-1, [&] {
    InOutText label(csKey);
    return consts ? Object<CEHLConsts>(consts)->GetKeyFromValue(InText(csValue), label.value()) : -1;
  });
}
