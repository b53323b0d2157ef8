// Route editing with the mouse on a map window, as a user would.
#include <gtest/gtest.h>

#include <QKeyEvent>

#include "map_fixture.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

namespace {

const QPoint kW1(300, 350), kW2(600, 350), kW3(450, 200), kFree(450, 520);

// One user action: a click (press and release), a pointer move, Escape, or delete mode on.
struct TStep {
  char kind;  // 'c' click, 'D' double click, 'm' move, 'e' Escape, 'd' delete mode
  QPoint at;
  Qt::KeyboardModifiers mods = Qt::NoModifier;
};

class RouteEdit : public TMapFormFixture {
 protected:
  void SetUp() override {
    TMapFormFixture::SetUp();
    TDuplicateMode mode = dmAddAll;
    for (const auto& [name, p] : {std::pair{"W1", kW1}, {"W2", kW2}, {"W3", kW3}}) {
      auto wp = std::make_unique<TWp>();
      wp->Name = QLatin1String(name);
      wp->Lat = Form->Numbers().Lat(p.y());
      wp->Lon = Form->Numbers().Lon(p.x());
      wps.AddWp(std::move(wp), mode);
    }
    Form->FActiveWpContainer = [this] { return &wps; };
    Form->FOnTaskStored = [this](TMapForm*) { ++stored; };
  }
  void Run(const std::vector<TStep>& steps) {
    for (const TStep& s : steps) {
      switch (s.kind) {
        case 'c':
          Mouse(QEvent::MouseButtonPress, s.at, Qt::LeftButton, Qt::LeftButton, s.mods);
          Mouse(QEvent::MouseButtonRelease, s.at, Qt::LeftButton, Qt::NoButton, s.mods);
          break;
        case 'm': Mouse(QEvent::MouseMove, s.at, Qt::NoButton, Qt::NoButton, s.mods); break;
        case 'D':  // a double click: press, release, the second press, release
          Mouse(QEvent::MouseButtonPress, s.at, Qt::LeftButton, Qt::LeftButton, s.mods);
          Mouse(QEvent::MouseButtonRelease, s.at, Qt::LeftButton, Qt::NoButton, s.mods);
          Mouse(QEvent::MouseButtonDblClick, s.at, Qt::LeftButton, Qt::LeftButton, s.mods);
          Mouse(QEvent::MouseButtonRelease, s.at, Qt::LeftButton, Qt::NoButton, s.mods);
          break;
        case 'e': {
          QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          QCoreApplication::sendEvent(Form.get(), &key);
          break;
        }
        case 'd': Form->SetDeletePointMode(true); break;
        default: FAIL() << s.kind;
      }
    }
  }
  // Editing centred the map on the task: back to the view the waypoints were placed in.
  void Recentre() {
    Form->FCenter = TFix{};
    Form->SetZoom(QStringLiteral("1:500000"), false);
  }
  QPoint ScreenOf(const TTaskPoint& p) const {
    return QPoint(static_cast<int>(std::lround(Form->Numbers().X(p.Lon))),
                  static_cast<int>(std::lround(Form->Numbers().Y(p.Lat))));
  }
  QStringList Names() const {
    QStringList names;
    if (const TTask* t = Form->EditTask())
      for (int i = 0; i < t->Count(); ++i) names << t->Point(i)->Name;
    return names;
  }
  std::unique_ptr<TTask> TaskOf(std::vector<QPoint> points) {
    auto task = std::make_unique<TTask>();
    for (const QPoint& p : points) {
      const int i = WaypointIndexAt(p);
      task->AddNewPoint(wps.GetWp(i)->Name, wps.GetWp(i)->Lat, wps.GetWp(i)->Lon);
    }
    task->Recalc(TTaskContext::Current());
    return task;
  }
  int WaypointIndexAt(QPoint p) const {
    for (int i = 0; i < wps.Count(); ++i)
      if (std::abs(Form->Numbers().X(wps.GetWp(i)->Lon) - p.x()) < 1 &&
          std::abs(Form->Numbers().Y(wps.GetWp(i)->Lat) - p.y()) < 1)
        return i;
    return -1;
  }

