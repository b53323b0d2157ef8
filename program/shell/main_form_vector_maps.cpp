// The main window's vector-map settings commands.
#include <QAction>
#include <QMenu>

#include "core/setting.h"
#include "flights/flight_container.h"
#include "mapdata/tile_container.h"
#include "mapdata/vm2_container.h"
#include "mapviews/shades_form.h"
#include "mapviews/vector_map_dialog.h"
#include "shell/main_form.h"

void TMainForm::AddVectorMapCommands(QMenu* tools) {
  QAction* vectorMaps = NewAction(tools, QStringLiteral("VectorMaps"), tr("&Vector Maps"));
  connect(vectorMaps, &QAction::triggered, this, [this] {
    ShowVectorMapDialog();
    Usage(QStringLiteral("tools"), QStringLiteral("other_tools_item"));
  });
  // The hidden "Shading" command (Shift+Alt+N) of the developer commands
  // opens this dialog.
  if (!Periphery.ShadesDialog)
    Periphery.ShadesDialog = [this](QWidget* parent) {
      TShadesForm form(this, parent);
      form.exec();
    };
}

void TMainForm::ShowVectorMapDialog() {
  TVectorMapDialog dialog(FSettings.VecMap, Store(), FVectorMaps.get(), this, this);
  if (TSetting* setting = FEnv.Setting) dialog.OnSaveSettings = [setting] { setting->Save(); };
  dialog.exec();
  // Flights opened from now on follow the dialog's automatic download switch.
  TFlightContainerOptions options = FFlightContainer->Options();
  options.TerrainAutoDownload = FSettings.VecMap.AutoDownload;
  FFlightContainer->SetOptions(options);
}

void TMainForm::UMVm2Reload() {
  if (!FVectorMaps) return;
  FVectorMaps->Load(true);
  if (FTiles) FTiles->ClearCache(tsVectorMap);
  PostMainMessage(this, UM_REFRESHMAPS);
}
