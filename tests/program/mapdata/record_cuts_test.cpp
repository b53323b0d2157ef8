// Every binary format read through the record reader, from a fixture of its
// own cut at every byte: a file that ends early is refused or read as far as
// it goes, never read past its end (the sanitizer build checks each read).
// With VOLANTIS_RECORD_SEEDS set to a folder, the fixtures are written there
// as seeds of binary_record_fuzz (the first byte names the format).
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <map>

#include "../../../fuzz/record_formats.h"
#include "../flights/memory_dump_fixture.h"
#include "mapdata/vm2_options.h"
#include "raster_fixture.h"

namespace {

QByteArray Le(int64_t v, int bytes) {
  QByteArray b(bytes, '\0');
  for (int i = 0; i < bytes; ++i) b[i] = static_cast<char>(v >> (8 * i));
  return b;
}
QByteArray Be(int64_t v, int bytes) {
  QByteArray b = Le(v, bytes);
  std::reverse(b.begin(), b.end());
  return b;
}
QByteArray Field(const char* text, int n) { return QByteArray(text).leftJustified(n, '\0', true); }

QByteArray WindStore() {
  TWindContainer winds;
  for (int i = 0; i < 2; ++i) {
    auto item = std::make_unique<TWindItem>();
    item->Time = 45000 + i;
    item->Lat = 0.82f;
    item->Lon = 0.19f + 0.01f * i;
    item->Alt = 1500;
    item->Wx = 3;
    item->Wy = -4;
    item->Kind = 3;
    winds.AddMerged(std::move(item));
  }
  QByteArray bytes;
  QBuffer stream(&bytes);
  stream.open(QIODevice::WriteOnly);
  winds.SaveToStream(stream);
  return bytes;
}

QByteArray Cmr(const QTemporaryDir& dir) {
  const QString bmp = rasterfix::SavePicture(dir.filePath(QStringLiteral("small.bmp")), rasterfix::Picture(24, 12));
  auto map = rasterfix::PictureMap(bmp, 0, 1, 1, 0);
  TMapConvOptions options;
  options.MaxTileWidth = options.MaxTileHeight = 12;
  options.Format = 2;
  ConvertToCmr(*map, dir.filePath(QStringLiteral("small.cmr")), options, nullptr);
  return rasterfix::ReadBytes(dir.filePath(QStringLiteral("small.cmr")));
}

// An 8-bit picture of 4 x 2 pixels with its palette.
QByteArray Bmp8() {
  QByteArray b = "BM" + Le(54 + 1024 + 8, 4) + Le(0, 4) + Le(54 + 1024, 4) + Le(40, 4) + Le(4, 4) + Le(2, 4) +
                 Le(1, 2) + Le(8, 2) + Le(0, 4) + Le(8, 4) + QByteArray(16, '\0');
  b += QByteArray(1024, '\x11');
  return b + QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
}

QByteArray Lxn() {
  QByteArray b;
  b += '\x80' + Field("ABCDEFGH", 8) + '\x03';
  b += "\xFB\x05\x07" + Be(2021, 2);
  b += '\x10' + Field("HFFTYFRTYPE:TEST", 16);
  b += '\xA0' + Be(43200, 4) + Be(2790000, 4) + Be(901500, 4);
  b += '\xBF' + Be(65, 2) + Be(-10, 2) + Be(20, 2) + Be(512, 2) + Be(-5, 2);
  b += '\x40' + Field("ZZZZ", 4);
  return b + QByteArray(256, '\0');
}

QByteArray Dump(TDumpKind kind) {
  const bool lo4 = kind == TDumpKind::Lo4;
  const qsizetype size = lo4 ? Lo4DumpSize : qsizetype(LogRingRecords) * 16;
  const auto time = [lo4](const char* lo4Time, const char* logTime) { return lo4 ? lo4Time : logTime; };
  return dump_test::Dump(kind, size,
                         {{0, 0x81, 46.5f, 15.25f, 1000, time("100000", "10000")},
                          {1, 50, 0, 0, 0, nullptr, "12.05.21"},
                          {2, 0x83, 46.5f, 15.26f, 1000, time("100010", "10001")},
                          {3, 0x83, 46.5f, 15.27f, 1000, time("100020", "10002")},
                          {4, 2, 46.5f, 15.28f, 1000, time("100030", "10003")}});
}

QByteArray CouTraCi() {
  // Records of a type byte and 15 bytes; positions as negated 32-bit fractions of 180 degrees.
  const auto record = [](int type, const QByteArray& payload) -> QByteArray {
    return QByteArray(1, static_cast<char>(type)) + payload.leftJustified(15, '\0', true);
  };
  const auto semi = [](double deg) { return -std::llround(deg / 180 * 2147483648.0); };
  QByteArray b = record(0, "CouTraCi");
  b += record(0x44, "PILOT NAME");
  for (int i = 0; i < 3; ++i) {
    const QByteArray fix = Le(semi(46.5 + i * 0.01), 4) + Le(semi(15.25), 4) + Le(60 * i, 4) + Le(500, 2);
    b += record(0x88, fix);
  }
  return b;
}

QByteArray Tlb() {
  QByteArray b;
  for (int i = 0; i < 2; ++i) {
    QByteArray r(44, '\0');
    TRecordWriter w(r);
    w.PutBytes(0, i ? "Second" : "First");
    w.Put<float>(34, 47.5f + i);
    w.Put<float>(38, 8.25f);
    w.Put<uint16_t>(42, 3);
    b += r;
  }
  return b;
}

QByteArray Lx(int code) {
  TWpContainer wps;
  TRteContainer rtes(&wps);
  for (int i = 0; i < 3; ++i) {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("WP%1").arg(i);
    wp->Lat = (46 + i) * rasterfix::kDeg;
    wp->Lon = 8 * rasterfix::kDeg;
    wp->Elev = 500;
    wp->Selected = true;
    TDuplicateMode mode = dmAddAll;
    wps.AddWp(std::move(wp), mode);
  }
  return wps.LxFileBytes(code);
}

QByteArray SourceFile(const char* path) {
  return rasterfix::ReadBytes(QStringLiteral(VOLANTIS_SOURCE_DIR "/") + QLatin1String(path));
}

// The fixture of every format, by the format's name.
std::map<std::string, QByteArray> Fixtures(const QTemporaryDir& dir) {
  return {
      {"wind store", WindStore()},
      {"bmp tile", EncodeBmp32(rasterfix::Picture(3, 2))},
      {"cmr map", Cmr(dir)},
      {"qmp map", rasterfix::Qmp(QStringLiteral("Q"), 170000, 30000, 16, 8, 1, {1}, 8, 8)},
      {"map conversion options", TMapConvOptions().ToRecord()},
      {"vector map options", Vm2OptionsRecord(TVecMapSettings())},
      {"vector map world picture", Bmp8()},
      {"qzb airspace", SourceFile("tests/data/qzb/plain.qzb")},
      {"DA4 waypoints", Lx(wfkDa4)},
      {"ATT 12000 waypoints", Lx(wfkAtt12000)},
      {"ATT 12300 waypoints", Lx(wfkAtt12300)},
      {"ATT 12400 waypoints", Lx(wfkAtt12400)},
      {"LXN log", Lxn()},
      {"LO4 memory dump", Dump(TDumpKind::Lo4)},
      {"LOG memory dump", Dump(TDumpKind::Log)},
      {"CouTraCi track", CouTraCi()},
      {"airspace ver head", record_formats::VerHead()},
      {"airspace ver index", record_formats::VerIndex()},
      {"airspace ver data", record_formats::VerData()},
      {"TLB waypoints", Tlb()},
  };
}

// The cuts of a fixture: every byte; of the two memory dumps (64 and 96 KiB,
// every record walked per read) every byte of the records in use at the
// front and at the end, and every 509th byte between.
std::vector<qsizetype> Cuts(qsizetype size) {
  std::vector<qsizetype> cuts;
  constexpr qsizetype kWhole = 32 * 1024, kEdge = 2048;
  for (qsizetype n = 0; n < size; n += (size <= kWhole || n < kEdge || n >= size - kEdge) ? 1 : 509)
    cuts.push_back(n);
  return cuts;
}

class RecordCuts : public ::testing::TestWithParam<size_t> {};

TEST_P(RecordCuts, TheFixtureReadsAndEveryCutOfItIsSafe) {
  QTemporaryDir dir;
  const size_t f = GetParam();
  const std::string name = record_formats::Formats()[f].Name;
  const std::map<std::string, QByteArray> fixtures = Fixtures(dir);
  const auto fixture = fixtures.find(name);
  ASSERT_NE(fixture, fixtures.end()) << name << " has no fixture";
  const QByteArray& bytes = fixture->second;
  EXPECT_GT(record_formats::Read(f, bytes), 0) << name << " does not read its fixture";
  for (const qsizetype cut : Cuts(bytes.size())) {
    // A copy of its own: the bytes after the cut are not there to be read.
    const QByteArray head = bytes.left(cut);
    EXPECT_NO_THROW(record_formats::Read(f, head)) << name << " cut at " << cut;
  }
  const QString seeds = qEnvironmentVariable("VOLANTIS_RECORD_SEEDS");
  if (!seeds.isEmpty())
    rasterfix::WriteBytes(QStringLiteral("%1/%2").arg(seeds, QString::fromStdString(name).replace(u' ', u'_')),
                          QByteArray(1, static_cast<char>(f)) + bytes);
  rasterfix::EndImageThreads();
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, RecordCuts, ::testing::Range<size_t>(0, record_formats::Formats().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           std::string name = record_formats::Formats()[info.param].Name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

}  // namespace
