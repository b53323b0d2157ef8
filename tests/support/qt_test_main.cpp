// Test entry of the program's tests: one QApplication (offscreen platform set
// by ctest), the locale of the environment, then the C numeric locale as the
// program itself sets it at start. The user's settings store is never
// touched: the default store of this process lies in a temporary folder.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <clocale>
#include <cstdio>

namespace {

// Text in test pictures looks the same under any fontconfig setup: the
// rendering choices that a system or user configuration makes (hint style,
// antialiasing, subpixel order) are pinned after it, before Qt asks for fonts.
void PinFontRendering() {
  static const char kRules[] = R"(<?xml version="1.0"?>
<fontconfig>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcddefault</const></edit>
  </match>
</fontconfig>)";
  FcConfig* config = FcConfigGetCurrent();
  if (!config || !FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kRules), FcTrue))
    std::fprintf(stderr, "test entry: fontconfig rules not loaded, pictures follow the system's font setup\n");
}

}  // namespace

#include "core/vector_state.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setlocale(LC_ALL, "");
  PinFontRendering();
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
