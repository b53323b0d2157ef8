/*
 * Tests for TRouteEditFrame, which shows a TTask as rows in the grid RteGrid. The fixture fills a
 * waypoint container with ALPHA, BRAVO and CHARLIE, returns it from ActiveWps and counts
 * OnTaskChanged calls. Each test calls SetTask, drives the grid and the frame's handlers, then
 * checks the task's points and settings. Cell goes through GridColumn because a logical column's
 * grid position depends on the task's mode; in the Short mode lcCourse is the radius column.
 */
#include "mapviews/route_edit_frame.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <memory>

#include "core/unit_settings.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "widgets/enh_string_grid.h"
#include "task_fixtures.h"
#include "find_child.h"

namespace {

using task_test::kDeg;

// Builds points 0.2° of latitude apart, with longitude alternating between 14° and 14.3°.
std::unique_ptr<TTask> Named(const QStringList& names) {
  auto task = std::make_unique<TTask>();
  int i = 0;
  for (const QString& n : names) {
    task->AddNewPoint(n, (46 + 0.2 * i) * kDeg, (14 + 0.3 * (i % 2)) * kDeg);
    ++i;
  }
  task->Recalc(TTaskContext::Current());
  return task;
}

QStringList Names(const TTask& task) {
  QStringList names;
  for (int i = 0; i < task.Count(); ++i) names << task.Point(i)->Name;
  return names;
}

class RouteEditFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    TDuplicateMode mode = dmAddAll;
    for (const char* name : {"ALPHA", "BRAVO", "CHARLIE"}) {
      auto wp = std::make_unique<TWp>();
      wp->Name = QLatin1String(name);
      // Each waypoint lies 0.3° north of the previous one and 100 m higher: ALPHA 45°/300, BRAVO
      // 45.3°/400, CHARLIE 45.6°/500.
      wp->Lat = (45 + wps.Count() * 0.3) * kDeg;
      wp->Lon = 15 * kDeg;
      wp->Elev = 300 + 100 * wps.Count();
      wps.AddWp(std::move(wp), mode);
    }
    frame.ActiveWps = [this] { return &wps; };
    frame.OnTaskChanged = [this](TRouteEditFrame*) { ++changes; };
    frame.resize(400, 400);
  }
  QString Cell(int logical, int row) const {
    return Child<TEnhStringGrid>(frame, "RteGrid")->Cells(frame.GridColumn(static_cast<TRouteEditFrame::TLogicalColumn>(logical)), row);
  }
  TWpContainer wps;
  TRouteEditFrame frame;
  int changes = 0;
};

// A one-point task still shows a Start row and a Finish row. Row 1 stays empty and the point
// appears in the last row, labelled Finish.
TEST_F(RouteEditFrame, OnePointTaskShowsItsPointInTheLastRow) {
  auto task = Named({"ALPHA"});
  frame.SetTask(task.get(), false);
  const int last = Child<TEnhStringGrid>(frame, "RteGrid")->RowCount() - 1;
  EXPECT_GE(last, 2);
  EXPECT_EQ(Cell(TRouteEditFrame::lcName, 1), "");
  EXPECT_EQ(Cell(TRouteEditFrame::lcName, last), "ALPHA");
  EXPECT_FALSE(Cell(TRouteEditFrame::lcLat, last).isEmpty());
  EXPECT_EQ(Child<TEnhStringGrid>(frame, "RteGrid")->Cells(0, 1), "Start");
  EXPECT_EQ(Child<TEnhStringGrid>(frame, "RteGrid")->Cells(0, last), "Finish");
}

// Deleting a row deletes the point it showed, found by name from the end.
TEST_F(RouteEditFrame, DeletingARowDeletesItsPoint) {
  struct TCase {
    QStringList Points;
    int Row;
    QStringList Left;
  };
  // With a repeated name the row's own point goes. Row 1 of A,B,A removes the first A, leaving
  // B,A. Every deletion fires OnTaskChanged exactly once.
  const TCase cases[] = {
      {{"A", "B", "C"}, 1, {"B", "C"}},
      {{"A", "B", "C"}, 2, {"A", "C"}},
      {{"A", "B", "A"}, 1, {"B", "A"}},
      {{"A", "B", "A"}, 2, {"A", "A"}},
  };
  for (const TCase& c : cases) {
    auto task = Named(c.Points);
    frame.SetTask(task.get(), false);
    changes = 0;
    Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(c.Row);
    frame.BtnDelClick();
    EXPECT_EQ(Names(*task), c.Left) << c.Points.join(',').toStdString() << " row " << c.Row;
    EXPECT_EQ(changes, 1);
  }
}

