// Exports of the streams: counted objects, released by their delete exports.
#include "core/export_util.h"
#include "core/streams.h"

using namespace cloud;

namespace {

template <class T>
HostObj NewStream() noexcept {
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new T()); });
}

void ReleaseStream(HostObj stream) noexcept {
  if (stream) FromHandle<CNBase>(stream)->Release();
}

CStreamBase* Stream(HostObj stream) noexcept { return FromHandle<CStreamBase>(stream); }

}  // namespace

HOST_EXPORT HostObj Host_new_CStreamMemory(void) { return NewStream<CStreamMemory>(); }

HOST_EXPORT HostObj Host_new_CStreamPtrMemory(void) { return NewStream<CStreamPtrMemory>(); }

// Opened at once; whether that worked is read with IsOpen.
HOST_EXPORT HostObj Host_new_CStreamFile(const char* csFile, uint32_t dwAccess) {
  return Shielded<HostObj>(nullptr, [&] { return ToHandle(new CStreamFileRW(InText(csFile).c_str(), dwAccess)); });
}

HOST_EXPORT void Host_delete_CStreamMemory(HostObj stream) { ReleaseStream(stream); }
HOST_EXPORT void Host_delete_CStreamPtrMemory(HostObj stream) { ReleaseStream(stream); }
HOST_EXPORT void Host_delete_CStreamFile(HostObj stream) { ReleaseStream(stream); }

// Every stream crosses as its CNBase address, so all kinds share one pointer.
HOST_EXPORT HostObj Host_CStreamBase_Upcast(HostObj stream) { return stream; }
HOST_EXPORT HostObj Host_CStreamMemory_Upcast(HostObj stream) { return stream; }
HOST_EXPORT HostObj Host_CStreamPtrMemory_Upcast(HostObj stream) { return stream; }
HOST_EXPORT HostObj Host_CStreamFile_Upcast(HostObj stream) { return stream; }

HOST_EXPORT HostBool Host_CStreamBase_IsOpen(HostObj stream) { return Stream(stream)->IsOpen() ? 1 : 0; }

HOST_EXPORT void* Host_CStreamBase_GetContentPtr(HostObj stream, int32_t* size) {
  void* pointer = nullptr;
  int32_t length = 0;
  const int32_t status = Shielded<int32_t>(kStreamIoError, [&] { return Stream(stream)->GetContentPtr(&pointer, &length); });
  if (status != kStreamOk) {
    pointer = nullptr;
    length = 0;
  }
  if (size) *size = length;
  return pointer;
}

// A memory stream copies the bytes; a pointer stream attaches them (they
// must outlive its use).
HOST_EXPORT int32_t Host_CStreamBase_SetContentPtr(HostObj stream, const void* buffer, int32_t size) {
  return Shielded<int32_t>(kStreamIoError, [&] { return Stream(stream)->Write(buffer, size, nullptr); });
}

HOST_EXPORT int32_t Host_CStreamBase_Seek(HostObj stream, int32_t offset, int32_t origin) {
  return Shielded<int32_t>(kStreamIoError, [&] { return Stream(stream)->Seek(offset, origin, nullptr); });
}
