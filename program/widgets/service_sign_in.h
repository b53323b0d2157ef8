// The scoring service's and cloud account's sign-in window, reached by the
// dialogs of every view folder (publishing, the class claim, the weather
// account). The shell installs the welcome window's sign-in here; without
// it nobody is signed in.
#pragma once

#include <QString>
#include <functional>

class QWidget;

struct TServiceSignIn {
  QString User, Password, AccountId, FirstName, LastName;
};

// owner: the dialog asking; cloudAccount: the weather account's form of the
// window (retitled, no server choice, empty edits). True when the user
// signed in; out then holds what was entered and what the account gave.
using TServiceSignInHook = std::function<bool(QWidget* owner, bool cloudAccount, TServiceSignIn& out)>;
TServiceSignInHook& ServiceSignInHook() noexcept;
// Runs the installed hook; false without one.
bool ServiceSignIn(QWidget* owner, bool cloudAccount, TServiceSignIn& out);
