// The main window's side of the map label tiles: it publishes what the tile
// workers may read (route-drawing flags, WpShowName, copies of the active
// waypoints and task) and installs the label callbacks on the tile container.
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/setting.h"
#include "mapdata/tile_container.h"
#include "mapdata/vm2_container.h"
#include "mapviews/wp_task_win.h"
#include "planning/task.h"
#include "planning/task_context.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "shell/tile_labels_shell.h"

namespace {

// DrawRouteV3 bytes of the layers whose labels the tiles carry.
constexpr int kVectorMapByte = 0, kWaypointByte = 2, kTilesByte = 59;

}  // namespace

void TMainForm::InstallTileLabels() {
  if (!FTiles) return;
  FLabelSource = std::make_shared<TTileLabelSource>(FVectorMaps ? &FVectorMaps->Labels() : nullptr);
  TTileLabelSource::Install(FLabelSource, *FTiles);
  PublishTileLabels();
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { PublishTileLabels(); });
  connect(this, &TMainForm::MapsRefreshed, this, [this] { PublishTileLabels(); });
}

void TMainForm::PublishTileLabels() {
  if (!FLabelSource) return;
  TTileLabelSnapshot s;
  const auto& flags = FSettings.DrawRouteV3;
  s.PlaceLabels = flags[kVectorMapByte] || flags[kTilesByte];
  s.WpLabels = flags[kWaypointByte];
  s.WpShowName = FSettings.WpShowName;
  // Copies: the workers never meet a container the user is changing.
  if (s.WpLabels) {
    if (TWpContainer* wps = Commands().WpTask->CommandWps(); wps && wps->Count() > 0) {
      auto copy = std::make_shared<TWpContainer>();
      TDuplicateMode mode = dmAddAll;
      bool added = false;
      for (int i = 0; i < wps->Count(); ++i) copy->AddCopy(*wps->GetWp(i), mode, added);
      s.Wps = std::move(copy);
    }
  }
  if (TMapForm* map = ActiveMapWindow()) {
    const TTask* task = map->EditTask();
    if (!task)
      if (auto* w = qobject_cast<TWpTaskWin*>(map)) task = &w->Task();
    if (task && task->Count() > 0) {
      auto copy = std::make_shared<TTask>();
      copy->Assign(task, TTaskContext::Current());
      s.Task = std::move(copy);
    }
  }
  FLabelSource->Publish(std::move(s));
}
