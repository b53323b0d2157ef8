/*
 * Builds the options dialog and runs its whole life. The constructor makes the page tree and one
 * stacked page per TOptionsPage, builds every page and saves the settings as the copy Cancel
 * returns to. It then loads the pages and clears the change flags, so only later edits count.
 * ShowPage and PageShow switch pages, set the Default button and fill some pages when they first
 * show. OK stores each page, saves and hands the changes to the host through its hooks and posted
 * messages; Cancel, Escape and the title-bar close reload the saved copy.
 */
#include "options/options_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>
#include <cmath>
#include <exception>

#include "core/app_error.h"
#include <QDebug>
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "mapviews/airspace_styles_frame.h"
#include "mapviews/vm2_options_frame.h"
#include "options/obs_zone_page.h"
#include "options/option_frames.h"
#include "planning/settings_scheme_store.h"
#include "planning/declared_task.h"

namespace {

// The round steps a histogram value snaps to, in the user's unit.
constexpr std::array<double, 23> kSteps = {0.1,  0.2,  0.5,  1,    2,     5,     10,    20,    25,    50,    100,   200,
                                           250,  500,  1000, 2000, 2500,  5000,  10000, 20000, 25000, 50000, 100000};

// One tree entry: the untranslated caption, the page it shows, and its depth (0 at the top, 1
// under the last top-level entry).
struct TNode {
  const char* text;
  int page;
  int level;
};
// The tree, top to bottom; level 1 nodes hang under the last level 0 node.
constexpr TNode kNodes[] = {
    {"General", opGeneral, 0},       {"Flight", opFlight, 0},         {"Graphs", opGraph, 1},
    {"Statistics", opStat, 1},       {"3D View", opView3D, 1},        {"Animation", opAnimation, 1},
    {"Map appearance", opMap, 0},    {"Vector maps", opVecMap, 1},    {"Airspace", opAirspace, 1},
    {"Waypoints", opWp, 1},          {"Task planning", opPlanning, 0}, {"Optimization", opOptimize, 0},
    {"Observation Zone", opObsZone, 0}, {"Proxy", opProxy, 0},       {"Miscellaneous", opMisc, 0},
};

}  // namespace

// Works in the user's unit, x = v * f, and keeps the step with the smallest distance; the strict <
// keeps the earlier, smaller step on a tie. Example: v = 100 with f = 3.2808 gives x = 328.08; 250
// is 78.08 away and 500 is 171.92 away, so the result is 250 / 3.2808 = 76.2. For x beyond about
// 2.1e9 no step beats the start distance, and v comes back unchanged.
double SnapToUnitStep(double v, double f) noexcept {
  const double x = v * f;
  double best = x;
  double bestDiff = 2147483647.0;
  for (double step : kSteps) {
    const double diff = std::fabs(step - x);
    if (diff < bestDiff) {
      bestDiff = diff;
      best = step;
    }
  }
  return best / f;
}

