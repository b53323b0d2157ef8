#include "binding/counted.h"

TCNRef::TCNRef(HostObj cObj, bool ownObj) noexcept : TCWrapper(RefuseOwnership(ownObj, "TCNRef")), FCNRefPtr(cObj) {}

// Never owning here: a derived level has disposed of its object already.
TCNRef::~TCNRef() { FCNRefPtr = nullptr; }

int32_t TCNRef::AddRef() const noexcept { return Host_CNRef_AddRef(FCNRefPtr); }

TCNBase::TCNBase(HostObj cObj, bool ownObj) noexcept
    : TCWrapper(RefuseOwnership(ownObj, "TCNBase")), FCNBasePtr(cObj) {}

TCNBase::~TCNBase() { FCNBasePtr = nullptr; }

int32_t TCNBase::AddRef() const noexcept { return Host_CNBase_AddRef(FCNBasePtr); }
