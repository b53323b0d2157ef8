/*
 * Bridges the library's C progress callback to the virtual Progress and keeps any exception it
 * raises until RethrowPending.
 */
#include "binding/host_progress.h"

#include <utility>

THostProgress::THostProgress() noexcept : FBridge{{nullptr}, this} {
  static const HostProgressFns fns = {&THostProgress::Forward};
  FBridge.base.fns = &fns;
}

int32_t THostProgress::Forward(HostProgress* self, int64_t done, int64_t total) noexcept {
  THostProgress* owner = reinterpret_cast<TBridge*>(self)->owner;
  // Once an exception is pending, every later report answers stop without calling Progress again.
  if (owner->FPending) return 0;  // stopped already
  try {
    return owner->Progress(done, total) ? 1 : 0;
  } catch (...) {
    owner->FPending = std::current_exception();
    return 0;
  }
}

void THostProgress::RethrowPending() {
  if (std::exception_ptr pending = std::exchange(FPending, nullptr)) std::rethrow_exception(pending);
}
