// The load and save dispatch over every waypoint file format, the export
// limits of each format, and the hooks the formats take from the program.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <unordered_map>

#include "core/app_error.h"
#include "core/file_types.h"
#include "core/log_writer.h"
#include "core/setting.h"
#include "planning/qzp_json.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "planning/wp_file_hooks.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("WpContainer", text); }

std::function<void(const TWpFileOptions&)>& OptionsChanged() {
  static std::function<void(const TWpFileOptions&)> changed;
  return changed;
}
TWpContainer*& MainSlot() {
  static TWpContainer* wps = nullptr;
  return wps;
}
ISaveWpRteDialog*& DialogSlot() {
  static ISaveWpRteDialog* dialog = nullptr;
  return dialog;
}
std::function<QDateTime()>& ClockSlot() {
  static std::function<QDateTime()> clock;
  return clock;
}

constexpr int32_t Unlimited = 2147483647;

struct TLimits {
  int code;
  int32_t waypoints, tasks, nameLength;
  bool upperCase, useCode;
};
constexpr TLimits kLimits[] = {
    {wfkQzp, Unlimited, Unlimited, Unlimited, false, false},
    {wfkQzpWrite, Unlimited, Unlimited, Unlimited, false, false},
    {wfkDa4, 600, 100, 8, true, false},
    {wfkAtt12000, 100, 100, 8, true, false},
    {wfkAtt12300, 100, 100, 8, true, false},
    {wfkAtt12400, 100, 100, 8, true, false},
    {wfkDat, 250, 0, 12, false, false},
    {wfkWpz, Unlimited, 8, 12, false, false},
    {wfkDbt, 500, 20, 6, true, true},
    {wfkNdb, 600, 0, 7, false, true},
    {wfkCdb, 6000, 10, 16, false, true},
    {wfkWht, Unlimited, 0, 12, false, false},
    {wfkGrw, 200, 0, 16, false, false},
    {wfkDatTsk, Unlimited, 26, 12, false, false},
    {wfkQzpx, Unlimited, Unlimited, Unlimited, false, false},
};

}  // namespace

TWpFileOptions WpFileOptionsFrom(const TSettingValues& s) {
  TWpFileOptions o;
  o.LatLonFormat = s.LatLonFormat;
  o.ShowSelector = s.WpShowSelector;
  o.Folder = s.WpFolder;
  o.IlecDesc = s.Ilec.Desc;
  o.IlecUtc = s.Ilec.Utc;
  o.IlecMag = s.Ilec.Mag;
  return o;
}

void StoreWpFileOptions(const TWpFileOptions& o, TSettingValues& s) {
  s.WpFolder = o.Folder;
  s.Ilec.Desc = o.IlecDesc;
  s.Ilec.Utc = o.IlecUtc;
  s.Ilec.Mag = o.IlecMag;
}

TWpFileOptions& WpFileOptions() noexcept {
  static TWpFileOptions options;
  return options;
}
void SetWpFileOptionsChanged(std::function<void(const TWpFileOptions&)> changed) {
  OptionsChanged() = std::move(changed);
}
void NotifyWpFileOptionsChanged() {
  if (OptionsChanged()) OptionsChanged()(WpFileOptions());
}
TWpContainer* MainWpContainer() noexcept { return MainSlot(); }
void SetMainWpContainer(TWpContainer* wps) noexcept { MainSlot() = wps; }
ISaveWpRteDialog* CurrentSaveWpRteDialog() noexcept { return DialogSlot(); }
ISaveWpRteDialog* SetSaveWpRteDialog(ISaveWpRteDialog* dialog) noexcept {
  ISaveWpRteDialog* old = DialogSlot();
  DialogSlot() = dialog;
  return old;
}
QDateTime WpFileNowUtc() { return ClockSlot() ? ClockSlot()() : QDateTime::currentDateTimeUtc(); }
void SetWpFileClock(std::function<QDateTime()> nowUtc) { ClockSlot() = std::move(nowUtc); }

