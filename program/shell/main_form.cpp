#include "shell/main_form.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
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

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/url_container.h"
#include "mapdata/tile_container.h"
#include "mapviews/tile_layers.h"
#include "core/cthread.h"
#include "core/glider_index.h"
#include "core/setting.h"
#include "core/prompt.h"
#include "flights/flight.h"
#include "mapviews/map_form.h"
#include "shell/child_windows.h"
#include "shell/file_associations.h"
#include "shell/reg_form.h"
#include "contests/contest_optimizer.h"
#include "flights/flight_container.h"
#include "flightviews/flight_win.h"
#include "shell/waypoint_list_window.h"
#include "planning/route.h"
#include "planning/wp_container.h"

namespace {

// Keeps a file's routes as long as the window that shows its waypoints.
class TRoutesHolder : public QObject {
 public:
  TRoutesHolder(std::unique_ptr<TRteContainer> rtes, QObject* parent) : QObject(parent), FRtes(std::move(rtes)) {}

 private:
  std::unique_ptr<TRteContainer> FRtes;
};

// "*.qzp *.da4 ...": every waypoint file kind the load dispatch reads.
QString WaypointFilePatterns() {
  QStringList patterns;
  for (int code = wfkQzp; code <= wfkJson; ++code) {
    const QString p = QStringLiteral("*.") + QFileInfo(ChangeWpFileExt(QStringLiteral("x.x"), code)).suffix();
    if (!patterns.contains(p)) patterns << p;
  }
  return patterns.join(QLatin1Char(' '));
}
constexpr int kMaxRecentFiles = 8;
}

TMainForm::TMainForm(TSettingValues& settings, const QStringList& params, QWidget* parent)
    : QMainWindow(parent), FSettings(settings), FParams(params),
      FOptimizer(std::make_unique<TContestOptimizer>()),
      FFlightContainer(std::make_unique<TFlightContainer>()) {
  FFlightContainer->SetOptimizer(FOptimizer.get());
  // Until the optimisation panel exists, the best result of each finished
  // run goes to the status bar.
  FOptimizer->OnProgress = [this](TFlight& flight, int value) {
    if (value != -2) return;
    TGliderIndexMatch match;
    const double index = FindGliderIndex(flight.Header().GliderType, match, FSettings.GliderIndex1);
    statusBar()->showMessage(QFileInfo(flight.FileName()).fileName() + u": " + BestContestResultText(flight, index));
  };
  SetApplicationClosing(false);
  setObjectName(QStringLiteral("TMainForm"));
  setWindowTitle(QStringLiteral("Volantis"));
  setAcceptDrops(true);
  FMdiArea = new QMdiArea(this);
  FMdiArea->setViewMode(QMdiArea::TabbedView);
  FMdiArea->setTabsClosable(true);
  FMdiArea->setTabsMovable(true);
  FMdiArea->setDocumentMode(true);
  setCentralWidget(FMdiArea);
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] { PostMainMessage(this, UM_CHILDACTIVATED); });
  createMenus();
  SetUpTiles();
  statusBar()->showMessage(tr("Ready"));
  // The placement of the last run, or 90 % of the screen, centred. A broken
  // stored value leaves the window as it is; the run goes on.
  FRegForm = new TRegForm(this);
  FRegForm->Caption = QStringLiteral("MainWindow");
  FRegForm->Rules.Centered = true;
  FRegForm->Rules.Scaled = true;
  FRegForm->Rules.ScaleWidth = 0.9f;
  FRegForm->Rules.ScaleHeight = 0.9f;
  resize(1200, 800);
  try {
    FRegForm->Restore(QStringLiteral("\\Software\\Pelmora\\Volantis"));
  } catch (const EAppError& error) {
    qWarning("RegForm restore: %s", qPrintable(error.Message()));
  }
  // What start-up leaves to the running message loop.
  PostMainMessage(this, UM_POSTSTARTUP);
}

TMainForm::~TMainForm() {
  // Early in the destruction: refresh work and the background workers stop
  // handing results to the window at once.
  SetApplicationClosing(true);
  FreeTiles();
  // The placement is written while the window is still whole.
  delete FRegForm;
  FRegForm = nullptr;
  // Flight windows unregister from the container while it still exists.
  for (QMdiSubWindow* w : FMdiArea->subWindowList()) delete w;
}

