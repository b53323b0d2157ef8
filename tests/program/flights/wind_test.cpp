// The wind store: distances and merging, lookups, the estimates of a
// circling flight drifting in a known wind, the "Volantis.qzw" format and
// the arrow geometry.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/app_error.h"
#include "flights/wind.h"
#include "igc_test_support.h"

using namespace flight_test;

namespace {

// Converts metres to radians on a sphere of that radius; the merge cases place items a given
// distance north with it.
constexpr double Pi = std::numbers::pi;
constexpr double RadPerM = 1 / 6370775.0198;  // on the store's sphere
constexpr double Day = 43250;                 // 2018-05-30

// Latitude and longitude are radians narrowed to float. Time is in days, Day plus the fraction of
// a day. Kind defaults to 1.
std::unique_ptr<TWindItem> Item(double latRad, double lonRad, int alt, double time, double wx, double wy,
                                uint8_t kind = 1) {
  auto w = std::make_unique<TWindItem>();
  w->Lat = static_cast<float>(latRad);
  w->Lon = static_cast<float>(lonRad);
  w->Alt = alt;
  w->Time = time;
  w->Wx = wx;
  w->Wy = wy;
  w->Kind = kind;
  return w;
}

// --- Merging and lookups --------------------------------------------------------------------

struct TMergeCase {
  // Offsets in metres north, metres higher and seconds later, and whether the two items should
  // merge.
  const char* name;
  double northM, altM, seconds;
  bool merged;
};

// Each pair of cases brackets one merge limit: distance between 5 and 10 km, height between 150
// and 200 m, and time between 900 and 960 s.
const TMergeCase MergeCases[] = {
    {"5 km apart", 5000, 0, 0, true},
    {"10 km apart", 10000, 0, 0, false},
    {"150 m higher", 0, 150, 0, true},
    {"200 m higher", 0, 200, 0, false},
    {"15 minutes later", 0, 0, 900, true},
    {"16 minutes later", 0, 0, 960, false},
};

TEST(WindStore, MergeWindow) {
  for (const TMergeCase& c : MergeCases) {
    TWindContainer store;
    store.AddMerged(Item(0.87, 0.17, 1000, Day + 0.5, -4, 2));
    const int at = store.AddMerged(Item(0.87 + c.northM * RadPerM, 0.17, 1000 + static_cast<int>(c.altM),
                                        Day + 0.5 + c.seconds / 86400, -2, 6, 3));
    // AddMerged returns the index of the item merged into.
    EXPECT_EQ(store.Count(), c.merged ? 1 : 2) << c.name;
    if (!c.merged) continue;
    EXPECT_EQ(at, 0);
    const TWindItem& w = *store.GetItem(0);
    // The merged wind is the mean of (-4, 2) and (-2, 6), which is (-3, 4).
    EXPECT_DOUBLE_EQ(w.Wx, -3) << c.name;
    EXPECT_DOUBLE_EQ(w.Wy, 4) << c.name;
    EXPECT_EQ(w.Kind, 1) << c.name;  // the item kept keeps its kind
    // The altitude is the integer mean of the two.
    EXPECT_EQ(w.Alt, (2000 + static_cast<int>(c.altM)) / 2) << c.name;
  }
}

TEST(WindStore, MergedAltitudeTruncatesTowardsZero) {
  TWindContainer store;
  store.AddMerged(Item(0.87, 0.17, -3, Day, 1, 1));
  store.AddMerged(Item(0.87, 0.17, 0, Day, 1, 1));
  // (-3 + 0) / 2 = -1.5 becomes -1, not the -2 a floor would give.
  EXPECT_EQ(store.GetItem(0)->Alt, -1);
}

TEST(WindStore, NearestWithinTwoHours) {
  TWindContainer store;
  store.AddMerged(Item(0.87, 0.17, 1000, Day + 0.5, -4, 2));
  // 7199 s after the item is found and 7201 s is not, so the time window is two hours.
  EXPECT_NE(store.FindNearest(1000, Day + 0.5 + 7199.0 / 86400, 0.87, 0.17), nullptr);
  EXPECT_EQ(store.FindNearest(1000, Day + 0.5 + 7201.0 / 86400, 0.87, 0.17), nullptr);
  // Unknown query values leave their terms out.
  EXPECT_NE(store.FindNearest(-16384, -16384, 0.871, 0.17), nullptr);
  EXPECT_EQ(store.FindNearest(-16384, -16384, 0.9, 0.17), nullptr);  // 190 km
  const std::vector<const TWindItem*> none;
  // An empty candidate list gives nullptr even for an exact match.
  EXPECT_EQ(store.FindNearest(1000, Day + 0.5, 0.87, 0.17, &none), nullptr);
}

TEST(WindStore, SelectBoxMargins) {
  TWindContainer store;
  store.AddMerged(Item(0.87, 0.17, 1000, Day + 0.5, -4, 2));
  TFix low = EmptyFix(), high = EmptyFix();
  low.la = high.la = 0.87 + 0.011;
  low.lo = high.lo = 0.17;
  // tsec 43200 - 7000 is 7000 s before the item's Day + 0.5, which is 43200 s into the day.
  low.aa = high.aa = 1000 + 1400;
  low.tsec = high.tsec = 43200 - 7000;
  // A box lying 0.011 rad north, 1400 m higher and 7000 s earlier still takes in the item; at
  // 0.0114 rad the box exists but is empty.
  auto box = store.SelectBox(low, high, Day);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->size(), 1u);
  low.la = high.la = 0.87 + 0.0114;
  box = store.SelectBox(low, high, Day);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->empty());
}

