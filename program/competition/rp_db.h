// The competition a class belongs to, as far as its classes read it: name,
// site, period, category, the container file and the files of the scoring
// service, with the record types the model shares. Loading and saving fill
// it; a class reaches it through its database reference.
#pragma once

#include <QSet>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/date_utils.h"
#include "core/image_utils.h"
#include "core/number_utils.h"

class TAirspaceContainer;
class TCnWarnings;
class TRteContainer;
class TWpContainer;
class TcdEntry;
struct TTaskImage;
class TContest;
class TContestantList;
class TContestDay;
class TRPDiff;
class QIODevice;
class TCSQLiteDatabase;
class TCSQLiteStatement;
class TFlight;
class TRPInserter;
class TScoringScript;
class TScoringScripts;
class TTask;
class TTaskPoint;

// The head of every database record of the model (id 0: never stored).
using TRPRecordHeader = TRecordHeader;

// An aircraft type row: the class's kind of aircraft.
struct TRPAircraft {
  TRPRecordHeader Header;
  QString Category;      // as stored, e.g. "glider"
  QString AircraftType;  // shown as class name when a class has none
};

// A contestant category row.
struct TRPCategory {
  TRPRecordHeader Header;
  QString Name;
};

// A competition file row: a master file or one made from it.
struct TRPFile {
  TRPRecordHeader Header;
  int64_t SourceFileId = -16384;  // the file this one was made from; -16384 for a master file
  QString Name;                   // file name without folder
  QString Hash;
  QString Format;                 // the scoring service's file-kind text
  int32_t Size = 0;               // bytes
  bool Active = false;
  bool Changed = false;           // made or replaced here since the last upload (not stored)
};
// Competition files by id; the map owns them.
using TRPFiles = std::map<int64_t, std::unique_ptr<TRPFile>>;

// The competition site.
struct TRPLocation {
  TRPRecordHeader Header;  // Id 0: no site
  QString Country, Continent, State, Code;
  int32_t RunwayDirection = -16384;  // deg
  int32_t RunwayLength = -16384;     // m
  int32_t RunwayWidth = -16384;      // m
  double Frequency = -16384;         // MHz
  QString RunwayType, Description;
  QString Name;
  QString TimeZone;        // a name of the time-zone database ("Europe/Berlin")
  double Latitude = 0;     // rad
  double Longitude = 0;    // rad
  double Altitude = 0;     // m
};

// One line of a day's change log.
struct TChangeLogEntry {
  int64_t Id = 0;
  int32_t Version = 0;
  TDateTime Created = 0;
  TDateTime Modified = 0;
  QString Notes;
};

// Records of the competition by id; the map owns them.
using TRPAircraftTypes = std::map<int64_t, std::unique_ptr<TRPAircraft>>;
using TRPCategories = std::map<int64_t, std::unique_ptr<TRPCategory>>;
using TRPScripts = std::map<int64_t, std::unique_ptr<TScoringScript>>;

// The stored record under the id, or a new one not yet in the map.
template <class T>
std::unique_ptr<T> FindOrCreateById(std::map<int64_t, std::unique_ptr<T>>& records, int64_t id) {
  const auto it = records.find(id);
  if (it == records.end()) return std::make_unique<T>();
  std::unique_ptr<T> stored = std::move(it->second);
  records.erase(it);
  return stored;
}
// Adds under the id when the id is absent (true); otherwise the map keeps
// its record and the record is given back in place (false).
template <class T>
bool AddIfNew(std::map<int64_t, std::unique_ptr<T>>& records, std::unique_ptr<T>& record, int64_t id) {
  if (records.count(id)) return false;
  records.emplace(id, std::move(record));
  return true;
}

// The 16 bytes as 32 upper-case hexadecimal digits, byte 0 first.
QString DigestToHex(const QByteArray& digest);

// The order of a class's days by task number: practice days (negative)
// first as -1, -2 ..., then 0, 1, 2 ...; negative when a goes first.
int CompareTaskNumbers(int a, int b) noexcept;

// The whole-save and per-class id counters of one save.
struct TRPSaveCounters {
  int64_t Warnings = 0, Points = 0, TaskPoints = 0, Images = 0, Legs = 0, TimedLegs = 0, ClassMeta = 0,
          ChangeLog = 0;
  int64_t Contestants = 0, Pilots = 0, Tasks = 0, Results = 0;  // per class
};

class TRPDB {
 public:
  // Empty; the schema is tried once in a scratch database ("Init failed" in
  // the log when it cannot be made).
  TRPDB();
  ~TRPDB();
  TRPDB(const TRPDB&) = delete;
  TRPDB& operator=(const TRPDB&) = delete;

