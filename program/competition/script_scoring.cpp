/*
 * Runs a class's Pascal scoring scripts through the interpreter: a day script scores one day's
 * entries, and a total script builds the class totals. Each run registers types and variables in
 * the SYSTEM unit, compiles the script text, copies the task, nominal parameters and entries (or
 * the contestants' day values) into script variables, runs within the step and heap limits, and
 * reads the results back. Every run of one TScriptScoring shares its compile cache. When error
 * display is on and a view is installed, a failed run can be retried after the user edits the
 * script, and the edited lines are kept.
 */
#include "competition/script_scoring.h"

#include <QCoreApplication>
#include <stdexcept>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "competition/comp_cache.h"
#include "competition/contest.h"
#include "competition/data_utils.h"
#include "core/prompt.h"
#include "flights/fixes.h"
#include "pascalscript/interpreter.h"
#include "pascalscript/scoring_library.h"
#include "planning/task.h"

using pascalscript::Interpreter;
using pascalscript::Registrar;
using pascalscript::ValueRef;

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("ScriptScoring", text); }

// Null when no view is installed; then a failed run simply ends.
IScriptErrorView* InstalledView = nullptr;

std::string Utf8(const QString& text) { return text.toStdString(); }
QString Text(const std::string& bytes) { return QString::fromStdString(bytes); }

// The script as it is compiled and hashed: every line followed by CR LF.
QString ScriptText(const QStringList& lines) {
  QString text;
  // The last line gets CR LF too: ["a","b"] gives "a\r\nb\r\n". The same lines therefore always
  // hash the same.
  for (const QString& line : lines) text += line + QLatin1String("\r\n");
  return text;
}

// ShowMessage's box: OK or Cancel through the prompt.
bool AskMessage(const std::string& text) {
  // True only when the user picks OK.
  return PromptAsk(TPromptKind::Information, Text(text), pbOk | pbCancel) == mrOk;
}

struct TTypeDecl {
  const char* Name;
  const char* Declaration;
};

// Type names and Pascal declarations that RegisterDayScriptApi adds to SYSTEM. TCachedFixes fills
// TFix by position using TCompCacheItem's field numbers, so the order of TFix's fields has to
// match those numbers.
const TTypeDecl DayTypes[] = {
    {"TTaskPoint", "record lon,lat,d,crs: Double;td1,td2,td3: Double;end;"},
    {"TTask",
     "record TotalDis: Double;TaskTime: Integer;NoStartBeforeTime: Integer;Point: Array of TTaskPoint;"
     "AbsentPilots: Integer;TaskDeadline: Integer;DistLaunchToESS: Double;StoppedTime: Integer;"
     "AvailableTaskPoints: Double;ClassID: string;ClassName: string;TaskType: string;end;"},
    {"TLeg", "record Start,Finish,d,crs,disToTp: Double;td1,td2: Double;end;"},
    {"TMarker", "record Tsec: Integer;Msg: string;end;"},
    {"TFix",
     "record Tsec: Integer;AltQnh: Double;AltQne: Double;Gsp: Double;DoT: Double;Cur: Double;Vol: Double;"
     "Enl: Double;Mop: Double;EngineOn: Boolean;end;"},
    {"TPilot",
     "record sStart,sFinish,sDis,sSpeed,Points: Double;Hcap,Penalty,Start,Finish,Dis,Speed: Double;"
     "tStart,tFinish,tDis,tSpeed: Double;Takeoff,Landing,Phototime: Double;erentid: Integer;isHc: Boolean;"
     "Tag: String;PointString: String;Leg: Array of TLeg;LegT: Array of TLeg;DisToGoal: Double;"
     "FinishAlt: Double;Warning: String;CompID: String;PilotTag: String;user_str1,user_str2,user_str3: String;"
     "td1,td2,td3: Double;lc: Double;SpeedStart,SpeedFinish,SpeedDis: Double;"
     "tSpeedStart,tSpeedFinish,tSpeedDis: Double;sSpeedStart,sSpeedFinish,sSpeedDis: Double;"
     "LeadPoints: Double;LeadPointsString: string;StopAlt,tlc,tPhototime: Double;Markers: array of TMarker;"
     "PotStarts: array of Integer;Fixes: array of TFix;SoaringBegin: Integer;SoaringEnd: Integer;"
     "HasCur: Boolean;HasVol: Boolean;HasEnl: Boolean;HasMop: Boolean;end;"},
    {"TPilots", "array of TPilot"},
    {"TNominalParams",
     "record NominalLaunch: Double;NominalDistance: Double;MinimumDistance: Double;NominalGoal: Double;"
     "NominalTime: Integer;ScoreBackTime: Integer;FTV_Factor: Double;ScriptSHA256: String;end;"},
};

