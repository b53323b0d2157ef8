#include "mapdata/vm2_options.h"

#include <QSettings>
#include <algorithm>
#include <cmath>

#include "core/ansi_text.h"
#include "core/app_paths.h"
#include "core/binary_record.h"

namespace {

using S = TVecMapSettings;

// Which settings fields a scheme entry holds (null: none, written as 0).
struct TSchemeSlot {
  int entry;
  int S::*color;
  int S::*scale;
  int S::*width;
};

constexpr TSchemeSlot kSlots[] = {
    {0, nullptr, &S::Scale100m, nullptr},
    {2, nullptr, &S::Scale50m, nullptr},
    {4, &S::WaterColor, &S::ScaleWater, &S::WidthWater},
    {5, nullptr, &S::ScaleLake, nullptr},
    {6, &S::RoadColor, &S::ScaleRoad, &S::WidthRoad},
    {7, &S::HighwayColor, &S::ScaleHighway, &S::WidthHighWay},
    {8, &S::RailColor, &S::ScaleRail, &S::WidthRail},
    {10, nullptr, &S::ScaleLabel, nullptr},
    {11, &S::TownColor, &S::ScaleTown, nullptr},
    {17, &S::ForestColor, &S::ScaleForest, nullptr},
    {18, &S::GrassColor, &S::ScaleGrass, nullptr},
    {19, &S::FieldColor, &S::ScaleFarm, nullptr},
    {20, nullptr, &S::ScaleMinorWater, &S::WidthMinorWater},
    {21, nullptr, &S::ScaleMinorLake, nullptr},
    {22, &S::MinorRoadColor, &S::ScaleMinorRoad, &S::WidthMinorRoad},
    {23, &S::StreetColor, &S::ScaleStreet, &S::WidthStreet},
    {24, &S::PowerColor, &S::ScalePower, &S::WidthPower},
    {27, &S::GlacierColor, &S::ScaleGlacier, nullptr},
    {28, &S::AeroColor, &S::ScaleAero, &S::WidthAero},
    {29, &S::RaceColor, &S::ScaleRace, &S::WidthRace},
};

uint8_t Channel(uint32_t c, int shift) noexcept { return static_cast<uint8_t>((c >> shift) & 0xFF); }

}  // namespace

void InitVm2Options(TVecMapSettings& s) {
  const TVecMapSettings d;
  s.TerrainShadows = d.TerrainShadows;
  s.TerrainShadowDir = d.TerrainShadowDir;
  s.MaxMemUsed = d.MaxMemUsed;
  s.XOffSet = d.XOffSet;
  s.YOffSet = d.YOffSet;
  s.AutoDownload = d.AutoDownload;
  s.CacheFolder = GetCitCacheDir() + u'/';
  s.UseAA = d.UseAA;
}

void InitVm2Scheme(TVecMapSettings& s) {
  const TVecMapSettings d;
  s.IsoStyle = d.IsoStyle;
  s.BgColor = d.BgColor;
  for (const TSchemeSlot& slot : kSlots)
    for (int S::*field : {slot.color, slot.scale, slot.width})
      if (field) s.*field = d.*field;
}

void InitVm2SchemeAlt(TVecMapSettings& s) {
  InitVm2Scheme(s);
  s.IsoStyle = 2;
  s.BgColor = 0xD0D0B5;
  s.WaterColor = 0xF1D5B2;
  s.RoadColor = 0x7FC97F;
  s.HighwayColor = 0xC09B80;
  s.RailColor = 0x000000;
  s.TownColor = 0xC1C1C1;
  s.ForestColor = 0x82C173;
  s.ScaleForest = 800000;
  s.GrassColor = 0xA0D0AE;
  s.ScaleGrass = 1000000;
  s.FieldColor = 0xBDD8EA;
  s.ScaleFarm = 600000;
  s.MinorRoadColor = 0x716DE4;
  s.StreetColor = 0x3C5ADC;
  s.PowerColor = 0x777777;
  s.GlacierColor = 0xFFFFFF;
  s.AeroColor = 0xBDDDD5;
  s.RaceColor = 0x6464B4;
}

QByteArray Vm2OptionsRecord(const TVecMapSettings& s) {
  QByteArray b(kVm2OptionsSize, '\0');
  TRecordWriter w(b);
  w.Put<uint8_t>(0, s.TerrainShadows ? 1 : 0);
  w.Put<float>(1, s.TerrainShadowDir);
  w.Put<int32_t>(5, s.MaxMemUsed);
  w.Put<double>(9, s.XOffSet);
  w.Put<double>(17, s.YOffSet);
  w.Put<uint8_t>(25, s.AutoDownload ? 1 : 0);
  const QByteArray folder = EncodeWindows1252(s.CacheFolder).left(255);
  w.Put<uint8_t>(26, static_cast<uint8_t>(folder.size()));
  w.PutBytes(27, folder);
  w.Put<uint8_t>(282, s.UseAA ? 1 : 0);
  return b;
}

bool ReadVm2OptionsRecord(const QByteArray& b, TVecMapSettings& s) {
  if (b.size() != kVm2OptionsSize) return false;
  const TRecordReader r(b);
  s.TerrainShadows = r.Get<uint8_t>(0) != 0;
  s.TerrainShadowDir = r.Get<float>(1);
  s.MaxMemUsed = r.Get<int32_t>(5);
  s.XOffSet = r.Get<double>(9);
  s.YOffSet = r.Get<double>(17);
  s.AutoDownload = r.Get<uint8_t>(25) != 0;
  s.CacheFolder = DecodeWindows1252(r.Slice(27, r.U8(26)));
  s.UseAA = r.Get<uint8_t>(282) != 0;
  return true;
}

