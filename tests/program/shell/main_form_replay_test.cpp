// The Animate and flight view commands of the main window on a real flight
// window: the replay through its actions, the track tail, the speed button,
// the colouring combo, the airspace-violation list and pages in a copy.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QCoreApplication>
#include <QDockWidget>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QWindow>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <typeinfo>

#include "contests/contest_flight_results.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/url_container.h"
#include "flights/flight.h"
#include "flightviews/flight_win.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "shell/ani_clock.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"
#include "shell/optimization_panel.h"
#include "widgets/paint_win.h"
#include "shell/status_progress.h"
#include "igc_text.h"
#include "pump_until.h"
#include "show_exposed.h"

namespace {

struct MainFormReplay : ::testing::Test {
  QTemporaryDir Dir;
  TSettingValues Settings;
  TScriptedPrompt Prompt;
  std::unique_ptr<TPromptScope> Scope;
  std::unique_ptr<TMainForm> Form;
  TFlightWin* Window = nullptr;
  qint64 Now = 0;
  int Fixes = 120, StepSec = 1;
  bool Extensions = false;

  void SetUp() override {
    Scope = std::make_unique<TPromptScope>(&Prompt);
    const QString igc = WriteIgcFile(Dir.filePath("a.igc"),
                                     {.Fixes = Fixes, .StepSec = StepSec, .ClimbM = 3, .Extensions = Extensions});
    ASSERT_FALSE(igc.isEmpty());
    Settings.AniSpeed = 10;
    Form = std::make_unique<TMainForm>(Settings, QStringList{igc});
    Form->TickMs = [this] { return Now; };
    QCoreApplication::sendPostedEvents();
    // The commands act on the active child: wait until the offscreen window
    // is exposed and activated, then activate the flight window.
    ShowExposed(*Form);
    QApplication::setActiveWindow(Form.get());
    Form->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(Form->mdiArea()->subWindowList().size(), 1);
    Form->mdiArea()->subWindowList().first()->show();
    Form->mdiArea()->setActiveSubWindow(Form->mdiArea()->subWindowList().first());
    QApplication::processEvents();
    // Offscreen the area activates no window; its signal is what activation
    // would send, and the commands follow it.
    Q_EMIT Form->mdiArea()->subWindowActivated(Form->mdiArea()->subWindowList().first());
    Window = qobject_cast<TFlightWin*>(Form->mdiArea()->subWindowList().first()->widget());
    ASSERT_NE(Window, nullptr);
  }
  QAction* Act(const char* name) { return Form->findChild<QAction*>(QString::fromLatin1(name)); }
  // Ctrl+L: the panel shows and binds the active flight window.
  void ShowOptimizationPanel() {
    QAction* optimize = Act("ActionFltOptimize");
    ASSERT_NE(optimize, nullptr);
    ASSERT_FALSE(optimize->isChecked());
    optimize->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(Form->Commands().Flights->OptimizationDock()->isVisible());
  }
  QImage Map() {
    QImage image(400, 400, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    Window->DrawMap(p, image.rect(), 100000, Settings.DrawRouteV3, Window->Numbers());
    return image;
  }
};

// Pixels in the colour most of the picture has not (the map's ground).
int Ink(const QImage& image) {
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  int ground = 0;
  for (int c : counts) ground = std::max(ground, c);
  return image.width() * image.height() - ground;
}

// Play, Pause and Stop through the main window's actions while the flight
// window is the area's current one: a playing or paused replay draws only
// the track's tail behind the cursor, a stopped one the whole track again.
TEST_F(MainFormReplay, ActionsPlayPauseAndStopWithTheTrackTail) {
  Settings.AniSel = true;
  Settings.AniBefore = 20;
  Settings.AniAfter = 0;
  const int whole = Ink(Map());
  ASSERT_GT(whole, 0);
  QAction* play = Act("ActionAniPlay");
  ASSERT_NE(play, nullptr);
  ASSERT_TRUE(play->isEnabled());
  play->trigger();
  EXPECT_EQ(Form->Commands().Replay->AniClock().Mode(), kAniPlay);
  for (int i = 0; i < 15; ++i) {
    Now += 40;
    Form->Commands().Replay->AniClock().Tick();
  }
  const int playing = Ink(Map());
  EXPECT_LT(playing, whole);
  Act("ActionAniPause")->trigger();
  EXPECT_EQ(Form->Commands().Replay->AniClock().Mode(), kAniPause);
  EXPECT_EQ(Ink(Map()), playing);
  Act("ActionAniStop")->trigger();
  EXPECT_EQ(Form->Commands().Replay->AniClock().Mode(), kAniStop);
  EXPECT_EQ(Ink(Map()), whole);
}

// A flight window asks for the panel when its active flight changes: a
// hidden panel ignores the request, a shown one binds the window and draws
// over it, and unbinding gives the window its own paint-after work back.
TEST_F(MainFormReplay, OptimizationPanelBindsOnRequestOnlyWhenShown) {
  TPaintWin* paint = Window->PaintWindow();
  ASSERT_NE(paint, nullptr);
  int own = 0;
  const auto ownWork = [&own](TPaintWin*) { ++own; };
  paint->OnPaintAfter = ownWork;
  const auto bound = [&] { return paint->OnPaintAfter.target_type() != typeid(ownWork); };
  QDockWidget* dock = Form->Commands().Flights->OptimizationDock();
  ASSERT_NE(dock, nullptr);

  dock->hide();
  PostMainMessage(Form.get(), UM_OPTIMIZEPANEL);
  QApplication::processEvents();
  EXPECT_FALSE(bound());

  dock->show();
  PostMainMessage(Form.get(), UM_OPTIMIZEPANEL);
  QApplication::processEvents();
  ASSERT_TRUE(bound());
  // The saved work still runs under the panel's.
  int before = own;
  paint->OnPaintAfter(paint);
  EXPECT_EQ(own, before + 1);

  Form->Commands().Flights->UMOptimizePanel(nullptr);
  EXPECT_FALSE(bound());
  before = own;
  paint->OnPaintAfter(paint);
  EXPECT_EQ(own, before + 1);
  // Still shown: the next request binds the window again.
  PostMainMessage(Form.get(), UM_OPTIMIZEPANEL);
  QApplication::processEvents();
  EXPECT_TRUE(bound());
}

// The optimisation thread's reports: the active flight's progress goes to
// the status bar (100 as an empty gauge under the kind's name and the file),
// another flight's only renames the kind being worked on.
TEST_F(MainFormReplay, OptimizationProgressShowsOnlyForTheActiveFlight) {
  ShowOptimizationPanel();
  TStatusPanels& panels = Form->StatusPanels();
  panels.SetText(4, QStringLiteral("before"));
  panels.SetGauge(3, 40);
  TFlight other;
  Form->Commands().Flights->UMOptimizeProgress(-13, &other);
  EXPECT_EQ(Form->Commands().Flights->OptimizationResultName(), QStringLiteral("FAI Triangle"));
  Form->Commands().Flights->UMOptimizeProgress(50, &other);
  EXPECT_EQ(panels.Text(4), QStringLiteral("before"));
  EXPECT_EQ(panels.Gauge(3), 40);

  Form->Commands().Flights->UMOptimizeProgress(100, Window->ActiveFlight());
  EXPECT_EQ(panels.Gauge(3), 0);
  EXPECT_EQ(panels.Text(4), QStringLiteral("Optimizing for  FAI Triangle (a.igc)"));
  Form->Commands().Flights->UMOptimizeProgress(30, Window->ActiveFlight());
  EXPECT_EQ(panels.Gauge(3), 30);
}

// Choosing a result checks its button and draws it; clicking its group's
// title gives the group back its best result.
TEST_F(MainFormReplay, GroupTitleClickChecksTheBestResult) {
  ShowOptimizationPanel();
  ASSERT_EQ(Form->Commands().Flights->OptimizationBound(), Window);
  TFlight* flight = Window->ActiveFlight();
  auto* results = dynamic_cast<TContestResults*>(&flight->Results());
  ASSERT_NE(results, nullptr);
  // The run waits a few seconds so that opening stays quick; start it again without.
  if (results->Running()) {
    results->StopOptimization();
    results->StartOptimization(0);
  }
  ASSERT_TRUE(PumpUntil([&] { return results->Optimized(); }));
  QApplication::processEvents();

  TOptList& list = results->List();
  int group = -1;
  for (int g = 0; g < list.Count() && group < 0; ++g)
    if (list.GetItem(g)->Count() >= 2) group = g;
  ASSERT_GE(group, 0) << "no contest with two results";
  const TOptGroup* g = list.GetItem(group);
  ASSERT_EQ(g->RawSelectedIndex(), -1);
  const int best = g->GetSelectedIndex(results->Settings());
  const int other = best == 0 ? 1 : 0;
  TOptimizationPanel* panel = Form->Commands().Flights->OptimizationPanel();
  QRadioButton* otherRadio = panel->RadioByTag(group * 65536 + other);
  QRadioButton* bestRadio = panel->RadioByTag(group * 65536 + best);
  ASSERT_TRUE(otherRadio && bestRadio);

  otherRadio->click();
  EXPECT_TRUE(otherRadio->isChecked());
  EXPECT_EQ(list.GetSelected(results->Settings()), g->GetItem(other));

  TOptGroupLabel* title = nullptr;
  for (TOptGroupLabel* label : panel->ShownList()->findChildren<TOptGroupLabel*>())
    if (label->property("Tag").toInt() == group && label->property("Tag").isValid()) title = label;
  ASSERT_NE(title, nullptr);
  Q_EMIT title->clicked();
  EXPECT_TRUE(bestRadio->isChecked());
  EXPECT_FALSE(otherRadio->isChecked());
  EXPECT_EQ(list.GetSelected(results->Settings()), g->GetItem(best));
}

TEST_F(MainFormReplay, SpeedButtonStepsThroughTheListAndWrapsToOne) {
  Form->Commands().Replay->SetAniSpeed(200);
  Act("ActionAniSpeed")->trigger();
  EXPECT_EQ(Form->Commands().Replay->GetAniSpeed(), 1);
  EXPECT_EQ(Settings.AniSpeed, 1);
  Act("ActionAniSpeed")->trigger();
  EXPECT_EQ(Form->Commands().Replay->GetAniSpeed(), 10);
  Form->Commands().Replay->SetAniSpeed(0);
  EXPECT_EQ(Settings.AniSpeed, 1);
  EXPECT_TRUE(Act("ActionAniSpeed")->toolTip().endsWith(QStringLiteral("1x")));
}

TEST_F(MainFormReplay, ColouringComboKeepsTheStartupColouringForMultipleFlights) {
  auto* box = Form->findChild<QComboBox*>(QStringLiteral("FltColorBox"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->count(), 16);
  Settings.StartupFltColor = 2;
  box->setCurrentIndex(1);
  Q_EMIT box->activated(1);
  EXPECT_EQ(Window->ColorMode(), 1);
  EXPECT_EQ(Settings.StartupFltColor, 2);
  box->setCurrentIndex(4);
  Q_EMIT box->activated(4);
  EXPECT_EQ(Window->ColorMode(), 4);
  EXPECT_EQ(Settings.StartupFltColor, 4);
}

TEST_F(MainFormReplay, OnlyTheVisiblePageActionHoldsItsKey) {
  EXPECT_EQ(Act("ActionViewRoute")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_1));
  EXPECT_EQ(Act("ActionViewStat")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_4));
  // Alt+3 on the graph page steps the type; Shift+Alt+3 back.
  Act("ActionViewGraph")->trigger();
  EXPECT_EQ(Settings.OpenPage, 1);
  const int first = Settings.OpenGraphType;
  Act("ActionViewGraph")->trigger();
  EXPECT_NE(Settings.OpenGraphType, first);
  Act("ActionViewGraphBack")->trigger();
  EXPECT_EQ(Settings.OpenGraphType, first);
}

TEST_F(MainFormReplay, ValidationNamesTheResultOrPointsADosRecorderToDosBox) {
  // No DOSBox anywhere: neither the setting nor the search path names one.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(Dir.path()));
  Settings.FlightAutoValidateDosBoxPath.clear();
  QList<QUrl> opened;
  Form->Dialogs.OpenUrl = [&opened](const QUrl& url) { opened << url; };
  QAction* validate = Act("ActionFltValidate");
  ASSERT_NE(validate, nullptr);

  const size_t told = Prompt.Messages.size(), asked = Prompt.Questions.size();
  validate->trigger();
  ASSERT_EQ(Prompt.Messages.size(), told + 1);
  EXPECT_EQ(Prompt.Messages.back(), QStringLiteral("File integrity: Not checked."));
  EXPECT_EQ(Window->ActiveFlight()->ValidationResult(), 3);

  // A recorder whose check is a DOS program: the user is pointed to DOSBox.
  Window->ActiveFlight()->Header().MakerCode = QStringLiteral("ZAN");
  Prompt.Push(mrOk);
  Prompt.Push(mrCancel);
  validate->trigger();
  validate->trigger();
  qputenv("PATH", path);
  EXPECT_EQ(Prompt.Messages.size(), told + 1);
  ASSERT_EQ(Prompt.Questions.size(), asked + 2);
  EXPECT_EQ(Prompt.Questions.back(), QStringLiteral("You need to install DOSBox to validate this flight."));
  ASSERT_EQ(opened.size(), 1);  // only after OK
  EXPECT_EQ(opened.front(), QUrl(TUrlContainer().GetValue(QStringLiteral("DOSBOX_REDIRECT"))));

  // The statistics page names the result itself.
  Act("ActionViewStat")->trigger();
  ASSERT_EQ(Window->View(), kStatView);
  validate->trigger();
  EXPECT_EQ(Prompt.Messages.size(), told + 1);
  EXPECT_EQ(Prompt.Questions.size(), asked + 2);
}

TEST_F(MainFormReplay, AirspaceViolationListSaysWhenThereIsNoneAndTheKeyAgainHidesIt) {
  QAction* violation = Act("ActionViewAsViolation");
  ASSERT_NE(violation, nullptr);
  EXPECT_EQ(violation->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
  auto* dock = Form->findChild<QDockWidget*>(QStringLiteral("TwAsViolation"));
  auto* list = Form->findChild<QListWidget*>(QStringLiteral("AsViolationList"));
  ASSERT_TRUE(dock && list);
  violation->trigger();
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text(), QStringLiteral("No airspace crossing found."));
  EXPECT_FALSE(dock->isHidden());
  EXPECT_TRUE(violation->isChecked());
  EXPECT_EQ(Window->ColorMode(), 14);
  violation->trigger();
  EXPECT_EQ(list->count(), 0);
  EXPECT_TRUE(dock->isHidden());
  EXPECT_FALSE(violation->isChecked());
}

struct MainFormReplayExtensions : MainFormReplay {
  void SetUp() override {
    Extensions = true;
    MainFormReplay::SetUp();
  }
};

TEST_F(MainFormReplayExtensions, FlightsOwnValuesAppearUnderMoreWithTheirNames) {
  auto* more = Form->findChild<QMenu*>(QStringLiteral("GraphMoreMenu"));
  ASSERT_NE(more, nullptr);
  Q_EMIT Form->findChild<QMenu*>(QStringLiteral("GraphMenu"))->aboutToShow();
  QStringList captions;
  for (QAction* a : more->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{QStringLiteral("EGT - Exhaust gas temperature"), QStringLiteral("XYZ")}));
  EXPECT_TRUE(more->menuAction()->isVisible());
  // The second one is graph type 13; the graph follows it by its code.
  more->actions().at(1)->trigger();
  EXPECT_EQ(Settings.OpenGraphType, 13);
  EXPECT_EQ(Settings.OpenUnExt, QStringLiteral("XYZ"));
  EXPECT_EQ(Settings.OpenPage, 1);
}

