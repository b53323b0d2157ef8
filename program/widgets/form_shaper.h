// Turns its form into a borderless window showing a background picture that
// can be dragged anywhere (the splash and about window).
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QWidget>

class TFormShaper : public QObject {
  Q_OBJECT
 public:
  // form must be a window; the shaper remembers its frame, size and mask.
  explicit TFormShaper(QWidget* form);
  // Gives the form back its frame, size and mask.
  ~TFormShaper() override;

  const QPixmap& BkgndBitmap() const noexcept { return FBitmap; }
  // A picture makes the form borderless and as large as the picture; an
  // empty one restores the form.
  void SetBkgndBitmap(const QPixmap& bitmap);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Apply();
  void Restore();
  void SetFlags(Qt::WindowFlags flags);

  QPointer<QWidget> FForm;
  QPixmap FBitmap;
  Qt::WindowFlags FSavedFlags;
  QSize FSavedSize;
  QRegion FSavedMask;
  bool FDragging = false;
  QPoint FDragOffset;  // pixels from the form's corner to the mouse
};