QByteArray Vm2SchemeRecord(const TVecMapSettings& s) {
  QByteArray b(kVm2SchemeSize, '\0');
  TRecordWriter w(b);
  w.Put<uint8_t>(0, s.IsoStyle);
  w.Put<int32_t>(1, s.BgColor);
  for (const TSchemeSlot& slot : kSlots) {
    const int at = 5 + 12 * slot.entry;
    if (slot.color) w.Put<int32_t>(at, s.*slot.color);
    if (slot.scale) w.Put<int32_t>(at + 4, s.*slot.scale);
    if (slot.width) w.Put<int32_t>(at + 8, s.*slot.width);
  }
  return b;
}

bool ReadVm2SchemeRecord(const QByteArray& b, TVecMapSettings& s) {
  if (b.size() != kVm2SchemeSize) return false;
  const TRecordReader r(b);
  s.IsoStyle = r.Get<uint8_t>(0);
  s.BgColor = r.Get<int32_t>(1);
  for (const TSchemeSlot& slot : kSlots) {
    const int at = 5 + 12 * slot.entry;
    if (slot.color) s.*slot.color = r.Get<int32_t>(at);
    if (slot.scale) s.*slot.scale = r.Get<int32_t>(at + 4);
    if (slot.width) s.*slot.width = r.Get<int32_t>(at + 8);
  }
  return true;
}

uint32_t GetAltitudeColor(const TAltColorTable& table, double altM) noexcept {
  const float t = static_cast<float>(altM / 100);
  if (!(t > 0)) return table[0];  // below 0, the no-value marker and NaN
  if (t >= 49) return table[49];
  const int i = static_cast<int>(t);
  const double f = static_cast<double>(t) - i;
  const uint32_t a = table[static_cast<size_t>(i)];
  if (f <= 0) return a;
  const uint32_t b = table[static_cast<size_t>(i + 1)];
  uint32_t c = 0;
  for (int shift : {0, 8, 16}) {
    const double v = std::nearbyint(f * Channel(b, shift) + (1 - f) * Channel(a, shift));
    c |= static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)) << shift;
  }
  return c;
}

uint32_t WinColorToArgb(uint32_t w) noexcept {
  return 0xFF000000u | (uint32_t{Channel(w, 0)} << 16) | (uint32_t{Channel(w, 8)} << 8) | Channel(w, 16);
}

uint32_t GetAltitudeColor32(const TAltColorTable& table, double altM) noexcept {
  return WinColorToArgb(GetAltitudeColor(table, altM));
}

void AdaptAltitudeColors(const TAltColorTable& source, TAltColorTable& result, double average, double maximum,
                         double minimum) noexcept {
  minimum = std::max(minimum, 0.0);
  maximum = std::min(maximum, 5000.0);
  int lo = static_cast<int>(std::nearbyint(minimum / 5000 * 50));
  int hi = static_cast<int>(std::nearbyint(maximum / 5000 * 50));
  const int span = (maximum < 1000 || minimum + (maximum - minimum) * 0.33 > average) ? 30 : 10;
  if (hi - lo < span) {
    hi = lo + span;
    if (hi >= 50) {
      hi = 49;
      lo = 49 - span;
    }
  }
  for (int i = 0; i < 50; ++i) {
    if (i < lo) {
      result[static_cast<size_t>(i)] = source[0];
    } else if (i > hi) {
      result[static_cast<size_t>(i)] = source[49];
    } else {
      const double r = static_cast<double>(i - lo) * 49 / (hi - lo);
      const int a = static_cast<int>(std::floor(r)), b = std::min(static_cast<int>(std::ceil(r)), 49);
      const double f = r - a;
      uint32_t c = 0;
      for (int shift : {0, 8, 16}) {
        const double v = std::nearbyint((1 - f) * Channel(source[static_cast<size_t>(a)], shift) +
                                        f * Channel(source[static_cast<size_t>(b)], shift));
        c |= static_cast<uint32_t>(std::clamp(v, 0.0, 255.0)) << shift;
      }
      result[static_cast<size_t>(i)] = c;
    }
  }
}

QList<unsigned int> BuildPalette(const TAltColorTable& table, uint32_t bgColor) {
  QList<unsigned int> palette(256);
  palette[0] = WinColorToArgb(bgColor);
  for (int i = 1; i < 256; ++i) palette[i] = GetAltitudeColor32(table, i * 6500 / 255);
  return palette;
}

void LoadCitFolders(QSettings& store, QStringList& folders) {
  folders.clear();
  store.beginGroup(QStringLiteral("CitFolders"));
  QStringList keys = store.childKeys();
  auto number = [](const QString& key) {
    bool ok = false;
    const int n = key.startsWith(u"Cit_") ? key.mid(4).toInt(&ok) : 0;
    return ok ? n : INT32_MAX;
  };
  std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) { return number(a) < number(b); });
  for (const QString& key : keys) {
    const QString folder = store.value(key).toString();
    if (!folder.isEmpty() && !folders.contains(folder)) folders.append(folder);
  }
  store.endGroup();
}

void SaveCitFolders(QSettings& store, const QStringList& folders) {
  store.remove(QStringLiteral("CitFolders"));
  store.beginGroup(QStringLiteral("CitFolders"));
  for (int i = 0; i < folders.size(); ++i) store.setValue(QStringLiteral("Cit_%1").arg(i + 1), folders[i]);
  store.endGroup();
}

QString FoldersToText(const QStringList& folders) { return folders.join(QStringLiteral("; ")); }
