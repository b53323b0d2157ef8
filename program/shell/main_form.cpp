#include "shell/cloud_commands.h"
#include "shell/main_form.h"
#include "flightviews/param_list.h"
#include "services/usage_events.h"
#include "shell/command_modules.h"
#include "shell/desktop_store.h"
#include "widgets/print_preview.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <algorithm>
#include <cmath>

#include "core/app_error.h"
#include "core/distance.h"
#include "core/app_paths.h"
#include "competitionviews/pilot_list_frame.h"
#include "core/url_container.h"
#include "core/map_data_failures.h"
#include "core/call_queue.h"
#include "mapdata/tile_container.h"
#include "mapviews/tile_layers.h"
#include "core/cthread.h"
#include "core/glider_index.h"
#include "core/setting.h"
#include "core/file_types.h"
#include "core/process_utils.h"
#include "core/prompt.h"
#include "flights/flight.h"
#include "mapviews/map_form.h"
#include "mapviews/map_overlay.h"
#include "mapviews/wp_task_win.h"
#include "widgets/child_windows.h"
#include "shell/file_associations.h"
#include "shell/reg_form.h"
#include "contests/contest_optimizer.h"
#include "flights/flight_container.h"
#include "flightviews/flight_win.h"
#include "flightviews/polar_dialog.h"
#include "flights/polar.h"
#include "mapviews/waypoint_painter.h"
#include "core/app_paths.h"
#include "mapviews/airspace_dialog.h"
#include "mapviews/airspace_layer.h"
#include "mapviews/picture_hints.h"
#include "mapviews/point_edit_dlg.h"
#include "mapviews/save_wp_rte_dialog.h"
#include "planning/airspace_container.h"
#include "shell/airspace_update_ui.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "core/url_container.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_download.h"
#include "mapdata/srtm_download.h"
#include "mapdata/vm2_terrain.h"
#include "mapdata/vm2_world.h"
#include "mapviews/vector_map_layer.h"
#include "mapviews/world_overview_layer.h"
#include "mapdata/raster_map.h"
#include "mapviews/raster_map_layer.h"
#include "planning/qzp_json.h"
#include "binding/app_log.h"
#include "binding/web_state.h"
#include "core/app_paths.h"
#include "core/log_writer.h"
#include "core/url_container.h"
#include "flights/flight_settings.h"
#include "flights/flight_pics.h"
#include "flights/igc_validation.h"
#include "flights/igcx_writer.h"
#include "flightviews/res_pic_dlg.h"
#include "planning/header_band.h"
#include "flights/wind.h"
#include "planning/declared_task.h"
#include "shell/app_hints.h"
#include "widgets/crash_capture.h"
#include "mapviews/map_cursors.h"
#include <QStatusTipEvent>
#include "shell/desktop_alert.h"
#include "shell/main_form_weather.h"
#include "shell/fix_proc.h"
#include "shell/home_screen.h"
#include "shell/language.h"
#include "widgets/picture_hint_window.h"
#include "shell/program_entry.h"
#include "shell/shell_forms.h"
#include "devices/nmea_channel.h"
#include "shell/ani_clock.h"
#include "shell/status_progress.h"
#include "shell/taskbar_progress.h"
#include "shell/mdi_tab_titles.h"
#include "widgets/drag_formats.h"
#include <QCloseEvent>
#include <QDir>
#include <QDesktopServices>
#include <QPrinter>
#include <QDockWidget>
#include <QUrl>
#include <QElapsedTimer>
#include <QSettings>
#include <mutex>

namespace {

constexpr int kMaxRecentFiles = 8;
const QString kRecentGroup = QStringLiteral("Recent Files");
const QString kRegistryRoot = QStringLiteral("\\Software\\Pelmora\\Volantis");

std::atomic<bool> GStartupFinished{false};

// Keeps a widget over the whole of another one.
class TFollowSize final : public QObject {
 public:
  TFollowSize(QWidget* watched, QWidget* follower) : QObject(follower), FFollower(follower) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Resize) FFollower->setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }

 private:
  QWidget* FFollower;
};

QString HomePictureFor(const QString& path) {
  if (FlightFileKind(path, 0) > 0) return QStringLiteral("HOMEFLTJPG");
  if (GetWpFileType(path) > 0) return QStringLiteral("HOMEQZPJPG");
  if (IsAirspaceFile(path)) return QStringLiteral("HOMEAIRJPG");
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("qzc") || ext == QLatin1String("qzcx")) return QStringLiteral("HOMEQZCJPG");
  return QStringLiteral("HOMEUNKJPG");
}
}

bool StartupFinished() noexcept { return GStartupFinished.load(); }
void SetStartupFinished(bool finished) noexcept { GStartupFinished.store(finished); }

// The status texts the producers leave for the main thread, with the
// latest percent; one message waits at a time per panel message.
struct TMainForm::TPendingStatus {
  std::mutex Lock;
  QString Text[3];
  int Percent[3] = {0, 0, 0};
  bool Posted[3] = {false, false, false};
};

TMainForm::TMainForm(TSettingValues& settings, const QStringList& params, QWidget* parent)
    : TMainForm(settings, TShellEnvironment{}, params, parent) {}

TMainForm::TMainForm(TSettingValues& settings, TShellEnvironment env, const QStringList& params, QWidget* parent)
    : QMainWindow(parent), FSettings(settings), FEnv(std::move(env)), FParams(params),
      FOptimizer(std::make_unique<TContestOptimizer>()),
      FFlightContainer(std::make_unique<TFlightContainer>()) {
  if (!FEnv.Timers) FEnv.Timers = QtTimerFactory();
  FPending = std::make_unique<TPendingStatus>();
  TickMs = [] {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
  };
  // Weather reports are throttled from the start of the run on.
  FLastWeatherTick = TickMs();
  Init();
  if (FEnv.FullLifeCycle) {
    RunStartup();
  } else {
    // The containers of a window without the start-up steps, in their order.
    for (const char* step : {"Container creation", "Airspaces", "Secondary Containers"})
      FRegistry.CreateIn(QString::fromLatin1(step));
    for (const char* step : {"VM2 load", "Tiles load", "Airspace load", "Polar load"})
      FRegistry.LoadIn(QString::fromLatin1(step));
    // The placement of the last run, or 90 % of the screen, centred. A broken
    // stored value leaves the window as it is; the run goes on.
    try {
      FRegForm->Restore(kRegistryRoot);
    } catch (const EAppError& error) {
      qWarning("RegForm restore: %s", qPrintable(error.Message()));
    }
    UpdateToolbars();
    // What start-up leaves to the running message loop.
    PostMainMessage(this, UM_POSTSTARTUP);
  }
}

