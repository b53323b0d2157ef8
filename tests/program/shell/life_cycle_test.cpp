// The main window's life cycle: start-up runs its guarded steps in order and
// wires the stored settings, winds and recent files; the shutdown saves
// everything through temporary files and frees the subsystems after their
// workers have ended.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>

#include "../core/data_root.h"
#include "binding/app_log.h"
#include "binding/sqlite_database.h"
#include "binding/sqlite_statement.h"
#include "binding/streams.h"
#include "binding/web_request.h"
#include "binding/web_state.h"
#include "core/log_writer.h"
#include "loopback_http_server.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/cthread.h"
#include "core/unit_settings.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flights/flight_settings.h"
#include "flights/wind.h"
#include "manual_timers.h"
#include "mapviews/map_form.h"
#include "mapviews/map_layers.h"
#include "mapviews/picture_hints.h"
#include "mapviews/wp_task_win.h"
#include "competitionviews/comp_welcome_win.h"
#include "shell/contest_menu.h"
#include "mapdata/srtm_data.h"
#include "mapdata/srtm_download.h"
#include "mapdata/vm2_container.h"
#include "core/main_messages.h"
#include "flights/flight_hooks.h"
#include "flights/polar.h"
#include "planning/planning_settings.h"
#include "planning/qzp_json.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "shell/desktop_alert.h"
#include "shell/force_close_thread.h"
#include "shell/home_screen.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "competitionviews/pilot_list_frame.h"
#include "widgets/picture_hint_window.h"
#include "shell/startup_sequence.h"
#include "shell/status_progress.h"
#include "igc_text.h"
#include "modal_answer.h"
#include <QPushButton>
#include "options/options_dlg.h"
#include "wait_until.h"
#include "write_faults.h"

namespace {

// These are the step lines expected between the first "Starting up (" line and the closing "---
// Startup finished ---" line, in this order, spelled exactly as the log writes them.
const QStringList kSteps = {
    "Language init", "Killing zombies", "Title form init", "Test exception init", "Crashtest init",
    "Title form update", "Version check", "RegForm restore", "Tips and events init", "WBA init", "Setings init",
    "FixProc", "Skin", "Toolbars", "Desktops", "Cursors", "Container creation", "VM2Container init",
    "AutoDownloader", "Airspaces", "Points", "Secondary Containers", "SRTM", "Dialogs", "Status bars", "MRU",
    "GUI settings", "Points load", "Maps load", "VM2 load", "Tiles load", "Airspace load", "Wind load",
    "Polar load", "Timer", "Releasing resources", "SPDB", "Update", "Panel settings"};

// The texts of startup.log after each line's time stamp and thread tag.
QStringList LogTexts() {
  // Each line is cut after the first "] ", and only what follows is kept. Lines without that
  // marker, such as the empty piece after the final newline, are dropped.
  QStringList texts;
  for (const QByteArray& line : TTestDataRoot::ReadLog("startup.log").split('\n')) {
    const QString text = QString::fromUtf8(line).trimmed();
    const qsizetype tag = text.indexOf(QLatin1String("] "));
    if (tag >= 0) texts << text.mid(tag + 2);
  }
  return texts;
}

// Only alerts parented to the form are found, so the check counts just this window's alerts.
QList<TDesktopAlert*> Alerts(const TMainForm& form) { return form.findChildren<TDesktopAlert*>(); }

// A fake of a subsystem the main window does not build itself.
TShellModule Fake(const QString& name, const QString& createStep, std::function<void()> create = {}) {
  // The fake has only a name and the start-up step at which it is created. Create stays empty
  // unless one is passed, and StopWorkers, Save and Free are left unset.
  TShellModule m;
  m.Name = name;
  m.CreateStep = createStep;
  m.Create = std::move(create);
  return m;
}

class LifeCycle : public ::testing::Test {
 protected:
  LifeCycle() {
    // The program folder is pointed at a sibling of the test data root. An Exception folder made
    // or removed by a test therefore stays inside the temporary tree.
    SetProgramDirOverride(root.Sibling("program"));
    store.setValue("Settings/WellBehavedApp", true);
  }
  // The main window writes the global unit, flight and planning settings. Restoring the copies
  // taken at construction, and clearing the closing flag, keeps the next test from seeing this
  // test's values.
  ~LifeCycle() override {
    UnitSettings() = FUnits;
    FlightSettings() = FFlights;
    PlanningSettings() = FPlanning;
    SetApplicationClosing(false);
  }
  // The environment replaces the process exit, the terms question and the report dialog with
  // recorders. Exit codes are collected, the terms are always accepted and counted, and each
  // report is stored as its caption, a newline and its text. Three fakes stand for modules created
  // at the steps named "Container creation", "SRTM" and "Weather".
  TShellEnvironment Env() {
    TShellEnvironment env;
    env.FullLifeCycle = true;
    env.Store = &store;
    env.Timers = timers.Factory();
    env.ExitProcess = [this](int code) { exits.push_back(code); };
    env.AskTerms = [this] {
      ++termsAsked;
      return true;
    };
    env.ShowReport = [this](const QString& caption, const QString& report) { reports << caption + "\n" + report; };
    env.Modules = {Fake("Maps", "Container creation"), Fake("Terrain", "SRTM"), Fake("Weather", "Weather")};
    return env;
  }
  // The file is written into the fixture's temporary folder, and its full path is returned for
  // opening.
  QString Make(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    WriteFileBytes(path, bytes);
    return path;
  }