// Alt+3 walks the graph types the flight has, its own two values last, and
// starts again; Shift+Alt+3 walks back over the end.
TEST_F(MainFormReplayExtensions, GraphKeyCyclesThroughTheFlightsOwnValues) {
  QAction* graph = Act("ActionViewGraph");
  graph->trigger();
  ASSERT_EQ(Settings.OpenPage, 1);
  Form->findChild<QAction*>(QStringLiteral("GraphItem0"))->trigger();
  std::vector<int> seen{Settings.OpenGraphType};
  for (int i = 0; i < 20 && (seen.size() == 1 || seen.back() != 0); ++i) {
    graph->trigger();
    seen.push_back(Settings.OpenGraphType);
  }
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.back(), 0);
  EXPECT_EQ(seen[seen.size() - 2], 13);
  EXPECT_EQ(seen[seen.size() - 3], 12);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end() - 1));
  Act("ActionViewGraphBack")->trigger();
  EXPECT_EQ(Settings.OpenGraphType, 13);
  Act("ActionViewGraphBack")->trigger();
  EXPECT_EQ(Settings.OpenGraphType, 12);
}

// Shift+Alt+4 opens the flight again in a second window, on its statistics;
// the first window keeps its page.
TEST_F(MainFormReplay, ShiftAltFourOpensTheStatisticsInACopy) {
  QAction* copy = Act("ActionViewStatCopy");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->shortcut(), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_4));
  const uint8_t before = Window->View();
  copy->trigger();
  QApplication::processEvents();
  const QList<QMdiSubWindow*> windows = Form->mdiArea()->subWindowList();
  ASSERT_EQ(windows.size(), 2);
  auto* second = qobject_cast<TFlightWin*>(windows.last()->widget());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, Window);
  EXPECT_EQ(second->View(), kStatView);
  EXPECT_EQ(second->ActiveFlight()->FileName(), Window->ActiveFlight()->FileName());
  EXPECT_EQ(Window->View(), before);
  EXPECT_EQ(Settings.OpenPage, 2);
}