  TWpContainer wps;
  int stored = 0;
};

TEST_F(RouteEdit, MouseScenarios) {
  struct TCase {
    const char* name;
    std::vector<QPoint> task;  // the caller's task, by waypoint
    bool endWhenIdle;
    std::vector<TStep> steps;
    QStringList names;
    int dragPoint;
    QPoint dragAt;  // where the point being placed is
    bool editing;
  };
  const TCase cases[] = {
      {"a click on a waypoint of an empty task gives two points, the second follows",
       {}, false, {{'c', kW1}, {'m', kFree}}, {"W1", "W1"}, 1, kFree, true},
      {"a Shift-click on empty map places the third point as a free point",
       {}, false, {{'c', kW1}, {'c', kW2}, {'c', kFree, Qt::ShiftModifier}}, {"W1", "W2", "Point_2", "Point_2"}, 3, kFree, true},
      {"without Shift a click on empty map changes nothing",
       {}, false, {{'c', kW1}, {'c', kW2}, {'c', kFree}}, {"W1", "W2", "W2"}, 2, kW2, true},
      {"deleting the second of two points empties the task",
       {kW1, kW2}, false, {{'d', {}}, {'c', kW2}}, {}, -1, {}, true},
      {"Escape puts a picked point back",
       {kW1, kW2}, false, {{'c', kW2}, {'m', kFree}, {'e', {}}}, {"W1", "W2"}, -1, {}, true},
      {"Escape removes a new point",
       {}, false, {{'c', kW1}, {'c', kW2}, {'m', kFree}, {'e', {}}}, {"W1", "W2"}, -1, {}, true},
      {"Escape with nothing pending keeps editing when the starter did not ask",
       {kW1, kW2}, false, {{'e', {}}}, {"W1", "W2"}, -1, {}, true},
      {"Escape with nothing pending ends editing when the starter asked",
       {kW1, kW2}, true, {{'e', {}}}, {}, -1, {}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = TaskOf(c.task);
    Form->StartRouteEdit(task.get(), true, c.endWhenIdle);
    Recentre();
    Run(c.steps);
    EXPECT_EQ(Form->RouteEditing(), c.editing);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(Form->DragPoint(), c.dragPoint);
    if (c.dragPoint >= 0) EXPECT_EQ(ScreenOf(*Form->EditTask()->Point(c.dragPoint)), c.dragAt);
    if (c.names.size() == 2 && c.task.size() == 2) {
      EXPECT_EQ(ScreenOf(*Form->EditTask()->Point(1)), kW2);
    }
    Form->EndRouteEdit();
  }
}

TEST_F(RouteEdit, EndingWithoutChangeLeavesTheTaskAlone) {
  auto task = TaskOf({kW1, kW2, kW3});
  QStringList before;
  task->SaveToIGCStrings(before, true, QStringLiteral("C"), QStringLiteral("L"));
  Form->StartRouteEdit(task.get(), true, false);
  Recentre();
  Run({{'c', kW2}, {'e', {}}});  // picked and put back
  Form->EndRouteEdit();
  QStringList after;
  task->SaveToIGCStrings(after, true, QStringLiteral("C"), QStringLiteral("L"));
  EXPECT_EQ(after, before);
  EXPECT_EQ(stored, 0);

  Form->StartRouteEdit(task.get(), true, false);
  Recentre();
  Run({{'c', kW3}, {'c', kW1}});  // the last point moves onto W1
  Form->EndRouteEdit();
  EXPECT_EQ(stored, 1);
  ASSERT_EQ(task->Count(), 3);  // the point appended to follow the pointer is not stored
  EXPECT_EQ(task->Point(2)->Name, "W1");
}

// Building a task by clicks: whatever ends the placement, the point that
// still follows the pointer is never part of the stored task.
TEST_F(RouteEdit, APointStillBeingPlacedIsNeverStored) {
  struct TCase {
    const char* name;
    std::vector<TStep> steps;
    std::function<void(TMapForm&)> end;  // how the placement ends
    bool editing;
  };
  const std::vector<TStep> threeClicks = {{'c', kW1}, {'c', kW2}, {'c', kW3}, {'m', kFree}};
  const auto with = [&](std::vector<TStep> more) {
    std::vector<TStep> steps = threeClicks;
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
  };
  const TCase cases[] = {
      {"ending the edit", threeClicks, [](TMapForm& f) { f.EndRouteEdit(); }, false},
      {"leaving the map view", threeClicks, [](TMapForm& f) { f.SetView(2); }, false},
      {"a double click on the last point finishes it", {{'c', kW1}, {'c', kW2}, {'m', kW3}, {'D', kW3}},
       [](TMapForm&) {}, true},
      {"dropping the placement keeps editing", threeClicks, [](TMapForm& f) { f.DropPlacement(); }, true},
      {"a picked point goes back", with({{'e', {}}, {'c', kW2}, {'m', kFree}}), [](TMapForm& f) { f.EndRouteEdit(); },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = TaskOf({});
    Form->SetView(kMapView);
    Form->StartRouteEdit(task.get(), true, false);
    Recentre();
    Run(c.steps);
    // While the point follows, the task as it would be stored already lacks it.
    const auto settled = Form->SettledEditTask();
    ASSERT_NE(settled, nullptr);
    QStringList settledNames;
    for (int i = 0; i < settled->Count(); ++i) settledNames << settled->Point(i)->Name;
    EXPECT_EQ(settledNames, (QStringList{"W1", "W2", "W3"}));
    c.end(*Form);
    EXPECT_EQ(Form->RouteEditing(), c.editing);
    EXPECT_EQ(Form->DragPoint(), -1);
    if (c.editing) {
      EXPECT_EQ(Names(), (QStringList{"W1", "W2", "W3"}));
      Form->EndRouteEdit();
    }
    QStringList names;
    for (int i = 0; i < task->Count(); ++i) names << task->Point(i)->Name;
    EXPECT_EQ(names, (QStringList{"W1", "W2", "W3"}));
  }
}

TEST_F(RouteEdit, StartingAnotherTaskRestoresTheFirstView) {
  Form->SetZoom(QStringLiteral("1:500000"), false);
  const TFix centre = Form->FCenter;
  const QString zoom = Form->GetZoomText();
  Form->SetView(2);
  auto first = TaskOf({kW1, kW2});
  auto second = TaskOf({kW2, kW3});
  Settings.ZoomText = QStringLiteral("1:2000000");
  Form->StartRouteEdit(first.get(), true, false);
  EXPECT_EQ(Form->View(), kMapView);
  EXPECT_NE(Form->FCenter.lo, centre.lo);  // centred on the task
  Form->StartRouteEdit(second.get(), true, false);
  Form->EndRouteEdit();
  EXPECT_EQ(Form->View(), 2);
  EXPECT_DOUBLE_EQ(Form->FCenter.la, centre.la);
  EXPECT_DOUBLE_EQ(Form->FCenter.lo, centre.lo);
  Form->SetView(kMapView);
  EXPECT_EQ(Form->GetZoomText(), zoom);
}

TEST_F(RouteEdit, PlanIsRebuiltOncePerPaintedFrame) {
  int plans = 0;
  Form->FOnPlanTask = [&](TTask&) { ++plans; };
  auto task = TaskOf({});
  Form->StartRouteEdit(task.get(), true, false);
  Run({{'c', kW1}});
  for (int x = 320; x < 420; x += 10) Run({{'m', QPoint(x, 400)}});
  Form->PaintWindow()->repaint();
  EXPECT_EQ(plans, 1);
  Run({{'m', QPoint(430, 410)}});
  Form->PaintWindow()->repaint();
  EXPECT_EQ(plans, 2);
  Form->PaintWindow()->repaint();
  EXPECT_EQ(plans, 2);  // nothing moved
  Form->EndRouteEdit();
}

}  // namespace