void TMainForm::Init() {
  // The windows reach this window's services from now on.
  SetMainWindow(this);
  FFlightContainer->SetOptimizer(FOptimizer.get());
  // The map layer of the open waypoint files.
  FWaypointPainter = std::make_unique<TWaypointPainter>();
  FWaypointPainter->Containers = [this] {
    std::vector<const TWpContainer*> list;
    for (TWpTaskWin* w : ChildrenOf<TWpTaskWin>(true))
      if (w->WpContainer()) list.push_back(w->WpContainer());
    return list;
  };
  FWaypointPainter->Settings = [this] { return TWpDrawSettings::From(FSettings); };
  MapPainters().Painters[mlWaypoints] = FWaypointPainter.get();
  FFlightContainer->SetProgressDisplay(this);
  // Each new flight gets its declared task before it loads: flights cannot
  // make one themselves.
  FFlightContainer->SetFlightSetUp([](TFlight& flight) {
    flight.SetDeclaredTask(std::make_unique<TDeclaredTask>());
    flight.SetPhotos(std::make_unique<TFlightPics>(flight));
  });
  SetApplicationClosing(false);
  setObjectName(QStringLiteral("TMainForm"));
  setWindowTitle(QStringLiteral("Volantis"));
  setAcceptDrops(true);
  FMdiArea = new QMdiArea(this);
  FMdiArea->setViewMode(QMdiArea::TabbedView);
  FMdiArea->setTabsClosable(true);
  FMdiArea->setTabsMovable(true);
  FMdiArea->setDocumentMode(true);
  new TMdiTabTitles(FMdiArea);
  setCentralWidget(FMdiArea);
  // The command modules, before the toolbars and menus they fill.
  FCommands = std::make_unique<TCommandModules>(*this);
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] {
    PostMainMessage(this, UM_CHILDACTIVATED);
    // The home screen shows while no document is open.
    if (!FHome || !FHomePanel) return;
    const bool empty = FMdiArea->subWindowList().isEmpty();
    if (empty && FHomePanel->isHidden())
      FHome->ShowWithFade();
    else if (!empty && !FHomePanel->isHidden())
      FHome->HideWithFade();
  });
  Dialogs.OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  // The commands' usage events go to the catalogue, which sends nothing.
  OnUsageEvent = [](const QString& category, const QString& group, const QString& action) {
    Matomo().TrackEvent(category, group, action);
  };
  FPanels = std::make_unique<TStatusPanels>(statusBar());
  // Why the map stays empty: the first failed map-data download of the run
  // goes to the map-data panel (the log has every reason).
  SetMapDataFailureSink([self = QPointer<TMainForm>(this)](const QString& text) {
    if (TCallQueue* main = MainThreadCalls())
      main->Post([self, text] {
        if (self && self->FPanels) self->FPanels->SetText(6, text);
      });
  });
  CreateToolbars();
  CreatePanels();
  createMenus();
  RegisterOwnModules();
  statusBar()->showMessage(tr("Ready"));
  FRegForm = new TRegForm(this);
  FRegForm->Caption = QStringLiteral("MainWindow");
  FRegForm->Rules.Centered = true;
  FRegForm->Rules.Scaled = true;
  FRegForm->Rules.ScaleWidth = 0.9f;
  FRegForm->Rules.ScaleHeight = 0.9f;
  resize(1200, 800);
}

