// The main window as message hub and as the place files open.
#include "shell/command_modules.h"
#include "shell/main_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QMdiSubWindow>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include "core/cthread.h"
#include "core/map_data_failures.h"
#include "shell/status_progress.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flightviews/flight_win.h"
#include "shell/reg_form.h"
#include "mapviews/list_frames.h"
#include "mapviews/wp_small_dialogs.h"
#include "mapviews/wp_task_win.h"
#include "mapdata/vm2_container.h"
#include "planning/airspace_container.h"
#include "widgets/paint_picture.h"
#include "planning/wp_container.h"
#include "igc_text.h"
#include "find_child.h"

namespace {

// Each test gets a fresh temporary folder, default settings and a scripted prompt. The prompt is
// installed through TPromptScope for the fixture's whole life; scope is declared last, so it is
// destroyed before the prompt it points to.
class MainForm : public ::testing::Test {
 protected:
  // Writes the bytes to a file in the temporary folder and returns its full path. A failed open is
  // only recorded as a test failure, and the path is still returned.
  QString Make(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  // Delivers every event posted so far. Tests call it right after building a form because the
  // form's post-start work arrives as posted events (see the command-line test, where nothing
  // opens before the first flush).
  void Flush() { QCoreApplication::sendPostedEvents(); }
  QTemporaryDir dir;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

// Ten refresh requests posted before one flush reach the form as a single MapsRefreshed emission,
// so queued map refreshes are merged rather than run once each.
TEST_F(MainForm, TenRefreshMapsCauseOneRefresh) {
  TMainForm form(settings);
  // Flushing before connecting keeps the form's own start-up refreshes out of the count.
  Flush();
  int maps = 0;
  QObject::connect(&form, &TMainForm::MapsRefreshed, [&] { ++maps; });
  for (int i = 0; i < 10; ++i) PostMainMessage(&form, UM_REFRESHMAPS);
  Flush();
  EXPECT_EQ(maps, 1);
}

// A map refresh hands the display settings to the vector map and the
// airspace, and a modal dialog's small map is drawn again.
TEST_F(MainForm, RefreshMapsAppliesTheDisplaySettings) {
  TMainForm form(settings);
  Flush();
  ASSERT_NE(form.Commands().Maps->VectorMaps(), nullptr);
  // The colour is changed after the form exists, so only the refresh below can carry it to the
  // vector map.
  settings.VecMap.WaterColor = 0x123456;
  TAirspaceStyles styles(settings.AsOptionsExt2);
  // Toggling bit 5 of the shown kinds makes the record differ from the one the airspace received
  // at start-up.
  styles.SetShownKinds(styles.ShownKinds() ^ (1u << 5));
  settings.AsOptionsExt2 = styles.Record();
  TWpContainer wps;
  TWpHomeDialog home(wps, settings, [] { return nullptr; }, &form);
  home.setModal(true);
  home.show();
  // grab() forces a paint, so the preview holds a valid image; the last check can then show that
  // the refresh made it invalid.
  Child<TPaintPic>(home, "HomePb")->grab();
  ASSERT_TRUE(Child<TPaintPic>(home, "HomePb")->ImageValid());

  PostMainMessage(&form, UM_REFRESHMAPS);
  Flush();
  EXPECT_EQ(form.Commands().Maps->VectorMaps()->Settings().WaterColor, 0x123456);
  EXPECT_EQ(form.Commands().Airspace->Container()->Styles.Record(), settings.AsOptionsExt2);
  EXPECT_FALSE(Child<TPaintPic>(home, "HomePb")->ImageValid()) << "the home preview draws anew";
}

// Offline, the status bar says once why the map stays empty.
TEST_F(MainForm, AFailedMapDownloadIsSaidOnceInTheStatusBar) {
  TMainForm form(settings);
  Flush();
  // The failure is reported from another thread and joined before the flush, so it can only reach
  // the status bar through a posted event.
  std::thread worker([] { ReportMapDataFailure("vector map", "no answer from 127.0.0.1:9"); });
  worker.join();
  Flush();
  // The form's own first tile download may fail first on a machine without
  // network; either way the panel says it once, in this form.
  const QString said = form.StatusPanels().Text(6);
  EXPECT_TRUE(said == "Map data could not be downloaded: no answer from 127.0.0.1:9 (vector map)" ||
              (said.startsWith("Map data could not be downloaded: ") && said.endsWith("(map tiles)")))
      << said.toStdString();
  // With the panel emptied, a second failure in the same run must leave it empty.
  form.StatusPanels().SetText(6, QString());
  ReportMapDataFailure("terrain", "no answer from 127.0.0.1:9");
  Flush();
  EXPECT_TRUE(form.StatusPanels().Text(6).isEmpty()) << "once a run";
}

// The status bar follows the active child: the pointer read-out of one
// window goes when another becomes active, and the waypoint counter shows
// only while a waypoints window is active.
TEST_F(MainForm, TheStatusBarBelongsToTheActiveWindow) {
  const QString flight = Make("a.igc", IgcText({.Fixes = 5, .Pilot = "Anna"}));
  TMainForm form(settings);
  form.show();
  Flush();
  // Opening the waypoint and route editor makes a waypoints window active, which is when the
  // selection counter shows.
  form.Action("ActionEditWpRte")->trigger();
  Flush();
  auto* counter = form.statusBar()->findChild<QLabel*>(QStringLiteral("WpSelectionPanel"));
  ASSERT_NE(counter, nullptr);
  EXPECT_TRUE(counter->isVisible());
  form.statusBar()->showMessage(QStringLiteral("N50 E010"));  // a map window's pointer read-out
  // Opening a flight makes its window active: the counter hides and the pointer message is
  // cleared.
  form.OpenFiles(flight, false);
  Flush();
  ASSERT_NE(form.ActiveFlightWindow(), nullptr);
  EXPECT_FALSE(counter->isVisible());
  EXPECT_TRUE(form.statusBar()->currentMessage().isEmpty());
  // subWindowList() defaults to creation order, so first() is the waypoints window opened above.
  form.mdiArea()->setActiveSubWindow(form.mdiArea()->subWindowList().first());
  Flush();
  EXPECT_TRUE(counter->isVisible());
  EXPECT_TRUE(counter->text().startsWith(QStringLiteral("Selected:")));
}

TEST_F(MainForm, RefreshFlightsFlagsAreJoined) {
  TMainForm form(settings);
  Flush();
  std::vector<intptr_t> flights;
  QObject::connect(&form, &TMainForm::FlightsRefreshed, [&](intptr_t f) { flights.push_back(f); });
  // Three posts with different flags are merged into one FlightsRefreshed emission that carries
  // their joined value, 13.
  for (intptr_t flags : {rfVectorMaps, rfWaypoints, rfAirspace}) PostMainMessage(&form, UM_REFRESHFLIGHTS, 0, flags);
  Flush();
  EXPECT_EQ(flights, std::vector<intptr_t>{13});
  // The next one starts from nothing.
  PostMainMessage(&form, UM_REFRESHFLIGHTS, 0, rfRasterAndWeather);
  Flush();
  EXPECT_EQ(flights, (std::vector<intptr_t>{13, 2}));
}

TEST_F(MainForm, NothingRefreshesOnceClosing) {
  TMainForm form(settings);
  Flush();
  int runs = 0;
  QObject::connect(&form, &TMainForm::MapsRefreshed, [&] { ++runs; });
  QObject::connect(&form, &TMainForm::FlightsRefreshed, [&] { ++runs; });
  QObject::connect(&form, &TMainForm::GraphsRefreshed, [&] { ++runs; });
  // The closing flag is global: it is set before posting and cleared after the flush, so later
  // tests are not affected.
  SetApplicationClosing(true);
  PostMainMessage(&form, UM_REFRESHMAPS);
  PostMainMessage(&form, UM_REFRESHFLIGHTS, 0, 1);
  PostMainMessage(&form, UM_REFRESHGRAPHS);
  Flush();
  SetApplicationClosing(false);
  EXPECT_EQ(runs, 0);
}

TEST_F(MainForm, CommandLineFilesOpenAfterStartUpInParameterOrder) {
  const QString a = Make("a.igc", IgcText({.Fixes = 5, .Pilot = "Anna"}));
  const QString b = Make("b.igc", IgcText({.Fixes = 7, .Pilot = "Bert"}));
  // The files are given as b, a missing path, then a; flights open in that order and the missing
  // file is skipped.
  TMainForm form(settings, {b, dir.filePath("missing.igc"), a});
  // Nothing opens before the message loop runs the post-start work.
  EXPECT_TRUE(form.mdiArea()->subWindowList().isEmpty());
  Flush();
  // Both readable files share one flight window. The missing one adds one prompt message and no
  // window.
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  auto* window = qobject_cast<TFlightWin*>(form.mdiArea()->subWindowList().first()->widget());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->FlightCount(), 2);
  EXPECT_EQ(QFileInfo(window->GetFlight(0)->FileName()).fileName(), "b.igc");
  EXPECT_EQ(window->GetFlight(0)->Count(), 7);
  EXPECT_EQ(QFileInfo(window->GetFlight(1)->FileName()).fileName(), "a.igc");
  EXPECT_EQ(window->GetFlight(1)->Count(), 5);
  EXPECT_EQ(window->windowTitle(), "Multiple flights");
  EXPECT_EQ(form.FlightContainer().Count(), 2);
  EXPECT_EQ(prompt.Messages, (std::vector<QString>{"Open error: missing.igc"}));
  // The recent list puts the most recently opened file first, so a, opened last, comes before b.
  EXPECT_EQ(form.RecentFiles(), (QStringList{a, b}));
}

TEST_F(MainForm, EachBatchOfFilesOpensItsOwnFlightWindow) {
  TMainForm form(settings);
  Flush();
  const QString a = Make("a.igc", IgcText({.Fixes = 5, .Pilot = "Anna"}));
  // Opening the same file twice makes two windows but holds the flight in the container only once;
  // the container releases it only when the second window's widget goes.
  EXPECT_TRUE(form.OpenFiles(JoinOpenList({a}), true));
  EXPECT_TRUE(form.OpenFiles(JoinOpenList({a}), true));  // the same flight, shown twice
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 2);
  EXPECT_EQ(form.FlightContainer().Count(), 1);
  for (QMdiSubWindow* w : form.mdiArea()->subWindowList()) {
    auto* window = qobject_cast<TFlightWin*>(w->widget());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "a.igc");
  }
  // The flight stays open until its last window closes.
  delete form.mdiArea()->subWindowList().at(0)->widget();
  EXPECT_EQ(form.FlightContainer().Count(), 1);
  delete form.mdiArea()->subWindowList().at(1)->widget();
  EXPECT_EQ(form.FlightContainer().Count(), 0);
}