  TTestDataRoot root;
  QTemporaryDir dir;
  QSettings store{dir.filePath("store.ini"), QSettings::IniFormat};
  TManualTimers timers;
  TScriptedPrompt prompt;
  // While the fixture lives, questions and messages go to the scripted prompt. Tests queue answers
  // with Push and read what was asked from Questions and Messages.
  TPromptScope scope{&prompt};
  std::vector<int> exits;
  QStringList reports;
  int termsAsked = 0;

 private:
  // These members are declared last, so they copy the global settings after the other members are
  // built and before the test body changes anything.
  TUnitSettings FUnits = UnitSettings();
  TFlightSettings FFlights = FlightSettings();
  TPlanningSettings FPlanning = PlanningSettings();
};

TEST_F(LifeCycle, StartupLogNamesEveryStepInOrderAndOnlyThisStart) {
  // A line from an earlier start is planted first. Its absence afterwards shows that each start
  // rewrites the log rather than appending to it.
  WriteFileBytes(GetLogsDir() + "/startup.log", "2020-01-01 old start\r\n");
  TSettingValues settings;
  settings.FixBits = 0x2DEF9 | 0x100;
  TMainForm form(settings, Env());
  const QStringList texts = LogTexts();
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_TRUE(texts.first().startsWith("Starting up (")) << texts.first().toStdString();
  // mid(1, size - 2) drops the first and last lines, leaving only the step lines to compare with
  // kSteps.
  EXPECT_EQ(texts.mid(1, texts.size() - 2), kSteps);
  EXPECT_EQ(texts.last(), "--- Startup finished ---");
  EXPECT_FALSE(TTestDataRoot::ReadLog("startup.log").contains("old start"));
  EXPECT_TRUE(form.Startup().Problems().empty());
  EXPECT_TRUE(StartupFinished());
  // Without problems, no alert appears even a full minute after start-up.
  timers.Advance(60000);
  EXPECT_TRUE(Alerts(form).isEmpty());
}

// what selects the injected fault, and problem is the step name recorded for it. missingLog is a
// step line absent from the log, and nextLog is a later step that must still run.
struct TFailingStart {
  const char* what;
  const char* problem;
  const char* missingLog;  // nullptr: no line is missing
  const char* nextLog;     // the step after it ran
};

TEST_F(LifeCycle, AFailingStepIsRecordedAndTheNextOneRuns) {
  // The weather fault is in a fake module's own step, which has no line in kSteps, so no log line
  // is missing. A throwing KillZombies is recorded as "Background init", while its "Killing
  // zombies" line is absent. An existing Exception folder makes "Test exception init" fail.
  const TFailingStart cases[] = {
      {"weather", "Weather", nullptr, "VM2Container init"},
      {"zombies", "Background init", "Killing zombies", "Title form init"},
      {"exception folder", "Test exception init", "Test exception init", "Crashtest init"},
  };
  for (const TFailingStart& c : cases) {
    SCOPED_TRACE(c.what);
    // The folder is removed before every case, so only the third case, which creates it, finds it.
    QDir(GetProgramDir() + "Exception").removeRecursively();
    TShellEnvironment env = Env();
    const QString what = c.what;
    if (what == "weather")
      env.Modules.back().Create = [] { throw EAppError("no weather"); };
    else if (what == "zombies")
      env.KillZombies = [] { throw std::runtime_error("no /proc"); };
    else
      QDir().mkpath(GetProgramDir() + "Exception");
    TSettingValues settings;
    settings.FixBits = 0x2DEF9 | 0x100;
    TMainForm form(settings, std::move(env));

    ASSERT_EQ(form.Startup().Problems().size(), 1u);
    EXPECT_EQ(form.Startup().Problems()[0].StepName, c.problem);
    EXPECT_FALSE(form.Startup().Problems()[0].CrashReport.isEmpty());
    const QStringList texts = LogTexts();
    QStringList expected = kSteps;
    if (c.missingLog) expected.removeAll(c.missingLog);
    EXPECT_EQ(texts.mid(1, texts.size() - 2), expected);
    EXPECT_TRUE(texts.contains(c.nextLog));
    EXPECT_EQ(texts.last(), "--- Startup finished ---");

    // The problems are offered ten seconds after start-up, for thirty.
    timers.Advance(9999);
    ASSERT_EQ(Alerts(form).size(), 1);
    TDesktopAlert* alert = Alerts(form).first();
    EXPECT_FALSE(alert->WasShown());
    timers.Advance(1);
    EXPECT_TRUE(alert->WasShown());
    EXPECT_EQ(alert->Header(), "Troubleshooting");
    EXPECT_EQ(alert->Message(),
              "Volantis encountered problems during startup. Please click here to let us know about it.");
    EXPECT_EQ(alert->Duration(), 30000);
    // Clicking the alert passes the header and the problem list to ShowReport. The fixture records
    // that as the caption, a newline and the report.
    alert->Click();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith("Volantis encountered problems during startup\n"));
    EXPECT_TRUE(reports[0].contains(c.problem));
    // The reports are cleared so the next case's single report is counted from zero.
    reports.clear();
  }
  QDir(GetProgramDir() + "Exception").removeRecursively();
}

class TCountingMap final : public TMapForm {
 public:
  using TMapForm::TMapForm;
  // Redraws are counted instead of painted, so the test can see which windows UM_REFRESHMAPS
  // reached.
  void RedrawMap() override { ++Redraws; }
  int Redraws = 0;
};