TEST_F(RouteEditFrame, ANameAddsAPointOnlyInTheFirstRowOfAnEmptyTask) {
  TTask task;
  frame.SetTask(&task, false);
  Child<TEnhStringGrid>(frame, "RteGrid")->SetCells(frame.GridColumn(TRouteEditFrame::lcName), 2, QStringLiteral("bravo"));
  Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(2);
  frame.RteGridUserChanged();
  // A name typed below row 1 of an empty task adds nothing.
  EXPECT_EQ(task.Count(), 0);
  Child<TEnhStringGrid>(frame, "RteGrid")->SetCells(frame.GridColumn(TRouteEditFrame::lcName), 2, QString());
  Child<TEnhStringGrid>(frame, "RteGrid")->SetCells(frame.GridColumn(TRouteEditFrame::lcName), 1, QStringLiteral("bravo"));
  Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(1);
  frame.RteGridUserChanged();
  // "bravo" matches the waypoint BRAVO despite the case and takes its position and elevation,
  // 45.3° and 400 m.
  ASSERT_EQ(task.Count(), 1);
  // The waypoint's position and elevation, the name as typed.
  EXPECT_EQ(task.Point(0)->Name, "bravo");
  EXPECT_NEAR(task.Point(0)->Lat, 45.3 * kDeg, 1e-6);
  EXPECT_EQ(task.Point(0)->Elev, 400);
}

TEST_F(RouteEditFrame, SpeedSectionLabelsTheRows) {
  auto task = Named({"A", "B", "C", "D", "E"});
  task->Setting.Short = true;
  task->Point(1)->Zone.SpeedStyle = ssStart;
  task->Point(3)->Zone.SpeedStyle = ssFinish;
  task->Recalc(TTaskContext::Current());
  // SSIndex and ESIndex are set after Recalc so the frame sees these values.
  task->SSIndex = 1;
  task->ESIndex = 3;
  frame.SetTask(task.get(), false);
  // Row labels with a speed section from point 1 to point 3 in the Short mode.
  const QStringList labels = {"Start", "S.Start", "1.Point", "S.Finish", "Goal"};
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(Child<TEnhStringGrid>(frame, "RteGrid")->Cells(0, r), labels[r - 1]) << r;
  EXPECT_EQ(Child<QComboBox>(frame, "ComboSS")->currentIndex(), 1);
  EXPECT_EQ(Child<QComboBox>(frame, "ComboES")->currentIndex(), 3);
  EXPECT_FALSE(Child<QComboBox>(frame, "ComboSS")->isHidden());
  EXPECT_EQ(frame.GridColumn(TRouteEditFrame::lcCourse), 2);  // the radius column
}

TEST_F(RouteEditFrame, RandomOrderShadesAndHidesTheFreeLegs) {
  auto task = Named({"A", "B", "C", "D", "E"});
  task->Setting.RandomOrder = true;
  task->Setting.BeforePts = task->Setting.AfterPts = 1;
  task->Recalc(TTaskContext::Current());
  frame.SetTask(task.get(), false);
  ASSERT_EQ(Child<TEnhStringGrid>(frame, "RteGrid")->RowCount(), 6);
  for (int r = 1; r <= 5; ++r) {
    // With one free point before and after, rows 2 and 4 are shaded; only rows 2 and 5 show a
    // distance.
    EXPECT_EQ(frame.RowShaded(r), r == 2 || r == 4) << r;
    EXPECT_EQ(!Cell(TRouteEditFrame::lcDistance, r).isEmpty(), r == 2 || r == 5) << r;
  }
}

