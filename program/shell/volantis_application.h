// The program's application object: every exception that reaches the event
// loop is written to error.log and the program goes on. After each delivery
// the upper halves of the vector registers are cleared (core/vector_state.h):
// Qt's drawing leaves them in use, which slows the engine work that follows
// on this thread and on every thread started from it.
#pragma once

#include <QApplication>

class TVolantisApplication final : public QApplication {
 public:
  TVolantisApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* e) override;
};