TEST(WindStore, DirectionOfACircle) {
  const struct {
    double minDeg, maxDeg, windDeg;
  } cases[] = {{5, 190, 7.5}, {355, 170, 352.5}, {355, 190, 2.5}, {270, 90, 270}};
  // The result is the circular mean of the minimum direction and the maximum turned by 180
  // degrees. For 355 and 190 that is the mean of 355 and 10, which is 2.5 across north.
  for (const auto& c : cases)
    EXPECT_NEAR(CirclingWindDirection(c.minDeg * Pi / 180, c.maxDeg * Pi / 180) * 180 / Pi, c.windDeg, 1e-9)
        << c.minDeg << " " << c.maxDeg;
}

// --- Estimates of a flight ---------------------------------------------------------------------

// Ground, a climb-out, circles of 20 m/s airspeed drifting in a wind, a
// glide and a landing. The wind blows to `windTo` (degrees) at `windMps`.
QStringList CirclingFlight(int secPerTurn, double windMps, double windToDeg, int turns = 8) {
  // One fix per second from 36000 s. x runs east and y north in metres, and wind moves the glider
  // only while airborne.
  QStringList lines{QStringLiteral("AXXXWND"), QStringLiteral("HFDTE300518")};
  const double lat0 = 50, lon0 = 10;
  double x = 0, y = 0, alt = 300;
  int t = 36000;
  const auto add = [&] {
    // Deg is radians per degree, as its use in sin and cos shows; the metres become degrees on a
    // flat patch of a sphere.
    const double la = lat0 + y / 6371000 / Deg;
    const double lo = lon0 + x / (6371000 * std::cos(la * Deg)) / Deg;
    lines.append(BRecord(t, la, lo, static_cast<int>(std::lround(alt)), static_cast<int>(std::lround(alt))));
  };
  const auto step = [&](double headingDeg, double air, double climb, bool wind) {
    const double wx = wind ? windMps * std::sin(windToDeg * Deg) : 0;
    const double wy = wind ? windMps * std::cos(windToDeg * Deg) : 0;
    x += air * std::sin(headingDeg * Deg) + wx;
    y += air * std::cos(headingDeg * Deg) + wy;
    alt += climb;
    ++t;
    add();
  };
  add();
  for (int i = 0; i < 60; ++i) step(0, 0, 0, false);
  for (int i = 0; i < 120; ++i) step(90, 25, 5, true);
  const int n = turns * secPerTurn;
  // The heading advances by 360 / secPerTurn degrees each fix, so every turn has secPerTurn fixes.
  for (int i = 0; i < n; ++i) step(90 + 360.0 * i / secPerTurn, 20, 2, true);
  // Each step descends by the remaining height over the remaining steps, so the last glide fix is
  // back at 300 m for the landing.
  for (int i = 0; i < 300; ++i) step(200, 25, -(alt - 300) / (300 - i), true);
  for (int i = 0; i < 120; ++i) step(0, 0, 0, false);
  return lines;
}

