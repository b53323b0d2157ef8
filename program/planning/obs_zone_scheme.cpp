/*
 * Builds the built-in zone schemes from a compact table and keeps a list of owned scheme records
 * sorted by name. Each built-in row gives per-role radii and flags plus one shared half-angle,
 * which MakeBuiltIn expands into a cleared record. TObsZoneSchemes keeps FItems in
 * case-insensitive name order through Find's binary search, which AddScheme and IndexOfName share,
 * so new entries must go in through AddScheme to keep that order. Load and Save pass each scheme
 * to the store as its encoded bytes.
 */
#include "planning/obs_zone_scheme.h"

#include <QCoreApplication>
#include <algorithm>
#include <numbers>

namespace {

// Looks the text up in the "ObsZone" translation context, the same context the QT_TRANSLATE_NOOP
// markers below register.
QString Tr(const char* text) { return QCoreApplication::translate("ObsZone", text); }

constexpr double Pi = std::numbers::pi;

// One table row: index 0, 1 and 2 of each array are the start, turnpoint and finish roles, and a
// nonzero flag means true.
struct TBuiltIn {
  const char* name;
  int32_t r1[3];
  double a1;
  uint8_t lineOnly[3];
  uint8_t reduce[3];
  uint8_t shortest[3];
};

// Styles are (next, symmetric, previous) in every built-in scheme.
constexpr TBuiltIn BuiltIns[] = {
    {QT_TRANSLATE_NOOP("ObsZone", "FAI sectors"), {3000, 3000, 3000}, Pi / 4, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    {QT_TRANSLATE_NOOP("ObsZone", "500m cylinder"), {500, 500, 500}, Pi, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}},
    {QT_TRANSLATE_NOOP("ObsZone", "FAI sectors with start/finish line"), {500, 3000, 500}, Pi / 4, {1, 0, 1},
     {0, 0, 0}, {0, 0, 0}},
    {QT_TRANSLATE_NOOP("ObsZone", "500m cylinder with start/finish line"), {500, 500, 500}, Pi, {1, 0, 1},
     {0, 1, 0}, {0, 0, 0}},
    {QT_TRANSLATE_NOOP("ObsZone", "CIVL - Paragliding & Hang gliding"), {400, 400, 400}, Pi, {0, 0, 0}, {0, 0, 0},
     {1, 1, 1}},
};

// Starts from a cleared record, so fields the table lacks keep their cleared values; the "FAI
// sectors with start/finish line" row, for example, yields 500 m lines at start and finish and a
// 3000 m, pi/4 sector at the turnpoint.
TObsZoneScheme MakeBuiltIn(const TBuiltIn& b) {
  TObsZoneScheme s = TObsZoneScheme::Cleared();
  const TObsZoneStyle styles[3] = {ozNext, ozSymmetric, ozPrev};
  for (int i = 0; i < 3; ++i) {
    s.style[i] = styles[i];
    s.r1[i] = b.r1[i];
    s.a1[i] = b.a1;
    s.LineOnly[i] = b.lineOnly[i];
    s.ReduceDist[i] = b.reduce[i];
    s.Shortest[i] = b.shortest[i];
  }
  return s;
}

}  // namespace

QString ObsZoneStyleName(TObsZoneStyle style) {
  static const char* const names[] = {
      QT_TRANSLATE_NOOP("ObsZone", "Fixed Value"),       QT_TRANSLATE_NOOP("ObsZone", "Symmetrical"),
      QT_TRANSLATE_NOOP("ObsZone", "To Next Point"),     QT_TRANSLATE_NOOP("ObsZone", "To Previous Point"),
      QT_TRANSLATE_NOOP("ObsZone", "To Start Point"),
  };
  // The enum value indexes the name table directly; any value at or past its five entries gives
  // "Unknown".
  return style < std::size(names) ? Tr(names[style]) : Tr("Unknown");
}

QString SpeedStyleName(TObsZoneSpeedStyle style) {
  static const char* const names[] = {QT_TRANSLATE_NOOP("ObsZone", "Start"), QT_TRANSLATE_NOOP("ObsZone", "Point"),
                                      QT_TRANSLATE_NOOP("ObsZone", "Finish")};
  return style < std::size(names) ? Tr(names[style]) : Tr("None");
}

// Keeps the untranslated names, whereas Load stores translated ones.
std::vector<std::pair<QString, TObsZoneScheme>> BuiltInObsZoneSchemes() {
  std::vector<std::pair<QString, TObsZoneScheme>> schemes;
  for (const TBuiltIn& b : BuiltIns) schemes.emplace_back(QString::fromLatin1(b.name), MakeBuiltIn(b));
  return schemes;
}


// --- TObsZoneSchemes ------------------------------------------------------------

std::pair<int, bool> TObsZoneSchemes::Find(const QString& name) const noexcept {
  // Binary search that relies on FItems staying sorted by case-insensitive comparison; the index
  // is the insertion point, so it is valid even when the name is absent (Count() for a name after
  // the last).
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), name, [](const auto& item, const QString& key) {
    return QString::compare(item.first, key, Qt::CaseInsensitive) < 0;
  });
  const int index = static_cast<int>(it - FItems.begin());
  return {index, it != FItems.end() && QString::compare(it->first, name, Qt::CaseInsensitive) == 0};
}

TObsZoneScheme* TObsZoneSchemes::GetScheme(int index) noexcept {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].second.get() : nullptr;
}

const TObsZoneScheme* TObsZoneSchemes::GetScheme(int index) const noexcept {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].second.get() : nullptr;
}

// A duplicate name in any case is not replaced: the new scheme is dropped and the existing index
// is returned; inserting at Find's index keeps the sort order.
int TObsZoneSchemes::AddScheme(const QString& name, const TObsZoneScheme& scheme) {
  const auto [index, present] = Find(name);
  if (present) return index;
  FItems.insert(FItems.begin() + index, {name, std::make_unique<TObsZoneScheme>(scheme)});
  return index;
}

// Scans from the end, so the last equal record wins; equality is the record's operator==.
int TObsZoneSchemes::IndexOfScheme(const TObsZoneScheme& scheme) const noexcept {
  for (int i = Count() - 1; i >= 0; --i)
    if (*FItems[static_cast<size_t>(i)].second == scheme) return i;
  return -1;
}

int TObsZoneSchemes::IndexOfName(const QString& name) const noexcept {
  const auto [index, present] = Find(name);
  return present ? index : -1;
}

// An index outside the list is ignored.
void TObsZoneSchemes::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
}

// A store that reports schemes, even an empty set, replaces the list entirely, and among decoded
// records with the same name the first is kept; only a store that never held schemes gets the
// built-ins, under translated names.
void TObsZoneSchemes::Load(IObsZoneSchemeStore& store) {
  Clear();
  std::vector<std::pair<QString, QByteArray>> values;
  if (store.ReadSchemes(values)) {
    for (const auto& [name, data] : values) AddScheme(name, TObsZoneScheme::Decode(data));
    return;
  }
  for (const TBuiltIn& b : BuiltIns) AddScheme(Tr(b.name), MakeBuiltIn(b));
}

// Writes every scheme in sorted order; the store replaces its whole content with these.
void TObsZoneSchemes::Save(IObsZoneSchemeStore& store) const {
  std::vector<std::pair<QString, QByteArray>> values;
  values.reserve(FItems.size());
  for (const auto& [name, scheme] : FItems) values.emplace_back(name, scheme->Encode());
  store.WriteSchemes(values);
}
