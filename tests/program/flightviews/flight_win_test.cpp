/*
 * Tests the flight window and its map view through public calls and synthetic Qt key, mouse, wheel
 * and posted change events. Covered are the UTC-offset and task questions asked when flights are
 * joined, zoom fits, dropped logs and day rows, and change coalescing. Also covered are keyboard
 * and mouse navigation, position hints, wheel zoom and the static drawing helpers of
 * TFlightMapView. Flights are built from generated IGC B records and parsed before use. Window
 * tests share fixture settings and a scripted prompt that holds answers pushed in advance and
 * records every question. Replaced hooks (route fetch, elevation, main window) are restored or
 * cleared before the test ends.
 */
#include "flightviews/flight_win.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "../core/golden_image.h"
#include "core/date_utils.h"
#include "core/display_numbers.h"
#include "core/prompt.h"
#include "mapviews/map_layers.h"
#include "mapviews/opt_route.h"
#include "pump_until.h"
#include "core/units.h"
#include "core/distance.h"
#include "core/setting.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "flights/flight_ui.h"
#include "flightviews/flight_graph_view.h"
#include "flightviews_fixtures.h"
#include "widgets/drag_formats.h"
#include "widgets/main_window.h"
#include "widgets/paint_win.h"

using namespace flightviews_test;

namespace {

// A flight flying a circle of about 3 km radius, one fix per step, with
// headings, winds and a pilot event so that every mark has something to show.
std::unique_ptr<TFlight> CircleFlight(const QString& name, int fixes, double lonDeg, int startSec = 36000,
                                      int stepSec = 4) {
  // Only the A record and the date header precede the B records. Both altitudes rise by 5 m per
  // fix.
  QStringList lines{QStringLiteral("AXXX001"), QStringLiteral("HFDTE150623")};
  for (int i = 0; i < fixes; ++i) {
    const double a = 2 * M_PI * i / std::max(fixes, 1);
    // The latitude swing of 0.03 deg is about 3.3 km. The longitude swing of 0.04 deg at 46.5 deg
    // is about 0.04 × 111 × cos 46.5 ≈ 3.1 km, so the path is nearly round. The angle makes one
    // full turn over the fixes.
    lines << flight_test::BRecord(startSec + i * stepSec, 46.5 + 0.03 * std::sin(a), lonDeg + 0.04 * std::cos(a),
                                  500 + 5 * i, 500 + 5 * i);
  }
  auto f = flight_test::MakeFlight(lines);
  f->SetFilePath(name);
  f->ParseIgc(flight_test::AllSteps);
  return f;
}

void PostChange(TFlightWin& w, int code, TFlight* f) {
  // The event is only queued. Qt takes ownership of it, and the window handles it when posted
  // events are sent or the loop runs.
  QCoreApplication::postEvent(&w, new TFlightChangeEvent(code, f));
}

class FlightWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.OpenPage = 0;
    // CopyUtc starts on, so a differing UTC offset is asked about unless a test turns it off.
    settings.CopyUtc = true;
  }
  std::unique_ptr<TFlightWin> Window(const std::vector<TFlight*>& flights) {
    auto w = std::make_unique<TFlightWin>(nullptr, settings);
    // The size is set before the flights are added, so the fit done by UpdateFlights uses 640×480.
    // The questions about joining flights are asked within this call.
    w->resize(640, 480);
    for (TFlight* f : flights) w->AddFlight(f);
    w->UpdateFlights();
    return w;
  }
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

TEST_F(FlightWinTest, DifferingUtcOffsetIsAskedAndCopiedOnlyOnYes) {
  const struct {
    int answer;
    int expectedZone;  // s, of the second flight afterwards
  } cases[] = {{mrNo, 7200}, {mrYes, 3600}};
  for (const auto& c : cases) {
    auto a = CircleFlight(QStringLiteral("a.igc"), 60, 15.0);
    auto b = CircleFlight(QStringLiteral("b.igc"), 60, 15.1);
    a->SetTimeZone(3600);
    b->SetTimeZone(7200);
    prompt.Questions.clear();
    prompt.Push(c.answer);
    auto w = Window({a.get(), b.get()});
    ASSERT_EQ(prompt.Questions.size(), 1u);
    EXPECT_EQ(prompt.Questions[0], "UTC offset for a.igc differs from b.igc.\nAssign UTC offset from a.igc to b.igc?");
    EXPECT_EQ(a->TimeZone(), 3600);
    EXPECT_EQ(b->TimeZone(), c.expectedZone);
    EXPECT_EQ(w->windowTitle(), "Multiple flights");
    EXPECT_EQ(w->GetZoomText(), "Fit Flights");
    EXPECT_EQ(w->ColorMode(), cmMultiple);
    EXPECT_FALSE(w->Follow());
  }
}

TEST_F(FlightWinTest, TickedUtcQuestionIsNotAskedAgain) {
  auto a = CircleFlight(QStringLiteral("a.igc"), 60, 15.0);
  auto b = CircleFlight(QStringLiteral("b.igc"), 60, 15.1);
  auto c = CircleFlight(QStringLiteral("c.igc"), 60, 15.2);
  a->SetTimeZone(3600);
  b->SetTimeZone(7200);
  c->SetTimeZone(7200);
  prompt.Push(mrYes);
  // Ticking the question's box together with Yes turns CopyUtc off in the settings. This is what
  // suppresses the question later.
  prompt.PushTick(true);
  auto w = Window({a.get(), b.get()});
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_EQ(b->TimeZone(), 3600);
  EXPECT_FALSE(settings.CopyUtc);
  // The third flight: the suppressed question answers No, unasked.
  w->AddFlight(c.get());
  EXPECT_EQ(prompt.Questions.size(), 1u);
  EXPECT_EQ(c->TimeZone(), 7200);
}

