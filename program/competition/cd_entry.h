// One contestant's result on one contest day: the flight file, what the
// evaluation of that flight against the day task produced, what the day
// script made of it, the warnings raised, points and rank, user fields and
// a comment. Times are seconds of the day (-1 missing), distances metres,
// speeds m/s (0 missing); names are the result table's columns where one
// exists, else the day script's.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "competition/rp_db.h"
#include "flights/fixes.h"

class TContestant;
class TFlight;
class TTask;
class TXMLStream;
struct TTaskContext;

// One leg of an evaluated route.
struct TcdLeg {
  TRPRecordHeader Header;
  float Distance = 0;   // m
  float Course = 0;     // rad
  float Start = 0;      // s of day
  float Finish = 0;     // s of day
  float DisToTp = 0;    // m, closest approach to the leg's first task point
};

class TcdEntry {
 public:
  // Bits of status (each its own column).
  enum : uint8_t {
    stEvaluated = 1,          // status_evaluated
    stAirspaceViolation = 2,  // status_airspace_violation
    stTurnpointMissed = 4,    // status_turnpoint_missed
    stFixedPoints = 8,        // status_fixed_points: the script keeps the points
    stHighEnl = 16,           // status_high_enl
    stManual = 32,            // status_manual: resets leave the entry alone
  };
  // Integrity of the flight file.
  enum : uint8_t { inUnknown = 0, inOk = 1, inBad = 2, inNotApproved = 3 };

  TcdEntry();
  explicit TcdEntry(TContestant* c);

  // --- Identity and links
  TRPRecordHeader Header;  // id_result (0 never stored); updated_at set by every evaluation
  TContestant* contestant = nullptr;  // not owned
  QString igc_hash;
  uint8_t integrity = inUnknown;  // w_integrity
  bool igc_public_show = true;
  std::vector<int32_t> chosen_starts;  // task start points this contestant may use; empty: all
  int32_t rank = 0;                    // -1 hors concours
  uint8_t status = 0;                  // the st... bits

  // --- Warning flags (0 none)
  uint8_t w_takeoff_altitude = 0, w_max_altitude = 0, w_high_enl = 0, w_no_enl = 0, w_gps_fix_rate = 0,
          w_finish_altitude = 0, w_start_altitude = 0, w_max_ground_speed = 0, w_altitude_timeout = 0;
  uint8_t w_failed_validation = 0;  // no column: the integrity text holds it

  // --- Texts
  QString w_waypoint;  // "Points %s not rounded ok."
  QString w_airspace;  // one infringement per line
  QString w_user;      // the script's Warning
  QString tag;
  QString user_str1, user_str2, user_str3;

  // --- Results
  double penalty = 0;
  int32_t soaring_begin = -1, soaring_end = -1;
  double Phototime = -1;
  double takeoff = -1, landing = -1;
  double calculated_start = -1, calculated_finish = -1;
  double calculated_speed = 0, calculated_distance = 0;
  double SpeedStart = -1, SpeedFinish = -1, SpeedDis = 0;
  double timeout_start = -1, timeout_finish = -1;
  double timeout_speed = 0, timeout_distance = 0;
  double tSpeedStart = -1, tSpeedFinish = -1, tSpeedDis = 0;
  double DisToGoal = -1;
  double w_finish_altitude_value = -1;
  double w_start_altitude_value = -1;
  double w_max_ground_speed_value = 0;  // -1 or -2 when the measurement failed
  double w_altitude_correction = -16384;
  std::vector<TcdLeg> legs, legs_timeout;
  double lc = 0, tlc = 0;  // leading coefficients
  double StopAlt = -16384;
  double tPhototime = -1;
  double scored_start = -1, scored_finish = -1;
  double scored_speed = 0, scored_distance = 0;
  double sSpeedStart = -1, sSpeedFinish = -1, sSpeedDis = 0;
  double points = 0;
  double LeadPoints = 0;
  double DayPtsDiscarded = 0;  // day points after discards (total script)
  QString PointString, LeadPointsString;
  std::vector<TMarker> markers;           // time in seconds, message
  std::vector<int32_t> potential_starts;

  // One leg per pair of consecutive points of the task's scored route: times
  // of both ends, the leg distance stored at the later point, the course
  // between the two points and the closest approach of the fixes between
  // them to the first one's task point. Empty below two route points.
  static void BuildLegs(std::vector<TcdLeg>& legs, const TTask& task, const TFlight& flight,
                        const TTaskContext& ctx);

  // Every result back to none, integrity unknown, warnings and their texts,
  // user strings, legs, markers and potential starts emptied. Identity,
  // file, hash, status, chosen starts, penalty, tag, comment, rank, lc,
  // tlc, StopAlt and LeadPointsString stay.
  void ClearResults();
  // Another name resets the integrity to unknown.
  void SetFlightFile(const QString& name);
  // Relative to the competition file's folder, or absolute.
  const QString& GetFlightFile() const noexcept { return FIgcFile; }
  const QString& GetComment() const noexcept { return FComment; }
  void SetComment(const QString& text) { FComment = text; }
  // The copy the entry editor keeps for Cancel: everything but identity,
  // rank, igc_public_show, tag, DisToGoal, the lead points, legs, markers
  // and potential starts.
  void Assign(const TcdEntry& other);

  // --- Texts of displays and printing
  // "%6.1f" in the distance unit with its text; "(%6.1f" ... ")" for a
  // negative value; empty for 0.
  QString GetScoredDistanceText() const;
  QString GetSpeedSectionDistanceText() const;
  // "%5.1f" in the ground-speed unit, the same way.
  QString GetScoredSpeedText() const;
  QString GetPointsText() const;
  QString GetLeadPointsText() const;
  // "DNF" (no take-off), "DNS" (no scored start), "HC" (rank -1) or the rank.
  QString GetRankText() const;

  // The ext_params JSON: {"markers": [{"tsec", "msg"}...], "potential_starts":
  // [...], "user_str": [three texts]}, each only when it holds something.
  QString GetExtParams() const;
  // Reads that JSON; false when the text is no object. Elements of the
  // wrong kind are skipped.
  bool SetExtParams(const QString& text);

  // --- Result documents (numbers always with ".")
  // The "entry" element: with the attribute contestant=cid when byReference,
  // else the full contestant first; md5 (upper-case hex, empty when the
  // flight file cannot be read) goes to the igc_file reference only.
  void WriteXml(TXMLStream& strm, bool byReference, const QString& md5) const;
  // "legs" (or another name) with one "leg" per leg; nothing for no legs.
  static void WriteLegsXml(TXMLStream& strm, const QString& name, const std::vector<TcdLeg>& legs);
  // The entry's lines of the legacy competition text: the record line
  // (ending with ","), then its leg, comment, warning-text and value lines.
  QStringList GetResultRecord() const;
  // One line per leg: prefix + ",count,index,distance,course°,start,finish";
  // lines separated by CR.
  static QString GetLegsText(const std::vector<TcdLeg>& legs, const QString& prefix);

 private:
  QString FIgcFile;
  QString FComment;
};