TEST_F(LifeCycle, StoredSettingsReachTheModulesAndTheRefreshRule) {
  TSettingValues settings;
  settings.FixBits = 0x2DEF9 | 0x100;
  settings.DefScheme = DefaultObsZoneScheme();
  settings.DefScheme.r1[0] = 1234;
  settings.StatMinCirc = 27;
  // With RefreshAll off, a map refresh must reach only the active map window.
  settings.RefreshAll = false;
  TMainForm form(settings, Env());
  // Start-up copies the stored values into the global planning and flight settings that other
  // modules read.
  EXPECT_EQ(PlanningSettings().DefScheme, settings.DefScheme);
  EXPECT_EQ(FlightSettings().StatMinCirc, 27);

  auto* first = new TCountingMap(settings);
  auto* second = new TCountingMap(settings);
  form.show();
  form.activateWindow();
  form.mdiArea()->addSubWindow(second)->show();
  form.mdiArea()->addSubWindow(first)->show();
  // The last sub-window holds first, because it was added second. The posted events must then be
  // flushed before activeSubWindow reports it.
  form.mdiArea()->setActiveSubWindow(form.mdiArea()->subWindowList().last());
  QCoreApplication::sendPostedEvents();
  ASSERT_NE(form.mdiArea()->activeSubWindow(), nullptr);
  ASSERT_EQ(form.mdiArea()->activeSubWindow()->widget(), first);
  // Adding and showing windows may already redraw, so the counters restart before the message is
  // posted.
  first->Redraws = second->Redraws = 0;
  PostMainMessage(&form, UM_REFRESHMAPS);
  // PostMainMessage only queues the message; it is handled here, where first redraws once and
  // second not at all.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(first->Redraws, 1);
  EXPECT_EQ(second->Redraws, 0);
}

TEST_F(LifeCycle, StoredWindsAnswerTheFlightsAndLogsGetTheirDeclaredTask) {
  {
    TWindContainer winds;
    auto item = std::make_unique<TWindItem>();
    item->Time = 45000;
    item->Lat = 0.82f;
    item->Lon = 0.19f;
    item->Alt = 1500;
    item->Wx = 3;
    item->Wy = -4;
    item->Kind = 3;
    winds.AddMerged(std::move(item));
    // The wind is written to the program's wind file before the window exists, so start-up has
    // something to load into WindStore.
    winds.SaveToFile(GetQzwFilePath());
  }
  TSettingValues settings;
  settings.FixBits = 0x2DEF9 | 0x100;
  TMainForm form(settings, Env());
  ASSERT_NE(ProgramFlightServices().WindStore, nullptr);
  float wx = 0, wy = 0;
  // A query at the stored altitude, time and position returns the stored components, 3 and -4.
  ASSERT_TRUE(ProgramFlightServices().WindStore->WindAt(1500, 45000, 0.82, 0.19, wx, wy));
  EXPECT_FLOAT_EQ(wx, 3);
  EXPECT_FLOAT_EQ(wy, -4);

  const QString igc = Make("task.igc", IgcText({.Fixes = 60, .DeclaredTask = true}));
  ASSERT_EQ(form.OpenFlight(igc), TOpenResult::Opened);
  // The flight built with DeclaredTask comes back from OpenFlight with a declared task of three
  // points.
  EXPECT_EQ(form.FlightContainer().GetFlights(0)->DeclaredTask().PointCount(), 3);
}

TEST_F(LifeCycle, TheNextStartReadsBackWhatTheShutdownSaved) {
  const QString kept = Make("kept.igc", IgcText({.Fixes = 60, .DeclaredTask = true}));
  const QString gone = Make("gone.igc", IgcText({.Fixes = 60, .DeclaredTask = true}));
  {
    TSetting setting(store);
    setting.FixBits = 0x2DEF9 | 0x100;
    setting.GspFilter = 33;
    TShellEnvironment env = Env();
    env.Setting = &setting;
    TMainForm form(setting, std::move(env));
    form.AddRecentFile(gone);
    form.AddRecentFile(kept);
    auto item = std::make_unique<TWindItem>();
    item->Time = 45000;
    item->Lat = 0.8f;
    item->Lon = 0.2f;
    item->Alt = 900;
    item->Wx = item->Wy = 1;
    form.Winds()->AddMerged(std::move(item));
    // Two waypoints in the wrong order, selected, and two tasks whose ids
    // and names sort the other way round.
    TDuplicateMode mode = dmAddAll;
    for (const char* name : {"Zeta", "alpha"}) {
      auto wp = std::make_unique<TWp>();
      wp->Name = name;
      wp->Selected = true;
      wp->Lat = 0.8;
      wp->Lon = name[0] == 'Z' ? 0.2 : 0.21;
      form.Waypoints()->AddWp(std::move(wp), mode);
    }
    TRteContainer* rtes = form.Waypoints()->RteContainer();
    for (const char* name : {"Zulu", "Alpha"}) {
      // Each task gets four points that alternate between waypoint 0 and waypoint 1 through i % 2.
      auto rte = std::make_unique<TRte>(rtes, 4);
      rte->Name = name;
      for (int i = 0; i < 4; ++i) rte->PutPts(i, form.Waypoints()->GetWp(i % 2));
      rtes->Add(std::move(rte));
    }
    rtes->SortBy(0, 1);
    rtes->SelectAll();
  }
  // The file is deleted after shutdown, so the next start must drop it from the recent files.
  QFile::remove(gone);

  TWpContainer saved;
  TRteContainer savedRoutes(&saved);
  // The saved points file is read by separate containers, not through a window. The waypoints come
  // back as alpha then Zeta, the tasks as Zulu then Alpha, and no selection is stored.
  ASSERT_TRUE(TQzpJSON::LoadFromFile(saved, GetPointsJsonPath()));
  ASSERT_EQ(saved.Count(), 2);
  EXPECT_EQ(saved.GetWp(0)->Name, "alpha");
  EXPECT_EQ(saved.GetWp(1)->Name, "Zeta");
  EXPECT_EQ(saved.SelectedCount(), 0);
  ASSERT_EQ(savedRoutes.Count(), 2);
  EXPECT_EQ(savedRoutes.GetRte(0)->Name, "Zulu");
  EXPECT_EQ(savedRoutes.GetRte(1)->Name, "Alpha");
  EXPECT_EQ(savedRoutes.SelectedCount(), 0);

  // The second start reads the same store: GspFilter is still 33, only the existing recent file
  // survives, and one wind and two waypoints return.
  TSetting setting(store);
  EXPECT_EQ(setting.GspFilter, 33);
  TShellEnvironment env = Env();
  env.Setting = &setting;
  TMainForm form(setting, std::move(env));
  EXPECT_EQ(form.RecentFiles(), QStringList{kept});
  EXPECT_EQ(form.Winds()->Count(), 1);
  EXPECT_EQ(form.Waypoints()->Count(), 2);
}

