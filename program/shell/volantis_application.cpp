#include "shell/volantis_application.h"

#include "core/vector_state.h"
#include "widgets/crash_capture.h"

// The GUI start-up itself leaves the state in use.
TVolantisApplication::TVolantisApplication(int& argc, char** argv) : QApplication(argc, argv) {
  ClearUpperVectorState();
}

bool TVolantisApplication::notify(QObject* receiver, QEvent* e) {
  const bool handled = GuardedDelivery(receiver, [&] { return QApplication::notify(receiver, e); });
  ClearUpperVectorState();
  return handled;
}
