/*
 * Holds one competition day and its entries, each entry owned by the day. Setters for scoring
 * inputs are refused on a final day; otherwise they clear the results of entries that are not
 * fixed. RunScript may evaluate flights again, then runs the day script, recomputes the class
 * totals and ranks the entries. RankEntries sorts by points and then restores the user's sort. Zip
 * archives of IGC files are matched to entries by id and written beside the competition file, and
 * trailing L records are stripped from files that came from the service.
 */
#include "competition/contest_day.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <optional>

#include "competition/competition_hooks.h"
#include "competition/contest.h"
#include "competition/list_values.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/image_utils.h"
#include "core/log_writer.h"
#include "core/prompt.h"
#include "core/rounding.h"
#include "core/save_file.h"
#include "core/units.h"
#include "planning/task.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"

// One direction is shared by all days and starts ascending. Each SortEntries call overwrites it,
// so the last sort on any day sets the direction every day restores to.
std::atomic<int> TContestDay::FSortDirection{1};

namespace {

// Every user-visible text here is looked up under the "ContestDay" translation context.
QString Tr(const char* text) { return QCoreApplication::translate("ContestDay", text); }

const QString LogFile = QStringLiteral("rp2.log");

// The names and numbers an entry sorts by.
const TPilot* FirstPilotOf(const TcdEntry& e) { return e.contestant ? e.contestant->FirstPilot() : nullptr; }
QString LastNameOf(const TcdEntry& e) {
  const TPilot* p = FirstPilotOf(e);
  return p ? p->LastName : QString();
}
QString CompIdOf(const TcdEntry& e) { return e.contestant ? e.contestant->Glider->CompId : QString(); }
QString DisplayNameOf(const TcdEntry& e) { return e.contestant ? e.contestant->GetName() : QString(); }

// FSortColumn starts at 9, outside this range, so a new day keeps its entries in insertion order
// until a real column is chosen.
bool IsEntrySortColumn(int column) { return column >= 0 && column <= 8; }

// Columns 0 and 1 compare text keys, so they get 0 here. Duration wraps past midnight: start 86000
// and finish 400 give (400 - 86000 + 86400) % 86400 = 800 s. Speed and points compare in
// thousandths, so differences below 0.001 tie.
int64_t NumberKey(const TcdEntry& e, int column) {
  switch (column) {
    case 2: return RoundToInt64(e.scored_start);
    case 3: return RoundToInt64(e.scored_finish);
    case 4: return (RoundToInt64(e.scored_finish) - RoundToInt64(e.scored_start) + 86400) % 86400;
    case 5: return RoundToInt64(e.scored_distance);
    case 6: return Thousandths(e.scored_speed);
    case 7: return Thousandths(e.points);
    case 8: return e.contestant ? Thousandths(e.contestant->points_total) : 0;
    default: return 0;
  }
}

// The entry's id in an archive entry name ("flights/1234.igc"): the text
// between the last separator before the first "." and that ".".
std::optional<int64_t> ArchiveEntryId(const QString& name) {
  // For "flights/1234.igc" the dot is at 12 and the slash at 7, so mid(8, 4) is "1234". With no
  // separator, lastIndexOf gives -1 and the text starts at 0. Ids that are not numbers, or are
  // zero or below, give no id.
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot < 0) return std::nullopt;
  const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/'), dot), name.lastIndexOf(QLatin1Char('\\'), dot));
  int64_t id = 0;
  if (!TryTextToInt(QStringView(name).mid(slash + 1, dot - slash - 1), id) || id <= 0) return std::nullopt;
  return id;
}

bool WriteWhole(const QString& path, const QByteArray& data) {
  // QSaveFile writes beside the target and replaces it only when committed, so a failed write
  // leaves the old file in place.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && CommitWhole(file)) return true;
  WriteLog(LogFile, QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
  return false;
}

}  // namespace

// --- Life

TContestDay::TContestDay() : FDate(DateOf(ContestNow())), FTask(std::make_unique<TTask>()) {
  info = QStringList{QString(), QString(), QString(), QString()};
}

// With a null contest the day keeps every default value and belongs to no class.
TContestDay::TContestDay(TContest* contest) : TContestDay() {
  FClass = contest;
  if (!contest) return;
  TaskFromIGC = contest->TaskFromIGC;
  FTakeoffAlt = contest->TakeoffAlt;
  FScriptIndex = contest->Scripts.DefaultScriptIndex();
  FWarnings.Assign(contest->Warnings());
  excluded_airspaces = contest->ExcludedAirspaceTemplate;
  if (contest->IsHangOrParaglider()) {
    FTask->Setting.Short = true;
    FTask->Setting.GateCount = 1;
  }
}