QSettings& TMainForm::Store() {
  if (FEnv.Store) return *FEnv.Store;
  if (!FOwnStore) FOwnStore = std::make_unique<QSettings>(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
  return *FOwnStore;
}

TShellModule TMainForm::FlightsModule() {
  return {QStringLiteral("Flights"), QStringLiteral("Container creation"), QString(), {}, {},
          [this] { FFlightContainer->StopOptimization(); }, {},
          // The windows showing flights are gone by now.
          [this] { FFlightContainer->Clear(); }};
}

void TMainForm::RegisterOwnModules() {
  if (!FEnv.FullLifeCycle) {
    // A window without the start-up steps stores none of the user's data.
    FRegistry.Add(FlightsModule());
    RegisterContainerModules();
    return;
  }
  // Saved first: the settings (with the fix bits) must survive whatever follows.
  FRegistry.Add({QStringLiteral("Settings"), QStringLiteral("Setings init"), QString(), {}, {}, {},
                 [this] { SaveSettings(true); }, {}});
  FRegistry.Add(FlightsModule());
  FRegistry.Add({QStringLiteral("Points"), QStringLiteral("Points"), QStringLiteral("Points load"),
                 [this] {
                   FWps = std::make_unique<TWpContainer>();
                   FRtes = std::make_unique<TRteContainer>(FWps.get());
                 },
                 [this] {
                   TQzpJSON::ConvertWpFile();
                   if (QFileInfo::exists(GetPointsJsonPath())) TQzpJSON::LoadFromFile(*FWps, GetPointsJsonPath());
                   Commands().Weather->StartPlanSync();
                 },
                 {}, [this] { SavePoints(); },
                 [this] {
                   FWps.reset();
                   FRtes.reset();
                 }});
  FRegistry.Add({QStringLiteral("Winds"), QStringLiteral("Secondary Containers"), QStringLiteral("Wind load"),
                 [this] {
                   FWinds = std::make_unique<TWindContainer>();
                   FWindStore = std::make_unique<TWindStore>(*FWinds);
                   ProgramFlightServices().WindStore = FWindStore.get();
                 },
                 [this] {
                   if (QFileInfo::exists(GetQzwFilePath())) FWinds->LoadFromFile(GetQzwFilePath());
                 },
                 {},
                 [this] {
                   QDir().mkpath(QFileInfo(GetQzwFilePath()).absolutePath());
                   FWinds->SaveToFile(GetQzwFilePath());
                 },
                 [this] {
                   // No flight may reach the store once it is gone.
                   if (ProgramFlightServices().WindStore == FWindStore.get()) ProgramFlightServices().WindStore = nullptr;
                   FWindStore.reset();
                   FWinds.reset();
                 }});
  // The personal pilot list is made on first use; saved only when it was.
  FRegistry.Add({QStringLiteral("Pilots"), QStringLiteral("Secondary Containers"), QString(), {}, {}, {},
                 [] {
                   QString error;
                   if (!SavePilotListIfCreated(&error))
                     throw EAppError(tr("Cannot write %1: %2").arg(GetPilotsFilePath(), error));
                 },
                 [] { FreePilotList(); }});
  RegisterContainerModules();
  FRegistry.Add(Commands().Maps->SrtmModule());
  FRegistry.Add(Commands().Weather->WeatherModule());
  for (TShellModule& m : FEnv.Modules) FRegistry.Add(std::move(m));
  FEnv.Modules.clear();
}

void TMainForm::RunStartup() {
  SetStartupFinished(false);
  SetApplicationClosing(false);
  FStartup.Begin();
  InstallCrashCapture(ChooseCrashReportFile());
  auto urls = std::make_shared<TUrlContainer>();
  FStartup.Step(QStringLiteral("Language init"), [&] {
    if (!urls->Load(GetUrlContainerPath())) urls->Save(GetUrlContainerPath());
    LoadStoredLanguage(*this, Store());
  });
  FStartup.Step(
      QStringLiteral("Killing zombies"),
      [&] {
        TCWebState::CheckSSL(true);
        if (FEnv.KillZombies) FEnv.KillZombies();
      },
      QStringLiteral("Background init"));
  FStartup.Step(QStringLiteral("Title form init"), [&] { FSplash = new TTitleForm(nullptr); });
  try {
    FStartup.Step(QStringLiteral("Test exception init"), [&] {
      if (QDir(GetProgramDir() + QStringLiteral("Exception")).exists()) throw EAppError(QStringLiteral("Test Error"));
    });
    FStartup.Step(QStringLiteral("Crashtest init"), [&] {
      if (QAction* a = findChild<QAction*>(QStringLiteral("Troubleshooting"))) {
        a->setText(tr("Troubleshooting"));
        a->setVisible(true);
      }
    });
    FStartup.Step(QStringLiteral("Title form update"), [&] {
      FSplash->show();
      FSplash->repaint();
    });
    FStartup.Step(QStringLiteral("Version check"), [&] {
      Store().setValue(QStringLiteral("Version"), VersionText());
      Store().setValue(QStringLiteral("Path"), QCoreApplication::applicationFilePath());
    });
    FStartup.Step(QStringLiteral("RegForm restore"), [&] { FRegForm->Restore(kRegistryRoot); });
    FStartup.Step(QStringLiteral("Tips and events init"), [&] {
      FHint = new TMyHintWindow(nullptr, FEnv.Timers(), [this] { return FSettings.HintTimeout; });
      FHint->setParent(this, FHint->windowFlags());
      // Every tool tip of the program shows through it from now on, and
      // the map windows' picture hints.
      new TAppHints(FHint, this);
      InstallPictureHints();
    });
    FStartup.Step(QStringLiteral("WBA init"), [&] {
      const QString key = QStringLiteral("Settings/WellBehavedApp");
      if (Store().value(key).toBool()) return;
      if (MigrateAppData([this](int percent, const QString& text) { FSplash->ShowStatus(percent, text); }, Store()))
        Store().setValue(key, true);
    });
    FStartup.Step(QStringLiteral("Setings init"), [&] {
      FRegistry.CreateIn(QStringLiteral("Setings init"));
      ApplySettingsToModules();
      TCWebState::CheckSSL(!FSettings.SkipSSL);
    });
    FStartup.Step(QStringLiteral("FixProc"), [&] {
      TFixHooks hooks;
      hooks.SaveSettings = [this] { SaveSettings(false); };
      FTermsPending = FixProc(FSettings, Store(), hooks);
    });
    FStartup.Step(QStringLiteral("Skin"), [&] { ApplyToolbarSkin(*this, FSettings.ToolbarTheme3); });
    FStartup.Step(QStringLiteral("Toolbars"), [&] { LoadToolbarStates(); });
    FStartup.Step(QStringLiteral("Desktops"), [&] { Commands().File->LoadDesktopList(); });
    FStartup.Step(QStringLiteral("Cursors"), [&] {
      // The table of the program's own cursors is drawn once, here.
      for (int code = kFirstMapCursor; code <= kLastMapCursor; ++code)
        if (MapCursorPicture(code).Image.isNull()) throw EAppError(QStringLiteral("Cursor %1").arg(code));
      PostMainMessage(this, UM_CHILDACTIVATED);
    });
    FStartup.Step(QStringLiteral("Container creation"), [&] { FRegistry.CreateIn(QStringLiteral("Container creation")); });
    FStartup.Step(
        QString(),
        [&] {
          FRegistry.CreateIn(QStringLiteral("Weather"));
          FPanels->SetText(6, QStringLiteral(" "));
        },
        QStringLiteral("Weather"));
    for (const QString& step : {QStringLiteral("VM2Container init"), QStringLiteral("AutoDownloader"),
                               QStringLiteral("Airspaces"), QStringLiteral("Points"),
                               QStringLiteral("Secondary Containers")})
      FStartup.Step(step, [&] { FRegistry.CreateIn(step); });
    FStartup.Step(
        QString(),
        [&] {
          StartLibraryLogs();
          StartCloud(*this);
        },
        QStringLiteral("Cloud"));
    FStartup.Step(QStringLiteral("SRTM"), [&] { FRegistry.CreateIn(QStringLiteral("SRTM")); });
    FStartup.Step(QStringLiteral("Dialogs"), [] {});
    FStartup.Step(QStringLiteral("Status bars"), [] {});
    FStartup.Step(QStringLiteral("MRU"), [&] { LoadRecentFiles(); });
    FStartup.Step(QStringLiteral("GUI settings"), [&] {
      Commands().Replay->AniMode = 2;
      setAcceptDrops(true);
    });
    for (const QString& step : {QStringLiteral("Points load"), QStringLiteral("Maps load")})
      FStartup.Step(step, [&] { FRegistry.LoadIn(step); });
    FStartup.Step(
        QStringLiteral("Tiles load"),
        [&] {
          FRegistry.LoadIn(QStringLiteral("VM2 load"));
          FStartup.Log(QStringLiteral("VM2 load"));
          FRegistry.LoadIn(QStringLiteral("Tiles load"));
        },
        QStringLiteral("VM2 load"));
    for (const QString& step : {QStringLiteral("Airspace load"), QStringLiteral("Wind load"), QStringLiteral("Polar load")})
      FStartup.Step(step, [&] { FRegistry.LoadIn(step); });
    CheckAirspaceUpdates(*this, Commands().Airspace->Container(), FSettings);
    FStartup.Step(QStringLiteral("Timer"), [&] {
      if (FSplash) FSplash->ShowStatus(0, QString());
      Commands().Flights->SetupReloadTimer();
    });
  } catch (...) {
    // Anything else ends the guarded block; start-up goes on.
  }
  FStartup.Step(QStringLiteral("Releasing resources"), [&] {
    delete FSplash;
    FSplash = nullptr;
  });
  FStartup.Step(QStringLiteral("SPDB"), [&] {
    PostMainMessage(this, UM_UPDATEZOOMBOX);
    PostMainMessage(this, UM_POSTSTARTUP);
    Commands().Maps->UpdateViewActions();
  });
  // A desktop without a taskbar progress display is no failure.
  FStartup.Step(QString(), [] { InitTaskbarProgress(); }, QStringLiteral("Status bars"));
  FStartup.Step(QStringLiteral("Update"), [&] {
    if (TFileCommands::StartupUpdateCheckWanted()) Commands().File->GetQzVer(false);
  });
  FStartup.Step(QStringLiteral("Panel settings"), [&] {
    Panel(QStringLiteral("TwCockpitPanel"))->hide();
    Panel(QStringLiteral("TwFlightPicturesPanel"))->hide();
    LimitDocks();
    Panel(QStringLiteral("twCloud"))->setVisible(FSettings.VolantisCloudVisible);
  });
  FStartup.Step(QString(), [&] { AddHomeTiles(); }, QStringLiteral("Home screen"));
  FOlcDialog = new TOlcDialog(this, urls->GetValue(QStringLiteral("HOME")));
  FOlcDialog->hide();
  FStartup.Finish();
  SetStartupFinished(true);
  if (!FStartup.Problems().empty())
    ShowAlert(tr("Troubleshooting"),
              tr("Volantis encountered problems during startup. Please click here to let us know about it."),
              FEnv.ProblemAlertDurationMs, FEnv.ProblemAlertDelayMs,
              [this](TDesktopAlert& alert) {
                alert.CloseAlert();
                ShowStartupProblems();
              });
  if (FTermsPending) {
    // The terms of use come about a second after start-up, from the event loop.
    FTermsTimer = FEnv.Timers();
    FTermsTimer->SetInterval(FEnv.TermsDelayMs);
    FTermsTimer->OnTimer = [this] {
      FTermsTimer->SetEnabled(false);
      if (ApplicationClosing()) return;
      const bool accepted = FEnv.AskTerms ? FEnv.AskTerms() : TEulaForm(this).exec() == QDialog::Accepted;
      if (!accepted) {
        // The program ends at once and writes nothing.
        if (FEnv.ExitProcess)
          FEnv.ExitProcess(0);
        else
          ::_exit(0);
        return;
      }
      FTermsPending = false;
      FSettings.FixBits |= kFixEula;
      FSettings.EulaChecked = true;
      SaveSettings(false);
    };
    FTermsTimer->SetEnabled(true);
  }
}

bool TMainForm::SaveSettings(bool shuttingDown) {
  if (!FEnv.Setting) return true;
  try {
    FEnv.Setting->Save();
    return true;
  } catch (const EAppError& error) {
    // The store keeps its old file whole; the user learns that the options
    // of this run were not kept: in the status area while the program runs,
    // in one message when it ends (the window is gone by then).
    LogException(this, error.Message());
    if (shuttingDown)
      PromptTell(TPromptKind::Error, error.Message());
    else
      ShowStatus(error.Message());
    return false;
  }
}

void TMainForm::StartLibraryLogs() {
  // The library's own log lines and its HTTP traffic (clouddll.log, which a
  // problem report attaches) go to the program's logs folder.
  // The library joins file names to the folder as they stand.
  const QString logs = GetLogsDir() + QLatin1Char('/');
  TCAppLog::SetLogFolder(logs);
  TCWebState::SetLogFile(logs + QStringLiteral("clouddll.log"));
  SetLogLevel(2);
  TCAppLog::SetLevel(2);
  TCWebState::SetCurrentConnection(2);
  FLibraryLogsOpen = true;
}

void TMainForm::InstallPictureHints() {
  TPictureHintHooks& hooks = PictureHints();
  hooks.Show = [this](const QPoint& globalPos, const QString& text, const QStringList& pages) {
    if (!FHint) return;
    FHint->CancelHint();
    const QScreen* screen = QGuiApplication::screenAt(globalPos);
    const int maxWidth = screen ? std::max(screen->availableGeometry().width() / 3, 100) : 400;
    QRect rect = FHint->CalcHintRect(maxWidth, text);
    // Below the pointer, like the tool tips.
    rect.moveTopLeft(globalPos + QPoint(0, 20));
    FHint->Pages() = pages;
    FHint->ActivateHint(rect, text);
  };
  hooks.CancelText = [this] {
    if (FHint && !FHint->PictureMode()) FHint->CancelHint();
  };
  // The wheel pages a picture hint instead of zooming while one shows.
  hooks.Page = [this](bool next) {
    if (!FHint || !FHint->PictureMode()) return false;
    if (next)
      FHint->NextPage();
    else
      FHint->PrevPage();
    return true;
  };
  FPictureHintsInstalled = true;
}

void TMainForm::RemovePictureHints() {
  if (FPictureHintsInstalled) PictureHints() = {};
  FPictureHintsInstalled = false;
}

void TMainForm::ApplySettingsToModules() {
  InstallModuleSettings(FSettings);
  FFlightContainer->ApplySettings(FlightSettings());
}

void TMainForm::RecordStartupProblem(const QString& stepName, const QString& message) {
  FStartup.RecordProblem(stepName, message);
}

void TMainForm::ShowStartupProblems() {
  FLastProblemReport = FStartup.JoinedReports();
  if (FEnv.ShowReport) FEnv.ShowReport(tr("Volantis encountered problems during startup"), FLastProblemReport);
}

void TMainForm::RequestUpdate(std::function<void()> action) { FEnv.UpdateAction = std::move(action); }

void TMainForm::AddHomeTiles() {
  FHomePanel = new QWidget(FMdiArea);
  FHomePanel->setObjectName(QStringLiteral("HomePanel"));
  FHomePanel->setGeometry(FMdiArea->rect());
  new TFollowSize(FMdiArea, FHomePanel);
  FHome = new THomeScreen(FHomePanel, [this](const QString& path) { OpenFiles(JoinOpenList({path}), true); },
                          FEnv.Timers(), FEnv.Timers());
  FillHomeTiles();
  FHomePanel->setVisible(FMdiArea->subWindowList().isEmpty());
}

void TMainForm::FillHomeTiles() {
  if (!FHome) return;
  // The fixed tiles and the recent files are one group, rebuilt together.
  FHome->RemoveItems(0);
  FHome->AddItem(tr("Open a file"), QString(), QStringLiteral("HOMEOPENJPG"), 0,
                 [this](void*) { Commands().File->OpenFileCommand(); });
  // The tiles whose windows other parts install are disabled until then
  // (UpdateInstalledEntries); each names the dialog it needs.
  const auto hooked = [this](const QString& title, const char* picture, const char* needs, std::function<void()> run) {
    THomeScreenItem* tile =
        FHome->AddItem(title, QString(), QString::fromLatin1(picture), 0, [run = std::move(run)](void*) { run(); });
    tile->setProperty("needs", QString::fromLatin1(needs));
  };
  hooked(QStringLiteral("Volantis Cloud"), "HOMECLOUDJPG", "CloudPanel", [this] {
    if (Dialogs.CloudPanel) Dialogs.CloudPanel();
  });
  hooked(QStringLiteral("Ridgepost"), "HOMERPJPG", "CompetitionWelcome", [this] {
    if (Dialogs.CompetitionWelcome) Dialogs.CompetitionWelcome();
  });
  FHome->AddItem(tr("My Waypoints and Tasks"), QString(), QStringLiteral("HOMEWPTASKJPG"), 0, [this](void*) {
    if (QAction* my = Action(QStringLiteral("ActionEditWpRte"))) my->trigger();
  });
  hooked(QStringLiteral("Top Meteo"), "HOMETOPMETEOJPG", "WeatherManager", [this] { Commands().Weather->WeatherManagerCommand(0); });
  hooked(QStringLiteral("SkySight"), "HOMESKYSJPG", "WeatherManager", [this] { Commands().Weather->WeatherManagerCommand(1); });
  for (const QString& path : FRecentFiles)
    if (QFileInfo(path).isFile()) FHome->AddItem(QFileInfo(path).fileName(), path, HomePictureFor(path), 0);
  UpdateInstalledEntries();
  FHome->UpdateLayout();
}

void TMainForm::LoadRecentFiles() {
  QSettings& store = Store();
  store.beginGroup(kRecentGroup);
  QStringList keys = store.childKeys();
  // Numbered entries in numeric order ("F10" after "F9").
  std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) {
    return a.mid(1).toInt() < b.mid(1).toInt();
  });
  QStringList kept;
  for (const QString& key : keys) {
    const QString path = store.value(key).toString();
    // Only absolute names of files that still exist stay in the list.
    if (QDir::isAbsolutePath(path) && QFileInfo(path).isFile() && !kept.contains(path))
      kept << path;
    else
      store.remove(key);
  }
  store.endGroup();
  FRecentFiles = kept.mid(0, kMaxRecentFiles);
  Commands().File->UpdateRecentMenu();
}

