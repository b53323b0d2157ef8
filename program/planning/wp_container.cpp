#include "planning/wp_container.h"

#include <QCollator>
#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <numbers>

#include "core/distance.h"
#include "core/prompt.h"
#include "core/text_utils.h"
#include "planning/planning_settings.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/wp_events.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("WpContainer", text); }

// A waypoint of the same name this close is the same waypoint.
constexpr double SameWpLimitRad = 10000 / EarthRadiusM;
// A waypoint this close to another is asked about.
constexpr double CloseWpLimitRad = 1000 / EarthRadiusM;
constexpr double HalfPi = std::numbers::pi / 2;

int Sign(double v) noexcept { return v > 0 ? 1 : v < 0 ? -1 : 0; }
int RoundDiff(double d) noexcept {
  return static_cast<int>(std::clamp(std::nearbyint(d), -2147483647.0, 2147483647.0));
}

QString DoubleAmpersands(QString s) { return s.replace(QLatin1Char('&'), QLatin1String("&&")); }

bool IsAllowedText(const QString& text, const QString& allowed) {
  return std::all_of(text.begin(), text.end(), [&](QChar c) { return allowed.contains(c); });
}

}  // namespace

int& TWpContainer::SortDirection() noexcept {
  static int direction = 1;
  return direction;
}

TWpContainer::TWpContainer() : LabelBitmap(500, 100, QImage::Format_ARGB32_Premultiplied) {
  LabelBitmap.fill(Qt::transparent);
}

TWpContainer::~TWpContainer() {
  if (FRteContainer) {
    FRteContainer->Clear();
    if (FRteContainer->WpContainer() == this) FRteContainer->Unlink();
    FRteContainer = nullptr;
  }
}

TWp* TWpContainer::GetWp(int i) const noexcept {
  return i >= 0 && i < Count() ? FItems[static_cast<size_t>(i)].get() : nullptr;
}

int TWpContainer::IndexOf(const TWp* wp) const noexcept {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)].get() == wp) return i;
  return -1;
}

void TWpContainer::SetRteContainer(TRteContainer* rtes) {
  if (FRteContainer && FRteContainer != rtes && FRteContainer->WpContainer() == this) {
    FRteContainer->Clear();
    FRteContainer->Unlink();
  }
  FRteContainer = rtes;
  if (rtes && rtes->WpContainer() != this) rtes->SetWpContainer(this);
}

void TWpContainer::Progress(int percent, const QString& text) {
  if (OnProgress) OnProgress(this, percent, text);
}

void TWpContainer::Clear() {
  if (FRteContainer) FRteContainer->Clear();
  for (int i = Count() - 1; i >= 0; --i) Delete(i);
  FHome = nullptr;
  FAddedCount = 0;
  FSkippedLines = 0;
  FLastLoadSkipped = 0;
  FComments.clear();
}

void TWpContainer::ForgetLeftOutLines(int code) {
  FSkippedLines = 0;
  if (!WpFormatWritesComments(code)) FComments.clear();
}

void TWpContainer::Delete(int i) {
  TWp* wp = GetWp(i);
  if (!wp) return;
  MarkIndexDirty();
  if (FHome == wp) FHome = nullptr;
  // Routes never keep a pointer to a freed waypoint.
  if (FRteContainer && wp->TaskUseCount > 0) FRteContainer->ForgetWp(wp);
  FItems.erase(FItems.begin() + i);
  Changed();
}

