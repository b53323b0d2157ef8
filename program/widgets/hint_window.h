// The hint window the application's hints are shown in: a borderless tool-tip
// window, which window managers draw with a drop shadow.
#pragma once

#include <QString>
#include <QWidget>

class TShadowedHintWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TShadowedHintWindow(QWidget* parent = nullptr);

  // The window rectangle (at the origin) that shows hint within maxWidth pixels.
  virtual QRect CalcHintRect(int maxWidth, const QString& hint) const;
  // Shows hint in rect (global coordinates).
  virtual void ActivateHint(const QRect& rect, const QString& hint);
  void ReleaseHint() { hide(); }
  const QString& Hint() const noexcept { return FHint; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  // Pixels between the border and the text.
  static constexpr int Margin = 3;

 private:
  QString FHint;
};