// The personal pilot list is written at shutdown only in a run that used
// it, sorted by last name.
TEST_F(LifeCycle, ThePilotListIsSavedAtShutdownOnlyWhenItWasUsed) {
  {
    TSettingValues settings;
    settings.FixBits = 0x2DEF9 | 0x100;
    TMainForm form(settings, Env());
  }
  // The first run never touched the pilot list, so shutdown wrote no pilots file.
  EXPECT_FALSE(QFile::exists(GetPilotsFilePath()));
  {
    TSettingValues settings;
    settings.FixBits = 0x2DEF9 | 0x100;
    TMainForm form(settings, Env());
    for (const char* last : {"Zed", "Abt"}) {
      auto p = std::make_unique<TPilotGlider>();
      p->LastName = QString::fromLatin1(last);
      GetPilotList().AddUnique(std::move(p));
    }
    // The list is sorted by another key in memory. Abt still comes first in the file because the
    // saved list is ordered by last name.
    GetPilotList().Sort(pskHandicap, -1);
  }
  // The streamed text after << is the message gtest prints on failure: the list belongs to the
  // window and is gone once the window is destroyed.
  EXPECT_FALSE(PilotListCreated()) << "freed with the window";
  TPilotList saved;
  saved.LoadFromFile(GetPilotsFilePath());
  ASSERT_EQ(saved.Count(), 2);
  EXPECT_EQ(saved.GetPilot(0)->LastName, "Abt");
}

TEST_F(LifeCycle, WorkersEndBeforeAnySubsystemIsFreed) {
  QStringList phases;
  TShellEnvironment env = Env();
  for (const char* name : {"Tiles", "Weather"}) {
    TShellModule m = Fake(name, "Container creation");
    // Each hook records its phase. Save also throws, to show that one failing save does not stop
    // the rest of the shutdown.
    m.StopWorkers = [&phases, name] { phases << QString("stop ") + name; };
    m.Save = [&phases, name] {
      phases << QString("save ") + name;
      throw EAppError("disk full");
    };
    m.Free = [&phases, name] { phases << QString("free ") + name; };
    env.Modules.push_back(m);
  }
  {
    TSettingValues settings;
    settings.FixBits = 0x2DEF9 | 0x100;
    TMainForm form(settings, std::move(env));
  }
  // A failing save stops neither the other saves nor the frees.
  EXPECT_EQ(phases, (QStringList{"stop Weather", "stop Tiles", "save Tiles", "save Weather", "free Weather",
                                 "free Tiles"}));
  // The failed save is logged as the module name, a colon and the error text.
  EXPECT_TRUE(TTestDataRoot::ReadLog("error.log").contains("Tiles: disk full"));
  EXPECT_TRUE(ApplicationClosing());
}

TEST_F(LifeCycle, TheWindowsOwnContainersLiveAndEndAsModules) {
  QStringList phases;
  {
    TSettingValues settings;
    settings.FixBits = 0x2DEF9 | 0x100;
    TMainForm form(settings, Env());
    // The window registers and creates these containers itself, in addition to the fakes from Env.
    for (const char* name : {"Vector maps", "Tiles", "Airspace", "Polars"})
      EXPECT_TRUE(form.Registry().IsCreated(name)) << name;
    ASSERT_NE(form.Commands().Maps->VectorMaps(), nullptr);
    EXPECT_EQ(ProgramFlightServices().Polars, form.Commands().Flights->Polars());
    EXPECT_NE(MapPainters().Of(mlAirspace), nullptr);
    form.NewMapWindow();
    // The hook is installed just before the window is destroyed, so it sees only the shutdown
    // phases. Each entry is the phase name, a space and the module name.
    form.Registry().OnPhase = [&](const QString& phase, const QString& module) {
      // The map window is gone before any container is freed.
      if (phase == "free") EXPECT_TRUE(form.mdiArea()->subWindowList().isEmpty()) << module.toStdString();
      phases << phase + " " + module;
    };
  }
  const auto at = [&](const char* entry) { return phases.indexOf(entry); };
  ASSERT_GE(at("stop Tiles"), 0);
  // Every free listed here comes after the tile worker has stopped.
  for (const char* freed : {"free Tiles", "free Vector maps", "free Airspace", "free Polars", "free Flights"}) {
    ASSERT_GE(at(freed), 0) << freed;
    EXPECT_LT(at("stop Tiles"), at(freed)) << freed;
  }
  EXPECT_LT(at("free Tiles"), at("free Vector maps"));
  EXPECT_LT(at("save Settings"), at("save Polars"));
  // After shutdown the airspace painter is unregistered, while the flight services still hold a
  // polar pointer.
  EXPECT_EQ(MapPainters().Of(mlAirspace), nullptr);
  EXPECT_NE(ProgramFlightServices().Polars, nullptr);
}

