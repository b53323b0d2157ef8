// Exports of the secrets object and of the in-memory 7-Zip extraction.
#include "core/cloud_secrets.h"
#include "core/export_util.h"
#include "core/sevenzip_mem.h"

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
