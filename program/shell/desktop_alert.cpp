/*
 * The corner alert is driven by two timers from the factory. The delay timer counts FDelayLeft
 * down in 50-ms ticks before calling ShowNow, and the show timer closes the alert once FDuration
 * has run. CloseAlert takes effect only once: it stops both timers, hides the window and calls
 * OnClose. A left-button release runs OnClick.
 */
#include "shell/desktop_alert.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include "core/cthread.h"

namespace {
constexpr int kDelayStepMs = 50;
}

TTimerFactory QtTimerFactory() {
  return [] { return std::unique_ptr<IIntervalTimer>(new TQtIntervalTimer()); };
}

TDesktopAlert::TDesktopAlert(QWidget* owner, const QString& header, const QString& message,
                             const TTimerFactory& timers)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FHeader(header),
      FMessage(message),
      FDelayTimer(timers()),
      FShowTimer(timers()) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  // 192 of 255 makes the window about three quarters opaque.
  setWindowOpacity(192.0 / 255.0);
  resize(330, 80);
  setCursor(Qt::PointingHandCursor);
  FDelayTimer->SetInterval(kDelayStepMs);
  FDelayTimer->OnTimer = [this] {
    if (ApplicationClosing()) {
      // The program goes down: the alert is never shown and stays with its owner.
      FDelayTimer->SetEnabled(false);
      FDelayLeft = 0;
      return;
    }
    // ShowAfter(120) leaves 70, then 20, then −30, so the alert shows on the third tick, about 150
    // ms later.
    FDelayLeft -= kDelayStepMs;
    if (FDelayLeft > 0) return;
    FDelayTimer->SetEnabled(false);
    FDelayLeft = 0;
    ShowNow();
  };
  FShowTimer->OnTimer = [this] {
    FShowTimer->SetEnabled(false);
    CloseAlert();
  };
}

void TDesktopAlert::ShowNow() {
  // A closed alert never shows again. It sits 8 pixels in from the bottom-right corner of the
  // primary screen's available area.
  if (ApplicationClosing() || FClosed) return;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.right() - width() - 8, area.bottom() - height() - 8);
  }
  FWasShown = true;
  show();
  // FDuration is read only here, so SetDuration must come before the alert is shown to take
  // effect.
  FShowTimer->SetInterval(FDuration);
  FShowTimer->SetEnabled(true);
}

void TDesktopAlert::ShowAfter(int delayMs) {
  if (delayMs <= 0) {
    ShowNow();
    return;
  }
  FDelayLeft = delayMs;
  FDelayTimer->SetEnabled(true);
}

void TDesktopAlert::CloseAlert() {
  if (FClosed) return;
  FClosed = true;
  FShowTimer->SetEnabled(false);
  FDelayTimer->SetEnabled(false);
  hide();
  if (OnClose) OnClose(*this);
}

void TDesktopAlert::Click() {
  if (OnClick) OnClick(*this);
}

void TDesktopAlert::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) Click();
}

void TDesktopAlert::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  QLinearGradient body(0, 0, 0, r.height());
  body.setColorAt(0, QColor(205, 220, 239));
  body.setColorAt(1, QColor(255, 255, 255));
  p.fillRect(r, body);
  QLinearGradient caption(0, 0, 0, 18);
  caption.setColorAt(0, QColor(170, 170, 170));
  caption.setColorAt(1, QColor(110, 110, 110));
  // An 18-pixel grey caption band sits above the bold header, which starts at y 20, with the
  // wrapped message below it from y 40.
  p.fillRect(QRect(0, 0, r.width(), 18), caption);
  p.setPen(QColor(255, 0, 0));
  p.drawRect(r.adjusted(0, 0, -1, -1));
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(Qt::black);
  p.drawText(QRect(8, 20, r.width() - 16, 18), Qt::AlignLeft | Qt::AlignVCenter, FHeader);
  p.setFont(font());
  p.drawText(QRect(8, 40, r.width() - 16, r.height() - 44), Qt::AlignLeft | Qt::TextWordWrap, FMessage);
}