TWp* TWpContainer::AddWp(std::unique_ptr<TWp> cand, TDuplicateMode& mode) {
  if (!cand) return nullptr;
  TWp* close = nullptr;
  if (mode != dmAddAll) {
    cand->Name = cand->Name.trimmed();
    if (!(cand->Lat >= -HalfPi && cand->Lat <= HalfPi) || !(cand->Lon >= -std::numbers::pi && cand->Lon <= std::numbers::pi) ||
        cand->Name.isEmpty() || cand->Name == QLatin1String("???"))
      return nullptr;
    if (mode != dmYesToAll) {
      const TFastDistance fd(cand->Lat, cand->Lat);
      for (const auto& wp : FItems) {
        // The latitude difference never exceeds the distance: waypoints
        // further north or south than the larger limit need no distance.
        if (std::fabs(wp->Lat - cand->Lat) >= SameWpLimitRad) continue;
        const double d = fd.Angle(cand->Lat, cand->Lon, wp->Lat, wp->Lon);
        if (d < SameWpLimitRad && wp->Name.compare(cand->Name, Qt::CaseInsensitive) == 0) {
          if (mode == dmNoOnce) mode = dmAsk;
          return wp.get();
        }
        if (d < CloseWpLimitRad) close = wp.get();
      }
      if ((mode == dmAsk || mode == dmNoOnce) && close) {
        const int answer = PromptAsk(
            TPromptKind::Confirmation,
            Tr("Waypoint %1 is close to %2\rDo you want to add it?").arg(cand->Name, close->Name),
            pbYes | pbNo | pbNoToAll | pbYesToAll);
        mode = answer == mrYes || answer == mrNo || answer == mrNoToAll || answer == mrYesToAll
                   ? static_cast<TDuplicateMode>(answer)
                   : static_cast<TDuplicateMode>(dmNoOnce);
      }
    }
  }
  const bool add = mode == dmAddAll || mode == dmAsk || mode == dmYesToAll || (mode == dmNoToAll && !close);
  TWp* result = close;
  if (add) {
    if (FilterOnAdd && !PassesFilter(*cand)) {
      result = nullptr;
    } else {
      MarkIndexDirty();
      cand->Owner = this;
      result = cand.get();
      FItems.push_back(std::move(cand));
      Changed();
      ++FAddedCount;
    }
  }
  if (mode == dmNoOnce) mode = dmAsk;
  return result;
}

TWp* TWpContainer::AddCopy(const TWp& src, TDuplicateMode& mode, bool& added) {
  auto wp = std::make_unique<TWp>();
  wp->AssignPointData(src);
  const TWp* candidate = wp.get();
  TWp* result = AddWp(std::move(wp), mode);
  added = result && result == candidate;
  return result;
}

void TWpContainer::CopyFrom(TWpContainer& other, bool append) {
  TDuplicateMode mode = dmAsk;
  if (!append) {
    Clear();
    mode = dmAddAll;
  }
  const int n = other.Count();
  const int step = n < 51 ? 1 : n / 50;
  for (int i = 0; i < n; ++i) {
    if (i % step == 0) Progress(i * 50 / n, QString());
    bool added = false;
    AddCopy(*other.GetWp(i), mode, added);
  }
  UpdateHome();
  TRteContainer* mine = FRteContainer;
  TRteContainer* theirs = other.RteContainer();
  if (mine && theirs) {
    const int rn = theirs->Count();
    for (int i = 0; i < rn; ++i) {
      Progress(50 + i * 50 / rn, QString());
      TTask task;
      theirs->GetTask(i, &task, false);
      const int k = mine->Add(std::make_unique<TRte>(mine, 0));
      mine->SetTask(k, &task, false);
      mine->GetRte(k)->SetSelected(theirs->GetRte(i)->Selected());
    }
  }
  Progress(0, QString());
}

void TWpContainer::RebuildNameIndex() {
  FNameIndex.clear();
  FNameIndex.reserve(FItems.size());
  for (int i = 0; i < Count(); ++i) FNameIndex.push_back({FItems[static_cast<size_t>(i)]->Name.toUpper(), i});
  // Equal names stay in list order, so a look-up finds the first of them.
  std::sort(FNameIndex.begin(), FNameIndex.end(), [](const TNameKey& a, const TNameKey& b) {
    const int c = a.upper.compare(b.upper);
    return c != 0 ? c < 0 : a.index < b.index;
  });
  FNameIndexDirty = false;
}

