// The last successful sign-in to the cloud account, remembered between runs
// in the settings store (group "Cloud": "LastEmail", and "LastPassword"
// scrambled like every stored password). The cloud panel writes it after a
// sign-in succeeds; the weather views and the options read it.
#pragma once

#include <QString>

class QSettings;

struct TCloudSignIn {
  QString Email;
  QString Password;
  // True when no e-mail is remembered.
  bool IsEmpty() const noexcept { return Email.isEmpty(); }
};

// The remembered sign-in of the store; empty when none was remembered.
TCloudSignIn ReadCloudSignIn(QSettings& store);
// Remembers the sign-in (an empty one forgets it) and syncs the store.
void WriteCloudSignIn(QSettings& store, const TCloudSignIn& signIn);