TEST_F(LifeCycle, ToolTipsShowThroughTheHintWindowAndStatusTipsInPanelFour) {
  TSettingValues settings;
  settings.FixBits = 0x2DEF9 | 0x100;
  settings.HintTimeout = 5;
  TMainForm form(settings, Env());
  form.show();
  auto* button = new QWidget(&form);
  button->setObjectName("ButtonB");
  button->setGeometry(10, 60, 80, 24);
  button->setToolTip("Open a file");
  button->show();
  TMyHintWindow* hint = form.HintWindow();
  ASSERT_NE(hint, nullptr);
  const auto rest = [&] {
    // Sending a ToolTip help event to the button is how the form's hint window is asked to show
    // the button's tool tip.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(button, &help);
  };

  rest();
  // The hint appears 200 ms after the help event. At 199 ms it is still hidden.
  timers.Advance(199);
  EXPECT_FALSE(hint->Shown());
  timers.Advance(1);
  ASSERT_TRUE(hint->Shown());
  EXPECT_EQ(hint->Hint(), "Open a file");
  // No pictures: gone at 1400 ms.
  timers.Advance(1199);
  EXPECT_TRUE(hint->Shown());
  timers.Advance(1);
  EXPECT_FALSE(hint->Shown());

  // A click outside the hint ends it at once.
  rest();
  timers.Advance(200);
  ASSERT_TRUE(hint->Shown());
  // A point 50 pixels past the hint's bottom-right corner lies outside the hint. mapFromGlobal
  // gives the press its position in form coordinates.
  const QPoint outside = hint->geometry().bottomRight() + QPoint(50, 50);
  QMouseEvent press(QEvent::MouseButtonPress, form.mapFromGlobal(outside), outside, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(&form, &press);
  EXPECT_FALSE(hint->Shown());

  QStatusTipEvent tip("Opens a file");
  QCoreApplication::sendEvent(&form, &tip);
  // A status tip sent to the form is written into status panel 4.
  EXPECT_EQ(form.StatusPanels().Text(4), "Opens a file");
}

TEST_F(LifeCycle, ClosingAsksOnlyWhileCheckExitIsOn) {
  TSettingValues settings;
  settings.FixBits = 0x2DEF9 | 0x100;
  TMainForm form(settings, Env());
  form.show();
  // The form reads the settings object live: changing CheckExit after construction changes how
  // closing behaves.
  settings.CheckExit = false;
  EXPECT_TRUE(form.close());
  EXPECT_TRUE(prompt.Questions.empty());

  form.show();
  settings.CheckExit = true;
  // PushTick(true) ticks the question's check box, and the No answer keeps the window open. The
  // ticked box then turns CheckExit off in the settings.
  prompt.PushTick(true);
  prompt.Push(mrNo);
  EXPECT_FALSE(form.close());
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_EQ(prompt.Questions[0], "Do you really want to exit Volantis?");
  EXPECT_FALSE(settings.CheckExit);
}

class TStubbornChild final : public QWidget {
 protected:
  // Ignoring every close event is what makes this child refuse to close.
  void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

TEST_F(LifeCycle, AChildThatRefusesKeepsTheWindowOpenAndTakingDrops) {
  TSettingValues settings;
  settings.FixBits = 0x2DEF9 | 0x100;
  settings.CheckExit = false;
  TMainForm form(settings, Env());
  form.show();
  form.mdiArea()->addSubWindow(new TStubbornChild)->show();
  // The refusing child keeps the main window open and visible, and the window still accepts drops.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.acceptDrops());
}

// Start-up points the library's logs at the logs folder: its own lines and,
// at the detailed level, its HTTP traffic in clouddll.log (which a problem
// report attaches); the connection kind is the one downloads ask for.
TEST_F(LifeCycle, StartUpGivesTheLibraryItsLogsFolderAndTrafficLog) {
  loopback::LoopbackHttpServer server;
  // The local server answers 200 with "fine" to every request, so the request succeeds without a
  // network.
  server.SetHandler([](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(200, "fine"); });
  TSettingValues settings;
  settings.FixBits = 0x2DEF9 | 0x100;
  {
    TMainForm form(settings, Env());
    EXPECT_EQ(TCAppLog::GetLevel(), 2);
    EXPECT_EQ(TCWebState::GetCurrentConnection(), 2);
    // The program's and the library's log levels are both raised to 4 so that the library writes
    // its HTTP traffic. They are put back to 2 after the block.
    SetLogLevel(4);
    TCAppLog::SetLevel(4);
    TCWebRequest request;
    TCStreamMemory body;
    int32_t code = -1;
    QString contentType;
    ASSERT_EQ(request.Get(QString::fromStdString(server.Url("/probe")), QString(), &body, nullptr, code, contentType),
              TCWebRequest::kOk);
    // FlushLog writes the pending traffic lines before clouddll.log is read.
    TCWebState::FlushLog();
    EXPECT_TRUE(TTestDataRoot::ReadLog("clouddll.log").contains("GET /probe")) << "the traffic of the request";
    // A library line of its own lands in the same folder.
    TCSQLiteDatabase db(1);
    ASSERT_TRUE(db.LoadFromFile(dir.filePath("probe.db")));
    QString errors;
    // The misspelled query fails and returns null. The failure is written to sqlite.log in the
    // same logs folder.
    EXPECT_EQ(db.Query(QStringLiteral("SELEC 1"), errors), nullptr);
    EXPECT_FALSE(TTestDataRoot::ReadLog("sqlite.log").isEmpty());
  }
  SetLogLevel(2);
  TCAppLog::SetLevel(2);
}

// The home screen's tiles either do something or say they cannot yet:
// those whose windows come with later parts are disabled until installed.
TEST_F(LifeCycle, HomeTilesWorkOrAreDisabledUntilTheirWindowIsThere) {
  TSettingValues settings;
  settings.FixBits = 0x2DEF9 | 0x100;
  TMainForm form(settings, Env());
  ASSERT_NE(form.HomeScreen(), nullptr);
  // A tile is looked up by its displayed title. nullptr means no such tile exists.
  const auto tile = [&](const QString& title) -> THomeScreenItem* {
    for (THomeScreenItem* t : form.HomeScreen()->Items())
      if (t->Title == title) return t;
    return nullptr;
  };
  for (const char* title : {"Open a file", "Volantis Cloud", "Ridgepost", "My Waypoints and Tasks", "Top Meteo",
                            "SkySight"})
    ASSERT_NE(tile(title), nullptr) << title;
  for (const char* title : {"Volantis Cloud"}) {
    // A disabled tile must carry a tool tip that tells why it cannot be used yet.
    EXPECT_FALSE(tile(title)->isEnabled()) << title;
    EXPECT_FALSE(tile(title)->toolTip().isEmpty()) << title;
  }
  // The weather manager window comes with the start-up's weather step.
  for (const char* title : {"Top Meteo", "SkySight"}) {
    EXPECT_TRUE(tile(title)->isEnabled()) << title;
    EXPECT_TRUE(tile(title)->toolTip().isEmpty()) << title;
  }
  EXPECT_TRUE(tile("Open a file")->isEnabled());

  // My Waypoints and Tasks opens its window now.
  ASSERT_TRUE(tile("My Waypoints and Tasks")->isEnabled());
  tile("My Waypoints and Tasks")->Click();
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  auto* wp = qobject_cast<TWpTaskWin*>(form.mdiArea()->subWindowList().first()->widget());
  ASSERT_NE(wp, nullptr);
  // The waypoints tile opens exactly one window, a TWpTaskWin marked as the main file.
  EXPECT_TRUE(wp->IsMainFile());

  // Once a part installs its window, its tiles work.
  QList<int> providers;
  // Installing a weather manager and refreshing the toolbars enables the weather tiles. Each click
  // then passes its provider number: the tile clicked first passes 1, and the other passes 0.
  form.Dialogs.WeatherManager = [&](int provider) { providers << provider; };
  form.UpdateToolbars();
  EXPECT_TRUE(tile("Top Meteo")->isEnabled());
  tile("SkySight")->Click();
  tile("Top Meteo")->Click();
  EXPECT_EQ(providers, QList<int>({1, 0}));
  // Ridgepost: the scoring service's welcome window.
  ASSERT_TRUE(tile("Ridgepost")->isEnabled());
  int welcomes = 0;
  // Replacing RunWelcome keeps a modal dialog from opening. It counts the welcome windows opened
  // in open mode and answers Rejected.
  form.Commands().Contest->RunWelcome = [&](TCompWelcomeWin& w) {
    welcomes += w.Mode() == TCompWelcomeWin::kModeOpen;
    return int(QDialog::Rejected);
  };
  tile("Ridgepost")->Click();
  EXPECT_EQ(welcomes, 1);
}

// File > Exit with a changed waypoint file: the save question comes while
// every window is still there, and Cancel leaves them all as they were.
TEST_F(LifeCycle, ExitAsksEveryQuestionBeforeClosingAndCancelKeepsEveryWindow) {
  TSettingValues settings;
  settings.FixBits = 0x2DEF9 | 0x100;
  settings.CheckExit = false;
  TMainForm form(settings, Env());
  form.show();
  form.NewFlightWindow();
  const auto openFile = [&](const QString& name) {
    auto wps = std::make_unique<TWpContainer>();
    auto rtes = std::make_unique<TRteContainer>(wps.get());
    // The containers are released from their unique_ptrs into the window, so the test keeps no
    // ownership. WA_DeleteOnClose deletes each window once it has closed.
    auto* w = new TWpTaskWin(settings, dir.filePath(name), rtes.release(), wps.release());
    w->setAttribute(Qt::WA_DeleteOnClose);
    form.mdiArea()->addSubWindow(w)->show();
    // A modified file makes closing ask whether to save it.
    w->SetModified();
    return w;
  };
  openFile("first.qzp");
  openFile("second.qzp");
  const int windows = static_cast<int>(form.mdiArea()->subWindowList().size());
  ASSERT_EQ(windows, 3);

  // "No" for the last window, Cancel for the first: nothing closes.
  prompt.Push(mrNo);
  prompt.Push(mrCancel);
  EXPECT_FALSE(form.close());
  EXPECT_EQ(prompt.Questions, (std::vector<QString>{"Do you want to save the changes to second?",
                                                    "Do you want to save the changes to first?"}));
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.mdiArea()->subWindowList().size(), windows);
  for (QMdiSubWindow* w : form.mdiArea()->subWindowList()) EXPECT_TRUE(w->isVisible());

  // The next exit asks both again; answered, everything closes unsaved.
  prompt.Questions.clear();
  prompt.Push(mrNo);
  prompt.Push(mrNo);
  EXPECT_TRUE(form.close());
  EXPECT_EQ(prompt.Questions.size(), 2u);
  // Deferred deletes are processed, so the closed windows leave the MDI area. first.qzp was never
  // written because its answer was No.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.mdiArea()->subWindowList().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("first.qzp")));
}

TEST_F(LifeCycle, AHungDestructionEndsTheProcessAfterOpeningTheReleasePageOnce) {
  int opened = 0;
  TShellEnvironment env = Env();
  // The watchdog allows 50 ms while the hung Free sleeps 400 ms, so it fires during the
  // destruction.
  env.WatchdogMs = 50;
  TShellModule hung = Fake("Maps", "Container creation");
  // A worker that does not end in time.
  hung.Free = [] { QThread::msleep(400); };
  env.Modules.push_back(hung);
  {
    TSettingValues settings;
    settings.FixBits = 0x2DEF9 | 0x100;
    TMainForm form(settings, std::move(env));
    form.RequestUpdate([&] { ++opened; });
  }
  // The watchdog ends the process through ExitProcess with code 0, exactly once. The update
  // registered by RequestUpdate runs once, even though it is asked for again.
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(opened, 1);
}

TEST_F(LifeCycle, TheWheelOverAMapPagesThePictureHint) {
  const QString pic = dir.filePath("p.png");
  QImage(20, 20, QImage::Format_RGB32).save(pic);
  TSettingValues settings;
  settings.FixBits = 0x2DEF9 | 0x100;
  settings.HintTimeout = 5;
  TMainForm form(settings, Env());
  TMapForm* map = form.NewMapWindow();
  ASSERT_TRUE(map->FOnHintPage);
  // No picture hint: the wheel zooms as usual.
  EXPECT_FALSE(map->FOnHintPage(true));
  TMyHintWindow* hint = form.HintWindow();
  ASSERT_NE(hint, nullptr);
  // A map window's hover arms it with a text and the pictures.
  ASSERT_TRUE(PictureHints().Show);
  PictureHints().Show(QPoint(100, 100), "Photo", {pic, pic});
  // The text shows after 200 ms. Picture mode starts 1200 ms later, when a text-only hint would
  // otherwise have ended.
  timers.Advance(200);
  EXPECT_TRUE(hint->Shown());
  EXPECT_EQ(hint->Hint(), "Photo");
  EXPECT_FALSE(hint->PictureMode());
  timers.Advance(1200);
  ASSERT_TRUE(hint->PictureMode());
  // true pages forward, from picture 0 to 1, and false pages back. Each returns true because the
  // hint handled the wheel.
  EXPECT_TRUE(map->FOnHintPage(true));
  EXPECT_EQ(hint->Page(), 1);
  EXPECT_TRUE(map->FOnHintPage(false));
  EXPECT_EQ(hint->Page(), 0);
  EXPECT_TRUE(hint->Shown());
  // Leaving the waypoint keeps the pictures; a text hint ends.
  PictureHints().CancelText();
  EXPECT_TRUE(hint->PictureMode());
  // This new hint has not reached picture mode, so CancelText ends it entirely.
  PictureHints().Show(QPoint(100, 100), "Other", {pic});
  PictureHints().CancelText();
  EXPECT_FALSE(hint->Shown());
}

TEST(ForceCloseThread, AHungShutdownEndsWithCodeZeroAfterOneUpdate) {
  std::atomic<int> opened{0};
  std::atomic<int> exitCode{-1};
  auto update = std::make_shared<TOnceAction>([&] { ++opened; });
  {
    // With a 30 ms limit and no RequestEnd, the watchdog fires. It runs the shared update and
    // calls the exit callback with 0.
    TForceCloseThread watchdog(30, update, [&](int code) { exitCode = code; });
    watchdog.start();
    EXPECT_TRUE(WaitUntil([&] { return exitCode >= 0; }));
    EXPECT_TRUE(watchdog.Fired());
  }
  EXPECT_EQ(exitCode.load(), 0);
  // The end of the destruction asks again: the page opens once.
  update->Run();
  EXPECT_EQ(opened.load(), 1);

  // In time: nothing happens.
  auto calm = std::make_shared<TOnceAction>([&] { ++opened; });
  TForceCloseThread intime(60000, calm, [&](int code) { exitCode = code + 100; });
  intime.start();
  // The end is requested long before the 60 s limit, so the thread stops without firing. exitCode
  // stays 0 instead of the 100 this callback would set.
  intime.RequestEnd();
  intime.wait();
  EXPECT_FALSE(intime.Fired());
  EXPECT_EQ(exitCode.load(), 0);
}

TEST(AtomicSave, AKillDuringSavingLeavesTheOldOrTheNewFile) {
  TTestDataRoot root;
  const QString path = GetQzwFilePath();
  const auto fill = [](TWindContainer& c, int n) {
    for (int i = 0; i < n; ++i) {
      auto item = std::make_unique<TWindItem>();
      item->Time = 40000 + i;
      // The items differ in time, position and altitude, so all 3000 stay separate. The count
      // check relies on that to tell the new file from the old one.
      item->Lat = 0.1f * static_cast<float>(i % 10);
      item->Lon = 0.01f * static_cast<float>(i);
      item->Alt = 100 * i;
      item->Wx = item->Wy = 1;
      c.AddMerged(std::move(item));
    }
  };
  TWindContainer old;
  fill(old, 1);
  old.SaveToFile(path);
  for (const int delayUs : {0, 2000, 8000, 20000}) {
    SCOPED_TRACE(delayUs);
    // The child process saves the large container in an endless loop until it is killed. Kills at
    // 0, 2, 8 and 20 ms cut the writes at different points.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TWindContainer big;
      fill(big, 3000);
      for (;;) big.SaveToFile(path);
    }
    usleep(static_cast<useconds_t>(delayUs));
    kill(child, SIGKILL);
    // The killed child is reaped before the file is read, so no write is still under way.
    waitpid(child, nullptr, 0);
    TWindContainer back;
    ASSERT_NO_THROW(back.LoadFromFile(path));
    // Whenever the kill lands, the file holds either the old single item or the full new set,
    // never a partial one.
    EXPECT_TRUE(back.Count() == 1 || back.Count() == 3000) << back.Count();
  }
}

}  // namespace

