// The weather parts of the waypoints-and-tasks window: the timetable of the
// task's plan, the corner texts over its map, and the task copied onto a
// memory card.
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <numbers>

#include "../../support/fake_weather.h"
#include "../../support/test_font.h"
#include "../../support/write_faults.h"
#include "../core/golden_image.h"
#include "core/image_utils.h"
#include "core/unit_settings.h"
#include "mapviews/drive_transfer.h"
#include "mapviews/map_overlay.h"
#include "mapviews/task_timetable.h"
#include "mapviews/wx_panel.h"
#include "wp_task_win_fixture.h"

namespace {

using namespace wptask_test;
using fake_weather::TFakeWxPlan;

const std::vector<TWpDef> kFour = {
    {"START", 46.00, 14.00}, {"BRAVO", 46.50, 14.50}, {"CHARLIE", 45.90, 14.90}, {"FINISH", 46.00, 14.01}};

// Builds a plan point in the units the plan uses: km become metres and degrees become radians.
// Sunset is a fraction of a day, so 3.0 / 24 reads as "3h 0min".
TWxPlanPoint Point(const char* desc, double hour, double madeKm, int next, double latDeg, double lonDeg) {
  TWxPlanPoint p;
  p.Desc = QLatin1String(desc);
  p.Hour = hour;
  p.DistanceMade = madeKm * 1000;
  p.NextTaskPointIndex = next;
  p.SnapLatitude = latDeg * std::numbers::pi / 180;
  p.SnapLongitude = lonDeg * std::numbers::pi / 180;
  p.Sunset = 3.0 / 24;
  p.IsAtTaskPoint = true;
  return p;
}

// Four plan points along the task: start, two turnpoints, the end of the flight.
std::unique_ptr<TFakeWxPlan> FourPointPlan(bool possible, double lastSunset) {
  // The hours 11.5, 12.9, 14.2 and 15.7 are what the selection tests truncate to whole hours.
  std::vector<TWxPlanPoint> points = {Point("START", 11.5, 0, 1, 46.0, 14.0), Point("BRAVO", 12.9, 60, 2, 46.5, 14.5),
                                      Point("CHARLIE", 14.2, 120, -16384, 45.9, 14.9),
                                      Point("FINISH", 15.7, 180, -16384, 46.0, 14.01)};
  // Only the final point's sunset varies. 0.1 day is 2.4 hours, shown as "2h 24min".
  points[3].Sunset = lastSunset;
  // 300000 metres is the task length, printed as "Remaining distance: 300.0km" in the first block.
  auto plan = std::make_unique<TFakeWxPlan>(points, possible, 300000);
  for (TWxPointDetails& d : plan->Details) {
    // Every point gets the same 12 km due-south task line. Only the start point gets the near
    // point ALPHA, 5 km to the east.
    d.NextTaskPointDistance = 12000;
    d.NextTaskPointCourse = std::numbers::pi;  // S
  }
  plan->Details[0].NearPoint = QStringLiteral("ALPHA");
  plan->Details[0].NearDistance = 5000;
  plan->Details[0].NearCourse = std::numbers::pi / 2;  // E
  return plan;
}

class WpTaskWeather : public WpTaskWinFixture {
 protected:
  TWpTaskWin* OpenWithPlan(bool possible, double lastSunset = 0.1) {
    TWpTaskWin* w = Open(kFour, {{0, 0, 1, 2, 3, 3}}, kMapView);
    w->Task().Plan = FourPointPlan(possible, lastSunset);
    // The edited copy of the task must hold the same plan, because the selection checks and
    // overlay callbacks read it as well.
    if (w->EditTask()) w->EditTask()->Plan = CopyWxPlanOwned(w->Task().Plan.get());
    return w;
  }
  // The downcast holds only while the task's plan is a fake plan installed by OpenWithPlan.
  const TFakeWxPlan& Plan(TWpTaskWin* w) { return static_cast<const TFakeWxPlan&>(*w->Task().Plan); }
  TUnitSettings units;  // km, km/h
};

TEST_F(WpTaskWeather, TimetableBlocks) {
  TWpTaskWin* w = OpenWithPlan(true);
  std::vector<TTimetableBlock> blocks = TimetableBlocks(w->Task(), units);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].Lines, (QStringList{QStringLiteral("Start in START"),
                                          QStringLiteral("Remaining distance: 300.0km"),
                                          QStringLiteral("Speed last hour: 0.0km/h"),
                                          QStringLiteral("Sunset at FINISH: 3h 0min"),
                                          QStringLiteral("5.0km E from ALPHA"),
                                          QStringLiteral("Task:  12.0km S to Next task point"),
                                          QStringLiteral("Wind:  ") + FormatWind(0, 0, true, true, units)}));
  // No near point: the task line moves up.
  EXPECT_EQ(blocks[1].Lines[0], QStringLiteral("BRAVO (60.0km)"));
  EXPECT_EQ(blocks[1].Lines[4], QStringLiteral("Task:  12.0km S to Next task point"));
  // CHARLIE's block reads Completed for a possible plan; the impossible cases below read Aborted.
  EXPECT_EQ(blocks[2].Lines[4], QStringLiteral("Task: Completed"));
  // The last row has no place, task or wind lines.
  EXPECT_EQ(blocks[3].Lines, (QStringList{QStringLiteral("Final Glide to FINISH (180.0km)"),
                                          QStringLiteral("Remaining distance: 120.0km"),
                                          QStringLiteral("Speed last hour: 0.0km/h"),
                                          QStringLiteral("Time to sunset: 2h 24min")}));

  struct Case {
    bool possible;
    double sunset;
    const char* title;
    const char* sunsetLine;
    const char* taskLine;
  };
  // An impossible plan with time left marks the last title "Abort"; with sunset 0 the title is
  // plain and the line reads "Sunset reached".
  for (const Case& c : {Case{false, 0.1, "Abort FINISH (180.0km)", "Time to sunset: 2h 24min", "Task: Aborted"},
                        Case{false, 0, "FINISH (180.0km)", "Sunset reached", "Task: Aborted"}}) {
    w->Task().Plan = FourPointPlan(c.possible, c.sunset);
    blocks = TimetableBlocks(w->Task(), units);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[3].Lines[0], QLatin1String(c.title));
    EXPECT_EQ(blocks[3].Lines[3], QLatin1String(c.sunsetLine));
    EXPECT_EQ(blocks[2].Lines[4], QLatin1String(c.taskLine));
  }
  w->Task().Plan.reset();
  // Without a plan there are no blocks.
  EXPECT_TRUE(TimetableBlocks(w->Task(), units).empty());
}

