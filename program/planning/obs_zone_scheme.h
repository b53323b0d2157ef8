// The named default-zone schemes, their built-in set and their storage; the
// record itself (core/obs_zone_scheme.h) is what the settings keep.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "core/obs_zone_scheme.h"

// Translated display names; "Unknown" / "None" for other values.
QString ObsZoneStyleName(TObsZoneStyle style);
QString SpeedStyleName(TObsZoneSpeedStyle style);

// The five schemes a fresh store offers, by their untranslated names:
// "FAI sectors", "500m cylinder", "FAI sectors with start/finish line",
// "500m cylinder with start/finish line", "CIVL - Paragliding & Hang gliding".
std::vector<std::pair<QString, TObsZoneScheme>> BuiltInObsZoneSchemes();

// Where the schemes are kept: one binary value per scheme, named by the
// scheme's name.
class IObsZoneSchemeStore {
 public:
  virtual ~IObsZoneSchemeStore() = default;
  // False when the store has never held schemes; else every stored value.
  virtual bool ReadSchemes(std::vector<std::pair<QString, QByteArray>>& values) = 0;
  // Replaces all stored schemes by these values.
  virtual void WriteSchemes(const std::vector<std::pair<QString, QByteArray>>& values) = 0;
};

// Named schemes sorted by name without regard to case; a name that differs
// from a present one only in case is the same scheme.
class TObsZoneSchemes {
 public:
  TObsZoneSchemes() = default;
  TObsZoneSchemes(const TObsZoneSchemes&) = delete;
  TObsZoneSchemes& operator=(const TObsZoneSchemes&) = delete;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  const QString& Name(int index) const { return FItems.at(static_cast<size_t>(index)).first; }
  // The record at index; nullptr outside the list.
  TObsZoneScheme* GetScheme(int index) noexcept;
  const TObsZoneScheme* GetScheme(int index) const noexcept;

  // Stores a copy under name and returns its index; a name already present
  // keeps its scheme and gives its index.
  int AddScheme(const QString& name, const TObsZoneScheme& scheme);
  // Index of a record equal byte for byte (the last such), -1 when none.
  int IndexOfScheme(const TObsZoneScheme& scheme) const noexcept;
  int IndexOfName(const QString& name) const noexcept;
  void Delete(int index);
  void Clear() noexcept { FItems.clear(); }

  // Empties the list and fills it from the store, or with the built-in
  // schemes (translated names) when the store has none yet.
  void Load(IObsZoneSchemeStore& store);
  void Save(IObsZoneSchemeStore& store) const;

 private:
  // Sorted position of name: first is the index, second whether it is present.
  std::pair<int, bool> Find(const QString& name) const noexcept;

  std::vector<std::pair<QString, std::unique_ptr<TObsZoneScheme>>> FItems;
};