TWp* TWpContainer::FindByName(const QString& name) {
  if (FItems.empty()) return nullptr;
  if (FNameIndexDirty) RebuildNameIndex();
  const QString wanted = name.toUpper();
  const auto it = std::lower_bound(FNameIndex.begin(), FNameIndex.end(), wanted,
                                   [](const TNameKey& k, const QString& w) { return k.upper.compare(w) < 0; });
  if (it == FNameIndex.end() || it->upper != wanted) return nullptr;
  return FItems[static_cast<size_t>(it->index)].get();
}

void TWpContainer::SetHome(TWp* wp) {
  FHome = wp;
  if (wp) PlanningSettings().WpHomeName = wp->Name;
}

void TWpContainer::UpdateHome() {
  FHome = FindByName(PlanningSettings().WpHomeName);
  if (!FHome && !FItems.empty()) SetHome(FItems.front().get());
  if (FHome) UpdateDistances(true, FHome->Lon, FHome->Lat, 0);
  FSortKind = 4;
}

int TWpContainer::UpdateDistances(bool store, double lonRad, double latRad, double limitM) {
  int nearest = -1;
  float best = 0;
  for (int i = 0; i < Count(); ++i) {
    TWp& wp = *FItems[static_cast<size_t>(i)];
    float d = 0, c = 0;
    GetDistanceBearing(latRad, lonRad, wp.Lat, wp.Lon, d, c);
    if (store) {
      wp.DistFromHome = d;
      wp.BearingFromHome = c;
    }
    if (d < limitM && (nearest < 0 || d < best)) {
      nearest = i;
      best = d;
    }
  }
  return nearest;
}

int TWpContainer::SelectedCount() const noexcept {
  return static_cast<int>(std::count_if(FItems.begin(), FItems.end(), [](const auto& w) { return w->Selected; }));
}

void TWpContainer::SelectAll() noexcept {
  for (const auto& w : FItems) w->Selected = true;
}

void TWpContainer::UnselectAll() noexcept {
  for (const auto& w : FItems) w->Selected = false;
}

void TWpContainer::SelectUsed(bool selectedTasksOnly) noexcept {
  for (const auto& w : FItems)
    if ((selectedTasksOnly ? w->SelTaskUseCount : w->TaskUseCount) > 0) w->Selected = true;
}

void TWpContainer::SelectInRect(const TLoLaRect& box) noexcept {
  for (const auto& w : FItems) w->Selected = box.l < w->Lon && w->Lon < box.r && box.b < w->Lat && w->Lat < box.t;
}

bool TWpContainer::PassesFilter(const TWp& wp) const {
  const TLoLaRect& f = FilterBox;
  if (!(f.l <= wp.Lon && wp.Lon <= f.r && f.b <= wp.Lat && wp.Lat <= f.t)) return false;
  if (!CountryFilter.contains(QLatin1Char(',') + wp.Country + QLatin1Char(','))) return false;
  return wp.Style <= 31 && (StyleFilter & (1u << wp.Style)) != 0;
}

// --- Sorting ---------------------------------------------------------------------------

void TWpContainer::SortBy(int kind, int direction) {
  SortDirection() = Sign(direction);
  FSortKind = static_cast<uint8_t>(kind);
  Sort();
}

void TWpContainer::ToggleSort(int kind) {
  if (kind == FSortKind) SortDirection() = -SortDirection();
  else SortDirection() = 1;
  FSortKind = static_cast<uint8_t>(kind);
  Sort();
}

