// Task drawing, leg statistics, the printed tables and the task's tile labels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "../flights/paint_recorder.h"
#include "flights/flight_stats.h"
#include "planning/header_band.h"
#include "planning/task.h"
#include "planning/wx_task_plan.h"
#include "planning/wp_container.h"
#include "task_eval_fixtures.h"

using namespace eval_test;
using planning_test::Ctx;

namespace {

const TPos S = Base;
const TPos TP1 = Offset(Base, 30000, 90);
const TPos TP2 = Offset(TP1, 30000, 0);
const TPos F = Offset(TP2, 20000, 270);

// Texts drawn on a recording device by a drawing function.
std::vector<paint_test::TDrawnText> Texts(const std::function<void(QPainter&)>& draw) {
  paint_test::TRecordingDevice device;
  {
    QPainter p(&device);
    draw(p);
  }
  return device.Engine.Texts;
}

bool Contains(const std::vector<paint_test::TDrawnText>& texts, const QString& part) {
  for (const auto& t : texts)
    if (t.text.contains(part)) return true;
  return false;
}

// A racing task flown to the end, with its scored route.
struct TFlown {
  std::unique_ptr<TTask> task = CylinderTask({{S, 2985}, {TP1, 985}, {TP2, 985}, {F, 985}});
  std::unique_ptr<TFlight> flight;
  TTaskEvalContext ctx = EvalCtx();

