// The program's application object: every exception that reaches the event
// loop is written to error.log and the program goes on.
#pragma once

#include <QApplication>

class TVolantisApplication final : public QApplication {
 public:
  TVolantisApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* e) override;
};
