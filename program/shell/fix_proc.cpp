/*
 * Applies one-time settings repairs, each tied to a bit in FixBits: a repair runs only while its
 * bit is clear and then sets it. The repairs delete stale files, reset setting values, refresh
 * data files from newer legacy copies and write the default alternate colours into the store under
 * a matching scheme key. FixProc returns whether the EULA check is still due.
 */
#include "shell/fix_proc.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cstring>

#include "core/app_paths.h"
#include "core/setting.h"

namespace {

const QString kScheme = QStringLiteral("Mountain landscape");
// Number of name slots; the translation list is padded to this many entries.
constexpr int kLanguages = 20;

// The data-folder file refreshed from its legacy copy when that is newer or
// the data-folder file is missing; failures are ignored.
void RefreshFromLegacy(const QString& target, const QString& legacy) {
  const QFileInfo l(legacy);
  if (!l.exists() || QFileInfo(target).absoluteFilePath() == l.absoluteFilePath()) return;
  const QFileInfo t(target);
  // Equal timestamps also skip the copy; only a strictly newer legacy file replaces the target.
  if (t.exists() && !(l.lastModified() > t.lastModified())) return;
  // QFile::copy does not overwrite an existing file, so the target is removed first.
  QFile::remove(target);
  QFile::copy(legacy, target);
}

// Accepts a Bool variant or the trimmed text true/false in any case; for anything else it returns
// false and leaves out untouched.
bool ReadBool(const QVariant& v, bool& out) {
  if (!v.isValid()) return false;
  if (v.typeId() == QMetaType::Bool) {
    out = v.toBool();
    return true;
  }
  const QString text = v.toString().trimmed();
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
    out = true;
    return true;
  }
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
    out = false;
    return true;
  }
  return false;
}

}  // namespace

void FixAltColors(TSettingValues& s, QSettings& store, const TFixHooks& hooks) {
  // The defaults are set before any early return, so s holds them even when the store is left
  // unchanged.
  s.VecMap.AltColors = DefaultAltColors();
  bool translated = false;
  if (!ReadBool(store.value(QStringLiteral("AltColorSchemes/Version/Translated")), translated)) return;
  QStringList names;
  if (!translated) {
    names = hooks.TranslateAll ? hooks.TranslateAll(kScheme) : QStringList{kScheme};
    while (names.size() < kLanguages) names << QString();
    // Slot 0 must be the scheme name itself; padding keeps the indexing in the loop below within
    // bounds.
    if (names.value(0) != kScheme) return;
  }
  store.beginGroup(QStringLiteral("AltColorSchemes"));
  const QStringList keys = store.childKeys();
  QString match;
  for (const QString& key : keys) {
    bool hit = false;
    // Empty translation slots never match; only the first matching key is overwritten.
    if (translated)
      hit = key.compare(kScheme, Qt::CaseInsensitive) == 0;
    else
      for (int i = 1; i < kLanguages && !hit; ++i)
        hit = !names[i].isEmpty() && key.compare(names[i], Qt::CaseInsensitive) == 0;
    if (hit) {
      match = key;
      break;
    }
  }
  if (!match.isEmpty()) {
    QByteArray bytes(static_cast<int>(sizeof s.VecMap.AltColors), '\0');
    std::memcpy(bytes.data(), s.VecMap.AltColors.data(), sizeof s.VecMap.AltColors);
    store.setValue(match, bytes);
  }
  store.endGroup();
}

bool FixProc(TSettingValues& s, QSettings& store, const TFixHooks& hooks) {
  // For example, a FixBits of 0 ends with 0x2DEF9 ORed in.
  const auto run = [&](int64_t bit, const std::function<void()>& fix) {
    if (s.FixBits & bit) return;
    try {
      fix();
    } catch (...) {
      // A repair that fails is not repeated: its bit is marked all the same.
    }
    s.FixBits |= bit;
  };
  run(0x1, [] { QFile::remove(GetValiDir() + QStringLiteral("/igc-lxn.dll")); });
  run(0x8, [] { QFile::remove(GetConDllDir() + QStringLiteral("/lxv.dll")); });
  run(0x10, [&] { FixAltColors(s, store, hooks); });
  run(0x20, [&] { s.WpVisStyles |= 1u; });
  run(0x40, [] {
    RefreshFromLegacy(GetPointsQzpPath(), GetLegacyPointsPath());
    RefreshFromLegacy(GetPilotsFilePath(), GetLegacyPilotsPath());
  });
  run(0x80, [] { QFile::remove(GetAirportsFilePath()); });
  const bool eulaDue = !(s.FixBits & kFixEula) && !s.EulaChecked;
  run(0x200, [&] {
    // A value of 2 or more becomes 1; zero or negative values are kept.
    if (s.WxAutoDownload > 0) s.WxAutoDownload = 1;
  });
  run(0x400, [&] {
    s.OlcMinDis = 0.2f;
    s.OlcTriFac = 1.2f;
    s.OlcFaiFac = 1.4f;
    s.OlcFreeFac = 1.0f;
  });
  run(0x800, [&] {
    if (hooks.RequestWorldOverview) hooks.RequestWorldOverview();
  });
  run(0x1000, [&] { s.EngineCalc = 2; });
  run(0x4000, [] { QFile::remove(GetWxDbPath()); });
  run(0x8000, [] { QFile::remove(GetWxDbPath()); });
  run(0x20000, [&] {
    s.VolantisCloudVisible = false;
    if (hooks.SaveSettings) hooks.SaveSettings();
  });
  return eulaDue;
}