TEST_F(MainForm, HandOverOpensRaisesAndAddsToRecentFiles) {
  TMainForm form(settings);
  Flush();
  // The form is minimised first, so the raise done by HandOver can be seen.
  form.showMinimized();
  const QString a = Make("a.igc", IgcText({.Fixes = 3, .Pilot = "Anna"}));
  form.HandOver({a});
  EXPECT_FALSE(form.isMinimized());
  EXPECT_EQ(form.RecentFiles(), QStringList{a});
  form.showMinimized();
  form.HandOver({});  // no parameters: only to the front
  EXPECT_FALSE(form.isMinimized());
  EXPECT_EQ(form.RecentFiles(), QStringList{a});
}

TEST_F(MainForm, ABrokenLogIsReportedAndOpensNothing) {
  TMainForm form(settings);
  Flush();
  // The two-line file is not accepted as a flight log: OpenFiles returns false, shows one message,
  // opens no window and records no recent file.
  EXPECT_FALSE(form.OpenFiles(JoinOpenList({Make("bad.igc", "AXXX\r\nHFDTE150623\r\n")}), true));
  EXPECT_EQ(prompt.Messages.size(), 1u);
  EXPECT_TRUE(form.mdiArea()->subWindowList().isEmpty());
  EXPECT_TRUE(form.RecentFiles().isEmpty());
}

