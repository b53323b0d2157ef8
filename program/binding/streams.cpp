/*
 * Binds the library's streams. Each concrete wrapper upcasts its pointer to the stream base, and
 * the stream base upcasts again for the counted base, so every level holds its own view of one
 * object. Concrete wrappers dispose their own level; the base only forgets its pointer.
 */
#include "binding/streams.h"

#include "binding/host_text.h"

using binding::TUtf8Arg;

// The public adopting path: RefuseOwnership turns any request to own into a non-owning adoption.
TCStreamBase::TCStreamBase(HostObj cObj, bool ownObj) noexcept
    : TCNBase(Host_CStreamBase_Upcast(cObj), RefuseOwnership(ownObj, "TCStreamBase"), TLevel{}),
      FCStreamBasePtr(cObj) {}

// Only derived wrappers use this one, and it passes ownObj through so that they may own.
TCStreamBase::TCStreamBase(HostObj cObj, bool ownObj, TLevel) noexcept
    : TCNBase(Host_CStreamBase_Upcast(cObj), ownObj, TLevel{}), FCStreamBasePtr(cObj) {}

// No disposal here. When a derived wrapper is destroyed, its destructor has already run its
// DisposeLevel before this one runs.
TCStreamBase::~TCStreamBase() { FCStreamBasePtr = nullptr; }

bool TCStreamBase::IsOpen() const noexcept { return Host_CStreamBase_IsOpen(FCStreamBasePtr) != 0; }

void* TCStreamBase::GetContentPtr(int32_t& size) const noexcept {
  return Host_CStreamBase_GetContentPtr(FCStreamBasePtr, &size);
}

int32_t TCStreamBase::SetContentPtr(const void* buffer, int32_t size) noexcept {
  return Host_CStreamBase_SetContentPtr(FCStreamBasePtr, buffer, size);
}

// Creates a library stream and takes it over by delegating with ownObj true.
TCStreamMemory::TCStreamMemory() : TCStreamMemory(NewCObj(Host_new_CStreamMemory()), true) {}

TCStreamMemory::TCStreamMemory(HostObj cObj, bool ownObj) noexcept
    : TCStreamBase(Host_CStreamMemory_Upcast(cObj), ownObj, TLevel{}), FCStreamMemoryPtr(cObj) {}

TCStreamMemory::~TCStreamMemory() { DisposeLevel(FCStreamMemoryPtr, Host_delete_CStreamMemory); }

TCStreamPtrMemory::TCStreamPtrMemory() : TCStreamPtrMemory(NewCObj(Host_new_CStreamPtrMemory()), true) {}

TCStreamPtrMemory::TCStreamPtrMemory(HostObj cObj, bool ownObj) noexcept
    : TCStreamBase(Host_CStreamPtrMemory_Upcast(cObj), ownObj, TLevel{}), FCStreamPtrMemoryPtr(cObj) {}

TCStreamPtrMemory::~TCStreamPtrMemory() { DisposeLevel(FCStreamPtrMemoryPtr, Host_delete_CStreamPtrMemory); }

TCStreamFile::TCStreamFile(const QString& csFile, uint32_t dwAccess)
    : TCStreamFile(NewCObj(Host_new_CStreamFile(TUtf8Arg(csFile), dwAccess)), true) {}

TCStreamFile::TCStreamFile(HostObj cObj, bool ownObj) noexcept
    : TCStreamBase(Host_CStreamFile_Upcast(cObj), ownObj, TLevel{}), FCStreamFilePtr(cObj) {}

TCStreamFile::~TCStreamFile() { DisposeLevel(FCStreamFilePtr, Host_delete_CStreamFile); }
