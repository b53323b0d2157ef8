// Evaluation of an entry's flight: the flight is loaded and prepared with the
// day's altitudes and the class's settings, evaluated against the day task
// (with and without task time), measured against the day's thresholds, kept
// under its evaluated name when the class asks for it, and the day is scored
// again. Each step is a function over an explicit record of what the steps
// share.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <limits>

#include "competition/competition_hooks.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/data_utils.h"
#include "contests/flight_stat_page.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/distance.h"
#include "core/image_utils.h"
#include "core/log_writer.h"
#include "core/save_file.h"
#include "core/units.h"
#include "flights/flight.h"
#include "planning/airspace_container.h"
#include "planning/declared_task.h"
#include "planning/task.h"
#include "planning/task_eval.h"

namespace {

// Translations for this file are looked up under the "ContestDay" context.
QString Tr(const char* text) { return QCoreApplication::translate("ContestDay", text); }

// Each failure in this file is written to this log, and the code then carries on rather than
// throwing.
const QString LogFile = QStringLiteral("rp2.log");

// Rounds to the nearest second, with halves away from zero.
int Round(double tsec) { return static_cast<int>(std::lround(tsec)); }

// Seconds from a to b, truncated, across midnight.
int SecondsBetween(double a, double b) {
  // Both times are truncated before subtracting, and the difference is wrapped into one day: a =
  // 86390.7 and b = 10.2 give 10 - 86390 = -86380, then +86400 = 20 seconds.
  return ((static_cast<int>(std::trunc(b)) - static_cast<int>(std::trunc(a))) % 86400 + 86400) % 86400;
}

// The fix of the flight nearest to a time, -1 for a flight without fixes.
int Nearest(const TFlight& flight, int tsec) { return flight.FindFixByTime(tsec); }

// PrepareEntryFlight gives each flight a TDeclaredTask, and this cast relies on that.
TTask& FlightTask(TFlight& flight) { return static_cast<TDeclaredTask&>(flight.DeclaredTask()).Task(); }

// What the steps of one evaluation share.
struct TEvaluation {
  TContestDay& Day;
  TcdEntry& Entry;
  TFlight& Flight;
  TTask& Task;
  TTaskEvalContext Context;
  const TCnWarnings& Warn;
  bool Paragliding;     // hang gliding or paragliding scoring
  int TaskTime;         // s, the day task's time before the run without time
  int ScoreBackTime;    // s
  // Whether the leg lists of the timed and untimed routes are built.
  bool NeedLegs;
};

// The folder of the competition file; empty without a file.
QString CompetitionFolder(const TContest* contest) {
  const QString file = contest ? contest->GetFileName() : QString();
  // The folder is returned as an absolute path, so relative flight names resolve against it.
  return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

// Backslashes become slashes, so stored names compare and resolve the same way on every platform.
QString StoredName(const QString& name) { return QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')); }

// Goes through QSaveFile, so the target is replaced only when the whole buffer was written and
// committed; any failure is logged with the file's error text and returns false.
bool WriteWhole(const QString& path, const QByteArray& data) {
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && CommitWhole(file)) return true;
  WriteLog(LogFile, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  return false;
}

// A zip holding the flight: its first IGC member next to it under the zip's
// name with ".igc"; the name to evaluate. Errors leave the name as it was
// given (the load then fails on the zip and says so).
QString UnpackZip(const TContestDay& day, const QString& fileName) {
  // The suffix test ignores case, so "Day1/ABC.ZIP" leads to "Day1/ABC.igc".
  if (!fileName.toLower().endsWith(QLatin1String(".zip"))) return fileName;
  const QString igcName = fileName.left(fileName.size() - 4) + QStringLiteral(".igc");
  const QString path = day.ExpandFlightFile(fileName);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    WriteLog(LogFile, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    // The ".igc" name is returned even when the zip cannot be read; loading then fails unless a
    // file of that name already exists.
    return igcName;
  }
  try {
    for (const TZipEntry& member : UnzipStreamToList(file)) {
      // Only the first member ending in ".igc" is written; later members are ignored, and a zip
      // without such a member writes nothing.
      if (!member.Name.toLower().endsWith(QLatin1String(".igc"))) continue;
      WriteWhole(day.ExpandFlightFile(igcName), member.Data);
      break;
    }
  } catch (const EAppError& e) {
    // An unzip error is logged, and the ".igc" name is still returned.
    WriteLog(LogFile, QStringLiteral("Cannot unpack %1: %2").arg(path, e.Message()));
  }
  return igcName;
}

// The flight kept as received and under its evaluated name
// "D/D_<competition id>.igc" (a free "_2", "_3" ... when another entry of
// the day has that name); the name the entry refers to from now on.
QString KeepFlight(TEvaluation& ev, const QString& current) {
  const QString folder = CompetitionFolder(ev.Day.GetClass());
  // Without a competition file, the flight stays under the name it came with.
  if (folder.isEmpty()) return current;
  const QString code = IgcDateCode(ev.Day.GetDate());
  const QString originals = folder + QStringLiteral("/Original IGC Files/") + code;
  // Two folders are made: one named by the date code for evaluated flights, and one of the same
  // name under "Original IGC Files" for received copies.
  if (!QDir().mkpath(folder + QLatin1Char('/') + code) || !QDir().mkpath(originals)) {
    WriteLog(LogFile, QStringLiteral("Cannot make the flight folders of ") + folder);
    return current;
  }
  const QString source = ev.Day.ExpandFlightFile(current);
  const QString original = JoinPlainFileName(originals, BareFileName(StoredName(current)));
  // The received file is copied only once, and an existing copy is never overwritten, so the first
  // flight received under a name stays there.
  if (!original.isEmpty() && !QFileInfo::exists(original) && !QFile::copy(source, original))
    WriteLog(LogFile, QStringLiteral("Cannot copy %1 to %2").arg(source, original));

  const QString id = SanitizeFileName(ev.Entry.contestant ? ev.Entry.contestant->Glider->CompId : QString());
  // Compares against the stored name of every other entry of the day, ignoring case.
  const auto taken = [&](const QString& name) {
    for (int i = 0; i < ev.Day.Count(); ++i) {
      const TcdEntry* other = ev.Day.GetEntry(i);
      if (other != &ev.Entry && StoredName(other->GetFlightFile()).compare(name, Qt::CaseInsensitive) == 0)
        return true;
    }
    return false;
  };
  const QString stem = code + QLatin1Char('/') + code + QLatin1Char('_') + id;
  QString name = stem + QStringLiteral(".igc");
  // With an empty ID the plain name is never used. Otherwise "_2", "_3" and so on are tried until
  // no other entry holds the name: if "D/D_XY.igc" and "D/D_XY_2.igc" are taken, "D/D_XY_3.igc" is
  // used.
  for (int n = 2; id.isEmpty() || taken(name); ++n) {
    name = stem + QStringLiteral("_%1.igc").arg(n);
    if (!taken(name)) break;
  }
  // The flight is written only when its evaluated name differs from the current one, ignoring
  // case; a failed save keeps the current name.
  if (name.compare(StoredName(current), Qt::CaseInsensitive) != 0) {
    try {
      ev.Flight.SaveToFile(folder + QLatin1Char('/') + name);
    } catch (const EAppError& e) {
      WriteLog(LogFile, QStringLiteral("Cannot keep the flight as %1: %2").arg(name, e.Message()));
      return current;
    }
  }
  return name;
}

// Step 7: the times of the flight's take-off, landing and soaring window.
void TakeTimes(TEvaluation& ev) {
  TFlight& f = ev.Flight;
  // A fix index outside the flight gives -1, the value for "not reached" that the document writers
  // skip.
  const auto timeOf = [&f](int index) { return index >= 0 && index < f.Count() ? f.Fix(index).tsec : -1; };
  ev.Entry.takeoff = timeOf(f.TakeOffIndex());
  ev.Entry.landing = timeOf(f.LandingIndex());
  ev.Entry.soaring_begin = timeOf(f.GetSoaringBegin());
  ev.Entry.soaring_end = timeOf(f.GetSoaringEnd());
}

// Step 9: the values of the task with its time.
void EvaluateTimed(TEvaluation& ev) {
  TcdEntry& e = ev.Entry;
  TFlight& f = ev.Flight;
  TTask& task = ev.Task;
  const int T = ev.TaskTime;
  const TStatList& route = *task.Result;
  // The end of task time, counted from the no-start time less the score-back time: NoStart 43200
  // s, T 7200 and score-back 300 give 50100.
  const int deadline = task.Setting.NoStart + T - ev.ScoreBackTime;
  if (route.Count() > 0) {
    e.timeout_start = route.Row(0)->Time;
    // The timed finish is capped at start plus task time: a start at 45000 with a last row at
    // 53000 and T 7200 gives 52200.
    e.timeout_finish = std::min<double>(route.Rows.back()->Time, e.timeout_start + T);
  }
  if (ev.Paragliding) {
    // For hang gliding and paragliding the finish is the end of soaring capped at the deadline,
    // and the leading coefficient is measured up to it.
    e.timeout_finish = std::min<double>(e.soaring_end, deadline);
    e.tlc = task.GetLeadingCoefficient(&f, {}, e.timeout_finish, ev.Context.Task);
    e.tPhototime = -1;  // no task gives a timed photo time
  }
  const int ss = task.SSIndex, es = task.ESIndex;
  const auto inRoute = [&route](int index) { return index >= 0 && index < route.Count(); };
  e.tSpeedStart = e.tSpeedFinish = -1;
  // Speed-section times are capped at the deadline, and a section finish is taken only when there
  // is a section start.
  if (inRoute(ss)) {
    e.tSpeedStart = std::min(route.Row(ss)->Time, deadline);
    if (inRoute(es)) e.tSpeedFinish = std::min(route.Row(es)->Time, deadline);
  }
  e.timeout_distance = 0;
  // Distance comes from the fix nearest the timed finish; hang gliding and paragliding also take
  // that fix's speed and its altitude above the last task point's elevation.
  if (const int at = Nearest(f, Round(e.timeout_finish)); at >= 0) {
    e.timeout_distance = f.Fix(at).dot;
    if (ev.Paragliding) {
      e.timeout_speed = f.Fix(at).sot;
      const TTaskPoint* last = task.GetTaskPoint(task.Count() - 1);
      e.StopAlt = f.Fix(at).aa - (last ? last->Elev : 0);
    }
  }
  e.tSpeedDis = 0;
  if (e.tSpeedStart >= 0 && e.tSpeedFinish >= 0) {
    const int a = Nearest(f, static_cast<int>(std::trunc(e.tSpeedStart)));
    const int b = Nearest(f, static_cast<int>(std::trunc(e.tSpeedFinish)));
    // The speed distance is the difference in flown distance between the fixes nearest the
    // truncated section times.
    if (a >= 0 && b >= 0) e.tSpeedDis = f.Fix(b).dot - f.Fix(a).dot;
  }
  if (ev.Paragliding) {
    // For hang gliding and paragliding, a finish or section time counts only when reached by the
    // deadline; otherwise it is set back to -1, and without a finish the speed is 0.
    const bool finished = task.IsFinished() && route.Count() > 0 && route.Rows.back()->Time <= deadline;
    if (!finished) e.timeout_finish = -1;
    if (!inRoute(es) || task.SSFinishTime < 0 || route.Row(es)->Time > deadline) e.tSpeedFinish = -1;
    if (!inRoute(ss) || task.SSStartTime < 0 || route.Row(ss)->Time > deadline) e.tSpeedStart = -1;
    if (e.timeout_finish == -1) e.timeout_speed = 0;
  } else {
    const int secs = SecondsBetween(e.timeout_start, e.timeout_finish);
    // Average speed over the timed window; both times in the same second give 0 rather than a
    // division by zero.
    e.timeout_speed = secs == 0 ? 0 : e.timeout_distance / secs;
  }
  if (ev.NeedLegs) TcdEntry::BuildLegs(e.legs_timeout, task, f, ev.Context.Task);
  // Everything below describes the task without time.
  task.Setting.TaskTime = 0;
  // The flight's task is evaluated again without task time, so task.Result now holds the untimed
  // route that TakeRoute reads; TakeRoute must therefore run after this function.
  task.EvaluateFlight(&f, true, ev.Context);
}

// Steps 10 and 11: speed section and route of the task without time.
void TakeRoute(TEvaluation& ev) {
  TcdEntry& e = ev.Entry;
  const TTask& task = ev.Task;
  const TCnWarnings& w = ev.Warn;
  e.SpeedStart = task.SSStartTime;
  e.SpeedFinish = task.SSFinishTime;
  e.SpeedDis = task.SSDistance;
  const TStatList& route = *task.Result;
  // Without a route, the values stay as ClearResults left them.
  if (route.Count() == 0) return;
  const TStatPoint& first = *route.Row(0);
  const TStatPoint& last = *route.Rows.back();
  e.calculated_start = first.Time;
  e.w_start_altitude_value = first.Alt;
  // The warning needs a start limit above 0; a limit of 0 turns it off.
  e.w_start_altitude = first.Alt > w.MaxStartAlt && w.MaxStartAlt > 0;
  e.calculated_distance = route.Score;
  if (task.IsFinished()) {
    e.calculated_finish = last.Time;
    e.w_finish_altitude_value = last.Alt;
    // The finish range applies only when its minimum is below its maximum, so 0 to 0 turns the
    // warning off.
    e.w_finish_altitude = (last.Alt < w.MinFinAlt || last.Alt > w.MaxFinAlt) && w.MinFinAlt < w.MaxFinAlt;
    if (ev.Paragliding) {
      e.calculated_speed = task.SSSpeed;
    } else if (ev.TaskTime >= 1) {
      // With task time, speed is taken over at least the task time: start 45000, finish 50000 and
      // T 7200 count 7200 seconds, not 5000.
      const int secs = SecondsBetween(e.calculated_start, std::max(e.calculated_start + ev.TaskTime, e.calculated_finish));
      e.calculated_speed = secs == 0 ? 0 : e.calculated_distance / secs;
    } else {
      // Without task time, the speed of the first route row is used.
      e.calculated_speed = first.Speed;
    }
  } else {
    // An unfinished task keeps its last reached time as the photo time.
    e.Phototime = last.Time;
  }
  if (ev.NeedLegs) TcdEntry::BuildLegs(e.legs, task, ev.Flight, ev.Context.Task);
}

// Step 12: the recorder's security check.
void CheckValidation(TEvaluation& ev) {
  // Runs only when the warning is enabled and integrity is still inUnknown, so a result already
  // known is kept.
  if (!ev.Warn.ValFailed || ev.Entry.integrity != TcdEntry::inUnknown) return;
  ev.Entry.integrity = ev.Flight.Validate(false);
  ev.Entry.w_failed_validation =
      ev.Entry.integrity == TcdEntry::inBad || ev.Entry.integrity == TcdEntry::inNotApproved ? 1 : 0;
}

// Step 13: the altitude corrections the preparation applied.
void CheckAltitudeCorrections(TEvaluation& ev) {
  const float qnh = ev.Flight.QnhCorrection();
  if (std::fabs(qnh) > ev.Warn.MaxAltCorr) ev.Entry.w_altitude_correction = qnh;
  // A takeoff altitude offset of more than 200 in either direction sets the takeoff warning.
  if (std::fabs(ev.Flight.AppliedAltitudeOffset()) > 200) ev.Entry.w_takeoff_altitude = 1;
}

// Step 14: engine noise between start and finish.
void CheckEngine(TEvaluation& ev) {
  TcdEntry& e = ev.Entry;
  const TFlight& f = ev.Flight;
  // Gliders marked as pure gliders, and flights without fixes, are not checked for engine noise.
  if (f.Header().PureGlider || f.Count() == 0) return;
  // The window runs from the earlier of the two starts to the later of the two finishes, leaving
  // out the fix nearest each end.
  const int from = std::max(0, Nearest(f, Round(std::min(e.calculated_start, e.timeout_start))) + 1);
  const int to = std::min(f.Count() - 1, Nearest(f, Round(std::max(e.calculated_finish, e.timeout_finish))) - 1);
  int highest = 0;
  for (int i = from; i <= to; ++i) highest = std::max(highest, f.Fix(i).enl);
  e.w_high_enl = highest > ev.Warn.HighEnl ? 1 : 0;
  // Outside hang gliding and paragliding, a flight without any ENL data is warned about.
  if (!ev.Paragliding && !f.HasData(fdENL)) e.w_no_enl = 1;
}

// Steps 15 and 16: recording interval and highest altitude in flight.
void CheckRecording(TEvaluation& ev) {
  const TFlight& f = ev.Flight;
  const int takeoff = f.TakeOffIndex(), landing = std::min(f.LandingIndex(), f.Count() - 1);
  int regular = 0;
  // Counts steps between takeoff and landing that are no longer than FixRate; the warning is set
  // when fewer than half are: takeoff 0 and landing 101 need at least (101 - 0 - 1) / 2 = 50.
  for (int i = std::max(takeoff + 1, 1); i <= landing; ++i)
    if (f.Fix(i).tsec - f.Fix(i - 1).tsec <= ev.Warn.FixRate) ++regular;
  ev.Entry.w_gps_fix_rate = (landing - takeoff - 1) / 2 > regular ? 1 : 0;
  // MaxAlt 0 turns the altitude check off.
  if (ev.Warn.MaxAlt > 0) {
    float highest = 0;
    for (int i = std::max(takeoff, 0); i <= landing; ++i) highest = std::max(highest, f.Fix(i).aa);
    ev.Entry.w_max_altitude = highest > ev.Warn.MaxAlt ? 1 : 0;
  }
}

// Step 17: ground speed at the starts, the timed one first; a start no
// recorded fix follows gives -1 (timed start) or -2 (start) and the warning.
void CheckStartSpeed(TEvaluation& ev) {
  TcdEntry& e = ev.Entry;
  // A start speed limit of 0 or less turns the check off.
  if (!(ev.Warn.StartGsp > 0)) return;
  bool first = true;
  const auto measure = [&](double start, double failed) {
    if (start < 0) return;
    double speed = TContestDay::GroundSpeedAfter(ev.Flight, start, ev.Context.Task.DistFormula);
    // When no fix follows the start, the -1 from GroundSpeedAfter becomes -1 for the timed start
    // or -2 for the untimed one, and it counts as over the limit.
    if (speed < 0) speed = failed;
    const bool over = speed == failed || speed > ev.Warn.StartGsp;
    // The first measured start sets the flag, and later ones can only add to it; the stored value
    // is the last one measured, so the untimed start's speed wins when both exist.
    e.w_max_ground_speed = first ? over : (e.w_max_ground_speed || over);
    e.w_max_ground_speed_value = speed;
    first = false;
  };
  measure(e.timeout_start, -1);
  measure(e.calculated_start, -2);
}

// Step 18: altitude above the start limit in the time before a start.
void CheckAltitudeBeforeStart(TEvaluation& ev) {
  TcdEntry& e = ev.Entry;
  const TFlight& f = ev.Flight;
  const TCnWarnings& w = ev.Warn;
  // Needs a time window, at least one task point and a start altitude limit above 0.
  if (w.AltTimeout <= 0 || ev.Day.GetTask().Count() == 0 || !(w.MaxStartAlt > 0)) return;
  for (double start : {e.timeout_start, e.calculated_start}) {
    if (start < 0) continue;
    // The window is AltTimeout seconds before each start: a start at 45000 with AltTimeout 600
    // checks the fixes nearest 44400 through 45000.
    const int from = std::max(0, Nearest(f, Round(start - w.AltTimeout)));
    const int to = std::max(0, Nearest(f, Round(start)));
    for (int i = from; i <= to && i < f.Count(); ++i)
      if (f.Fix(i).aa > w.MaxStartAlt) {
        e.w_altitude_timeout = 1;
        // The stored start altitude is raised to the highest altitude found in any window.
        e.w_start_altitude_value = std::max<double>(e.w_start_altitude_value, f.Fix(i).aa);
      }
  }
}

// Step 19: task points whose zone the reached fix missed.
void CheckMissedPoints(TEvaluation& ev) {
  QString missed;
  // A true result means no point was missed, and the entry stays as it is.
  if (GetMissedTaskPoints(ev.Flight, missed, ev.Context.Task)) return;
  ev.Entry.status |= TcdEntry::stTurnpointMissed;
  QString text = Tr("Points %s not rounded ok.");
  // The "%s" of the translated text is replaced directly by the list of missed points.
  ev.Entry.w_waypoint = text.replace(QLatin1String("%s"), missed);
}

// Step 20: airspace entered, against the airspaces this day excludes (not
// those of the day shown); the container's own exclusions come back.
void CheckAirspace(TEvaluation& ev) {
  TAirspaceContainer* airspace = ActiveAirspaceContainer();
  if (!airspace || !ev.Warn.AsViolate) return;
  // The exclusions now shown are copied first; TRestore puts them back on every return, the early
  // one included.
  const std::vector<TAirspaceItem*> shown = airspace->Excluded;
  struct TRestore {
    TAirspaceContainer& container;
    const std::vector<TAirspaceItem*>& excluded;
    ~TRestore() { container.Excluded = excluded; }
  } restore{*airspace, shown};
  airspace->SetExcludedNames(ev.Day.excluded_airspaces);
  QStringList lines;
  airspace->ListFlightInfringements(ev.Flight, &lines);
  if (lines.isEmpty()) return;
  ev.Entry.status |= TcdEntry::stAirspaceViolation;
  // Each infringement line becomes one line of the warning.
  ev.Entry.w_airspace = lines.join(QLatin1Char('\n'));
}

}  // namespace

// --- The day's side

QString TContestDay::ExpandFlightFile(const QString& name) const {
  // An empty name gives an empty path rather than the competition folder.
  if (name.isEmpty()) return {};
  const QString path = StoredName(name);
  // Absolute names are returned with slashes and otherwise unchanged.
  if (QDir::isAbsolutePath(path) || IsFullPath(name)) return path;
  const QString folder = CompetitionFolder(FClass);
  // Relative names resolve against the competition folder, or against the working folder when
  // there is no competition file.
  return folder.isEmpty() ? QFileInfo(path).absoluteFilePath() : QDir(folder).filePath(path);
}

// Returns the loaded flight with the day task and the entry's starts, or null after logging any
// std::exception.
std::unique_ptr<TFlight> TContestDay::PrepareEntryFlight(TcdEntry& entry, const QString& fileName) {
  try {
    // The class's engine detection and scoring kind go with this flight
    // only: its own settings, never the program's.
    TFlightSettings settings = FlightSettings();
    const bool paragliding = FClass && FClass->IsHangOrParaglider();
    if (FClass) settings.EngineCalc = FClass->EngineCalc;
    // For hang gliding and paragliding, soaring begins at takeoff.
    if (paragliding) settings.BeginEqualTakeOff = true;
    auto flight = std::make_unique<TFlight>(settings);
    auto declared = std::make_unique<TDeclaredTask>();
    TDeclaredTask* task = declared.get();
    flight->SetDeclaredTask(std::move(declared));
    flight->LoadFromFile(ExpandFlightFile(fileName), 0, ffTerrain);

    // The soaring window is cleared before recalculation and is set again afterwards from the
    // entry's stored times, where -1 means unset.
    flight->SetSoaringWindow(-1, -1);
    const TGlider* glider = entry.contestant ? entry.contestant->Glider.get() : nullptr;
    flight->Header().PureGlider = glider && glider->PureGlider;
    flight->ApplyQnh(FTakeoffAlt, FQnh);
    // A positive takeoff altitude becomes the flight's altitude offset, and also its elevation
    // correction.
    if (FTakeoffAlt > 0) {
      flight->SetAltitudeOffset(static_cast<float>(FTakeoffAlt));
      flight->SetElevationCorrection(flight->AppliedAltitudeOffset());
    }
    // The class's UTC offset is given in seconds; 0 without a class.
    flight->SetTimeZone(FClass ? FClass->UtcOffsetSec : 0);
    flight->Recalculate(ffBoundsWind);
    const int begin = entry.soaring_begin >= 0 ? flight->FindFixByTime(entry.soaring_begin) : -1;
    const int end = entry.soaring_end >= 0 ? flight->FindFixByTime(entry.soaring_end) : -1;
    flight->SetSoaringWindow(begin, end);

    const TTaskContext ctx = TTaskContext::Current();
    // When the task comes from the IGC file, the flight keeps its declared task. Otherwise the day
    // task replaces it, with the starts emptied so that only the chosen ones are added below.
    if (!TaskFromIGC) {
      task->Task().Assign(FTask.get(), ctx);
      task->Task().Starts.Clear();
    }
    TFlightHeader& h = flight->Header();
    if (entry.contestant) h.Pilot = entry.contestant->GetName();
    if (glider) {
      h.GliderType = glider->ModelType;
      h.CompetitionId = glider->CompId;
      h.GliderId = glider->Registration;
      h.CompetitionClass = glider->CompClass;
    }
    const int starts = FTask->Starts.Count();
    // An entry without chosen starts gets all of the day's starts, and they are stored in the
    // entry: with 3 starts, {0, 1, 2}.
    if (entry.chosen_starts.empty())
      for (int i = 0; i < starts; ++i) entry.chosen_starts.push_back(i);
    for (const int32_t i : entry.chosen_starts) {
      // Indexes that are not among the day's starts are skipped.
      if (i < 0 || i >= starts) continue;
      auto copy = std::make_unique<TTaskPoint>();
      copy->Assign(FTask->Starts.GetStart(i));
      task->Task().Starts.Add(std::move(copy));
    }
    task->Task().DeclDate = ContestNow();
    return flight;
  } catch (const std::exception& e) {
    WriteLog(LogFile, QStringLiteral("Cannot prepare %1: %2").arg(fileName, QString::fromUtf8(e.what())));
    return nullptr;
  }
}

// Writes the prepared flight to a private temporary file and returns its path, or an empty string
// after any failure.
QString TContestDay::WriteEntryFlight(TcdEntry& entry) {
  const QString name = SanitizeFileName(BareFileName(StoredName(entry.GetFlightFile())));
  if (name.isEmpty()) return {};
  std::unique_ptr<TFlight> flight = PrepareEntryFlight(entry, entry.GetFlightFile());
  if (!flight) return {};
  // When the timed and untimed distances are equal, the copy is written without task time.
  if (entry.calculated_distance == entry.scored_distance) FlightTask(*flight).Setting.TaskTime = 0;
  // Entries of one day may share a file name; their copies may not.
  const int dayIndex = FClass ? FClass->IndexOfDay(this) : 0;
  // An entry that is not found gets the index one past the last entry.
  const int entryIndex = static_cast<int>(
      std::find_if(FEntries.begin(), FEntries.end(), [&](const auto& e) { return e.get() == &entry; }) -
      FEntries.begin());
  // Our own temporary folder (owner only), never the shared one.
  bool usable = false;
  // Day 1 and entry 3 of "abc.igc" give "1-3_abc.igc".
  const QString path = PrepareTempFile(usable, QStringLiteral("%1-%2_%3").arg(dayIndex + 1).arg(entryIndex + 1).arg(name));
  if (!usable) {
    WriteLog(LogFile, QStringLiteral("No private temporary folder for ") + name);
    return {};
  }
  try {
    flight->SaveToFile(path);
  } catch (const EAppError& e) {
    WriteLog(LogFile, QStringLiteral("Cannot write %1: %2").arg(path, e.Message()));
    return {};
  }
  return path;
}

void TContestDay::EvaluateEntry(TcdEntry& entry, const QString& fileName) {
  // Final days are never evaluated again.
  if (IsFinal()) return;
  QString current = UnpackZip(*this, fileName);
  std::unique_ptr<TFlight> flight = PrepareEntryFlight(entry, current);
  if (!flight) return;
  // Points the user fixed outlive the evaluation, as the script leaves them.
  const bool fixedPoints = entry.status & TcdEntry::stFixedPoints;
  const double points = entry.points;
  // ClearResults would wipe the points, so they are saved first and put back when fixed.
  entry.ClearResults();
  if (fixedPoints) entry.points = points;

  TEvaluation ev{*this,
                 entry,
                 *flight,
                 FlightTask(*flight),
                 TTaskEvalContext::Current(),
                 FWarnings,
                 FClass && FClass->IsHangOrParaglider(),
                 0,
                 FClass ? FClass->ScoreBackTime : 300,
                 FClass && FClass->NeedLegs};
  // Keeping the flight can change its name, and everything after this point uses the new one.
  if (FClass && FClass->AvtoSaveFlight) current = KeepFlight(ev, current);
  entry.SetFlightFile(StoredName(current));
  // The hash is taken of the file the entry names from now on.
  entry.igc_hash = HashOfFile(ExpandFlightFile(current));
  // The user's marks stay; what evaluation finds is set anew.
  entry.status = static_cast<uint8_t>(TcdEntry::stEvaluated |
                                      (entry.status & (TcdEntry::stFixedPoints | TcdEntry::stHighEnl | TcdEntry::stManual)));
  TakeTimes(ev);

  // The first evaluation keeps the task time, and its result gives the overall leading
  // coefficient.
  ev.Task.Recalc(ev.Context.Task);
  ev.Task.EvaluateFlight(&ev.Flight, true, ev.Context);
  // -16384 marks a stop altitude or timed leading coefficient that is not measured.
  entry.StopAlt = -16384;
  entry.lc = ev.Task.GetLeadingCoefficient(&ev.Flight, {}, -16384, ev.Context.Task);
  entry.tlc = -16384;
  ev.TaskTime = ev.Task.Setting.TaskTime;
  // The timed pass runs only when the task has time, and it clears that time; after it, TakeRoute
  // sees the untimed route either way.
  if (ev.TaskTime >= 1) EvaluateTimed(ev);
  TakeRoute(ev);
  CheckValidation(ev);
  CheckAltitudeCorrections(ev);
  CheckEngine(ev);
  CheckRecording(ev);
  CheckStartSpeed(ev);
  CheckAltitudeBeforeStart(ev);
  CheckMissedPoints(ev);
  CheckAirspace(ev);
  // The flight's markers and possible start times are added to those the entry already holds.
  entry.markers.insert(entry.markers.end(), flight->Markers().begin(), flight->Markers().end());
  entry.potential_starts.insert(entry.potential_starts.end(), flight->StartTimes().begin(), flight->StartTimes().end());
  // With caching on, the evaluated fixes are stored under the entry's flight name and the cache is
  // saved at once.
  if (FClass && FClass->UseCache) {
    FClass->FixesCache().Put(entry.GetFlightFile(), flight.get());
    FClass->SaveFixesCache();
  }
  // The day is scored again after each evaluation, and the modification time is set afterwards.
  RunScript();
  entry.Header.Modified = ContestNow();
}

double TContestDay::GroundSpeedAfter(const TFlight& flight, double tsec, int distFormula) {
  int next = 0;
  while (next < flight.Count() && !(flight.Fix(next).tsec > tsec)) ++next;
  if (next >= flight.Count()) return -1;
  const TFix at = flight.GetFixAtTime(true, tsec);
  float dist = 0, course = 0;
  GetDistanceBearing(at.la, at.lo, flight.Fix(next).la, flight.Fix(next).lo, dist, course, distFormula);
  // Distance from the position at that time to the next fix, divided by the seconds between them:
  // 150 over 4 seconds gives 37.5.
  return dist / (flight.Fix(next).tsec - tsec);
}

// --- Legs

void TcdEntry::BuildLegs(std::vector<TcdLeg>& legs, const TTask& task, const TFlight& flight, const TTaskContext& ctx) {
  legs.clear();
  // Fewer than two route rows give no legs, and the old legs are cleared either way.
  if (!task.Result || task.Result->Count() < 2) return;
  const TStatList& route = *task.Result;
  for (int i = 0; i + 1 < route.Count(); ++i) {
    const TStatPoint& a = *route.Row(i);
    const TStatPoint& b = *route.Row(i + 1);
    TcdLeg leg;
    float dist = 0, course = 0;
    const TTaskPoint* pa = a.TaskPoint;
    const TTaskPoint* pb = b.TaskPoint;
    // The course runs between the two task points, while the distance is taken from the route row;
    // without both points the course is 0.
    if (pa && pb) GetDistanceBearing(pa->Lat, pa->Lon, pb->Lat, pb->Lon, dist, course, ctx.DistFormula);
    leg.Course = course;
    leg.Distance = b.Dis;
    leg.Start = static_cast<float>(a.Time);
    leg.Finish = static_cast<float>(b.Time);
    const TTaskPoint* target = task.GetTaskPoint(i);
    float closest = std::numeric_limits<float>::max();
    bool measured = false;
    const int from = std::max(0, std::min(a.FixIndex, b.FixIndex));
    const int to = std::min(flight.Count() - 1, std::max(a.FixIndex, b.FixIndex));
    // The closest approach to task point i is measured over the fixes between the two rows' fix
    // indexes.
    for (int k = from; target && k <= to; ++k) {
      float d = 0, c = 0;
      GetDistanceBearing(flight.Fix(k).la, flight.Fix(k).lo, target->Lat, target->Lon, d, c, ctx.DistFormula);
      closest = std::min(closest, d);
      measured = true;
    }
    // Without a target or any measured fix, the distance to the point is 0.
    leg.DisToTp = measured ? closest : 0;
    legs.push_back(leg);
  }
}