namespace {

// The main messages a window receives, with their LParam.
class TMessageLog final : public QObject {
 public:
  // Every TMainEvent is recorded with its message and LParam. Returning false lets the form handle
  // the event as usual.
  bool eventFilter(QObject*, QEvent* e) override {
    if (auto* m = dynamic_cast<TMainEvent*>(e)) Seen.emplace_back(m->Message(), m->LParam());
    return false;
  }
  std::vector<std::pair<TMainMessage, intptr_t>> Seen;
};

}  // namespace

TEST_F(LifeCycle, TheTerrainDownloaderTakesOpenedFlightsAndRefreshesWhatArrived) {
  for (const bool autoDownload : {true, false}) {
    SCOPED_TRACE(autoDownload ? "automatic download" : "no automatic download");
    TSettingValues settings;
    settings.FixBits = 0x2DEF9 | 0x100;
    settings.VecMap.AutoDownload = autoDownload;
    TMainForm form(settings, Env());
    TSRTMDownload* srtm = form.Commands().Maps->SrtmDownload();
    ASSERT_NE(srtm, nullptr);
    // The downloader stores cells in the program's hgt folder, the one the terrain data reads
    // from.
    EXPECT_EQ(QDir(srtm->DlDir()).absolutePath(), QDir(GetHgtDir()).absolutePath());
    // Held still so that the queue can be read: queueing needs no running thread.
    srtm->Stop();
    srtm->Join();
    ASSERT_EQ(form.OpenFlight(Make("cells.igc", IgcText({.Fixes = 60, .DeclaredTask = true}))), TOpenResult::Opened);
    // Opening the flight queues its terrain cell only when automatic download is on.
    EXPECT_EQ(srtm->Queue(), autoDownload ? QStringList{"N47E011.hgt.zip"} : QStringList{});
    if (!autoDownload) continue;

    // A cell that arrived is read again on its next use.
    TSRTMData& cells = form.Commands().Maps->VectorMaps()->Srtm();
    (void)cells.GetAltAt(0.192, 0.821);
    // The cell file is absent, so the first lookup marks the cell as failed.
    ASSERT_EQ(cells.Status(11, 47, false), TSRTMData::kFailed);
    TMessageLog log;
    form.installEventFilter(&log);
    srtm->OnTileEnd(*srtm, GetHgtDir() + "/N47E011.hgt.zip");
    QCoreApplication::sendPostedEvents(&form);
    // Ending a download with the cell's path resets the failed cell, after the posted events are
    // handled.
    EXPECT_EQ(cells.Status(11, 47, false), TSRTMData::kNotRead);
    // An empty queue repaints the maps and the 3D views.
    srtm->OnTileEnd(*srtm, QString());
    QCoreApplication::sendPostedEvents(&form);
    form.removeEventFilter(&log);
    const auto seen = [&](TMainMessage m) {
      // Only messages whose LParam is 0x8001 are counted. UM_REFRESHMAPS and UM_REFRESHFLIGHTS
      // must each arrive once.
      return std::count(log.Seen.begin(), log.Seen.end(), std::make_pair(m, intptr_t{0x8001}));
    };
    EXPECT_EQ(seen(UM_REFRESHMAPS), 1);
    EXPECT_EQ(seen(UM_REFRESHFLIGHTS), 1);
  }
}

