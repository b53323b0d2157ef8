// FAI gliding badge legs (silver, gold, diamond) and the distance diploma a
// flight qualifies for, from five measured values of the flight.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <vector>

class QPainter;
class TFlight;
class TTask;

// The measured values.
enum TBadgeGoal : int { bgReleaseToLanding, bgAltGain, bgDisFromRelease, bgDecl3Turn, bgDeclOutReturn };
// What a value is good for, in ascending rank.
enum TBadgeGoalScope : int { bsSilver, bsGold, bsDiamond, bsDiploma };

struct TBadgeRecord {
  TBadgeGoal Goal = bgReleaseToLanding;
  TBadgeGoalScope GoodFor = bsSilver;
  double Eval = 0;  // h, m or km as the goal measures
};

using TBadgeGoals = std::map<TBadgeGoal, double>;
using TBadgeRecords = std::map<TBadgeGoal, TBadgeRecord>;

// What the detail tables read besides the flight; the flight's results and
// settings hold them.
struct TBadgeDetail {
  const TTask* DeclaredTask = nullptr;  // evaluated against the flight; nullptr none
  int GainLow = -1;                     // fix index of the gain's low point, -1 none
  int GainHigh = -1;                    // fix index of the gain's high point, -1 none
  uint32_t HeaderColor = 0x00FFFF;      // heading background, platform value 0x00BBGGRR
};

// One line of the drawn evaluation.
struct TBadgeLine {
  enum TKind : uint8_t { blHeading, blText, blEmpty, blRow };
  TKind Kind = blText;
  QStringList Cells;  // one for headings and texts, one per column for rows
};
using TBadgeLines = std::vector<TBadgeLine>;

class TBadges {
 public:
  // The flight is not owned; nullptr measures nothing.
  explicit TBadges(TFlight* flight) noexcept : FFlight(flight) {}

  // Measures the five values (0 where they cannot be measured). gainM is the
  // flight's gain of height; the declared task may be nullptr.
  void Eval(double gainM, const TTask* declaredTask);
  // The goals met, each with the highest scope it reaches.
  void GetGoals(TBadgeRecords& goals) const;
  const TBadgeGoals& Goals() const noexcept { return FGoals; }
  TBadgeGoals& Goals() noexcept { return FGoals; }

  // "Good for: ..." text of a record ("Diploma (750)" for a 760 km diploma).
  static QString GoodForText(const TBadgeRecord& record);
  // Name of a goal's heading.
  static QString GoalName(TBadgeGoal goal);
  // The headings and "Good for" lines of the goals met, in goal order.
  QStringList SummaryLines() const;
  // The lines ShowStat draws: per goal met its heading, its detail table and
  // its "Good for" line; empty when no goal is met.
  TBadgeLines Lines(const TBadgeDetail& detail) const;
  // Draws Lines() between l and r from y down: a line advances y by the text
  // height, an empty line by twice that; nothing when no goal is met.
  void ShowStat(QPainter& cnv, int l, int r, int& y, const TBadgeDetail& detail = {}) const;

 private:
  void AddDuration(TBadgeLines& out) const;
  void AddGain(TBadgeLines& out, const TBadgeDetail& detail) const;
  void AddDistance(TBadgeLines& out, const TBadgeRecord& record) const;
  void AddDeclared(TBadgeLines& out, const TBadgeDetail& detail) const;

  TFlight* FFlight;
  TBadgeGoals FGoals;
  int FFarthestFix = -1;  // where the distance from the release was measured; -1 none
};

// A table of thresholds: scope, goal and the least value.
struct TBadgeThreshold {
  TBadgeGoalScope scope;
  TBadgeGoal goal;
  double least;
};
extern const TBadgeThreshold BadgeThresholds[10];
