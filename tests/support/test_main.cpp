// Test entry: adopts the locale of the environment, so that a run under
// LC_ALL=de_DE.UTF-8 proves number I/O does not depend on it.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
