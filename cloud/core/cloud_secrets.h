// The credentials the library's service clients present to their services
// (client identifiers, client secrets, signing keys), handed out by one
// small counted object. Each credential is a setting: the library's
// configuration file may give it; otherwise the built-in value, kept
// enciphered in the library, is used. Credentials are never logged.
#pragma once

#include <cstdint>

#include "core/cstring.h"
#include "core/nbase.h"

namespace cloud {

struct ICloudSecrets : virtual INBase {
  // A copy of the credential of slot 1..11; "" for any other index.
  virtual CString GetCredential(int32_t index) const = 0;

 protected:
  ~ICloudSecrets() = default;
};

// Slots read by the clients: 1 and 3 the cloud account's OAuth2 client
// identifier and secret, 8 and 9 the scoring service's client identity and
// signing key, 10 and 11 the statistics upload. 6 and 7 stay empty.
class CCloudSecrets : public CNBase, public ICloudSecrets {
 public:
  static constexpr int32_t kSlots = 11;

  // Fills the slots from the configuration file over the built-in values;
  // never fails.
  CCloudSecrets();
  ~CCloudSecrets() override;

  CString GetCredential(int32_t index) const override;

 private:
  CString FSlots[kSlots];
};

// The configuration file of the library: $VOLANTIS_CLOUD_CONFIG when set,
// else $XDG_CONFIG_HOME/Pelmora/cloud.xml, else ~/.config/Pelmora/cloud.xml.
// A credential is given as <cloud><secrets><secret slot="N">text</secret>...
CString CloudConfigPath();

// The secrets object behind a handle of the exported interface.
inline ICloudSecrets* SecretsFromHandle(void* handle) noexcept { return static_cast<ICloudSecrets*>(handle); }

}  // namespace cloud