std::unique_ptr<TFlight> Parsed(const QStringList& lines) {
  auto f = MakeFlight(lines);
  // Empty flags: the parse alone, so each estimate test runs the store's estimation itself.
  f->ParseIgc({});
  return f;
}

TEST(WindEstimates, CirclesDriftingInAWestWind) {
  // Eight turns of 30 s in a 5 m/s wind blowing to the east.
  auto flight = Parsed(CirclingFlight(30, 5, 90));
  TWindContainer store;
  store.EstimateFlight(*flight);
  ASSERT_GE(store.Count(), 1);
  bool circling = false;
  for (int i = 0; i < store.Count(); ++i) {
    const TWindItem& w = *store.GetItem(i);
    circling |= w.Kind == 3;
    // From the west at 5 m/s: (-5, 0).
    EXPECT_NEAR(w.Wx, -5, 1.0) << i;
    EXPECT_NEAR(w.Wy, 0, 1.0) << i;
    // The flight starts at 36000 s, about Day + 0.417.
    EXPECT_NEAR(w.Time, Day + 0.4, 0.1);
  }
  EXPECT_TRUE(circling);
  // One hash is recorded for the flight. Estimating it again adds neither items nor hashes, as
  // checked below.
  EXPECT_EQ(store.Hashes().Count(), 1);
  // The same flight again adds nothing.
  const int count = store.Count();
  store.EstimateFlight(*flight);
  EXPECT_EQ(store.Count(), count);
  EXPECT_EQ(store.Hashes().Count(), 1);
}

TEST(WindEstimates, TightCirclesGiveOnlyDrift) {
  // 15 fixes per turn: too few for the ground-speed method; the drift of the
  // circle centres still gives the wind from the fifth circle on.
  auto flight = Parsed(CirclingFlight(15, 5, 0, 12));
  TWindContainer store;
  store.EstimateFlight(*flight);
  ASSERT_GE(store.Count(), 1);
  for (int i = 0; i < store.Count(); ++i) {
    const TWindItem& w = *store.GetItem(i);
    // Kind 4 marks the estimate from the drift of circle centres, as against 3 for circling.
    EXPECT_EQ(w.Kind, 4) << i;
    // Blowing to the north: from the south, (0, -5).
    EXPECT_NEAR(w.Wx, 0, 1.0) << i;
    EXPECT_NEAR(w.Wy, -5, 1.0) << i;
  }
}

TEST(WindEstimates, TheFlightsBorrowTheStoredWind) {
  TWindContainer container;
  TWindStore store(container);
  TFlightServices services = TFlightServices::None();
  services.WindStore = &store;
  TFlight flight(TFlightSettings{}, services);
  flight.SetFilePath(QStringLiteral("wind.igc"));
  for (const QString& l : CirclingFlight(30, 5, 90)) flight.Lines().append(l);
  // With ffBoundsWind the parse fills each fix's wind through the store; -16384 in wx means no
  // wind was found.
  flight.ParseIgc(ffBoundsWind);
  EXPECT_GE(container.Count(), 1);
  int withWind = 0;
  for (int i = 0; i < flight.Count(); ++i) withWind += flight.Fix(i).wx != -16384;
  EXPECT_GT(withWind, flight.Count() / 2);
  // A container emptied since the selection is never read through it.
  container.Clear();
  float wx = 0, wy = 0;
  // After Clear, WindAt returns false for a point inside the flight.
  EXPECT_FALSE(store.WindAt(1000, Day + 0.42, 50 * Deg, 10 * Deg, wx, wy));
}

// --- File -----------------------------------------------------------------------------------------

QByteArray Saved(const TWindContainer& store) {
  // The buffer collects the bytes that SaveToStream writes.
  QBuffer b;
  b.open(QIODevice::WriteOnly);
  store.SaveToStream(b);
  return b.data();
}

void Load(TWindContainer& store, const QByteArray& data) {
  QBuffer b;
  b.setData(data);
  b.open(QIODevice::ReadOnly);
  store.LoadFromStream(b);
}