// Gives the flight a fresh, never evaluated two-point task ending at the
// longitude (deg).
void SetTwoPointTask(TFlight& flight, double endLonDeg) {
  auto declared = std::make_unique<TDeclaredTask>();
  const double pts[][2] = {{46.5, 15.0}, {46.55, endLonDeg}};
  for (const auto& p : pts) {
    auto tp = std::make_unique<TTaskPoint>();
    // Task points hold radians, so the degrees are converted here and in every comparison below.
    tp->Lat = p[0] * M_PI / 180;
    tp->Lon = p[1] * M_PI / 180;
    declared->Task().AddPoint(std::move(tp));
  }
  flight.SetDeclaredTask(std::move(declared));
}

// A reference dynamic_cast throws std::bad_cast if the declared task is of another type.
TTask& TaskOf(TFlight& flight) { return dynamic_cast<TDeclaredTask&>(flight.DeclaredTask()).Task(); }

TEST_F(FlightWinTest, DifferingTaskIsAskedAndCopiedFlightsAreEvaluatedAgain) {
  const struct {
    int zoneB;         // s, UTC offset of the second flight (the first has 3600)
    double endLonB;    // deg, end of the second flight's task (the first's is 15.04)
    std::vector<int> answers;
    size_t questions;
    bool taskCopied, evaluated;
  } cases[] = {
      {3600, 15.04, {}, 0, false, false},          // same offset and task: nothing asked
      {3600, 15.02, {mrNo}, 1, false, false},
      {3600, 15.02, {mrYes}, 1, true, true},
      {7200, 15.04, {mrYes}, 1, false, true},      // the UTC copy alone re-evaluates
      {7200, 15.02, {mrNo, mrYes}, 2, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.questions * 10 + c.answers.size());
    auto a = CircleFlight(QStringLiteral("a.igc"), 60, 15.0);
    auto b = CircleFlight(QStringLiteral("b.igc"), 60, 15.1);
    a->SetTimeZone(3600);
    b->SetTimeZone(c.zoneB);
    SetTwoPointTask(*a, 15.04);
    SetTwoPointTask(*b, c.endLonB);
    prompt.Questions.clear();
    for (int answer : c.answers) prompt.Push(answer);
    // A copied task gets a fresh declaration date no earlier than this moment. An uncopied task
    // keeps the date of its freshly made task, which the check expects to be earlier.
    const double before = NowSerial();
    auto w = Window({a.get(), b.get()});
    ASSERT_EQ(prompt.Questions.size(), c.questions);
    if (c.endLonB != 15.04) {
      EXPECT_EQ(prompt.Questions.back(), "Task from a.igc and b.igc differs.\nCopy task from a.igc to b.igc?");
    }
    ASSERT_EQ(TaskOf(*b).Count(), 2);
    // The second point tells the tasks apart: 15.04 deg when copied, otherwise the second flight's
    // own end.
    EXPECT_DOUBLE_EQ(TaskOf(*b).Point(1)->Lon, (c.taskCopied ? 15.04 : c.endLonB) * M_PI / 180);
    EXPECT_EQ(TaskOf(*b).DeclDate >= before, c.taskCopied);
    EXPECT_EQ(TaskOf(*b).Result != nullptr, c.evaluated);
    EXPECT_EQ(TaskOf(*a).Result, nullptr);  // the active flight is left alone
  }
  // A suppressed question answers No.
  settings.CopyTask = false;
  auto a = CircleFlight(QStringLiteral("a.igc"), 60, 15.0);
  auto b = CircleFlight(QStringLiteral("b.igc"), 60, 15.1);
  SetTwoPointTask(*a, 15.04);
  SetTwoPointTask(*b, 15.02);
  prompt.Questions.clear();
  auto w = Window({a.get(), b.get()});
  EXPECT_TRUE(prompt.Questions.empty());
  EXPECT_DOUBLE_EQ(TaskOf(*b).Point(1)->Lon, 15.02 * M_PI / 180);
}

// With web routing on, the flight window asks for the legs of the active
// flight's task when it paints its map; with it off nothing is sent.
TEST_F(FlightWinTest, WebRoutingFollowsTheActiveFlightsTaskOnlyWhenOn) {
  const TOptRoute::TFetch saved = TOptRoute::Fetch();
  // The fetch may run off the test thread, so the list is guarded by a mutex. It is owned through
  // a shared pointer so that the installed lambda keeps it alive.
  auto urls = std::make_shared<std::pair<std::mutex, QStringList>>();
  TOptRoute::Fetch() = [urls](const QString& url) -> std::optional<QByteArray> {
    std::lock_guard<std::mutex> lock(urls->first);
    urls->second << url;
    // The answer carries two path points, which is why the single path below must have two points.
    return QByteArray(R"({"status":"success","data":{"path":[{"point":{"lat":46.5,"lon":15},"hits":10},)"
                      R"({"point":{"lat":46.5,"lon":15.04},"hits":150}]}})");
  };
  auto a = CircleFlight(QStringLiteral("a.igc"), 60, 15.0);
  SetTwoPointTask(*a, 15.04);
  for (bool on : {false, true}) {
    settings.OptEnabled = on;
    settings.OptServer = QStringLiteral("http://routing.test");
    auto w = Window({a.get()});
    // grab paints the window, and painting is what sends the request.
    w->grab();
    EXPECT_EQ(w->OptRoute() != nullptr, on);
    if (!on) continue;
    // The fetched route arrives asynchronously, so the loop is pumped until the route is no longer
    // busy.
    ASSERT_TRUE(PumpUntil([&] { return !w->OptRoute()->Busy(); }));
    ASSERT_EQ(w->OptRoute()->Paths().size(), 1u);
    EXPECT_EQ(w->OptRoute()->Paths().front().size(), 2u);
  }
  {
    std::lock_guard<std::mutex> lock(urls->first);
    // Exactly one URL in total: the pass with routing off sent nothing, and the two-point task has
    // a single leg.
    ASSERT_EQ(urls->second.size(), 1);
    EXPECT_TRUE(urls->second.front().startsWith(QStringLiteral("http://routing.test/api/v1/path/?from=")));
  }
  TOptRoute::Fetch() = saved;
}