TContestDay::~TContestDay() = default;

// --- Entries

TcdEntry* TContestDay::GetEntry(int index) const noexcept {
  return index >= 0 && index < Count() ? FEntries[static_cast<size_t>(index)].get() : nullptr;
}

int TContestDay::AddEntry(std::unique_ptr<TcdEntry> entry) {
  if (!entry) return -1;
  // The rank is set before the push: with 3 entries the new one gets rank 4 and index 3.
  entry->rank = Count() + 1;
  FEntries.push_back(std::move(entry));
  return Count() - 1;
}

void TContestDay::DeleteEntry(int index) {
  if (index >= 0 && index < Count()) FEntries.erase(FEntries.begin() + index);
}

void TContestDay::Clear() {
  while (!FEntries.empty()) FEntries.pop_back();
}

TcdEntry* TContestDay::FindEntry(const TContestant* contestant) const noexcept {
  for (const auto& e : FEntries)
    if (e->contestant == contestant) return e.get();
  return nullptr;
}

void TContestDay::SortEntries(int column, int direction) {
  FSortColumn = column;
  // Column and direction are stored even when no sort follows, so RankEntries restores exactly
  // what was asked. SignOf reduces any direction to -1, 0 or 1; with 0, only the tie-breaks order
  // the list.
  FSortDirection = SignOf(direction);
  if (!IsEntrySortColumn(column) || FEntries.size() < 2) return;
  const int dir = FSortDirection;
  const TNameOrder order;
  // The first lambda builds these keys once per entry, and the comparator only reads them.
  struct TKeys {
    std::optional<QCollatorSortKey> text;     // columns 0 and 1
    std::optional<QCollatorSortKey> display;  // column 1
    int64_t number;
    QCollatorSortKey last;
  };
  // Points fall back to speed, distance and (among entries without points)
  // having started, whatever the direction.
  const auto pointsFallback = [](const TcdEntry& a, const TcdEntry& b, int64_t pointsKey) {
    // The negated comparisons put higher speed, then longer distance, first whatever the
    // direction. Among entries with 0 points, the one with calculated_start >= 0 comes before one
    // that never started.
    int r = -CompareValues(Thousandths(a.scored_speed), Thousandths(b.scored_speed));
    if (r == 0) r = -CompareValues(Thousandths(a.scored_distance), Thousandths(b.scored_distance));
    if (r == 0 && pointsKey == 0) r = -CompareValues(a.calculated_start >= 0, b.calculated_start >= 0);
    return r;
  };
  SortByKeys(
      FEntries,
      [&](const TcdEntry& e) {
        TKeys k{std::nullopt, std::nullopt, NumberKey(e, column), order.Key(LastNameOf(e))};
        if (column == 0) k.text = order.Key(CompIdOf(e));
        if (column == 1) {
          // Column 1 sorts by last name, and the full display name breaks ties in ascending order.
          k.text = k.last;
          k.display = order.Key(DisplayNameOf(e));
        }
        return k;
      },
      [&](const TKeys& a, const TcdEntry& ea, const TKeys& b, const TcdEntry& eb) {
        int r = a.text ? SignOf(a.text->compare(*b.text)) : CompareValues(a.number, b.number);
        // Only the primary key follows the direction; every tie-break stays ascending.
        r *= dir;
        if (r == 0 && column == 1) r = SignOf(a.display->compare(*b.display));
        if (r == 0 && column == 7) r = pointsFallback(ea, eb, a.number);
        if (r == 0) r = SignOf(a.last.compare(b.last));
        return r < 0;
      });
}

void TContestDay::RankEntries() {
  // The sort of the list comes back whatever happens in between.
  struct TRestore {
    TContestDay& day;
    int column;
    int direction;
    // The destructor also runs when scoring throws, so the list never stays in points order.
    ~TRestore() { day.SortEntries(column, direction); }
  } restore{*this, FSortColumn, FSortDirection.load()};
  // Descending points put the best entries first and equal points next to each other.
  SortEntries(7, -1);
  int competing = 0;     // non-hors-concours entries so far
  int runRank = 1;       // rank of the current run of equal points
  const TcdEntry* runFirst = nullptr;
  for (const auto& e : FEntries) {
    // Each entry is compared with the first entry of its run. Points 900, 900 and 850 give ranks
    // 1, 1 and 3. If the first 900 is hors concours, the ranks are -1, 1 and 2, because only
    // competing entries advance the count.
    if (!runFirst || !FloatEqual(runFirst->points, e->points)) {
      runFirst = e.get();
      runRank = competing + 1;
    }
    if (e->contestant && e->contestant->not_competing) {
      e->rank = -1;
    } else {
      e->rank = runRank;
      ++competing;
    }
  }
}

