#include <QSettings>
#include <QTemporaryDir>
#include <cstring>

#include "core/app_paths.h"
#include "mapdata/vm2_options.h"

namespace {

template <class T>
T At(const QByteArray& b, int offset) {
  T v;
  std::memcpy(&v, b.constData() + offset, sizeof v);
  return v;
}

constexpr uint32_t Win(int r, int g, int b) { return static_cast<uint32_t>(r | g << 8 | b << 16); }

}  // namespace

TEST(Vm2Options, AltitudeColoursBlendBetweenSteps) {
  const TAltColorTable t = TVecMapSettings().AltColors;
  struct TCase {
    double alt;
    uint32_t expected;
  } cases[] = {
      {150, Win(105, 140, 79)}, {100, t[1]},      {0, t[0]},          {-50, t[0]},       {-16384, t[0]},
      {4899.9, t[49]},          {4900, t[49]},    {4950, t[49]},      {99999, t[49]},
  };
  for (const TCase& c : cases) EXPECT_EQ(GetAltitudeColor(t, c.alt), c.expected) << c.alt;
  EXPECT_EQ(GetAltitudeColor32(t, 150), 0xFF698C4Fu);
  const QList<unsigned int> palette = BuildPalette(t, 0xB58337);
  ASSERT_EQ(palette.size(), 256);
  EXPECT_EQ(palette[0], 0xFF3783B5u);
  EXPECT_EQ(palette[1], GetAltitudeColor32(t, 25));
  EXPECT_EQ(palette[255], WinColorToArgb(t[49]));
}

TEST(Vm2Options, AdaptingToALowViewSpreadsTheRamp) {
  const TAltColorTable source = TVecMapSettings().AltColors;
  TAltColorTable result{};
  AdaptAltitudeColors(source, result, 400, 800, 0);
  EXPECT_EQ(result[0], source[0]);
  // Thirty steps from 0 m carry the whole ramp: step 15 is the mean of source steps 24 and 25.
  EXPECT_EQ(result[15], Win(216, 214, 211));
  for (size_t i = 30; i < 50; ++i) EXPECT_EQ(result[i], source[49]) << i;
  EXPECT_NE(result[8], source[8]);

  // A high view near the top: the span is moved down to end at the last step.
  AdaptAltitudeColors(source, result, 4800, 4900, 4700);
  EXPECT_EQ(result[19], source[0]);
  EXPECT_EQ(result[49], source[49]);
}

TEST(Vm2Options, RecordsHoldTheDefaultsAtTheirOffsets) {
  TVecMapSettings s;
  s.TerrainShadows = false;
  s.IsoStyle = 1;
  InitVm2Options(s);
  InitVm2Scheme(s);
  const QByteArray options = Vm2OptionsRecord(s), scheme = Vm2SchemeRecord(s);
  ASSERT_EQ(options.size(), 283);
  ASSERT_EQ(scheme.size(), 365);
  EXPECT_EQ(At<uint8_t>(options, 0), 1);
  EXPECT_EQ(At<float>(options, 1), 5.4977875f);
  EXPECT_EQ(At<int32_t>(options, 5), 536870912);
  EXPECT_EQ(At<double>(options, 9), 0.0);
  EXPECT_EQ(At<uint8_t>(options, 25), 1);
  const QByteArray folder = (GetCitCacheDir() + u'/').toUtf8();
  EXPECT_EQ(At<uint8_t>(options, 26), folder.size());
  EXPECT_EQ(options.mid(27, folder.size()), folder);
  EXPECT_EQ(At<uint8_t>(options, 282), 1);

  EXPECT_EQ(At<uint8_t>(scheme, 0), 4);
  EXPECT_EQ(At<int32_t>(scheme, 1), 0xB58337);
  struct TEntry {
    int entry, color, zoom, width;
  } entries[] = {{0, 0, 5000000, 0},          {4, 0xB58337, 2500000, 20}, {7, 0x0000FF, 10000000, 40},
                 {11, 0x00FFFF, 3000000, 0},  {20, 0, 40000, 2},          {29, 0x5D5D5D, 600000, 5},
                 {1, 0, 0, 0},                {26, 0, 0, 0}};
  for (const TEntry& e : entries) {
    const int at = 5 + 12 * e.entry;
    EXPECT_EQ(At<int32_t>(scheme, at), e.color) << e.entry;
    EXPECT_EQ(At<int32_t>(scheme, at + 4), e.zoom) << e.entry;
    EXPECT_EQ(At<int32_t>(scheme, at + 8), e.width) << e.entry;
  }

  TVecMapSettings alt;
  InitVm2SchemeAlt(alt);
  const QByteArray second = Vm2SchemeRecord(alt);
  EXPECT_EQ(At<uint8_t>(second, 0), 2);
  EXPECT_EQ(At<int32_t>(second, 1), 0xD0D0B5);
  EXPECT_EQ(At<int32_t>(second, 5 + 12 * 17), 0x82C173);
  EXPECT_EQ(At<int32_t>(second, 5 + 12 * 17 + 4), 800000);
  EXPECT_EQ(At<int32_t>(second, 5 + 12 * 5 + 4), 7000000);  // as in the first scheme

  // Read back field by field.
  s.XOffSet = 1.5;
  s.CacheFolder = QStringLiteral("/tmp/caché/");
  s.WidthRace = 9;
  s.BgColor = 0x123456;
  TVecMapSettings back;
  ASSERT_TRUE(ReadVm2OptionsRecord(Vm2OptionsRecord(s), back));
  ASSERT_TRUE(ReadVm2SchemeRecord(Vm2SchemeRecord(s), back));
  EXPECT_EQ(back.XOffSet, 1.5);
  EXPECT_EQ(back.CacheFolder, s.CacheFolder);
  EXPECT_EQ(back.WidthRace, 9);
  EXPECT_EQ(back.BgColor, 0x123456);
  EXPECT_FALSE(ReadVm2SchemeRecord(QByteArray(364, '\0'), back));
  EXPECT_EQ(back.BgColor, 0x123456);
}

TEST(Vm2Options, FoldersReloadInNumericOrder) {
  QTemporaryDir dir;
  QSettings store(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
  QStringList folders;
  for (int i = 1; i <= 11; ++i) folders << QStringLiteral("/maps/%1").arg(i);
  SaveCitFolders(store, folders);
  EXPECT_EQ(store.value(QStringLiteral("CitFolders/Cit_11")).toString(), QStringLiteral("/maps/11"));
  QStringList back{QStringLiteral("/old")};
  LoadCitFolders(store, back);
  EXPECT_EQ(back, folders);
  EXPECT_EQ(FoldersToText(back.mid(0, 2)), QStringLiteral("/maps/1; /maps/2"));
  SaveCitFolders(store, {});
  LoadCitFolders(store, back);
  EXPECT_TRUE(back.isEmpty());
}