TEST_F(FlightWinTest, OneFlightFitsItsBoxAndAddingItTwiceDoesNothing) {
  auto a = CircleFlight(QStringLiteral("a.igc"), 90, 15.0);
  auto w = Window({a.get()});
  // A flight already shown is refused and the count stays at one.
  EXPECT_FALSE(w->AddFlight(a.get()));
  EXPECT_EQ(w->FlightCount(), 1);
  EXPECT_EQ(w->windowTitle(), "a.igc");
  EXPECT_EQ(w->GetZoomText(), "Fit Flight");
  EXPECT_TRUE(prompt.Questions.empty());
  // The flight's box plus 10 % fills the map's limiting side.
  const TMapTransformNumbers v = w->Numbers();
  const QSize c = w->ClientSize();
  const double x0 = v.X(a->MinFix().lo), x1 = v.X(a->MaxFix().lo);
  // Screen y grows downward, so the northern edge (MaxFix) gives the smaller y.
  const double y0 = v.Y(a->MaxFix().la), y1 = v.Y(a->MinFix().la);
  // The side that limits the fit is the larger share of the client size. On 640×480 with height
  // limiting, the track spans about 480 / 1.1 ≈ 436 px.
  const double fill = std::max((x1 - x0) / c.width(), (y1 - y0) / c.height());
  EXPECT_NEAR(fill, 1 / 1.1, 0.01);
  EXPECT_NEAR((x0 + x1) / 2, c.width() / 2.0, 1);
  EXPECT_NEAR((y0 + y1) / 2, c.height() / 2.0, 1);
  // The last flight stays; another one may go and the first becomes active.
  w->RemoveFlight(0);
  EXPECT_EQ(w->FlightCount(), 1);
}

// Options change the stored settings; an open window takes them when the
// main window refreshes graphs or maps, and a language change makes its
// statistics texts again.
TEST_F(FlightWinTest, OpenWindowTakesChangedDisplaySettingsAndLanguage) {
  settings.GraphTerrain = true;
  settings.GraphAdaptiveColor = true;
  auto a = CircleFlight(QStringLiteral("a.igc"), 90, 15.0);
  auto w = Window({a.get()});
  settings.GraphTerrain = false;
  settings.GraphAdaptiveColor = false;
  settings.SelFixColor = 0x123456;
  // The window works on its own copy of the settings, so the changes above have not reached it
  // yet.
  ASSERT_TRUE(w->State().Settings.GraphTerrain);
  w->RefreshGraphs();
  EXPECT_FALSE(w->State().Settings.GraphTerrain);
  EXPECT_FALSE(w->State().Settings.GraphAdaptiveColor);
  EXPECT_EQ(w->State().Settings.SelFixColor, 0x123456u);
  settings.GraphTerrain = true;
  static_cast<IFlightChild&>(*w).ApplyDisplaySettings();
  EXPECT_TRUE(w->State().Settings.GraphTerrain);

  // The flags are cleared first so that the test sees LanguageChanged setting them again.
  a->StatsStale = false;
  a->SelectionStatsStale = false;
  static_cast<IMapChild&>(*w).LanguageChanged();
  EXPECT_TRUE(a->StatsStale);
  EXPECT_TRUE(a->SelectionStatsStale);
}

TEST_F(FlightWinTest, FitTaskNeedsTwoPointsElseTheBaseZoomDecides) {
  auto a = CircleFlight(QStringLiteral("a.igc"), 60, 15.0);
  auto w = Window({a.get()});
  SetReachedPoints(*a, {{36000, QStringLiteral("Start")}});
  w->SetZoomText(QStringLiteral("Fit Task"));
  // With a single reached point, "Fit Task" is refused: the zoom falls back to a distance text and
  // the view follows the flight.
  EXPECT_NE(w->GetZoomText(), "Fit Task");  // a distance instead
  EXPECT_TRUE(w->Follow());
  // A second reached point gives the task two points. Their coordinates are then moved to a known
  // box.
  SetReachedPoints(*a, {{36000, QStringLiteral("Start")}, {36100, QStringLiteral("Goal")}});
  auto& task = dynamic_cast<TDeclaredTask&>(a->DeclaredTask()).Task();
  const double pts[][2] = {{46.5, 15.0}, {46.6, 15.2}};
  for (int i = 0; i < 2; ++i) {
    task.Point(i)->Lat = pts[i][0] * M_PI / 180;
    task.Point(i)->Lon = pts[i][1] * M_PI / 180;
  }
  w->SetZoomText(QStringLiteral("Fit Task"));
  EXPECT_EQ(w->GetZoomText(), "Fit Task");
  const TMapTransformNumbers v = w->Numbers();
  // Both points lie inside the view, the box centred.
  EXPECT_NEAR((v.X(pts[0][1] * M_PI / 180) + v.X(pts[1][1] * M_PI / 180)) / 2, w->ClientSize().width() / 2.0, 1);
  EXPECT_NEAR((v.Y(pts[0][0] * M_PI / 180) + v.Y(pts[1][0] * M_PI / 180)) / 2, w->ClientSize().height() / 2.0, 1);
}

TEST_F(FlightWinTest, DroppedLogsOpenThroughTheContainerAndOtherFilesGoOn) {
  QTemporaryDir dir;
  const auto write = [&](const QString& name, double lonDeg) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("AXXX001\r\nHFDTE150623\r\n");
    for (int i = 0; i < 20; ++i)
      f.write((flight_test::BRecord(36000 + 4 * i, 46.5 + 0.001 * i, lonDeg + 0.001 * i, 800, 800) + "\r\n").toLatin1());
    return f.fileName();
  };
  const QString a = write("a.igc", 15.0), b = write("b.igc", 15.1), other = write("notes.txt", 0);
  TFlightContainer container;
  TFlightWin w(&container, settings);
  QStringList recent, others;
  w.OnRecentFile = [&](const QString& p) { recent << p; };
  w.OnOtherFiles = [&](const QStringList& p) { others << p; };
  w.OpenDroppedFiles({a, b, other});
  EXPECT_EQ(w.FlightCount(), 2);
  EXPECT_EQ(container.Count(), 2);
  // Both logs enter the container and the recent-file list in drop order. The text file is handed
  // on unopened.
  EXPECT_EQ(recent, (QStringList{a, b}));
  EXPECT_EQ(others, QStringList{other});
  EXPECT_EQ(w.windowTitle(), "Multiple flights");
}