TEST_F(MainFormReplay, AssignTaskLeavesTheTaskListAsItWas) {
  TWpContainer* wps = Form->Commands().WpTask->CommandWps();
  TRteContainer* rtes = Form->Commands().WpTask->CommandRtes();
  ASSERT_TRUE(wps && rtes);
  const auto wp = [wps](const char* name, double latDeg, double lonDeg) {
    auto p = std::make_unique<TWp>();
    p->Name = QString::fromLatin1(name);
    p->Lat = latDeg * 3.14159265358979 / 180;
    p->Lon = lonDeg * 3.14159265358979 / 180;
    TDuplicateMode mode = dmAddAll;
    return wps->AddWp(std::move(p), mode);
  };
  // Far, over the flight, far: made in this order.
  const std::vector<std::vector<TWp*>> points = {{wp("N1", 52, 5), wp("N2", 52.5, 5.5)},
                                                 {wp("H1", 47.001, 11.001), wp("H2", 47.03, 11.03)},
                                                 {wp("S1", 40, 20), wp("S2", 40.5, 20.5)}};
  for (const std::vector<TWp*>& task : points) {
    auto rte = std::make_unique<TRte>(rtes, static_cast<int>(task.size()));
    for (size_t i = 0; i < task.size(); ++i) rte->PutPts(static_cast<int>(i), task[i]);
    rtes->Add(std::move(rte));
  }
  rtes->RefreshAll();
  Settings.RteSortStyle = 3;
  Settings.RteSortDir = 1;
  rtes->SortBy(3, 1);
  std::vector<TRte*> order;
  for (int i = 0; i < rtes->Count(); ++i) order.push_back(rtes->GetRte(i));

  TRte* offeredFirst = nullptr;
  Form->Commands().WpTask->ExecAssignTask = [&](QDialog&) {
    offeredFirst = rtes->GetRte(0);
    return static_cast<int>(mrNo);
  };
  Form->Commands().WpTask->AssignTaskCommand();
  EXPECT_NE(offeredFirst, nullptr);
  EXPECT_EQ(Settings.RteSortStyle, 3);
  EXPECT_EQ(Settings.RteSortDir, 1);
  EXPECT_EQ(rtes->SortKind(), 3);
  for (int i = 0; i < rtes->Count(); ++i) EXPECT_EQ(rtes->GetRte(i), order[static_cast<size_t>(i)]) << i;
}

}  // namespace
