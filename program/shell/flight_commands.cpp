// The flight commands: flight files, the Flight menu's dialogs and the
// flight properties with the photo strip, the polars, the reload of growing
// flight files.
#include "shell/flight_commands.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>

#include "competitionviews/pilot_editor.h"
#include "competitionviews/pilot_list_frame.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/cthread.h"
#include "core/file_opener.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "flights/find_cache.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flights/flight_pics.h"
#include "flights/flight_settings.h"
#include "flights/igc_validation.h"
#include "flights/igcx_writer.h"
#include "flights/polar.h"
#include "flightviews/flight_dialogs.h"
#include "flightviews/flight_find_dialog.h"
#include "flightviews/flight_menu.h"
#include "flightviews/flight_win.h"
#include "flightviews/instruments.h"
#include "flightviews/open_flight_dialog.h"
#include "flightviews/param_list.h"
#include "flightviews/pictures_panel.h"
#include "flightviews/polar_dialog.h"
#include "flightviews/prop_dialog.h"
#include "flightviews/res_pic_dlg.h"
#include "flightviews/thumb_loader.h"
#include "planning/header_band.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "widgets/interval_timer.h"

namespace {

// Loaders made while this window lives report to it; the window's
// destruction (its children go last, after the flights) ends that.
class TPhotoMessagesScope final : public QObject {
 public:
  // Parented to the window, so Qt deletes the scope together with the window; until then the
  // thumbnail loader factory makes TPicturesPanelThumbLoader objects, and the window is their main
  // receiver.
  explicit TPhotoMessagesScope(QObject* window) : QObject(window), FWindow(window) {
    TPicturesPanelThumbLoader::SetMainReceiver(window);
    SetThumbLoaderFactory([](TFlightPics& pics) { return std::make_unique<TPicturesPanelThumbLoader>(pics); });
  }
  // Clears the receiver and factory only while they still belong to this window. A scope made
  // later for another window has already replaced them, and its registration is left untouched.
  ~TPhotoMessagesScope() override {
    if (TPicturesPanelThumbLoader::MainReceiver() != FWindow) return;
    TPicturesPanelThumbLoader::SetMainReceiver(nullptr);
    SetThumbLoaderFactory({});
  }

 private:
  // Compared with the current receiver in the destructor; it is never dereferenced.
  QObject* FWindow;
};

}  // namespace

// PilotEditor starts as EditPersonalPilot. The UM_OPTIMIZEPANEL handler ignores the message's
// parameter and uses whichever flight window is active when the message is handled.
TFlightCommands::TFlightCommands(TMainForm& main) : TCommandModule(main), PilotEditor(EditPersonalPilot) {
  OnMessage(UM_PHOTOSCHANGED, [this](const TMainEvent& e) { UMPhotosChanged(e.WParam()); });
  OnMessage(UM_FLIGHTCHANGED, [this](const TMainEvent& e) { UMFlightChanged(e.WParam()); });
  OnMessage(UM_OPTIMIZEPANEL, [this](const TMainEvent&) { UMOptimizePanel(ActiveFlightWindow()); });
}

TFlightCommands::~TFlightCommands() = default;

// Refreshes only the optimisation dock; the other panels are updated by their own calls.
void TFlightCommands::UpdateActions() { UpdateOptimizationDock(); }

void TFlightCommands::AddPolarCommands(QMenu* tools) {
  QAction* polars = tools->addAction(tr("Po&lars"));
  polars->setObjectName(QStringLiteral("EditPolars"));
  connect(polars, &QAction::triggered, this, &TFlightCommands::EditPolarsCommand);
}

