// A task dragged from a waypoints-and-tasks window onto a flight window.
#include <gtest/gtest.h>

#include "../mapviews/wp_task_win_fixture.h"
#include "flightviews/flight_win.h"
#include "flightviews_fixtures.h"
#include "planning/declared_task.h"

namespace {

using namespace wptask_test;

class FlightTaskDrop : public WpTaskWinFixture {
 protected:
  // Each flight gets an empty declared task. This keeps TaskOf's cast valid and makes the second
  // flight's task count read 0 until a task is copied to it.
  std::unique_ptr<TFlight> Flight(int startSec) {
    auto f = flightviews_test::LineFlight(30, startSec);
    f->SetDeclaredTask(std::make_unique<TDeclaredTask>());
    return f;
  }
  // static_cast relies on the declared task being a TDeclaredTask, which Flight sets up.
  static const TTask& TaskOf(TFlight* f) { return static_cast<TDeclaredTask&>(f->DeclaredTask()).Task(); }
};

TEST_F(FlightTaskDrop, AssignsToAllFlightsOnlyWhenTheUserSaysSo) {
  TWpTaskWin* list = Open({{"ALPHA", 46.50, 15.00}, {"BRAVO", 46.60, 15.20}, {"CHARLIE", 46.40, 15.30}},
                          {{0, 1, 2, 0}}, 4);
  ASSERT_EQ(list->SelectedTaskIndex(), 0);
  struct TCase {
    const char* name;
    bool ask;
    int answer;
    bool secondGetsIt;
  };
  // With Yes or No the question is asked and decides for the second flight. When suppressed, the
  // pushed Yes is never taken and the second flight keeps its empty task.
  for (const TCase& c : {TCase{"Yes", true, mrYes, true}, TCase{"No", true, mrNo, false},
                         TCase{"suppressed", false, mrYes, false}}) {
    SCOPED_TRACE(c.name);
    auto a = Flight(36000), b = Flight(37000);
    TFlightWin win(nullptr, settings);
    win.AddFlight(a.get());
    win.AddFlight(b.get());
    win.UpdateFlights();
    settings.CopyTaskToAll = c.ask;
    // prompt is shared by all three cases, so the question count is taken before each drop and
    // compared against that.
    const size_t asked = prompt.Questions.size();
    prompt.Push(c.answer);
    ASSERT_TRUE(win.AssignDroppedTask(*list->RteContainer(), list->SelectedTaskIndex()));
    if (c.ask) {
      ASSERT_EQ(prompt.Questions.size(), asked + 1);
      EXPECT_EQ(prompt.Questions.back(), "Assign selected task to all flights?");
    } else {
      EXPECT_EQ(prompt.Questions.size(), asked);
    }
    // In every case the active first flight receives the dropped task with a declaration date.
    EXPECT_EQ(TaskOf(a.get()).GetRouteText(), "BRAVO - CHARLIE");
    EXPECT_GT(TaskOf(a.get()).DeclDate, 0);
    EXPECT_EQ(TaskOf(b.get()).Count(), c.secondGetsIt ? 2 : 0);
  }
}

}  // namespace