TEST_F(FlightWinTest, RemovingTheActiveFlightActivatesTheFirst) {
  auto a = CircleFlight(QStringLiteral("a.igc"), 30, 15.0);
  auto b = CircleFlight(QStringLiteral("b.igc"), 30, 15.1);
  auto c = CircleFlight(QStringLiteral("c.igc"), 30, 15.2);
  auto w = Window({a.get(), b.get(), c.get()});
  w->SetActiveFlight(2);
  // Removing the active last flight activates the first one.
  w->RemoveFlight(2);
  EXPECT_EQ(w->ActiveFlight(), a.get());
  w->SetActiveFlight(1);
  // Removing a flight before the active one shifts the active index down by one: b moves from 1 to
  // 0 and stays active.
  w->RemoveFlight(0);
  EXPECT_EQ(w->ActiveFlight(), b.get());
  EXPECT_EQ(w->ActiveIndex(), 0);
  EXPECT_EQ(w->windowTitle(), "b.igc");
}

TEST_F(FlightWinTest, ChangeBurstsAreHandledOnceButEveryCursorMoveCounts) {
  auto a = CircleFlight(QStringLiteral("a.igc"), 60, 15.0);
  auto w = Window({a.get()});
  // Events queued while the window was built are flushed before connecting, so the counts start
  // clean.
  QCoreApplication::sendPostedEvents(w.get());
  std::map<int, int> handled;
  QObject::connect(w.get(), &TFlightWin::FlightMessageHandled, [&](int code) { ++handled[code]; });
  for (int i = 0; i < 3; ++i) {
    PostChange(*w, UM_ALTITUDECHANGED, a.get());
    PostChange(*w, UM_FIXCHANGED, a.get());
    PostChange(*w, UM_MARKERSCHANGED, a.get());
  }
  QCoreApplication::sendPostedEvents(w.get());
  // Repeated altitude and marker changes collapse into one handling each. Every cursor move is
  // handled.
  EXPECT_EQ(handled[UM_ALTITUDECHANGED], 1);
  EXPECT_EQ(handled[UM_MARKERSCHANGED], 1);
  EXPECT_EQ(handled[UM_FIXCHANGED], 3);
}

// Counts the two layers of the map.
class TCountingFlightWin : public TFlightWin {
 public:
  using TFlightWin::TFlightWin;
  // DrawMap counts paints of the map picture. RtePbPaintAfter counts paints of the overlay drawn
  // over it. Both still call the base.
  void DrawMap(QPainter& canvas, const QRect& rect, int scale, const TRouteDrawRecord& layers,
               const TMapTransformNumbers& view) override {
    ++maps;
    TFlightWin::DrawMap(canvas, rect, scale, layers, view);
  }
  void RtePbPaintAfter() override {
    ++overlays;
    TFlightWin::RtePbPaintAfter();
  }
  int maps = 0, overlays = 0;
};

TEST_F(FlightWinTest, ACursorMoveRepaintsOnlyTheOverlay) {
  auto a = CircleFlight(QStringLiteral("a.igc"), 60, 15.0);
  TCountingFlightWin w(nullptr, settings);
  w.resize(400, 300);
  w.AddFlight(a.get());
  w.UpdateFlights();
  w.show();
  // Two rounds of events and repaints let the first layout and map picture settle before the
  // counters are reset.
  for (int i = 0; i < 2; ++i) {
    QApplication::processEvents();
    w.PaintWindow()->repaint();
  }
  QApplication::processEvents();
  ASSERT_GT(w.maps, 0);
  w.maps = w.overlays = 0;
  a->SetCurrentFix(30);
  PostChange(w, UM_FIXCHANGED, a.get());
  QCoreApplication::sendPostedEvents(&w);
  w.PaintWindow()->repaint();
  // A fix change repaints the overlay from the kept map picture without drawing the map again.
  EXPECT_EQ(w.maps, 0);
  EXPECT_GT(w.overlays, 0);
  EXPECT_TRUE(w.FrameDrawn());
  // A marker change redraws the map picture.
  PostChange(w, UM_MARKERSCHANGED, a.get());
  QCoreApplication::sendPostedEvents(&w);
  w.PaintWindow()->repaint();
  EXPECT_GT(w.maps, 0);
}