void TMainForm::SaveRecentFiles() {
  QSettings& store = Store();
  store.remove(kRecentGroup);
  store.beginGroup(kRecentGroup);
  for (int i = 0; i < FRecentFiles.size(); ++i) store.setValue(QStringLiteral("F%1").arg(i + 1), FRecentFiles[i]);
  store.endGroup();
  store.sync();
}

void TMainForm::SavePoints() {
  if (!FWps) return;
  // A stable file: waypoints by name, tasks by id, nothing selected.
  FWps->SortBy(0, 1);
  FWps->UnselectAll();
  if (FRtes) {
    FRtes->SortBy(3, 1);
    FRtes->UnselectAll();
  }
  QDir().mkpath(QFileInfo(GetPointsJsonPath()).absolutePath());
  if (!TQzpJSON::SaveToFile(*FWps, GetPointsJsonPath()))
    throw EAppError(tr("Cannot write %1").arg(GetPointsJsonPath()));
}

TMainForm::~TMainForm() {
  SetMapDataFailureSink({});
  if (&MainWindow() == this) SetMainWindow(nullptr);
  // Docks are hidden while the window is taken apart: their signals must not
  // reach this window's handlers any more.
  for (QDockWidget* dock : findChildren<QDockWidget*>()) disconnect(dock, nullptr, this, nullptr);
  if (FEnv.FullLifeCycle) {
    FormDestroy();
    return;
  }
  // Early in the destruction: refresh work and the background workers stop
  // handing results to the window at once.
  SetApplicationClosing(true);
  // The placement is written while the window is still whole.
  delete FRegForm;
  FRegForm = nullptr;
  for (const QString& f : ShutDownModules()) qWarning("%s", qPrintable(f));
}

