// Start-up loads the settings once and every module builds its own option
// record from them: a value the user stored reaches the map windows and the
// flights' evaluation of the next run.
#include <gtest/gtest.h>

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>

#include "../core/data_root.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/unit_settings.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flights/flight_settings.h"
#include "mapviews/map_form.h"
#include "planning/planning_settings.h"
#include "planning/task_context.h"
#include "shell/main_form.h"
#include "shell/program_entry.h"
#include "igc_text.h"

namespace {

// Puts the program's module records back after a test changed them.
class ModuleSettings : public ::testing::Test {
 protected:
  ~ModuleSettings() override {
    UnitSettings() = FUnits;
    FlightSettings() = FFlights;
    PlanningSettings() = FPlanning;
  }
  QTemporaryDir dir;
  QString storePath = dir.filePath(QStringLiteral("Volantis.ini"));

 private:
  TUnitSettings FUnits = UnitSettings();
  TFlightSettings FFlights = FlightSettings();
  TPlanningSettings FPlanning = PlanningSettings();
};

TEST_F(ModuleSettings, EachModuleBuildsItsRecordFromTheStoredValues) {
  QSettings store(storePath, QSettings::IniFormat);
  TSetting s(store);
  s.UnitStrDis = "mi";
  s.UnitVal.d = 0.000621371f;
  s.LatLonFormat = 3;
  s.StatMinCirc = 30;
  s.FxaAutoRange = false;
  s.FaiDistNew = 500000;
  s.PtsType = 3;
  s.WpHomeName = "Home";
  InstallModuleSettings(s);
  EXPECT_EQ(UnitSettings().UnitStrDis, "mi");
  EXPECT_EQ(UnitSettings().UnitVal.d, 0.000621371f);
  EXPECT_EQ(UnitSettings().LatLonFormat, 3);
  EXPECT_EQ(FlightSettings().StatMinCirc, 30);
  EXPECT_FALSE(FlightSettings().FxaAutoRange);
  EXPECT_EQ(PlanningSettings().Fai.LargeDistM, 500000);
  EXPECT_EQ(PlanningSettings().PointsRule.Mode, 3);
  EXPECT_DOUBLE_EQ(PlanningSettings().PointsRule.KindFactors[1], 1.3);
  EXPECT_EQ(PlanningSettings().WpHomeName, "Home");
  // The records are the modules' own: the settings object is not written.
  EXPECT_EQ(TFlightSettings::From(s).StatMinCirc, 30);
  EXPECT_EQ(TPlanningSettings::From(s).DefScheme, s.DefScheme);
}

TEST_F(ModuleSettings, StoredValuesReachTheMapWindowAndTheFlightsOfTheNextRun) {
  // One run: the user changes the map grid, the circling time and the FAI
  // triangle threshold; the settings are saved.
  TFix grid;
  {
    QSettings store(storePath, QSettings::IniFormat);
    TSetting s(store);
    s.GridInc.la = 0.0125f;
    s.GridInc.lo = 0.025f;
    s.GridInc.index = 3;
    s.StatMinCirc = 33;
    s.FaiDistNew = 400000;
    s.Save();
    grid = s.GridInc;
  }
  // The values the modules had before belong to no run.
  FlightSettings().StatMinCirc = 1;
  PlanningSettings().Fai.LargeDistM = 1;

  QFile igc(dir.filePath(QStringLiteral("a.igc")));
  ASSERT_TRUE(igc.open(QIODevice::WriteOnly));
  igc.write(IgcText({.Pilot = "A"}));
  igc.close();

  // The next start, with its own data folder.
  TTestDataRoot root;
  SetProgramDirOverride(root.Sibling(QStringLiteral("program")));
  TScriptedPrompt prompt;
  const TPromptScope scope(&prompt);
  TEntryOptions options;
  options.instanceFolder = dir.filePath(QStringLiteral("run"));
  options.settingsFile = storePath;
  options.registerAssociations = false;
  options.runLoop = false;
  options.startDownloads = false;
  bool started = false;
  options.started = [&](TMainForm& form) {
    started = true;
    TMapForm* map = form.NewMapWindow();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Settings().GridInc.la, grid.la);
    EXPECT_EQ(map->Settings().GridInc.lo, grid.lo);
    EXPECT_EQ(map->Settings().GridInc.index, grid.index);

    ASSERT_EQ(form.OpenFlight(igc.fileName()), TOpenResult::Opened);
    ASSERT_EQ(form.FlightContainer().Count(), 1);
    const TFlight& flight = *form.FlightContainer().GetFlights(0);
    EXPECT_EQ(flight.Settings().StatMinCirc, 33);
    // A task evaluation takes its snapshot from the planning record.
    EXPECT_EQ(TTaskContext::Current().Fai.LargeDistM, 400000);
    // The flight window shows the same settings object as the map window.
    for (QMdiSubWindow* w : form.mdiArea()->subWindowList()) {
      if (auto* other = qobject_cast<TMapForm*>(w->widget())) {
        EXPECT_EQ(&other->Settings(), &map->Settings());
      }
    }
  };
  EXPECT_EQ(RunProgram({}, options), 0);
  EXPECT_TRUE(started);
  EXPECT_TRUE(prompt.Messages.empty());
}

}  // namespace
