/*
 * Draws a combo box flat when FFlat is set. The style paints only the interior, then the border
 * rings and drop-down button are painted by hand in a hot or a resting look. IsHot picks the look
 * from the mouse, the focus, the application state and the border flags. Enter, leave, focus and
 * mouse events update that state and repaint. showPopup widens the list to DropDownWidth, and
 * hidePopup clears the pressed button and reports OnCloseUp.
 */
#include "widgets/enh_combo_box.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <qdrawutil.h>
#include <algorithm>

// The button is one pixel wider than the style's scroll bar; hover and mouse-move events keep the
// hot look current.
TCustomEnhComboBox::TCustomEnhComboBox(QWidget* parent)
    : QComboBox(parent), FButtonWidth(style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1) {
  setAttribute(Qt::WA_Hover);
  setMouseTracking(true);
}

void TCustomEnhComboBox::SetFlat(bool flat) {
  if (flat == FFlat) return;
  FFlat = flat;
  update();
}

void TCustomEnhComboBox::SetAlwaysShowBorder(bool on) {
  if (on == FAlwaysShowBorder) return;
  FAlwaysShowBorder = on;
  update();
}

int TCustomEnhComboBox::DropDownWidth() const { return std::max(FDropDownWidth, width()); }

// The open popup is closed so the new width takes effect at the next showPopup; 0 means the
// control's own width.
void TCustomEnhComboBox::SetDropDownWidth(int w) {
  hidePopup();
  FDropDownWidth = w;
}

void TCustomEnhComboBox::SetHorizontalExtent(int w) {
  hidePopup();
  FHorizontalExtent = w;
}

void TCustomEnhComboBox::GetItemExtent(const QFontMetrics* metrics, int index, QSize& size) const {
  if (index < 0 || index >= count()) {
    size = QSize(0, 0);
    return;
  }
  const QFontMetrics own(font());
  size = (metrics ? *metrics : own).size(Qt::TextSingleLine, itemText(index));
}

bool TCustomEnhComboBox::IsHot() const {
  if (FAlwaysShowBorder) return true;
  if (!FMouseInControl && !hasFocus()) return false;
  return ShowBorderWhenInactive || QApplication::applicationState() == Qt::ApplicationActive;
}

void TCustomEnhComboBox::showPopup() {
  view()->setMinimumWidth(DropDownWidth());
  QComboBox::showPopup();
}