// The total script's own TPilot, a different record under the same name as the day script's.
const TTypeDecl TotalTypes[] = {
    {"TPilot",
     "record Total: Double;TotalString: string;DayPts: array of Double;DayPtsStr: array of string;"
     "DayRank: array of Integer;DayPerf: array of Double;DayPtsDiscarded: array of Double;"
     "DayPtsDiscardedStr: array of string;DayLeadPts: array of Double;DayLeadPtsStr: array of string;"
     "DayPenalty: array of Double;CompID: string;end;"},
    {"TPilots", "array of TPilot"},
};

// The cached fixes of one entry, handed to the script element by element as
// it reads them. The item belongs to the class's cache, which outlives the run.
class TCachedFixes final : public pascalscript::LazyArraySource {
 public:
  explicit TCachedFixes(const TCompCacheItem& item) : FItem(item) {}
  // Called for each element the script reads. Tsec is the rounded fix time, the fields between
  // fAltQnh and fEngineOn are copied as doubles, and the engine counts as on when its value rounds
  // above zero (0.6 gives true, 0.4 false).
  void fill(size_t index, const ValueRef& e) override {
    const int i = static_cast<int>(index);
    e.field(0).setInt(std::lround(FItem.Value(i, TCompCacheItem::fTime)));
    for (int k = TCompCacheItem::fAltQnh; k < TCompCacheItem::fEngineOn; ++k)
      e.field(k).setDouble(FItem.Value(i, k));
    e.field(TCompCacheItem::fEngineOn).setBool(std::lround(FItem.Value(i, TCompCacheItem::fEngineOn)) > 0);
  }

 private:
  const TCompCacheItem& FItem;
};

// The target is resized to the leg count. disToTp is written only for the day legs; the timeout
// legs leave it unset.
void SetLegs(const ValueRef& target, const std::vector<TcdLeg>& legs, bool withApproach) {
  target.setLength(legs.size());
  for (size_t k = 0; k < legs.size(); ++k) {
    const ValueRef leg = target.at(k);
    leg.field("Start").setDouble(legs[k].Start);
    leg.field("Finish").setDouble(legs[k].Finish);
    leg.field("d").setDouble(legs[k].Distance);
    leg.field("crs").setDouble(legs[k].Course);
    if (withApproach) leg.field("disToTp").setDouble(legs[k].DisToTp);
  }
}

// The launch-to-end-of-speed-section distance: the legs from the first
// point to the end of the speed section (the whole task without one).
double DistLaunchToEss(const TTask& task) {
  // An ESIndex outside the task (such as -1) means the whole task. Summing starts at point 1
  // because each point holds the leg that leads into it: with four points and ESIndex 2, the legs
  // into points 1 and 2 count.
  const int last = task.ESIndex >= 0 && task.ESIndex < task.Count() ? task.ESIndex : task.Count() - 1;
  double dist = 0;
  for (int i = 1; i <= last; ++i) dist += task.GetTaskPoint(i)->LegDis;
  return dist;
}

