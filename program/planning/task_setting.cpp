#include "planning/task_setting.h"

#include <QCoreApplication>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/app_error.h"
#include "core/rounding.h"
#include "core/units.h"
#include "core/xml_writer.h"
#include "planning/planning_text.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TaskSetting", text); }

bool SameSingle(float a, float b) noexcept { return std::fabs(static_cast<double>(a) - b) < 5e-11; }

bool ReadInt32(const QString& value, int32_t& out) noexcept {
  int64_t v = 0;
  if (!TryTextToInt(value, v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return false;
  out = static_cast<int32_t>(v);
  return true;
}

int32_t StrictInt32(const QString& value) {
  int32_t v = 0;
  if (!ReadInt32(value, v)) throw EConvertError(Tr("'%1' is not a valid integer value.").arg(value));
  return v;
}

void ReadLength(const QString& value, float& out) noexcept {
  const double v = StrToDistanceDef(value, 1, std::numeric_limits<double>::quiet_NaN());
  if (std::isfinite(v) && v != NoValue) out = static_cast<float>(v);
}

// Shortest text of a single ("0.1", not the digits of its double).
QString SingleText(float v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return QString::fromLatin1(buf, r.ptr - buf);
}

const QString TimePicture = QStringLiteral("hh:nn:ss");

}  // namespace

void TTaskSetting::Reset(bool shortTask, const TTaskOptionDefaults& d) {
  WriteAll = false;
  Extra.clear();
  NoStart = TaskTime = GateInterval = GateCount = 0;
  WpDis = d.WpDis;
  MinDis = d.MinDis;
  NearDis = d.NearDis;
  NearAlt = d.NearAlt;
  MinFinAlt = d.MinFinAlt;
  RandomOrder = MultiStart = StartOnEntry = Short = false;
  MaxPts = 10;
  BeforePts = 1;
  AfterPts = 1;
  Bonus = 0.1f;
  if (shortTask) {
    Short = true;
    GateCount = 1;
  }
}

void TTaskSetting::Assign(const TTaskSetting& s) noexcept {
  NoStart = s.NoStart;
  TaskTime = s.TaskTime;
  GateInterval = s.GateInterval;
  GateCount = s.GateCount;
  StartOnEntry = s.StartOnEntry;
  MultiStart = s.MultiStart;
  RandomOrder = s.RandomOrder;
  WpDis = s.WpDis;
  MinDis = s.MinDis;
  Short = s.Short;
  MaxPts = s.MaxPts;
  BeforePts = s.BeforePts;
  AfterPts = s.AfterPts;
  Bonus = s.Bonus;
  NearDis = s.NearDis;
  NearAlt = s.NearAlt;
  MinFinAlt = s.MinFinAlt;
}

bool TTaskSetting::IsEqual(const TTaskSetting& r) const noexcept {
  return NoStart == r.NoStart && TaskTime == r.TaskTime && GateInterval == r.GateInterval &&
         GateCount == r.GateCount && StartOnEntry == r.StartOnEntry && MultiStart == r.MultiStart &&
         RandomOrder == r.RandomOrder && WpDis == r.WpDis && MinDis == r.MinDis && Short == r.Short &&
         MaxPts == r.MaxPts && BeforePts == r.BeforePts && AfterPts == r.AfterPts && SameSingle(Bonus, r.Bonus) &&
         SameSingle(NearDis, r.NearDis) && SameSingle(NearAlt, r.NearAlt) && SameSingle(MinFinAlt, r.MinFinAlt);
}

// --- Reading --------------------------------------------------------------------

void TTaskSetting::Read(const QString& text, bool reset, bool extended, const TTaskOptionDefaults& defaults) {
  if (reset) Reset(false, defaults);
  const QStringList items = SplitDelimited(text, u',', false);
  QString key, value;
  for (const QString& item : items) {
    SplitKeyValue(item, key, value);
    const auto is = [&](const char* name) {
      return key.compare(QLatin1String(name), extended ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    };
    if (is("NoStart")) {
      try {
        NoStart = StrToTimeSec(value);
      } catch (const EAppError&) {
        // an unreadable time keeps the setting as it was; the rest of the task loads
      }
    } else if (is("GateInterval")) {
      GateInterval = StrictInt32(value);
    } else if (is("GateCount")) {
      GateCount = StrictInt32(value);
    } else if (is("GateTime")) {
      NoStart = HhMmToSec(value);
    } else if (is("TaskTime")) {
      try {
        TaskTime = StrToTimeSec(value);
      } catch (const EAppError&) {
        // an unreadable time keeps the setting as it was; the rest of the task loads
      }
    } else if (is("WpDis")) {
      WpDis = TextToBool(value);
    } else if (is("MinDis")) {
      MinDis = TextToBool(value);
    } else if (is("RandomOrder")) {
      RandomOrder = TextToBool(value);
    } else if (is("MultiStart")) {
      MultiStart = TextToBool(value);
    } else if (is("StartOnEntry")) {
      StartOnEntry = TextToBool(value);
    } else if (is("Short")) {
      Short = TextToBool(value);
    } else if (is("NearDis")) {
      ReadLength(value, NearDis);
    } else if (is("NearAlt")) {
      ReadLength(value, NearAlt);
    } else if (is("MinFinAlt")) {
      ReadLength(value, MinFinAlt);
    } else if (is("MaxPts")) {
      ReadInt32(value, MaxPts);
    } else if (is("AfterPts")) {
      ReadInt32(value, AfterPts);
    } else if (is("BeforePts")) {
      ReadInt32(value, BeforePts);
    } else if (is("Bonus")) {
      int32_t percent = 0;
      if (ReadInt32(value, percent)) Bonus = static_cast<float>(percent / 100.0);
    } else if (extended && !key.isEmpty()) {
      for (const auto& kv : Extra)
        if (kv.first == key) throw EAppError(Tr("Duplicate task option \"%1\".").arg(key));
      Extra.emplace_back(key, value);
    }
  }
}

void TTaskSetting::LoadFromText(const QString& text, bool reset, const TTaskOptionDefaults& defaults) {
  Read(text, reset, false, defaults);
}

void TTaskSetting::LoadFromTextEx(const QString& text, bool reset, const TTaskOptionDefaults& defaults) {
  Read(text, reset, true, defaults);
}

// --- Writing --------------------------------------------------------------------

QString TTaskSetting::BuildText(bool writeAll, bool withExtra, const TTaskOptionDefaults& d,
                                const TUnitSettings& u) const {
  QString s;
  const auto add = [&s](const QString& item) { s += item + QLatin1Char(','); };
  if (NoStart != 0) add(QStringLiteral("NoStart=") + SecToTimeStr(NoStart, TimePicture));
  if (GateInterval != 0) add(QStringLiteral("GateInterval=") + QString::number(GateInterval));
  if (GateCount != 0) add(QStringLiteral("GateCount=") + QString::number(GateCount));
  if (TaskTime != 0) add(QStringLiteral("TaskTime=") + SecToTimeStr(TaskTime, TimePicture));
  if (WpDis != d.WpDis || writeAll) add(QStringLiteral("WpDis=") + BoolToText(WpDis));
  if (MinDis != d.MinDis || writeAll) add(QStringLiteral("MinDis=") + BoolToText(MinDis));
  const QString fmt = QStringLiteral("%.1f");
  if (NearDis != d.NearDis || writeAll) add(QStringLiteral("NearDis=") + FormatDistance(fmt, true, NearDis, u));
  if (NearAlt != d.NearAlt || writeAll)
    add(QStringLiteral("NearAlt=") + FormatAltitude(fmt, true, false, NearAlt, u));
  // Written in the distance unit (e.g. 0.3km); the readers take any unit.
  if (MinFinAlt != d.MinFinAlt || writeAll)
    add(QStringLiteral("MinFinAlt=") + FormatDistance(fmt, true, MinFinAlt, u));
  if (MultiStart) add(QStringLiteral("MultiStart=True"));
  if (StartOnEntry) add(QStringLiteral("StartOnEntry=True"));
  if (Short) add(QStringLiteral("Short=True"));
  if (RandomOrder) {
    add(QStringLiteral("RandomOrder=True"));
    if (MaxPts != 10) add(QStringLiteral("MaxPts=") + QString::number(MaxPts));
    if (BeforePts != 1) add(QStringLiteral("BeforePts=") + QString::number(BeforePts));
    if (AfterPts != 1) add(QStringLiteral("AfterPts=") + QString::number(AfterPts));
    if (Bonus != 0.1f) add(QStringLiteral("Bonus=") + QString::number(RoundToInt64(static_cast<double>(Bonus) * 100)));
  }
  if (withExtra)
    for (const auto& [key, value] : Extra) add(key + QLatin1Char('=') + value);
  if (s.contains(QLatin1Char(','))) s.chop(1);
  return s;
}

QString TTaskSetting::GetText(const TTaskOptionDefaults& d, const TUnitSettings& u) const {
  return BuildText(WriteAll, false, d, u);
}

QString TTaskSetting::GetFullText(const TTaskOptionDefaults& d, const TUnitSettings& u) const {
  return BuildText(true, false, d, u);
}

QString TTaskSetting::GetTextEx(const TTaskOptionDefaults& d, const TUnitSettings& u) const {
  return BuildText(WriteAll, true, d, u);
}

void TTaskSetting::AddToStrings(QStringList& strings, const QString& prefix) const { strings << prefix + GetText(); }

void TTaskSetting::SaveToXMLStream(TXMLStream& strm) const {
  strm.BeginSection(QStringLiteral("options"));
  if (NoStart != 0) strm.WriteTimeSec(QStringLiteral("nostart"), NoStart);
  if (TaskTime != 0) strm.WriteTimeSec(QStringLiteral("tasktime"), TaskTime);
  strm.WriteBool(QStringLiteral("wpdis"), WpDis);
  strm.WriteBool(QStringLiteral("mindis"), MinDis);
  strm.WriteString(QStringLiteral("neardis"), SingleText(NearDis), false);
  strm.WriteString(QStringLiteral("nearalt"), SingleText(NearAlt), false);
  strm.WriteString(QStringLiteral("minfinalt"), SingleText(MinFinAlt), false);
  if (MultiStart) strm.WriteInteger(QStringLiteral("multistart"), 1);
  if (StartOnEntry) strm.WriteInteger(QStringLiteral("startonentry"), 1);
  if (Short) strm.WriteInteger(QStringLiteral("short"), 1);
  if (RandomOrder) {
    strm.WriteInteger(QStringLiteral("randomorder"), 1);
    strm.WriteInteger(QStringLiteral("maxpts"), MaxPts);
    strm.WriteInteger(QStringLiteral("beforepts"), BeforePts);
    strm.WriteInteger(QStringLiteral("afterpts"), AfterPts);
    strm.WriteString(QStringLiteral("bonus"), SingleText(Bonus), false);
  }
  strm.EndSection(false);
}

int TTaskSetting::GetTaskKind() const noexcept {
  struct TKind {
    bool randomOrder, wpDis, minDis;
    int kind;
  };
  static constexpr TKind kinds[] = {
      {false, true, true, 0}, {false, false, true, 1}, {true, true, false, 2}, {false, true, false, 3}};
  for (const TKind& k : kinds)
    if (k.randomOrder == RandomOrder && k.wpDis == WpDis && k.minDis == MinDis) return k.kind;
  return -1;
}

QString TTaskSetting::GetTaskTypeName() const {
  static const char* const names[] = {"racing_task", "assigned_areas_task", "pilot_selected_task", "distance_task"};
  const int kind = GetTaskKind();
  return kind < 0 ? QStringLiteral("unknown") : QString::fromLatin1(names[kind]);
}