  // --- The database file (open only for one load or save)
  // The 22 tables and the marks into an empty, open database.
  bool CreateSchema(TCSQLiteDatabase& db);
  // Adds the competition of the database to this object (classes appended,
  // records updated in place, files replaced). The class to keep (a reload)
  // is not read again. False with the reason in errors; an exception of the
  // load is logged and passed on.
  bool LoadFromDB(TCSQLiteDatabase& db, QString& errors, const TContest* keep = nullptr);
  // Writes the competition into a new, empty database: every class, or only
  // the class with classId (> 0). Gives new records their ids and renumbers
  // the days; a save of every class remembers the change texts.
  bool SaveToDB(TCSQLiteDatabase& db, QString& errors, int64_t classId = -16384);

  // --- The container file (.qzcx: a zip of the database, the task
  // templates and the master files)
  // Reads a container; with extract the master files found are also written
  // into the competition folder. The class to keep goes to LoadFromDB. True
  // only when its database was read and loaded.
  bool LoadFromQZCX(QIODevice& stream, QString& errors, bool extract, const TContest* keep = nullptr);
  // Reloads from a container while the class object stays alive (and in
  // its place in the class list).
  bool ReloadKeepingClass(QIODevice& stream, QString& errors, TContest* contest);
  // Writes a container: the database of every class (classId -16384) or
  // of one, the changed files, the master data when asked, and the images
  // and flights the difference list names. False when nothing whole was
  // written.
  bool SaveToStream(QIODevice& out, QString& errors, bool singleFile, const TRPDiff* diff, int64_t classId,
                    bool masterData);
  // Makes the files of the kinds the difference list names (2 to 11) from
  // the master entries of the last container read, in the competition
  // folder, and records them (Changed set; new records get ids -1, -2 ...).
  void GenerateMasterFiles(const TRPDiff* diff);
  // The whole competition into the file, through a temporary file renamed
  // over it: a failed write keeps the old file.
  bool SaveToFile(const QString& path);
  // Whether the entry is the master file of that kind ("waypoint/17.qzp"
  // with a record 17 of type "waypoint/qzp"); localPath is then the kind's
  // subfolder and the record's plain file name. A record name that is no
  // plain file name ("..", a folder, an absolute path) is never a master.
  bool FindMasterWaypointEntry(const QString& entryName, QString& localPath) const;
  bool FindMasterAirspaceEntry(const QString& entryName, QString& localPath) const;
  bool FindMasterOpenAirEntry(const QString& entryName, QString& localPath) const;
  // The folder of FFileName; empty without one.
  QString CompetitionFolder() const;
  // Whether a file may go into an upload: inside the competition folder,
  // or chosen by the user in this program (FChosenFiles). A downloaded
  // competition naming any other local file must not get it uploaded.
  bool UploadableFile(const QString& path) const;
  QSet<QString> FChosenFiles;  // absolute, clean paths
  // The task picture of that id on any day of any class; nullptr when none
  // names a file.
  const TTaskImage* FindTaskImage(int64_t id) const;
  // The entry of that id with a flight file, its class and day; nullptr
  // when no entry of any class has it.
  const TcdEntry* FindFlightEntry(int64_t id, const TContest*& owner, const TContestDay*& day) const;
  // The bytes of a file for an upload: only an uploadable file that can be
  // read, and as a flight only one that starts with an IGC A record (the
  // log says why a file was left out).
  bool ReadUploadFile(const QString& path, bool flight, QByteArray& bytes) const;

  // --- Small operations
  // Whether a flight belongs here: its take-off within 0.4° (open) of the
  // site and its date within 7 days of the class days (none: never).
  bool IsContestFlight(const TFlight& flight) const;
  bool HasLocalFileChanges() const noexcept;