QStringList TMainForm::ShutDownModules() {
  // Every worker ends before any container goes; windows go before the
  // containers they show (flight windows unregister from theirs); then each
  // container saves and is freed.
  QStringList failures = FRegistry.StopWorkers();
  for (QMdiSubWindow* w : FMdiArea->subWindowList()) delete w;
  failures += FRegistry.SaveAll();
  failures += FRegistry.FreeAll();
  if (MapPainters().Of(mlWaypoints) == FWaypointPainter.get()) MapPainters().Painters[mlWaypoints] = nullptr;
  return failures;
}

void TMainForm::RegisterContainerModules() {
  FRegistry.Add(Commands().Maps->VectorMapsModule());
  FRegistry.Add(Commands().Maps->TilesModule());
  FRegistry.Add(Commands().Maps->RasterMapsModule());
  FRegistry.Add(Commands().Airspace->AirspaceModule());
  FRegistry.Add(Commands().Flights->PolarsModule());
  // The page settings; a window without the start-up steps keeps them unsaved.
  TShellModule pages = Commands().File->PageSettingsModule();
  if (!FEnv.FullLifeCycle) pages.Save = {};
  FRegistry.Add(std::move(pages));
}

void TMainForm::FormDestroy() {
  if (FDestroyed) return;
  FDestroyed = true;
  // The hints stop before the hint window goes.
  delete findChild<TAppHints*>(QString(), Qt::FindDirectChildrenOnly);
  RemovePictureHints();
  // Refresh messages still queued and background loops do nothing from here.
  SetApplicationClosing(true);
  auto update = std::make_shared<TOnceAction>(FEnv.UpdateAction);
  // The watchdog's time starts before the saving, so slow saving counts.
  auto watchdog = std::make_unique<TForceCloseThread>(FEnv.WatchdogMs, update, FEnv.ExitProcess);
  watchdog->start();
  try {
    SaveToolbarStates();
    delete FRegForm;
    FRegForm = nullptr;
    for (const QString& f : ShutDownModules()) LogException(this, f);
    SaveRecentFiles();
    delete FHome;
    FHome = nullptr;
  } catch (const std::exception& e) {
    LogException(this, QString::fromUtf8(e.what()));
  }
  // The traffic log is the process's: a later window (a test) opens its own.
  if (FLibraryLogsOpen) TCWebState::SetLogFile(QString());
  watchdog.reset();
  try {
    update->Run();
  } catch (const std::exception& e) {
    LogException(this, QStringLiteral("Update: %1").arg(QString::fromUtf8(e.what())));
  } catch (...) {
    LogException(this, QStringLiteral("Update: the update action failed"));
  }
}

// --- Flight files: save as IGC or .igcx, security validation, integrity server

