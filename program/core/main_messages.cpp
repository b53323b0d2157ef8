#include "core/main_messages.h"

#include <QCoreApplication>
#include <QObject>
#include <map>
#include <mutex>

namespace {

// Flags of UM_REFRESHFLIGHTS that wait in the queue, per receiver. Posting
// and taking hold the lock, so a post from a worker between the removal of
// the old copy and the new one cannot lose a flag.
std::mutex& PendingLock() {
  static std::mutex lock;
  return lock;
}
std::map<const QObject*, intptr_t>& PendingFlags() {
  static std::map<const QObject*, intptr_t> flags;
  return flags;
}

}  // namespace

int MainMessageOf(QEvent::Type type) noexcept {
  const int offset = static_cast<int>(type) - QEvent::User;
  return offset >= UM_POSTSTARTUP && offset <= UM_CONTESTLOADED ? offset : -1;
}

bool IsCoalescedMessage(TMainMessage message) noexcept {
  return message == UM_REFRESHMAPS || message == UM_REFRESHFLIGHTS || message == UM_RELOADCONTEST;
}

void PostMainMessage(QObject* receiver, TMainMessage message, intptr_t wParam, intptr_t lParam) {
  if (!receiver) return;
  if (!IsCoalescedMessage(message)) {
    QCoreApplication::postEvent(receiver, new TMainEvent(message, wParam, lParam));
    return;
  }
  const std::lock_guard guard(PendingLock());
  QCoreApplication::removePostedEvents(receiver, MainMessageType(message));
  if (message == UM_REFRESHFLIGHTS) {
    intptr_t& pending = PendingFlags()[receiver];
    pending |= lParam;
    lParam = pending;
  }
  QCoreApplication::postEvent(receiver, new TMainEvent(message, wParam, lParam));
}

intptr_t TakeRefreshFlightsFlags(QObject* receiver, intptr_t eventFlags) {
  const std::lock_guard guard(PendingLock());
  auto& flags = PendingFlags();
  const auto at = flags.find(receiver);
  if (at == flags.end()) return eventFlags;
  const intptr_t all = eventFlags | at->second;
  flags.erase(at);
  return all;
}
