// The main window's vector-map settings commands.
#include <QAction>
#include <QMenu>

#include "core/setting.h"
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
  // A developer's command without menu entry; the action may exist already.
  QAction* shades = Action(QStringLiteral("ActionEasterEggSetShadeParams"));
  if (!shades)
    shades = NewAction(nullptr, QStringLiteral("ActionEasterEggSetShadeParams"), QString(),
                       QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_N));
  connect(shades, &QAction::triggered, this, [this] {
    TShadesForm form(this, this);
    form.exec();
  });
}

void TMainForm::ShowVectorMapDialog() {
  TVectorMapDialog dialog(FSettings.VecMap, Store(), FVectorMaps.get(), this, this);
  if (TSetting* setting = FEnv.Setting) dialog.OnSaveSettings = [setting] { setting->Save(); };
  dialog.exec();
}

void TMainForm::UMVm2Reload() {
  if (!FVectorMaps) return;
  FVectorMaps->Load(true);
  if (FTiles) FTiles->ClearCache(tsVectorMap);
  PostMainMessage(this, UM_REFRESHMAPS);
}