  TFlown() {
    TSynth s(Offset(Base, 8000, 270), 36000, 300, 4);
    s.Ground(60).To(Offset(Base, 6000, 270), 30, 1200).To(TP1, 30, 1000).To(TP2, 30, 1100).To(F, 30, 800);
    s.Leg(3000, 0, 30, 300).Ground(120);
    flight = s.Build();
    task->EvaluateFlight(flight.get(), false, ctx);
  }
};

TEST(TaskDraw, LabelsTheStartTurnpointsAndFinish) {
  auto task = CylinderTask({{S, 2985}, {TP1, 985}, {TP2, 985}, {F, 985}});
  const auto texts = Texts([&](QPainter& p) {
    const double ky = -200000, kx = 128000;  // pixels per radian
    task->Draw(p, TTaskDrawStyle{}, false, 2000 - ky * S.lat, ky, 1000 - kx * S.lon, kx, Ctx());
  });
  for (const char* label : {"S. P0", "1. P1", "2. P2", "F. P3"}) EXPECT_TRUE(Contains(texts, QLatin1String(label))) << label;
}

// An out-and-return from BENALLA: start and finish share one label, with or
// without the flight's result.
TEST(TaskDraw, PointsAtOnePlaceShareOneLabel) {
  auto task = CylinderTask({{S, 2985}, {TP1, 985}, {S, 985}});
  for (TTaskPoint* p : {task->Point(0), task->Point(2)}) p->Name = QStringLiteral("BENALLA");
  for (const bool withResult : {false, true}) {
    SCOPED_TRACE(withResult);
    if (withResult) {
      // Start, turn point and finish reached.
      task->Result = std::make_unique<TStatList>();
      for (int i = 0; i < 3; ++i) {
        TStatPoint* row = task->Result->Add();
        row->TaskPoint = task->Point(i);
        row->LegLat = task->Point(i)->Lat;
        row->LegLon = task->Point(i)->Lon;
      }
      task->EndPoint.Lat = S.lat;
      task->EndPoint.Lon = S.lon;
    }
    const auto texts = Texts([&](QPainter& p) {
      const double ky = -200000, kx = 128000;  // pixels per radian
      task->Draw(p, TTaskDrawStyle{}, withResult, 2000 - ky * S.lat, ky, 1000 - kx * S.lon, kx, Ctx());
    });
    int benalla = 0;
    for (const auto& t : texts) benalla += t.text.contains(QStringLiteral("BENALLA"));
    EXPECT_EQ(benalla, 1);
    EXPECT_TRUE(Contains(texts, QStringLiteral("S./F. BENALLA")));
  }
  const std::vector<QString> labels = task->ZoneLabels({true, true, true});
  EXPECT_EQ(labels, (std::vector<QString>{"S./F. BENALLA", "1. P1", ""}));
  EXPECT_EQ(task->ZoneLabels({false, true, true}), (std::vector<QString>{"", "1. P1", "F. BENALLA"}));
}

TEST(TaskDraw, EndMarkerOnlyWithinTheDrawableRange) {
  auto task = CylinderTask({{S, 2985}, {TP1, 985}});
  task->Result = std::make_unique<TStatList>();
  TStatPoint* row = task->Result->Add();
  row->TaskPoint = task->Point(0);
  row->LegLat = S.lat;
  row->LegLon = S.lon;
  task->EndPoint.Lat = S.lat;
  task->EndPoint.Lon = S.lon;
  TTaskDrawStyle style;
  style.MarkerColor = 0x00FF00;  // green
  style.ZoneWidth = 0;
  for (const int x : {8000, 8300}) {
    QImage image(8400, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      QPainter p(&image);
      // The end point at pixel (x, 10).
      task->Draw(p, style, true, 10 - 1e6 * S.lat, 1e6, x - 1e6 * S.lon, 1e6, Ctx());
    }
    const bool drawn = image.pixelColor(std::min(x, 8399), 10) == QColor(0, 255, 0);
    EXPECT_EQ(drawn, x <= 8191) << x;
  }
}

TEST(TaskDraw, LegStatisticsBlocksAsAsked) {
  TFlown f;
  ASSERT_EQ(f.task->Result->Count(), 4);
  auto bold = [&](int leg) {
    QStringList out;
    const auto texts = Texts([&](QPainter& p) {
      int top = 0, width = 800;
      f.task->DrawLegStatistics(*f.flight, p, top, width, 0, leg);
    });
    for (const auto& t : texts)
      if (t.bold && t.text.contains(QLatin1String(" - "))) out << t.text;
    return out;
  };
  EXPECT_EQ(bold(2), QStringList{QStringLiteral("P1 - P2")});
  EXPECT_EQ(bold(0), QStringList{QStringLiteral("P0 - P1 - P2 - P3")});
  EXPECT_EQ(bold(-1).size(), 4);
  EXPECT_FALSE(f.task->StatsDirty);
  EXPECT_GT(f.task->Result->Row(0)->Stat->Straight.Time, 0);

  // Fresh statistics in every row, to be computed again.
  f.task->ResetStatistics();
  EXPECT_TRUE(f.task->StatsDirty);
  for (const auto& row : f.task->Result->Rows) {
    EXPECT_EQ(row->Stat->Straight.Time, 0);
    EXPECT_EQ(row->Stat->Circling[TStatistics::csTotal].Num, 0);
  }
}

TEST(TaskTables, ColumnsFollowTheOptionsAndTheRectangle) {
  auto task = CylinderTask({{S, 2985}, {TP1, 985}, {TP2, 985}, {F, 985}});
  auto draw = [&](QRect rect, uint16_t options) {
    QImage image(2000, 1000, QImage::Format_RGB32);
    QPainter p(&image);
    double rowHeight = 0;
    task->DrawTaskTable(p, rect, 1, 2, 20, options, rowHeight);
    return rect;
  };
  // Zero width: the measured widths stay; latitude and longitude only with bit 8.
  const QRect narrow = draw(QRect(10, 10, 0, 0), 1);
  const QRect wide = draw(QRect(10, 10, 0, 0), 1 | 8);
  EXPECT_GT(narrow.width(), 20);
  EXPECT_GT(wide.width(), narrow.width() + 40);
  // A rectangle's width is filled.
  EXPECT_NEAR(draw(QRect(10, 10, 700, 10), 1 | 8).width(), 700, 2);
  EXPECT_GT(draw(QRect(10, 10, 700, 10), 1).top(), 10);
}

TEST(TaskTables, PilotSelectedTaskListsTheMiddlePointsWrapped) {
  TTask task;
  for (int i = 0; i < 10; ++i) task.AddNewPoint(QStringLiteral("Point%1").arg(i), S.lat + i * 0.001, S.lon);
  task.Setting.RandomOrder = true;
  task.Setting.BeforePts = 1;
  task.Setting.AfterPts = 1;
  task.Recalc(Ctx());
  std::vector<paint_test::TDrawnText> texts;
  texts = Texts([&](QPainter& p) {
    QRect rect(0, 0, 300, 10);
    double rowHeight = 0;
    task.DrawTaskTable(p, rect, 1, 2, 14, 0, rowHeight);
  });
  QString random;
  int lines = 0;
  bool inRandom = false;
  for (const auto& t : texts) {
    if (t.text.startsWith(QLatin1String("Random points"))) inRandom = true;
    if (t.text.startsWith(QLatin1String("Mandatory points at the end"))) inRandom = false;
    if (inRandom) {
      random += t.text + u' ';
      ++lines;
    }
  }
  EXPECT_TRUE(random.contains(QLatin1String("(Maximum: 8)")));
  for (int i = 1; i <= 8; ++i) EXPECT_TRUE(random.contains(QStringLiteral("Point%1").arg(i))) << i;
  EXPECT_FALSE(random.contains(QLatin1String("Point0")));
  EXPECT_FALSE(random.contains(QLatin1String("Point9")));
  EXPECT_GT(lines, 1);  // wrapped at the rectangle's width
  EXPECT_TRUE(Contains(texts, QStringLiteral("Mandatory points at the beginning: Point0")));
  EXPECT_TRUE(Contains(texts, QStringLiteral("Mandatory points at the end: Point9")));
}

TEST(TaskLabels, AClosedTaskOffersItsSharedPlaceOnce) {
  auto task = CylinderTask({{S, 2985}, {TP1, 985}, {TP2, 985}, {S, 985}});
  TLabelGrid grid;
  grid.Width = grid.Height = 100;
  grid.Kx = 10 / Deg;  // ten cells a degree
  grid.Nx = 50.5 - S.lon * grid.Kx;
  grid.Ky = -10 / Deg;
  grid.Ny = 50.5 - S.lat * grid.Ky;
  std::vector<TTileLabel> placed;
  int offered = 0;
  task->AddTileLabels(
      grid,
      [&](void*, const TTileLabel&, const TTileLabel&, int, int, bool&, bool& place) {
        ++offered;
        place = true;
      },
      nullptr, placed);
  EXPECT_EQ(offered, 3);
  EXPECT_EQ(placed.size(), 3u);
}

}  // namespace