// The name and the group are followed by four steps. The first creates the list and publishes it
// in ProgramFlightServices. The second loads it from the polar file. The third saves it when
// edited. The fourth unpublishes and frees it. The load step dereferences FPolars, so the creating
// step must have run before it.
TShellModule TFlightCommands::PolarsModule() {
  return {QStringLiteral("Polars"), QStringLiteral("Secondary Containers"), QStringLiteral("Polar load"),
          [this] {
            FPolars = std::make_unique<TPolarList>();
            ProgramFlightServices().Polars = FPolars.get();
          },
          [this] {
            try {
              FPolars->LoadFromFile(GetPolarFilePath());
            } catch (const EAppError& error) {
              // The polars read before the unreadable line stay.
              qWarning("Polars: %s", qPrintable(error.Message()));
            }
          },
          {},
          [this] {
            // An unedited list is what the file (or the built-in table) holds already.
            if (FPolars && FPolarsEdited) FPolars->SaveToFile(GetPolarFilePath());
          },
          [this] {
            // The services pointer is reset only while it still points at this list, so a list
            // published by other code stays in place.
            if (ProgramFlightServices().Polars == FPolars.get())
              ProgramFlightServices().Polars = TFlightServices::None().Polars;
            FPolars.reset();
          }};
}

// The validator is a function-local static, so the address published here stays valid for the
// whole run.
void TFlightCommands::AddFlightFileCommands(QMenu* file) {
  // The validator of opened flights; downloaded modules run only when known.
  static TFlightValidator validator;
  ProgramFlightServices().Validator = &validator;
  TValidationTrust& trust = TValidationTrust::Program();
  // Each non-empty line of the resource that does not start with '#' contributes its first 64
  // characters, the hex length of a SHA-256 digest. A line holding a digest followed by a file
  // name adds only the digest.
  QFile shipped(QStringLiteral(":/flights/validation_modules.sha256"));
  if (shipped.open(QIODevice::ReadOnly))
    while (!shipped.atEnd())
      if (const QByteArray line = shipped.readLine().trimmed(); !line.isEmpty() && !line.startsWith('#'))
        trust.AddKnownHash(line.left(64));
  // The stored value is comma-separated and empty parts are skipped: ",aa,,bb" yields aa and bb.
  const QStringList approved =
      Store().value(QStringLiteral("Settings/ApprovedValidationModules")).toString().split(u',', Qt::SkipEmptyParts);
  for (const QString& hex : approved) trust.AddKnownHash(hex.toLatin1());
  // Each approval rereads the stored list, so hashes approved earlier in this run are kept. The
  // new hash is appended and the list is written back.
  trust.OnApproved = [this](const QByteArray& hex) {
    QStringList list =
        Store().value(QStringLiteral("Settings/ApprovedValidationModules")).toString().split(u',', Qt::SkipEmptyParts);
    list << QString::fromLatin1(hex);
    Store().setValue(QStringLiteral("Settings/ApprovedValidationModules"), list.join(u','));
  };
  TResPicDlg::Install(FSettings, Window());
  StatHeaderColor() = static_cast<uint32_t>(FSettings.StatHeaderColor);

  QAction* saveFlight = file->addAction(tr("Save &Flight As..."));
  saveFlight->setObjectName(QStringLiteral("SaveFlightAs"));
  // Does nothing without an active flight or when the dialog is cancelled (empty path).
  connect(saveFlight, &QAction::triggered, this, [this] {
    TFlightWin* win = ActiveFlightWindow();
    TFlight* flight = win ? win->ActiveFlight() : nullptr;
    if (!flight) return;
    const QString path = QFileDialog::getSaveFileName(
        Window(), tr("Save Flight As"), flight->FilePath(),
        tr("IGC files (*.igc);;IGC files with photos (*.igcx)"));
    if (path.isEmpty()) return;
    try {
      FlightSettings().IgcXImageWidth = FSettings.IgcXImageWidth;
      FlightSettings().IgcXImageHeight = FSettings.IgcXImageHeight;
      // The extension test ignores case, so "track.IGCX" goes through the photo writer with
      // progress. Every other name, including one without an extension, goes through SaveToFile.
      if (path.endsWith(QLatin1String(".igcx"), Qt::CaseInsensitive))
        SaveFlightAsIgcx(*flight, path, [this](int percent, const QString& text) { Main.ShowProgress(&Main, percent, text); });
      else
        flight->SaveToFile(path);
    } catch (const EAppError& error) {
      // An error from either save is shown once; the save dialog does not reopen.
      PromptTell(TPromptKind::Error, error.Message());
    }
  });

  // A hidden command: starts or stops the flight-integrity server.
  auto* integrity = new QAction(Window());
  // ApplicationShortcut makes Shift+Alt+J fire in any window of the program. Adding the action to
  // Main makes the shortcut live even though no menu shows it.
  integrity->setObjectName(QStringLiteral("ToggleIntegrityServer"));
  integrity->setShortcut(QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_J));
  integrity->setShortcutContext(Qt::ApplicationShortcut);
  Main.addAction(integrity);
  // The same shortcut toggles: a running server is stopped and nothing is asked.
  connect(integrity, &QAction::triggered, this, [this] {
    if (FFlightContainer->IsIntegrityServerActive()) {
      FFlightContainer->StopIntegrityServer();
      Main.statusBar()->showMessage(tr("Flight-integrity server stopped"), 5000);
      return;
    }
    QString answer = QStringLiteral("80");
    // Cancelling the box answers its default text; an emptied box starts nothing.
    PromptInputQuery(tr("Activate tile server"), tr("Enter port"), answer);
    if (answer.trimmed().isEmpty()) return;
    // "port" listens on loopback; "address:port" where the user says.
    QString address = QStringLiteral("127.0.0.1");
    QString portText = answer.trimmed();
    // The last colon splits the text: "name:8080" gives address "name" and port 8080, while a bare
    // "8080" keeps the loopback address.
    if (const qsizetype colon = portText.lastIndexOf(u':'); colon >= 0) {
      address = portText.left(colon);
      portText = portText.mid(colon + 1);
    }
    bool ok = false;
    const int port = portText.toInt(&ok);
    QString error;
    // A non-number or a port outside 1..65535 leaves error empty, so the message names the typed
    // text. A start failure shows the server's own error text when it gives one.
    if (!ok || port <= 0 || port > 65535 ||
        !FFlightContainer->StartIntegrityServer(port, 300, GetDataFolder() + QStringLiteral("/FltInt"), 60, address,
                                                &error)) {
      PromptTell(TPromptKind::Error, error.isEmpty() ? tr("\"%1\" is not a valid port.").arg(portText) : error);
      return;
    }
    Main.statusBar()->showMessage(tr("Flight-integrity server listening on %1:%2").arg(address).arg(port), 5000);
  });
}

