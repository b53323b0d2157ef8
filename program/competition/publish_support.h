// Small pieces the publish, the task synchronisation and the class
// migration share.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

// Runs the call on the main thread and waits for it (at once when called
// there or without an application). False when it was dropped because the
// program is closing.
bool OnMainThread(const std::function<void()>& call);

// The web connection time-out for the scope; the old one comes back on
// every path.
class TConnectionTimeout {
 public:
  explicit TConnectionTimeout(int32_t seconds);
  ~TConnectionTimeout();
  TConnectionTimeout(const TConnectionTimeout&) = delete;
  TConnectionTimeout& operator=(const TConnectionTimeout&) = delete;

 private:
  int32_t FOld;
};

// The program version the service's minimum is compared with ("10.76").
QString PublishProgramVersion();
// The service's minimum version read as a decimal number ("." separator):
// parsed tells whether it reads; true when this program is older.
bool ProgramVersionOutdated(const QString& minimum, bool& parsed);

// A password as the log may show it: "(set)" or "(empty)", never the text
// in any form.
QString PasswordForLog(const QString& password);