int32_t Int32At(const QByteArray& d, int offset) {
  int32_t v;
  // memcpy reads the four bytes without needing an aligned pointer, and qFromLittleEndian turns
  // the file's little-endian order into a host value.
  std::memcpy(&v, d.constData() + offset, 4);
  return qFromLittleEndian(v);
}

TEST(WindFile, RoundTrip) {
  TWindContainer store;
  store.AddMerged(Item(0.87, 0.17, 1234, Day + 0.5, 3.45, -0.125, 3));
  store.AddMerged(Item(0.80, 0.10, -200, Day + 0.25, -12.34, 0.135, 5));
  store.GetItem(1)->Reserved = 7;
  THash h{};
  for (size_t i = 0; i < h.size(); ++i) h[i] = static_cast<uint8_t>(i * 17);
  store.Hashes().Add(h);
  const QByteArray data = Saved(store);
  // The header has 28 bytes, then one 16-byte hash, then two records of 24 bytes.
  ASSERT_EQ(data.size(), 28 + 16 + 2 * 24);
  EXPECT_EQ(data.left(4), QByteArray("\xEFQZW"));
  // After the magic come the record size, the record count, the record offset (44), the hash size,
  // the hash count and the hash offset (28), in that order.
  EXPECT_EQ(Int32At(data, 4), 24);
  EXPECT_EQ(Int32At(data, 8), 2);
  EXPECT_EQ(Int32At(data, 12), 28 + 16);
  EXPECT_EQ(Int32At(data, 16), 16);
  EXPECT_EQ(Int32At(data, 20), 1);
  EXPECT_EQ(Int32At(data, 24), 28);

  TWindContainer back;
  back.Hashes().Add(THash{});  // replaced by the file's
  Load(back, data);
  ASSERT_EQ(back.Count(), 2);
  ASSERT_EQ(back.Hashes().Count(), 1);
  EXPECT_EQ(back.Hashes().GetItem(0), h);
  const TWindItem& a = *back.GetItem(0);
  EXPECT_DOUBLE_EQ(a.Time, Day + 0.5);
  EXPECT_FLOAT_EQ(a.Lat, 0.87f);
  EXPECT_EQ(a.Alt, 1234);
  EXPECT_DOUBLE_EQ(a.Wx, 3.45);
  // Winds are stored in hundredths. -12.5 hundredths becomes -12, and 0.135 (13.5) becomes 14.
  EXPECT_DOUBLE_EQ(a.Wy, -0.12);  // hundredths, ties to even
  EXPECT_EQ(a.Kind, 3);
  const TWindItem& b = *back.GetItem(1);
  EXPECT_DOUBLE_EQ(b.Wx, -12.34);
  EXPECT_DOUBLE_EQ(b.Wy, 0.14);
  EXPECT_EQ(b.Alt, -200);
  EXPECT_EQ(b.Reserved, 7);
  // Saving the loaded store gives the same bytes again, Reserved included.
  EXPECT_EQ(Saved(back), data);
}

TEST(WindFile, SaveAndLoadAFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("Volantis.qzw"));
  TWindContainer store;
  store.AddMerged(Item(0.87, 0.17, 1234, Day + 0.5, 3, 4));
  store.SaveToFile(path);
  TWindContainer back;
  back.LoadFromFile(path);
  EXPECT_EQ(back.Count(), 1);
  // A missing file throws EAppError.
  EXPECT_THROW(back.LoadFromFile(dir.filePath(QStringLiteral("missing.qzw"))), EAppError);
}

TEST(WindFile, OlderHeaderWithoutHashes) {
  // The older magic has a 16-byte header of record size, count and record offset, and no hash
  // fields.
  QByteArray data("\xEEQZW", 4);
  const int32_t fields[3] = {qToLittleEndian<int32_t>(24), qToLittleEndian<int32_t>(1), qToLittleEndian<int32_t>(16)};
  data.append(reinterpret_cast<const char*>(fields), sizeof fields);
  TWindContainer one;
  one.AddMerged(Item(0.5, 0.1, 700, Day, 1, 2));
  // Takes the first 24-byte record out of a current save.
  data.append(Saved(one).mid(28, 24));
  TWindContainer store;
  store.Hashes().Add(THash{});
  Load(store, data);
  EXPECT_EQ(store.Count(), 1);
  // Loading replaces the hashes already present, even with none.
  EXPECT_EQ(store.Hashes().Count(), 0);
  EXPECT_EQ(store.GetItem(0)->Alt, 700);
}