// FPolarsEdited is set on an accepted edit and never cleared. After one OK the list is written at
// shutdown even if later edits are cancelled.
void TFlightCommands::EditPolarsCommand() {
  if (!FPolars) return;  // start-up could not make the list
  if (TPolarDialog::Edit(*FPolars, GetPolarFilePath(), Window())) FPolarsEdited = true;
}

// The break leaves only the inner loop. Every window holding the flight is therefore told, not
// just the first.
void TFlightCommands::UMFlightChanged(intptr_t flight) {
  // The window that held the flight may have closed since, and the flight
  // with it: the pointer is followed only through a window that holds it.
  for (TFlightWin* window : ChildrenOf<TFlightWin>(true))
    for (int i = 0; i < window->FlightCount(); ++i)
      if (reinterpret_cast<intptr_t>(window->GetFlight(i)) == flight) {
        window->FlightPropertiesApplied(window->GetFlight(i));
        break;
      }
}

// The container receives a raw pointer to the chooser; this module owns the chooser through
// FFlightChooser.
void TFlightCommands::AddFlightFileDialogs(QMenu* file) {
  FFlightChooser = std::make_unique<TFlightMenuChooser>(Window());
  FFlightContainer->SetChooser(FFlightChooser.get());

  // Returns false on cancel and then leaves names and desktop as they were.
  Modules().File->AskOpenFlightFiles = [this](bool desktopChoice, QStringList& names, QString& desktop) {
    TOpenFlightDialog dialog(FSettings, Store(), Window());
    dialog.DesktopChoice = desktopChoice;
    if (!dialog.Execute()) return false;
    names = dialog.selectedFiles();
    desktop = dialog.DesktopName;
    return true;
  };

  // Waypoints that GetWp returns as null are skipped. Returns false on cancel or an empty
  // selection, which makes SearchCommand do nothing.
  Main.Dialogs.SearchFlights = [this](QList<TMainForm::TFoundFlight>& found, bool& singleWindow) {
    std::vector<TFltFindDialog::TPlace> places;
    if (Main.Waypoints())
      for (int i = 0; i < Main.Waypoints()->Count(); ++i)
        if (const TWp* wp = Main.Waypoints()->GetWp(i)) places.push_back({wp->Name, wp->Lat, wp->Lon});
    TFltFindDialog dialog(TFindCache::Instance(), Store(), std::move(places), FSettings.WpHomeName,
                          FSettings.FlightFolder, Window());
    if (dialog.exec() != QDialog::Accepted) return false;
    for (const TFltFindDialog::TChosen& chosen : dialog.Selected()) found.append({chosen.FileName, chosen.Position});
    singleWindow = dialog.OpenSingle();
    return !found.isEmpty();
  };
  // The cache goes back to "index.dat" when the program ends.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [] {
    try {
      TFindCache::SaveInstance();
    } catch (const EAppError&) {
      // the next run reads the files again
    }
  });

  // "Add Flight" goes right after OpenFile: with New, Open, Save it lands before Save. When
  // OpenFile is missing or last, the null "before" action appends it at the end.
  QAction* open = Action(QStringLiteral("OpenFile"));
  QAction* add = new QAction(tr("A&dd Flight ..."), Window());
  add->setObjectName(QStringLiteral("ActionFltAdd"));
  const QList<QAction*> items = file->actions();
  const qsizetype at = items.indexOf(open);
  file->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, add);
  connect(add, &QAction::triggered, this, &TFlightCommands::AddFlightCommand);
}

