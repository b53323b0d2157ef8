/*
 * Exercises TSetting, which maps a table of TSettingEntry records (group, name, kind, field
 * pointer, size) onto keys of a QSettings INI store. A TSetting reads the store when it is
 * constructed and on Load, Save writes it back, and Value(group, name) reads a field through the
 * table. The fixture's Reopen flushes the file and opens it again, as the next start would. The
 * tests cover defaults on an empty store, a full round trip, missing or garbled keys, keys the
 * table does not own, password scrambling, older stored forms, group resets and the weather
 * configuration record.
 */
#include "core/setting.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <cstring>
#include <set>

#include "core/app_paths.h"
#include "core/paint_builder.h"
#include "core/scrambler.h"

namespace {

// Members initialise in declaration order, and that order is required: path needs dir, and store
// needs path. The temporary directory is removed with the fixture.
class SettingTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString path = dir.filePath(QStringLiteral("store.ini"));
  std::unique_ptr<QSettings> store = std::make_unique<QSettings>(path, QSettings::IniFormat);

  // Reopens the store from disk, as the next start would.
  void Reopen() {
    // sync must come first so that everything written so far reaches the file before the fresh
    // QSettings reads it.
    store->sync();
    store = std::make_unique<QSettings>(path, QSettings::IniFormat);
  }
};

// Each int is truncated to one byte, so Bytes({0xFF}) gives a single 0xFF byte.
QByteArray Bytes(std::initializer_list<int> v) {
  QByteArray b;
  for (int x : v) b.append(static_cast<char>(x));
  return b;
}

// Reads four bytes in host byte order. The caller must keep offset + 4 within the array.
int32_t IntAt(const QByteArray& b, int offset) {
  int32_t v;
  std::memcpy(&v, b.constData() + offset, 4);
  return v;
}

// Gives every value of the table a value other than its default.
void ChangeEverything(TSetting& s) {
  // Each field pointer is cast according to its kind, so a kind that does not match the field's
  // real type would write the wrong width. Bytes wrap, but +3 still differs from the default, and
  // flipped bools always differ.
  for (const TSettingEntry& e : s.Entries()) {
    switch (e.kind) {
      case TSettingKind::Int: *static_cast<int*>(e.field) += 7; break;
      case TSettingKind::Byte: *static_cast<uint8_t*>(e.field) += 3; break;
      case TSettingKind::Bool: *static_cast<bool*>(e.field) = !*static_cast<bool*>(e.field); break;
      case TSettingKind::Float: *static_cast<double*>(e.field) += 0.1; break;
      case TSettingKind::Single: *static_cast<float*>(e.field) += 0.25f; break;
      case TSettingKind::Qword: *static_cast<int64_t*>(e.field) = 0x123456789AB; break;
      case TSettingKind::Text:
      case TSettingKind::TextDef:
      case TSettingKind::Password:
        *static_cast<QString*>(e.field) = QStringLiteral("v,%1 ä=").arg(QLatin1String(e.name));
        break;
      case TSettingKind::Bin:
      case TSettingKind::BinAny:
        // Byte i becomes (i * 7 + 1) mod 256. For example, byte 58 becomes 151 and byte 59 becomes
        // 158.
        for (int i = 0; i < e.size; ++i) static_cast<uint8_t*>(e.field)[i] = static_cast<uint8_t>(i * 7 + 1);
        break;
    }
  }
  // These fields are also set directly and checked by name after the reload, beside the
  // table-driven comparison.
  s.OptGroups = {4, 2};
  s.BirthDate = 30000;
  s.BirthDateCo = 30001;
  s.HelpFile = QStringLiteral("Other.chm");
  s.DefScheme.r1[0] = 1234;
}

// Values the load itself derives from others or brings into range (the
// weather product choices), checked on their own.
const std::set<QString> kDerived = {"UnitVal",     "DrawRouteV3", "Draw3dV3", "MaxMemUsed",
                                    "CacheFolder", "WxWind",      "WxHeight", "WxPfd"};

}  // namespace