TEST_F(WpTaskWeather, TimetableWithoutPlanKeepsItsPicture) {
  TWpTaskWin* w = OpenWithPlan(true);
  w->SetPlanVisible(true);
  QApplication::processEvents();
  // A point of (-1, -1) with false paints without selecting anything.
  w->PaintPlan(QPoint(-1, -1), false);
  const QImage drawn = w->PlanBitmap();
  const int range = w->PlanScrollRange();
  EXPECT_GT(range, 100);
  // Dropping the plan leaves the last picture and its scroll range unchanged rather than blanking
  // them.
  w->Task().Plan.reset();
  w->PaintPlan(QPoint(-1, -1), false);
  EXPECT_EQ(w->PlanBitmap(), drawn);
  EXPECT_EQ(w->PlanScrollRange(), range);
}

TEST_F(WpTaskWeather, ClickingBlocksSelectsLegsAndHours) {
  TWpTaskWin* w = OpenWithPlan(true);
  w->SetPlanVisible(true);
  QApplication::processEvents();
  // A later block: the leg from the block before it, zoomed with its margin.
  w->SelectPlanRow(2, 1);
  EXPECT_EQ(Plan(w).SelStart, 1);
  EXPECT_EQ(Plan(w).SelEnd, 2);
  ASSERT_NE(w->EditTask(), nullptr);
  EXPECT_EQ(w->EditTask()->Plan->GetSelEnd(), 2);
  EXPECT_EQ(settings.WxConfig.GetHour(), 14);
  EXPECT_EQ(settings.WxConfig.GetPfdHour(), 14);
  TMapTransformNumbers expected;
  const TWxPlanPoint a = Plan(w).Points[1], b = Plan(w).Points[2];
  ASSERT_TRUE(LegZoomNumbers(a.SnapLatitude, a.SnapLongitude, b.SnapLatitude, b.SnapLongitude, w->ClientSize(), expected));
  EXPECT_EQ(w->Numbers(), expected);
  // The leg's middle longitude lands at the horizontal centre of the client area.
  const double midX = w->Numbers().X((a.SnapLongitude + b.SnapLongitude) / 2);
  EXPECT_NEAR(midX, w->ClientSize().width() / 2.0, 1e-6);
  // The wider of the two extents spans the width, with the 1.3 margin.
  const double lonSpan = std::abs(w->Numbers().X(b.SnapLongitude) - w->Numbers().X(a.SnapLongitude));
  const double latSpan = std::abs(w->Numbers().Y(b.SnapLatitude) - w->Numbers().Y(a.SnapLatitude));
  // The latitude span is scaled by width over height so both spans compare in width terms; the
  // larger one times 1.3 fills the width exactly.
  EXPECT_NEAR(std::max(lonSpan * 1.3, latSpan * 1.3 * w->ClientSize().width() / w->ClientSize().height()),
              w->ClientSize().width(), 1e-6);

  // The first block: "Fit Task" and no selection.
  w->SelectPlanRow(0, -1);
  EXPECT_EQ(w->GetZoomText(), QStringLiteral("Fit Task"));
  EXPECT_EQ(Plan(w).SelStart, -1);
  EXPECT_EQ(Plan(w).SelEnd, -1);
  EXPECT_EQ(w->EditTask()->Plan->GetSelStart(), -1);
  // Block 0 gives START's hour: 11.5 becomes 11.
  EXPECT_EQ(settings.WxConfig.GetHour(), 11);
  EXPECT_EQ(settings.WxConfig.GetPlanHour(), 0) << "the plans keep their hour";

  // A click inside the second block reaches it through the picture.
  w->PaintPlan(QPoint(-1, -1), false);
  const int h = QFontMetrics(w->font()).height();
  const int s = QFontMetrics(w->font()).horizontalAdvance(QStringLiteral("  "));
  // s is the top margin, the width of two spaces. The first block takes 8 lines, its 7 lines plus
  // the separator. The extra 2 lines reach into the second block.
  const int secondBlockY = s + 8 * h + 2 * h;  // first block: 7 lines and the separator
  w->PaintPlan(QPoint(20, secondBlockY), true);
  // Clicking the second block selects the leg from point 0 to point 1.
  EXPECT_EQ(Plan(w).SelStart, 0);
  EXPECT_EQ(Plan(w).SelEnd, 1);
}

