// The competition a class belongs to, as far as its classes read it: name,
// site, period, category, the container file and the files of the scoring
// service, with the record types the model shares. Loading and saving fill
// it; a class reaches it through its database reference.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/date_utils.h"
#include "core/number_utils.h"

class TContest;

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
  QString Name;
  QString Country;         // two-letter code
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

class TRPDB {
 public:
  TRPDB();
  ~TRPDB();
  TRPDB(const TRPDB&) = delete;
  TRPDB& operator=(const TRPDB&) = delete;

  // Appends a class; the competition owns it from then on.
  void AddClass(TContest* contest);
  int ClassCount() const noexcept { return static_cast<int>(FClasses.size()); }
  // nullptr outside 0..ClassCount()-1.
  TContest* GetClass(int index) const noexcept;

  QString FName;              // competition name
  TRPLocation FLocation;
  TDateTime FStartDate = 0;   // competition period (day serials)
  TDateTime FEndDate = 0;
  QString FTimeZone;          // time-zone database name
  uint8_t FCategory = 0;      // 0 any, 1 glider, 2 hang glider, 3 paraglider
  TRPFiles FFiles;
  QString FFileName;          // the container file; its folder is the competition folder
  TRPRecordHeader FHeader;

 private:
  std::vector<std::unique_ptr<TContest>> FClasses;
};