QByteArray ReadFileBytes(const QString& path) {
  QFile f(path);
  // An empty array is returned when the file cannot be opened.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(LifeCycle, ASettingsSaveOntoAFullDiskKeepsTheOldFileAndSaysSoOnce) {
  TSetting setting(store);
  setting.FixBits = 0x2DEF9 | 0x100;
  setting.GspFilter = 33;
  auto env = Env();
  env.Setting = &setting;
  auto form = std::make_unique<TMainForm>(setting, std::move(env));
  // sync writes the settings to disk, so the saved baseline holds the stored file's real contents.
  store.sync();
  const QByteArray before = ReadFileBytes(store.fileName());
  ASSERT_FALSE(before.isEmpty());
  prompt.Messages.clear();
  setting.GspFilter = 44;
  {
    // Inside this scope, writes under the temporary folder fail as if the disk were full.
    // Destroying the form here makes its shutdown save meet that fault.
    write_faults::TScope full(write_faults::TFault::DiskFull, dir.path().toStdString());
    form.reset();
  }
  // The settings file is byte for byte the same as before the failed save, and the user is told
  // exactly once.
  EXPECT_EQ(ReadFileBytes(store.fileName()), before);
  const auto told = std::count_if(prompt.Messages.begin(), prompt.Messages.end(),
                                  [](const QString& m) { return m.contains("Cannot write the settings"); });
  EXPECT_EQ(told, 1);
  EXPECT_EQ(prompt.Messages.size(), 1u);
}

TEST_F(LifeCycle, ToolsOptionsOpensTheOptionsDialogOverTheStoredSettings) {
  TSetting setting(store);
  TShellEnvironment env = Env();
  env.Setting = &setting;
  TMainForm form(setting, std::move(env));
  form.UpdateToolbars();
  QAction* options = form.Action(QStringLiteral("ActionStdOptions"));
  ASSERT_NE(options, nullptr);
  ASSERT_TRUE(options->isEnabled());
  int page = -1;
  // TModalAnswer passes the dialog that opens modally to this callback. The callback records its
  // active page and clicks Cancel, so the trigger returns.
  TModalAnswer answer([&](QWidget* modal) {
    auto* dialog = qobject_cast<TOptionsDlg*>(modal);
    ASSERT_NE(dialog, nullptr);
    page = dialog->ActivePage();
    dialog->CancelBtn->click();
  });
  options->trigger();
  // Tools > Options opens the dialog on the general page.
  EXPECT_EQ(page, int(opGeneral));
}