void FillTask(const ValueRef& t, const TContestDay& day, const TContest* contest) {
  const TTask& task = day.GetTask();
  t.field("TotalDis").setDouble(task.TotDis);
  t.field("TaskTime").setInt(task.Setting.TaskTime);
  t.field("NoStartBeforeTime").setInt(task.Setting.NoStart);
  const ValueRef points = t.field("Point");
  points.setLength(static_cast<size_t>(task.Count()));
  for (int i = 0; i < task.Count(); ++i) {
    const TTaskPoint* p = task.GetTaskPoint(i);
    const ValueRef e = points.at(static_cast<size_t>(i));
    e.field("lon").setDouble(p->Lon);
    e.field("lat").setDouble(p->Lat);
    e.field("d").setDouble(p->LegDis);
    e.field("crs").setDouble(p->CrsIn);
  }
  t.field("AbsentPilots").setInt(day.AbsentPilots);
  t.field("TaskDeadline").setInt(day.TaskDeadline);
  t.field("DistLaunchToESS").setDouble(DistLaunchToEss(task));
  // The no-start time plus the task time, or 0 without a task time: NoStart 43200 and TaskTime
  // 7200 give 50400.
  t.field("StoppedTime").setInt(task.Setting.TaskTime >= 1 ? task.Setting.NoStart + task.Setting.TaskTime : 0);
  t.field("AvailableTaskPoints").setDouble(day.AvailableTaskPoints);
  // Without a class, neither name is set, and ClassID is also left unset when the class has no
  // aircraft type.
  if (contest) {
    if (contest->AircraftType) t.field("ClassID").setString(Utf8(contest->AircraftType->AircraftType));
    t.field("ClassName").setString(Utf8(contest->ClassName));
  }
  t.field("TaskType").setString(Utf8(task.Setting.GetTaskTypeName()));
}

void FillNominal(const ValueRef& n, const TContest* contest, const QString& scriptHash) {
  // Without a class, only the script hash is handed in.
  if (contest) {
    n.field("NominalLaunch").setDouble(contest->NominalLaunch);
    n.field("NominalDistance").setDouble(contest->NominalDistance);
    n.field("MinimumDistance").setDouble(contest->MinimumDistance);
    n.field("NominalGoal").setDouble(contest->NominalGoal);
    n.field("NominalTime").setInt(contest->NominalTime);
    n.field("ScoreBackTime").setInt(contest->ScoreBackTime);
    n.field("FTV_Factor").setDouble(contest->FTV_Factor);
  }
  n.field("ScriptSHA256").setString(Utf8(scriptHash));
}

