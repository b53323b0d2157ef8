#include "shell/anon_upload_module.h"

#include <memory>

#include "core/app_paths.h"
#include "core/http_utils.h"
#include "flights/flight.h"
#include "flightviews/flight_win.h"
#include "services/anon_upload.h"

TShellModule AnonUploadModule() {
  auto instance = std::make_shared<std::unique_ptr<TAnonUpload>>();
  TShellModule module;
  module.Name = QStringLiteral("AnonUpload");
  module.CreateStep = QStringLiteral("Secondary Containers");
  module.Create = [instance] {
    // The user's proxy, as the cloud client gets it.
    TAnonProxy proxy;
    GetProxySettings(proxy.Address, proxy.Port, proxy.User, proxy.Password);
    *instance = std::make_unique<TAnonUpload>(NewLibraryAnonClient(proxy), GetHashesFilePath());
    TFlightWin::AnonUploadHook() = [instance](TFlight& flight) {
      if (*instance) (*instance)->UploadFlight(flight);
    };
  };
  module.Free = [instance] {
    TFlightWin::AnonUploadHook() = nullptr;
    instance->reset();
  };
  return module;
}