bool TWpContainer::ExportLimits(int code) {
  const auto it = std::find_if(std::begin(kLimits), std::end(kLimits), [code](const TLimits& l) { return l.code == code; });
  if (it == std::end(kLimits)) return false;
  FileFormat.MaxWaypoints = it->waypoints;
  FileFormat.MaxTasks = it->tasks;
  FileFormat.MaxNameLength = it->nameLength;
  FileFormat.UpperCaseOnly = it->upperCase;
  FileFormat.UseCodeAsName = it->useCode;
  if (SelectedCount() > FileFormat.MaxWaypoints) return true;
  return FRteContainer && FRteContainer->SelectedCount() > FileFormat.MaxTasks;
}

void TWpContainer::AfterLoad() {
  UpdateHome();
  if (FRteContainer) FRteContainer->RefreshAll();
  Progress(0, QString());
}

namespace {

// Every waypoint file format: its reader and its writer.
struct TWpFormat {
  int code;
  void (*load)(TWpContainer& wps, const QString& fileName, TDuplicateMode& mode);
  void (*save)(TWpContainer& wps, const QString& fileName);
};
constexpr TWpFormat kWpFormats[] = {
    {wfkQzp, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadQzp(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveQzp(f); }},
    {wfkQzpWrite, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadQzp(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveQzpAnsi(f); }},
    {wfkDa4, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadDA4(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveDA4(f); }},
    {wfkAtt12000, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadAttLX400(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveAttLX400(f); }},
    {wfkAtt12300, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadAttLX4000(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveAttLX4000(f); }},
    {wfkAtt12400, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadAttV6(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveAttV6(f); }},
    {wfkDat, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadCambridgeDat(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveCambridgeDat(f); }},
    {wfkWpz, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadWpz(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveWpz(f); }},
    {wfkDbt, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadDbt(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveDbt(f); }},
    {wfkNdb, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadIlec(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveIlec(f); }},
    {wfkCdb, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadCdb(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveCdb(f); }},
    {wfkWht, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadWht(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveWht(f); }},
    {wfkGrw, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadGrw(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveGrw(f); }},
    {wfkDatTsk, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadWinPilotDat(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveWinPilot(f); }},
    {wfkGpx, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadGpx(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveGpx(f); }},
    {wfkQzpx, [](TWpContainer& w, const QString& f, TDuplicateMode& m) { w.LoadQzpx(f, m); },
     [](TWpContainer& w, const QString& f) { w.SaveQzpx(f); }},
    {wfkJson, [](TWpContainer& w, const QString& f, TDuplicateMode&) { TQzpJSON::LoadFromFile(w, f); },
     [](TWpContainer& w, const QString& f) {
       if (!TQzpJSON::SaveToFile(w, f)) throw EAppError(Tr("Cannot write file \"%1\"").arg(f));
     }},
};

const TWpFormat* WpFormat(int code) {
  for (const TWpFormat& f : kWpFormats)
    if (f.code == code) return &f;
  return nullptr;
}

}  // namespace

QString SkippedLinesText(int lines, const QString& fileName) {
  return Tr("%1 lines of %2 could not be read").arg(lines).arg(QFileInfo(fileName).fileName());
}

bool TWpContainer::LoadFromFile(const QString& fileName, TDuplicateMode mode) {
  if (!QFileInfo(fileName).isFile()) return false;
  const int code = GetWpFileType(fileName) & 0x7FFFFFFF;
  const int skippedBefore = FSkippedLines;
  FLastLoadSkipped = 0;
  try {
    // A file of no known kind reads nothing.
    if (const TWpFormat* format = WpFormat(code)) format->load(*this, fileName, mode);
  } catch (...) {
    AfterLoad();
    throw;
  }
  AfterLoad();
  FLastLoadSkipped = FSkippedLines - skippedBefore;
  if (FLastLoadSkipped > 0) WriteLog(QStringLiteral("error.log"), SkippedLinesText(FLastLoadSkipped, fileName));
  return true;
}

