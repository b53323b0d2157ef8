// The load and save dispatch over every waypoint file format, the export
// limits of each format, and the hooks the formats take from the program.
#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <unordered_map>

#include "core/app_error.h"
#include "core/file_types.h"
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

// The selection of waypoints and routes, given back after a save that had
// to select everything.
struct TSelection {
  std::vector<TWp*> wps;
  std::vector<TRte*> rtes;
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

bool TWpContainer::LoadFromFile(const QString& fileName, TDuplicateMode mode) {
  if (!QFileInfo(fileName).isFile()) return false;
  const int code = GetWpFileType(fileName) & 0x7FFFFFFF;
  try {
    switch (code) {
      case wfkQzp: case wfkQzpWrite: LoadQzp(fileName, mode); break;
      case wfkDa4: LoadDA4(fileName, mode); break;
      case wfkAtt12000: LoadAttLX400(fileName, mode); break;
      case wfkAtt12300: LoadAttLX4000(fileName, mode); break;
      case wfkAtt12400: LoadAttV6(fileName, mode); break;
      case wfkDat: LoadCambridgeDat(fileName, mode); break;
      case wfkWpz: LoadWpz(fileName, mode); break;
      case wfkDbt: LoadDbt(fileName, mode); break;
      case wfkNdb: LoadIlec(fileName, mode); break;
      case wfkCdb: LoadCdb(fileName, mode); break;
      case wfkWht: LoadWht(fileName, mode); break;
      case wfkGrw: LoadGrw(fileName, mode); break;
      case wfkDatTsk: LoadWinPilotDat(fileName, mode); break;
      case wfkGpx: LoadGpx(fileName, mode); break;
      case wfkQzpx: LoadQzpx(fileName, mode); break;
      case wfkJson: TQzpJSON::LoadFromFile(*this, fileName); break;
      default: break;  // not a waypoint file: nothing to read
    }
  } catch (...) {
    AfterLoad();
    throw;
  }
  AfterLoad();
  return true;
}

void TWpContainer::SaveToFile(const QString& fileName, int code, bool withTasks, bool dialogAllowed) {
  if (code < wfkQzp || code > wfkJson) throw EAppError(Tr("Unknown waypoint format"));
  // The user's order and sort as they are: writers that sort by name give it back.
  const int sortKind = FSortKind;
  const int sortDirection = SortDirection();
  std::vector<TWp*> order;
  order.reserve(FItems.size());
  for (const auto& w : FItems) order.push_back(w.get());
  TRteContainer* const rtes = FRteContainer;

  const bool exceeded = ExportLimits(code);
  const bool isMain = MainWpContainer() == this;
  std::unique_ptr<TSelection> saved;
  if (dialogAllowed && isMain && (exceeded || WpFileOptions().ShowSelector) && CurrentSaveWpRteDialog()) {
    if (!CurrentSaveWpRteDialog()->Choose(*this, code)) return;
  } else if (!isMain) {
    // Another file's save writes all of it; the user's selection comes back afterwards.
    saved = std::make_unique<TSelection>();
    for (const auto& w : FItems)
      if (w->Selected) saved->wps.push_back(w.get());
    if (rtes)
      for (int i = 0; i < rtes->Count(); ++i)
        if (rtes->GetRte(i)->Selected()) saved->rtes.push_back(rtes->GetRte(i));
    SelectAll();
    if (rtes) rtes->SelectAll();
  }
  const QString name = ChangeWpFileExt(fileName, code);
  if (!withTasks && rtes) FRteContainer = nullptr;

  const auto restore = [&] {
    FRteContainer = rtes;
    if (saved) {
      UnselectAll();
      for (TWp* w : saved->wps) w->Selected = true;
      if (rtes) {
        for (int i = 0; i < rtes->Count(); ++i) rtes->GetRte(i)->SetSelected(false);
        for (TRte* r : saved->rtes) r->SetSelected(true);
      }
    }
    if (WpFileOptions().Folder.isEmpty()) {
      WpFileOptions().Folder = QFileInfo(name).absolutePath();
      NotifyWpFileOptionsChanged();
    }
    // Back to the list as it was, and to the sort the user chose.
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
    switch (code) {
      case wfkQzp: SaveQzp(name); break;
      case wfkQzpWrite: SaveQzpAnsi(name); break;
      case wfkDa4: SaveDA4(name); break;
      case wfkAtt12000: SaveAttLX400(name); break;
      case wfkAtt12300: SaveAttLX4000(name); break;
      case wfkAtt12400: SaveAttV6(name); break;
      case wfkDat: SaveCambridgeDat(name); break;
      case wfkWpz: SaveWpz(name); break;
      case wfkDbt: SaveDbt(name); break;
      case wfkNdb: SaveIlec(name); break;
      case wfkCdb: SaveCdb(name); break;
      case wfkWht: SaveWht(name); break;
      case wfkGrw: SaveGrw(name); break;
      case wfkDatTsk: SaveWinPilot(name); break;
      case wfkGpx: SaveGpx(name); break;
      case wfkQzpx: SaveQzpx(name); break;
      case wfkJson:
        if (!TQzpJSON::SaveToFile(*this, name))
          throw EAppError(Tr("Cannot write file \"%1\"").arg(name));
        break;
      default: break;
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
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
