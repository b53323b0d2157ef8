// One competitor of a class (a pilot, or a crew flying one glider) with its
// recorders, club, team, categories and class totals, and the class's list
// of them. Every day entry refers to its contestant; the scripts read names,
// handicap, the hors-concours flag and the competition id from here and
// write the totals back.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "competition/pilot.h"

class QIODevice;
class TContest;
class TXMLStream;

class TContestant {
 public:
  // One empty pilot (a TPilotGlider) and a new glider.
  TContestant();

  TRPRecordHeader Header;  // id_contestant, version, created_at, updated_at
  // Position number linking entries to contestants in the class XML, crew
  // number of the CSV import; -1 while a CSV row is read.
  int32_t cid = 0;
  QString cloud_id;
  std::vector<std::unique_ptr<TPilot>> Pilots;  // at least one
  std::unique_ptr<TGlider> Glider;
  QStringList Recorders;  // flight recorder ids, one per line
  QString club;
  QString team;
  std::vector<TRPCategory*> Categories;  // not owned
  QString tag;                           // the script's PilotTag
  bool not_competing = false;            // hors concours: ranked -1
  int32_t rank_total = 0;
  double points_total = 0;
  QString TotalText;  // the total script's TotalString; shown instead of the points when set
  QString status;
  QString sponsors;
  QString live_track_id;

  // The first pilot (never nullptr for a contestant made here).
  TPilot* FirstPilot() const noexcept { return Pilots.empty() ? nullptr : Pilots.front().get(); }

  // "Given Last" of one pilot, "Last1 & Last2" of a crew.
  QString GetName() const;
  // The same with "M" for the blanks, to measure column widths.
  QString GetNameSample() const;
  // Every recorder followed by ",".
  QString GetRecorders() const;
  // Commas separate the recorders; a last empty one is dropped.
  void SetRecorders(const QString& text);
  // The total text, else the total points with at most two decimals in the
  // user's locale.
  QString GetTotalText() const;
  // The "contestant" element (attribute cid when asked): its pilots, the
  // glider, flight_recorders, tag and is_hc.
  void WriteXml(TXMLStream& strm, bool withCid) const;

  // --- Exchange with other programs
  // One pilot CSV row per pilot, every value quoted (quotes doubled); crew
  // is the id_contestant value (-1 for a contestant of one pilot).
  void WriteCsvRows(QStringList& lines, int crew) const;
  // The values of a CSV row into this contestant and its first pilot, by
  // the header's column names (any case; other columns ignored). A value
  // that does not convert leaves its member as it was. False with the error
  // for a wrong number of values or a missing name.
  bool ReadCsvRow(const QStringList& values, const QStringList& header, QString& error);
  // One FsParticipant per pilot.
  void WriteFsParticipants(TXMLStream& strm) const;
};

class TContestantList {
 public:
  TContestantList() = default;
  TContestantList(const TContestantList&) = delete;
  TContestantList& operator=(const TContestantList&) = delete;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // nullptr outside the list.
  TContestant* GetContestant(int index) const noexcept;
  int IndexOf(const TContestant* contestant) const noexcept;
  // Frees and removes; nothing outside the list.
  void Delete(int index);
  // Takes the contestant out without freeing it; nullptr outside the list.
  std::unique_ptr<TContestant> Extract(int index);
  void Clear();

  // The first listed contestant that the new one matches, -1 none: each
  // of its given name, last name, model type, registration, competition
  // id, class and country is empty or equal (case-insensitive) to the
  // listed one's, and its birth date is none or the listed one's day.
  int FindDuplicate(const TContestant& contestant) const;
  // A duplicate's index (the new contestant is freed), or the index of the
  // appended contestant. duplicate tells which.
  int Add(std::unique_ptr<TContestant> contestant, bool* duplicate = nullptr);
  // Appended without the duplicate check (a contestant read from storage).
  int Append(std::unique_ptr<TContestant> contestant);

  // Sorts by a column (0 given name, 1 last name, 2 country, 3 birth date,
  // 5 model type, 6 registration, 7 competition id, 8 class, 9 handicap,
  // 10 ranking-list id, 11 e-mail, 12 total points, 14 team) in the sign
  // of the direction; equal keys by last name ascending. Other columns
  // leave the order as it is.
  void SortBy(int column, int direction);
  int SortColumn() const noexcept { return FSortColumn; }
  // The direction all contestant lists sort in (+1, -1, 0).
  static int SortDirection() noexcept { return FSortDirection.load(); }

  // "contestants" with every contestant numbered from 1 (cid); the list is
  // sorted by its column again afterwards.
  void WriteXml(TXMLStream& strm);
  // One line per contestant of the legacy competition text.
  void GetLegacyLines(QStringList& lines) const;
  // Every pilot has a ranking-list id (true for an empty list).
  bool AllPilotsHaveIgcIds() const;

  // --- Pilot CSV: header line and one row per pilot. Written in
  // Windows-1252, or UTF-8 with byte-order mark when a name needs it (the
  // reader honours the mark). False when the stream refuses the bytes.
  static const QString CsvHeader;
  bool ExportCsv(QIODevice& stream) const;
  // Adds the rows' contestants to the class (AddContestant, which tells of
  // duplicates); rows with the same id_contestant above 0 make one crew.
  // False with "<reason> in line <n>" (n from 1 after the header) at the
  // first bad row, the rows before it kept; false with the error unchanged
  // for a file without rows (empty rows do not count).
  static bool ImportCsv(QIODevice& stream, TContest& contest, QString& error);
  // --- FS competition XML (UTF-8, no byte-order mark). The FsCompetition
  // attributes describe the competition shown (none without one).
  bool ExportFsXml(QIODevice& stream, const TContest* shown) const;
  // Every FsParticipant with a given and a last name updates the class's
  // contestant of the same CIVL id, or becomes a new one. The file is read
  // without DTDs or external entities. True when a participant was taken.
  static bool ImportFsXml(const QString& fileName, TContest& contest, QString& error);

 private:
  std::vector<std::unique_ptr<TContestant>> FItems;
  int FSortColumn = 9;
  static std::atomic<int> FSortDirection;
};

// What the competition window's pilot import and export do with its class
// (the main window's "Import pilots" and "Export pilots"): FS competition
// XML or pilot CSV. The import's error is never empty on failure.
bool ImportPilotsFile(TContest& contest, const QString& path, bool fsXml, QString& error);
bool ExportPilotsFile(const TContest& contest, QIODevice& out, bool fsXml);
