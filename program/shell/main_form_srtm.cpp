// The main window's terrain-cell downloader.
#include <QMetaObject>

#include "core/app_paths.h"
#include "core/main_messages.h"
#include "core/setting.h"
#include "core/url_container.h"
#include "flights/flight_container.h"
#include "mapdata/srtm_data.h"
#include "mapdata/srtm_download.h"
#include "mapdata/vm2_container.h"
#include "shell/main_form.h"

namespace {

// The refresh requests after the queue ran empty: every map and the terrain of the 3D views.
constexpr intptr_t kTerrainRefresh = 0x8001;

}  // namespace

void TMainForm::SetUpSrtmDownload() {
  TShellModule module;
  module.Name = QStringLiteral("SRTM");
  module.CreateStep = QStringLiteral("SRTM");
  module.Create = [this] {
    const QString listUrl =
        FEnv.MapDataDownloads ? TUrlContainer().GetValue(QStringLiteral("SRTM_LIST")) : QString();
    // Both events run on the download thread.
    FSrtmDownload = TSRTMDownload::CreateWithParam(
        GetHgtDir(), GetTempDir(), listUrl,
        [this](TSRTMDownload&, uint8_t percent, const QString& msg) { SrtmProgress(percent, msg); },
        [this](TSRTMDownload&, const QString& path) {
          if (path.isEmpty()) {
            PostMainMessage(this, UM_REFRESHMAPS, 0, kTerrainRefresh);
            PostMainMessage(this, UM_REFRESHFLIGHTS, 0, kTerrainRefresh);
            return;
          }
          // The cell is read again on its next use; the container is the main thread's.
          const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
          QMetaObject::invokeMethod(
              this,
              [this, name] {
                if (FVectorMaps) FVectorMaps->Srtm().RefreshTile(name);
              },
              Qt::QueuedConnection);
        });
    TFlightContainerOptions options = FFlightContainer->Options();
    options.TerrainAutoDownload = FSettings.VecMap.AutoDownload;
    FFlightContainer->SetOptions(options);
    FFlightContainer->SetTerrainRequest([this](const TLoLaRect& rect) {
      if (FSrtmDownload) FSrtmDownload->AddRect(rect);
    });
  };
  module.StopWorkers = [this] {
    FFlightContainer->SetTerrainRequest({});
    if (!FSrtmDownload) return;
    FSrtmDownload->Stop();
    FSrtmDownload->Join();
  };
  module.Free = [this] { FSrtmDownload.reset(); };
  FRegistry.Add(std::move(module));
}

void TMainForm::ProxySettingsChanged() {
  if (FSrtmDownload) FSrtmDownload->ResetProxySettings();
}