void TMainForm::createMenus() {
  const auto topMenu = [this](const QString& title, const char* name) {
    QMenu* menu = menuBar()->addMenu(title);
    menu->setObjectName(QLatin1String(name));
    return menu;
  };
  QMenu* file = topMenu(tr("&File"), "FileMenu");
  Commands().File->AddOpenCommands(file);
  Commands().Contest->AddOpenCompetitionCommand(file);
  Commands().Flights->AddFlightFileCommands(file);
  Commands().Flights->AddFlightFileDialogs(file);
  AddCloudCommands(*this, file);
  file->addSeparator();
  QAction* quit = file->addAction(tr("E&xit"));
  quit->setObjectName(QStringLiteral("FileExit"));
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, this, &QWidget::close);

  QMenu* view = topMenu(tr("&View"), "ViewMenu");
  Commands().Flights->AddFlightPageCommands(view);
  Commands().Weather->AddWeatherViewCommands(view);
  Commands().Flights->AddFlightPropertiesCommands();

  QMenu* tools = topMenu(tr("&Tools"), "ToolsMenu");
  Commands().Flights->AddPolarCommands(tools);
  Commands().Airspace->AddAirspaceCommands(tools);
  Commands().WpTask->InstallServices();
  Commands().Maps->AddVectorMapCommands(tools);

  QMenu* window = topMenu(tr("&Window"), "WindowMenu");
  Commands().File->AddMapWindowCommands(window);

  QMenu* help = topMenu(tr("&Help"), "HelpMenu");
  Commands().Tools->AddTroubleshooting(help);
  AddShellCommands(file, view, tools, window, help);
  Commands().Maps->AddMouseModeCommands(view);
  Commands().WpTask->AddNewMenu(file);
  Commands().File->AddPeripheryCommands(file, window, help);
  Commands().Tools->AddDeveloperCommands();
  Commands().Replay->AddReplayCommands(tools);
  Commands().Flights->AddFlightViewCommands(view);
  Commands().WpTask->AddWpTaskCommands();
  Commands().Flights->AddOptimizationPanel();
  Commands().Contest->AddContestCommands();
  Commands().Flights->Install3dViewHooks();
  Commands().Flights->AddUploadCommands();
  Commands().Tools->AddAboutCommand(help);
}

// --- Messages

bool TMainForm::event(QEvent* e) {
  if (MainMessageOf(e->type()) >= 0) {
    HandleMessage(static_cast<const TMainEvent&>(*e));
    return true;
  }
  if (e->type() == QEvent::StatusTip && FPanels) {
    // The status part of the hint under the pointer.
    FPanels->SetText(4, static_cast<QStatusTipEvent*>(e)->tip());
    return true;
  }
  return QMainWindow::event(e);
}

void TMainForm::HandleMessage(const TMainEvent& e) {
  switch (e.Message()) {
    case UM_POSTSTARTUP: UMPostStartup(); break;
    case UM_CHILDACTIVATED: UMChildActivated(); break;
    case UM_UPDATEACTIONS: UpdateToolbars(); break;
    case UM_REFRESHMAPS: UMRefreshMaps(); break;
    case UM_REFRESHGRAPHS: UMRefreshGraphs(); break;
    case UM_REFRESHFLIGHTS: UMRefreshFlights(e.LParam()); break;
    case UM_WAYPOINTSCHANGED: UMWaypointsChanged(e.WParam(), e.LParam()); break;
    case UM_STATUSPROGRESS1: UMStatusProgress(0); break;
    case UM_STATUSPROGRESS2: UMStatusProgress(1); break;
    case UM_STATUSPROGRESS3: UMStatusProgress(2); break;
    case UM_WEATHERPROGRESS: UMWeatherProgress(e.WParam(), e.LParam()); break;
    default:
      // The subsystems' messages go to the handler their module registered;
      // the others belong to windows and services not in the program yet and
      // are taken and dropped.
      if (const auto handler = FMessageHandlers.find(e.Message()); handler != FMessageHandlers.end())
        handler->second(e);
      break;
  }
}

void TMainForm::OnMessage(TMainMessage message, std::function<void(const TMainEvent&)> handler) {
  FMessageHandlers[message] = std::move(handler);
}

template <class T>
QList<T*> TMainForm::ChildrenOf(bool all) const {
  QList<T*> found;
  const QList<QMdiSubWindow*> windows =
      all ? FMdiArea->subWindowList() : QList<QMdiSubWindow*>{CurrentChild(FMdiArea)};
  for (QMdiSubWindow* w : windows)
    if (w)
      if (auto* child = dynamic_cast<T*>(w->widget())) found.append(child);
  return found;
}

void TMainForm::UMPostStartup() {
  if (FRegisterAssociations) TFileAssociations(QCoreApplication::applicationFilePath()).RegisterMissing();
  // The panel commands show the stored choices.
  const std::pair<const char*, bool> panels[] = {{"ActionViewParam", FSettings.FltParamVisible},
                                                 {"ActionViewLegend", FSettings.LegendVisible},
                                                 {"ActionViewInstruments", FSettings.InstrumentsVisible},
                                                 {"ActionViewPhotos", FSettings.PhotosPanelVisible},
                                                 {"ActionViewVolantisCloud", FSettings.VolantisCloudVisible}};
  for (const auto& [name, checked] : panels)
    if (QAction* a = Action(QString::fromLatin1(name))) a->setChecked(checked);
  OpenFiles(JoinOpenList(FParams), true);
  Q_EMIT PostStartupDone();
}

void TMainForm::UMRefreshMaps() {
  if (ApplicationClosing()) return;
  QCoreApplication::removePostedEvents(this, MainMessageType(UM_REFRESHMAPS));
  Commands().Maps->UpdateViewActions();
  // The display settings as the options left them: vector map, airspace,
  // print preview.
  Commands().Maps->ApplyDisplaySettings();
  if (TAirspaceContainer* airspace = ActiveAirspaceContainer())
    airspace->Styles = TAirspaceStyles(FSettings.AsOptionsExt2);
  if (TPreviewer* preview = Commands().File->Previewer()) {
    preview->SetOptionsFromSettings(true);
    preview->UpdatePreview();
  }
  // Flight windows keep their own copy of the display settings.
  for (IFlightChild* flight : ChildrenOf<IFlightChild>(FSettings.RefreshAll)) flight->ApplyDisplaySettings();
  // A waypoints window shows or hides its weather panel in its RedrawMap.
  for (IMapChild* map : ChildrenOf<IMapChild>(FSettings.RefreshAll))
    if (!map->MapButtonHeld()) map->RedrawMap();
  if (auto* dialog = dynamic_cast<ISmallMapDialog*>(QApplication::activeModalWidget())) dialog->RenewSmallMap();
  Q_EMIT MapsRefreshed();
}

void TMainForm::UMRefreshGraphs() {
  if (ApplicationClosing()) return;
  Commands().Maps->UpdateViewActions();
  for (IFlightChild* flight : ChildrenOf<IFlightChild>(FSettings.RefreshAll)) flight->RefreshGraphs();
  Q_EMIT GraphsRefreshed();
}

void TMainForm::UMRefreshFlights(intptr_t flags) {
  if (ApplicationClosing()) return;
  QCoreApplication::removePostedEvents(this, MainMessageType(UM_REFRESHFLIGHTS));
  flags = TakeRefreshFlightsFlags(this, flags);
  Commands().Maps->UpdateViewActions();
  for (IFlightChild* flight : ChildrenOf<IFlightChild>(FSettings.RefreshAll)) flight->Refresh3D(flags);
  Q_EMIT FlightsRefreshed(flags);
}

void TMainForm::UMWaypointsChanged(intptr_t wParam, intptr_t lParam) {
  if (lParam == 0) PostMainMessage(this, UM_REFRESHMAPS);
  for (QMdiSubWindow* w : FMdiArea->subWindowList())
    if (w->widget() && dynamic_cast<IMapChild*>(w->widget()))
      QCoreApplication::postEvent(w->widget(), new TMainEvent(UM_WAYPOINTSCHANGED, wParam, lParam));
}