void TMainForm::createMenus() {
  QMenu* file = menuBar()->addMenu(tr("&File"));
  QAction* open = file->addAction(tr("&Open..."));
  open->setObjectName(QStringLiteral("OpenFile"));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  connect(open, &QAction::triggered, this, &TMainForm::OpenFileCommand);
  FRecentMenu = file->addMenu(tr("&Recent Files"));
  UpdateRecentMenu();
  QAction* savePicture = file->addAction(tr("Save Map as &Picture..."));
  savePicture->setObjectName(QStringLiteral("SaveMapPicture"));
  connect(savePicture, &QAction::triggered, this, &TMainForm::SaveMapPictureCommand);
  file->addSeparator();
  QAction* quit = file->addAction(tr("E&xit"));
  quit->setShortcut(QKeySequence::Quit);
  connect(quit, &QAction::triggered, this, &QWidget::close);

  QMenu* view = menuBar()->addMenu(tr("&View"));
  const std::pair<QString, uint8_t> views[] = {{tr("&Map"), kMapView}, {tr("&Graph"), kGraphView},
                                               {tr("&Statistics"), kStatView}, {tr("&3D View"), kView3D}};
  for (const auto& [text, code] : views)
    connect(view->addAction(text), &QAction::triggered, this, [this, c = code] { SetActiveFlightView(c); });

  QMenu* window = menuBar()->addMenu(tr("&Window"));
  QAction* newMap = window->addAction(tr("New &Map Window"));
  newMap->setObjectName(QStringLiteral("NewMapWindow"));
  connect(newMap, &QAction::triggered, this, &TMainForm::NewMapWindow);
  window->addSeparator();
  QAction* cascade = window->addAction(tr("&Cascade"));
  cascade->setObjectName(QStringLiteral("CascadeWindows"));
  connect(cascade, &QAction::triggered, this, &TMainForm::CascadeWindows);
  connect(window->addAction(tr("&Tile")), &QAction::triggered, FMdiArea, &QMdiArea::tileSubWindows);

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  connect(help->addAction(tr("&About Volantis")), &QAction::triggered, this, [this] {
    QMessageBox::about(this, tr("About Volantis"),
                       tr("Volantis %1\nFlight planning, flight analysis and competition scoring "
                          "for glider pilots.")
                           .arg(QApplication::applicationVersion()));
  });
}

// --- Tiles

void TMainForm::SetUpTiles() {
  FTiles = std::make_unique<TTileContainer>();
  const QString listUrl = TUrlContainer().GetValue(QStringLiteral("TILES"));
  FTiles->UpdateSnapshot([&](TTileWorkerSnapshot& s) {
    s.CustomTileUrl = FSettings.CustomTileUrl;
    s.SatelliteHost = FSettings.SatelliteTileHost;
    s.SatelliteToken = FSettings.SatelliteTileToken;
    s.UnwantedListUrl = listUrl;
    // Runs on a worker: only posts the message, which coalesces.
    s.Refresh = [this](bool) { PostMainMessage(this, UM_REFRESHMAPS); };
  });
  FTiles->VerboseMode = FSettings.TileVerboseMode;
  SetProgramTiles(FTiles.get());
  FTileLayers = std::make_unique<TTileLayers>(*FTiles);
  // The data folder is made by start-up; without it (a window made by a
  // tool or a test) the tiles live in memory only.
  if (QFileInfo(GetDataDir()).isDir()) FTiles->LoadFromFile(GetTilesDbPath());
}

void TMainForm::FreeTiles() {
  if (!FTiles) return;
  FTileLayers.reset();
  SetProgramTiles(nullptr);
  FTiles->StopWorkers();
  if (FTiles->HasDatabase()) FTiles->SaveUnwantedListToFile(GetTileListPath());
  FTiles.reset();
}

// --- Messages

bool TMainForm::event(QEvent* e) {
  if (MainMessageOf(e->type()) >= 0) {
    HandleMessage(static_cast<const TMainEvent&>(*e));
    return true;
  }
  return QMainWindow::event(e);
}