// --- Corner texts

TEST(MapOverlay, CornersPlaceTheirTexts) {
  const QRectF rect(0, 0, 400, 300);
  const QSizeF text(100, 20);
  struct Case {
    uint8_t corner;
    QPointF at;
  };
  // Corner 0 uses the offsets as given. Corner 1 puts y at 300 - 20 - 10 = 270, and corner 2 puts
  // x at 400 - 100 - 20 = 280. Corner 3 combines both, and 4 falls back to the origin.
  for (const Case& c : {Case{0, {20, 10}}, Case{1, {20, 270}}, Case{2, {280, 10}}, Case{3, {280, 270}},
                        Case{4, {0, 0}}}) {
    TOverlay o;
    o.VOffset = 10;
    o.HOffset = 20;
    o.Corner = c.corner;
    EXPECT_EQ(o.Origin(rect, text), c.at) << int(c.corner);
  }
}

QImage PaintOne(const QString& text, int outline) {
  QImage image(220, 60, QImage::Format_ARGB32);
  image.fill(QColor(96, 96, 96));
  TOverlayContainer overlays;
  overlays.AddOverlay(10, 10, 0, 20, TestFontFamily(), [text, outline](TOverlayText& out) {
    out.Text = text;
    // White fill. The outline 0x0000FF used below comes out red, so the low byte is red.
    out.Color = 0xFFFFFF;
    out.Outline = outline;
  });
  QPainter p(&image);
  overlays.Paint(p, image.rect());
  return image;
}

int CountPixels(const QImage& image, const std::function<bool(QColor)>& test) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
  return n;
}