// Scored values fall back to the calculated ones. Start and finish use a stored value of 0 or
// more, while distance and speed need one above 0, so a scored distance of 0 gives the calculated
// distance. erentid is the entry's position from 1, which is what the read side maps back by.
// Soaring times and fixes are set only when a cache is given.
void FillPilot(const ValueRef& p, const TcdEntry& e, int entryId, const TCompCache* cache) {
  const auto set = [&p](const char* name, double v) { p.field(name).setDouble(v); };
  const auto text = [&p](const char* name, const QString& v) { p.field(name).setString(Utf8(v)); };
  set("sStart", e.scored_start >= 0 ? e.scored_start : e.calculated_start);
  set("sFinish", e.scored_finish >= 0 ? e.scored_finish : e.calculated_finish);
  set("sDis", e.scored_distance > 0 ? e.scored_distance : e.calculated_distance);
  set("sSpeed", e.scored_speed > 0 ? e.scored_speed : e.calculated_speed);
  set("Points", e.points);
  set("Penalty", e.penalty);
  set("Start", e.calculated_start);
  set("Finish", e.calculated_finish);
  set("Dis", e.calculated_distance);
  set("Speed", e.calculated_speed);
  set("tStart", e.timeout_start);
  set("tFinish", e.timeout_finish);
  set("tDis", e.timeout_distance);
  set("tSpeed", e.timeout_speed);
  set("Takeoff", e.takeoff);
  set("Landing", e.landing);
  set("Phototime", e.Phototime);
  p.field("erentid").setInt(entryId);
  text("Tag", e.tag);
  text("PointString", e.PointString);
  SetLegs(p.field("Leg"), e.legs, true);
  SetLegs(p.field("LegT"), e.legs_timeout, false);
  set("DisToGoal", e.DisToGoal);
  set("FinishAlt", e.w_finish_altitude_value);
  text("Warning", e.w_user);
  if (const TContestant* c = e.contestant) {
    set("Hcap", c->Glider->Handicap);
    p.field("isHc").setBool(c->not_competing);
    text("CompID", c->Glider->CompId);
    text("PilotTag", c->tag);
  }
  text("user_str1", e.user_str1);
  text("user_str2", e.user_str2);
  text("user_str3", e.user_str3);
  set("lc", e.lc);
  set("tlc", e.tlc);
  set("StopAlt", e.StopAlt);
  set("tPhototime", e.tPhototime);
  set("SpeedStart", e.SpeedStart);
  set("SpeedFinish", e.SpeedFinish);
  set("SpeedDis", e.SpeedDis);
  set("tSpeedStart", e.tSpeedStart);
  set("tSpeedFinish", e.tSpeedFinish);
  set("tSpeedDis", e.tSpeedDis);
  set("sSpeedStart", e.sSpeedStart > 0 ? e.sSpeedStart : e.SpeedStart);
  set("sSpeedFinish", e.sSpeedFinish > 0 ? e.sSpeedFinish : e.SpeedFinish);
  set("sSpeedDis", e.sSpeedDis > 0 ? e.sSpeedDis : e.SpeedDis);
  set("LeadPoints", e.LeadPoints);
  text("LeadPointsString", e.LeadPointsString);
  const ValueRef markers = p.field("Markers");
  markers.setLength(e.markers.size());
  for (size_t k = 0; k < e.markers.size(); ++k) {
    markers.at(k).field("Tsec").setInt(e.markers[k].time);
    markers.at(k).field("Msg").setString(Utf8(e.markers[k].text));
  }
  const ValueRef starts = p.field("PotStarts");
  starts.setLength(e.potential_starts.size());
  for (size_t k = 0; k < e.potential_starts.size(); ++k) starts.at(k).setInt(e.potential_starts[k]);
  if (!cache) return;
  p.field("SoaringBegin").setInt(e.soaring_begin);
  p.field("SoaringEnd").setInt(e.soaring_end);
  const TCompCacheItem* item = nullptr;
  if (!cache->TryGet(e.GetFlightFile(), item)) return;
  // The fixes are bound lazily, so only the elements the script actually reads are filled from the
  // cache.
  p.field("Fixes").bindLazy(std::make_shared<TCachedFixes>(*item), static_cast<size_t>(item->FixCount()));
  const auto flag = [item](int k) {
    // A flag past the end of Meta reads as false.
    return static_cast<size_t>(k) < item->Meta.size() && std::lround(item->Meta[static_cast<size_t>(k)]) > 0;
  };
  p.field("HasCur").setBool(flag(TCompCacheItem::mHasCur));
  p.field("HasVol").setBool(flag(TCompCacheItem::mHasVol));
  p.field("HasEnl").setBool(flag(TCompCacheItem::mHasEnl));
  p.field("HasMop").setBool(flag(TCompCacheItem::mHasMop));
}

// The scored values of an element back into its entry.
void ReadPilot(const ValueRef& p, TcdEntry& e) {
  const auto get = [&p](const char* name) { return p.field(name).asDouble(); };
  const auto text = [&p](const char* name) { return Text(p.field(name).asString()); };
  e.scored_start = get("sStart");
  e.scored_finish = get("sFinish");
  e.scored_distance = get("sDis");
  e.scored_speed = get("sSpeed");
  // Points fixed by hand keep their value.
  if (!(e.status & TcdEntry::stFixedPoints)) e.points = get("Points");
  e.PointString = text("PointString");
  e.LeadPoints = get("LeadPoints");
  e.LeadPointsString = text("LeadPointsString");
  e.w_user = text("Warning");
  e.user_str1 = text("user_str1");
  e.user_str2 = text("user_str2");
  e.user_str3 = text("user_str3");
  e.penalty = get("Penalty");
  e.sSpeedStart = get("sSpeedStart");
  e.sSpeedFinish = get("sSpeedFinish");
  e.sSpeedDis = get("sSpeedDis");
}

