// A competition window for command and dialog tests: its state is plain
// fields the test sets, its commands do nothing, its lock is counted, and the
// pilot export writes a short list in the chosen format.
#pragma once

#include <QIODevice>
#include <QStringList>
#include <vector>

#include "competitionviews/contest_window.h"

// Each getter returns the public field a test set, and each setter writes that field back, so the
// test can read what the code under test chose: SetCurrentDay(2) makes CurrentDay() return 2. The
// class index is always 0, and the class never counts as changed.
struct TFakeContest : IContestWindow {
  bool Credentials = true, RO = false, Offline = false, Auto = true, Contest = true;
  QStringList ClassList{QStringLiteral("Open")};
  std::vector<TContestDayItem> DayList;
  // -1 means no day is chosen until the test or SetCurrentDay picks one.
  int Day = -1;
  uint8_t ViewCode = kContestMapView;
  bool ExportFails = false;
  bool HasCredentials() const override { return Credentials; }
  bool ReadOnly() const override { return RO; }
  bool OfflineMode() const override { return Offline; }
  bool AutoEvaluate() const override { return Auto; }
  void SetAutoEvaluate(bool on) override { Auto = on; }
  QStringList Classes() const override { return ClassList; }
  int ClassIndexById() const override { return 0; }
  bool HasContest() const override { return Contest; }
  std::vector<TContestDayItem> Days() const override { return DayList; }
  int CurrentDay() const override { return Day; }
  void SetCurrentDay(int index) override { Day = index; }
  uint8_t ContestView() const override { return ViewCode; }
  void SetContestView(uint8_t view) override { ViewCode = view; }
  void SetActivationHandling(bool) override {}
  bool GrantLock = true;
  // LockContest adds to Locks on every call, whether GrantLock allows it or not, so a test can
  // check that each lock is paired with an UnlockContest.
  int Locks = 0, Unlocks = 0;
  bool LockContest() override {
    ++Locks;
    return GrantLock;
  }
  void UnlockContest() override { ++Unlocks; }
  bool ClassChanged() const override { return false; }
  bool QuerySaveChanges() override { return true; }
  void LoadClass(int) override {}
  void AddPilot() override {}
  void DeleteSelectedPilots() override {}
  void EditSelectedPilot() override {}
  void NewDay() override {}
  void DeleteCurrentDay() override {}
  void EditDayProperties() override {}
  void EditEntry() override {}
  void EditProperties() override {}
  void Publish() override {}
  int Reloads = 0;
  void Reload() override { ++Reloads; }
  void FindRankingIds() override {}
  // The format's header is written even when ExportFails is set, so a failed export still leaves
  // bytes in out.
  bool ExportPilots(QIODevice& out, bool fsXml) override {
    out.write(fsXml ? "<FsCompetition/>" : "Name;Class\r\n");
    return !ExportFails;
  }
  bool ImportPilots(const QString&, bool, QString&) override { return true; }
};