TEST(MapOverlay, OutlineFillAndEmptyText) {
  const QImage blank = PaintOne(QString(), 0x0000FF);
  // Empty text leaves every pixel at the grey background.
  EXPECT_EQ(CountPixels(blank, [](QColor c) { return c != QColor(96, 96, 96); }), 0);
  const auto reddish = [](QColor c) { return c.red() > 150 && c.green() < 60 && c.blue() < 60; };
  const QImage outlined = PaintOne(QStringLiteral("Task"), 0x0000FF);
  EXPECT_GT(CountPixels(outlined, reddish), 20);
  const QImage plain = PaintOne(QStringLiteral("Task"), kNoOutline);
  // Without an outline no red pixels appear.
  EXPECT_EQ(CountPixels(plain, reddish), 0);
  // The fill is white at alpha 192 over the grey.
  EXPECT_GT(CountPixels(plain, [](QColor c) { return c.red() > 200 && c.green() > 200; }), 20);
  EXPECT_TRUE(MatchesGolden(PaintOne(QStringLiteral("Task 1"), 0), QStringLiteral("overlay_outlined_text.png"), 48));
}

class OverlaySpy final : public IMapLayerPainter {
 public:
  void Paint(const TMapPaintContext&) override { ++Calls; }
  int Calls = 0;
};

TEST_F(WpTaskWeather, StartupTextsPaintOnlyInWaypointWindows) {
  TWpTaskWin* w = OpenWithPlan(false);
  TOverlayContainer overlays;
  // The overlays read the window through this getter each time their callbacks run.
  AddWpTaskOverlays(overlays, settings, [w] { return static_cast<TMapForm*>(w); });
  ASSERT_EQ(overlays.Overlays().size(), 3u);
  struct Want {
    uint8_t corner;
    int v, h, size;
  };
  // Distance and task kind share corner 1; the second sits 37 pixels below the first.
  const Want want[] = {{1, 20, 20, 27}, {1, 57, 20, 17}, {2, 20, 20, 11}};
  for (size_t i = 0; i < 3; ++i) {
    const TOverlay& o = overlays.Overlays()[i];
    EXPECT_EQ(o.Corner, want[i].corner);
    EXPECT_EQ(o.VOffset, want[i].v);
    EXPECT_EQ(o.HOffset, want[i].h);
    EXPECT_EQ(o.FontSize, want[i].size);
    EXPECT_EQ(o.FontName, QStringLiteral("Helvetica"));
  }
  TOverlayText distance, kind;
  // Weather layers off: the distance text has no outline even though the plan is impossible.
  settings.DrawRouteV3[60] = 0;
  overlays.Overlays()[0].Callback(distance);
  overlays.Overlays()[1].Callback(kind);
  EXPECT_EQ(distance.Text, w->EditTask()->GetDistanceText());
  EXPECT_EQ(kind.Text, TaskKindName(w->EditTask()->Shape));
  EXPECT_EQ(distance.Color, 0xFFFFFF);
  EXPECT_EQ(distance.Outline, 0);
  // Weather layers on and an impossible plan: red outline.
  settings.DrawRouteV3[60] = 1;
  overlays.Overlays()[0].Callback(distance);
  EXPECT_EQ(distance.Outline, 0x0000FF);
  // The callback reads the edited task's plan, so replacing it with a possible plan removes the
  // red outline.
  w->EditTask()->Plan = FourPointPlan(true, 0.1);
  overlays.Overlays()[0].Callback(distance);
  EXPECT_EQ(distance.Outline, 0);

  // The window paints the registered painter after the map; a plain map window never does.
  OverlaySpy spy;
  // The scope registers the spy as the overlay painter and removes it when the test ends.
  TMapPainterScope registered(mlOverlays, &spy);
  QImage image(1000, 700, QImage::Format_ARGB32);
  {
    QPainter p(&image);
    w->PaintOverlays(p, image.rect());
  }
  EXPECT_EQ(spy.Calls, 1);
  TMapForm plain(settings);
  plain.resize(800, 600);
  plain.show();
  QApplication::processEvents();
  plain.SetView(kMapView);
  plain.SetZoom(QStringLiteral("1:500000"), false);
  ASSERT_TRUE(plain.Numbers().Valid());
  {
    QPainter p(&image);
    plain.PaintOverlays(p, image.rect());
  }
  // The plain map window did not call the spy, so the count stays at 1.
  EXPECT_EQ(spy.Calls, 1);
}

// Remembers the animation frame of every paint it was asked for.
class FrameSpy final : public IMapLayerPainter {
 public:
  // Records the animation frame each paint was given.
  void Paint(const TMapPaintContext& c) override { Frames.push_back(c.WeatherFrame); }
  std::vector<int> Frames;
};