void TMainForm::UMChildActivated() {
  // A maximised child lays itself out again in Qt's MDI area; the toolbars,
  // panels and commands that depend on the active child are the frame's work.
  UpdateChildStatus();
  UpdateToolbars();
  Commands().Flights->UpdateCockpitPanel();
  Commands().Flights->UpdatePhotosPanel();
  Commands().Maps->UpdateZoomBox();
}

void TMainForm::UpdateChildStatus() {
  // The pointer read-out belongs to the window it was taken in.
  QMdiSubWindow* active = CurrentChild(FMdiArea);
  if (active != FStatusChild) statusBar()->clearMessage();
  FStatusChild = active;
  // The waypoint counter shows only with a waypoints window.
  auto* wp = active ? qobject_cast<TWpTaskWin*>(active->widget()) : nullptr;
  if (wp) wp->UpdateStatusText();
  if (auto* counter = statusBar()->findChild<QLabel*>(QStringLiteral("WpSelectionPanel"))) counter->setVisible(wp);
}

TMapForm* TMainForm::NewMapWindow() {
  auto* map = new TMapForm(FSettings);
  map->FOnProgress = [this](QObject* sender, int percent, const QString& text) { ShowProgress(sender, percent, text); };
  map->setAttribute(Qt::WA_DeleteOnClose);
  FMdiArea->addSubWindow(map)->show();
  map->SetView(kMapView);
  return map;
}

// --- Opening files

bool TMainForm::OpenFiles(const QString& list, bool addToRecent) {
  const bool opened = FOpener.OpenFiles(list, addToRecent);
  setWindowTitle(windowTitle());
  return opened;
}

bool TMainForm::OpenFileList(const QStringList& names, bool addToRecent) {
  return OpenFiles(JoinOpenList(names), addToRecent);
}

void TMainForm::BringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TMainForm::HandOver(const QStringList& params) {
  BringToFront();
  OpenFiles(JoinOpenList(params), true);
}

TOpenResult TMainForm::OpenFlight(const QString& path) {
  TFlight* flight = FFlightContainer->Open(path, -1);
  if (!flight) return TOpenResult::Failed;
  if (!FCurrentFlightWindow) FCurrentFlightWindow = NewFlightWindow();
  FCurrentFlightWindow->AddFlight(flight);
  return TOpenResult::Opened;
}

TOpenResult TMainForm::AddVectorMap(const QString& path) { return Commands().Maps->AddVectorMap(path); }

TOpenResult TMainForm::OpenCompetition(const QString& path) { return Commands().Contest->OpenCompetition(path); }
TOpenResult TMainForm::AddRasterMap(const QString& path) { return Commands().Maps->AddRasterMap(path); }

TFlightWin* TMainForm::NewFlightWindow() {
  auto* window = new TFlightWin(FFlightContainer.get(), FSettings);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->OnRecentFile = [this](const QString& name) { AddRecentFile(name); };
  window->OnOtherFiles = [this](const QStringList& names) { OpenFiles(JoinOpenList(names), true); };
  FMdiArea->addSubWindow(window)->showMaximized();
  return window;
}

// Commands act on the area's current window. Its "active" window is null
// whenever the main window itself is not active (a dialog or a floating
// toolbar has the focus), which would disable every command meanwhile.
QMdiSubWindow* TMainForm::CurrentChild(const QMdiArea* area) {
  QMdiSubWindow* w = area->currentSubWindow();
  if (!w && !area->subWindowList().isEmpty()) w = area->subWindowList().last();
  return w;
}

TFlightWin* TMainForm::ActiveFlightWindow() const {
  QMdiSubWindow* w = CurrentChild(FMdiArea);
  return w ? qobject_cast<TFlightWin*>(w->widget()) : nullptr;
}

void TMainForm::SetFlightTarget(TFlightWin* window) { FCurrentFlightWindow = window; }

void TMainForm::FinishOpening(const TOpenSummary& summary) {
  if (summary.rasterMapsAdded) Commands().Maps->ShowRasterMapDialog();
  if (summary.flightsOpened && FCurrentFlightWindow) FCurrentFlightWindow->UpdateFlights();
  // The next batch of files opens in a window of its own.
  FCurrentFlightWindow = nullptr;
  Commands().Airspace->ShowPendingAirspaceDialog(summary.airspaceAdded);
  if (summary.vectorMapsAdded) Commands().Maps->ShowVectorMapDialog();
}

void TMainForm::TrackFileEvent(const QString& action) {
  if (OnUsageEvent) OnUsageEvent(QStringLiteral("main_menu"), QStringLiteral("file"), action);
}

void TMainForm::AddRecentFile(const QString& path) {
  FRecentFiles.removeAll(path);
  FRecentFiles.prepend(path);
  while (FRecentFiles.size() > kMaxRecentFiles) FRecentFiles.removeLast();
  Commands().File->UpdateRecentMenu();
  FillHomeTiles();
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
  if (DropFlightRows(e, false)) return;
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
  if (DropFlightRows(e, true)) return;
  QStringList names;
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile()) names.append(url.toLocalFile());
  if (names.isEmpty()) return;
  e->acceptProposedAction();
  BringToFront();
  // Dropped flights open in a new flight window.
  FCurrentFlightWindow = nullptr;
  OpenFiles(JoinOpenList(names), true);
}

// --- Flight rows dragged from a flight window's parameter list onto the main window

QStringList TMainForm::DroppedRowFlights(const QObject* source, const QMimeData* data) {
  return Commands().Contest->DroppedRowFlights(source, data);
}

bool TMainForm::DropFlightRows(QDropEvent* e, bool drop) {
  if (DropCloudRows(*this, e->source(), e->mimeData(), drop)) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
    return true;
  }
  auto* rows = qobject_cast<TParamListView*>(e->source());
  if (!rows && e->mimeData()->hasFormat(QString::fromLatin1(kDayRowsFormat)) && e->source()) {
    // A competition's day rows: their flights in one new flight window.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (drop) {
      const QStringList files = DroppedRowFlights(e->source(), e->mimeData());
      FCurrentFlightWindow = nullptr;
      if (!files.isEmpty()) OpenFileList(files, false);
      for (const QString& f : files) QFile::remove(f);
    }
    return true;
  }
  if (!rows) return false;
  e->setDropAction(Qt::CopyAction);
  e->accept();
  if (drop) OpenDroppedFlightRows(*rows);
  return true;
}

TFlightWin* TMainForm::OpenDroppedFlightRows(TParamListView& rows) {
  const std::vector<TFlight*> flights = rows.SelectedFlights();
  if (flights.empty()) return nullptr;
  // A new window with the selected flights; the source keeps them too.
  FCurrentFlightWindow = nullptr;
  TFlightWin* window = NewFlightWindow();
  for (TFlight* f : flights) window->AddFlight(f);
  window->UpdateFlights();
  return window;
}