// Does nothing when no open dialog is installed, the dialog is cancelled, or no file is chosen.
void TFlightCommands::AddFlightCommand() {
  QStringList names;
  QString desktop;
  const auto& ask = Modules().File->AskOpenFlightFiles;
  if (!ask || !ask(false, names, desktop) || names.isEmpty()) return;
  // The flights join the active flight window (a new one when there is none).
  Main.SetFlightTarget(ActiveFlightWindow());
  Main.OpenFiles(JoinOpenList(names), true);
}

// The dial units are set once here from FSettings.UnitVal. The hook holds a QPointer, so after the
// panel is deleted it does nothing, and it skips drawing while the panel is hidden.
void TFlightCommands::AddFlightPageCommands(QMenu* view) {
  // The replay dials of the cockpit panel follow the flight windows' cursor.
  if (QDockWidget* dock = Panel(QStringLiteral("TwCockpitPanel")))
    if (auto* cockpit = qobject_cast<TCockpitPanel*>(dock->widget())) {
      const TFix& units = FSettings.UnitVal;
      cockpit->Instruments().SetUnits(units.aa, units.w, units.gsp);
      TFlightWin::InstrumentsHook() = [panel = QPointer<TCockpitPanel>(cockpit)](const TFix& fix) {
        if (panel && panel->isVisible()) panel->Instruments().Draw(fix);
      };
    }

  QMenu* flight = new QMenu(tr("F&light"), Window());
  flight->setObjectName(QStringLiteral("FlightMenu"));
  Main.menuBar()->insertMenu(view->menuAction(), flight);
  // QPointer entries let the enabler skip actions deleted later.
  QList<QPointer<QAction>> needWindow;
  // Actions marked windowOnly are collected for the enabler below; the others stay enabled always.
  const auto add = [&](const QString& text, const char* name, bool windowOnly, auto run) {
    QAction* a = flight->addAction(text);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, run);
    if (windowOnly) needWindow << a;
  };
  add(tr("R&emove Flight ..."), "RemoveFlight", true, [this] {
    if (TFlightWin* w = ActiveFlightWindow()) TDeleteFlightDlg(*w, Window()).exec();
  });
  add(tr("S&ynchronization..."), "Synchronization", true, [this] {
    Modules().Replay->StopReplay();  // the animation stops first
    if (TFlightWin* w = ActiveFlightWindow()) TSynhroDlg(*w, Window()).exec();
  });
  add(tr("Track &color ..."), "TrackColor", true, [this] {
    if (TFlightWin* w = ActiveFlightWindow()) TColorDialog(*w, FSettings, Window()).exec();
  });
  add(tr("Ani&mation rate..."), "AnimationRate", false, [this] {
    TAniSpeedDialog dialog(FSettings.AniSpeed, Window());
    // The speed changes only when the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted) FSettings.AniSpeed = dialog.Speed();
  });
  add(tr("Select &Active Flight"), "SelectActiveFlight", true, [this] {
    if (TFlightWin* w = ActiveFlightWindow()) TActiveFlightDlg(*w, Window()).exec();
  });
  add(tr("&Selection"), "Selection", true, [this] {
    if (TFlightWin* w = ActiveFlightWindow()) TSelectionDlg(*w, Window()).exec();
  });
  add(tr("&Pilots"), "Pilots", false, [this] { TPilotDialog(Window(), nullptr, PilotEditor).exec(); });
  // Reads the area alone: it also reports while the main window is taken down.
  const auto enable = [area = FMdiArea, needWindow] {
    QMdiSubWindow* w = TMainForm::CurrentChild(area);
    const bool any = w && qobject_cast<TFlightWin*>(w->widget());
    for (const QPointer<QAction>& a : needWindow)
      if (a) a->setEnabled(any);
  };
  connect(FMdiArea, &QMdiArea::subWindowActivated, FMdiArea, enable);
  connect(flight, &QMenu::aboutToShow, FMdiArea, enable);
  enable();
}