// A variable the script declared itself, as a line of text: texts as they
// stand, numbers in their shortest form, anything else empty.
QString ValueText(const ValueRef& v) {
  try {
    return Text(v.asString());
  } catch (const std::invalid_argument&) {
    // Not a text: a number is tried next.
  }
  try {
    return QString::number(v.asDouble(), 'g', 15);
  } catch (const std::invalid_argument&) {
    return {};  // records and arrays make no line of text
  }
}

TScriptErrorInfo ErrorInfo(const pascalscript::ScriptError& e) {
  TScriptErrorInfo info;
  info.Module = Text(e.module);
  info.Position = e.position;
  info.Line = e.line;
  info.Message = Text(e.message);
  info.Runtime = e.runtime;
  return info;
}

// One try of a script: compile with the unit handler, hand the values in,
// run. False: the interpreter holds the error.
template <class TFill>
bool CompileAndRun(Interpreter& ip, const QStringList& lines, void (*registration)(Registrar&),
                   const TScriptLimits& limits, TFill&& fill) {
  ip.setUnitHandler(registration);
  // A compile error returns before any value is handed in.
  if (!ip.compile(Utf8(ScriptText(lines)))) return false;
  fill(ip);
  pascalscript::RunOptions options;
  options.stepBudget = limits.Steps;
  options.maxHeapBytes = limits.HeapBytes;
  options.clock = [] { return ContestNow(); };
  return ip.run(options);
}

// Runs the script until it succeeds (read is called then) or the user
// cancels; without shown errors a failure ends it at once. The lines the
// user corrected replace the script's.
template <class TFill, class TRead>
void RunUntilDone(const std::shared_ptr<pascalscript::CompileCache>& cache, QStringList& lines, bool showErrors,
                  void (*registration)(Registrar&), const TScriptLimits& limits, TFill&& fill, TRead&& read) {
  // One interpreter serves every try. Each try is cleaned, and its error is captured before the
  // clean.
  Interpreter ip(cache);
  for (;;) {
    if (CompileAndRun(ip, lines, registration, limits, fill)) {
      read(ip);
      ip.clean();
      return;
    }
    const TScriptErrorInfo error = ErrorInfo(ip.error());
    ip.clean();
    IScriptErrorView* view = ScriptErrorView();
    if (!showErrors || !view) return;
    // The user edits a copy, and the script's lines change only when the user chooses to run
    // again.
    QStringList edited = lines;
    if (!view->RunAgain(edited, error)) return;
    lines = edited;
  }
}

// The first n valid days of a class (status preliminary, unofficial or final).
std::vector<TContestDay*> ValidDays(const TContest& contest, int n) {
  // Days are taken in class order, stopping once n have been found.
  std::vector<TContestDay*> days;
  for (int i = 0; i < contest.Count() && static_cast<int>(days.size()) < n; ++i) {
    TContestDay* day = contest.GetDay(i);
    const uint8_t s = day->GetStatus();
    if (s >= TContestDay::dsPreliminary && s <= TContestDay::dsFinal) days.push_back(day);
  }
  return days;
}

// Totals from scratch: each contestant's sum over the first valid days,
// of the points or of the day points after discards.
void SumTotals(TContest& contest, bool afterDiscards) {
  // Every total is reset first. Only entries whose contestant belongs to this list add to a total.
  TContestantList& list = contest.Contestants();
  for (int i = 0; i < list.Count(); ++i) {
    list.GetContestant(i)->points_total = 0;
    list.GetContestant(i)->TotalText.clear();
  }
  for (TContestDay* day : ValidDays(contest, contest.CountValidDays()))
    for (int k = 0; k < day->Count(); ++k) {
      TcdEntry* e = day->GetEntry(k);
      if (e->contestant && list.IndexOf(e->contestant) >= 0)
        e->contestant->points_total += afterDiscards ? e->DayPtsDiscarded : e->points;
    }
}

