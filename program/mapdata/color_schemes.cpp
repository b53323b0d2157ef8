#include "mapdata/color_schemes.h"

#include <QCoreApplication>
#include <QSettings>
#include <algorithm>
#include <cstring>

#include "core/app_error.h"
#include "core/setting.h"
#include "mapdata/vm2_options.h"

namespace {

const QString kAltKey = QStringLiteral("AltColorSchemes");
const QString kVecKey = QStringLiteral("Vm2Schemes");
const QString kVersionKey = QStringLiteral("AltColorSchemes/Version");

// Band 0 first, Windows colour values.
constexpr uint32_t kTables[9][50] = {
    // Mountain landscape
    {0x55715B, 0x518364, 0x4D956E, 0x5AA686, 0x67B89E, 0x74C9B6, 0x81DBCE, 0x8EEDE6, 0x9CFFFF, 0x90ECF3,
     0x84D9E7, 0x78C6DB, 0x6CB4CF, 0x60A1C3, 0x548FB7, 0x487CAB, 0x3C6A9F, 0x4D76A5, 0x5F83AC, 0x7190B3,
     0x839CBA, 0x94A9C0, 0xA6B6C7, 0xB8C2CE, 0xCACFD5, 0xDCDCDC, 0xE3E3E3, 0xEAEAEA, 0xF1F1F1, 0xF8F8F8,
     0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
     0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    // Low land landscape
    {0x4D956E, 0x5AA686, 0x67B89E, 0x74C9B6, 0x81DBCE, 0x8EEDE6, 0x9CFFFF, 0x84D9E7, 0x6CB4CF, 0x548FB7,
     0x3C6A9F, 0x4C74A2, 0x5C7EA6, 0x6C86A9, 0x7D93AD, 0x8D9DB0, 0x9EA7B4, 0xBFBCBB, 0xC0BDBC, 0xC2BFBE,
     0xC3C0C0, 0xC5C2C1, 0xC6C4C3, 0xC8C5C5, 0xC9C7C6, 0xCBC9C8, 0xCDCACA, 0xCECCCB, 0xD0CECD, 0xD1CFCF,
     0xD3D1D0, 0xD4D3D2, 0xD6D4D4, 0xD8D6D6, 0xD9D8D7, 0xDBD9D9, 0xDCDBDB, 0xDEDDDC, 0xDFDEDE, 0xE1E0E0,
     0xE2E2E1, 0xE4E3E3, 0xE6E5E5, 0xE7E7E6, 0xE9E8E8, 0xEAEAEA, 0xECECEB, 0xEDEDED, 0xEFEFEF, 0xF1F1F1},
    // Optimized for PDA
    {0xABC06E, 0xADC780, 0xB0CF92, 0xB2D7A4, 0xB5DFB6, 0xB8E7C8, 0xBAEFDA, 0xBDF7EC, 0xC0FFFF, 0xB8F4FA,
     0xB0E9F5, 0xA7DEF0, 0x9FD3EB, 0x96C8E6, 0x8EBCE1, 0x85B1DC, 0x7DA6D7, 0x749BD2, 0x6C90CD, 0x6384C7,
     0x718FCA, 0x809ACE, 0x8FA5D2, 0x9EB0D5, 0xACBBD9, 0xBBC6DD, 0xCAD1E0, 0xD9DCE4, 0xE8E8E8, 0xE9E6E6,
     0xEAE4E4, 0xEBE2E2, 0xECE0E0, 0xEDDDDD, 0xEEDBDB, 0xEFD9D9, 0xF0D7D7, 0xF1D4D4, 0xF2D2D2, 0xF4D0D0,
     0xF5CECE, 0xF6CBCB, 0xF7C9C9, 0xF8C7C7, 0xF9C5C5, 0xFAC2C2, 0xFBC0C0, 0xFCBEBE, 0xFDBCBC, 0xFFB9B9},
    // High contrast
    {0xEFF7FF, 0xC0DFCC, 0x90C799, 0x60AF66, 0x309733, 0x007F00, 0x00A955, 0x00BF7F, 0x00D4AA, 0x00E9D4,
     0x00FFFF, 0x00E0F0, 0x00C0E0, 0x00A0D0, 0x0080C0, 0x0060B0, 0x0040A0, 0x002090, 0x000080, 0x131389,
     0x272793, 0x3A3A9D, 0x4E4EA7, 0x6262B0, 0x7575BA, 0x8989C4, 0x9C9CCE, 0xB0B0D7, 0xC4C4E1, 0xD7D7EB,
     0xEBEBF5, 0xFFFFFF, 0xFFFCFA, 0xFEF8F5, 0xFDF5EF, 0xFCF1EA, 0xFBEEE5, 0xFAEADF, 0xF9E7DA, 0xF8E3D5,
     0xF7DFCF, 0xF7DCCA, 0xF6D8C5, 0xF5D5BF, 0xF4D1BA, 0xF3CEB5, 0xF2CAAF, 0xF1C7AA, 0xF0C3A5, 0xEFBF9F},
    // Zebra
    {0xABC06E, 0x8FB454, 0xB0CF92, 0x8CC477, 0xB5DFB6, 0x88D7A4, 0xBAEFDA, 0x8FE4D3, 0xC0FFFF, 0x88E0EA,
     0xB0E9F5, 0x72CAE7, 0x9FD3EB, 0x63ADDA, 0x8EBCE1, 0x5391CE, 0x7DA6D7, 0x3F76C0, 0x6C90CD, 0x3E62AC,
     0x718DCA, 0x4666B9, 0x8A99CE, 0x5B72BD, 0x8FA5D2, 0x7284C2, 0xACB6D9, 0x8D9AC7, 0xCACFDF, 0xAEB5C6,
     0xE8E8E8, 0xC6BFBF, 0xEAE4E4, 0xD7C4C4, 0xEFE7E7, 0xDBC4C4, 0xECE0E0, 0xDABABA, 0xEEDBDB, 0xDCADAD,
     0xF0D7D7, 0xDFA4A4, 0xF2D2D2, 0xE69595, 0xF5CECE, 0xED9292, 0xF7C9C9, 0xF18989, 0xF9C5C5, 0xF48282},
    // Zebra for PDA
    {0xFFFFFF, 0xECF7E1, 0xFFFFFF, 0xBDE199, 0xD7EEBF, 0xBDE199, 0xD0FFFF, 0x79FFFF, 0xD0FFFF, 0x79FFFF,
     0x5EACDB, 0x98C9E7, 0x5EACDB, 0x98C9E7, 0x5EACDB, 0x477BC2, 0x759DD5, 0x477BC2, 0x759DD5, 0x477BC2,
     0x759DD5, 0xB9B9E1, 0x9B9BD5, 0xB9B9E1, 0x9B9BD5, 0xB9B9E1, 0x9B9BD5, 0xD5D5EA, 0xE2E2F1, 0xD5D5EA,
     0xE2E2F1, 0xD3D3EB, 0xE2E2F1, 0xD3D3EB, 0xFFFFFF, 0xEFEFEF, 0xFFFFFF, 0xEFEFEF, 0xFFFFFF, 0xEFEFEF,
     0xFFFFFF, 0xFACBCB, 0xFCDEDE, 0xFACBCB, 0xFCDEDE, 0xFACBCB, 0xFCDEDE, 0xFACBCB, 0xFCDEDE, 0xFACBCB},
    // Open Street Map: one colour for every band
    {0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1,
     0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1,
     0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1,
     0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1,
     0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1, 0xE8EEF1},
    // Teal
    {0xF1F5F2, 0xE7F1EC, 0xDCECE5, 0xD1E7DE, 0xCAE1D7, 0xC2DACF, 0xBBD3C7, 0xB3CCBF, 0xABC6B7, 0xA4BFAF,
     0x9CB8A7, 0x97B8A1, 0x92B89A, 0x8DB894, 0x88B98D, 0x7DAD83, 0x72A078, 0x67946D, 0x5C8762, 0x517B57,
     0x466E4D, 0x3B6242, 0x305537, 0x25492C, 0x1A3C21, 0x143217, 0x28492D, 0x3D6143, 0x527959, 0x67916F,
     0x7CA985, 0x91C19B, 0xA6D9B1, 0xAADAB4, 0xAEDBB8, 0xB3DDBC, 0xB7DEC0, 0xC9E6CF, 0xDBEEDF, 0xEDF6EF,
     0xFFFFFF, 0xFEFEFE, 0xFCFCFC, 0xFBFBFB, 0xF9F9F9, 0xF8F8F8, 0xF6F6F6, 0xF5F5F5, 0xF3F3F3, 0xF1F1F1},
    // The unnamed table: counts only as built in
    {0xEFF7FF, 0xEBF2FA, 0xE6EDF5, 0xE1E8F0, 0xDCE3EB, 0xD7DEE5, 0xD2D9E0, 0xCDD4DB, 0xC8CFD6, 0xC4CAD1,
     0xBFC5CB, 0xBAC0C6, 0xB5BBC1, 0xB0B6BC, 0xABB1B7, 0xA6ACB1, 0xA1A7AC, 0x9DA2A7, 0x989DA2, 0x93989D,
     0x8E9397, 0x898E92, 0x84898D, 0x7F8488, 0x7A7F83, 0x76797D, 0x717478, 0x6C6F73, 0x676A6E, 0x626569,
     0x5D6063, 0x585B5E, 0x535659, 0x4F5154, 0x4A4C4F, 0x454749, 0x404244, 0x3B3D3F, 0x36383A, 0x313335,
     0x2C2E2F, 0x28292A, 0x232425, 0x1E1F20, 0x191A1B, 0x141515, 0x0F1010, 0x0A0B0B, 0x050606, 0x000000},
};

const char* const kNames[8] = {
    QT_TRANSLATE_NOOP("TColorSchemes", "Mountain landscape"),
    QT_TRANSLATE_NOOP("TColorSchemes", "Low land landscape"),
    QT_TRANSLATE_NOOP("TColorSchemes", "Optimized for PDA"),
    QT_TRANSLATE_NOOP("TColorSchemes", "High contrast"),
    QT_TRANSLATE_NOOP("TColorSchemes", "Zebra"),
    QT_TRANSLATE_NOOP("TColorSchemes", "Zebra for PDA"),
    QT_TRANSLATE_NOOP("TColorSchemes", "Open Street Map"),
    QT_TRANSLATE_NOOP("TColorSchemes", "Teal"),
};
constexpr int kOsm = 6, kTeal = 7;
// The order in which stored names are compared with the built-in ones.
constexpr int kMatchOrder[8] = {kOsm, kTeal, 5, 4, 3, 2, 1, 0};

QString Display(const QString& name) {
  return QCoreApplication::translate("TColorSchemes", name.toUtf8().constData());
}

// Names become keys of the store, where "/" and "\" would open groups.
QString KeyOf(QString name) {
  name.replace(u'%', QStringLiteral("%25"));
  name.replace(u'/', QStringLiteral("%2F"));
  name.replace(u'\\', QStringLiteral("%5C"));
  return name;
}

QString NameOf(QString key) {
  key.replace(QStringLiteral("%2F"), QStringLiteral("/"), Qt::CaseInsensitive);
  key.replace(QStringLiteral("%5C"), QStringLiteral("\\"), Qt::CaseInsensitive);
  key.replace(QStringLiteral("%25"), QStringLiteral("%"));
  return key;
}

// The keys of a group in the order last saved; keys saved elsewhere follow
// in the store's own order.
QStringList OrderedKeys(QSettings& store, const QString& group, const QStringList& order) {
  store.beginGroup(group);
  const QStringList keys = store.childKeys();
  store.endGroup();
  QStringList result;
  for (const QString& k : order)
    if (keys.contains(k) && !result.contains(k)) result << k;
  for (const QString& k : keys)
    if (!result.contains(k)) result << k;
  return result;
}

}  // namespace

QByteArray AltColorSchemeRecord(const TAltColorTable& table) {
  QByteArray b(kAltColorSchemeSize, '\0');
  for (size_t i = 0; i < table.size(); ++i) {
    const uint32_t c = table[i] & 0xFFFFFF;
    const char bytes[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                           static_cast<char>((c >> 16) & 0xFF), 0};
    std::memcpy(b.data() + 4 * i, bytes, 4);
  }
  return b;
}

bool ReadAltColorSchemeRecord(const QByteArray& record, TAltColorTable& table) {
  if (record.size() != kAltColorSchemeSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(record.constData());
  for (size_t i = 0; i < table.size(); ++i)
    table[i] = uint32_t{p[4 * i]} | uint32_t{p[4 * i + 1]} << 8 | uint32_t{p[4 * i + 2]} << 16 |
               uint32_t{p[4 * i + 3]} << 24;
  return true;
}

TColorSchemes::TColorSchemes(QSettings& store, TTranslateInLanguage translate)
    : FStore(store), FTranslate(std::move(translate)) {}

const std::vector<TAltColorTable>& TColorSchemes::BuiltInTables() {
  static const std::vector<TAltColorTable> tables = [] {
    std::vector<TAltColorTable> t(9);
    for (size_t k = 0; k < 9; ++k) std::copy(std::begin(kTables[k]), std::end(kTables[k]), t[k].begin());
    return t;
  }();
  return tables;
}

const QStringList& TColorSchemes::BuiltInNames() {
  static const QStringList names = [] {
    QStringList n;
    for (const char* name : kNames) n << QString::fromLatin1(name);
    return n;
  }();
  return names;
}

QByteArray TColorSchemes::DefaultVecScheme() {
  TVecMapSettings s;
  InitVm2Scheme(s);
  return Vm2SchemeRecord(s);
}

QByteArray TColorSchemes::OsmVecScheme() {
  TVecMapSettings s;
  InitVm2SchemeAlt(s);
  return Vm2SchemeRecord(s);
}

bool TColorSchemes::IsBuiltInScheme(const TAltColorTable& alt, const QByteArray& vec) {
  const std::vector<TAltColorTable>& tables = BuiltInTables();
  for (size_t k = 0; k < tables.size(); ++k)
    if (tables[k] == alt && vec == (k == kOsm ? OsmVecScheme() : DefaultVecScheme())) return true;
  return false;
}

QStringList TColorSchemes::DisplayNames() const {
  QStringList names;
  for (const TAltEntry& e : FAlt) names << e.Display;
  return names;
}

bool TColorSchemes::MatchesBuiltInName(const QString& stored, const QString& builtIn, bool translated) const {
  if (stored.compare(builtIn, Qt::CaseInsensitive) == 0) return true;
  if (translated) return false;
  // Older versions stored the names in the user's language.
  const QStringList names = GetLanguageNames(builtIn, FTranslate);
  if (names.isEmpty() || names.first() != builtIn) return false;
  for (int i = 1; i < names.size(); ++i)
    if (stored.compare(names[i], Qt::CaseInsensitive) == 0) return true;
  return false;
}

QString TColorSchemes::BuiltInNameOf(const QString& stored, bool translated) const {
  for (int k : kMatchOrder)
    if (MatchesBuiltInName(stored, BuiltInNames()[k], translated)) return BuiltInNames()[k];
  return {};
}

bool TColorSchemes::AddBuiltInTable(int index) {
  const TAltColorTable& table = BuiltInTables()[static_cast<size_t>(index)];
  for (const TAltEntry& e : FAlt)
    if (e.Alt == table) return false;
  const QString name = BuiltInNames()[index];
  FAlt.push_back({name, Display(name), table});
  return true;
}

bool TColorSchemes::Load() {
  FAlt.clear();
  FVec.clear();
  const int lastVersion = FStore.value(kVersionKey + QStringLiteral("/LastVersion"), 0).toInt();
  const bool translated = FStore.value(kVersionKey + QStringLiteral("/Translated"), false).toBool();
  const QStringList order = FStore.value(kVersionKey + QStringLiteral("/Order")).toStringList();
  bool result = true;
  bool osmFound = false, tealFound = false;

  for (const QString& key : OrderedKeys(FStore, kAltKey, order)) {
    TAltEntry e;
    // An unreadable value is left to the built-in completion.
    if (!ReadAltColorSchemeRecord(FStore.value(kAltKey + u'/' + key).toByteArray(), e.Alt)) continue;
    e.Name = NameOf(key);
    const QString builtIn = BuiltInNameOf(e.Name, translated);
    if (!builtIn.isEmpty()) {
      if (builtIn != e.Name) result = false;  // written again under its own name
      e.Name = builtIn;
      osmFound = osmFound || builtIn == BuiltInNames()[kOsm];
      tealFound = tealFound || builtIn == BuiltInNames()[kTeal];
    }
    e.Display = Display(e.Name);
    FAlt.push_back(e);
  }
  std::vector<TVecEntry> stored;
  for (const QString& key : OrderedKeys(FStore, kVecKey, order)) {
    TVecEntry e;
    e.Vec = FStore.value(kVecKey + u'/' + key).toByteArray();
    if (e.Vec.size() != kVm2SchemeSize) continue;
    e.Name = NameOf(key);
    const QString builtIn = BuiltInNameOf(e.Name, translated);
    if (!builtIn.isEmpty()) e.Name = builtIn;
    e.Display = Display(e.Name);
    stored.push_back(e);
  }

  if (lastVersion < 1) {
    for (int k = 0; k < 8; ++k) AddBuiltInTable(k);
    result = false;
  }
  if (!osmFound) {
    AddBuiltInTable(kOsm);
    result = false;
  }
  if (!tealFound) {
    AddBuiltInTable(kTeal);
    result = false;
  }

  // Pairs by name: a table without its vector scheme gets the built-in one
  // at its own place, so every later pair stays aligned.
  if (stored.size() < FAlt.size()) result = false;
  for (const TAltEntry& a : FAlt) {
    auto it = std::find_if(stored.begin(), stored.end(), [&](const TVecEntry& v) { return v.Name == a.Name; });
    if (it != stored.end()) {
      FVec.push_back(*it);
      stored.erase(it);
    } else {
      result = false;
      FVec.push_back({a.Name, a.Display, a.Name == BuiltInNames()[kOsm] ? OsmVecScheme() : DefaultVecScheme()});
    }
  }
  // Vector schemes without a table belong to no scheme.
  if (!stored.empty()) result = false;

  if (!result || !translated) Save();
  return result;
}

void TColorSchemes::Save() {
  FStore.remove(kAltKey);
  FStore.remove(kVecKey);
  QStringList order;
  for (size_t i = 0; i < FAlt.size(); ++i) {
    const QString key = KeyOf(FAlt[i].Name);
    FStore.setValue(kAltKey + u'/' + key, AltColorSchemeRecord(FAlt[i].Alt));
    if (i < FVec.size()) FStore.setValue(kVecKey + u'/' + key, FVec[i].Vec);
    order << key;
  }
  FStore.setValue(kVersionKey + QStringLiteral("/LastVersion"), 2);
  FStore.setValue(kVersionKey + QStringLiteral("/Translated"), true);
  // The store lists its keys sorted; the schemes keep the user's order.
  FStore.setValue(kVersionKey + QStringLiteral("/Order"), order);
  FStore.sync();
  if (FStore.status() != QSettings::NoError)
    throw EAppError(QCoreApplication::translate("TSetting", "Cannot write the settings to %1.").arg(FStore.fileName()));
}

int TColorSchemes::AddScheme(const QString& name, const QString& displayName, const QByteArray& vec,
                             const TAltColorTable& alt) {
  for (int i = Count() - 1; i >= 0; --i) {
    const size_t k = static_cast<size_t>(i);
    // Same bytes, or the name the user chose to replace: one entry only.
    if ((FAlt[k].Alt == alt && k < FVec.size() && FVec[k].Vec == vec) || FAlt[k].Name == name) DeleteScheme(i);
  }
  FAlt.push_back({name, displayName, alt});
  FVec.resize(FAlt.size() - 1);
  FVec.push_back({name, displayName, vec});
  return Count() - 1;
}

void TColorSchemes::DeleteScheme(int index) {
  if (index < 0 || index >= Count()) return;
  FAlt.erase(FAlt.begin() + index);
  if (index < static_cast<int>(FVec.size())) FVec.erase(FVec.begin() + index);
}

int TColorSchemes::IndexOfScheme(const TAltColorTable& alt, const QByteArray& vec, bool& builtIn) const {
  builtIn = false;
  for (size_t i = 0; i < FAlt.size() && i < FVec.size(); ++i)
    if (FAlt[i].Alt == alt && FVec[i].Vec == vec) {
      builtIn = IsBuiltInScheme(alt, vec);
      return static_cast<int>(i);
    }
  return -1;
}

void TColorSchemes::ResetToDefaults() {
  FStore.remove(kAltKey);
  FStore.remove(kVecKey);
  Load();
}
