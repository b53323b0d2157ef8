/*
 * Checks the fixed 160-byte observation-zone scheme record, its named list and that list's storage
 * in an INI settings file. Encode and Decode must round-trip every byte, fill a short record with
 * zeros and cut off a long one. The list keeps names sorted without regard to case, and it matches
 * schemes by content, returning the last equal one. Loading an empty store gives five built-in
 * schemes without writing them. Save followed by Load keeps records, names and the default scheme,
 * and a saved empty list stays empty.
 */
#include "planning/obs_zone_scheme.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <random>

#include "planning/settings_scheme_store.h"
#include "planning_fixtures.h"

using namespace planning_test;

namespace {

// A record of arbitrary bytes: booleans other than 0/1, odd styles, padding.
QByteArray NoiseRecord(unsigned seed) {
  // A fixed seed gives the same bytes on every run, so any failure can be repeated.
  std::mt19937 rng(seed);
  QByteArray b(TObsZoneScheme::Size, '\0');
  for (char& c : b) c = static_cast<char>(rng() & 0xFF);
  return b;
}

class ObsZoneSchemeStore : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // Every test writes one INI file in its own temporary directory, and the file can be reopened to
  // read back what was saved.
  QString Path() const { return dir.filePath(QStringLiteral("volantis.ini")); }
};

}  // namespace

TEST(ObsZoneSchemeRecord, LayoutAndRoundTrip) {
  const TObsZoneScheme fai = DefaultObsZoneScheme();
  const QByteArray bytes = fai.Encode();
  ASSERT_EQ(bytes.size(), 160);
  // Little-endian fields at their offsets.
  EXPECT_EQ(bytes[0], char(ozNext));
  EXPECT_EQ(bytes[1], char(ozSymmetric));
  EXPECT_EQ(bytes[2], char(ozPrev));
  // The bytes b8 0b 00 00 are 0x0BB8, which is 3000, stored little-endian from offset 4. Offset 32
  // holds a double.
  EXPECT_EQ(bytes.mid(4, 4), QByteArray::fromHex("b80b0000"));  // 3000
  double a1 = 0;
  std::memcpy(&a1, bytes.constData() + 32, 8);
  EXPECT_DOUBLE_EQ(a1, Pi / 4);
  // Byte for byte, whatever the bytes are.
  for (unsigned seed : {1u, 2u, 3u}) {
    const QByteArray noise = NoiseRecord(seed);
    // Random bytes survive Decode and Encode unchanged, including booleans other than 0 and 1 and
    // padding bytes.
    EXPECT_EQ(TObsZoneScheme::Decode(noise).Encode(), noise);
  }
  // An older, shorter record leaves the later fields 0; a longer one is cut.
  const QByteArray shortRecord = NoiseRecord(4).left(104);
  const TObsZoneScheme s = TObsZoneScheme::Decode(shortRecord);
  EXPECT_EQ(s.Encode().left(104), shortRecord);
  EXPECT_EQ(s.Encode().mid(104), QByteArray(56, '\0'));
  EXPECT_EQ(s.MaxAlt[0], 0);
  EXPECT_EQ(s.ReduceDist[2], 0);
  EXPECT_EQ(TObsZoneScheme::Decode(NoiseRecord(5) + "tail").Encode(), NoiseRecord(5));
}

TEST(ObsZoneSchemeList, SortedCaseInsensitiveAndLastMatch) {
  TObsZoneSchemes list;
  const TObsZoneScheme a = DefaultObsZoneScheme(), b = RoleScheme();
  // AddScheme returns the index after a case-insensitive sorted insert: Alpha goes before beta at
  // 0, and gamma lands at 2. ALPHA finds Alpha, returns 0 and leaves b stored.
  EXPECT_EQ(list.AddScheme("beta", a), 0);
  EXPECT_EQ(list.AddScheme("Alpha", b), 0);
  EXPECT_EQ(list.AddScheme("gamma", a), 2);
  // Same name in other case: the stored scheme stays.
  EXPECT_EQ(list.AddScheme("ALPHA", a), 0);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(*list.GetScheme(0), b);
  EXPECT_EQ(list.Name(1), "beta");
  // Equal to "beta" and "gamma": the later one.
  EXPECT_EQ(list.IndexOfScheme(a), 2);
  EXPECT_EQ(list.IndexOfScheme(TObsZoneScheme::Cleared()), -1);
  list.Delete(2);
  EXPECT_EQ(list.IndexOfScheme(a), 1);
  EXPECT_EQ(list.GetScheme(5), nullptr);
}

TEST_F(ObsZoneSchemeStore, FreshStoreOffersBuiltInSchemes) {
  QSettings settings(Path(), QSettings::IniFormat);
  TSettingsSchemeStore store(settings);
  TObsZoneSchemes list;
  list.Load(store);
  // The five built-ins come back sorted by name.
  ASSERT_EQ(list.Count(), 5);
  const QStringList expected = {"500m cylinder", "500m cylinder with start/finish line",
                                "CIVL - Paragliding & Hang gliding", "FAI sectors",
                                "FAI sectors with start/finish line"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list.Name(i), expected[i]);
  const TObsZoneScheme& withLine = *list.GetScheme(1);
  EXPECT_EQ(withLine.LineOnly[0], 1);
  EXPECT_EQ(withLine.LineOnly[1], 0);
  EXPECT_EQ(withLine.ReduceDist[1], 1);
  EXPECT_EQ(withLine.ReduceDist[0], 0);
  EXPECT_EQ(list.GetScheme(2)->Shortest[2], 1);
  EXPECT_EQ(list.GetScheme(2)->r1[1], 400);
  EXPECT_EQ(list.GetScheme(4)->r1[0], 500);
  EXPECT_EQ(list.GetScheme(4)->r1[1], 3000);
  // Built-ins are stored only by Save.
  EXPECT_TRUE(settings.allKeys().isEmpty());
}

TEST_F(ObsZoneSchemeStore, SaveAndLoadKeepRecordsAndNames) {
  {
    QSettings settings(Path(), QSettings::IniFormat);
    TSettingsSchemeStore store(settings);
    TObsZoneSchemes list;
    list.Load(store);
    // A name with a slash, a backslash and a percent sign must come back unchanged after Save and
    // Load.
    list.AddScheme("odd/name\\with%marks", TObsZoneScheme::Decode(NoiseRecord(9)));
    list.Delete(list.IndexOfName("FAI sectors"));
    list.Save(store);
    store.WriteDefaultScheme(TObsZoneScheme::Decode(NoiseRecord(10)));
  }
  QSettings settings(Path(), QSettings::IniFormat);
  TSettingsSchemeStore store(settings);
  TObsZoneSchemes list;
  list.Load(store);
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.IndexOfName("FAI sectors"), -1);
  const int odd = list.IndexOfName("odd/name\\with%marks");
  ASSERT_GE(odd, 0);
  EXPECT_EQ(list.GetScheme(odd)->Encode(), NoiseRecord(9));
  TObsZoneScheme def;
  ASSERT_TRUE(store.ReadDefaultScheme(def));
  EXPECT_EQ(def.Encode(), NoiseRecord(10));

  // A list emptied and saved stays empty.
  while (list.Count() > 0) list.Delete(0);
  list.Save(store);
  TObsZoneSchemes again;
  again.Load(store);
  EXPECT_EQ(again.Count(), 0);
}