TEST_F(RouteEditFrame, TypesAndOptionFlagsMapBothWays) {
  struct TKind {
    bool Random, WpDis, MinDis;
  };
  // Template index i sets these three flags. A combination matching none of them leaves the combo
  // at -1.
  const TKind kinds[] = {{false, true, true}, {false, false, true}, {true, true, false}, {false, true, false}};
  TTask task;
  for (int i = 0; i < 4; ++i) {
    // SetTask is called again before each change so the frame starts from the task's current
    // flags.
    frame.SetTask(&task, false);
    frame.TemplateComboChange(i);
    EXPECT_EQ(task.Setting.RandomOrder, kinds[i].Random) << i;
    EXPECT_EQ(task.Setting.WpDis, kinds[i].WpDis) << i;
    EXPECT_EQ(task.Setting.MinDis, kinds[i].MinDis) << i;
    frame.SetTask(&task, false);
    EXPECT_EQ(Child<QComboBox>(frame, "TemplateCombo")->currentIndex(), i);
  }
  task.Setting.RandomOrder = true;
  task.Setting.WpDis = false;
  frame.SetTask(&task, false);
  EXPECT_EQ(Child<QComboBox>(frame, "TemplateCombo")->currentIndex(), -1);
}

TEST_F(RouteEditFrame, ParagliderTimesAndGates) {
  auto task = Named({"A", "B"});
  task->Setting.Short = true;
  frame.SetTask(task.get(), false);
  // setText does not emit textEdited, so the helper emits it to run the frame's handlers.
  const auto type = [](QLineEdit* e, const QString& text) {
    e->setText(text);
    Q_EMIT e->textEdited(e->text());
  };
  type(Child<QLineEdit>(frame, "NotBeforeEdit"), QStringLiteral("12:00:00"));
  type(Child<QLineEdit>(frame, "TaskTimeEdit"), QStringLiteral("16:30:00"));
  // 12:00:00 is 43200 s, and the stop at 16:30:00 is stored as 16200 s after the gate.
  EXPECT_EQ(task->Setting.NoStart, 43200);
  EXPECT_EQ(task->Setting.TaskTime, 16200);
  // A stop before the gate keeps the task time; an emptied field stores 0.
  type(Child<QLineEdit>(frame, "TaskTimeEdit"), QStringLiteral("11:00:00"));
  EXPECT_EQ(task->Setting.TaskTime, 16200);
  type(Child<QLineEdit>(frame, "TaskTimeEdit"), QString());
  EXPECT_EQ(task->Setting.TaskTime, 0);
  // Only the leading digits count: "12x" gives 12.
  type(Child<QLineEdit>(frame, "EditGateInterval"), QStringLiteral("12x"));
  EXPECT_EQ(task->Setting.GateInterval, 12);
  type(Child<QLineEdit>(frame, "EditGateInterval"), QString());
  EXPECT_EQ(task->Setting.GateInterval, 0);
  type(Child<QLineEdit>(frame, "EditGateCount"), QStringLiteral("3"));
  EXPECT_EQ(task->Setting.GateCount, 3);
  // Shown again as the clock time of the stop.
  type(Child<QLineEdit>(frame, "TaskTimeEdit"), QStringLiteral("16:30:00"));
  frame.SetTask(task.get(), false);
  // The stored 43200 + 16200 s is shown again as 16:30:00.
  EXPECT_EQ(Child<QLineEdit>(frame, "TaskTimeEdit")->text(), "16:30:00");
}

TEST_F(RouteEditFrame, ParagliderRadiusIsMetresWithoutAUnit) {
  TUnitSettings& units = UnitSettings();
  const TUnitSettings saved = units;
  // The distance unit is nautical miles; plain "400" is still read as metres.
  units.UnitVal.d = 1 / 1852.0;
  units.UnitStrDis = QStringLiteral("nm");
  auto task = Named({"A", "B"});
  task->Setting.Short = true;
  frame.SetTask(task.get(), false);
  const int radius = frame.GridColumn(TRouteEditFrame::lcCourse);
  const int last = Child<TEnhStringGrid>(frame, "RteGrid")->RowCount() - 1;
  Child<TEnhStringGrid>(frame, "RteGrid")->SetCells(radius, last, QStringLiteral("400"));
  Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(last);
  frame.RteGridUserChanged();
  EXPECT_EQ(task->Point(1)->Zone.r1, 400);
  Child<TEnhStringGrid>(frame, "RteGrid")->SetCells(radius, last, QStringLiteral("2km"));
  frame.RteGridUserChanged();
  EXPECT_EQ(task->Point(1)->Zone.r1, 2000);
  // An unreadable radius keeps the last value, 2000.
  Child<TEnhStringGrid>(frame, "RteGrid")->SetCells(radius, last, QStringLiteral("wide"));
  frame.RteGridUserChanged();
  EXPECT_EQ(task->Point(1)->Zone.r1, 2000);
  units = saved;
}