void TWpContainer::WriteFormat(int code, const QString& fileName, bool withTasks) {
  const TWpFormat* format = WpFormat(code);
  if (!format) throw EAppError(Tr("Unknown waypoint format"));
  // The user's order and sort as they are: writers that sort by name give it back.
  const int sortKind = FSortKind;
  const int sortDirection = SortDirection();
  std::vector<TWp*> order;
  order.reserve(FItems.size());
  for (const auto& w : FItems) order.push_back(w.get());
  TRteContainer* const rtes = FRteContainer;
  if (!withTasks) FRteContainer = nullptr;
  const auto restore = [&] {
    FRteContainer = rtes;
    if (order.size() == FItems.size()) {
      std::unordered_map<TWp*, size_t> at;
      for (size_t i = 0; i < FItems.size(); ++i) at.emplace(FItems[i].get(), i);
      const bool same = at.size() == order.size() &&
                        std::all_of(order.begin(), order.end(), [&](TWp* w) { return at.count(w) != 0; });
      if (same) {
        std::vector<std::unique_ptr<TWp>> items;
        items.reserve(order.size());
        for (TWp* w : order) items.push_back(std::move(FItems[at[w]]));
        FItems = std::move(items);
      }
    }
    FSortKind = static_cast<uint8_t>(sortKind);
    SortDirection() = sortDirection;
    MarkIndexDirty();
  };
  try {
    format->save(*this, fileName);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

namespace {

// The selection of waypoints and routes, given back after a save or a check
// that had to select everything.
struct TSavedSelection {
  std::vector<TWp*> wps;
  std::vector<TRte*> rtes;
};

TSavedSelection SelectEverything(TWpContainer& wps) {
  TSavedSelection saved;
  TRteContainer* rtes = wps.RteContainer();
  for (int i = 0; i < wps.Count(); ++i)
    if (wps.GetWp(i)->Selected) saved.wps.push_back(wps.GetWp(i));
  if (rtes)
    for (int i = 0; i < rtes->Count(); ++i)
      if (rtes->GetRte(i)->Selected()) saved.rtes.push_back(rtes->GetRte(i));
  wps.SelectAll();
  if (rtes) rtes->SelectAll();
  return saved;
}

void RestoreSelection(TWpContainer& wps, const TSavedSelection& saved) {
  TRteContainer* rtes = wps.RteContainer();
  wps.UnselectAll();
  for (TWp* w : saved.wps) w->Selected = true;
  if (rtes) {
    for (int i = 0; i < rtes->Count(); ++i) rtes->GetRte(i)->SetSelected(false);
    for (TRte* r : saved.rtes) r->SetSelected(true);
  }
}

}  // namespace

void TWpContainer::SaveToFile(const QString& fileName, int code, bool withTasks, bool dialogAllowed) {
  if (!WpFormat(code)) throw EAppError(Tr("Unknown waypoint format"));
  const bool exceeded = ExportLimits(code);
  const bool isMain = MainWpContainer() == this;
  std::optional<TSavedSelection> saved;
  if (dialogAllowed && isMain && (exceeded || WpFileOptions().ShowSelector) && CurrentSaveWpRteDialog()) {
    if (!CurrentSaveWpRteDialog()->Choose(*this, code)) return;
  } else if (!isMain) {
    // Another file's save writes all of it; the user's selection comes back afterwards.
    saved = SelectEverything(*this);
  }
  const QString name = ChangeWpFileExt(fileName, code);
  const auto restore = [&] {
    if (saved) RestoreSelection(*this, *saved);
    if (WpFileOptions().Folder.isEmpty()) {
      WpFileOptions().Folder = QFileInfo(name).absolutePath();
      NotifyWpFileOptionsChanged();
    }
  };
  try {
    WriteFormat(code, name, withTasks);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// --- What a format would leave out

namespace {

constexpr double kMatchRad = 0.0005 * std::numbers::pi / 180;  // further apart than any format rounds

struct TFieldCheck {
  const char* singular;
  const char* plural;
  bool (*lost)(const TWp& had, const TWp& back);
};
bool TextLost(const QString& had, const QString& back) { return !had.trimmed().isEmpty() && had.trimmed() != back.trimmed(); }
bool ValueLost(double had, double back, double tolerance) { return had != 0 && !(std::fabs(had - back) <= tolerance); }
const TFieldCheck kFieldChecks[] = {
    {"name", "names", [](const TWp& h, const TWp& b) { return TextLost(h.Name, b.Name); }},
    {"code", "codes", [](const TWp& h, const TWp& b) { return TextLost(h.Code, b.Code); }},
    {"country", "countries", [](const TWp& h, const TWp& b) { return TextLost(h.Country, b.Country); }},
    {"style", "styles", [](const TWp& h, const TWp& b) { return h.Style > wsWaypoint && h.Style != b.Style; }},
    {"elevation", "elevations", [](const TWp& h, const TWp& b) { return ValueLost(h.Elev, b.Elev, 1); }},
    {"runway direction", "runway directions",
     [](const TWp& h, const TWp& b) { return h.IsLandable() && ValueLost(h.RwDir, b.RwDir, 5.01 * std::numbers::pi / 180); }},
    {"runway length", "runway lengths",
     [](const TWp& h, const TWp& b) { return h.IsLandable() && ValueLost(h.RwLen, b.RwLen, 1); }},
    {"runway width", "runway widths",
     [](const TWp& h, const TWp& b) { return h.IsLandable() && ValueLost(h.RwWidth, b.RwWidth, 0.5); }},
    {"frequency", "frequencies", [](const TWp& h, const TWp& b) { return TextLost(h.Freq, b.Freq); }},
    {"description", "descriptions", [](const TWp& h, const TWp& b) { return TextLost(h.Description, b.Description); }},
    {"user data", "user data", [](const TWp& h, const TWp& b) { return TextLost(h.UserData, b.UserData); }},
    {"pictures", "pictures",
     [](const TWp& h, const TWp& b) { return TextLost(h.ExportedPics.isEmpty() ? h.Pics : h.ExportedPics, b.Pics); }},
};

// The waypoint read back that stands for each written one (nullptr: none), by position.
std::vector<const TWp*> MatchByPosition(const std::vector<TWp*>& had, const TWpContainer& back) {
  std::vector<int> byLat(static_cast<size_t>(back.Count()));
  for (int i = 0; i < back.Count(); ++i) byLat[static_cast<size_t>(i)] = i;
  std::stable_sort(byLat.begin(), byLat.end(), [&](int a, int b) { return back.GetWp(a)->Lat < back.GetWp(b)->Lat; });
  std::vector<bool> taken(byLat.size(), false);
  std::vector<const TWp*> match;
  match.reserve(had.size());
  for (const TWp* h : had) {
    auto it = std::lower_bound(byLat.begin(), byLat.end(), h->Lat - kMatchRad,
                               [&](int i, double lat) { return back.GetWp(i)->Lat < lat; });
    int best = -1;
    double bestD = kMatchRad;
    for (; it != byLat.end() && back.GetWp(*it)->Lat <= h->Lat + kMatchRad; ++it) {
      if (taken[static_cast<size_t>(*it)]) continue;
      const TWp* b = back.GetWp(*it);
      const double d = std::max(std::fabs(b->Lat - h->Lat), std::fabs(b->Lon - h->Lon));
      // Among equally near points the first of the same name (a route's copies of a point come later).
      const bool sameName = b->Name == h->Name;
      if (d < bestD || (d == bestD && (best < 0 || (sameName && back.GetWp(best)->Name != h->Name)))) {
        bestD = d;
        best = *it;
      }
    }
    if (best >= 0) taken[static_cast<size_t>(best)] = true;
    match.push_back(best >= 0 ? back.GetWp(best) : nullptr);
  }
  return match;
}

QString Counted(int n, const char* singular, const char* plural) {
  return n == 1 ? Tr(singular) : Tr(plural).arg(n);
}

QString JoinAnd(const QStringList& parts) {
  if (parts.size() < 2) return parts.value(0);
  return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + Tr(" and ") + parts.last();
}

}  // namespace

bool TWpSaveLoss::Any() const noexcept {
  return CommentLines > 0 || UnreadLines > 0 || Waypoints > 0 || Tasks > 0 || ChangedWaypoints > 0;
}

QString TWpSaveLoss::Text() const {
  QStringList parts;
  if (CommentLines > 0) parts << Counted(CommentLines, "1 comment line", "%1 comment lines");
  if (UnreadLines > 0) parts << Counted(UnreadLines, "1 line that could not be read", "%1 lines that could not be read");
  if (Waypoints > 0) parts << Counted(Waypoints, "1 waypoint", "%1 waypoints");
  if (Tasks > 0) parts << Counted(Tasks, "1 task", "%1 tasks");
  if (ChangedWaypoints > 0 && !Fields.isEmpty())
    parts << Tr("the %1 of %2").arg(JoinAnd(Fields), Counted(ChangedWaypoints, "1 waypoint", "%1 waypoints"));
  return JoinAnd(parts);
}

TWpSaveLoss TWpContainer::SaveLoss(int code, bool replacesFile) {
  TWpSaveLoss loss;
  if (replacesFile) {
    loss.UnreadLines = FSkippedLines;
    if (!WpFormatWritesComments(code)) loss.CommentLines = static_cast<int>(FComments.size());
  }
  // The zipped file carries the text file; its pictures are not unpacked for the check.
  const int checked = code == wfkQzpx ? wfkQzp : code;
  if (!WpFormat(checked)) return loss;

  // Written as the save will write it, into a folder of its own, and read back.
  std::optional<TSavedSelection> saved;
  if (MainWpContainer() != this) saved = SelectEverything(*this);
  const TFileFormat limits = FileFormat;
  ExportLimits(checked);
  const std::vector<TWp*> had = WrittenWps();
  int tasks = 0;
  for (const TRte* r : WrittenRtes()) tasks += r->Count() > 3;
  TWpContainer back;
  TRteContainer backRtes(&back);
  back.ReadsFileOptions = false;
  bool read = false;
  try {
    QTemporaryDir dir;
    if (!dir.isValid()) throw EAppError(Tr("No folder for the check of the format"));
    const QString name = ChangeWpFileExt(dir.filePath(QStringLiteral("check")), checked);
    WriteFormat(checked, name, true);
    TDuplicateMode mode = dmAddAll;
    WpFormat(checked)->load(back, name, mode);
    read = true;
  } catch (const EAppError& e) {
    // The save itself will meet the same error and report it.
    WriteLog(QStringLiteral("error.log"), e.Message());
  }
  if (saved) RestoreSelection(*this, *saved);
  FileFormat = limits;
  if (!read) return loss;

  loss.Tasks = std::max(0, tasks - backRtes.Count());
  std::vector<bool> fieldLost(std::size(kFieldChecks), false);
  const std::vector<const TWp*> match = MatchByPosition(had, back);
  for (size_t i = 0; i < had.size(); ++i) {
    if (!match[i]) {
      ++loss.Waypoints;
      continue;
    }
    bool changed = false;
    for (size_t f = 0; f < std::size(kFieldChecks); ++f)
      if (kFieldChecks[f].lost(*had[i], *match[i])) fieldLost[f] = changed = true;
    loss.ChangedWaypoints += changed;
  }
  for (size_t f = 0; f < std::size(kFieldChecks); ++f)
    if (fieldLost[f]) loss.Fields << Tr(loss.ChangedWaypoints == 1 ? kFieldChecks[f].singular : kFieldChecks[f].plural);
  return loss;
}

std::vector<TWp*> TWpContainer::WrittenWps() const {
  std::vector<TWp*> out;
  const bool any = SelectedCount() > 0;
  for (const auto& w : FItems)
    if (!any || w->Selected) out.push_back(w.get());
  return out;
}

std::vector<TRte*> TWpContainer::WrittenRtes() const {
  std::vector<TRte*> out;
  if (!FRteContainer) return out;
  const bool any = FRteContainer->SelectedCount() > 0;
  for (int i = 0; i < FRteContainer->Count(); ++i)
    if (!any || FRteContainer->GetRte(i)->Selected()) out.push_back(FRteContainer->GetRte(i));
  return out;
}

TWp* TWpContainer::FindWpByNumber(int n) const noexcept {
  for (const auto& w : FItems)
    if (w->Number == n) return w.get();
  return nullptr;
}