// Null when the dock is missing or still holds its placeholder, that is, before
// AddFlightPropertiesCommands swaps in the strip.
TPicturesPanelImage* TFlightCommands::PicturesPanel() const {
  QDockWidget* dock = Panel(QStringLiteral("TwFlightPicturesPanel"));
  return dock ? qobject_cast<TPicturesPanelImage*>(dock->widget()) : nullptr;
}

// Nothing opens without an active flight; page is one of TPropDialog's page constants.
void TFlightCommands::ShowFlightProperties(int page) {
  TFlightWin* window = ActiveFlightWindow();
  TFlight* flight = window ? window->ActiveFlight() : nullptr;
  if (!flight) return;
  TPropDialog dialog(*flight, FSettings, window, page, Window());
  dialog.exec();
}

void TFlightCommands::AddFlightPropertiesCommands() {
  // Main owns the scope through the QObject parent, so this object is not leaked.
  new TPhotoMessagesScope(&Main);
  TPropDialog::THooks& hooks = TPropDialog::Hooks();
  hooks.Polars = [this] { return FPolars.get(); };
  // An installed Main.Dialogs.OpenUrl takes precedence; otherwise the desktop opens the link.
  hooks.OpenUrl = [this](const QUrl& url) {
    if (Main.Dialogs.OpenUrl) Main.Dialogs.OpenUrl(url); else QDesktopServices::openUrl(url);
  };
  hooks.PhotosChanged = [this] { UpdatePhotosPanel(); };
  hooks.SelectPilot = [](QWidget* at) -> const TPilotGlider* { return PickPilot(at); };
  hooks.PilotList = [] { return &GetPilotList(); };

  // The photo strip takes the panel's place holder.
  if (QDockWidget* dock = Panel(QStringLiteral("TwFlightPicturesPanel"))) {
    // The strip is set first and the placeholder deleted afterwards, so the dock never holds a
    // deleted widget.
    QWidget* old = dock->widget();
    auto* strip = new TPicturesPanelImage;
    // Room for the strip's main photo and its neighbours.
    strip->setMinimumHeight(80);
    dock->setWidget(strip);
    delete old;
    TPicturesPanelContainer& c = strip->Container();
    // AniMode 0 counts as playing, the same test ReloadTimerTick uses to stay idle.
    c.Hooks.AniPlaying = [this] { return Modules().Replay->AniMode == 0; };
    c.Hooks.SetAniMode = [this](int mode) { Modules().Replay->AniMode = static_cast<uint8_t>(mode); };
    c.Hooks.OpenUrl = hooks.OpenUrl;
    // Short frames: following the replay must not hold the window up.
    c.Hooks.FrameDelayMs = 2;
    c.Hooks.FlightOpen = [this](const TFlight* f) { return FFlightContainer && FFlightContainer->IndexOf(f) >= 0; };
    // OwnMove marks the wheel step, so the next PhotoPanelHook call does not pull the strip back
    // to the flight's cursor.
    strip->OnWheel = [strip](int delta) {
      TPicturesPanelContainer& panel = strip->Container();
      panel.OwnMove = true;
      bool done = false;
      panel.StepPicture(delta, done, false);
      panel.GoToPicture();
    };
    // The strip always rebinds to the reported flight. It follows the fix only while visible, not
    // dragged, and not just moved by the wheel. OwnMove is cleared on every call, so it suppresses
    // a single follow.
    TFlightWin::PhotoPanelHook() = [panel = QPointer<TPicturesPanelImage>(strip)](TFlight* flight, int fix) {
      if (!panel) return;
      TPicturesPanelContainer& c = panel->Container();
      c.SetFlight(flight);
      if (panel->isVisible() && !c.OwnMove && !c.Dragging()) c.FollowFix(fix);
      c.OwnMove = false;
    };
  }

  QMenu* flightMenu = Menu(QStringLiteral("FlightMenu"));
  QList<QPointer<QAction>> needWindow;
  // Every action made here needs a flight window and returns itself, so callers can keep one.
  const auto add = [&](const char* name, const QString& text, int page, const char* usage) {
    QAction* a = NewAction(flightMenu, QString::fromLatin1(name), text);
    connect(a, &QAction::triggered, this, [this, page, usage] {
      ShowFlightProperties(page);
      Usage(QStringLiteral("edit"), QString::fromLatin1(usage));
    });
    needWindow << a;
    return a;
  };
  if (flightMenu) flightMenu->addSeparator();
  add("ActionFltProperties", tr("Flight &Properties ..."), TPropDialog::pgFlight, "flight_properties");
  add("ActionFltTask", tr("&Task Declaration ..."), TPropDialog::pgTask, "task_declaration");
  QAction* import = add("ActionFltImportPhotos", tr("Import Photos"), TPropDialog::pgPhotos, "import_photos");
  // "Import Photos" is also hidden, not just disabled, while no flight window is current.
  const auto enable = [area = FMdiArea, needWindow, import = QPointer<QAction>(import)] {
    QMdiSubWindow* w = TMainForm::CurrentChild(area);
    const bool flight = w && qobject_cast<TFlightWin*>(w->widget());
    for (const QPointer<QAction>& a : needWindow)
      if (a) a->setEnabled(flight);
    if (import) import->setVisible(flight);
  };
  connect(FMdiArea, &QMdiArea::subWindowActivated, FMdiArea, enable);
  if (flightMenu) connect(flightMenu, &QMenu::aboutToShow, FMdiArea, enable);
  enable();
}

