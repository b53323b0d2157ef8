// What the main window's competition commands need of a competition
// window. The window implements it; the shell reaches it only through it.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class QIODevice;

// A competition day: its date text (short date format), title and status
// (0 canceled, 1 preliminary, 2 unofficial, 3 final, 4 practice).
struct TContestDayItem {
  QString Date;
  QString Title;
  uint8_t Status = 1;
};

// Competition window views.
inline constexpr uint8_t kContestMapView = 4, kContestDayView = 8, kContestPilotView = 9;

class IContestWindow {
 public:
  virtual ~IContestWindow() = default;
  // --- State
  virtual bool HasCredentials() const = 0;
  virtual bool ReadOnly() const = 0;  // another user holds the class lock
  virtual bool OfflineMode() const = 0;
  virtual bool AutoEvaluate() const = 0;
  virtual void SetAutoEvaluate(bool on) = 0;
  virtual QStringList Classes() const = 0;
  // The index of the class the open competition belongs to (0 when none).
  virtual int ClassIndexById() const = 0;
  virtual bool HasContest() const = 0;
  virtual std::vector<TContestDayItem> Days() const = 0;
  virtual int CurrentDay() const = 0;  // -1 none
  virtual void SetCurrentDay(int index) = 0;
  virtual uint8_t ContestView() const = 0;
  virtual void SetContestView(uint8_t view) = 0;
  // Switches the window's activation handling off (false) and back on.
  virtual void SetActivationHandling(bool on) = 0;
  // Waits for the competition's background work; false when the user gives up.
  virtual bool LockContest() = 0;
  virtual void UnlockContest() = 0;
  virtual bool ClassChanged() const = 0;
  // Offers to save (and upload) the open class; false when cancelled.
  virtual bool QuerySaveChanges() = 0;
  virtual void LoadClass(int index) = 0;
  // --- Operations of the commands
  virtual void AddPilot() = 0;
  virtual void DeleteSelectedPilots() = 0;
  virtual void EditSelectedPilot() = 0;
  virtual void NewDay() = 0;
  virtual void DeleteCurrentDay() = 0;
  virtual void EditDayProperties() = 0;
  virtual void EditEntry() = 0;
  virtual void EditProperties() = 0;
  virtual void Publish() = 0;
  virtual void Reload() = 0;
  virtual void FindRankingIds() = 0;
  // The contestants as FS competition XML or as CSV; false on failure.
  virtual bool ExportPilots(QIODevice& out, bool fsXml) = 0;
  // Adds contestants from a file; false with the error text on failure.
  virtual bool ImportPilots(const QString& path, bool fsXml, QString& error) = 0;
};

