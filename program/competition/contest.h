// One competition class: its days (kept in date order) with their entries,
// its contestants, scoring scripts, start points, warning thresholds and the
// options that steer evaluation, scoring, documents and publishing. Changes
// that would touch final results are refused through the prompt.
//
// Threads: everything runs on the main thread except publishing, which
// holds Lock for the whole publish; the automatic flight search only tries
// Lock. PublishCancelled is set by the main thread and read by the
// publishing thread.
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "competition/cn_warnings.h"
#include "competition/comp_cache.h"
#include "competition/contest_day.h"
#include "competition/contestant.h"
#include "competition/rp_db.h"
#include "competition/scoring_scripts.h"
#include "planning/task_point.h"

class IContestWin;
class TCCompRPost;
class TCJsonArray;
class TContestThread;
class TXMLStream;

class TContest {
 public:
  // A class of no competition: no days, no contestants, the defaults below,
  // UtcOffset from the computer's time zone.
  TContest();
  // The same, appended to the competition (which owns it from then on).
  explicit TContest(TRPDB* database);
  ~TContest();
  TContest(const TContest&) = delete;
  TContest& operator=(const TContest&) = delete;

  // --- Days
  int Count() const noexcept { return static_cast<int>(FDays.size()); }
  // nullptr outside the list.
  TContestDay* GetDay(int index) const noexcept;
  int IndexOfDay(const TContestDay* day) const noexcept;
  // Appends (owned); returns the index.
  int AddDay(std::unique_ptr<TContestDay> day);
  // Frees and removes; nothing outside the list.
  void RemoveDay(int index);
  void Clear();
  // A day with one entry per contestant, the last day's script, created
  // now, in date order; nullptr when it cannot be made.
  TContestDay* NewDay();
  // Ignored unless another index in -1..Count-1; then the totals follow.
  void SetActiveDay(int index);
  int GetActiveDay() const noexcept { return FActiveDay; }
  // The index as it stands, the totals untouched (the totals themselves
  // count over another day for a while).
  void AssignActiveDay(int index) noexcept { FActiveDay = index >= -1 && index < Count() ? index : FActiveDay; }
  // Practice days first, then by date, task number and creation time.
  void SortDays();
  // ValidDayCount when set, else the days of status 1, 2 or 3 up to the active day.
  int CountValidDays() const;
  // The class totals (the installed scoring), unless suspended.
  void ComputeTotals();

  // --- Contestants, with the final-day rules
  TContestantList& Contestants() noexcept { return FContestants; }
  const TContestantList& Contestants() const noexcept { return FContestants; }
  // Appends with the duplicate check and gives every day an entry (each
  // day's script runs again); a duplicate or a final day is told and the
  // contestant dropped. The index, -1 when nothing was added.
  int AddContestant(std::unique_ptr<TContestant> contestant);
  // After the user's OK: its entries leave every day (each day's script
  // runs again), then the contestant. Refused when a day is final. True
  // when deleted.
  bool DeleteContestant(TContestant* contestant);
  // Refused on a final day; asks first when some entry has status flags.
  // True when deleted.
  bool DeleteDay(TContestDay* day);

  // --- Values of the competition (empty, 0 or -1 without one)
  TRPDB* Database() const noexcept { return FDatabase; }
  QString GetName() const;
  QString GetLocationName() const;
  uint8_t GetCategory() const;
  TDateTime GetStartDate() const;
  void SetStartDate(TDateTime date);
  TDateTime GetEndDate() const;
  void SetEndDate(TDateTime date);
  QString GetFileName() const;  // the competition container file
  void SetFileName(const QString& path);
  int64_t GetCompetitionId() const;
  // Hang glider or paraglider competition.
  bool IsHangOrParaglider() const;

  // The class's thresholds (copied into new days).
  TCnWarnings& Warnings() noexcept { return *FWarnings; }
  // Replaces the thresholds by the set read from the database.
  void SetWarnings(std::unique_ptr<TCnWarnings> warnings);
  // UtcOffset and UtcOffsetSec of the zone at the date (0 for a zone the
  // system lacks).
  void SetUtcOffsetFromZone(const QString& zoneName, TDateTime date);
  // The competition window makes the task pictures; always true.
  bool PrepareTaskImages() { return true; }

  // --- Fixes cache (only with UseCache; otherwise the disk is not touched)
  TCompCache& FixesCache() noexcept { return *FFixesCache; }
  const TCompCache& FixesCache() const noexcept { return *FFixesCache; }
  // "Ridgepost Files/fixes.cache" beside the competition file (the folder
  // made when missing); a file that cannot be loaded is replaced by a new
  // one holding only the marker.
  void LoadFixesCache();
  void SaveFixesCache();

  // --- Automatic flight search (main thread)
  // The masks a contestant's flight is looked for under on a day: for each
  // recorder id (then the CIVL id of a hang-gliding or paragliding class's
  // pilot, when known) and each search folder in order, the short and the
  // long name, and unless UseBinFiles the same two as ".zip". Emptied first.
  void GetFlightSearchPaths(QStringList& masks, const QStringList& recorders, int64_t civlId, TDateTime date) const;
  // Evaluates the entry's named flight file when it exists; without one,
  // the largest file of each mask in turn until more than two flights were
  // evaluated in this call (count). True when one was evaluated.
  bool SearchEntryFlight(TcdEntry& entry, TContestDay* day, int& count);
  // Tries the day's entries not evaluated, fixed or manual, at most three
  // flights per call; skipped while a publish holds the lock. Script errors
  // open no dialog meanwhile (nobody watches). True when a flight was
  // evaluated.
  bool SearchDayFlights(TContestDay* day);

