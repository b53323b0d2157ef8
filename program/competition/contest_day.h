// One day of a competition class: its task, status, date, QNH and take-off
// altitude, warning thresholds, scoring script, texts shown with the
// results, and one entry per contestant. Once the results are final the day
// refuses every change of its scoring inputs: each setter then tells the
// user why (through the prompt) and changes nothing.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "competition/cd_entry.h"
#include "competition/cn_warnings.h"
#include "competition/rp_db.h"

class QIODevice;
class TContest;
class TContestant;
class TFlight;
class TTask;
class TXMLStream;

class TContestDay {
 public:
  // Day status (result_status).
  enum : uint8_t { dsCanceled = 0, dsPreliminary = 1, dsUnofficial = 2, dsFinal = 3, dsPractice = 4 };

  // A day of no class: today, preliminary, no take-off altitude or QNH,
  // script -1, an empty task, default thresholds, four empty info lines.
  TContestDay();
  // The same, bound to the class and given its task-from-IGC flag, take-off
  // altitude, default script, thresholds and excluded airspaces; for hang
  // gliders and paragliders the shortest route and one start gate.
  explicit TContestDay(TContest* contest);
  ~TContestDay();
  TContestDay(const TContestDay&) = delete;
  TContestDay& operator=(const TContestDay&) = delete;

  TRPRecordHeader Header;  // id_task, task_version, created_at, updated_at
  bool TaskFromIGC = false;
  int task_number = 0;
  QStringList info;  // info1..info4 of the day script and what it adds
  QStringList excluded_airspaces;
  std::vector<TChangeLogEntry> ChangeLog;
  QString footnote;
  QStringList notes;
  int32_t AbsentPilots = 0;
  int32_t TaskDeadline = 0;
  double AvailableTaskPoints = 0;  // written by the day script
  // Set by a load for a hang-gliding or paragliding day that is not final:
  // values their scripts read (speed section, leading coefficients, stop
  // altitude, lead points) are not stored, so the next scoring evaluates
  // the entries' flights again first.
  bool ReevaluateBeforeScoring = false;

  TContest* GetClass() const noexcept { return FClass; }
  bool IsFinal() const noexcept { return FStatus == dsFinal; }

  // --- Entries
  int Count() const noexcept { return static_cast<int>(FEntries.size()); }
  // nullptr outside the list.
  TcdEntry* GetEntry(int index) const noexcept;
  // Ranked last (Count + 1) and appended; returns the index.
  int AddEntry(std::unique_ptr<TcdEntry> entry);
  // Frees and removes; nothing outside the list.
  void DeleteEntry(int index);
  void Clear();
  // The first entry of the contestant, nullptr none.
  TcdEntry* FindEntry(const TContestant* contestant) const noexcept;

  // Sorts by a column (0 competition id, 1 last name, 2 scored start,
  // 3 scored finish, 4 scored duration, 5 distance, 6 speed, 7 points,
  // 8 total points) in the sign of the direction; equal keys by last name.
  // Other columns leave the order as it is.
  void SortEntries(int column, int direction);
  int SortColumn() const noexcept { return FSortColumn; }
  // The direction every day sorts its entries in (+1, -1, 0).
  static int SortDirection() noexcept { return FSortDirection.load(); }
  // Ranks by points (equal points share a rank, hors concours -1), then
  // puts the entries back in the sort they had.
  void RankEntries();

  // --- Status and texts
  uint8_t GetStatus() const noexcept { return FStatus; }
  // Any status, also on a final day; the class totals follow.
  void SetStatus(uint8_t status);
  QString GetStatusText() const;
  // Practice days count -1, -2 ..., other days 1, 2 ... in the class's
  // order; 0 outside a class.
  int GetDayNumber() const;
  // "Practice 1", "Task 2", "Task 3 (canceled)", "No task" (translated).
  QString GetTitle() const;
  // The same in English, for change descriptions.
  QString GetTitleText() const;
  QString GetScriptName() const;
  // The date code, "_" and the competition file's name ending "_tsk.jpg".
  QString GetTaskImageName() const;

  // --- Scoring inputs (refused on a final day)
  const TTask& GetTask() const noexcept { return *FTask; }
  // The day task from another (with its own start points, else the class's
  // when it has none; or keeping the day's start points); the results are
  // reset.
  void SetTask(const TTask& task, bool startsFromTask);
  int GetScriptIndex() const noexcept { return FScriptIndex; }
  // Stores the index and runs the script.
  void SetScript(int index);
  double GetTakeoffAlt() const noexcept { return FTakeoffAlt; }  // m, -16384 none
  void SetTakeoffAlt(double metres);
  double GetQnh() const noexcept { return FQnh; }  // hPa, -16384 none
  void SetQnh(double hPa);
  const TCnWarnings& GetWarnings() const noexcept { return FWarnings; }
  void SetWarnings(const TCnWarnings& warnings);
  TDateTime GetDate() const noexcept { return FDate; }
  // The class re-sorts its days.
  void SetDate(TDateTime date);
  const QString& GetTag() const noexcept { return FTag; }
  void SetTag(const QString& tag);