void TWpContainer::Sort() {
  MarkIndexDirty();
  const int kind = FSortKind;
  if (kind > 9) return;
  const int dir = SortDirection();
  if (dir == 0) return;
  // Texts compare by the locale's collation keys, made once per waypoint:
  // collating each pair anew costs most of a large list's sort. The sort
  // moves indexes, not keys.
  QCollator collator;
  const bool byName = kind == 0 || kind == 3 || kind == 6;
  const bool byText = kind == 3 || kind == 4 || kind == 9;
  std::vector<QCollatorSortKey> names, texts;
  names.reserve(byName ? FItems.size() : 0);
  texts.reserve(byText ? FItems.size() : 0);
  for (const auto& w : FItems) {
    if (byName) names.push_back(collator.sortKey(w->Name.toLower()));
    if (byText) texts.push_back(collator.sortKey((kind == 3 ? w->Country : kind == 4 ? w->Code : w->Freq).toLower()));
  }
  // The number each kind compares, side by side in one array.
  std::vector<double> values;
  if (!byName && !byText) {
    values.reserve(FItems.size());
    for (const auto& w : FItems) {
      switch (kind) {
        case 1: values.push_back(w->Lat * EarthRadiusM); break;
        case 2: values.push_back(w->Lon * EarthRadiusM); break;
        case 5: values.push_back(w->DistFromHome); break;
        case 7: values.push_back(w->Elev); break;
        default: values.push_back(w->BearingFromHome * 180 / std::numbers::pi); break;
      }
    }
  }
  const auto order = [](int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; };
  const auto compare = [&](int a, int b) -> int {
    const auto ua = static_cast<size_t>(a), ub = static_cast<size_t>(b);
    const auto name = [&] { return order(names[ua].compare(names[ub])); };
    const auto text = [&] { return order(texts[ua].compare(texts[ub])); };
    switch (kind) {
      case 0: return name() * dir;
      case 3: {
        const int c = text();
        return (c != 0 ? c : name()) * dir;
      }
      case 4: case 9: return text() * dir;
      case 6: {
        const int st = (static_cast<int>(FItems[ua]->Style) - static_cast<int>(FItems[ub]->Style)) * dir;
        return st != 0 ? st : name();
      }
      default: return RoundDiff(values[ua] - values[ub]) * dir;
    }
  };
  std::vector<int> indexes(FItems.size());
  std::iota(indexes.begin(), indexes.end(), 0);
  std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) { return compare(a, b) < 0; });
  std::vector<std::unique_ptr<TWp>> sorted;
  sorted.reserve(FItems.size());
  for (int i : indexes) sorted.push_back(std::move(FItems[static_cast<size_t>(i)]));
  FItems = std::move(sorted);
}

// --- Export name check -------------------------------------------------------------------

QString TWpContainer::CorrectName(const QString& text) const {
  const TFileFormat& f = FileFormat;
  QString s = text;
  if (f.UpperCaseOnly) s = s.toUpper();
  if (f.MaxNameLength >= 0 && s.size() > f.MaxNameLength) s = AbbreviateText(s, f.MaxNameLength);
  if (!f.AllowedChars.isEmpty() && !IsAllowedText(s, f.AllowedChars)) s = QString::fromLatin1(ToPlainAsciiName(s));
  return s;
}

bool TWpContainer::CheckNames() {
  int answer = mrYes;
  const bool codes = FileFormat.UseCodeAsName;
  const int selected = SelectedCount();
  int examined = 0;
  for (const auto& w : FItems) {
    if (!w->Selected) continue;
    ++examined;
    QString& text = codes ? w->Code : w->Name;
    const QString corrected = CorrectName(text);
    if (corrected != text) {
      if (answer == mrYes || answer == mrNo) {
        answer = PromptAsk(TPromptKind::Confirmation,
                           Tr("Waypoint name '%1' doesn't meet required format\rWould you like to change it to '%2' ?")
                               .arg(DoubleAmpersands(text), DoubleAmpersands(corrected)),
                           pbYes | pbNo | pbCancel | pbNoToAll | pbYesToAll);
        if (answer == mrNone) answer = mrCancel;  // the dialog was closed
      }
      if (answer == mrYes || answer == mrYesToAll) {
        text = corrected;
        if (!codes) MarkIndexDirty();
      }
    }
    if (answer == mrNoToAll) break;
    if (answer == mrCancel) return false;
    Progress(selected ? examined * 100 / selected : 0, QString());
  }
  Progress(0, QString());
  return true;
}