TEST_F(FlightWinTest, HeldRightKeyAcceleratesAndShiftSelects) {
  // 400 fixes one second apart. The presses below move 1 + 2 + … + 20 + 3 × 20 = 270 fixes, so the
  // end of the flight never limits a step.
  auto a = CircleFlight(QStringLiteral("a.igc"), 400, 15.0, 36000, 1);
  auto w = Window({a.get()});
  a->SetCurrentFix(0);
  std::vector<int> steps;
  int last = 0;
  for (int i = 0; i < 23; ++i) {
    // Only the first press is not an auto-repeat. Each later press is marked as auto-repeat.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), i > 0);
    QApplication::sendEvent(w.get(), &press);
    steps.push_back(a->CurrentFix().index - last);
    last = a->CurrentFix().index;
    if (i > 0) {  // auto-repeat pairs each press with a release
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
      QApplication::sendEvent(w.get(), &release);
    }
  }
  std::vector<int> expected;
  // Each repeated press moves one fix further than the last, up to at most 20 fixes per press.
  for (int i = 1; i <= 23; ++i) expected.push_back(std::min(i, 20));
  EXPECT_EQ(steps, expected);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(w.get(), &release);
  // A release that is not an auto-repeat ends the acceleration.
  EXPECT_EQ(w->KeyStep(), 0);

  // Shift+Home then Shift+Right: from the first fix onward.
  a->SetCurrentFix(0);
  for (int key : {Qt::Key_Home, Qt::Key_Right}) {
    QKeyEvent p(QEvent::KeyPress, key, Qt::ShiftModifier);
    QApplication::sendEvent(w.get(), &p);
    QKeyEvent r(QEvent::KeyRelease, key, Qt::ShiftModifier);
    QApplication::sendEvent(w.get(), &r);
  }
  EXPECT_TRUE(w->Selecting());
  EXPECT_EQ(std::min(a->GetMarker1(), a->GetMarker2()), 0);
  EXPECT_EQ(std::max(a->GetMarker1(), a->GetMarker2()), 1);
  // Fix 0 at 36000 s reads 10:00:00 and fix 1 reads one second later, since these fixes are 1 s
  // apart.
  EXPECT_EQ(w->StatusText(), "[ 10:00:00 - 10:00:01 ]");
  EXPECT_TRUE(QRegularExpression(R"(^\[ \d\d:\d\d:\d\d - \d\d:\d\d:\d\d \]$)").match(w->StatusText()).hasMatch());
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);  // Qt reports Shift as released
  QApplication::sendEvent(w.get(), &up);
  EXPECT_FALSE(w->Selecting());
  EXPECT_EQ(std::max(a->GetMarker1(), a->GetMarker2()), 1);  // the markers stay
}

TEST_F(FlightWinTest, DoubleClickMovesTheCursorAndShiftDragSelects) {
  auto a = CircleFlight(QStringLiteral("a.igc"), 120, 15.0);
  auto w = Window({a.get()});
  w->show();
  QApplication::processEvents();
  const TMapTransformNumbers v = w->Numbers();
  // The points lie 2 px right and 1 px below the fix, so hits need not be exact.
  const auto pointOf = [&](int i) { return QPointF(v.X(a->Fix(i).lo) + 2, v.Y(a->Fix(i).la) + 1); };
  const auto mouse = [&](QEvent::Type type, QPointF p, Qt::KeyboardModifiers mods, Qt::MouseButtons held) {
    QMouseEvent e(type, p, w->PaintWindow()->mapToGlobal(p), Qt::LeftButton, held, mods);
    QApplication::sendEvent(w->PaintWindow(), &e);
  };
  mouse(QEvent::MouseButtonDblClick, pointOf(40), Qt::NoModifier, Qt::LeftButton);
  EXPECT_EQ(a->CurrentFix().index, 40);
  // Each double click is followed by a release to complete the button sequence before the next
  // one.
  mouse(QEvent::MouseButtonRelease, pointOf(40), Qt::NoModifier, Qt::NoButton);
  // Far from the track a double click moves nothing.
  mouse(QEvent::MouseButtonDblClick, QPointF(2, 2), Qt::NoModifier, Qt::LeftButton);
  EXPECT_EQ(a->CurrentFix().index, 40);
  mouse(QEvent::MouseButtonRelease, QPointF(2, 2), Qt::NoModifier, Qt::NoButton);
  mouse(QEvent::MouseButtonPress, pointOf(10), Qt::ShiftModifier, Qt::LeftButton);
  EXPECT_TRUE(w->Selecting());
  // The Shift press at fix 10 starts the selection. The move sets its other end, and the release
  // ends selecting and leaves markers 10 and 30.
  mouse(QEvent::MouseMove, pointOf(30), Qt::ShiftModifier, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, pointOf(30), Qt::ShiftModifier, Qt::NoButton);
  EXPECT_FALSE(w->Selecting());
  EXPECT_EQ(std::min(a->GetMarker1(), a->GetMarker2()), 10);
  EXPECT_EQ(std::max(a->GetMarker1(), a->GetMarker2()), 30);
}