void TMainForm::HandleMessage(const TMainEvent& e) {
  switch (e.Message()) {
    case UM_POSTSTARTUP: UMPostStartup(); break;
    case UM_CHILDACTIVATED: UMChildActivated(); break;
    case UM_REFRESHMAPS: UMRefreshMaps(); break;
    case UM_REFRESHGRAPHS: UMRefreshGraphs(); break;
    case UM_REFRESHFLIGHTS: UMRefreshFlights(e.LParam()); break;
    case UM_WAYPOINTSCHANGED: UMWaypointsChanged(e.WParam(), e.LParam()); break;
    // The other messages belong to windows and services that are not part
    // of the frame yet; they are taken and dropped.
    default: break;
  }
}

template <class T>
QList<T*> TMainForm::ChildrenOf(bool all) const {
  QList<T*> found;
  const QList<QMdiSubWindow*> windows =
      all ? FMdiArea->subWindowList() : QList<QMdiSubWindow*>{FMdiArea->activeSubWindow()};
  for (QMdiSubWindow* w : windows)
    if (w)
      if (auto* child = dynamic_cast<T*>(w->widget())) found.append(child);
  return found;
}

void TMainForm::UMPostStartup() {
  if (FRegisterAssociations) TFileAssociations(QCoreApplication::applicationFilePath()).RegisterMissing();
  OpenFiles(JoinOpenList(FParams), true);
  Q_EMIT PostStartupDone();
}

void TMainForm::UMRefreshMaps() {
  if (ApplicationClosing()) return;
  QCoreApplication::removePostedEvents(this, MainMessageType(UM_REFRESHMAPS));
  UpdateViewActions();
  for (IMapChild* map : ChildrenOf<IMapChild>(RefreshAll))
    if (!map->MapButtonHeld()) map->RedrawMap();
  Q_EMIT MapsRefreshed();
}

void TMainForm::UMRefreshGraphs() {
  if (ApplicationClosing()) return;
  UpdateViewActions();
  for (IFlightChild* flight : ChildrenOf<IFlightChild>(RefreshAll)) flight->RefreshGraphs();
  Q_EMIT GraphsRefreshed();
}

void TMainForm::UMRefreshFlights(intptr_t flags) {
  if (ApplicationClosing()) return;
  QCoreApplication::removePostedEvents(this, MainMessageType(UM_REFRESHFLIGHTS));
  flags = TakeRefreshFlightsFlags(this, flags);
  UpdateViewActions();
  for (IFlightChild* flight : ChildrenOf<IFlightChild>(RefreshAll)) flight->Refresh3D(flags);
  Q_EMIT FlightsRefreshed(flags);
}

void TMainForm::UMWaypointsChanged(intptr_t wParam, intptr_t lParam) {
  if (lParam == 0) PostMainMessage(this, UM_REFRESHMAPS);
  for (QMdiSubWindow* w : FMdiArea->subWindowList())
    if (w->widget() && dynamic_cast<IMapChild*>(w->widget()))
      QCoreApplication::postEvent(w->widget(), new TMainEvent(UM_WAYPOINTSCHANGED, wParam, lParam));
}

void TMainForm::UMChildActivated() {
  // A maximised child lays itself out again in Qt's MDI area; only the
  // menus that depend on the active child are the frame's work.
}

TMapForm* TMainForm::NewMapWindow() {
  auto* map = new TMapForm(FSettings);
  map->setAttribute(Qt::WA_DeleteOnClose);
  FMdiArea->addSubWindow(map)->show();
  map->SetView(kMapView);
  return map;
}

void TMainForm::CascadeWindows() {
  // Qt's own cascade restores windows that were opened maximised to the
  // size they had before, which is little more than their title bar.
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : FMdiArea->subWindowList(QMdiArea::StackingOrder))
    if (w->isVisible() && !w->isMinimized()) windows.append(w);
  if (windows.isEmpty()) return;
  QMdiSubWindow* active = FMdiArea->activeSubWindow();
  const QRect area = FMdiArea->viewport()->rect();
  QStyleOptionTitleBar option;
  option.initFrom(windows.first());
  const int step = std::max(windows.first()->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, windows.first()), 16);
  for (QMdiSubWindow* w : windows)
    if (w->isMaximized() || w->isShaded()) w->showNormal();
  QSize size(area.width() * 2 / 3, area.height() * 2 / 3);
  size = size.expandedTo(windows.first()->minimumSizeHint());
  QPoint at(0, 0);
  for (QMdiSubWindow* w : windows) {
    // Past the area's lower or right edge the next window starts at the top again.
    if (at.x() + size.width() > area.width() || at.y() + size.height() > area.height()) at = QPoint(0, 0);
    w->setGeometry(QRect(at, size));
    w->raise();
    at += QPoint(step, step);
  }
  if (active) FMdiArea->setActiveSubWindow(active);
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
  if (!FCurrentFlightWindow) {
    auto* window = new TFlightWin(FFlightContainer.get(), FSettings);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->OnRecentFile = [this](const QString& name) { AddRecentFile(name); };
    window->OnOtherFiles = [this](const QStringList& names) { OpenFiles(JoinOpenList(names), true); };
    FCurrentFlightWindow = window;
    FMdiArea->addSubWindow(window)->showMaximized();
  }
  FCurrentFlightWindow->AddFlight(flight);
  return TOpenResult::Opened;
}

