/*
 * Draws a flat button whose frame, glyph and caption follow the pointer. The enter, leave, press
 * and release handlers move FMouseState between msOut, msIn, msDownIn and msDownOut, then ask for
 * a repaint. paintEvent reads that state together with FDown and the enabled flag. From them it
 * picks the frame colours and a one-pixel content offset, and through CurrentGlyph it picks which
 * of the four images to show. ContentLayout places the glyph and the caption lines, and setters go
 * through SetValue so that each real change repaints.
 */
#include "widgets/g_button.h"

#include <QApplication>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <qdrawutil.h>

// The four colours start from the application palette's Button, Base, Dark and WindowText roles,
// not from the widget's own palette.
TGButton::TGButton(QWidget* parent) : QWidget(parent) {
  const QPalette& pal = QApplication::palette();
  FColor = pal.color(QPalette::Button);
  FColorLight = pal.color(QPalette::Base);
  FBorderNormal = pal.color(QPalette::Dark);
  FBorderDark = pal.color(QPalette::WindowText);
  setAttribute(Qt::WA_Hover);
  resize(80, 30);
}

// Each colour channel is multiplied by percent/100, rounded and capped at 255, and alpha is kept.
// At 111 a channel of 200 becomes 222, and 240 gives 266.4, capped to 255. At 91, 200 becomes 182.
// The result is always ARGB32.
QImage TGButton::ScaleGlyph(const QImage& glyph, int percent) {
  QImage out = glyph.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = line[x];
      auto f = [percent](int v) { return std::min(255, int(std::lround(v * percent / 100.0))); };
      line[x] = qRgba(f(qRed(c)), f(qGreen(c)), f(qBlue(c)), qAlpha(c));
    }
  }
  return out;
}

// The top-left colour is the key and is left as it is, so the colour paintEvent masks out still
// matches after greying. For example, (90, 120, 150) becomes (120, 120, 120). A null image comes
// back unchanged.
QImage TGButton::GreyGlyph(const QImage& glyph) {
  QImage out = glyph.convertToFormat(QImage::Format_ARGB32);
  if (out.isNull()) return out;
  const QRgb key = out.pixel(0, 0);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = line[x];
      if (c == key) continue;
      const int grey = (qRed(c) + qGreen(c) + qBlue(c)) / 3;
      line[x] = qRgba(grey, grey, grey, qAlpha(c));
    }
  }
  return out;
}

// Only the derived images that are still null get filled, so hot, clicked or disabled glyphs set
// earlier are kept. A later call with a new image does not refresh derived images already made,
// and a null glyph derives nothing.
void TGButton::SetGlyph(const QImage& glyph) {
  FGlyph = glyph;
  if (!glyph.isNull()) {
    if (FGlyphDisabled.isNull()) FGlyphDisabled = GreyGlyph(glyph);
    if (FGlyphHot.isNull()) FGlyphHot = ScaleGlyph(glyph, 111);
    if (FGlyphClicked.isNull()) FGlyphClicked = ScaleGlyph(glyph, 91);
  }
  update();
}

void TGButton::SetAllowDown(bool on) {
  // Down is cleared while AllowDown is still set, because SetDown ignores every call once
  // AllowDown is off.
  if (!on) SetDown(false);
  SetValue(FAllowDown, on);
}

void TGButton::SetDown(bool down) {
  if (!FAllowDown) return;
  SetValue(FDown, down);
}

// When disabled, this returns FGlyphDisabled even if it is null. When up, it shows hot while
// hovering and clicked while pressed inside. When down, it shows clicked unless the pointer hovers
// unpressed, which shows the normal glyph. Any null pick falls back to FGlyph.
const QImage& TGButton::CurrentGlyph() const {
  if (!isEnabled()) return FGlyphDisabled;
  const QImage* g = &FGlyph;
  if (!FDown) {
    if (FMouseState == msIn) g = &FGlyphHot;
    if (FMouseState == msDownIn) g = &FGlyphClicked;
  } else if (FMouseState != msIn) {
    g = &FGlyphClicked;
  }
  return g->isNull() ? FGlyph : *g;
}