TEST_F(WpTaskWeather, WindTicksStepTheFramesOverTheBufferedMap) {
  fake_weather::TFakeWxContainer container;
  container.FrameCount = 3;
  fake_weather::TFakeWxManager manager;
  fake_weather::TWxScope wx(&container, &manager);
  FrameSpy wind, points;
  TMapPainterScope windScope(mlWindFrame, &wind), pointScope(mlWaypoints, &points);
  // Layers 2 and 60 are switched on together with wind animation, and the fake container has 3
  // frames.
  settings.DrawRouteV3[2] = 1;
  settings.DrawRouteV3[60] = 1;
  settings.WxConfig.SetAnimateWind(true);
  TWpTaskWin* w = OpenWithPlan(true);
  TPaintWin* map = w->PaintWindow();
  map->repaint();
  ASSERT_FALSE(points.Frames.empty());
  // The waypoint layer's paint count, used to show that ticks do not redraw the buffered map.
  const size_t mapPaints = points.Frames.size();

  // Every tick shows the next frame, round the container's frames, and draws no map layer again.
  w->FWindFrameInterval = 0;
  wind.Frames.clear();
  for (int i = 0; i < 5; ++i) {
    w->WindTimerTick();
    map->repaint();
  }
  ASSERT_EQ(wind.Frames.size(), 5u);
  // Frames wrap around the three the container holds, for example 0, 1, 2, 0, 1.
  for (size_t i = 1; i < wind.Frames.size(); ++i) EXPECT_EQ(wind.Frames[i], (wind.Frames[i - 1] + 1) % 3) << i;
  EXPECT_EQ(points.Frames.size(), mapPaints);

  // Paints closer together than the interval keep the frame.
  w->FWindFrameInterval = 3600 * 1000;
  map->repaint();
  map->repaint();
  map->repaint();
  ASSERT_EQ(wind.Frames.size(), 8u);
  EXPECT_EQ(wind.Frames[6], wind.Frames[7]);

  // Without the animation no frame is painted.
  settings.WxConfig.SetAnimateWind(false);
  // With animation off the wind layer is not painted, so the count stays at 8.
  map->repaint();
  EXPECT_EQ(wind.Frames.size(), 8u);
}

TEST(TaskKind, NamesByLowBits) {
  EXPECT_EQ(TaskKindName(3), QStringLiteral("Out and return"));
  EXPECT_EQ(TaskKindName(0x88), QStringLiteral("FAI Triangle"));
  EXPECT_EQ(TaskKindName(0x87), QStringLiteral("Triangle"));
  // A value with no known kind falls back to "Unknown task".
  EXPECT_EQ(TaskKindName(42), QStringLiteral("Unknown task"));
}

// --- Memory card

class FakeDrives final : public IDriveProvider {
 public:
  std::vector<TDrive> RemovableDrives() const override { return Drives; }
  std::vector<TDrive> Drives;
};

class DriveScope {
 public:
  // Installs the fake provider and keeps the previous one, which the destructor puts back.
  explicit DriveScope(IDriveProvider* p) : FPrevious(SetDriveProvider(p)) {}
  ~DriveScope() { SetDriveProvider(FPrevious); }

 private:
  IDriveProvider* FPrevious;
};

