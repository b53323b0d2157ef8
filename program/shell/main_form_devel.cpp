// The hidden developer commands: reached only by their shortcuts
// (Shift+Alt+M/N/T/U/W/V/F/Z; Shift+Alt+J is the integrity server's).
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "core/devel_switches.h"
#include "core/main_messages.h"
#include "core/setting.h"
#include "flights/flight_container.h"
#include "flights/flight_settings.h"
#include "mapdata/tile_container.h"
#include "mapviews/map_form.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"

namespace {

QAction* Hidden(QWidget* owner, const char* name, const QString& text, QKeyCombination key) {
  auto* a = new QAction(text, owner);
  a->setObjectName(QLatin1String(name));
  if (key != QKeyCombination()) a->setShortcut(QKeySequence(key));
  a->setShortcutContext(Qt::ApplicationShortcut);
  a->setProperty("category", QStringLiteral("EasterEgg"));
  owner->addAction(a);
  return a;
}

}  // namespace

void TMainForm::AddDeveloperCommands() {
  constexpr auto kShiftAlt = Qt::SHIFT | Qt::ALT;
  auto refresh = [this] { PostMainMessage(this, UM_REFRESHMAPS); };
  auto tell = [this](const QString& text) {
    if (Commands().File->Periphery.Message)
      Commands().File->Periphery.Message(QString(), text, TPromptKind::Information, pbOk);
    else
      PromptTell(TPromptKind::Information, text);
  };

  connect(Hidden(this, "ActionEasterEggOnTheFlyShades", QStringLiteral("ActionEasterEggOnTheFlyShades"),
                 kShiftAlt | Qt::Key_M),
          &QAction::triggered, this, [this, refresh] {
            if (TTileContainer* tiles = Commands().Maps->Tiles()) tiles->Devel_ToggleShades();
            refresh();
          });
  connect(Hidden(this, "ActionEasterEggSetShadeParams", QString(), kShiftAlt | Qt::Key_N), &QAction::triggered, this,
          [this] {
            if (Periphery.ShadesDialog) Periphery.ShadesDialog(this);
          });
  connect(Hidden(this, "ActionEasterEggTileVerboseMode", QStringLiteral("ActionEasterEggTileVerboseMode"),
                 kShiftAlt | Qt::Key_T),
          &QAction::triggered, this, [this, refresh] {
            FSettings.TileVerboseMode = !FSettings.TileVerboseMode;
            if (TTileContainer* tiles = Commands().Maps->Tiles()) tiles->VerboseMode = FSettings.TileVerboseMode;
            for (TTileSource source : {tsVectorMap, tsSatellite}) {
              if (Periphery.ClearTileCache)
                Periphery.ClearTileCache(source);
              else if (TTileContainer* tiles = Commands().Maps->Tiles())
                tiles->ClearCache(source);
            }
            refresh();
          });
  connect(Hidden(this, "ActionEasterEggCustomTiles", QStringLiteral("ActionEasterEggCustomTiles"), kShiftAlt | Qt::Key_U),
          &QAction::triggered, this, [refresh] {
            DevelSwitches().CustomTilesOn = !DevelSwitches().CustomTilesOn;
            refresh();
          });
  connect(Hidden(this, "ActionEasterEggDisableWindCalc", QStringLiteral("ActionEasterEggDisableWindCalc"),
                 kShiftAlt | Qt::Key_W),
          &QAction::triggered, this, [this, tell] {
            const int mode = (DevelSwitches().WindSourceMode + 1) % 3;
            DevelSwitches().WindSourceMode = mode;
            // Flights take the mode at their next recalculation.
            FlightSettings().WindMode = mode;
            if (FFlightContainer) FFlightContainer->ApplySettings(FlightSettings());
            static const char* const kTexts[] = {"Wind calc enabled", "Wind from L record, calculated",
                                                 "Wind from L record, container"};
            tell(QLatin1String(kTexts[mode]));
          });
  connect(Hidden(this, "ActionEasterEggOldVecMaps", QStringLiteral("ActionEasterEggOldVecMaps"), kShiftAlt | Qt::Key_V),
          &QAction::triggered, this, [this, refresh] {
            if (TMapForm* map = ActiveMapWindow()) map->setProperty("OldVecMaps", !map->property("OldVecMaps").toBool());
            refresh();
          });
  connect(Hidden(this, "ActionEasterEggContestOverride", tr("&3D Viewer"), kShiftAlt | Qt::Key_F), &QAction::triggered,
          this, [this, tell] {
            QMdiSubWindow* sub = CurrentChild(FMdiArea);
            QWidget* child = sub ? sub->widget() : nullptr;
            if (!child || ActiveChildKind() != TChildKind::Contest) return;
            const bool on = !child->property("UploadPerPartes").toBool();
            child->setProperty("UploadPerPartes", on);
            tell(on ? QStringLiteral("Competition upload per partes mode: on")
                    : QStringLiteral("Competition upload per partes mode: off"));
          });
  connect(Hidden(this, "ActionEasterEggAsGeojson", QStringLiteral("ActionEasterEggAsGeojson"), kShiftAlt | Qt::Key_Z),
          &QAction::triggered, this, [tell] {
            const bool on = !DevelSwitches().AirspaceAsGeoJson;
            DevelSwitches().AirspaceAsGeoJson = on;
            tell(on ? QStringLiteral("Airspace will be exported in geojson format.")
                    : QStringLiteral("Airspace will be expored in qzb format."));
          });
}