// --- Status and texts

void TContestDay::SetStatus(uint8_t status) {
  // There is no final-day check here, so the status can always be changed back, and the class
  // totals follow.
  FStatus = status;
  if (FClass) FClass->ComputeTotals();
}

QString TContestDay::GetStatusText() const {
  switch (FStatus) {
    case dsCanceled: return Tr("Day canceled");
    case dsPreliminary: return Tr("Preliminary results");
    case dsUnofficial: return Tr("Unofficial results");
    case dsFinal: return Tr("Final results");
    case dsPractice: return Tr("Practice day");
    default: return {};
  }
}

int TContestDay::GetDayNumber() const {
  if (!FClass) return 0;
  int practice = 0, tasks = 0;
  // Days are counted in class order. With practice, task, practice, task, the third day returns -2
  // and the fourth returns 2. A day missing from its class returns 0.
  for (int i = 0; i < FClass->Count(); ++i) {
    const TContestDay* day = FClass->GetDay(i);
    const bool isPractice = day->FStatus == dsPractice;
    (isPractice ? practice : tasks)++;
    if (day == this) return isPractice ? -practice : tasks;
  }
  return 0;
}

QString TContestDay::GetTitle() const {
  const int n = GetDayNumber();
  if (n < 0) return Tr("Practice") + QLatin1Char(' ') + QString::number(-n);
  if (n == 0) return {};
  // A canceled day shows its task number even when its task has no points.
  if (FStatus == dsCanceled)
    return Tr("Task") + QLatin1Char(' ') + QString::number(n) + QLatin1String(" (") + Tr("canceled") + QLatin1Char(')');
  if (FTask->Count() == 0) return Tr("No task");
  return Tr("Task") + QLatin1Char(' ') + QString::number(n);
}

QString TContestDay::GetTitleText() const {
  const int n = GetDayNumber();
  if (n < 0) return QStringLiteral("Practice ") + QString::number(-n);
  if (n == 0) return {};
  if (FStatus == dsCanceled) return QStringLiteral("Task ") + QString::number(n) + QStringLiteral(" (canceled)");
  if (FTask->Count() == 0) return QStringLiteral("No task");
  return QStringLiteral("Task ") + QString::number(n);
}

QString TContestDay::GetScriptName() const {
  if (FScriptIndex < 0 || !FClass) return Tr("Unknown script");
  return FClass->Scripts.GetName(FScriptIndex);
}

QString TContestDay::GetTaskImageName() const {
  // Only the last extension is dropped: "summer.cmp" gives "<date code>_summer_tsk.jpg".
  QString name = BareFileName(FClass ? FClass->GetFileName() : QString());
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  return IgcDateCode(FDate) + QLatin1Char('_') + name + QStringLiteral("_tsk.jpg");
}

// --- Scoring inputs

bool TContestDay::RefusedOnFinal(const char* message) const {
  // Only dsFinal refuses. Unofficial and other statuses accept changes.
  if (!IsFinal()) return false;
  PromptTell(TPromptKind::Warning, Tr(message));
  return true;
}

void TContestDay::SetTask(const TTask& task, bool startsFromTask) {
  if (RefusedOnFinal("Task can not be assigned to contest day,\rbecause results are already final.")) return;
  const TTaskContext ctx = TTaskContext::Current();
  if (startsFromTask) {
    FTask->Assign(&task, ctx);
    // If the task brings no start points, the class's start points are used.
    if (FTask->Starts.Count() == 0 && FClass) FTask->Starts.Assign(FClass->StartPoints);
  } else {
    // The day's starts are copied before Assign overwrites them and put back afterwards. Recalc
    // then runs because the starts changed after the task was assigned.
    TStartPoints kept;
    kept.Assign(FTask->Starts);
    FTask->Assign(&task, ctx);
    FTask->Starts.Assign(kept);
    FTask->Recalc(ctx);
  }
  // Penalties, flight files and visibility are kept. Only the results are cleared.
  ResetEntries(false, false, false);
}

