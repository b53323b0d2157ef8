// The application's hint handling: every widget's tool tip is shown through
// the program's hint window (so a resting pointer can turn it into a picture
// viewer), and clicks and keys outside it cancel it.
#pragma once

#include <QObject>
#include <QPointer>

class TMyHintWindow;

class TAppHints final : public QObject {
  Q_OBJECT
 public:
  // Watches every event of the application while it lives.
  TAppHints(TMyHintWindow* hint, QObject* parent);
  ~TAppHints() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QPointer<TMyHintWindow> FHint;
  QPointer<QObject> FHinted;  // the widget whose tool tip is armed or shown
};