TEST_F(FlightWinTest, PointerNearAFixShowsItsHintElseTheGlideReadOut) {
  // With no delay, the hint appears while the events are processed after a move.
  settings.HintDelay = 0;
  auto a = CircleFlight(QStringLiteral("a.igc"), 120, 15.0);
  auto w = Window({a.get()});
  w->show();
  QApplication::processEvents();
  a->SetCurrentFix(0);
  const TMapTransformNumbers v = w->Numbers();
  const auto pointOf = [&](int i) { return QPointF(v.X(a->Fix(i).lo) + 2, v.Y(a->Fix(i).la) + 1); };
  const auto move = [&](QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseMove, p, w->PaintWindow()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, mods);
    QApplication::sendEvent(w->PaintWindow(), &e);
    // Twenty rounds of processing give queued events and zero-delay timers time to run.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  };
  double elevationM = 200;
  // The elevation comes from a variable, so the test can later make the terrain unknown with
  // NoValue.
  MapPainters().Elevation = [&](double, double, bool) { return elevationM; };

  move(pointOf(40));
  const TOverlayHint& hint = w->PosHint();
  ASSERT_EQ(hint.Count(), 4);
  const TFix& fix = a->Fix(40);
  // Fix 40 is at 36000 + 40 × 4 = 36160 s, which reads 10:02:40.
  EXPECT_EQ(hint.Item(0).Text, "Time: 10:02:40");
  EXPECT_EQ(hint.Item(1).Text, "Alt." + FormatAltitude(QStringLiteral(": %.0f"), true, false, fix.aa));
  EXPECT_EQ(hint.Item(2).Text, "Var." + ToDisplayNumber(FormatVario(QStringLiteral(": %4.1f"), true, fix.w)));
  EXPECT_EQ(hint.Item(3).Text, "Gsp." + FormatSpeed(QStringLiteral(": %3.0f"), true, fix.gsp));
  EXPECT_EQ(w->PaintWindow()->cursor().shape(), Qt::PointingHandCursor);

  // Away from the track (and the hint) the hint goes and the status shows
  // distance and glide ratio from the cursor fix, unless Alt is held or the
  // terrain is unknown.
  const QPointF far(w->ClientSize().width() - 3, w->ClientSize().height() - 3);
  float distM = 0, courseRad = 0;
  // The expected read-out is measured from the cursor fix 0 to the pointed place. The glide ratio
  // uses the terrain height minus the fix altitude.
  GetDistanceBearing(a->Fix(0).la, a->Fix(0).lo, v.Lat(far.y()), v.Lon(far.x()), distM, courseRad);
  const QString readOut = ToDisplayNumber(", D=" + FormatDistance(QStringLiteral("%.1f"), true, distM) + " E=" +
                                          FormatGlideRatio(distM, elevationM - a->Fix(0).aa));
  move(far);
  EXPECT_EQ(hint.Count(), 0);
  EXPECT_NE(w->PaintWindow()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_TRUE(w->StatusText().endsWith(readOut)) << w->StatusText().toStdString();
  move(far, Qt::AltModifier);
  EXPECT_FALSE(w->StatusText().contains(", D=")) << w->StatusText().toStdString();
  elevationM = NoValue;
  move(far);
  EXPECT_FALSE(w->StatusText().contains(", D=")) << w->StatusText().toStdString();

  // Switched off, no hint comes.
  settings.PosHint = false;
  move(pointOf(40));
  EXPECT_EQ(hint.Count(), 0);
  // The elevation hook is cleared so that it does not reach later tests.
  MapPainters().Elevation = nullptr;
}

// The wheel zooms about where the pointer is now, also when it rests on the
// track under the position hint and the hint is showing.
TEST_F(FlightWinTest, TheWheelOverTheTrackZoomsAboutThePointer) {
  settings.HintDelay = 0;
  auto a = CircleFlight(QStringLiteral("a.igc"), 120, 15.0);
  auto w = Window({a.get()});
  w->show();
  QApplication::processEvents();
  const auto move = [&](QPointF p) {
    QMouseEvent e(QEvent::MouseMove, p, w->PaintWindow()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->PaintWindow(), &e);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  };
  const auto wheel = [&](QPointF p, int delta) {
    // The wheel goes to the window itself, so the point is mapped from paint-window coordinates
    // into the window's own coordinates.
    const QPointF at = w->PaintWindow()->mapTo(w.get(), p);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.get(), &e);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
  };
  for (int fix : {40, 90}) {
    // Stepwise at 40, animated at 90.
    settings.ZoomStyle = fix == 40 ? 0 : 1;
    SCOPED_TRACE(fix);
    const TMapTransformNumbers v = w->Numbers();
    const QPointF onTrack(v.X(a->Fix(fix).lo) + 1, v.Y(a->Fix(fix).la) + 1);
    move(onTrack);
    // The hint must be showing, because the wheel has to work while the pointer rests under it.
    ASSERT_TRUE(w->PosHint().Count() > 0);
    // The pointer rests: the next wheel steps come without moves between them.
    for (int delta : {120, 120, -120}) {
      const TMapTransformNumbers before = w->Numbers();
      const double lon = before.Lon(onTrack.x()), lat = before.Lat(onTrack.y());
      wheel(onTrack, delta);
      const TMapTransformNumbers after = w->Numbers();
      // The place under the pointer before each step must stay within 1 px of the pointer
      // afterwards.
      EXPECT_NEAR(after.X(lon), onTrack.x(), 1.0) << delta;
      EXPECT_NEAR(after.Y(lat), onTrack.y(), 1.0) << delta;
    }
    // Zoomed again by its text before anything was painted (a resize queued
    // behind the wheel), the window keeps its centre where the wheel left
    // it: the pointed place does not jump to the middle.
    const QPointF at = w->PaintWindow()->mapTo(w.get(), onTrack);
    QWheelEvent step(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    // The event is sent without processing events afterwards, so nothing has been painted when
    // SetZoom runs.
    QApplication::sendEvent(w.get(), &step);
    const TMapTransformNumbers before = w->Numbers();
    const QPointF middle(w->ClientSize().width() / 2.0, w->ClientSize().height() / 2.0);
    const double lon = before.Lon(middle.x()), lat = before.Lat(middle.y());
    w->SetZoom(w->GetZoomText(), false);
    EXPECT_NEAR(w->Numbers().X(lon), middle.x(), 1.0);
    EXPECT_NEAR(w->Numbers().Y(lat), middle.y(), 1.0);
  }
}

// Straight (S) and circling (C) fixes by a pattern, four seconds apart.
std::unique_ptr<TFlight> PhasedFlight(const char* pattern) {
  const int n = static_cast<int>(std::strlen(pattern));
  auto f = CircleFlight(QStringLiteral("p.igc"), n, 15.0);
  // The status of every fix is overwritten by the pattern, and the times stay 4 s apart.
  for (int i = 0; i < n; ++i) f->Fix(i).status = TFixStatus{pattern[i] == 'C' ? fsCircling : fsStraight};
  return f;
}

TEST(FlightSteps, ThermalsAndFixTimes) {
  // The C runs begin at fixes 2, 8 and 16. The table pins where each search lands from before,
  // inside, between and after them, and from the out-of-range starts -5 and 25.
  auto f = PhasedFlight("SSCCCSSSCCCCSSSSCCSS");
  const struct {
    int from, previous, next;
  } cases[] = {
      {-5, 0, 2}, {0, 0, 2}, {3, 1, 8}, {10, 2, 16}, {13, 8, 16}, {17, 8, 18}, {19, 16, 19}, {25, 16, 19},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f->FindPreviousThermal(c.from), c.previous) << c.from;
    EXPECT_EQ(f->FindNextThermal(c.from), c.next) << c.from;
  }
  EXPECT_EQ(f->FindFixByTime(36006), 1);  // equally near fixes 1 and 2: the first wins
  // A time one day (86400 s) past fix 2 still finds fix 2 when the third argument is true.
  EXPECT_EQ(f->FindFixByTime(36000 + 86400 + 8, {}, true), 2);
  EXPECT_EQ(f->FindFixByTime(36000, {fsCircling}), 2);
  // Only fixes whose status has every listed flag count. No fix is both circling and straight, so
  // the result is -1.
  EXPECT_EQ(f->FindFixByTime(36000, {fsCircling, fsStraight}), -1);
  TFlight empty;
  EXPECT_EQ(empty.FindFixByTime(0), -1);
  EXPECT_EQ(empty.FindNextThermal(3), 0);
  EXPECT_EQ(empty.FindPreviousThermal(3), 0);
}