TEST_F(MainForm, WaypointFilesOpenAsAList) {
  const QString path = dir.filePath("club.qzp");
  {
    TWpContainer c;
    // The mode is passed to AddWp as an lvalue, so it is declared once outside the loop.
    TDuplicateMode mode = dmAddAll;
    for (const auto& [name, elev] : {std::pair{QStringLiteral("Achmer"), 53.0}, {QStringLiteral("Zwickau"), 316.0}}) {
      auto wp = std::make_unique<TWp>();
      wp->Name = name;
      wp->Lat = 0.9;
      wp->Lon = 0.15;
      wp->Elev = elev;
      c.AddWp(std::move(wp), mode);
    }
    c.SaveQzp(path);
  }
  settings.WpOpenProc = 1;  // a window of its own, without asking
  TMainForm form(settings);
  Flush();
  form.OpenFiles(JoinOpenList({path}), true);  // true only when a flight opened
  ASSERT_EQ(form.mdiArea()->subWindowList().size(), 1);
  auto* window = qobject_cast<TWpTaskWin*>(form.mdiArea()->subWindowList().first()->widget());
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->WpContainer()->Count(), 2);
  EXPECT_EQ(Child<TFrameWpList>(*window, "FrmWpList")->ItemText(0, 0), "Achmer");
  // Row 1 is Zwickau; column 3 shows its elevation of 316 with the altitude unit attached.
  EXPECT_EQ(Child<TFrameWpList>(*window, "FrmWpList")->ItemText(1, 3), "316m");  // elevation in the altitude unit
  EXPECT_EQ(form.RecentFiles(), QStringList{path});
  EXPECT_TRUE(prompt.Messages.empty());
}

