/*
 * Binds the exchange wrappers to the library's exports. Each wrapper keeps the pointer of its own
 * level and hands the upcast pointer of the same object to its base, so every level calls exports
 * of its own type. Each destructor passes its level's pointer and delete export to DisposeLevel.
 * The uploads are static: they pass the argument objects' pointers straight through and turn the
 * library's integer answer into bool.
 */
#include "binding/exchange.h"

#include "binding/member_macros.h"
#include "binding/streams.h"

TCExHashList::TCExHashList(HostObj cObj, bool ownObj) noexcept
    : TCHashList(Host_CExHashList_Upcast(cObj), ownObj), FCExHashListPtr(cObj) {}
TCExHashList::~TCExHashList() { DisposeLevel(FCExHashListPtr, Host_delete_CExHashList); }

bool TCExHashList::GetSelected(int32_t idx) const noexcept {
  return Host_CExHashList_GetSelected(FCExHashListPtr, idx) != 0;
}
int32_t TCExHashList::GetNextSelectedIndex() const noexcept {
  return Host_CExHashList_GetNextSelectedIndex__SWIG_1(FCExHashListPtr);
}

// Delegates to the adopting constructor with ownership, so the new control is disposed of when
// this wrapper is destroyed.
TCExControl::TCExControl() : TCExControl(NewCObj(Host_new_CExControl()), true) {}
TCExControl::TCExControl(HostObj cObj, bool ownObj) noexcept
    : TCNRef(Host_CExControl_Upcast(cObj), ownObj, TLevel{}), FCExControlPtr(cObj) {}
TCExControl::~TCExControl() { DisposeLevel(FCExControlPtr, Host_delete_CExControl); }
// These lines supply the field accessors declared in the header, one line per field.
BINDING_TEXT(TCExControl, CExControl, Name)
BINDING_TEXT(TCExControl, CExControl, _Label)
BINDING_TEXT(TCExControl, CExControl, NameId)
BINDING_VALUE(TCExControl, CExControl, _Type, int32_t)
BINDING_TEXT(TCExControl, CExControl, Errors)
BINDING_VALUE(TCExControl, CExControl, Code, int32_t)
std::unique_ptr<TCExHashList> TCExControl::GetOptions() const {
  // Not owning: the hash list is the control's, so the wrapper disposes of nothing and must not
  // outlive the control.
  return WrapCObj<TCExHashList>(Host_CExControl_Options_get(FCExControlPtr), false);
}

TCExControls::TCExControls() : TCExControls(NewCObj(Host_new_CExControls()), true) {}
TCExControls::TCExControls(HostObj cObj, bool ownObj) noexcept
    : TCNBase(Host_CExControls_Upcast(cObj), ownObj, TLevel{}), FCExControlsPtr(cObj) {}
TCExControls::~TCExControls() { DisposeLevel(FCExControlsPtr, Host_delete_CExControls); }
int32_t TCExControls::GetSize() const noexcept { return Host_CExControls_GetSize(FCExControlsPtr); }
std::unique_ptr<TCExControl> TCExControls::GetControl(int32_t i) const {
  // The library adds a reference for the caller; the owning wrapper drops exactly that one with
  // Host_CNRef_Release, and the list keeps its own.
  return OwnedCObj<TCExControl>(Host_CExControls_GetControl(FCExControlsPtr, i), Host_CNRef_Release);
}

TCEHLConsts::TCEHLConsts() : TCEHLConsts(NewCObj(Host_new_CEHLConsts()), true) {}
TCEHLConsts::TCEHLConsts(HostObj cObj, bool ownObj) noexcept
    : TCHashList(Host_CEHLConsts_Upcast(cObj), ownObj), FCEHLConstsPtr(cObj) {}
TCEHLConsts::~TCEHLConsts() { DisposeLevel(FCEHLConstsPtr, Host_delete_CEHLConsts); }
void TCEHLConsts::Init(int32_t eConstKind) noexcept { Host_CEHLConsts_Init(FCEHLConstsPtr, eConstKind); }

TCExchange::TCExchange() : TCExchange(NewCObj(Host_new_CExchange()), true) {}
// The facade derives from TCWrapper directly and holds no state of its own, so only the object's
// lifetime is managed here.
TCExchange::TCExchange(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCExchangePtr(cObj) {}
TCExchange::~TCExchange() { DisposeLevel(FCExchangePtr, Host_delete_CExchange); }

bool TCExchange::UploadToXCGlobe(const TCHashList* hl, const TCStreamBase* strm, const TCExControls* ctrls) {
  // CObjPtrOf turns a nil argument into NULL, which the library answers with false for hl or
  // ctrls.
  return Host_CExchange_UploadToXCGlobe(CObjPtrOf(hl), CObjPtrOf(strm), CObjPtrOf(ctrls)) != 0;
}
bool TCExchange::UploadToXContest(const TCHashList* hl, const TCStreamBase* strm, const TCExControls* ctrls) {
  return Host_CExchange_UploadToXContest(CObjPtrOf(hl), CObjPtrOf(strm), CObjPtrOf(ctrls)) != 0;
}
bool TCExchange::UploadToOLC(const TCHashList* hl, const TCStreamBase* strm, const TCExControls* ctrls) {
  return Host_CExchange_UploadToOLC(CObjPtrOf(hl), CObjPtrOf(strm), CObjPtrOf(ctrls)) != 0;
}
bool TCExchange::UploadToDHVXC(const TCHashList* hl, const TCStreamBase* strm, const TCExControls* ctrls) {
  return Host_CExchange_UploadToDHVXC(CObjPtrOf(hl), CObjPtrOf(strm), CObjPtrOf(ctrls)) != 0;
}

QString OlcClaimUrlFormat() {
  // Static in the library: read, never freed.
  return QString::fromUtf8(Host_OLC_CLAIM_URL_get());
}
