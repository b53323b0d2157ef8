// The font of every test picture that holds text: DejaVu Sans (regular and
// bold) loaded from its files, so no picture depends on which fonts are
// installed or what fontconfig maps a family name such as "Helvetica" to.
// Needs the QGuiApplication of the program's test entry.
#pragma once

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QString>

// Where fonts-dejavu-core (scripts/setup) puts the files.
inline constexpr const char* kTestFontDir = "/usr/share/fonts/truetype/dejavu/";

// The family of the file fonts, registered on first use; empty (and the
// calling test failed) when a file is missing.
inline QString TestFontFamily() {
  static const QString family = [] {
    QString name;
    for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
      const QString path = QString::fromLatin1(kTestFontDir) + QLatin1String(file);
      const int id = QFontDatabase::addApplicationFont(path);
      if (id < 0) return QString();
      if (name.isEmpty()) name = QFontDatabase::applicationFontFamilies(id).value(0);
    }
    return name;
  }();
  EXPECT_FALSE(family.isEmpty()) << "the test font is missing in " << kTestFontDir << " (fonts-dejavu-core)";
  return family;
}