  // --- Class documents (main thread)
  // The legacy competition text, numbers with "." whatever the locale;
  // progress through OnProgress. The list is emptied first.
  void WriteLegacyText(QStringList& lines);
  // That text, Windows-1252 with CR LF, through a temporary file; stamps
  // LastLegacySave. Raises EAppError when the file cannot be written (the
  // old one stays).
  void SaveToFile(const QString& fileName);
  // The class document; every day is written with the totals up to it
  // (the active day comes back afterwards, also when writing raised).
  void WriteXml(TXMLStream& strm, const QString& pictureFolder);
  bool SaveToXml(const QString& fileName, const QString& pictureFolder, QString* error = nullptr);
  // The total results page through "ttotal.xsl"; nothing without that
  // sheet. False when nothing was written.
  bool SaveToHtml(const QString& fileName);
  // The folder of the competition file; the fallback when there is none.
  QString CompetitionFolder(const QString& fallback) const;

  // --- Publishing to the scoring service (contest_publish.cpp)
  // The progress event of a publish: (class, percent 0..100, text).
  using TProgressEvent = std::function<void(TContest* sender, uint8_t percent, const QString& text)>;
  // Publishes this class through the window; runs on a publishing thread
  // (or an automatic job, thread nullptr) that holds Lock. Every window,
  // database and class change is handed to the main thread. True once the
  // class container was uploaded (later steps may still have failed).
  bool Publish20(IContestWin* window, TContestThread* thread);
  // Uploads what the difference list asks for, from start to end percent;
  // missing receives what the service still lacks after an all-at-once
  // upload.
  bool PublishFiles(TCCompRPost& client, const class TRPDiff& diff, QString& errors, int32_t& code, int start,
                    int end, TContestThread* thread, TCJsonArray& missing);
  // Downloads the competition and reloads the database keeping this class.
  bool ReloadContest(TCCompRPost& client, const QString& competitionId, QString& errors, int32_t& code, int start,
                     int end, TContestThread* thread, IContestWin* window, bool withAirspace, bool withWaypoints,
                     const QString& token);
  // One progress report (see Publish20's threads).
  void DoProgress(TContestThread* thread, int percent, const QString& text);
  // Whether an automatic publish is due now; when it is and nobody holds
  // Lock, a background job publishes with the progress event. False also
  // when the job could not be started. Main thread.
  bool AutoPublish(IContestWin* window, TProgressEvent progress);
  // The task templates of the master waypoints in step with the service
  // (greeted client); changed tells whether the local tasks were replaced.
  bool PublishTasks(TCCompRPost& client, bool& changed, bool versionCheck);

  // --- Change checks
  // The change description of the whole competition (of this class) as it
  // stands becomes the current one; whether it differs from the saved one.
  bool CompetitionChanged();
  bool ClassChanged();

  // --- Options and state
  QString SavedChangeText, ChangeText;  // change descriptions of the class
  QStringList ExcludedAirspaceTemplate;  // tpl_excluded_airspaces
  bool ServiceLocked = false;
  bool TotalsSuspended = false;
  bool ShowScriptErrors = true;
  TDateTime LastLegacySave = 0;
  TDateTime LastPublishTime = -16384;
  int32_t UtcOffset = 0;     // hours
  int32_t UtcOffsetSec = 0;  // s, the exact offset the evaluation uses
  TStartPoints StartPoints;
  bool TaskFromIGC = false;
  int32_t EngineCalc = 2;  // 0 engine noise, 1 means of propulsion, 2 both
  bool SubmitToRanklist = false;
  std::function<void(TContest* sender, uint8_t percent, const QString& text)> OnProgress;
  QRecursiveMutex Lock;
  TRPRecordHeader Header;  // Id: the class on the scoring service
  TRPAircraft* AircraftType = nullptr;  // not owned
  int64_t UploadVersion = 0;
  int32_t ValidDayCount = 0;  // 0: count them
  bool PublishFilesOneByOne = true;
  QString Period;
  QString Logo;
  QString ClassName;
  int32_t ClassIndex = -1;
  int32_t TaskPicWidth = 600, TaskPicHeight = 400;  // pixels
  int32_t TaskPicCompression = 90;
  int32_t TaskPicBorder = 12;                       // pixels
  TScoringScripts Scripts;
  QStringList TotalScript;
  QStringList SearchPaths;
  bool AvtoSaveFlight = true;
  bool NeedLegs = false;
  uint8_t CommentPrefix = 1;
  bool StrictName = false;
  bool UseBinFiles = true;
  int32_t AvtoPublishTime = -300;  // s; 0 or less: off
  double TakeoffAlt = -16384;      // m
  double NominalLaunch = 0.96;
  double NominalDistance = 70000;  // m
  double MinimumDistance = 7000;   // m
  double NominalGoal = 0.25;
  int32_t NominalTime = 5400;      // s
  int32_t ScoreBackTime = 300;     // s
  double FTV_Factor = 0.2;
  bool UseCache = false;
  std::atomic<bool> PublishCancelled{false};

 private:
  TRPDB* FDatabase = nullptr;
  std::vector<std::unique_ptr<TContestDay>> FDays;
  TContestantList FContestants;
  std::unique_ptr<TCnWarnings> FWarnings;
  std::unique_ptr<TCompCache> FFixesCache;
  int FActiveDay = -1;
  bool AnyDayFinal() const noexcept;
};