TFlightWin* TMainForm::ActiveFlightWindow() const {
  QMdiSubWindow* w = FMdiArea->activeSubWindow();
  if (!w && !FMdiArea->subWindowList().isEmpty()) w = FMdiArea->subWindowList().last();
  return w ? qobject_cast<TFlightWin*>(w->widget()) : nullptr;
}

void TMainForm::SaveMapPictureCommand() {
  QMdiSubWindow* w = FMdiArea->activeSubWindow();
  auto* map = w ? qobject_cast<TMapForm*>(w->widget()) : nullptr;
  if (!map) {
    PromptTell(TPromptKind::Information, tr("Open a map or flight window first."));
    return;
  }
  QString selected;
  const QString name = QFileDialog::getSaveFileName(this, tr("Save Map as Picture"), QString(),
                                                    tr("JPEG picture (*.jpg);;Bitmap (*.bmp)"), &selected);
  if (name.isEmpty()) return;
  // Both ask for the picture's size (and the JPEG quality) first.
  if (name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) || selected.contains(QLatin1String("*.bmp")))
    map->SaveBitmap(name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".bmp"));
  else
    map->SaveJpegDialog(name);
}

void TMainForm::SetActiveFlightView(uint8_t view) {
  if (TFlightWin* window = ActiveFlightWindow()) window->SetView(view);
}

TOpenResult TMainForm::OpenWaypointFile(const QString& path, int) {
  // A file of its own: waypoints and routes linked, the file's points taken as they stand.
  auto container = std::make_unique<TWpContainer>();
  auto routes = std::make_unique<TRteContainer>(container.get());
  try {
    if (!container->LoadFromFile(path, dmAddAll)) return TOpenResult::Failed;
  } catch (const EAppError& error) {
    PromptTell(TPromptKind::Error, error.Message());
    return TOpenResult::Failed;
  }
  auto* window = new TWaypointListWindow(std::move(container), path);
  new TRoutesHolder(std::move(routes), window);
  window->setAttribute(Qt::WA_DeleteOnClose);
  FMdiArea->addSubWindow(window)->show();
  return TOpenResult::Opened;
}

void TMainForm::FinishOpening(const TOpenSummary& summary) {
  if (summary.flightsOpened && FCurrentFlightWindow) FCurrentFlightWindow->UpdateFlights();
  // The next batch of files opens in a window of its own.
  FCurrentFlightWindow = nullptr;
}

void TMainForm::AddRecentFile(const QString& path) {
  FRecentFiles.removeAll(path);
  FRecentFiles.prepend(path);
  while (FRecentFiles.size() > kMaxRecentFiles) FRecentFiles.removeLast();
  UpdateRecentMenu();
}

void TMainForm::UpdateRecentMenu() {
  FRecentMenu->clear();
  for (const QString& name : FRecentFiles)
    connect(FRecentMenu->addAction(QFileInfo(name).fileName()), &QAction::triggered, this,
            [this, name] { OpenFiles(JoinOpenList({name}), true); });
  FRecentMenu->setEnabled(!FRecentFiles.isEmpty());
}

void TMainForm::OpenFileCommand() {
  const QStringList names = QFileDialog::getOpenFileNames(
      this, tr("Open"), QString(),
      tr("All supported files (*.igc *.igcx *.gac *.fil *.lxn *.sdi *.lo4 *.log *.trk *.ctc %1 *.cup *.mul *.qzcx "
         "*.tlb);;All files (*)")
          .arg(WaypointFilePatterns()));
  if (names.isEmpty()) return;
  OpenFiles(JoinOpenList(names), true);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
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