TEST(WindFile, BadStreams) {
  const auto expectInvalid = [](const QByteArray& data) {
    TWindContainer store;
    try {
      Load(store, data);
      ADD_FAILURE() << "accepted";
    } catch (const EAppError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Invalid Stream - WindContainer"));
    }
  };
  expectInvalid(QByteArray("XQZW") + QByteArray(24, '\0'));
  // A stream shorter than the magic is rejected too.
  expectInvalid(QByteArray("\xEFQZ", 3));
  // More records stated than the stream holds.
  TWindContainer store;
  store.AddMerged(Item(0.87, 0.17, 1234, Day + 0.5, 3, 4));
  QByteArray data = Saved(store);
  const int32_t many = qToLittleEndian<int32_t>(100000000);
  // Overwrites the record count at offset 8.
  std::memcpy(data.data() + 8, &many, 4);
  expectInvalid(data);
  // Records smaller than an item.
  data = Saved(store);
  const int32_t small = qToLittleEndian<int32_t>(8);
  // Overwrites the record size at offset 4.
  std::memcpy(data.data() + 4, &small, 4);
  expectInvalid(data);
}

TEST(WindFile, LargerRecordsAreSteppedOver) {
  TWindContainer store;
  store.AddMerged(Item(0.87, 0.17, 1234, Day + 0.5, 3, 4));
  store.AddMerged(Item(0.5, 0.1, 700, Day, 1, 2));
  const QByteArray plain = Saved(store);
  QByteArray data = plain.left(28);
  const int32_t size = qToLittleEndian<int32_t>(32);
  std::memcpy(data.data() + 4, &size, 4);
  // Each record is followed by 8 filler bytes. The loader reads its 24-byte item and skips the
  // rest of the stated size.
  for (int i = 0; i < 2; ++i) data.append(plain.mid(28 + 24 * i, 24)).append(QByteArray(8, 'x'));
  TWindContainer back;
  Load(back, data);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItem(1)->Alt, 700);
}

// --- Arrow ------------------------------------------------------------------------------------------

TEST(WindArrow, LengthAndNoValue) {
  QPointF tail, head;
  // Arrow length for a 40-pixel square: at 15 it is 40 * sqrt(0.5), about 28.3. Speed 1 gives the
  // floor of half the width, 20, and speed 100 the cap of the full width, 40.
  WindArrowPoints(QRect(0, 0, 40, 40), 0, 15, tail, head);
  EXPECT_NEAR(std::hypot(tail.x() - head.x(), tail.y() - head.y()), 40 * std::sqrt(0.5), 1e-9);
  // From the north: the tail above the centre.
  EXPECT_LT(tail.y(), head.y());
  EXPECT_NEAR(tail.x(), head.x(), 1e-9);
  WindArrowPoints(QRect(0, 0, 40, 40), 0, 1, tail, head);
  EXPECT_NEAR(std::hypot(tail.x() - head.x(), tail.y() - head.y()), 20, 1e-9);  // at least half the width
  WindArrowPoints(QRect(0, 0, 40, 40), 0, 100, tail, head);
  EXPECT_NEAR(std::hypot(tail.x() - head.x(), tail.y() - head.y()), 40, 1e-9);
  // -16384 means no direction, and tail and head coincide.
  WindArrowPoints(QRect(0, 0, 40, 40), -16384, 5, tail, head);
  EXPECT_EQ(tail, head);
  QImage img(40, 40, QImage::Format_ARGB32);
  img.fill(Qt::gray);
  QPainter p(&img);
  DrawWindArrow(p, QRect(0, 0, 40, 40), -16384, 5);  // a circle
  DrawWindArrow(p, QRect(0, 0, 40, 40), Pi / 2, 15);
  p.end();
  // The centre pixel ends black after both drawings instead of keeping the gray fill.
  EXPECT_EQ(img.pixelColor(20, 20), QColor(Qt::black));
}

}  // namespace