  // Stored values as read from the database: no test, nothing reset.
  void AssignTag(const QString& tag) { FTag = tag; }
  void AssignStored(uint8_t status, TDateTime date, double takeoffAlt, double qnh, int scriptIndex);
  TCnWarnings& StoredWarnings() noexcept { return FWarnings; }
  TTask& StoredTask() noexcept { return *FTask; }

  // Every entry not marked manual or with fixed points: unevaluated,
  // results cleared, and when asked the penalty 0, no flight file, the
  // flight shown.
  void ResetEntries(bool clearPenalty, bool clearFlightFile, bool showFlight);
  // The day script, then the class totals and the ranks; a final day only ranks.
  void RunScript();
  // The elevations of the task points from the waypoints of the same name.
  void UpdateTaskPoints();
  // The competition window makes the task pictures; always true.
  bool PrepareTaskImages() { return true; }

  // --- Evaluation of an entry's flight (main thread)
  // Evaluates the flight file (relative to the competition folder, or full)
  // for the entry against the day's task and thresholds, keeps the file when
  // the class asks for it, and scores the day again. Nothing on a final day;
  // a file that cannot be loaded leaves the entry as it was. Errors of the
  // task engine pass to the caller after the flight is freed.
  void EvaluateEntry(TcdEntry& entry, const QString& fileName);
  // The flight as the day evaluates it: loaded, altitudes, time zone and
  // engine detection of the day and class, the day's task with the
  // entry's starts, the contestant's header texts. nullptr when it cannot
  // be loaded.
  std::unique_ptr<TFlight> PrepareEntryFlight(TcdEntry& entry, const QString& fileName);
  // The entry's flight with the day task written as IGC into the private
  // temporary folder, for a flight window to show; the path, or empty.
  QString WriteEntryFlight(TcdEntry& entry);
  // Ground speed (m/s) at a time of the flight: from the position then to
  // the next recorded fix, by the earth model; -1 when no fix follows.
  static double GroundSpeedAfter(const TFlight& flight, double tsec, int distFormula);
  // A flight file name as stored (relative names against the competition
  // folder, "/" or "\" as separator) as a full path; empty for none.
  QString ExpandFlightFile(const QString& name) const;

  // --- Flights fetched as an archive
  // Every "<id>.igc" of the zip archive goes to the entry with that id:
  // from the scoring service into "Original IGC Files from Ridgepost"
  // under the entry's file name (the program's own L records stripped),
  // else to the entry's flight file. Names never leave the competition
  // folder. True when the last file written exists.
  bool ImportFlightArchive(QIODevice& zipStream, bool fromService);
  // Removes the trailing lines that start with "LQZ::" or "LVOLANTIS";
  // false when the file cannot be read or written back (it stays as it was).
  static bool StripOwnLRecords(const QString& fileName);

  // --- Result documents
  // The "contest_day" element (attribute did for an index from 0 on);
  // md5 sums of the task picture come from pictureFolder, those of the
  // flights from where the evaluation finds them. Entries by reference
  // carry their contestant's cid (the class document numbers them first).
  void WriteXml(TXMLStream& strm, int dayIndex, const QString& pictureFolder, bool entriesByReference) const;
  // A document of the day alone (full contestants), UTF-8; false with the
  // error text when the file cannot be written (the old one stays).
  bool SaveToXml(const QString& fileName, const QString& pictureFolder, QString* error = nullptr) const;
  // The three result pages through "daily.xsl", "total.xsl" and "task.xsl":
  // fileName, then "_tot.htm" and "_tsk.htm" in place of its extension.
  // A failure is told through the prompt (once the user did not ask to
  // stop that); false then.
  bool SaveToHtml(const QString& fileName) const;
  // The day's lines of the legacy competition text (the list emptied first).
  void WriteLegacyText(QStringList& lines) const;

 private:
  friend class TContest;
  // Shows the refusal of a final day; true when refused.
  bool RefusedOnFinal(const char* message) const;
  // Where an entry's flight goes; empty when nowhere.
  QString ArchiveTarget(const QString& folder, const TcdEntry& entry, bool fromService) const;

  // Evaluates again every entry with a flight file that the user did not
  // mark manual, without scoring in between and keeping updated_at.
  void ReevaluateEntries();

  TContest* FClass = nullptr;
  bool FReevaluating = false;
  std::vector<std::unique_ptr<TcdEntry>> FEntries;
  int FSortColumn = 9;
  QString FTag;
  TDateTime FDate = 0;
  uint8_t FStatus = dsPreliminary;
  double FTakeoffAlt = -16384;
  double FQnh = -16384;
  int FScriptIndex = -1;
  std::unique_ptr<TTask> FTask;
  TCnWarnings FWarnings;
  static std::atomic<int> FSortDirection;
};
