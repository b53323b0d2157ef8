#include "shell/taskbar_progress.h"

#include <gtest/gtest.h>

namespace {

TEST(TaskbarProgress, WithoutTheTaskbarInterfaceEveryCallAnswersFalse) {
  EXPECT_FALSE(InitTaskbarProgress());
  for (int state = -1; state <= 5; ++state) EXPECT_FALSE(SetTaskbarProgressState(state));
  const std::pair<int64_t, int64_t> values[] = {{50, 100}, {100, 100}, {0, 100}, {-1, 10}};
  for (const auto& [done, total] : values) EXPECT_FALSE(SetTaskbarProgressValue(done, total));
}

}  // namespace