void TContestDay::SetScript(int index) {
  if (RefusedOnFinal("Scoring script can not be changed,\rbecause results are already final.")) return;
  // The script runs even when the index is unchanged.
  FScriptIndex = index;
  RunScript();
}

void TContestDay::SetTakeoffAlt(double metres) {
  if (RefusedOnFinal("Takeoff altitude can not be changed,\rbecause results are already final.")) return;
  // An exact comparison: setting the same value resets nothing.
  if (metres == FTakeoffAlt) return;
  FTakeoffAlt = metres;
  ResetEntries(false, false, false);
}

void TContestDay::SetQnh(double hPa) {
  if (RefusedOnFinal("QNH can not be changed,\rbecause results are already final.")) return;
  if (hPa == FQnh) return;
  FQnh = hPa;
  ResetEntries(false, false, false);
}

void TContestDay::SetWarnings(const TCnWarnings& warnings) {
  if (RefusedOnFinal("Warnings can not be modified,\rbecause results are already final.")) return;
  if (FWarnings.Equals(warnings)) return;
  FWarnings.Assign(warnings);
  ResetEntries(false, false, false);
}

void TContestDay::SetDate(TDateTime date) {
  if (RefusedOnFinal("Date of contest day can not be changed,\rbecause results are already final.")) return;
  FDate = date;
  // Re-sorting the days can change this day's number and therefore its title.
  if (FClass) FClass->SortDays();
}

void TContestDay::SetTag(const QString& tag) {
  if (RefusedOnFinal("Contest day tag can not be changed,\rbecause results are already final.")) return;
  FTag = tag;
}

// Used for loading: there is no final-day refusal, no reset and no totals.
void TContestDay::AssignStored(uint8_t status, TDateTime date, double takeoffAlt, double qnh, int scriptIndex) {
  FStatus = status;
  FDate = date;
  FTakeoffAlt = takeoffAlt;
  FQnh = qnh;
  FScriptIndex = scriptIndex;
}

void TContestDay::ResetEntries(bool clearPenalty, bool clearFlightFile, bool showFlight) {
  for (const auto& e : FEntries) {
    // Manual and fixed-points entries keep their results and penalties untouched.
    if (e->status & (TcdEntry::stManual | TcdEntry::stFixedPoints)) continue;
    // Clearing stEvaluated makes the automatic flight search take the entry up again.
    e->status &= static_cast<uint8_t>(~TcdEntry::stEvaluated);
    e->ClearResults();
    if (clearPenalty) e->penalty = 0;
    if (clearFlightFile) e->SetFlightFile(QString());
    if (showFlight) e->igc_public_show = true;
  }
}

void TContestDay::ReevaluateEntries() {
  // The flag is cleared first, so a failing flight does not cause the next run to evaluate again.
  ReevaluateBeforeScoring = false;
  // While this flag is set, RunScript returns at once, so the day is scored once afterwards
  // instead of after every flight.
  FReevaluating = true;
  for (const auto& e : FEntries) {
    if (e->GetFlightFile().isEmpty() || (e->status & TcdEntry::stManual)) continue;
    // updated_at is saved and restored, so evaluating again does not count as an edit.
    const TDateTime modified = e->Header.Modified;
    try {
      // A flight that cannot be loaded leaves the entry as it was read.
      EvaluateEntry(*e, e->GetFlightFile());
    } catch (const std::exception& ex) {
      WriteLog(LogFile, QStringLiteral("Re-evaluation of %1 failed: %2").arg(e->GetFlightFile(), QString::fromUtf8(ex.what())));
    }
    e->Header.Modified = modified;
  }
  FReevaluating = false;
}

void TContestDay::RunScript() {
  if (FReevaluating) return;
  // A final day neither evaluates again nor runs the script. It only ranks.
  if (!IsFinal() && ReevaluateBeforeScoring) ReevaluateEntries();
  if (!IsFinal()) {
    ContestScoring().RunDayScript(*this);
    if (FClass) FClass->ComputeTotals();
  }
  RankEntries();
}

void TContestDay::UpdateTaskPoints() {
  TWpContainer* wps = ActiveWpContainer();
  if (!wps) return;
  const auto update = [wps](TTaskPoint* point) {
    if (!point) return;
    // Points whose name has no waypoint keep their elevation. Turnpoints and start points are both
    // updated.
    if (const TWp* wp = wps->FindByName(point->Name)) point->Elev = wp->Elev;
  };
  for (int i = 0; i < FTask->Count(); ++i) update(FTask->GetTaskPoint(i));
  for (int i = 0; i < FTask->Starts.Count(); ++i) update(FTask->Starts.GetStart(i));
}

