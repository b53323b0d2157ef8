/*
 * A tool-tip window that shows without taking focus and uses the tool-tip palette and font.
 * CalcHintRect sizes it for a text, then ActivateHint stores the text and shows the window at a
 * given rectangle.
 */
#include "widgets/hint_window.h"

#include <QFontMetrics>
#include <algorithm>
#include <QPainter>
#include <QToolTip>

TShadowedHintWindow::TShadowedHintWindow(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setPalette(QToolTip::palette());
  setFont(QToolTip::font());
}

QRect TShadowedHintWindow::CalcHintRect(int maxWidth, const QString& hint) const {
  // The text wraps within maxWidth less both margins, at least 1 pixel, with an effectively
  // unbounded height. For example, maxWidth 200 wraps at 194, and the margins then add 6 to the
  // width and to the height.
  const QRect text = fontMetrics().boundingRect(QRect(0, 0, std::max(maxWidth - 2 * Margin, 1), 100000),
                                                Qt::AlignLeft | Qt::TextWordWrap, hint);
  return QRect(0, 0, text.width() + 2 * Margin, text.height() + 2 * Margin);
}

void TShadowedHintWindow::ActivateHint(const QRect& rect, const QString& hint) {
  FHint = hint;
  setGeometry(rect);
  show();
  // Raised so the hint sits above sibling windows; update repaints even when the geometry did not
  // change.
  raise();
  update();
}

void TShadowedHintWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
  p.setPen(palette().color(QPalette::ToolTipText));
  // The border sits one pixel in from the right and bottom so it stays inside the widget.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.drawText(rect().adjusted(Margin, Margin, -Margin, -Margin), Qt::AlignLeft | Qt::TextWordWrap, FHint);
}