// Only a popup that was really open clears the pressed look and calls OnCloseUp, so the calls from
// the width setters on a closed box stay silent.
void TCustomEnhComboBox::hidePopup() {
  const bool wasVisible = view() && view()->isVisible();
  QComboBox::hidePopup();
  if (!wasVisible) return;
  FButtonPressed = false;
  update();
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomEnhComboBox::paintEvent(QPaintEvent* e) {
  if (!FFlat) return QComboBox::paintEvent(e);
  PaintFlat();
}

void TCustomEnhComboBox::PaintFlat() {
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // The platform's drawing inside the border and left of the button.
  p.save();
  // For a 120 x 22 box with an 18-pixel button the clip runs from (2, 2) to (100, 19).
  p.setClipRect(QRect(QPoint(2, 2), QPoint(width() - 2 - FButtonWidth, height() - 3)));
  opt.frame = false;
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  p.drawControl(QStyle::CE_ComboBoxLabel, opt);
  p.restore();

  const QPalette& pal = palette();
  const QColor face = pal.color(QPalette::Button), window = pal.color(QPalette::Base);
  const QColor control = pal.color(QPalette::Base);
  const bool hot = IsHot() && isEnabled();
  QRect r = rect();
  p.setBrush(Qt::NoBrush);
  // Each ring outlines r by one pixel and shrinks it, so the next ring lies just inside.
  auto ring = [&](const QColor& c) {
    p.setPen(c);
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  };
  if (hot) {
    qDrawShadeRect(&p, r, pal, true, 1);
    r.adjust(1, 1, -1, -1);
    ring(face);
    ring(window);
  } else {
    ring(face);
    ring(face);
    ring(window);
  }

  // The button area sits 2 pixels in from the right, top and bottom; with width 120 and button
  // width 18 it starts at x 100.
  QRect b(width() - FButtonWidth - 2, 2, FButtonWidth, height() - 4);
  if (hot) {
    p.fillRect(QRect(b.left() - 1, b.top(), 1, b.height()), control);
    p.fillRect(QRect(b.left(), b.top(), 1, b.height()), face);
    const QRect edge = b.adjusted(1, 0, 0, 0);
    qDrawWinButton(&p, edge, pal, FButtonPressed, &pal.brush(QPalette::Button));
  } else {
    // At rest the button is a flat face-coloured block one pixel smaller, with a 4-pixel
    // base-coloured strip between it and the text.
    b.adjust(1, 1, -1, -1);
    p.fillRect(b, face);
    p.fillRect(QRect(b.left() - 4, b.top(), 4, b.height()), control);
  }
  QStyleOption arrow;
  arrow.initFrom(this);
  arrow.rect = QRect(QPoint(b.left() + 2, b.top() + 1), QPoint(b.right() - 1, b.bottom() - 1))
                   .translated(FButtonPressed ? 1 : 0, FButtonPressed ? 1 : 0);
  p.setClipRect(arrow.rect);
  style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
}

void TCustomEnhComboBox::enterEvent(QEnterEvent* e) {
  QComboBox::enterEvent(e);
  if (!isEnabled()) return;
  FMouseInControl = true;
  FButtonPressed = false;
  if (Tooltip) {
    const QString text = currentText();
    // Set only when the current text is wider than the area left of the button, cleared otherwise,
    // and recomputed on each entry.
    setToolTip(fontMetrics().horizontalAdvance(text) > width() - FButtonWidth ? text : QString());
  }
  update();
}

void TCustomEnhComboBox::leaveEvent(QEvent* e) {
  QComboBox::leaveEvent(e);
  FMouseInControl = false;
  update();
}

void TCustomEnhComboBox::mousePressEvent(QMouseEvent* e) {
  // A non-editable box counts any press as a press on the button; an editable one only in the
  // rightmost FButtonWidth pixels.
  const bool onButton = !isEditable() || e->position().x() >= width() - FButtonWidth;
  if (onButton != FButtonPressed) {
    FButtonPressed = onButton;
    update();
  }
  QComboBox::mousePressEvent(e);
}

void TCustomEnhComboBox::mouseReleaseEvent(QMouseEvent* e) {
  QComboBox::mouseReleaseEvent(e);
  // While the list is open the button stays pressed until hidePopup clears it.
  if (FButtonPressed && !(view() && view()->isVisible())) {
    FButtonPressed = false;
    update();
  }
}

void TCustomEnhComboBox::focusInEvent(QFocusEvent* e) {
  QComboBox::focusInEvent(e);
  if (!ShowBorderWhenInactive) update();
}

void TCustomEnhComboBox::focusOutEvent(QFocusEvent* e) {
  QComboBox::focusOutEvent(e);
  if (!ShowBorderWhenInactive) update();
}

void TCustomEnhComboBox::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange && FFlat) {
    // A disabled flat box takes its parent's colour.
    if (!isEnabled() && parentWidget()) {
      // The enabled palette is saved before the base colour is replaced, and restored only after
      // such a save.
      FEnabledPalette = palette();
      FPaletteSaved = true;
      QPalette pal = palette();
      pal.setColor(QPalette::Base, parentWidget()->palette().color(QPalette::Window));
      setPalette(pal);
    } else if (isEnabled() && FPaletteSaved) {
      setPalette(FEnabledPalette);
      FPaletteSaved = false;
    }
  }
  QComboBox::changeEvent(e);
}