TEST_F(SettingTest, EmptyStoreGivesTheBuiltInValues) {
  // The store is empty, so every value comes from the built-in defaults.
  TSetting s(*store);
  struct TCase {
    const char* group;
    const char* name;
    QVariant expected;
  };
  // Single-precision fields come back widened from float, so their expectations cast a float
  // literal, for example double(5.5555553f) rather than 5.5555553.
  const TCase cases[] = {
      {"Settings", "LatLonFormat", 0},          {"Settings", "IsMasked", true},
      {"Settings", "DistCalcFormula", 1},       {"Settings", "UnitStrDis", "km"},
      {"Settings", "UnitStrLoad", "kg/m2"},     {"Settings", "FmtStrVar", "%.1f"},
      {"Settings", "UnitPressure", 100.0},      {"Settings", "ChildOpen", 2},
      {"Settings", "HintDelay", 900},           {"Settings", "ToolbarTheme3", "Office 2007 Blue"},
      {"Settings", "MapMouseMode", 1},          {"Settings", "SelFixColor", 0x0000FF},
      {"Settings", "TimeInc", 1800},            {"Settings", "GraphAdaptiveColorK", 2.5},
      {"Settings", "GraphTerrainColor", 0x8B98BD}, {"Settings", "GspFilter", 20},
      {"Settings", "HisAltMin", 30000.0},       {"Settings", "HisSpeWdt", double(5.5555553f)},
      {"Settings", "StatHeaderColor", 0x00FFFF}, {"Settings", "FlightAnonData", true},
      {"Settings", "BirthDate", 26356.0},       {"Settings", "OptAltDif", 1000.0},
      {"Settings", "OlcTriFac", double(1.2f)},  {"Settings", "FaiDistNew", 750000.0},
      {"Settings", "MaxCombTask", 10000},       {"Settings", "OptSet2006", "03124"},
      {"Settings", "ZoomFixLat", 0.8072147790473775}, {"Settings", "ZoomText", "100km"},
      {"Settings", "EdgeTimeout", 200000000},   {"Settings", "RasterMapMem", 536870912},
      {"Settings", "FaiAreaColor", 0x800080},   {"Settings", "FaiAreaIso", -1},
      {"Settings", "WpLabelScale", 800000},     {"Settings", "WpTskViewStyle", 2},
      {"Settings", "3D_GliderSize", -300000},   {"Settings", "3D_QualityDistance", 3.0},
      {"Settings", "NmeaPort", "COM1"},         {"Settings", "MainBaudRate", 19200},
      {"Settings", "SRTMMaxTile", 50},          {"Settings", "WxPfd", 18},
      {"Settings", "WxIptHeight", 4},           {"Settings", "ProxyOption", 0},
      {"Settings", "CloudDeleteQuery", true},   {"Settings", "SkipSSL", false},
      {"Settings", "FixBits", qlonglong(0)},    {"Settings", "HelpFile", "Volantis.chm"},
      {"Settings", "WpVisStyles", Bytes({0xFF, 0xFF, 0x03, 0})},
      {"Settings/DevWiz", "Tasks", Bytes({2, 0})}, {"Settings/DevWiz", "BufferSize", 1048576},
      {"Settings/DevWiz", "LastComportNum", 9}, {"Settings/DevWiz", "SecureMode", true},
      {"Settings/VecMap", "IsoStyle", 4},       {"Settings/VecMap", "BgColor", 0xB58337},
      {"Settings/VecMap", "ScaleMinorRoad", 120000}, {"Settings/VecMap", "UseAA", true},
      {"Settings/Ilec", "Mag", 0.0},            {"Settings/MobWiz", "Basename", "mVolantis"},
      {"Settings/MobWiz", "MapOptions", Bytes({0x7A, 0x01, 0, 0})},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(s.Value(QLatin1String(c.group), QLatin1String(c.name)), c.expected) << c.group << "/" << c.name;

  // DrawRouteV3 is a binary record checked by byte offset. Flags are single bytes and colours are
  // 4-byte ints, for example at offsets 8 and 28.
  const QByteArray route = s.Value("Settings", "DrawRouteV3").toByteArray();
  EXPECT_EQ(route.left(5), Bytes({1, 1, 1, 1, 1}));
  EXPECT_EQ(IntAt(route, 8), 0x0000FF);
  EXPECT_EQ(IntAt(route, 28), 0x800080);
  EXPECT_EQ(IntAt(route, 40), 2);
  EXPECT_EQ(route.mid(56, 5), Bytes({1, 1, 0, 0, 1}));
  const QByteArray view3d = s.Value("Settings", "Draw3dV3").toByteArray();
  EXPECT_EQ(view3d.left(5), Bytes({1, 0, 0, 0, 0}));
  EXPECT_EQ(IntAt(view3d, 8), 0xC0C0C0);
  const QByteArray as = s.Value("Settings", "AsOptionsExt2").toByteArray();
  // The record is a 16-byte header followed by 12-byte entries.
  ASSERT_EQ(as.size(), 216);
  EXPECT_EQ(IntAt(as, 0), 1944);
  // 16 + 12 * 5 = 76 is the start of the sixth entry, and +4 reaches its second int.
  EXPECT_EQ(IntAt(as, 16 + 12 * 5 + 4), 0xFFFF00);  // entry 6 aqua
  // Offset 26 is byte 10 of the first entry, the same byte the upgrade loop below checks at 12 * i
  // + 14 for i = 1.
  EXPECT_EQ(as[16 + 10], 20);
  EXPECT_EQ(s.VecMap.AltColors[0], 0x55715Bu);
  EXPECT_EQ(s.VecMap.AltColors[29], 0xF8F8F8u);
  EXPECT_EQ(s.VecMap.AltColors[49], 0xFFFFFFu);
  EXPECT_EQ(s.FltParamWidth1[31], -100);
  EXPECT_EQ(s.PhaseColPos[31], 31);
  EXPECT_FLOAT_EQ(s.GridInc.la, 11.0);
  EXPECT_EQ(s.GridInc.index, 3);
  EXPECT_FLOAT_EQ(s.UnitVal.gsp, 3.6f);
  EXPECT_EQ(s.UnitVal.index, -16384);
  EXPECT_FLOAT_EQ(s.MaxVal.sot, 69.444443f);
  // The zone scheme is compared as a whole against the shared default builder.
  EXPECT_EQ(s.DefScheme, DefaultObsZoneScheme());
  EXPECT_FALSE(s.WxConfig.GetHeightInFeet());
  EXPECT_EQ(s.MobWiz.Rectangle[2], -16384.0f);
}

TEST_F(SettingTest, SaveThenLoadGivesEveryValueBack) {
  std::vector<std::pair<QString, QVariant>> expected;
  {
    // The first TSetting lives in its own scope, so it is gone before the file is reopened.
    TSetting s(*store);
    ChangeEverything(s);
    s.Save();
    // Keys are joined with '|' because group names themselves contain '/', for example
    // "Settings/DevWiz".
    for (const TSettingEntry& e : s.Entries())
      expected.emplace_back(QLatin1String(e.group) + u'|' + QLatin1String(e.name),
                            s.Value(QLatin1String(e.group), QLatin1String(e.name)));
  }
  Reopen();
  TSetting t(*store);
  int compared = 0;
  for (const auto& [key, value] : expected) {
    const QStringList gn = key.split(u'|');
    // Derived values are recomputed on load and checked one by one below.
    if (kDerived.count(gn[1])) continue;
    EXPECT_EQ(t.Value(gn[0], gn[1]), value) << key.toStdString();
    ++compared;
  }
  // This fails if kDerived names an entry the table lacks, or if a derived name appears more than
  // once, keeping the skip list in step with the table.
  EXPECT_EQ(compared + kDerived.size(), expected.size());
  // Each group becomes one digit, so {4, 2} gives "42".
  EXPECT_EQ(t.OptGroupsToStr(), "42");
  EXPECT_EQ(t.BirthDate, 30000);
  EXPECT_EQ(t.BirthDateCo, 30001);
  EXPECT_EQ(t.HelpFile, "Other.chm");
  EXPECT_EQ(t.DefScheme.r1[0], 1234);
  // Derived on load: true airspeed takes the ground-speed factor, the map
  // layer switch at byte 59 is off.
  EXPECT_EQ(t.UnitVal.tas, t.UnitVal.gsp);
  EXPECT_EQ(t.UnitVal.index, -16384);
  // ChangeEverything set byte 59 to 158, yet the load clears it. Byte 58 keeps its 151.
  EXPECT_EQ(t.DrawRouteV3[59], 0);
  EXPECT_EQ(t.DrawRouteV3[58], static_cast<uint8_t>(58 * 7 + 1));
}

TEST_F(SettingTest, MissingOrUnreadableValuesDoNotStopTheOthers) {
  {
    TSetting s(*store);
    ChangeEverything(s);
    s.Save();
  }
  // Keys are removed or overwritten behind TSetting's back to mimic a damaged or older file.
  store->remove("Settings/GspFilter");
  store->remove("Settings/MapFolder");
  store->setValue("Settings/TimeInc", "not a number");
  store->setValue("Settings/DrawGraph", "text where a record belongs");
  store->remove("Settings/VecMap/WaterColor");
  Reopen();
  TSetting t(*store);
  // A default TSettingValues holds the built-in value of each field, the fallback for each missing
  // or unreadable key.
  const TSettingValues d;
  EXPECT_EQ(t.GspFilter, d.GspFilter);
  EXPECT_EQ(t.TimeInc, d.TimeInc);
  EXPECT_EQ(t.DrawGraph, d.DrawGraph);
  // A missing map folder falls back to the documents directory. An empty stored one stays empty,
  // as a later case shows.
  EXPECT_EQ(t.MapFolder, GetMyDocumentsDir());
  // Values after them in the key still load.
  EXPECT_EQ(t.VarFilter, d.VarFilter + 7);
  EXPECT_EQ(t.CloudUsername, "v,CloudUsername ä=");
  EXPECT_EQ(t.FixBits, 0x123456789AB);
  EXPECT_EQ(t.HelpFile, "Other.chm");
  EXPECT_EQ(t.DevWiz.SecureMode, !d.DevWiz.SecureMode);
  EXPECT_EQ(t.VecMap.BgColor, d.VecMap.BgColor + 7);
  EXPECT_EQ(t.VecMap.IsoStyle, 4);  // an incomplete vector-map scheme falls back to SRTM colours
}

TEST_F(SettingTest, SaveKeepsValuesItDoesNotOwn) {
  // The key is not in the table, and it must survive Save.
  store->setValue("Settings/OtherFeature", 42);
  store->setValue("Settings/UnitStrLoad", "lb/ft2");
  TSetting s(*store);
  EXPECT_EQ(s.UnitStrLoad, "lb/ft2");
  s.Save();
  Reopen();
  EXPECT_EQ(store->value("Settings/OtherFeature").toInt(), 42);
  TSetting t(*store);
  EXPECT_EQ(t.UnitStrLoad, "lb/ft2");
}

// Three password fields are saved and then looked for in the raw file.
TEST_F(SettingTest, PasswordsAreScrambledInTheStore) {
  {
    TSetting s(*store);
    s.CloudPassword = QStringLiteral("s3cret-pässword");
    s.ProxyPassword = QStringLiteral("proxy-secret");
    s.OLCPassword = QStringLiteral("olc");
    s.Save();
  }
  Reopen();
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray raw = f.readAll();
  EXPECT_FALSE(raw.contains("s3cret")) << "stored in plain text";
  EXPECT_FALSE(raw.contains("proxy-secret"));
  // Scrambled output is printable ASCII, so converting the stored text to Latin-1 gives back
  // exactly the EncryptStr bytes.
  EXPECT_EQ(store->value("Settings/OLCPassword").toString().toLatin1(),
            EncryptStr("olc", TScramblerKeyUse::StoredPassword));
  TSetting t(*store);
  EXPECT_EQ(t.CloudPassword, "s3cret-pässword");
  EXPECT_EQ(t.ProxyPassword, "proxy-secret");
  EXPECT_EQ(t.OLCPassword, "olc");
}

TEST_F(SettingTest, StoredFormsOfEarlierVersionsAndOddValues) {
  struct TCase {
    const char* key;
    QVariant stored;
    const char* name;
    QVariant expected;
  };
  // The record is 300 zero bytes with only gsp set at its offset within TFix.
  QByteArray bigUnitVal(300, '\0');
  const float gsp = 1.0f;
  std::memcpy(bigUnitVal.data() + offsetof(TFix, gsp), &gsp, 4);
  const TCase cases[] = {
      {"Settings/UnitStrDis", "ml", "UnitStrDis", "mi"},
      {"Settings/UnitStrDis", "", "UnitStrDis", "km"},  // kept texts ignore an empty stored one
      {"Settings/CloudServer", "http://cloud.test/api?next=http://x", "CloudServer",
       "https://cloud.test/api?next=http://x"},
      {"Settings/CloudServer", "https://cloud.test", "CloudServer", "https://cloud.test"},
      {"Settings/OptSet2006", "4", "OptSet2006", "4"},
      {"Settings/OptSet2006", "", "OptSet2006", "03124"},
      {"Settings/IsMasked", 5, "IsMasked", true},
      {"Settings/IsMasked", "false", "IsMasked", false},
      {"Settings/ChildOpen", 0x1FF, "ChildOpen", 0xFF},
      {"Settings/HisVarWdt", "0.75", "HisVarWdt", 0.75},
      {"Settings/WpVisStyles", Bytes({1, 2, 3, 4, 5}), "WpVisStyles", Bytes({0xFF, 0xFF, 0x03, 0})},  // too long
      {"Settings/HelpFile", "", "HelpFile", "Volantis.chm"},
      {"Settings/MapFolder", "", "MapFolder", ""},
  };
  for (const TCase& c : cases) {
    store->clear();
    store->setValue(c.key, c.stored);
    TSetting s(*store);
    EXPECT_EQ(s.Value("Settings", c.name), c.expected) << c.key;
  }

  store->clear();
  store->setValue("Settings/UnitVal", bigUnitVal);  // larger than the record: the front part only
  store->setValue("Settings/GridInc", QByteArray(112, '\0'));
  // An old key, which the load removes while DistCalcFormula keeps its default of 1.
  store->setValue("Settings/DistFormula", 0);
  {
    TSetting s(*store);
    // Only the front of the oversized record is read. tas then takes gsp's 1.0 by derivation,
    // while the other values checked here are not zero.
    EXPECT_EQ(s.UnitVal.gsp, 1.0f);
    EXPECT_EQ(s.UnitVal.tas, 1.0f);
    EXPECT_EQ(s.UnitVal.wx, 3.6f);
    EXPECT_EQ(s.UnitVal.net, 1.0f);
    EXPECT_EQ(s.UnitVal.index, -16384);
    EXPECT_EQ(s.GridInc.tas, -1.0f);
    EXPECT_EQ(s.GridInc.net, -1.0f);
    EXPECT_TRUE(s.WxConfig.GetHeightInFeet());  // altitude factor 0, not metres
    EXPECT_FALSE(store->contains("Settings/DistFormula"));
    EXPECT_EQ(s.DistCalcFormula, 1);
  }

  // The older airspace records: the later style entries get the current outline.
  for (auto [name, first, last] : {std::tuple{"AsOptionsExt", 14, 16}, std::tuple{"AsOptions", 1, 14}}) {
    store->clear();
    // 216 bytes of 7 are stored under an older record name. Entries 14 to 16 (AsOptionsExt) or 1
    // to 14 (AsOptions) must be reset: bytes 0 and 1 to 0 and byte 10 to 20. Every other entry
    // keeps 7.
    store->setValue(QStringLiteral("Settings/") + name, QByteArray(216, '\x07'));
    TSetting s(*store);
    for (int i = 1; i <= 16; ++i) {
      const bool upgraded = i >= first && i <= last;
      // For i = 1, offset 12 * i + 4 = 16 is the first byte of entry 1, and 12 * i + 14 = 26 is
      // its byte 10.
      EXPECT_EQ(s.AsOptionsExt2[12 * i + 4], upgraded ? 0 : 7) << name << i;
      EXPECT_EQ(s.AsOptionsExt2[12 * i + 5], upgraded ? 0 : 7) << name << i;
      EXPECT_EQ(s.AsOptionsExt2[12 * i + 14], upgraded ? 20 : 7) << name << i;
    }
  }

  // A default zone record of an older version is shorter; the newer fields are cleared.
  store->clear();
  store->setValue("ObsZones/DefScheme", QByteArray(150, '\x01'));
  {
    TSetting s(*store);
    // Encode gives the full current record. The 150 stored bytes come back first, followed by at
    // least 6 zero bytes.
    const QByteArray b = s.DefScheme.Encode();
    EXPECT_EQ(b.left(150), QByteArray(150, '\x01'));
    EXPECT_EQ(b.mid(150, 6), QByteArray(6, '\0'));
  }
}

TEST_F(SettingTest, LoadDiscardsUnsavedChanges) {
  TSetting s(*store);
  s.GspFilter = 99;
  s.UnitStrAlt = "ft";
  // The store is empty, so Load puts back the built-ins (20 and "m") in place of the edits.
  s.Load();
  EXPECT_EQ(s.GspFilter, 20);
  EXPECT_EQ(s.UnitStrAlt, "m");
}

TEST_F(SettingTest, GroupResetsAndOptimisationGroups) {
  TSetting s(*store);
  // A single "4" gives ogtSIS alone, and so does an empty string. An unreadable character becomes
  // -1, as "1?" shows.
  s.SetOptGroupsFromStr("4");
  EXPECT_EQ(s.OptGroups, std::vector<int>{ogtSIS});
  s.SetOptGroupsFromStr("");
  EXPECT_EQ(s.OptGroups, std::vector<int>{ogtSIS});
  s.SetOptGroupsFromStr("1?");
  EXPECT_EQ(s.OptGroups, (std::vector<int>{1, -1}));
  s.SetOptimizeDefaults();
  EXPECT_EQ(s.OptGroupsToStr(), "03124");

  s.GspFilter = 1;
  s.HisSpeMax = 1;
  s.AniSpeed = 1;
  s.FollowSelFix = false;
  s.View3dDis = 1;
  s.Draw3dV3.fill(9);
  s.OlcDefContest = "x";
  // Each reset touches only its own group of fields, and all four are called before checking.
  s.SetStatisticsDefaults();
  s.SetAnimationDefaults();
  s.Set3DViewDefaults();
  s.SetOlcDefaults();
  const TSettingValues d;
  EXPECT_EQ(s.GspFilter, d.GspFilter);
  EXPECT_EQ(s.HisSpeMax, d.HisSpeMax);
  EXPECT_EQ(s.AniSpeed, d.AniSpeed);
  EXPECT_TRUE(s.FollowSelFix);
  EXPECT_EQ(s.View3dDis, d.View3dDis);
  EXPECT_EQ(s.Draw3dV3, d.Draw3dV3);
  EXPECT_TRUE(s.OlcDefContest.isEmpty());
}

TEST_F(SettingTest, DrawSettingsFollowTheMapOptions) {
  TSetting s(*store);
  s.VecMap.UseAA = false;
  // DrawSettings is built from the current map options on each call, so a change to VecMap shows
  // up at once.
  EXPECT_FALSE(s.DrawSettings().UseAA);
  EXPECT_TRUE(s.DrawSettings().VectorMapsShown);
}

// The weather options live in the library's configuration record: saved under
// their old keys, loaded back with its check, and reached through the entry
// table as well as through the record.
TEST_F(SettingTest, WeatherOptionsLiveInTheConfigurationRecord) {
  {
    TSetting s(*store);
    // The defaults are read through the record, before any store exists for them.
    EXPECT_EQ(s.WxConfig.GetTransparency(), 50);
    EXPECT_EQ(s.WxConfig.GetPfdType(), 18);
    EXPECT_TRUE(s.WxConfig.GetAnimateWind());
    s.WxConfig.SetTransparency(30);
    s.WxConfig.SetAnimateWind(false);
    s.WxConfig.SetPfdType(20);
    s.WxConfig.SetPilotFactor(1.5);
    s.WxConfig.SetProvider(1);
    s.WxConfig.SetHour(7);
    s.Save();
  }
  // The record is written under the older per-value keys, and the provider is not written at all.
  EXPECT_EQ(store->value(QStringLiteral("Settings/WxPfdTransparency")).toInt(), 30);
  EXPECT_EQ(store->value(QStringLiteral("Settings/WxPfd")).toInt(), 20);
  EXPECT_FALSE(store->value(QStringLiteral("Settings/WxWindAni")).toBool());
  EXPECT_FALSE(store->contains(QStringLiteral("Settings/WxProvider")));
  Reopen();
  {
    TSetting s(*store);
    EXPECT_EQ(s.WxConfig.GetTransparency(), 30);
    EXPECT_EQ(s.WxConfig.GetPfdType(), 20);
    EXPECT_FALSE(s.WxConfig.GetAnimateWind());
    EXPECT_DOUBLE_EQ(s.WxConfig.GetPilotFactor(), 1.5);
    // The provider is set at every load, and the hour is not stored, so both read 0 whatever was
    // set before saving.
    EXPECT_EQ(s.WxConfig.GetProvider(), 0) << "set at every load";
    EXPECT_EQ(s.WxConfig.GetHour(), 0) << "not stored";

    // Written through the entry table, as the options pages' import does.
    for (const TSettingEntry& e : s.Entries())
      if (std::strcmp(e.name, "WxHeight") == 0) *static_cast<int*>(e.field) = 12;
    // The table's field pointer for WxHeight reaches the record, so a write through the table is
    // what GetHeightType returns.
    EXPECT_EQ(s.Value(QStringLiteral("Settings"), QStringLiteral("WxHeight")).toInt(), 12);
    EXPECT_EQ(s.WxConfig.GetHeightType(), 12);

    // A copy of the values holds a record of its own.
    TSettingValues copy = s;
    // Copying TSettingValues gives the copy a record of its own, so setting the copy leaves the
    // original at 30.
    EXPECT_NE(copy.WxConfig.GetCObjPtr(), s.WxConfig.GetCObjPtr());
    EXPECT_EQ(copy.WxConfig.GetTransparency(), 30);
    copy.WxConfig.SetTransparency(70);
    EXPECT_EQ(s.WxConfig.GetTransparency(), 30);
  }

  // Out-of-range values of an edited file come back in range.
  store->setValue(QStringLiteral("Settings/WxPfdTransparency"), 500);
  store->setValue(QStringLiteral("Settings/WxWind"), 9);
  store->setValue(QStringLiteral("Settings/WxPfd"), 25);
  store->setValue(QStringLiteral("Settings/WxHeight"), 13);
  store->setValue(QStringLiteral("Settings/WxPilotFactor"), -2.0);
  TSetting s(*store);
  EXPECT_EQ(s.WxConfig.GetTransparency(), 100);
  EXPECT_EQ(s.WxConfig.GetWindType(), 6);
  EXPECT_EQ(s.WxConfig.GetPfdType(), 18);
  EXPECT_EQ(s.WxConfig.GetHeightType(), 17);
  EXPECT_DOUBLE_EQ(s.WxConfig.GetPilotFactor(), 1.0);
}