void FillTotals(Interpreter& ip, const TContest& contest) {
  const std::vector<TContestDay*> days = ValidDays(contest, contest.CountValidDays());
  // The arrays get n elements, but only the first days.size() are filled from days.
  const int n = contest.CountValidDays();
  const ValueRef available = ip.variable("AvailableTaskPoints");
  available.setLength(static_cast<size_t>(n));
  for (int i = 0; i < static_cast<int>(days.size()); ++i)
    available.at(static_cast<size_t>(i)).setDouble(days[static_cast<size_t>(i)]->AvailableTaskPoints);
  ip.variable("FTVFactor").setDouble(contest.FTV_Factor);
  const TContestantList& list = contest.Contestants();
  const ValueRef pilots = ip.variable("Pilots");
  pilots.setLength(static_cast<size_t>(list.Count()));
  static const char* const arrays[] = {"DayPts",     "DayPtsStr",          "DayRank",    "DayPerf",
                                       "DayPtsDiscarded", "DayPtsDiscardedStr", "DayLeadPts", "DayLeadPtsStr",
                                       "DayPenalty"};
  for (int c = 0; c < list.Count(); ++c) {
    const TContestant* contestant = list.GetContestant(c);
    const ValueRef p = pilots.at(static_cast<size_t>(c));
    // Found again by this after the script may have sorted the list.
    p.setHostId(static_cast<uint64_t>(c) + 1);
    p.field("Total").setDouble(contestant->points_total);
    p.field("CompID").setString(Utf8(contestant->Glider->CompId));
    // Only DayPts, DayPtsStr, DayRank and DayPenalty get values; the other arrays are only sized
    // for the script to fill.
    for (const char* name : arrays) p.field(name).setLength(static_cast<size_t>(n));
    for (int d = 0; d < static_cast<int>(days.size()); ++d) {
      const TcdEntry* e = days[static_cast<size_t>(d)]->FindEntry(contestant);
      // A contestant without an entry that day keeps the element's value as set by the resize.
      if (!e) continue;
      const size_t at = static_cast<size_t>(d);
      p.field("DayPts").at(at).setDouble(e->points);
      p.field("DayPtsStr").at(at).setString(Utf8(e->PointString));
      p.field("DayRank").at(at).setInt(e->rank);
      p.field("DayPenalty").at(at).setDouble(e->penalty);
    }
  }
}

// The totals and the day values of every element that names a contestant.
void ReadTotals(Interpreter& ip, TContest& contest, const std::vector<TContestDay*>& days) {
  TContestantList& list = contest.Contestants();
  const ValueRef pilots = ip.variable("Pilots");
  for (size_t k = 0; k < pilots.length(); ++k) {
    const ValueRef p = pilots.at(k);
    const uint64_t id = p.hostId();
    // Id 0 marks an element the script added itself, and it is skipped like any id past the list.
    if (id == 0 || id > static_cast<uint64_t>(list.Count())) continue;
    TContestant* contestant = list.GetContestant(static_cast<int>(id - 1));
    contestant->points_total = p.field("Total").asDouble();
    contestant->TotalText = Text(p.field("TotalString").asString());
    const ValueRef pts = p.field("DayPts"), ptsStr = p.field("DayPtsStr"), disc = p.field("DayPtsDiscarded"),
                   discStr = p.field("DayPtsDiscardedStr"), lead = p.field("DayLeadPts"),
                   leadStr = p.field("DayLeadPtsStr");
    // Reading stops at the shortest of the six arrays, so no index goes out of range: arrays of 5
    // against 6 days give 5 days.
    const size_t have = std::min({pts.length(), ptsStr.length(), disc.length(), discStr.length(), lead.length(),
                                  leadStr.length()});
    for (size_t d = 0; d < days.size() && d < have; ++d) {
      TcdEntry* e = days[d]->FindEntry(contestant);
      if (!e) continue;
      e->points = pts.at(d).asDouble();
      e->PointString = Text(ptsStr.at(d).asString());
      e->DayPtsDiscarded = disc.at(d).asDouble();
    }
  }
}

