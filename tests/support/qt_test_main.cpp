// Test entry of the program's tests: one QApplication (offscreen platform set
// by ctest), the locale of the environment, then the C numeric locale as the
// program itself sets it at start. The user's settings store is never
// touched: the default store of this process lies in a temporary folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <clocale>

#include "core/vector_state.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  // As the program's own application object does: the GUI start-up leaves
  // the upper vector state in use, which slows every engine test after it.
  ClearUpperVectorState();
  std::setlocale(LC_NUMERIC, "C");
  const QTemporaryDir settingsDir;
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, settingsDir.path());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
