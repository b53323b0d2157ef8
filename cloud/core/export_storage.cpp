// Exports of the secrets object and of the in-memory 7-Zip extraction.
#include "core/cloud_secrets.h"
#include "core/export_util.h"
#include "core/sevenzip_mem.h"
#include "core/streams.h"

using namespace cloud;

// The handle is the ICloudSecrets interface pointer, not the object's CNBase.
HOST_EXPORT HostObj Host_CreateNewCloudSecrets(void) {
  return Shielded<HostObj>(nullptr, [] {
    ICloudSecrets* secrets = new CCloudSecrets();
    return static_cast<HostObj>(secrets);
  });
}

HOST_EXPORT int32_t Host_ICloudSecrets_AddRef(HostObj secrets) { return SecretsFromHandle(secrets)->AddRef(); }

HOST_EXPORT int32_t Host_ICloudSecrets_Release(HostObj secrets) { return SecretsFromHandle(secrets)->Release(); }

// Data packages are extracted within the same bounds as weather products.
HOST_EXPORT HostObj Host_new_CSevenZipMem(void) {
  return Shielded<HostObj>(nullptr, [] { return ToHandle(new CSevenZipMem(CSevenZipMem::Limits{})); });
}

HOST_EXPORT void Host_delete_CSevenZipMem(HostObj archive) { delete FromHandle<CSevenZipMem>(archive); }

// An empty path restores the default; the effective path comes back.
HOST_EXPORT void Host_CSevenZipMem_SetLibPath(char** csLibPath) {
  Shielded([&] {
    InOutText path(csLibPath);
    CSevenZipMem::SetLibPath(path.value());
    path.value() = CSevenZipMem::GetLibPath();
  });
}

// Extraction of an archive held in a stream; the items stay the object's
// until the next extraction or its deletion.
HOST_EXPORT HostBool Host_CSevenZipMem_Extract(HostObj archive, HostObj source, const char* csPassword) {
  if (!archive || !source) return 0;
  return Shielded<HostBool>(0, [&]() -> HostBool {
    return FromHandle<CSevenZipMem>(archive)->Extract(FromHandle<CStreamBase>(source), InText(csPassword), nullptr) ? 1 : 0;
  });
}

namespace {

// The host's item taker behind the library's sink.
class HostSink final : public CSevenZipSink {
 public:
  explicit HostSink(HostItemSink* sink) noexcept : FSink(sink) {}
  bool BeginItem(const CString& path, int64_t room) override { return FSink->fns->Begin(FSink, path.c_str(), room) != 0; }
  bool WriteItem(const void* data, uint32_t size) override {
    return FSink->fns->Write(FSink, data, static_cast<int32_t>(size)) != 0;
  }

 private:
  HostItemSink* FSink;
};

}  // namespace

// Extraction straight into the host's memory: the object keeps the paths only.
HOST_EXPORT HostBool Host_CSevenZipMem_ExtractTo(HostObj archive, HostObj source, const char* csPassword,
                                                 HostItemSink* sink) {
  if (!archive || !source || !sink || !sink->fns || !sink->fns->Begin || !sink->fns->Write) return 0;
  return Shielded<HostBool>(0, [&]() -> HostBool {
    HostSink taker(sink);
    return FromHandle<CSevenZipMem>(archive)->Extract(FromHandle<CStreamBase>(source), InText(csPassword), nullptr,
                                                      &taker)
               ? 1
               : 0;
  });
}

HOST_EXPORT int32_t Host_CSevenZipMem_GetCount(HostObj archive) {
  return archive ? FromHandle<CSevenZipMem>(archive)->GetCount() : 0;
}

HOST_EXPORT char* Host_CSevenZipMem_GetPath(HostObj archive, int32_t index) {
  if (!archive) return OutText(CString());
  return Shielded<char*>(nullptr, [&] { return OutText(FromHandle<CSevenZipMem>(archive)->GetPath(index)); });
}

// Borrowed: valid until the next extraction or the object's deletion.
HOST_EXPORT HostObj Host_CSevenZipMem_GetStream(HostObj archive, int32_t index) {
  if (!archive) return nullptr;
  return Shielded<HostObj>(nullptr, [&] {
    CStreamMemory* stream = FromHandle<CSevenZipMem>(archive)->GetStream(index);
    return stream ? ToHandle(static_cast<CStreamBase*>(stream)) : nullptr;
  });
}

HOST_EXPORT char* Host_CSevenZipMem_GetLastError(HostObj archive) {
  if (!archive) return OutText(CString());
  return Shielded<char*>(nullptr, [&] { return OutText(FromHandle<CSevenZipMem>(archive)->GetLastError()); });
}
