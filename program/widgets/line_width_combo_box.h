// A picker of line widths 1..MaxLineWidth pixels, each item drawn as a line.
#pragma once

#include <QComboBox>

class TLineWidthComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TLineWidthComboBox(QWidget* parent = nullptr);

  // Pixels; the item LineWidth - 1 is selected.
  int LineWidth() const noexcept { return FLineWidth; }
  void SetLineWidth(int width);
  int MaxLineWidth() const noexcept { return FMaxLineWidth; }
  // Refills the items and keeps LineWidth.
  void SetMaxLineWidth(int width);
  // One item per width; the texts are never shown.
  virtual void FillItems();

  // Draws the line of item index into rect (also used by the list).
  static void DrawItem(QPainter& painter, const QRect& rect, int index, const QBrush& background);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  int FLineWidth = 1;
  int FMaxLineWidth = 5;
};
