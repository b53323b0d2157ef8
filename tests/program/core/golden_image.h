// Comparison of drawn pictures with small golden PNGs kept beside the tests.
// With VOLANTIS_UPDATE_GOLDEN=1 in the environment the picture is written as
// the new golden file instead (review the PNG before keeping it).
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>

inline QString GoldenPath(const QString& name) {
  return QStringLiteral(VOLANTIS_SOURCE_DIR "/tests/program/core/data/") + name;
}

// Every pixel within tolerance (per channel, 0..255) of the golden picture.
inline ::testing::AssertionResult MatchesGolden(const QImage& picture, const QString& name, int tolerance) {
  const QString path = GoldenPath(name);
  const QImage actual = picture.convertToFormat(QImage::Format_ARGB32);
  if (qEnvironmentVariableIntValue("VOLANTIS_UPDATE_GOLDEN") == 1) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!actual.save(path, "PNG")) return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    return ::testing::AssertionSuccess() << "written";
  }
  QImage golden(path);
  if (golden.isNull()) return ::testing::AssertionFailure() << "missing golden " << path.toStdString();
  golden = golden.convertToFormat(QImage::Format_ARGB32);
  if (golden.size() != actual.size()) return ::testing::AssertionFailure() << "size differs from " << name.toStdString();
  int worst = 0, bad = 0;
  QPoint first;
  for (int y = 0; y < actual.height(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
    const auto* g = reinterpret_cast<const QRgb*>(golden.constScanLine(y));
    for (int x = 0; x < actual.width(); ++x) {
      const int d = std::max({std::abs(qRed(a[x]) - qRed(g[x])), std::abs(qGreen(a[x]) - qGreen(g[x])),
                              std::abs(qBlue(a[x]) - qBlue(g[x])), std::abs(qAlpha(a[x]) - qAlpha(g[x]))});
      if (d > tolerance && bad++ == 0) first = QPoint(x, y);
      worst = std::max(worst, d);
    }
  }
  if (bad == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << bad << " pixels of " << name.toStdString() << " differ by more than "
                                       << tolerance << " (worst " << worst << ", first at " << first.x() << ","
                                       << first.y() << ")";
}