  // --- Table codecs (the open database, the load's or save's errors)
  // The set for the id: the one the class's dictionary holds, or read into
  // target, or defaults with that id when there is no row.
  TCnWarnings* ReadWarnings(TCSQLiteDatabase& db, QString& errors, TCnWarnings* target,
                            std::map<int64_t, TCnWarnings*>& known, int64_t id);
  bool WriteWarnings(TRPInserter& out, const TCnWarnings& warnings);
  bool ReadPoint(TCSQLiteStatement& row, TTaskPoint& point);
  bool WritePoint(TRPInserter& out, const TTaskPoint& point);
  bool ReadClassMeta(TCSQLiteDatabase& db, QString& errors, TContest& contest);
  bool WriteClassMeta(TRPInserter& out, TContest& contest, int64_t& counter);
  bool ReadClassScripts(TCSQLiteDatabase& db, QString& errors, TScoringScripts& scripts, int64_t classId);
  bool WriteClassScripts(TRPInserter& out, TScoringScripts& scripts, int64_t classId);
  bool ReadContestants(TCSQLiteDatabase& db, QString& errors, TContestantList& list, int64_t classId);
  bool WriteContestants(TRPInserter& out, TContestantList& list, int64_t classId, TRPSaveCounters& counters);
  bool ReadDay(TCSQLiteDatabase& db, QString& errors, TContestDay& day, int64_t classId, int taskNumber,
               std::map<int64_t, TCnWarnings*>& warnings);
  bool ReadTask(TCSQLiteDatabase& db, QString& errors, TTask& task, int64_t taskId, TCSQLiteStatement& row);
  bool ReadChangeLog(TCSQLiteDatabase& db, QString& errors, TContestDay& day, int64_t taskId);
  bool WriteDay(TRPInserter& out, TContestDay& day, int64_t classId, TRPSaveCounters& counters);

  // Appends a class; the competition owns it from then on.
  void AddClass(TContest* contest);
  int ClassCount() const noexcept { return static_cast<int>(FClasses.size()); }
  // nullptr outside 0..ClassCount()-1.
  TContest* GetClass(int index) const noexcept;

  TRPAircraftTypes FAircraftTypes;
  TRPCategories FCategories;
  TRPScripts FDefaultScripts;  // built-in scripts (ids below 2^20) every class refers to
  QString FName;              // competition name
  TRPLocation FLocation;
  TDateTime FStartDate = 0;   // competition period (day serials)
  TDateTime FEndDate = 0;
  QString FTimeZone;          // time-zone database name
  QString FCountry, FDomain;
  uint8_t FCategory = 0;      // 0 any, 1 glider, 2 hang glider, 3 paraglider
  uint8_t FLiveTrackType = 0; // 0 none, 1 ogn, 2 flymaster
  TRPFiles FFiles;
  QString FFileName;          // the container file; its folder is the competition folder
  TRPRecordHeader FHeader;
  QString FSavedChangeText;   // of the whole competition at the last load or save
  QString FChangeText;        // of the last change check of a class
  int64_t FUserVersion = -16384;
  // Every entry of the last container read, known or not, with its data.
  TZipEntryList FEntries;
  QByteArray FMasterWaypointData;  // the master .qzp as last read
  QByteArray FMasterAirspaceData;  // the master airspace in .qzb form (an OpenAir master converted)
  // The master files as data: the waypoints with their task templates, and
  // the airspace; empty until a container with master entries was read.
  TRteContainer& MasterTasks();
  TWpContainer& MasterWaypoints();
  TAirspaceContainer& MasterAirspace();
  int64_t FTempTasksVersion = 0;
  QString FMasterTasksText;        // task section of the master waypoint file
  // Set once a master waypoint file was read (or tasks were made here).
  bool FHasMasterWaypoints = true;
  bool FHasMasterAirspace = true;  // 3 once a schema was made or a database read
  // Thousands of SQLite steps one load may take (a database from outside
  // may be built to keep the reader busy); far above what any competition
  // needs.
  int64_t ReadStepLimit = 5'000'000;

 private:
  bool LoadContest(TCSQLiteDatabase& db, QString& errors, TCSQLiteStatement& row, const TContest* keep);
  bool ReadClass(TCSQLiteDatabase& db, QString& errors, TCSQLiteStatement& row, int64_t contestId);
  bool ReadResults(TCSQLiteDatabase& db, QString& errors, TContestDay& day, int64_t taskId);
  bool WriteTask(TRPInserter& out, TTask& task, int64_t classId, int64_t taskId, class TRPRow& row,
                 TRPSaveCounters& counters);
  bool WriteChangeLog(TRPInserter& out, TContestDay& day, int64_t classId, int64_t taskId, int64_t& counter);

  // Reads a master entry into its container; false (logged) when it fails.
  bool LoadMasterWaypoints(const QByteArray& data);
  bool LoadMasterTaskText(const QString& text);
  bool LoadMasterAirspace(const QByteArray& data, const QString& openAirName);

  std::vector<std::unique_ptr<TContest>> FClasses;
  std::unique_ptr<TRteContainer> FMasterTasks;  // linked to FMasterWaypoints
  std::unique_ptr<TWpContainer> FMasterWaypoints;
  std::unique_ptr<TAirspaceContainer> FAirspace;
};