TEST_F(FlightWinTest, CtrlArrowsJumpBetweenThermalsAndAltArrowsBetweenTaskPoints) {
  auto a = PhasedFlight("SSCCCSSSCCCCSSSSCCSS");
  // The reached times fall on fix 5 (36020 s) and fix 12 (36048 s). The missed point with time -1
  // is not a target.
  SetReachedPoints(*a, {{36000 + 4 * 5, QStringLiteral("A")}, {-1, QStringLiteral("missed")},
                        {36000 + 4 * 12, QStringLiteral("B")}});
  auto w = Window({a.get()});
  a->SetCurrentFix(0);
  const struct {
    int key;
    Qt::KeyboardModifiers mods;
    int expected;
  } steps[] = {
      {Qt::Key_Right, Qt::ControlModifier, 2}, {Qt::Key_Right, Qt::ControlModifier, 8},
      {Qt::Key_Left, Qt::ControlModifier, 2},  {Qt::Key_Right, Qt::AltModifier, 5},
      {Qt::Key_Right, Qt::AltModifier, 12},    {Qt::Key_Right, Qt::AltModifier, 12},
      {Qt::Key_Left, Qt::AltModifier, 5},      {Qt::Key_Left, Qt::AltModifier, 5},
      {Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier, 5}, {Qt::Key_Home, Qt::ControlModifier, 5},
  };
  for (const auto& s : steps) {
    w->FormKeyDown(s.key, s.mods);
    w->FormKeyUp(s.key, s.mods);
    EXPECT_EQ(a->CurrentFix().index, s.expected) << s.key << " " << s.mods.toInt();
  }
}

TEST_F(FlightWinTest, OneFixFlightAndZeroStepsDrawWithoutTrapping) {
  auto one = CircleFlight(QStringLiteral("one.igc"), 1, 15.0);
  auto a = CircleFlight(QStringLiteral("a.igc"), 50, 15.0);
  settings.RouteTick = true;
  // Zero tick and time increments, together with a single-fix flight drawn alone or beside
  // another, are drawn in each colour mode and in the graph view. Every grab must give an image.
  settings.RouteTickInc = 0;
  settings.TimeInc = 0;
  settings.WindDrawing = true;
  for (const std::vector<TFlight*>& flights : {std::vector<TFlight*>{one.get()}, {a.get(), one.get()}}) {
    auto w = Window(flights);
    for (int mode : {cmTime, cmAltitude, cmVario, cmMultiple}) {
      w->SetColorMode(mode);
      const QImage shot = w->PaintWindow()->grab().toImage();
      EXPECT_FALSE(shot.isNull());
    }
    w->SetView(kGraphView);
    EXPECT_FALSE(w->GraphView()->grab().toImage().isNull());
  }
}

TEST(FlightMapView, FixStepFollowsThePixelsOfTheLargestStep) {
  TFix step;
  const struct {
    double stepPx;  // pixels the largest step spans on both axes
    int spacing;
    int expected;
  } cases[] = {{0.25, 1, 4}, {0.25, 2, 8}, {1, 1, 1}, {5, 1, 1}, {0.1, 1, 10}};
  for (const auto& c : cases) {
    step.la = step.lo = 0.001;
    // Kx is stepPx / 0.001, so the 0.001 step spans stepPx pixels. At 0.25 px every 4th fix is
    // drawn, spacing 2 doubles that to 8, at 0.1 px it is every 10th, and from 1 px up every fix
    // is drawn.
    TMapTransformNumbers v{c.stepPx / 0.001, -c.stepPx / 0.001, 0, 0};
    EXPECT_EQ(TFlightMapView::FixStep(c.spacing, step, v), c.expected) << c.stepPx;
  }
  step.la = step.lo = 0;  // no step: every fix
  EXPECT_EQ(TFlightMapView::FixStep(1, step, {100, -100, 0, 0}), 1);
}

TEST(FlightMapView, FlagHeightAndCursorColours) {
  // A zero in either argument gives no flag.
  EXPECT_EQ(TFlightMapView::FlagHeight(1000, 1000), 49);
  EXPECT_EQ(TFlightMapView::FlagHeight(0, 1000), 0);
  EXPECT_EQ(TFlightMapView::FlagHeight(500, 0), 0);
  // Only some symbol numbers have point lists: 0 and 5 have none, and 3 has one.
  EXPECT_EQ(TFlightMapView::SymbolPoints(0), nullptr);
  EXPECT_EQ(TFlightMapView::SymbolPoints(5), nullptr);
  ASSERT_NE(TFlightMapView::SymbolPoints(3), nullptr);
  EXPECT_EQ((*TFlightMapView::SymbolPoints(3))[17], QPoint(0, 40));
}

