// A paint box that keeps a copy of what it painted and answers repaints from
// it: legends, graphs and previews draw only when their picture changes.
#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <functional>

class QPainter;

class TPaintPic : public QWidget {
  Q_OBJECT
 public:
  explicit TPaintPic(QWidget* parent = nullptr);

  // Draw the picture, at least ClipPos(), on Canvas().
  std::function<void(TPaintPic*)> OnPaint;
  // At the end of every paint; Canvas() is the screen, nothing drawn is saved.
  std::function<void(TPaintPic*)> OnPaintAfter;

  bool IgnorePaint = false;  // painting does nothing until Renew
  bool ForceRenew = false;   // every paint goes through OnPaint
  QRect ClipPos() const noexcept { return FClipPos; }
  // The area the saved image covers, in control coordinates.
  QRect SavedImageRect() const noexcept { return FSavedImageRect; }
  QPainter* Canvas() const noexcept { return FCanvas; }
  const QImage& Image() const noexcept { return FImage; }
  bool ImageValid() const noexcept { return FImageValid; }

  // Draws everything anew at the next paint.
  void Renew();

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QRect FClipPos;
  QRect FSavedImageRect;
  QImage FImage;
  bool FImageValid = false;
  QSize FLastSize;
  QPainter* FCanvas = nullptr;
};