// --- Closing

void TMainForm::closeEvent(QCloseEvent* e) {
  bool ask = FSettings.CheckExit;
  const int answer =
      ask ? PromptAskDontShow(TPromptKind::Confirmation, tr("Do you really want to exit Volantis?"), pbYes | pbNo,
                              mrYes, ask)
          : mrYes;
  FSettings.CheckExit = ask;
  if (answer != mrYes) {
    e->ignore();
    return;
  }
  // Every question comes before anything closes, the last child first: a
  // cancel leaves the program and all its windows as they were.
  const QList<QMdiSubWindow*> children = FMdiArea->subWindowList();
  QList<QPointer<QWidget>> answered;
  const auto callOff = [&answered] {
    for (const QPointer<QWidget>& w : answered)
      if (auto* c = dynamic_cast<IClosingChild*>(w.data())) c->CloseCancelled();
  };
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    auto* child = dynamic_cast<IClosingChild*>((*it)->widget());
    if (!child) continue;
    if (!child->QueryClose()) {
      callOff();
      e->ignore();
      return;
    }
    answered << QPointer<QWidget>((*it)->widget());
  }
  hide();
  // A child may still refuse (a competition whose save question was
  // cancelled) and keeps the program open with it.
  bool refused = false;
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (!(*it)->close()) refused = true;
  if (refused) {
    callOff();
    show();
    setAcceptDrops(true);
    e->ignore();
    return;
  }
  setAcceptDrops(false);
  e->accept();
}

// --- The window's services for the windows it shows

QWidget* TMainForm::Window() const { return const_cast<TMainForm*>(this); }
QMdiSubWindow* TMainForm::ActiveChild() const { return CurrentChild(FMdiArea); }
QStatusBar* TMainForm::StatusBar() const { return statusBar(); }
void TMainForm::ShowStatus(const QString& text) { statusBar()->showMessage(text); }
IPrompt* TMainForm::Prompt() const { return CurrentPrompt(); }
TSettingValues* TMainForm::Settings() const { return &FSettings; }
QSettings* TMainForm::SettingsStore() { return &Store(); }
TRteContainer* TMainForm::Routes() const { return FRtes.get(); }
TAirspaceContainer* TMainForm::AirspaceContainer() const { return FCommands->Airspace->Container(); }
TFlightContainer* TMainForm::Flights() const { return FFlightContainer.get(); }
TPolarList* TMainForm::PolarList() const { return FCommands->Flights->Polars(); }

void TMainForm::Notify(const QString& header, const QString& message, int durationMs, std::function<void()> click) {
  if (!click) {
    ShowAlert(header, message, durationMs);
    return;
  }
  ShowAlert(header, message, durationMs, 0, [click = std::move(click)](TDesktopAlert& alert) {
    alert.CloseAlert();
    click();
  });
}

void TMainForm::Post(TMainMessage message, intptr_t wParam, intptr_t lParam) {
  PostMainMessage(this, message, wParam, lParam);
}

// --- Notifications and progress

TDesktopAlert* TMainForm::ShowAlert(const QString& header, const QString& message, int durationMs, int delayMs,
                                    TAlertHandler click, const QVariant& data, TAlertHandler close) {
  auto* alert = new TDesktopAlert(this, header, message, FEnv.Timers);
  const auto freeAlert = [](TDesktopAlert& a) {
    a.Data = QVariant();
    a.deleteLater();
  };
  if (!click) {
    alert->SetDuration(5000);
    alert->OnClick = [this](TDesktopAlert& a) {
      a.CloseAlert();
      activateWindow();
    };
    alert->OnClose = freeAlert;
  } else {
    alert->SetDuration(60000);
    alert->OnClick = std::move(click);
    alert->OnClose = close ? std::move(close) : TAlertHandler(freeAlert);
  }
  if (durationMs != 0) alert->SetDuration(durationMs);
  alert->Data = data;
  alert->ShowAfter(delayMs);
  return alert;
}

void TMainForm::ShowProgress(const void*, int percent, const QString& text) {
  // A playing replay owns the status bar.
  if (Commands().Replay->AniMode == 0) return;
  FPanels->SetText(4, text);
  FPanels->SetGauge(3, std::min(percent, 100));
}

void TMainForm::QueueStatus(int producer, TMainMessage message, int percent, const QString& text) {
  {
    std::lock_guard<std::mutex> lock(FPending->Lock);
    FPending->Text[producer] = text;
    FPending->Percent[producer] = std::min(percent, 100);
    // One message waits at a time; its handler takes the latest values.
    if (FPending->Posted[producer]) return;
    FPending->Posted[producer] = true;
  }
  QCoreApplication::postEvent(this, new TMainEvent(message, std::min(percent, 100), 0));
}

void TMainForm::SrtmProgress(int percent, const QString& text) { QueueStatus(0, UM_STATUSPROGRESS1, percent, text); }
void TMainForm::AirspaceProgress(int percent, const QString& text) {
  QueueStatus(1, UM_STATUSPROGRESS2, percent, text);
}
void TMainForm::Vm2DownloadProgress(int percent, const QString& text) {
  QueueStatus(2, UM_STATUSPROGRESS3, percent, text);
  SetTaskbarProgressValue(percent, 100);
}

void TMainForm::UMStatusProgress(int producer) {
  QString text;
  int percent = 0;
  {
    std::lock_guard<std::mutex> lock(FPending->Lock);
    text = FPending->Text[producer];
    percent = FPending->Percent[producer];
    FPending->Posted[producer] = false;
  }
  const int panel = producer == 2 ? 6 : 5;
  if (producer == 1)
    FPanels->SetText(panel, percent != 0 ? text : QStringLiteral(" "));
  else
    FPanels->SetText(panel, text.isEmpty() ? QStringLiteral(" ") : text);
  FPanels->SetGauge(panel, percent);
}

void TMainForm::UMWeatherProgress(intptr_t wParam, intptr_t lParam) {
  const TWeatherProgress p = DecodeWeatherProgress(wParam, lParam);
  const qint64 now = TickMs();
  if (p.Overall < 100 && now - FLastWeatherTick <= 25) return;
  try {
    if (p.Quarter > 0) {
      if (p.Overall >= 98) {
        FPanels->SetText(6, QStringLiteral(" "));
        FPanels->SetGauge(6, 0);
      } else {
        FPanels->SetText(6, tr("Loading weather ..."));
        FPanels->SetGauge(6, p.Overall);
      }
    }
    if (OnWeatherManagerProgress) OnWeatherManagerProgress(p.Overall, p.Area, p.Day);
  } catch (...) {
    // a progress report is only shown; the next one shows it again
  }
  FLastWeatherTick = now;
}