TGButton::TContentLayout TGButton::ContentLayout() const {
  TContentLayout out;
  const QFontMetrics fm(font());
  int captionW = 0, captionH = 0;
  for (const QString& line : FText) {
    captionW = std::max(captionW, fm.horizontalAdvance(line));
    captionH += fm.height();
  }
  const QSize glyph = CurrentGlyph().size();
  // Left and right layouts put the glyph and caption side by side with FSpace between them; top
  // and bottom layouts stack them with FSpace between.
  const bool across = FLayout == TButtonLayout::blGlyphLeft || FLayout == TButtonLayout::blGlyphRight;
  const int contentW = across ? glyph.width() + FSpace + captionW : std::max(glyph.width(), captionW);
  const int contentH = across ? std::max(glyph.height(), captionH) : glyph.height() + FSpace + captionH;
  const QRect client = rect();
  int top = client.top() + (client.height() - contentH) / 2;
  if (FAlignmentVert == vaTopJustify) top = client.top() + 3 * FSpace;
  if (FAlignmentVert == vaBottomJustify) top = client.bottom() + 1 - 3 * FSpace - contentH;
  int left = client.left() + (client.width() - contentW) / 2;
  if (FAlignmentHoriz == haLeftJustify) left = client.left() + 3 * FSpace;
  if (FAlignmentHoriz == haRightJustify) left = client.right() + 1 - 3 * FSpace - contentW;
  const QRect content(left, top, contentW, contentH);

  QPoint glyphAt, captionAt;
  // acrossOffset aligns a piece vertically inside the content block and alongOffset horizontally,
  // using the same alignment settings as the block itself.
  auto acrossOffset = [&](int size, int total) {
    return FAlignmentVert == vaTopJustify ? 0 : FAlignmentVert == vaBottomJustify ? total - size : (total - size) / 2;
  };
  auto alongOffset = [&](int size, int total) {
    return FAlignmentHoriz == haLeftJustify ? 0 : FAlignmentHoriz == haRightJustify ? total - size : (total - size) / 2;
  };
  switch (FLayout) {
    case TButtonLayout::blGlyphLeft:
      glyphAt = {content.left(), content.top() + acrossOffset(glyph.height(), contentH)};
      captionAt = {content.right() + 1 - captionW, content.top() + acrossOffset(captionH, contentH)};
      break;
    case TButtonLayout::blGlyphRight:
      glyphAt = {content.right() + 1 - glyph.width(), content.top() + acrossOffset(glyph.height(), contentH)};
      captionAt = {content.left(), content.top() + acrossOffset(captionH, contentH)};
      break;
    case TButtonLayout::blGlyphTop:
      glyphAt = {content.left() + alongOffset(glyph.width(), contentW), content.top()};
      captionAt = {content.left() + alongOffset(captionW, contentW), content.bottom() + 1 - captionH};
      break;
    case TButtonLayout::blGlyphBottom:
      glyphAt = {content.left() + alongOffset(glyph.width(), contentW), content.bottom() + 1 - glyph.height()};
      captionAt = {content.left() + alongOffset(captionW, contentW), content.top()};
      break;
  }
  out.GlyphRect = QRect(glyphAt, glyph);
  int y = captionAt.y();
  // Each caption line gets its own rectangle, one font height below the one before. It is shifted
  // within the caption width for right or centre alignment; with left alignment it starts at the
  // caption's left edge.
  for (const QString& line : FText) {
    const int w = fm.horizontalAdvance(line);
    int x = captionAt.x();
    if (FAlignmentHoriz == haRightJustify) x += captionW - w;
    if (FAlignmentHoriz == haCenter) x += (captionW - w) / 2;
    out.LineRects.emplace_back(x, y, w, fm.height());
    y += fm.height();
  }
  return out;
}

void TGButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!FTransparent) p.fillRect(rect(), FColor);
  QColor caption = palette().color(QPalette::ButtonText);
  QPoint offset(0, 0);
  const QRect r = rect();
  auto frame3d = [&](const QRect& box, const QColor& topLeft, const QColor& bottomRight) {
    p.setPen(topLeft);
    p.drawLine(box.topLeft(), box.topRight());
    p.drawLine(box.topLeft(), box.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(box.bottomLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomRight());
  };
  // Disabled draws a flat frame and the caption in the border colour. Up and hovering draws a
  // raised double frame and shifts content up-left. Up and pressed inside draws sunken and shifts
  // it down-right. Down draws sunken, except hovering unpressed or pressed-then-dragged-out, which
  // draw flat.
  if (!isEnabled()) {
    frame3d(r, FBorderNormal, FBorderNormal);
    caption = FBorderNormal;
  } else if (!FDown) {
    switch (FMouseState) {
      case msOut:
      case msDownOut: frame3d(r, FBorderNormal, FBorderNormal); break;
      case msIn:
        frame3d(r, FBorderNormal, FBorderDark);
        frame3d(r.adjusted(1, 1, -1, -1), FColorLight, FBorderNormal);
        offset = {-1, -1};
        break;
      case msDownIn:
        frame3d(r, FBorderDark, FColorLight);
        offset = {1, 1};
        break;
    }
  } else if (FMouseState == msOut || FMouseState == msDownIn) {
    frame3d(r, FBorderDark, FColorLight);
    offset = {1, 1};
  } else {
    frame3d(r, FBorderNormal, FBorderNormal);
  }
  const TContentLayout layout = ContentLayout();
  const QImage& glyph = CurrentGlyph();
  if (!glyph.isNull()) {
    QPixmap pm = QPixmap::fromImage(glyph);
    // With FTransparentGlyph on, the pixels matching the glyph's top-left colour are masked out
    // before drawing.
    if (FTransparentGlyph)
      pm.setMask(QBitmap::fromImage(glyph.createMaskFromColor(glyph.pixel(0, 0), Qt::MaskInColor)));
    p.drawPixmap(layout.GlyphRect.topLeft() + offset, pm);
  }
  p.setPen(caption);
  const QFontMetrics fm(font());
  // drawText takes a baseline, so the font ascent is added to each line's top. Line rectangle i
  // pairs with FText[i].
  for (size_t i = 0; i < layout.LineRects.size(); ++i)
    p.drawText(layout.LineRects[i].topLeft() + offset + QPoint(0, fm.ascent()), FText[qsizetype(i)]);
}

void TGButton::enterEvent(QEnterEvent* e) {
  QWidget::enterEvent(e);
  // A press that left the button and comes back returns to msDownIn, so the pressed look resumes.
  FMouseState = FMouseState == msDownOut ? msDownIn : msIn;
  update();
  if (OnMouseIn) OnMouseIn(this);
}

void TGButton::leaveEvent(QEvent* e) {
  QWidget::leaveEvent(e);
  // Leaving during a press keeps the press alive as msDownOut, so a return can resume it.
  FMouseState = FMouseState == msDownIn ? msDownOut : msOut;
  update();
  if (OnMouseOut) OnMouseOut(this);
}

void TGButton::mousePressEvent(QMouseEvent* e) {
  // Only the left button changes state; other buttons just pass on to QWidget.
  if (e->button() == Qt::LeftButton) FMouseState = msDownIn;
  QWidget::mousePressEvent(e);
  update();
}

void TGButton::mouseReleaseEvent(QMouseEvent* e) {
  bool click = false;
  // A left release inside the button is a click and toggles FDown when AllowDown is set; a release
  // outside cancels. OnClick runs last, so the handler already sees the new Down state.
  if (e->button() == Qt::LeftButton) {
    if (rect().contains(e->position().toPoint())) {
      FMouseState = msIn;
      if (FAllowDown) FDown = !FDown;
      click = true;
    } else {
      FMouseState = msOut;
    }
  }
  QWidget::mouseReleaseEvent(e);
  update();
  if (click && OnClick) OnClick(this);
}

void TGButton::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // Enabling or disabling changes the frame, caption colour and glyph, so the button repaints.
  if (e->type() == QEvent::EnabledChange) update();
}
