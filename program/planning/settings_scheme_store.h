// The zone schemes and the default zones in the per-user settings: group
// "ObsZones", one binary value per scheme under "ObsZones/Schemes", the
// current default zones as "ObsZones/DefScheme".
#pragma once

#include <QSettings>
#include <memory>

#include "planning/obs_zone_scheme.h"

class TSettingsSchemeStore : public IObsZoneSchemeStore {
 public:
  // The program's own settings (organisation "Pelmora", application "Volantis").
  TSettingsSchemeStore();
  // Any settings object, e.g. a temporary INI file; it must outlive the store.
  explicit TSettingsSchemeStore(QSettings& settings) noexcept;

  bool ReadSchemes(std::vector<std::pair<QString, QByteArray>>& values) override;
  void WriteSchemes(const std::vector<std::pair<QString, QByteArray>>& values) override;

  // False (and scheme unchanged) when no default zones were stored yet.
  bool ReadDefaultScheme(TObsZoneScheme& scheme);
  void WriteDefaultScheme(const TObsZoneScheme& scheme);

  // Scheme names may hold "/" and "\", which the settings store takes as
  // group separators; they are kept as %2F and %5C ("%" as %25).
  static QString EncodeName(const QString& name);
  static QString DecodeName(const QString& key);

 private:
  std::unique_ptr<QSettings> FOwned;
  QSettings* FSettings = nullptr;
};
