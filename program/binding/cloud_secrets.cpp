/*
 * Creates the library's secrets object and gives back its one reference through Release when an
 * owning wrapper is destroyed.
 */
#include "binding/cloud_secrets.h"

namespace {

void ReleaseSecrets(HostObj secrets) noexcept { Host_ICloudSecrets_Release(secrets); }

}  // namespace

std::unique_ptr<TICloudSecrets> TICloudSecrets::CreateNew() {
  HostObj secrets = NewCObj(Host_CreateNewCloudSecrets());
  try {
    return std::make_unique<TICloudSecrets>(secrets, true);
  } catch (...) {
    // A failed wrapper allocation releases the new reference before rethrowing, so the object does
    // not leak.
    Host_ICloudSecrets_Release(secrets);
    throw;
  }
}

TICloudSecrets::~TICloudSecrets() { DisposeLevel(FCObjPtr, ReleaseSecrets); }
