// The Task Info panel's box: one line per task point, the legs right of the
// first line, and the closing leg of a triangle.
#include "shell/task_info_box.h"

#include <gtest/gtest.h>

#include "../planning/wp_fixtures.h"
#include "planning/task.h"

using namespace wp_test;

namespace {

TEST(TaskInfoBox, LinesPerPointAndTheClosingLegOfATriangle) {
  TWpFile f;
  Add(f.wps, "Home", 46.0, 14.0);
  Add(f.wps, "A", 46.5, 14.0);
  Add(f.wps, "B", 46.5, 14.7);
  Add(f.wps, "C", 46.1, 14.6);
  // Routes hold the take-off and landing around the task.
  AddRoute(f, "Out", {"", "Home", "A", "B", ""});
  AddRoute(f, "Triangle", {"", "Home", "A", "B", "C", "Home", ""});
  TTask task;
  f.rtes.GetTask(0, &task, false);
  std::vector<TTaskInfoLine> lines = TaskInfoLines(task, 1);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].Label, "S:");
  EXPECT_EQ(lines[0].Name, "Home");
  EXPECT_TRUE(lines[0].Distance.isEmpty());
  // The point being edited shows only its label.
  EXPECT_EQ(lines[1].Label, "1:");
  EXPECT_TRUE(lines[1].Name.isEmpty());
  EXPECT_FALSE(lines[1].Distance.isEmpty());
  EXPECT_EQ(lines[2].Label, "F:");
  EXPECT_EQ(lines[2].Name, "B");
  EXPECT_TRUE(TaskInfoLabel(task).contains('\n'));

  f.rtes.GetTask(1, &task, false);
  lines = TaskInfoLines(task, -1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[5].Label, "1:");
  EXPECT_EQ(lines[5].Name, "A");
  EXPECT_FALSE(lines[5].Distance.isEmpty());
  EXPECT_TRUE(TaskInfoHtml(task, -1).startsWith("<table"));
}

}  // namespace
