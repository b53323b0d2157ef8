// The .qzb airspace format: the twin fixtures, writing and reading back,
// hostile bytes.
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <cmath>
#include <cstring>

#include "airspace_fixtures.h"
#include "planning/airspace_qzb.h"

using namespace airspace_test;

namespace {

QByteArray Fixture(const char* name) {
  QFile f(QStringLiteral(VOLANTIS_SOURCE_DIR "/tests/data/qzb/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ExpectSameItems(const TAirspaceContainer& a, const TAirspaceContainer& b) {
  ASSERT_EQ(a.Count(), b.Count());
  for (int i = 0; i < a.Count(); ++i) {
    const TAirspaceItem &x = *a.Item(i), &y = *b.Item(i);
    EXPECT_EQ(x.Name, y.Name);
    EXPECT_EQ(x.AsType, y.AsType);
    EXPECT_EQ(x.AsClass, y.AsClass);
    EXPECT_EQ(x.LowerKind, y.LowerKind);
    EXPECT_EQ(x.UpperKind, y.UpperKind);
    EXPECT_EQ(x.Lower, y.Lower);
    EXPECT_EQ(x.Upper, y.Upper);
    EXPECT_EQ(x.Frequency, y.Frequency);
    EXPECT_EQ(x.StationName, y.StationName);
    ASSERT_EQ(x.Points.size(), y.Points.size()) << x.Name.toStdString();
    for (size_t k = 0; k < x.Points.size(); ++k) {
      EXPECT_EQ(x.Points[k].lo, y.Points[k].lo);
      EXPECT_EQ(x.Points[k].la, y.Points[k].la);
    }
  }
}

TEST(Qzb, TwinFixturesReadAlike) {
  TAirspaceContainer plain(nullptr);
  LoadQzbBytes(plain, Fixture("plain.qzb"));
  ASSERT_EQ(plain.Count(), 2);
  const TAirspaceItem* ctr = plain.FindByName(QStringLiteral("Test CTR"), true);
  const TAirspaceItem* uir = plain.FindByName(QStringLiteral("Far UIR"), true);
  ASSERT_TRUE(ctr && uir);
  EXPECT_EQ(ctr->AsType, atCtr);
  EXPECT_EQ(ctr->AsClass, 4);
  EXPECT_EQ(ctr->LowerKind, lkGround);
  EXPECT_EQ(ctr->UpperKind, lkFlightLevel);
  EXPECT_EQ(ctr->Upper, 1981);
  EXPECT_EQ(ctr->Frequency, 118500);
  EXPECT_EQ(ctr->StationName, QStringLiteral("Zurich Tower"));
  EXPECT_NEAR(ctr->Points[1].lo, 8.2 * kDeg, 1e-6);
  EXPECT_EQ(uir->AsType, atUir);
  EXPECT_EQ(uir->UpperKind, lkUnlimited);
  EXPECT_EQ(uir->Upper, 32767);
  // The far corner lies past one origin move.
  EXPECT_NEAR(uir->Box.r, 10.5 * kDeg, 1e-6);
  for (const char* twin : {"flag0.qzb", "scrambled.qzb"}) {
    SCOPED_TRACE(twin);
    TAirspaceContainer other(nullptr);
    LoadQzbBytes(other, Fixture(twin));
    ExpectSameItems(plain, other);
  }
}

TEST(Qzb, RefusedFilesAddNothing) {
  QByteArray wrongMagic = Fixture("plain.qzb");
  wrongMagic[1] = 'X';
  QByteArray scramble2 = Fixture("plain.qzb");
  scramble2[133] = 2;
  for (const QByteArray& bytes : {wrongMagic, scramble2, QByteArray(), Fixture("plain.qzb").left(209)}) {
    TAirspaceContainer c(nullptr);
    LoadQzbBytes(c, bytes);
    EXPECT_EQ(c.Count(), 0);
  }
}

// One item with the given fields, written and read back.
struct TRoundTrip {
  std::unique_ptr<TAirspaceContainer> Written = std::make_unique<TAirspaceContainer>(nullptr);
  std::unique_ptr<TAirspaceContainer> Read = std::make_unique<TAirspaceContainer>(nullptr);
  QByteArray Bytes;
  explicit TRoundTrip(const std::function<void(TAirspaceItem&)>& set, uint8_t byteOrder = 1, uint8_t scramble = 0) {
    auto item = std::make_unique<TAirspaceItem>();
    item->Name = QStringLiteral("Item");
    item->AsType = atRestricted;
    item->LowerKind = lkMsl;
    item->Lower = 500;
    item->UpperKind = lkFlightLevel;
    item->Upper = 3000;
    item->Points = Square(0.8f, 0.15f, 0.001f);
    set(*item);
    Written->AddItem(std::move(item));
    SaveToQzbBytes(*Written, Bytes, scramble, 0, byteOrder);
    LoadQzbBytes(*Read, Bytes);
  }
  const TAirspaceItem& Back() const { return *Read->Item(0); }
};

TEST(Qzb, WriteAndReadBackKeepsWhatTheFormatHolds) {
  {
    TRoundTrip t([](TAirspaceItem& i) { i.UpperKind = lkUnlimited; i.Upper = 99999; });
    ASSERT_EQ(t.Read->Count(), 1);
    EXPECT_EQ(t.Back().UpperKind, lkUnlimited);
    EXPECT_EQ(t.Back().Upper, 32767);
    EXPECT_EQ(t.Written->Item(0)->Upper, 99999);  // the live item keeps its limit
  }
  {
    TRoundTrip t([](TAirspaceItem& i) { i.UpperKind = lkMsl; i.Upper = 99999; i.Lower = -40000; });
    EXPECT_EQ(t.Back().Upper, 32767);  // clamped to the field
    EXPECT_EQ(t.Back().Lower, -32767);
  }
  for (const uint8_t type : {uint8_t(atNotam), uint8_t(0), uint8_t(15), uint8_t(26)}) {
    TRoundTrip t([type](TAirspaceItem& i) { i.AsType = type; });
    EXPECT_EQ(t.Back().AsType, atOther) << int(type);
  }
  for (uint8_t type = 2; type <= 42; ++type) {
    if (type == 15 || type == 16 || type == 26) continue;
    TRoundTrip t([type](TAirspaceItem& i) { i.AsType = type; i.AsClass = 6; });
    EXPECT_EQ(t.Back().AsType, type);
    EXPECT_EQ(t.Back().AsClass, 6);
  }
  {
    TRoundTrip t([](TAirspaceItem& i) { i.Name = QString(70, u'n'); i.Frequency = 123450; i.StationName = QStringLiteral("Radio"); });
    EXPECT_EQ(t.Back().Name, QString(63, u'n'));
    EXPECT_EQ(t.Back().Frequency, 123450);
    EXPECT_EQ(t.Back().StationName, QStringLiteral("Radio"));
  }
  {
    TRoundTrip t([](TAirspaceItem& i) { i.Name.clear(); i.Frequency = 123450; });
    EXPECT_EQ(t.Back().Frequency, 0);  // no name, no frequency record
    EXPECT_EQ(t.Bytes.size(), kQzbHeaderSize + kQzbRecordSize + 5 * 5 + 5);
  }
}

TEST(Qzb, FarPointsMoveTheOrigin) {
  TRoundTrip t([](TAirspaceItem& i) {
    i.Points = {{0.15f, 0.8f}, {0.15f + 1.2f * float(kDeg), 0.8f}, {0.15f, 0.81f}, {0.15f, 0.8f}};
  });
  // Four points and one origin move.
  EXPECT_EQ(t.Bytes.size(), kQzbHeaderSize + kQzbRecordSize + 5 * 5 + 5 + 4);
  ASSERT_EQ(t.Back().Points.size(), 4u);
  EXPECT_NEAR(t.Back().Points[1].lo, 0.15f + 1.2f * float(kDeg), 1e-6);
  EXPECT_NEAR(t.Back().Points[1].la, 0.8f, 1e-6);
}

TEST(Qzb, APointOffTheEarthIsLeftOutInsteadOfSteppedTo) {
  // A longitude of 93 million radians (a damaged source file) once took
  // billions of origin moves to reach.
  TRoundTrip t([](TAirspaceItem& i) { i.Points = {{0.15f, 0.8f}, {93084224.0f, 0.8f}, {0.15f, 0.81f}}; });
  ASSERT_EQ(t.Back().Points.size(), 2u);
  EXPECT_NEAR(t.Back().Points[1].la, 0.81f, 1e-6);
}

TEST(Qzb, AnExtentOffTheGlobeIsClippedBeforeTheLoops) {
  // A longitude of 77,777,700 degrees (a .hns line a reader once kept) and a
  // corner beyond both poles, among points of a small area.
  const float far = static_cast<float>(77777700 * kDeg);
  TRoundTrip t([far](TAirspaceItem& i) {
    i.Points = {{0.15f, 0.8f}, {far, 0.8f}, {0.15f, 0.81f}, {-far, -far}, {0.16f, 0.81f}};
  });
  const auto f32 = [&t](int at) {
    float v = 0;
    std::memcpy(&v, t.Bytes.constData() + at, 4);
    return v;
  };
  const float pi = static_cast<float>(M_PI);
  // The union box of the header (west, north, east, south), the widest
  // extent, then the item's own box: all on the globe.
  for (const int at : {170, 178, kQzbHeaderSize, kQzbHeaderSize + 8}) EXPECT_LE(std::fabs(f32(at)), pi) << at;
  for (const int at : {174, 182, kQzbHeaderSize + 4, kQzbHeaderSize + 12}) EXPECT_LE(std::fabs(f32(at)), pi / 2) << at;
  EXPECT_LE(f32(186), 2 * pi);
  EXPECT_LE(f32(190), pi);
  // The output is bounded: a point lies at most once round the earth of
  // origin moves (5 bytes each) from the one before.
  const qsizetype movesPerRound = static_cast<qsizetype>(2 * M_PI / kQzbUnit / 32767) + 1;
  const qsizetype name = 5 + 4;
  EXPECT_LE(t.Bytes.size(), kQzbHeaderSize + kQzbRecordSize + 5 * 5 * (1 + movesPerRound) + name);
  // The points off the globe are left out; the others keep their place.
  ASSERT_EQ(t.Back().Points.size(), 3u);
  for (const TLoLaPoint& p : t.Back().Points) {
    EXPECT_TRUE(std::fabs(p.lo - 0.155f) < 0.006f && std::fabs(p.la - 0.805f) < 0.006f) << p.lo << ' ' << p.la;
  }
}

TEST(Qzb, ByteOrderAndScramblingRoundTrip) {
  const auto set = [](TAirspaceItem& i) { i.Frequency = 118100; i.StationName = QStringLiteral("Tower"); };
  TRoundTrip plain(set), big(set, 0), scrambled(set, 1, 1);
  ExpectSameItems(*plain.Read, *big.Read);
  ExpectSameItems(*plain.Read, *scrambled.Read);
  EXPECT_NE(plain.Bytes.mid(kQzbHeaderSize), scrambled.Bytes.mid(kQzbHeaderSize));
}

TEST(Qzb, OnlyInactiveItemsWriteNothing) {
  TAirspaceContainer c(nullptr);
  c.LoadOpenAir(Circles({"A"}), QStringLiteral("t.txt"));
  c.Item(0)->Active = false;
  QByteArray out("old");
  EXPECT_EQ(SaveToQzbBytes(c, out), 0);
  EXPECT_TRUE(out.isEmpty());
}

TEST(Qzb, HostileBytesNeverReadPastTheBuffer) {
  // Record sizes, offsets and counts beyond the buffer end the file quietly.
  QByteArray bytes = Fixture("plain.qzb");
  ASSERT_FALSE(bytes.isEmpty());
  const auto put = [&bytes](int at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
  QByteArray big = bytes;
  std::memcpy(big.data() + 154, "\xFF\xFF\x00\x00", 4);  // record size 65535
  QByteArray manyRecords = bytes;
  std::memcpy(manyRecords.data() + 162, "\xFF\xFF\xFF\x7F", 4);
  put(202, 0x7FFFFFF0);  // point data far outside
  for (const QByteArray& b : {big, manyRecords, bytes}) {
    TAirspaceContainer c(nullptr);
    LoadQzbBytes(c, b);
    EXPECT_LE(c.Count(), 2);
  }
  // Mutations: random bytes changed, the reader stays inside the buffer.
  QRandomGenerator rng(42);
  const QByteArray base = Fixture("plain.qzb");
  for (int round = 0; round < 2000; ++round) {
    QByteArray m = base;
    const int changes = 1 + rng.bounded(8);
    for (int k = 0; k < changes; ++k) m[rng.bounded(m.size())] = static_cast<char>(rng.bounded(256));
    if (rng.bounded(4) == 0) m.truncate(rng.bounded(m.size()));
    TAirspaceContainer c(nullptr);
    LoadQzbBytes(c, m);
  }
}

}  // namespace