void TWpContainer::Changed() {
  for (IWpTaskWin* w : Windows)
    if (w) w->SetModified();
  ModTime = NowUTC();
}

// --- Interactive editing -----------------------------------------------------------------

int TWpContainer::EditWp(int index) {
  TWp* wp = GetWp(index);
  if (!wp) return mrCancel;
  const std::unique_ptr<TWp> before = TWp::DetachedCopy(*wp);
  IWpEditor* editor = CurrentWpEditor();
  const int result = editor ? editor->EditWaypoint(*wp) : mrCancel;
  if (!wp->Equals(before.get())) {
    MarkIndexDirty();
    Changed();
  }
  NotifyWaypointsChanged(wp);
  return result;
}

void TWpContainer::InsertWpAt(double latRad, double lonRad, double elevM) {
  auto wp = std::make_unique<TWp>();
  wp->Style = wsWaypoint;
  wp->Lat = latRad;
  wp->Lon = lonRad;
  wp->Elev = elevM == NoValue ? 0 : elevM;
  IWpEditor* editor = CurrentWpEditor();
  if (!editor || editor->EditWaypoint(*wp) != mrOk) return;
  TDuplicateMode mode = dmAsk;
  const TWp* candidate = wp.get();
  TWp* result = AddWp(std::move(wp), mode);
  if (result && result == candidate && FHome) {
    double d = 0, c = 0;
    GetDistanceBearingEx(FHome->Lat, FHome->Lon, result->Lat, result->Lon, d, c);
    result->DistFromHome = d;
    result->BearingFromHome = c;
  }
  if (result) NotifyWaypointsChanged(result);
}

void TWpContainer::DeleteWpAsk(int index) {
  TWp* wp = GetWp(index);
  if (!wp) return;
  if (PromptAsk(TPromptKind::Confirmation, Tr("Do you really want to delete\rall selected waypoints?"),
                pbYes | pbNo) != mrYes)
    return;
  bool changed = false;
  if (wp->TaskUseCount > 0 && FRteContainer) {
    if (PromptAsk(TPromptKind::Confirmation,
                  Tr("Waypoint %1 is used in tasks.\rDelete all associated tasks?").arg(wp->Name),
                  pbYes | pbNo) == mrYes) {
      const int before = FRteContainer->Count();
      FRteContainer->DeleteRoutesWithWp(wp);
      changed = FRteContainer->Count() != before;
    }
  }
  if (wp->TaskUseCount == 0) {
    NotifyWaypointDeleting(wp);
    Delete(index);
    NotifyWaypointsChanged(nullptr);
    changed = true;
  }
  if (changed) Changed();
}

// --- Picture names -------------------------------------------------------------------

QString MakePictureName(const QString& name, QStringList& usedNames) {
  QString ext;
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) ext = name.mid(dot);
  // An "extension" that runs into a folder is none.
  if (ext.contains(QLatin1Char('/')) || ext.contains(QLatin1Char('\\'))) ext.clear();
  QString rest = name;
  if (!ext.isEmpty()) rest.remove(ext, Qt::CaseInsensitive);
  QString base;
  for (QChar c : rest) {
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_') base += c;
  }
  QString candidate = base + ext;
  int counter = 0;
  const auto taken = [&usedNames](const QString& c) { return usedNames.contains(c, Qt::CaseInsensitive); };
  while (taken(candidate)) candidate = base + QStringLiteral("%1").arg(counter++, 3, 10, QLatin1Char('0')) + ext;
  usedNames << candidate;
  return candidate;
}