TEST_F(MainForm, CascadeLeavesTheWindowsUsable) {
  TMainForm form(settings);
  form.show();
  Flush();
  // Opened maximised, as children open.
  for (int i = 0; i < 3; ++i) form.NewMapWindow()->parentWidget()->showMaximized();
  Flush();
  auto* cascade = form.findChild<QAction*>("CascadeWindows");
  ASSERT_NE(cascade, nullptr);
  // Cascading starts from three maximised windows.
  cascade->trigger();
  Flush();
  const QSize area = form.mdiArea()->viewport()->size();
  const QList<QMdiSubWindow*> windows = form.mdiArea()->subWindowList(QMdiArea::CreationOrder);
  ASSERT_EQ(windows.size(), 3);
  QList<QPoint> corners;
  for (QMdiSubWindow* w : windows) {
    EXPECT_FALSE(w->isMaximized());
    EXPECT_FALSE(w->isMinimized());
    // Far more than a title bar: a map to work with, inside the area.
    EXPECT_GE(w->height(), area.height() / 2);
    EXPECT_GE(w->width(), area.width() / 2);
    // Each frame must lie entirely inside the viewport's rectangle, with its origin at the top
    // left.
    EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(w->geometry())) << w->geometry().x() << "," << w->geometry().y();
    EXPECT_GE(w->widget()->height(), area.height() / 3);
    corners.append(w->pos());
  }
  // Each lower and to the right of the one before, its title bar in sight.
  std::sort(corners.begin(), corners.end(), [](QPoint a, QPoint b) { return a.y() < b.y(); });
  for (qsizetype i = 1; i < corners.size(); ++i) {
    EXPECT_GT(corners[i].x(), corners[i - 1].x());
    EXPECT_GT(corners[i].y(), corners[i - 1].y());
  }
}

}  // namespace

// Uses the application's real settings store and removes the key first, so the form sees a first
// start.
TEST_F(MainForm, PlacementIsRestoredAndWrittenUnderMainWindow) {
  QSettings store(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
  store.remove(QStringLiteral("MainWindow"));
  const QSize screen = QGuiApplication::primaryScreen()->size();
  {
    TMainForm form(settings);
    ASSERT_NE(form.RegForm(), nullptr);
    EXPECT_EQ(form.RegForm()->Caption, "MainWindow");
    // First start: 90 % of the screen, centred.
    const QSize size(qRound(screen.width() * 0.9), qRound(screen.height() * 0.9));
    EXPECT_EQ(form.geometry(), QRect(QPoint((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2), size));
    // The form writes this geometry to the store when it is destroyed at the end of the block.
    form.setGeometry(10, 20, 300, 200);
  }
  store.sync();
  TFormData data;
  // FromBytes parses the stored placement record; if parsing fails, the test stops here.
  ASSERT_TRUE(data.FromBytes(store.value(QStringLiteral("MainWindow")).toByteArray()));
  EXPECT_EQ(QRect(data.Left, data.Top, data.Width, data.Height), QRect(10, 20, 300, 200));
  TMainForm again(settings);
  EXPECT_EQ(again.geometry(), QRect(10, 20, 300, 200));
}

TEST_F(MainForm, BrokenPlacementLeavesTheWindowUsable) {
  QSettings store(QStringLiteral("Pelmora"), QStringLiteral("Volantis"));
  // A string that is not a placement record must still leave the form a non-empty geometry. The
  // key is removed afterwards, so later tests start clean.
  store.setValue(QStringLiteral("MainWindow"), QStringLiteral("not a placement"));
  store.sync();
  TMainForm form(settings);
  EXPECT_FALSE(form.geometry().isEmpty());
  store.remove(QStringLiteral("MainWindow"));
}

namespace {

// The windows reach the main window's services while it lives, and nothing after.
TEST_F(MainForm, WindowsReachTheMainWindowWhileItLives) {
  {
    TMainForm form(settings);
    // While the form lives, MainWindow() hands out its window, settings, flight container and the
    // installed prompt.
    EXPECT_EQ(MainWindow().Window(), &form);
    EXPECT_EQ(MainWindow().Settings(), &settings);
    EXPECT_EQ(MainWindow().Flights(), &form.FlightContainer());
    EXPECT_EQ(MainWindow().Prompt(), &prompt);
    // A newly opened map window becomes the active child.
    TMapForm* map = form.NewMapWindow();
    EXPECT_EQ(MainWindow().ActiveChild()->widget(), map);
    MainWindow().ShowStatus(QStringLiteral("12 km"));
    EXPECT_EQ(form.statusBar()->currentMessage(), QStringLiteral("12 km"));
    int refreshed = 0;
    QObject::connect(&form, &TMainForm::MapsRefreshed, [&refreshed] { ++refreshed; });
    // Post goes through the event queue, so the refresh arrives only after the flush.
    MainWindow().Post(UM_REFRESHMAPS);
    Flush();
    EXPECT_EQ(refreshed, 1);
  }
  // Once the form is destroyed, the accessors return null.
  EXPECT_EQ(MainWindow().Window(), nullptr);
  EXPECT_EQ(MainWindow().Flights(), nullptr);
}

}  // namespace
