// A graphic button: separate glyphs for normal, hot, clicked and disabled,
// a caption of several lines, the glyph on any side of the caption and an
// optional down (toggle) state.
#pragma once

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum THAlignment { haLeftJustify, haRightJustify, haCenter };
enum TVAlignment { vaTopJustify, vaBottomJustify, vaCenter };
enum TMouseState { msOut, msIn, msDownIn, msDownOut };

class TGButton : public QWidget {
  Q_OBJECT
 public:
  explicit TGButton(QWidget* parent = nullptr);

  QColor Color() const { return FColor; }
  void SetColor(const QColor& c) { SetValue(FColor, c); }
  QColor ColorLight() const { return FColorLight; }
  void SetColorLight(const QColor& c) { SetValue(FColorLight, c); }
  QColor BorderNormal() const { return FBorderNormal; }
  void SetBorderNormal(const QColor& c) { SetValue(FBorderNormal, c); }
  QColor BorderDark() const { return FBorderDark; }
  void SetBorderDark(const QColor& c) { SetValue(FBorderDark, c); }
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool on) { SetValue(FTransparent, on); }
  // The colour of a glyph's top-left pixel is see-through.
  bool TransparentGlyph() const noexcept { return FTransparentGlyph; }
  void SetTransparentGlyph(bool on) { SetValue(FTransparentGlyph, on); }

  const QImage& Glyph() const noexcept { return FGlyph; }
  // Also fills each of the other three glyphs that is still empty: greyed,
  // lightened (x 1.11) and darkened (x 0.91).
  void SetGlyph(const QImage& glyph);
  const QImage& GlyphHot() const noexcept { return FGlyphHot; }
  void SetGlyphHot(const QImage& glyph) { SetValue(FGlyphHot, glyph); }
  const QImage& GlyphClicked() const noexcept { return FGlyphClicked; }
  void SetGlyphClicked(const QImage& glyph) { SetValue(FGlyphClicked, glyph); }
  const QImage& GlyphDisabled() const noexcept { return FGlyphDisabled; }
  void SetGlyphDisabled(const QImage& glyph) { SetValue(FGlyphDisabled, glyph); }

  // One caption line per string.
  const QStringList& Text() const noexcept { return FText; }
  void SetText(const QStringList& lines) { SetValue(FText, lines); }
  TButtonLayout Layout() const noexcept { return FLayout; }
  void SetLayout(TButtonLayout layout) { SetValue(FLayout, layout); }
  THAlignment AlignmentHoriz() const noexcept { return FAlignmentHoriz; }
  void SetAlignmentHoriz(THAlignment a) { SetValue(FAlignmentHoriz, a); }
  TVAlignment AlignmentVert() const noexcept { return FAlignmentVert; }
  void SetAlignmentVert(TVAlignment a) { SetValue(FAlignmentVert, a); }
  int Space() const noexcept { return FSpace; }
  void SetSpace(int pixels) { SetValue(FSpace, pixels); }
  bool AllowDown() const noexcept { return FAllowDown; }
  // Clearing it clears Down first.
  void SetAllowDown(bool on);
  bool Down() const noexcept { return FDown; }
  // Changes only while AllowDown is set.
  void SetDown(bool down);

  std::function<void(TGButton*)> OnMouseIn, OnMouseOut, OnClick;

  TMouseState MouseState() const noexcept { return FMouseState; }
  // The glyph the current state shows.
  const QImage& CurrentGlyph() const;
  // Where the glyph and each caption line go (without the press offset).
  struct TContentLayout {
    QRect GlyphRect;
    std::vector<QRect> LineRects;
  };
  TContentLayout ContentLayout() const;

  // Lightens (percent above 100) or darkens each channel, at most 255.
  static QImage ScaleGlyph(const QImage& glyph, int percent);
  // Each pixel that differs from the top-left one becomes the average of
  // its three channels.
  static QImage GreyGlyph(const QImage& glyph);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  template <class T>
  void SetValue(T& field, const T& value) {
    if (field == value) return;
    field = value;
    update();
  }

  QColor FColor, FColorLight, FBorderNormal, FBorderDark;
  bool FTransparent = false, FTransparentGlyph = true;
  QImage FGlyph, FGlyphHot, FGlyphClicked, FGlyphDisabled;
  QStringList FText;
  TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
  THAlignment FAlignmentHoriz = haCenter;
  TVAlignment FAlignmentVert = vaCenter;
  int FSpace = 2;
  bool FAllowDown = false, FDown = false;
  TMouseState FMouseState = msOut;
};