// Total ranks in order of total points; hors-concours contestants -1 and
// counted by nobody. The list's sort comes back whatever happens.
void RankTotals(TContestantList& list) {
  struct TRestore {
    TContestantList& list;
    int column, direction;
    ~TRestore() { list.SortBy(column, direction); }
  } restore{list, list.SortColumn(), TContestantList::SortDirection()};
  list.SortBy(12, -1);
  int competing = 0, runRank = 1;
  const TContestant* runFirst = nullptr;
  for (int i = 0; i < list.Count(); ++i) {
    TContestant* c = list.GetContestant(i);
    // Totals within 5e-11 of the first of a run share its rank, which is the number of competing
    // contestants before it plus one. Totals 900, 900, 850 give 1, 1, 3. A hors-concours
    // contestant in between does not count: 900, 880 (hc), 850 give 1, -1, 2.
    if (!runFirst || std::fabs(runFirst->points_total - c->points_total) >= 5e-11) {
      runFirst = c;
      runRank = competing + 1;
    }
    if (c->not_competing) {
      c->rank_total = -1;
    } else {
      c->rank_total = runRank;
      ++competing;
    }
  }
}

}  // namespace

QString TScriptErrorInfo::Text() const {
  // The placeholders in order, each filled once (a module name holding "%d"
  // stays as it is).
  const QString format = Tr("Error in %s (%d)\r%s");
  const QString values[] = {Module, QString::number(Position), Message};
  QString text;
  qsizetype from = 0;
  // Each '%' and the character after it are replaced by the next value. With Module "Main",
  // Position 12 and Message "x", the format gives "Error in Main (12)\rx".
  for (const QString& value : values) {
    const qsizetype at = format.indexOf(QLatin1Char('%'), from);
    if (at < 0 || at + 1 >= format.size()) break;
    text += format.mid(from, at - from) + value;
    from = at + 2;
  }
  return text + format.mid(from);
}

IScriptErrorView* ScriptErrorView() noexcept { return InstalledView; }

// The previous view is returned so the caller can put it back.
IScriptErrorView* SetScriptErrorView(IScriptErrorView* view) noexcept {
  IScriptErrorView* previous = InstalledView;
  InstalledView = view;
  return previous;
}

TScriptScoring::TScriptScoring() : FCache(std::make_shared<pascalscript::CompileCache>(32)) {}
TScriptScoring::~TScriptScoring() = default;

uint64_t TScriptScoring::CacheHits() const { return FCache->hits(); }

void TScriptScoring::RegisterDayScriptApi(Registrar& r) {
  // Units other than SYSTEM get nothing registered.
  if (r.unit() != "SYSTEM") return;
  pascalscript::registerScoringFunctions(r, AskMessage);
  for (const TTypeDecl& t : DayTypes) r.addType(t.Name, t.Declaration);
  for (const char* v : {"info1", "info2", "info3", "info4", "DayTag"}) r.addVariable(v, "string");
  r.addVariable("Pilots", "TPilots");
  r.addVariable("Task", "TTask");
  r.addVariable("NominalParams", "TNominalParams");
}

void TScriptScoring::RegisterTotalScriptApi(Registrar& r) {
  if (r.unit() != "SYSTEM") return;
  pascalscript::registerScoringFunctions(r, AskMessage);
  for (const TTypeDecl& t : TotalTypes) r.addType(t.Name, t.Declaration);
  r.addVariable("Pilots", "TPilots");
  r.addVariable("AvailableTaskPoints", "array of Double");
  r.addVariable("FTVFactor", "Double");
}