// FAdaptiveOnOpen records the adaptive-colour setting now, so OnOkPosts can compare it with the
// value after OK. FAlive is shared, and the destructor sets it false.
TOptionsDlg::TOptionsDlg(TSetting& settings, TOptionsHost host, int zoom, int page, QWidget* parent)
    : QDialog(parent),
      FSettings(settings),
      FHost(std::move(host)),
      FZoom(zoom),
      FAlive(std::make_shared<bool>(true)),
      FAdaptiveOnOpen(settings.GraphAdaptiveColor) {
  setObjectName(QStringLiteral("OptionsDlg"));
  setWindowTitle(tr("Options"));
  // The default reporter is a warning box; a caller may replace TellFailure.
  TellFailure = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  OptTree = new QTreeWidget(this);
  OptTree->setObjectName(QStringLiteral("OptTree"));
  OptTree->setHeaderHidden(true);
  OptTree->setFixedWidth(190);
  GroupBox = new QGroupBox(this);
  GroupBox->setObjectName(QStringLiteral("GroupBox"));
  auto* groupLayout = new QVBoxLayout(GroupBox);
  PageControl = new QStackedWidget(GroupBox);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  groupLayout->addWidget(PageControl);
  body->addWidget(OptTree);
  body->addWidget(GroupBox, 1);
  outer->addLayout(body, 1);
  auto* bottom = new QHBoxLayout;
  DefaultBtn = new QPushButton(tr("&Default"), this);
  DefaultBtn->setObjectName(QStringLiteral("DefaultBtn"));
  OkBtn = new QPushButton(tr("OK"), this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  OkBtn->setDefault(true);
  CancelBtn = new QPushButton(tr("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  bottom->addWidget(DefaultBtn);
  bottom->addStretch();
  bottom->addWidget(OkBtn);
  bottom->addWidget(CancelBtn);
  outer->addLayout(bottom);
  connect(OkBtn, &QPushButton::clicked, this, &TOptionsDlg::OkBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TOptionsDlg::CancelBtnClick);
  connect(DefaultBtn, &QPushButton::clicked, this, &TOptionsDlg::DefaultBtnClick);

  // While FLoading is set, ShowPage only switches the page and title and does not run PageShow.
  FLoading = true;
  // The pages are inserted in enum order, so a PageControl index equals its TOptionsPage value;
  // the Build functions fill them afterwards.
  for (int i = 0; i < opPageCount; ++i) NewPage(i, QString());
  BuildGeneral();
  BuildMap();
  BuildView3D();
  BuildGraph();
  BuildStat();
  BuildObsZone();
  BuildOptimize();
  BuildMisc();
  BuildVecMap();
  BuildAirspace();
  BuildFolder();
  BuildFlight();
  BuildPlanning();
  BuildAnimation();
  BuildWp();
  BuildProxy();
  BuildTree();

  // The copy Cancel goes back to: page handlers write some values at once.
  try {
    FSettings.Save();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Options: the settings could not be saved on opening: %1").arg(QString::fromUtf8(e.what()));
  }

  // The Flight page is the fallback when no tree node carries the requested page; no node is then
  // selected.
  PageControl->setCurrentIndex(opFlight);
  for (QTreeWidgetItem* node : FNodes)
    if (node->data(0, Qt::UserRole).toInt() == page) {
      OptTree->setCurrentItem(node);
      ShowPage(page);
    }
  OptTree->expandAll();
  // The handler is connected only after the initial setCurrentItem, so that selection does not run
  // ShowPage a second time.
  connect(OptTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) ShowPage(item->data(0, Qt::UserRole).toInt());
  });

  // opVecMap and opAirspace are absent here; the airspace frame gets its styles in PageShow the
  // first time its page shows.
  for (int p : {opGeneral, opFolder, opAnimation, opFlight, opGraph, opStat, opView3D, opMap, opWp, opOptimize,
                opPlanning, opObsZone, opMisc, opProxy})
    LoadPage(p);
  FLoading = false;
  // Loading may have raised flags through the widgets' handlers; they are cleared so that only the
  // user's edits remain.
  MapsChanged = GraphsChanged = FlightSettingsChanged = TaskChanged = StatisticsChanged = UnitsChanged = false;
  FlightRefreshFlags = 0;
  // This runs the page logic for the first page once FLoading is off: Default button visibility
  // and first-show filling.
  PageShow(PageControl->currentIndex());
  resize(860, 640);
}

TOptionsDlg::~TOptionsDlg() { *FAlive = false; }

// kNames follows the enum order. The object name also names the page in OK's failure messages and
// in StoreFailures.
QWidget* TOptionsDlg::NewPage(int index, const QString&) {
  auto* page = new QWidget(PageControl);
  static const char* const kNames[opPageCount] = {
      "PageGeneral", "PageMap",   "PageView3D", "PageGraph", "PageStat",     "PageObsZone",   "PageOptimize", "PageMisc",
      "PageVecMap",  "PageAirspace", "PageFolder", "PageFlight", "PagePlanning", "PageAnimation", "PageWp", "PageProxy"};
  page->setObjectName(QLatin1String(kNames[index]));
  PageControl->insertWidget(index, page);
  return page;
}

// A level-1 node with no earlier level-0 node becomes top-level. UserRole holds the page index;
// UserRole + 1 keeps the untranslated caption for changeEvent.
void TOptionsDlg::BuildTree() {
  QTreeWidgetItem* parent = nullptr;
  for (const TNode& node : kNodes) {
    QTreeWidgetItem* item = node.level == 0 || !parent ? new QTreeWidgetItem(OptTree) : new QTreeWidgetItem(parent);
    if (node.level == 0) parent = item;
    item->setText(0, tr(node.text));
    item->setData(0, Qt::UserRole, node.page);
    item->setData(0, Qt::UserRole + 1, QString::fromLatin1(node.text));
    FNodes.append(item);
  }
}

int TOptionsDlg::ActivePage() const { return PageControl->currentIndex(); }

// Indexes outside 0..opPageCount-1 are ignored. opFolder has no tree node, so showing it leaves
// the group box title unchanged.
void TOptionsDlg::ShowPage(int page) {
  if (page < 0 || page >= opPageCount) return;
  PageControl->setCurrentIndex(page);
  for (QTreeWidgetItem* node : FNodes)
    if (node->data(0, Qt::UserRole).toInt() == page) GroupBox->setTitle(node->text(0));
  if (!FLoading) PageShow(page);
}

// The Default button shows only on pages that DefaultBtnClick handles; opProxy leaves its
// visibility as it was, and every other page hides it.
void TOptionsDlg::PageShow(int page) {
  switch (page) {
    case opView3D: case opStat: case opOptimize: case opVecMap: case opAirspace: case opPlanning: case opAnimation:
    case opWp:
      DefaultBtn->setVisible(true);
      break;
    case opProxy: break;
    default: DefaultBtn->setVisible(false);
  }
  // StoreGeneral runs before LoadStat, so unit choices made on General, but not yet confirmed with
  // OK, already apply to the histogram fields.
  if (page == opStat) {
    // Histogram values always appear in the current units.
    StoreGeneral();
    LoadStat();
  }
  if (page == opVecMap) ShowVecMap();
  if (page == opObsZone) ZonePage->PageShow();
  if (page == opAirspace && !FAirspaceShown) {
    AsFrame->SetStyles(FSettings.AsOptionsExt2);
    FAirspaceShown = true;
  }
}

// The page's bound check boxes load first, then its own fields. Pages without a case here
// (ObsZone, VecMap, Airspace) load only their check boxes.
void TOptionsDlg::LoadPage(int page) {
  LoadChecks(page);
  switch (page) {
    case opGeneral: LoadGeneral(); break;
    case opMap: LoadMap(); break;
    case opView3D: LoadView3D(); break;
    case opGraph: LoadGraph(); break;
    case opStat: LoadStat(); break;
    case opOptimize: LoadOptimize(); break;
    case opMisc: LoadMisc(); break;
    case opFolder: LoadFolder(); break;
    case opFlight: LoadFlight(); break;
    case opPlanning: LoadPlanning(); break;
    case opAnimation: LoadAnimation(); break;
    case opWp: LoadWp(); break;
    case opProxy: LoadProxy(); break;
    default: break;
  }
}

// This is the reverse of LoadPage: the page's own fields are stored first, then its bound check
// boxes.
void TOptionsDlg::StorePage(int page) {
  switch (page) {
    case opGeneral: StoreGeneral(); break;
    case opMap: StoreMap(); break;
    case opView3D: StoreView3D(); break;
    case opGraph: StoreGraph(); break;
    case opStat: StoreStat(); break;
    case opOptimize: StoreOptimize(); break;
    case opMisc: StoreMisc(); break;
    case opVecMap: StoreVecMap(); break;
    case opAirspace: StoreAirspace(); break;
    case opFolder: StoreFolder(); break;
    case opFlight: StoreFlight(); break;
    case opPlanning: StorePlanning(); break;
    case opAnimation: StoreAnimation(); break;
    case opWp: StoreWp(); break;
    case opProxy: StoreProxy(); break;
    default: break;
  }
  StoreChecks(page);
}

// The vector-map, airspace and waypoint pages reset only their frames and return without a reload.
// The settings pages get their defaults and then a reload of the page. Any other page does
// nothing.
void TOptionsDlg::DefaultBtnClick() {
  const int page = ActivePage();
  switch (page) {
    case opView3D: FSettings.Set3DViewDefaults(); break;
    case opStat: FSettings.SetStatisticsDefaults(); break;
    case opOptimize: FSettings.SetOptimizeDefaults(); break;
    case opVecMap: VecMapFrame->ResetSchemes(); return;
    case opAirspace: AsFrame->SetDefaults(); return;
    case opPlanning: FSettings.SetFaiRulesDefaults(); break;
    case opAnimation: FSettings.SetAnimationDefaults(); break;
    case opWp: WpFrame->SelectAllStyles(); return;
    default: return;
  }
  // A reload through the page's own load: the change flags of the store still see the difference.
  const bool loading = FLoading;
  // The previous FLoading value is put back rather than false, so a call made during loading keeps
  // the loading state.
  FLoading = true;
  LoadPage(page);
  FLoading = loading;
}

void TOptionsDlg::OkBtnClick() {
  // FClosing lets the overridden reject pass straight through instead of running Cancel again.
  FClosing = true;
  hide();
  // 1. Every page into the settings; a failing page is told and the rest still runs.
  for (int page : {opStat, opGeneral, opFolder, opAnimation, opFlight, opGraph, opMap, opMisc, opOptimize, opPlanning,
                   opView3D, opVecMap, opAirspace, opWp, opProxy}) {
    try {
      StorePage(page);
    } catch (const std::exception& e) {
      // A failure is listed by the page's object name, e.g. "PageMap", and the next page is still
      // stored.
      const QString name = PageControl->widget(page)->objectName();
      StoreFailures.append(name);
      const QString text = tr("The options of page \"%1\" could not be stored: %2").arg(name, QString::fromUtf8(e.what()));
      qWarning().noquote() << text;
      if (TellFailure) TellFailure(text);
    }
  }
  try {
    FSettings.Save();
  } catch (const std::exception& e) {
    StoreFailures.append(QStringLiteral("Save"));
    const QString text = tr("The options could not be saved: %1").arg(QString::fromUtf8(e.what()));
    qWarning().noquote() << text;
    if (TellFailure) TellFailure(text);
  }
  // The host hooks run after saving, so modules and posted refreshes see the stored values; the
  // language is applied after the posts.
  if (FHost.ApplySettingsToModules) FHost.ApplySettingsToModules();
  OnOkPosts();
  ApplyLanguage();
  if (FHost.SetSkin) FHost.SetSkin(FSettings.ToolbarTheme3);
  accept();
}

void TOptionsDlg::OnOkPosts() {
  // Every post depends on its hook being set; the message's first parameter is always 0.
  const auto post = [this](TMainMessage m, intptr_t l) {
    if (FHost.Post) FHost.Post(m, 0, l);
  };
  if (MapsChanged) post(UM_REFRESHMAPS, 0);
  // The refresh bits travel as the lParam; e.g. frVecMap | frAirspace posts 0x9.
  if (FlightRefreshFlags) post(UM_REFRESHFLIGHTS, intptr_t(FlightRefreshFlags));
  if (GraphsChanged) post(UM_REFRESHGRAPHS, 0);
  // Flight windows are recoloured only when the adaptive-colour setting differs from its value at
  // opening.
  if (FSettings.GraphAdaptiveColor != FAdaptiveOnOpen && FHost.RecolourFlightWindows) FHost.RecolourFlightWindows();
  TFlightContainer* flights = FHost.Flights;
  if (!flights) return;
  if (FlightSettingsChanged)
    for (int i = 0; i < flights->Count(); ++i) {
      TFlight* flight = flights->GetFlights(i);
      // Every recalculation but the terrain/QNH altitude correction.
      flight->Recalculate(TFlightFlags::fromInt(253));
      flights->NotifyOwners(flight, UM_FLIGHTSETTINGSCHANGED);
    }
  if (TaskChanged)
    for (int i = 0; i < flights->Count(); ++i) {
      TFlight* flight = flights->GetFlights(i);
      if (auto* declared = dynamic_cast<TDeclaredTask*>(&flight->DeclaredTask())) {
        // The new default zones and the new task options (speed filter) apply.
        declared->Context() = TTaskEvalContext::Current();
        declared->Task().ApplyDefaultZones();
        // The recalculation works on a copy with IgnoreFixedPositions cleared, and the declared
        // context itself keeps its flag.
        TTaskContext plain = declared->Context().Task;
        plain.IgnoreFixedPositions = false;
        declared->Task().Recalc(plain);
        declared->Task().EvaluateFlight(flight, true, declared->Context());
      }
      flights->NotifyOwners(flight, UM_FLIGHTSETTINGSCHANGED);
    }
  if (StatisticsChanged)
    for (int i = 0; i < flights->Count(); ++i) {
      TFlight* flight = flights->GetFlights(i);
      // Both stale flags are set and the task statistics reset, so each flight's statistics are
      // computed again.
      flight->StatsStale = true;
      flight->SelectionStatsStale = true;
      if (auto* declared = dynamic_cast<TDeclaredTask*>(&flight->DeclaredTask())) {
        declared->Task().ResetStatistics();
        declared->SelectionTask().ResetStatistics();
      }
      flights->NotifyOwners(flight, UM_STATISTICSCHANGED);
    }
}

void TOptionsDlg::CancelBtnClick() {
  // FClosing is set before QDialog::reject, so the overridden reject does not call this method
  // again.
  FClosing = true;
  // Back to the copy saved on opening: undoes what the page handlers wrote.
  FSettings.Load();
  if (FHost.ApplySettingsToModules) FHost.ApplySettingsToModules();
  // The dials and weather layers may have taken units the Statistics page stored.
  if (FHost.UnitsApplied) FHost.UnitsApplied();
  QDialog::reject();
}

// Escape and the title-bar close are Cancel: the live changes never stay unsaved.
void TOptionsDlg::reject() {
  // Outside a close already under way, the request is routed through Cancel, which reloads the
  // settings and then closes.
  if (!FClosing) {
    CancelBtnClick();
    return;
  }
  QDialog::reject();
}

void TOptionsDlg::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) {
    setWindowTitle(tr("Options"));
    // Captions are translated again from the untranslated text stored in UserRole + 1, not from
    // the shown text.
    for (QTreeWidgetItem* node : FNodes) node->setText(0, tr(node->data(0, Qt::UserRole + 1).toString().toLatin1()));
    if (QTreeWidgetItem* current = OptTree->currentItem()) GroupBox->setTitle(current->text(0));
  }
  QDialog::changeEvent(e);
}