// With wParam 1, or while the strip has no flight, the strip rebinds to the active flight (null
// without a window). With 0 and a bound flight it only resizes. With 2 the open properties dialog
// also refreshes its thumbnails.
void TFlightCommands::UMPhotosChanged(intptr_t wParam) {
  if (TPicturesPanelImage* strip = PicturesPanel()) {
    TFlightWin* window = ActiveFlightWindow();
    if (wParam == 1 || !strip->Container().Flight()) strip->Container().SetFlight(window ? window->ActiveFlight() : nullptr);
    strip->Container().Resize();
  }
  if (wParam == 2)
    if (TPropDialog* dialog = TPropDialog::Current(); dialog && dialog->isVisible()) dialog->RefreshPhotoThumbs();
}

// The picture prefix is read even when reloading is off. A positive "ReloadIGC" of 30 gives a
// 30000 ms interval; zero or a negative value makes no timer.
void TFlightCommands::SetupReloadTimer() {
  FReloadPrefix.clear();
  QSettings& store = Store();
  const int seconds = store.value(QStringLiteral("ReloadIGC"), 0).toInt();
  FReloadPrefix = store.value(QStringLiteral("ReloadJPG")).toString();
  if (seconds <= 0) return;
  FReloadTimer = Main.Environment().Timers();
  FReloadTimer->SetInterval(seconds * 1000);
  FReloadTimer->OnTimer = [this] { ReloadTimerTick(); };
  FReloadTimer->SetEnabled(true);
}