void TScriptScoring::RunDayScript(TContestDay& day) {
  TContest* contest = day.GetClass();
  // Final days and days without a class are left as they are, as is a day whose script index is
  // outside the class's list.
  if (day.IsFinal() || !contest) return;
  TScoringScript* script = contest->Scripts.GetScript(day.GetScriptIndex());
  if (!script) return;
  // Lines a script added at an earlier run go with the four.
  day.info = QStringList{QString(), QString(), QString(), QString()};
  const TCompCache* cache = contest->UseCache ? &contest->FixesCache() : nullptr;
  QStringList lines = script->Lines;
  const auto fill = [&](Interpreter& ip) {
    // The hash is taken from the current lines on every try, so an edited script hands in its new
    // hash as both info4 and ScriptSHA256.
    const QString hash = HashOfText(ScriptText(lines));
    ip.variable("info4").setString(Utf8(hash));
    ip.variable("DayTag").setString(Utf8(day.GetTag()));
    FillTask(ip.variable("Task"), day, contest);
    FillNominal(ip.variable("NominalParams"), contest, hash);
    const ValueRef pilots = ip.variable("Pilots");
    pilots.setLength(static_cast<size_t>(day.Count()));
    for (int i = 0; i < day.Count(); ++i) FillPilot(pilots.at(static_cast<size_t>(i)), *day.GetEntry(i), i + 1, cache);
  };
  const auto read = [&](Interpreter& ip) {
    day.AvailableTaskPoints = ip.variable("Task").field("AvailableTaskPoints").asDouble();
    for (int k = 0; k < 4; ++k) day.info[k] = Text(ip.variable("info" + std::to_string(k + 1)).asString());
    for (int k = 5; k <= 8; ++k) {
      const std::string name = "info" + std::to_string(k);
      if (!ip.declaredByScript(name)) continue;
      day.info.append(ValueText(ip.variable(name)));
    }
    const ValueRef pilots = ip.variable("Pilots");
    // Elements are mapped back by erentid, so a script that reorders Pilots still writes to the
    // right entries. Ids outside the day are ignored.
    const size_t count = std::min(pilots.length(), static_cast<size_t>(day.Count()));
    for (size_t k = 0; k < count; ++k) {
      const ValueRef p = pilots.at(k);
      const int64_t id = p.field("erentid").asInt();
      if (id >= 1 && id <= day.Count()) ReadPilot(p, *day.GetEntry(static_cast<int>(id - 1)));
    }
  };
  const QStringList before = lines;
  RunUntilDone(FCache, lines, contest->ShowScriptErrors, &RegisterDayScriptApi, Limits, fill, read);
  // The script and its modified time change only when the user edited the lines.
  if (lines != before) {
    script->Lines = lines;
    script->Modified = ContestNow();
  }
}

void TScriptScoring::ComputeTotals(TContest& contest) {
  if (contest.TotalsSuspended) return;
  SumTotals(contest, false);
  // The counted days are taken once, before any pass.
  const std::vector<TContestDay*> counted = ValidDays(contest, contest.CountValidDays());
  const int active = contest.GetActiveDay();
  // Hang and paraglider classes get a second pass with the last day active, after the totals have
  // been summed again from the points left after discards.
  const int passes = contest.IsHangOrParaglider() ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    if (pass == 1) contest.AssignActiveDay(contest.Count() - 1);
    if (!contest.TotalScript.isEmpty()) {
      QStringList lines = contest.TotalScript;
      RunUntilDone(
          FCache, lines, contest.ShowScriptErrors, &RegisterTotalScriptApi, Limits,
          [&](Interpreter& ip) { FillTotals(ip, contest); },
          [&](Interpreter& ip) { ReadTotals(ip, contest, counted); });
      // The lines are stored back even when nothing was edited.
      contest.TotalScript = lines;
    }
    if (pass == 0 && contest.IsHangOrParaglider()) SumTotals(contest, true);
  }
  // The active day is restored before ranking, and ranking also runs when there is no total
  // script.
  contest.AssignActiveDay(active);
  RankTotals(contest.Contestants());
}
