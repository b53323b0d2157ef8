// The program's hint window: a text hint first and, when the pointer rests
// long enough over an item that has pictures, a picture viewer with page
// arrows. The show timer ticks every 200 ms; HintTimeout counts its ticks.
#pragma once

#include <QImage>
#include <QStringList>
#include <functional>
#include <memory>

#include "widgets/hint_window.h"
#include "widgets/interval_timer.h"

class TMyHintWindow final : public TShadowedHintWindow {
  Q_OBJECT
 public:
  // timer: the show timer (null: a Qt timer); timeoutTicks: the setting
  // HintTimeout, read at each tick.
  TMyHintWindow(QWidget* parent, std::unique_ptr<IIntervalTimer> timer, std::function<int()> timeoutTicks);

  // Stores the place and text and (re)arms the timer; nothing shows yet.
  void ActivateHint(const QRect& rect, const QString& hint) override;
  void CancelHint();
  // Picture pages: full paths, or names in the pictures folder.
  QStringList& Pages() noexcept { return FPages; }
  // Only in picture mode with pages; true when the page changed.
  bool NextPage();
  bool PrevPage();
  // Whether a message of that kind at that global position cancels the hint:
  // only when shown, never for the wheel, never inside the window.
  bool IsHintMsg(bool wheel, const QPoint& globalPos) const;

  bool Shown() const noexcept { return FShown; }
  bool PictureMode() const noexcept { return FPictureMode; }
  int Page() const noexcept { return FPage; }
  IIntervalTimer& Timer() noexcept { return *FTimer; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  void Tick();
  QString PagePath(int index) const;

  std::unique_ptr<IIntervalTimer> FTimer;
  std::function<int()> FTimeoutTicks;
  QRect FHintRect;
  QString FHintText;
  QStringList FPages;
  bool FShown = false;
  bool FPictureMode = false;
  int FTicks = 0;
  int FPage = 0;
};