// --- Flights fetched as an archive

QString TContestDay::ArchiveTarget(const QString& folder, const TcdEntry& entry, bool fromService) const {
  const QString stored = entry.GetFlightFile();
  // Backslashes become "/", so names stored on Windows split the same way.
  const QString name = QString(stored).replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (fromService)
    return JoinPlainFileName(folder + QStringLiteral("/Original IGC Files from Ridgepost"), BareFileName(name));
  // A stored name is relative to the competition folder; one that would
  // leave it (absolute, "..", odd parts) is reduced to its file name.
  QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // "./flights/a.igc" becomes "flights/a.igc" and stays under the folder as
  // "<folder>/flights/a.igc".
  parts.removeAll(QStringLiteral("."));
  const bool stays = !IsFullPath(stored) && !name.startsWith(QLatin1Char('/')) && !parts.isEmpty() &&
                     std::all_of(parts.begin(), parts.end(), IsPlainFileName);
  if (!stays) return JoinPlainFileName(folder, BareFileName(name));
  return folder + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

bool TContestDay::ImportFlightArchive(QIODevice& zipStream, bool fromService) {
  const QString container = FClass ? FClass->GetFileName() : QString();
  // The target folder is derived from the competition file, so an unsaved competition imports
  // nothing.
  if (container.isEmpty()) {
    WriteLog(LogFile, QStringLiteral("ImportFlightArchive: the competition has no file"));
    return false;
  }
  const QString folder = QFileInfo(container).absolutePath();
  TZipEntryList files;
  try {
    // Only EAppError from unzipping is caught, and it is logged.
    files = UnzipStreamToList(zipStream);
  } catch (const EAppError& e) {
    WriteLog(LogFile, QStringLiteral("ImportFlightArchive: ") + e.Message());
    return false;
  }
  // Only the last file written decides the result; earlier failures do not change it.
  bool lastExists = false;
  for (const TZipEntry& file : files) {
    // The extension check ignores case, so ".IGC" also matches.
    if (!file.Name.toLower().endsWith(QLatin1String(".igc"))) continue;
    const std::optional<int64_t> id = ArchiveEntryId(file.Name);
    const auto entry = std::find_if(FEntries.begin(), FEntries.end(),
                                    [&](const auto& e) { return id && e->Header.Id == *id; });
    if (entry == FEntries.end()) continue;
    const QString target = ArchiveTarget(folder, **entry, fromService);
    if (target.isEmpty()) {
      WriteLog(LogFile, QStringLiteral("ImportFlightArchive: no place for ") + file.Name);
      continue;
    }
    // Missing subfolders are created first. A failed write only skips this file, after WriteWhole
    // has logged it.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !WriteWhole(target, file.Data)) continue;
    lastExists = QFileInfo::exists(target);
    if (lastExists && fromService) StripOwnLRecords(target);
  }
  return lastExists;
}

bool TContestDay::StripOwnLRecords(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    WriteLog(LogFile, QStringLiteral("Cannot read %1: %2").arg(fileName, file.errorString()));
    return false;
  }
  // The whole file is read into memory and the file is closed before any write.
  const QByteArray data = file.readAll();
  file.close();
  // Lines end with CR LF, LF or CR; a last line break opens no line.
  std::vector<std::pair<qsizetype, qsizetype>> lines;  // start, length
  // "A\r\nLQZ::x\n" gives the lines (0, 1) and (3, 6); the final "\n" opens no line.
  for (qsizetype pos = 0; pos < data.size();) {
    qsizetype end = pos;
    while (end < data.size() && data[end] != '\r' && data[end] != '\n') ++end;
    lines.emplace_back(pos, end - pos);
    pos = end;
    if (pos < data.size() && data[pos] == '\r') ++pos;
    if (pos < data.size() && data[pos] == '\n') ++pos;
  }
  qsizetype cut = data.size();
  // Scanning from the end, in that example "LQZ::x" moves the cut to 3 and "A" stops the scan, so
  // "A\r\n" is kept with its line break.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const QByteArrayView text(data.constData() + line->first, line->second);
    if (!text.startsWith("LQZ::") && !text.startsWith("LVOLANTIS")) break;
    cut = line->first;
  }
  // When nothing is stripped, the file is not rewritten and the result is true.
  return cut == data.size() || WriteWhole(fileName, data.left(cut));
}