// Entry 0 is the default language; entries 1..20 come from the host. An unknown current index
// gives findData -1, which max turns into entry 0.
void TOptionsDlg::FillLanguages() {
  LanguageCombo->clear();
  LanguageCombo->addItem(QStringLiteral("<") + tr("default") + QStringLiteral(">"), 0);
  if (!FHost.LanguageName) return;
  for (int i = 1; i <= 20; ++i) LanguageCombo->addItem(tr(FHost.LanguageName(i).toUtf8()), i);
  const int current = FHost.CurrentLanguageIndex ? FHost.CurrentLanguageIndex() : 0;
  LanguageCombo->setCurrentIndex(std::max(0, LanguageCombo->findData(current)));
}

void TOptionsDlg::ApplyLanguage() {
  // Nothing happens when the choice equals the current language or the host cannot change it.
  const int chosen = LanguageCombo->currentData().toInt();
  const int current = FHost.CurrentLanguageIndex ? FHost.CurrentLanguageIndex() : 0;
  if (chosen == current || !FHost.ChangeLanguage) return;
  FHost.ChangeLanguage(chosen);
  if (FHost.RetranslateCloudPanel) FHost.RetranslateCloudPanel();
  if (FHost.Post) FHost.Post(UM_RECREATEOPENDIALOG, 0, 0);
  // The list is refilled after the change, so its names appear in the new language.
  FillLanguages();
}