// The picture of two flights with task, markers, ticks, winds and symbols
// on a white ground (no base map).
QImage DrawTwoFlights(TFlightViewState& state, TColorScale& scale, int* drawn) {
  TFlightMapView view(state, scale);
  view.Options.RouteTick = true;
  view.Options.RouteTickInc = 60;
  view.Options.WindDrawing = true;
  view.Options.RteSym = 1;
  view.Options.SymSize = 60;
  view.Options.FixedColor = 0x0000FF;
  QImage image(320, 240, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(TestFont());
  const TFix& lo = state.Bounds.Low;
  const TFix& hi = state.Bounds.High;
  // Ky fits the latitude span into 200 px and is negative so that north is up. Kx uses the cosine
  // of the mid latitude so that both axes share one ground scale. Nx and Ny put the box centre at
  // (160, 120).
  const double ky = -200 / (hi.la - lo.la);
  TMapTransformNumbers v;
  v.Ky = ky;
  v.Kx = -ky * std::cos((lo.la + hi.la) / 2);
  v.Nx = 160 - v.Kx * (lo.lo + hi.lo) / 2;
  v.Ny = 120 - v.Ky * (lo.la + hi.la) / 2;
  // The task is drawn first, then the tracks, then the marker circles, and the position markers go
  // on top. DrawTracks returns how many segments it drew.
  view.DrawTask(p, v);
  *drawn = view.DrawTracks(p, view.VisibleBox(image.rect(), v), false, v);
  int m1 = 0, m2 = 0;
  view.DrawMarkerCircles(p, v, m1, m2);
  for (int i = 0; i < state.Count(); ++i) view.DrawPositionMarker(p, i, v);
  return image;
}

TEST(FlightMapView, TwoFlightsWithTaskMarkersTicksAndWinds) {
  auto a = CircleFlight(QStringLiteral("a.igc"), 240, 15.0, 36000, 4);
  auto b = CircleFlight(QStringLiteral("b.igc"), 240, 15.03, 36100, 4);
  for (TFlight* f : {a.get(), b.get()})
    for (int i = 0; i < f->Count(); ++i) {
      // Every fix gets the same wind, so wind marks appear along both tracks.
      f->Fix(i).wx = 4;
      f->Fix(i).wy = -3;
    }
  a->Fix(100).status.Include(fsPev);
  // The reached points give the task three points, whose coordinates are then set below.
  SetReachedPoints(*a, {{36000, QStringLiteral("Start")}, {36400, QStringLiteral("TP1")}, {36900, QStringLiteral("Goal")}});
  auto* task = &dynamic_cast<TDeclaredTask&>(a->DeclaredTask()).Task();
  const double pts[][2] = {{46.5, 15.05}, {46.52, 15.0}, {46.48, 15.02}};
  for (int i = 0; i < task->Count(); ++i) {
    task->Point(i)->Lat = pts[i][0] * M_PI / 180;
    task->Point(i)->Lon = pts[i][1] * M_PI / 180;
  }
  a->SetMarker1(20);
  a->SetMarker2(80);
  a->SetCurrentFix(120);
  b->SetCurrentFix(60);
  TFlightViewState state = StateOf({a.get(), b.get()});
  TColorScale scale;
  scale.SetColorScale(cmMultiple, state);
  int drawn = 0;
  const QImage image = DrawTwoFlights(state, scale, &drawn);
  EXPECT_TRUE(MatchesGolden(image, QStringLiteral("../../flightviews/data/flight_map.png"), 24));
  // Every fix after the first, of both flights, at this zoom.
  EXPECT_EQ(drawn, 2 * 239);
}

TEST(FlightMapView, TrackIsDrawnFromTheDecimatedFixes) {
  auto a = CircleFlight(QStringLiteral("a.igc"), 2000, 15.0, 36000, 1);
  TFlightViewState state = StateOf({a.get()});
  TColorScale scale;
  scale.SetColorScale(cmAltitude, state);
  TFlightMapView view(state, scale);
  QImage image(200, 200, QImage::Format_ARGB32);
  QPainter p(&image);
  const TFix& step = state.Bounds.MaxStep;
  // The largest step spans a quarter pixel on the longer axis.
  const double k = 0.25 / std::max(step.la, step.lo * std::cos(a->Fix(0).la));
  TMapTransformNumbers v{k * std::cos(a->Fix(0).la), -k, 100 - k * std::cos(a->Fix(0).la) * a->Fix(0).lo,
                         100 + k * a->Fix(0).la};
  const int s = TFlightMapView::FixStep(1, step, v);
  EXPECT_EQ(s, 4);
  const int drawn = view.DrawTracks(p, TFlightMapView::World(), false, v);
  // With 2000 fixes and a step of 4, this gives (2000 − 2) / 4 + 1 = 499 + 1 = 500 drawn segments.
  EXPECT_EQ(drawn, (a->Count() - 2) / s + 1);
}

}  // namespace

namespace {

// The main window hands over the flights of dragged day rows as temporary files.
struct TRowFlightsMain final : IMainWindow {
  QStringList Files;
  QStringList DroppedRowFlights(const QObject*, const QMimeData* data) override {
    // Files is handed over only for data carrying the day-rows format. Any other drop gets an
    // empty list.
    return data && data->hasFormat(QString::fromLatin1(kDayRowsFormat)) ? Files : QStringList();
  }
};

TEST_F(FlightWinTest, DayRowsDroppedOnAWindowJoinItAndLeaveNoCopy) {
  QTemporaryDir dir;
  TRowFlightsMain main;
  for (const char* name : {"1-1_a.igc", "1-2_b.igc"}) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("AXXX001\r\nHFDTE150623\r\n");
    for (int i = 0; i < 20; ++i)
      f.write((flight_test::BRecord(36000 + 4 * i, 46.5 + 0.001 * i, 15.0 + 0.001 * i, 800, 800) + "\r\n").toLatin1());
    main.Files << f.fileName();
  }
  // The previous main window is kept and restored right after the drops.
  IMainWindow* before = SetMainWindow(&main);
  TFlightContainer container;
  TFlightWin w(&container, settings);
  QStringList recent;
  w.OnRecentFile = [&](const QString& p) { recent << p; };
  QMimeData data;
  data.setData(QString::fromLatin1(kDayRowsFormat), "2");
  QMimeData other;
  // Data without the day-rows format is not taken.
  EXPECT_FALSE(w.DropRowFlights(nullptr, &other));
  EXPECT_TRUE(w.DropRowFlights(nullptr, &data));
  SetMainWindow(before);
  EXPECT_EQ(w.FlightCount(), 2);
  EXPECT_TRUE(recent.isEmpty()) << "temporary copies are no recent files";
  // The temporary files handed over by the main window are gone after the drop.
  for (const QString& f : main.Files) EXPECT_FALSE(QFile::exists(f));
}

}  // namespace
