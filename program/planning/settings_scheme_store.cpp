/*
 * Stores named observation-zone schemes as byte arrays under one settings group, with a separate
 * key for the default scheme. Names are escaped so that '/', '\\' and '%' cannot split or collide
 * keys. Writing replaces the whole group and sets a saved mark, so an emptied list still reads as
 * stored. The store either owns its QSettings or borrows the caller's.
 */
#include "planning/settings_scheme_store.h"

namespace {

const QString SchemesGroup = QStringLiteral("ObsZones/Schemes");
// An emptied list is still a stored list: without this mark the settings
// store would drop the empty group and the built-in schemes would return.
const QString SavedKey = QStringLiteral("ObsZones/SchemesSaved");
const QString DefSchemeKey = QStringLiteral("ObsZones/DefScheme");

}  // namespace

// Owns its QSettings; FSettings points at it so both constructors share one access path.
TSettingsSchemeStore::TSettingsSchemeStore()
    : FOwned(std::make_unique<QSettings>(QStringLiteral("Pelmora"), QStringLiteral("Volantis"))),
      FSettings(FOwned.get()) {}

// Borrows the caller's settings, which must outlive the store.
TSettingsSchemeStore::TSettingsSchemeStore(QSettings& settings) noexcept : FSettings(&settings) {}

// '%' is escaped too, so decoding is unambiguous. Example: "A/B" becomes "A%2FB".
QString TSettingsSchemeStore::EncodeName(const QString& name) {
  QString key;
  key.reserve(name.size());
  for (QChar c : name) {
    if (c == u'%') key += QLatin1String("%25");
    else if (c == u'/') key += QLatin1String("%2F");
    else if (c == u'\\') key += QLatin1String("%5C");
    else key += c;
  }
  return key;
}

QString TSettingsSchemeStore::DecodeName(const QString& key) {
  QString name;
  name.reserve(key.size());
  for (qsizetype i = 0; i < key.size(); ++i) {
    const QStringView rest = QStringView(key).mid(i, 3);
    // Escapes match in either case; any other character, including a lone '%', is copied as it is.
    if (rest.compare(QLatin1String("%25"), Qt::CaseInsensitive) == 0) {
      name += u'%';
      i += 2;
    } else if (rest.compare(QLatin1String("%2F"), Qt::CaseInsensitive) == 0) {
      name += u'/';
      i += 2;
    } else if (rest.compare(QLatin1String("%5C"), Qt::CaseInsensitive) == 0) {
      name += u'\\';
      i += 2;
    } else {
      name += key[i];
    }
  }
  return name;
}

bool TSettingsSchemeStore::ReadSchemes(std::vector<std::pair<QString, QByteArray>>& values) {
  values.clear();
  FSettings->beginGroup(SchemesGroup);
  const QStringList keys = FSettings->childKeys();
  for (const QString& key : keys) values.emplace_back(DecodeName(key), FSettings->value(key).toByteArray());
  FSettings->endGroup();
  // True when keys exist or the saved mark is set; false means nothing was ever written.
  return !keys.isEmpty() || FSettings->value(SavedKey, false).toBool();
}

void TSettingsSchemeStore::WriteSchemes(const std::vector<std::pair<QString, QByteArray>>& values) {
  // Removing the group first drops schemes that are no longer in values.
  FSettings->remove(SchemesGroup);
  FSettings->beginGroup(SchemesGroup);
  for (const auto& [name, data] : values) FSettings->setValue(EncodeName(name), data);
  FSettings->endGroup();
  FSettings->setValue(SavedKey, true);
  FSettings->sync();
}

bool TSettingsSchemeStore::ReadDefaultScheme(TObsZoneScheme& scheme) {
  const QVariant v = FSettings->value(DefSchemeKey);
  // A missing key returns false and leaves scheme untouched.
  if (!v.isValid()) return false;
  scheme = TObsZoneScheme::Decode(v.toByteArray());
  return true;
}

void TSettingsSchemeStore::WriteDefaultScheme(const TObsZoneScheme& scheme) {
  FSettings->setValue(DefSchemeKey, scheme.Encode());
  FSettings->sync();
}
