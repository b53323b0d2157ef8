// What publishing needs of the competition window, and of the windows the
// publish opens on the way (the welcome window's sign-in, the ranking-list
// look-up). The competition window implements IContestWin; the shell
// installs the hooks. Each has a "nothing" default, so publishing and its
// tests run without the windows.
//
// Threads: every member is called on the main thread only; the publishing
// thread hands its calls over (MainThreadCalls()->PostAndWait).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "competition/rp_db_util.h"

class QObject;
class TContest;
class TContestantList;

class IContestWin : public IClassCredentials {
 public:
  // The open class; nullptr without one.
  virtual TContest* Contest() = 0;
  // The stored credentials of the open class (empty: none). The token is
  // the cloud account id, the service's lock owner.
  virtual QString GetUsername() const = 0;
  virtual QString GetPassword() const = 0;
  virtual QString GetToken() const = 0;
  // The scoring service's test system, and working without the service.
  virtual bool TestMode() const = 0;
  virtual bool Offline() const = 0;
  // After a lock was taken: back online, caption refreshed.
  virtual void GoOnline() = 0;
  // The service's upload versions after a reload.
  virtual void ApplyUploadVersions(const TClassInfoList& classes) = 0;
  // Re-evaluates what the user may edit (after the competition lock).
  virtual void ApplyAccessMode() = 0;
  // The entry list shows the contestants again (ranking-list ids changed).
  virtual void RefreshEntries() = 0;
};

// The program-wide current competition window (not owned); nullptr when none.
IContestWin* CurrentContestWin() noexcept;
void SetCurrentContestWin(IContestWin* window) noexcept;

struct TPublishHooks {
  // The welcome window in its sign-in mode; false (nothing entered) when
  // the user gave up.
  std::function<bool(QString& user, QString& password)> SignIn;
  // The ranking-list look-up for the contestants, shown modally; true
  // after OK.
  std::function<bool(TContestantList& contestants)> FindRankingIds;
  // A random integer in 0..below-1 (the sum question of a forced upload).
  std::function<int(int below)> Random;
  // The main window's class selector on (true) or off while an automatic
  // publish runs.
  std::function<void(bool on)> EnableClassSelector;
  // The main window: it reloads the competition on UM_RELOADCONTEST.
  QObject* MainWindow = nullptr;
};
// The installed hooks; the empty ones mean "no window" and the system's
// random source.
TPublishHooks& PublishHooks() noexcept;