TEST_F(WpTaskWeather, TaskToCardWritesOneZippedTransferDocument) {
  TWpTaskWin* w = OpenWithPlan(true);
  QTemporaryDir card;
  FakeDrives drives;
  drives.Drives = {{card.path(), QStringLiteral("card")}};
  DriveScope scope(&drives);
  // The menus are rebuilt from the provider, one item per drive. Each item shows the path and the
  // upper-cased drive name in parentheses.
  w->BuildDriveMenus();
  ASSERT_EQ(w->FTransferMenu->actions().size(), 1);
  QAction* item = w->FTransferMenu->actions().first();
  EXPECT_EQ(item->text(), card.path() + QStringLiteral(" (CARD)"));
  EXPECT_TRUE(w->FTransferMenu->menuAction()->isEnabled());
  item->trigger();

  const QStringList zips = QDir(card.filePath(QStringLiteral("Transfer"))).entryList(QDir::Files);
  ASSERT_EQ(zips.size(), 1);
  // The zip name is eight digits, six digits and a five-digit number, joined by underscores.
  const QRegularExpression name(QStringLiteral("^\\d{8}_\\d{6}_\\d{5}\\.zip$"));
  EXPECT_TRUE(name.match(zips.first()).hasMatch()) << zips.first().toStdString();
  QFile zip(card.filePath(QStringLiteral("Transfer/") + zips.first()));
  ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
  const TZipEntryList entries = UnzipStreamToList(zip.readAll());
  ASSERT_EQ(entries.size(), 1u);
  // The single entry uses the zip's name with .xml under ResidentFlash/Settings.
  EXPECT_EQ(entries[0].Name, QStringLiteral("ResidentFlash/Settings/") + QString(zips.first()).replace(
                                                                              QStringLiteral(".zip"), QStringLiteral(".xml")));
  QBuffer expected;
  expected.open(QIODevice::ReadWrite);
  ASSERT_TRUE(w->Task().SaveToTransferXML(expected));
  // The stored bytes must equal what SaveToTransferXML writes for the same task.
  EXPECT_EQ(entries[0].Data, expected.data());
  ASSERT_FALSE(prompt.Messages.empty());
  EXPECT_EQ(prompt.Messages.back(), QStringLiteral("Task copied successfully."));
}

TEST_F(WpTaskWeather, UnwritableCardIsReportedWithItsPath) {
  TWpTaskWin* w = OpenWithPlan(true);
  QTemporaryDir card;
  for (write_faults::TFault fault : {write_faults::TFault::ReadOnlyFolder, write_faults::TFault::DiskFull}) {
    QString written;
    {
      // The fault applies only inside this scope, so the checks below run without it.
      write_faults::TScope armed(fault, card.path().toStdString());
      EXPECT_NO_THROW(written = w->CopyTaskToDrive(w->Task(), card.path()));
    }
    // A failed copy returns an empty path instead of throwing, reports the full target path, and
    // leaves no file in Transfer.
    EXPECT_TRUE(written.isEmpty());
    ASSERT_FALSE(prompt.Messages.empty());
    const QString& message = prompt.Messages.back();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Error accessing ") + card.path() + QStringLiteral("/Transfer/")))
        << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(".zip."))) << message.toStdString();
    EXPECT_TRUE(QDir(card.filePath(QStringLiteral("Transfer"))).entryList(QDir::Files).isEmpty());
  }
}

TEST_F(WpTaskWeather, DriveMenusFollowDrivesAndPage) {
  TWpTaskWin* w = Open(kFour, {{0, 0, 1, 3, 3}}, kMapView);
  QMenu share;
  w->SetShareMenu(&share);
  FakeDrives drives;
  DriveScope scope(&drives);
  w->BuildDriveMenus();
  // With no drives both menus are empty and disabled.
  EXPECT_TRUE(w->FTransferMenu->actions().isEmpty());
  EXPECT_TRUE(share.actions().isEmpty());
  EXPECT_FALSE(w->FTransferMenu->menuAction()->isEnabled());
  EXPECT_FALSE(share.menuAction()->isEnabled());
  drives.Drives = {{QStringLiteral("/media/a"), QStringLiteral("A")}, {QStringLiteral("/media/b"), QString()}};
  w->BuildDriveMenus();
  EXPECT_EQ(w->FTransferMenu->actions().size(), 2);
  EXPECT_EQ(share.actions().size(), 2);
  // A drive with an empty name still shows empty parentheses.
  EXPECT_EQ(share.actions()[1]->text(), QStringLiteral("/media/b ()"));
  EXPECT_TRUE(share.menuAction()->isEnabled());
  // The waypoint list page outside the map: both disabled even with drives.
  w->SetPageKind(1);
  w->SetView(2);
  w->BuildDriveMenus();
  EXPECT_FALSE(w->FTransferMenu->menuAction()->isEnabled());
  EXPECT_FALSE(share.menuAction()->isEnabled());
}

TEST(TransferName, DateTimeAndNumber) {
  const QDateTime t(QDate(2026, 3, 7), QTime(9, 5, 2));
  // The number is zero-padded to five digits, so 42 becomes 00042; 99999 fills all five.
  EXPECT_EQ(MakeTransferFileName(t, 42), QStringLiteral("20260307_090502_00042.xml"));
  EXPECT_EQ(MakeTransferFileName(t, 99999), QStringLiteral("20260307_090502_99999.xml"));
}

}  // namespace
