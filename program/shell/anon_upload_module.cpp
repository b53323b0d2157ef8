#include "shell/anon_upload_module.h"

#include <memory>

#include "core/app_paths.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flightviews/flight_win.h"
#include "services/anon_upload.h"

TShellModule AnonUploadModule(const TSettingValues& settings) {
  auto instance = std::make_shared<std::unique_ptr<TAnonUpload>>();
  TShellModule module;
  module.Name = QStringLiteral("AnonUpload");
  module.CreateStep = QStringLiteral("Secondary Containers");
  module.Create = [instance, &settings] {
    TAnonProxy proxy;
    // The proxy values apply only when the user chose them.
    if (settings.ProxyOption == 2) {
      proxy.Type = QStringLiteral("http");
      proxy.Address = settings.ProxyAddress;
      proxy.Port = settings.ProxyPort;
      proxy.User = settings.ProxyUsername;
      proxy.Password = settings.ProxyPassword;
    }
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