TEST(RouteEditFields, TimeAndNumberTexts) {
  // 3600 + 120 + 3 = 3723. Blank fields count as zero, as "1 :  :  " shows, but "::" and a letter
  // give -1.
  EXPECT_EQ(TimeFieldSeconds(QStringLiteral("01:02:03")), 3723);
  EXPECT_EQ(TimeFieldSeconds(QStringLiteral("::")), -1);
  EXPECT_EQ(TimeFieldSeconds(QStringLiteral("1 :  :  ")), 3600);
  EXPECT_EQ(TimeFieldSeconds(QStringLiteral("1a:00:00")), -1);
  // A text not starting with digits, or an empty one, gives 0.
  EXPECT_EQ(LeadingNumber(QStringLiteral("12x")), 12);
  EXPECT_EQ(LeadingNumber(QStringLiteral("x12")), 0);
  EXPECT_EQ(LeadingNumber(QStringLiteral("")), 0);
}

// With multiple starts the second row belongs to the start list: the cursor
// steps over it in either direction.
TEST_F(RouteEditFrame, MultipleStartsSkipTheSecondRow) {
  auto task = Named({"A", "B", "C", "D"});
  task->Setting.MultiStart = true;
  frame.SetTask(task.get(), false);
  ASSERT_GE(Child<TEnhStringGrid>(frame, "RteGrid")->RowCount(), 5);
  Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(1);
  // Moving down from row 1 to row 2 lands on row 3. Moving up from row 4 to row 2 lands on row 1.
  Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(2);
  EXPECT_EQ(Child<TEnhStringGrid>(frame, "RteGrid")->Row(), 3);
  Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(4);
  Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(2);
  EXPECT_EQ(Child<TEnhStringGrid>(frame, "RteGrid")->Row(), 1);
  // MultiStart is read from the task on each move, so clearing it makes row 2 reachable without
  // another SetTask.
  task->Setting.MultiStart = false;
  Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(2);
  EXPECT_EQ(Child<TEnhStringGrid>(frame, "RteGrid")->Row(), 2);
}

// Ctrl+Insert and Ctrl+Delete insert and delete rows, also from an open cell editor.
TEST_F(RouteEditFrame, RowKeysInsertAndDeleteRows) {
  auto task = Named({"ALPHA", "BRAVO", "CHARLIE", "ALPHA", "BRAVO"});
  frame.SetTask(task.get(), false);
  // Shown so the grid can open a cell editor and take key events.
  frame.show();
  const int rows = Child<TEnhStringGrid>(frame, "RteGrid")->RowCount();
  const auto key = [](QWidget* target, int k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::ControlModifier);
    QCoreApplication::sendEvent(target, &e);
  };
  Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(2);
  Child<TEnhStringGrid>(frame, "RteGrid")->SetCol(frame.GridColumn(TRouteEditFrame::lcName));
  // Ctrl+Insert at row 2 adds an empty row but no point; the task keeps its five names.
  key(Child<TEnhStringGrid>(frame, "RteGrid"), Qt::Key_Insert);
  EXPECT_EQ(Child<TEnhStringGrid>(frame, "RteGrid")->RowCount(), rows + 1);
  EXPECT_EQ(Cell(TRouteEditFrame::lcName, 2), "");
  EXPECT_EQ(Names(*task).size(), 5);
  // From the cell editor: the row with BRAVO goes, and with it the point.
  Child<TEnhStringGrid>(frame, "RteGrid")->SetRow(3);
  Child<TEnhStringGrid>(frame, "RteGrid")->ShowEditor();
  QWidget* editor = Child<TEnhStringGrid>(frame, "RteGrid")->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  key(editor, Qt::Key_Delete);
  EXPECT_EQ(Names(*task), (QStringList{"ALPHA", "CHARLIE", "ALPHA", "BRAVO"}));
}

}  // namespace
