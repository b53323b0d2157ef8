/*
 * Layout helpers for dialogs: enabling or moving a control together with its children, and
 * converting dialog units to pixels from a font's average character size.
 */
#include "shell/control_helpers.h"

#include <QFontMetrics>
#include <QWidget>
#include <cmath>

namespace {

// a * b / c rounded half away from zero, as the platform's MulDiv; 0 for c = 0.
int MulDiv(int a, int b, int c) noexcept {
  return c == 0 ? 0 : static_cast<int>(std::llround(static_cast<double>(a) * b / c));
}

}  // namespace

void EnableControls(QWidget* control, bool enabled) {
  if (!control) return;
  control->setEnabled(enabled);
  for (QWidget* child : control->findChildren<QWidget*>()) child->setEnabled(enabled);
}

void OffsetControl(QWidget* control, int dx, int dy) {
  if (control) control->move(control->pos() + QPoint(dx, dy));
}

QSize GetAveCharSize(const QFontMetrics& metrics) {
  static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The average width is the advance of the 52 letters divided by 52, truncated, and the height is
  // the font's line height.
  return {metrics.horizontalAdvance(letters) / 52, metrics.height()};
}

// Horizontal units are quarters of the average width and vertical units are eighths of the height.
// For example, 8 units at width 7 give MulDiv(8, 7, 4) = 14 pixels.
int DialogUnitsToPixelsX(int units, QSize aveCharSize) noexcept { return MulDiv(units, aveCharSize.width(), 4); }
int DialogUnitsToPixelsY(int units, QSize aveCharSize) noexcept { return MulDiv(units, aveCharSize.height(), 8); }