namespace {

// A plan with its header values and no points.
class THeaderPlan final : public IWxTaskPlan {
 public:
  std::unique_ptr<IWxTaskPlan> Clone() const override { return std::make_unique<THeaderPlan>(); }
  double GetStart() const override { return 11; }
  double GetFinish() const override { return 16; }
  double GetDistance() const override { return 300000; }
  double GetMinAlt() const override { return 12.5; }
  double GetMaxAlt() const override { return 21; }
  double GetSunset() const override { return 46000.875; }
};

}  // namespace

TEST(TaskTables, PlanTableHeaderNamesAltitudesAndSunset) {
  auto task = CylinderTask({{S, 2985}, {TP1, 985}, {TP2, 985}, {F, 985}});
  task->Plan = std::make_unique<THeaderPlan>();
  const auto texts = Texts([&](QPainter& p) {
    QRect rect(0, 0, 900, 10);
    double rowHeight = 0;
    task->DrawPlanTable(p, rect, 1, 2, 14, 0, rowHeight);
  });
  EXPECT_TRUE(Contains(texts, "Min altitude: 1250"));
  EXPECT_TRUE(Contains(texts, "Max altitude: 2100"));
  EXPECT_TRUE(Contains(texts, "Thermals begin: 11:00"));
  EXPECT_TRUE(Contains(texts, "Sunset: 21:00"));
}

TEST(TaskTables, HeaderRowTakesTheUsersColour) {
  auto task = CylinderTask({{S, 2985}, {TP1, 985}, {TP2, 985}, {F, 985}});
  const uint32_t saved = StatHeaderColor();
  StatHeaderColor() = 0x0000FF;  // red, as 0x00BBGGRR
  QImage image(900, 400, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    QRect rect(0, 0, 900, 10);
    double rowHeight = 0;
    task->DrawTaskTable(p, rect, 1, 2, 14, 2, rowHeight);
  }
  StatHeaderColor() = saved;
  int red = 0, yellow = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      red += c == qRgb(255, 0, 0);
      yellow += c == qRgb(255, 255, 0);
    }
  EXPECT_GT(red, 100);
  EXPECT_EQ(yellow, 0);
}
