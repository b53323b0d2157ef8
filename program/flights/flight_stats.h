// Statistics of a stretch of flight: circling split into left, right, mixed
// and short tries, the straight-flight summary, and the vertical-speed,
// altitude, ground-speed and wind histograms; drawn as tables and graphs.
// Phases, turning direction and the derived fix values come from the flight
// model as they are.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "flights/histogram.h"

class QPainter;
class TFlight;

// The straight-flight summary; see TStatistics::Calculate for the means.
struct TStrStat {
  int32_t Num = 0;        // straight phases
  int32_t Time = 0;       // s
  int32_t TimeRise = 0;   // s with height gained
  int32_t TimeSink = 0;   // s with height not gained
  int32_t TimeNetto = 0;  // s with positive netto
  float AltGain = 0;      // m
  float AltLoss = 0;      // m, zero or negative
  float AltNetto = 0;     // m over the positive-netto steps
  float TotalVarNetto = 0;  // m/s, -16384 without straight flight
  float GainVarNetto = 0;   // m/s, -16384 when the matching time is zero
  float SinkVarNetto = 0;
  float VarNetto = 0;
  float DisDone = 0;  // m
  float DisRise = 0;
  float DisSink = 0;
  float DisNetto = 0;
  float AIas = 0;     // m/s, -1 without straight flight
  float ASpeed = 0;   // m/s, -1 without straight flight
  float IasRise = 0;  // m/s, -1 when the matching time is zero
  float IasSink = 0;
  float IasNetto = 0;
  float ARatio = 0;   // glide ratio, 9999 for no height change
};

// One circling row.
struct TCirStat {
  int32_t Num = 0;    // phases
  int32_t Time = 0;   // s
  float AltGain = 0;  // m
  float AltLoss = 0;  // m
  float AVario = 0;   // m/s, mean vertical speed
  float AClimb = 0;   // m/s, (gain + loss) / time
};

class TStatistics {
 public:
  // Rows of Circling.
  enum : int { csTotal = 0, csLeft = 1, csRight = 2, csMixed = 3, csTries = 4 };
  // Bits of DrawStat.
  enum : int { dsCircling = 1, dsStraight = 2, dsVario = 4, dsAltitude = 8, dsSpeed = 16, dsWind = 32 };

  using TOnProgressEvent = std::function<void(TStatistics& sender, uint8_t percentDone, const QString& msg)>;

  TOnProgressEvent FOnProgress;
  int32_t FStart = 0;  // s of day, the stretch analysed
  int32_t FStop = 0;
  TAltHistogram HisAlt;
  TVarHistogram HisVario;
  TSpeHistogram HisSpeed;
  TWindHistogram HisWind;
  std::array<TCirStat, 5> Circling{};
  TStrStat Straight;
  int32_t FStatMinCirc = 45;  // s, the flight's short-circle limit (label of the tries row)

  // Configured from the program's statistics settings.
  TStatistics();
  explicit TStatistics(TStatisticsSettings& settings);
  TStatistics(const TStatistics&) = delete;
  TStatistics& operator=(const TStatistics&) = delete;

  // Widths, class limits and factors of the histograms; a zero class width
  // restores the statistics defaults of the settings first.
  void Initialize(TStatisticsSettings& settings, const TUnitSettings& units = UnitSettings());
  void Initialize() { Initialize(StatisticsSettings()); }

  // Everything for the fixes between two times of day (s); nothing for nullptr.
  void Calculate(TFlight* sender, int start, int stop);

  // The tables and histograms selected by flags at x from y downward; y comes
  // back below the last line. A negative width comes back as the width needed.
  void DrawStat(QPainter& cnv, int x, int flags, int& y, int& width) const;

 private:
  void Progress(uint8_t percent, const QString& msg);
};
