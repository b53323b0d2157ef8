// Answers the next modal dialog of a test: polls for it every 10 ms and runs
// the action on it, or records a failure and closes any visible dialog after
// the time-out. Lives on the test's stack around the call that shows it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class TModalAnswer {
 public:
  explicit TModalAnswer(std::function<void(QWidget*)> action, int timeoutMs = 5000) {
    FClock.start();
    QObject::connect(&FTimer, &QTimer::timeout, [this, action = std::move(action), timeoutMs] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal && FClock.elapsed() < timeoutMs) return;
      FTimer.stop();
      if (modal) return action(modal);
      ADD_FAILURE() << "no modal dialog came up";
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
    });
    FTimer.start(10);
  }

 private:
  QTimer FTimer;
  QElapsedTimer FClock;
};
