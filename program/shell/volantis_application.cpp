#include "shell/volantis_application.h"

#include "widgets/crash_capture.h"

bool TVolantisApplication::notify(QObject* receiver, QEvent* e) {
  return GuardedDelivery(receiver, [&] { return QApplication::notify(receiver, e); });
}
