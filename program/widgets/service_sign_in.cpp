#include "widgets/service_sign_in.h"

TServiceSignInHook& ServiceSignInHook() noexcept {
  static TServiceSignInHook hook;
  return hook;
}

bool ServiceSignIn(QWidget* owner, bool cloudAccount, TServiceSignIn& out) {
  // A copy: the hook may be replaced while its window is open.
  const TServiceSignInHook hook = ServiceSignInHook();
  return hook && hook(owner, cloudAccount, out);
}