void TFlightCommands::ReloadTimerTick() {
  // A playing replay owns the flights.
  if (Modules().Replay->AniMode == 0 || ApplicationClosing()) return;
  bool reloaded = false;
  for (int i = 0; i < FFlightContainer->Count(); ++i) {
    TFlight* flight = FFlightContainer->GetFlights(i);
    if (!flight) continue;
    // Cursor and length are taken before the reload. With 100 fixes and the cursor on 99, a reload
    // to 120 fixes moves the cursor to 119; a cursor on 50 stays on 50.
    const int current = flight->CurrentFix().index;
    const int count = flight->Count();
    if (!FFlightContainer->ReloadFlight(flight)) continue;
    reloaded = true;
    // A cursor at the end follows the new end; elsewhere it stays.
    flight->SetCurrentFix(current == count - 1 ? flight->Count() - 1 : current);
    // One refresh is posted for each flight that was reloaded.
    Post(UM_REFRESHFLIGHTS);
  }
  if (!reloaded) return;
  // Posted events are delivered here, before the windows are saved as pictures.
  QCoreApplication::sendPostedEvents();
  if (FReloadPrefix.isEmpty()) return;
  // index counts every sub-window, not only flight windows. With prefix "shot", a flight window in
  // second place after a map window is saved as "shot_1".
  int index = 0;
  for (QMdiSubWindow* w : FMdiArea->subWindowList()) {
    if (auto* window = qobject_cast<TFlightWin*>(w->widget())) {
      try {
        window->SaveJpeg(FReloadPrefix + QStringLiteral("_%1").arg(index));
      } catch (...) {
        // A picture that cannot be written waits for the next reload.
      }
    }
    ++index;
  }
}

// Without "single", each opened flight gets its own window, updated at once; clearing window makes
// the next flight open a new one. With "single", one window takes them all and is updated after
// the loop. Files that fail to open are skipped, and no window is made if none open.
void TFlightCommands::SearchCommand() {
  QList<TMainForm::TFoundFlight> found;
  bool single = false;
  if (!Main.Dialogs.SearchFlights || !Main.Dialogs.SearchFlights(found, single)) return;
  Main.SetFlightTarget(nullptr);
  QPointer<TFlightWin> window;
  bool opened = false;
  for (const TMainForm::TFoundFlight& entry : found) {
    if (entry.FileName.isEmpty()) continue;
    TFlight* flight = FFlightContainer->Open(entry.FileName, entry.FlightIndex);
    if (!flight) continue;
    opened = true;
    if (!window) window = Main.NewFlightWindow();
    window->AddFlight(flight);
    Main.AddRecentFile(entry.FileName);
    if (!single) {
      window->UpdateFlights();
      window = nullptr;
    }
  }
  if (opened && window) window->UpdateFlights();
  Usage(QStringLiteral("file"), QStringLiteral("search"));
}

// --- The flight panels

QDockWidget* TFlightCommands::UpdateFlightPanel(const QString& name, const QString& action, bool wanted,
                                          Qt::DockWidgetArea area) {
  // A missing dock or action returns null without changing anything. The check mark follows the
  // setting even while the action is hidden.
  QDockWidget* dock = Panel(name);
  QAction* a = Action(action);
  if (!dock || !a) return nullptr;
  // Only flight windows have these panels; the setting keeps the user's choice.
  const bool flight = ActiveChildKind() == TChildKind::Flight;
  a->setVisible(flight);
  a->setEnabled(flight);
  a->setChecked(wanted);
  const bool visible = flight && wanted;
  dock->setVisible(visible);
  if (!visible) return nullptr;
  Main.DockPanelIfOffWindow(dock, area);
  return dock;
}

void TFlightCommands::UpdateCockpitPanel() {
  UpdateFlightPanel(QStringLiteral("TwCockpitPanel"), QStringLiteral("ActionViewInstruments"), FSettings.InstrumentsVisible,
                    Qt::LeftDockWidgetArea);
}

// Only one side is corrected per call. A 30×20 dock becomes 30×50, and its width is raised on a
// later call.
void TFlightCommands::UpdatePhotosPanel() {
  QDockWidget* dock = UpdateFlightPanel(QStringLiteral("TwFlightPicturesPanel"), QStringLiteral("ActionViewPhotos"),
                                        FSettings.PhotosPanelVisible, Qt::BottomDockWidgetArea);
  if (!dock) return;
  if (dock->height() < 50)
    dock->resize(dock->width(), 50);
  else if (dock->width() < 50)
    dock->resize(50, dock->height());
}
