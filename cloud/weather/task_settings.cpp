#include "weather/task_settings.h"

#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>

#include "core/conversions.h"
#include "weather/qzp_items.h"

namespace cloud {

void CTaskSettings::SetDefaults() noexcept {
  TaskTime = 0;
  NoWpDis = 0;
  NoStart = -16384.0;
  Deadline = -16384.0;
  GateInterval = 0;
  GateCount = 0;
  GracePeriod = 30;
  Pevb = 0;
  Pevs = 0;
  Peva = 0;
  MaxGroundSpeed = -16384.0;
  MaxAltitude = -16384.0;
  BelowAltitude = -16384.0;
  BelowTime = -16384;
  Use1000m = 0;
  Near = 0;
  Short = 0;
  StartOnTop = 0;
  MaxPoints = 10;
  PointsBefore = 1;
  PointsAfter = 1;
  Bonus = 0.1;
  NearDistance = 500;
  NearAltitude = 200;
  MultiStart = 0;
  StartOnEntry = 0;
  RandomOrder = 0;
  WpDis = 1;
  MinDis = 1;
  MinFinishAltitude = 0.0;
}

int16_t CTaskSettings::IsEqual(const CTaskSettings& o) const noexcept {
  auto same = [](double a, double b) { return std::fabs(a - b) <= 1e-8; };
  const bool ints = TaskTime == o.TaskTime && NoWpDis == o.NoWpDis && GateInterval == o.GateInterval &&
                    GateCount == o.GateCount && GracePeriod == o.GracePeriod && Pevb == o.Pevb && Pevs == o.Pevs &&
                    Peva == o.Peva && BelowTime == o.BelowTime && Use1000m == o.Use1000m && Near == o.Near &&
                    Short == o.Short && StartOnTop == o.StartOnTop && MaxPoints == o.MaxPoints &&
                    PointsBefore == o.PointsBefore && PointsAfter == o.PointsAfter &&
                    NearDistance == o.NearDistance && NearAltitude == o.NearAltitude && MultiStart == o.MultiStart &&
                    StartOnEntry == o.StartOnEntry && RandomOrder == o.RandomOrder && WpDis == o.WpDis &&
                    MinDis == o.MinDis;
  const bool doubles = same(NoStart, o.NoStart) && same(Deadline, o.Deadline) &&
                       same(MaxGroundSpeed, o.MaxGroundSpeed) && same(MaxAltitude, o.MaxAltitude) &&
                       same(BelowAltitude, o.BelowAltitude) && same(Bonus, o.Bonus) &&
                       same(MinFinishAltitude, o.MinFinishAltitude);
  return ints && doubles ? 1 : 0;
}

namespace {

using Setter = std::function<void(CTaskSettings&, const char*)>;

int32_t Int(const char* v, int32_t def) { return ParseInt(v, 0, -1, nullptr, def); }
int16_t Truth(const char* v) { return ParseBool(v) ? 1 : 0; }

const std::unordered_map<std::string, Setter>& OptionKeys() {
  using S = CTaskSettings;
  static const std::unordered_map<std::string, Setter> keys = {
      {"TASKTIME", [](S& s, const char* v) { s.TaskTime = ParseDuration(v); }},
      {"WPDIS",
       [](S& s, const char* v) {
         s.WpDis = Truth(v);
         s.NoWpDis = s.WpDis ? 0 : 1;
       }},
      {"NOSTART", [](S& s, const char* v) { s.NoStart = ParseDuration(v) / 86400.0; }},
      {"GATETIME", [](S& s, const char* v) { s.NoStart = ParseTimeOfDay(v); }},
      {"DEADLINE", [](S& s, const char* v) { s.Deadline = ParseTimeOfDay(v); }},
      {"GATEINTERVAL", [](S& s, const char* v) { s.GateInterval = Int(v, 0) * 60; }},
      {"GATEINTSEC", [](S& s, const char* v) { s.GateInterval = Int(v, 0); }},
      {"GATECOUNT", [](S& s, const char* v) { s.GateCount = Int(v, 0); }},
      {"GRACEPERIOD", [](S& s, const char* v) { s.GracePeriod = Int(v, 0); }},
      {"PEVB", [](S& s, const char* v) { s.Pevb = Int(v, 0); }},
      {"PEVS", [](S& s, const char* v) { s.Pevs = Int(v, 0); }},
      {"PEVA", [](S& s, const char* v) { s.Peva = Int(v, 0); }},
      {"MAXGSP", [](S& s, const char* v) { s.MaxGroundSpeed = ParseSpeedDef(v, -16384.0, 1.0); }},
      {"MAXALT", [](S& s, const char* v) { s.MaxAltitude = ParseLengthDef(v, -16384.0, 1.0); }},
      {"BELALT", [](S& s, const char* v) { s.BelowAltitude = ParseLengthDef(v, -16384.0, 1.0); }},
      {"BELTIME", [](S& s, const char* v) { s.BelowTime = Int(v, -16384); }},
      {"1000M", [](S& s, const char* v) { s.Use1000m = Truth(v); }},
      {"NEAR", [](S& s, const char* v) { s.Near = Truth(v); }},
      {"SHORT", [](S& s, const char* v) { s.Short = Truth(v); }},
      {"STARTTOP", [](S& s, const char* v) { s.StartOnTop = Truth(v); }},
      {"TOPS", [](S& s, const char* v) { s.StartOnTop = Truth(v); }},
      {"MAXPTS", [](S& s, const char* v) { s.MaxPoints = Int(v, s.MaxPoints); }},
      {"BEFOREPTS", [](S& s, const char* v) { s.PointsBefore = Int(v, s.PointsBefore); }},
      {"AFTERPTS", [](S& s, const char* v) { s.PointsAfter = Int(v, s.PointsAfter); }},
      {"BONUS", [](S& s, const char* v) { s.Bonus = ParseDouble(v, -1, nullptr, RoundHalfAway(s.Bonus * 100)) / 100; }},
      {"NEARDIS", [](S& s, const char* v) { s.NearDistance = WholeMetres(v, s.NearDistance); }},
      {"NEARALT", [](S& s, const char* v) { s.NearAltitude = WholeMetres(v, s.NearAltitude); }},
      {"MULTISTART", [](S& s, const char* v) { s.MultiStart = Truth(v); }},
      {"STARTONENTRY", [](S& s, const char* v) { s.StartOnEntry = Truth(v); }},
      {"RANDOMORDER", [](S& s, const char* v) { s.RandomOrder = Truth(v); }},
      {"MINDIS", [](S& s, const char* v) { s.MinDis = Truth(v); }},
      {"MINFINALT", [](S& s, const char* v) { s.MinFinishAltitude = ParseLengthDef(v, s.MinFinishAltitude, 1.0); }},
  };
  return keys;
}

}  // namespace

bool CTaskSettings::ParseOptions(const CString& line) {
  const auto& keys = OptionKeys();
  ForEachKeyValue(line, [&](const std::string& key, const CString& value) {
    const auto found = keys.find(key);
    if (found != keys.end()) found->second(*this, value.c_str());
  });
  return true;
}

}  // namespace cloud
