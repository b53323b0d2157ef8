#include "mapdata/color_schemes.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "mapdata/vm2_options.h"

namespace {

class ColorSchemes : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
  QTemporaryDir FTemp;
  QSettings FStore{FTemp.filePath(QStringLiteral("store.ini")), QSettings::IniFormat};

  static QStringList Names(const TColorSchemes& s) {
    QStringList n;
    for (int i = 0; i < s.Count(); ++i) n << s.StoredName(i);
    return n;
  }
  static TAltColorTable Table(uint32_t first) {
    TAltColorTable t{};
    for (size_t i = 0; i < t.size(); ++i) t[i] = first + static_cast<uint32_t>(i);
    return t;
  }
  static QByteArray VecWithRoad(int color) {
    TVecMapSettings s;
    InitVm2Scheme(s);
    s.RoadColor = color;
    return Vm2SchemeRecord(s);
  }
};

const QStringList kBuiltIn = {"Mountain landscape", "Low land landscape", "Optimized for PDA", "High contrast",
                              "Zebra",              "Zebra for PDA",      "Open Street Map",   "Teal"};

}  // namespace

TEST_F(ColorSchemes, EmptyStoreGetsTheEightBuiltInSchemesPairedAndKeepsTheirOrder) {
  TColorSchemes s(FStore);
  EXPECT_FALSE(s.Load());  // it had to write them
  ASSERT_EQ(Names(s), kBuiltIn);
  for (int i = 0; i < s.Count(); ++i) {
    EXPECT_EQ(s.AltScheme(i), TColorSchemes::BuiltInTables()[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(s.VecScheme(i), i == 6 ? TColorSchemes::OsmVecScheme() : TColorSchemes::DefaultVecScheme()) << i;
    bool builtIn = false;
    EXPECT_EQ(s.IndexOfScheme(s.AltScheme(i), s.VecScheme(i), builtIn), i);
    EXPECT_TRUE(builtIn);
  }
  EXPECT_EQ(FStore.value(QStringLiteral("AltColorSchemes/Version/LastVersion")).toInt(), 2);
  EXPECT_TRUE(FStore.value(QStringLiteral("AltColorSchemes/Version/Translated")).toBool());
  EXPECT_EQ(FStore.value(QStringLiteral("AltColorSchemes/Zebra")).toByteArray().size(), 200);
  EXPECT_EQ(FStore.value(QStringLiteral("Vm2Schemes/Teal")).toByteArray().size(), 365);
  // Band 0 of "High contrast" (EFF7FF) as red, green, blue, zero.
  EXPECT_EQ(FStore.value(QStringLiteral("AltColorSchemes/High contrast")).toByteArray().left(4),
            QByteArray("\xFF\xF7\xEF\x00", 4));

  // The store sorts its keys; a second load still shows the user's order.
  TColorSchemes again(FStore);
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(Names(again), kBuiltIn);
}

TEST_F(ColorSchemes, DeletedTealReturnsAndAMissingVectorSchemeKeepsThePairsAligned) {
  {
    TColorSchemes s(FStore);
    s.Load();
    s.AddScheme(QStringLiteral("Mine"), QStringLiteral("Mine"), VecWithRoad(0x123456), Table(7));
    s.DeleteScheme(7);  // Teal
    s.Save();
  }
  // The vector scheme of an early entry is lost.
  FStore.remove(QStringLiteral("Vm2Schemes/Low land landscape"));
  TColorSchemes s(FStore);
  EXPECT_FALSE(s.Load());
  ASSERT_EQ(Names(s), QStringList({"Mountain landscape", "Low land landscape", "Optimized for PDA", "High contrast",
                                   "Zebra", "Zebra for PDA", "Open Street Map", "Mine", "Teal"}));
  EXPECT_EQ(s.VecScheme(1), TColorSchemes::DefaultVecScheme());
  EXPECT_EQ(s.VecScheme(6), TColorSchemes::OsmVecScheme());
  EXPECT_EQ(s.VecScheme(7), VecWithRoad(0x123456));
  EXPECT_EQ(s.AltScheme(7), Table(7));
  bool builtIn = true;
  EXPECT_EQ(s.IndexOfScheme(Table(7), VecWithRoad(0x123456), builtIn), 7);
  EXPECT_FALSE(builtIn);
  EXPECT_EQ(s.IndexOfScheme(Table(7), TColorSchemes::DefaultVecScheme(), builtIn), -1);
}

TEST_F(ColorSchemes, AddingReplacesAnIdenticalPairOrTheSameNameAndOddNamesSurvive) {
  TColorSchemes s(FStore);
  s.Load();
  const int first = s.AddScheme(QStringLiteral("A/B\\C%"), QStringLiteral("A/B\\C%"), VecWithRoad(1), Table(1));
  EXPECT_EQ(first, 8);
  // The same bytes under another name: one entry, at the end.
  EXPECT_EQ(s.AddScheme(QStringLiteral("Copy"), QStringLiteral("Copy"), VecWithRoad(1), Table(1)), 8);
  EXPECT_EQ(s.Count(), 9);
  // The same name with other bytes replaces it as well (the user confirmed).
  EXPECT_EQ(s.AddScheme(QStringLiteral("Copy"), QStringLiteral("Copy"), VecWithRoad(2), Table(2)), 8);
  EXPECT_EQ(s.Count(), 9);
  s.AddScheme(QStringLiteral("A/B\\C%"), QStringLiteral("A/B\\C%"), VecWithRoad(3), Table(3));
  s.Save();
  TColorSchemes loaded(FStore);
  EXPECT_TRUE(loaded.Load());
  ASSERT_EQ(loaded.Count(), 10);
  EXPECT_EQ(loaded.StoredName(8), QStringLiteral("Copy"));
  EXPECT_EQ(loaded.StoredName(9), QStringLiteral("A/B\\C%"));
  EXPECT_EQ(loaded.AltScheme(9), Table(3));
  EXPECT_EQ(loaded.VecScheme(9), VecWithRoad(3));
}

TEST_F(ColorSchemes, BuiltInNamesStoredTranslatedByOlderVersionsGetTheirOwnName) {
  const auto translate = [](int language, const QString& text) {
    if (text == u"High contrast" && language == 3) return QStringLiteral("Hoher Kontrast");
    if (text == u"Teal" && language == 5) return QStringLiteral("Sarcelle");
    return text;
  };
  const TAltColorTable& contrast = TColorSchemes::BuiltInTables()[3];
  FStore.setValue(QStringLiteral("AltColorSchemes/hoher kontrast"), AltColorSchemeRecord(contrast));
  FStore.setValue(QStringLiteral("Vm2Schemes/hoher kontrast"), TColorSchemes::DefaultVecScheme());
  FStore.setValue(QStringLiteral("AltColorSchemes/Version/LastVersion"), 1);
  TColorSchemes s(FStore, translate);
  EXPECT_FALSE(s.Load());
  EXPECT_TRUE(Names(s).contains(QStringLiteral("High contrast")));
  EXPECT_FALSE(Names(s).contains(QStringLiteral("hoher kontrast")));
  EXPECT_EQ(Names(s).count(QStringLiteral("High contrast")), 1);
  EXPECT_TRUE(FStore.contains(QStringLiteral("AltColorSchemes/High contrast")));
  EXPECT_FALSE(FStore.contains(QStringLiteral("AltColorSchemes/hoher kontrast")));

  // Once the store is marked translated, such a name is the user's own.
  FStore.setValue(QStringLiteral("AltColorSchemes/Sarcelle"), AltColorSchemeRecord(Table(9)));
  TColorSchemes marked(FStore, translate);
  marked.Load();
  EXPECT_TRUE(Names(marked).contains(QStringLiteral("Sarcelle")));
}
