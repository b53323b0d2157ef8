// The LXN converter on a log built record by record, and on the recorder log
// of the shared data folder against the IGC file its maker's converter made.
#include <gtest/gtest.h>

#include "lines_support.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "flights/conv_lxn.h"
#include "flights/igc_string_list.h"
#include "igc_test_support.h"

namespace {

// Big-endian record writer.
class TLxnLog {
 public:
  TLxnLog& Byte(int b) {
    FData.append(static_cast<char>(b));
    return *this;
  }
  TLxnLog& U16(int v) { return Byte(v >> 8).Byte(v); }
  TLxnLog& U32(int64_t v) { return Byte(int(v >> 24)).Byte(int(v >> 16)).Byte(int(v >> 8)).Byte(int(v)); }
  // Text in a field of n bytes, NUL-padded.
  TLxnLog& Field(const char* text, int n) {
    QByteArray t(text);
    t.resize(n, '\0');
    FData += t;
    return *this;
  }
  TLxnLog& TextRecord(const char* text) { return Byte(int(qstrlen(text))).Field(text, int(qstrlen(text))); }
  TLxnLog& Zeros(int n) {
    FData.append(n, '\0');
    return *this;
  }
  // End mark, something that must not be read, and the length table.
  QByteArray Finish(std::initializer_list<std::pair<int, int>> lengths) {
    Byte(0x40).Field("ZZZZ", 4);
    QByteArray table(256, '\0');
    for (const auto& [type, length] : lengths) table[type] = static_cast<char>(length);
    return FData + table;
  }
  QByteArray FData;
};

QByteArray FlightInfo(int classByte) {
  TLxnLog r;
  r.Zeros(2).Field("JOE", 19).Field("LS8", 12).Field("D-1234", 8).Field("XY", 4).Byte(classByte).Zeros(10);
  r.Byte(255).Byte(35).Field("GPSX", 60);
  return r.FData;
}

QByteArray Declaration() {
  TLxnLog r;
  r.U32(36672).Byte(4).Byte(7).Byte(21).Byte(5).Byte(7).Byte(21).U16(7).Byte(1);
  for (int i = 0; i < 12; ++i) r.Byte(i == 0 || i == 2);
  const int64_t lon[12] = {901500, 0, -(120 * 60000 + 123)};
  const int64_t lat[12] = {2790000, 0, -(10 * 60000 + 5)};
  for (int64_t v : lon) r.U32(v);
  for (int64_t v : lat) r.U32(v);
  const char* names[12] = {"START", "", "FINISH"};
  for (const char* n : names) r.Field(n ? n : "", 9);
  return r.FData;
}

}  // namespace

TEST(LxnConverter, EveryRecordKindGivesItsLines) {
  TLxnLog log;
  log.Byte(0x80).Field("ABCDEFGH", 8).Byte(3);
  log.Byte(0xFB).Byte(5).Byte(7).U16(2021);
  log.Zeros(3);  // zero bytes between records are skipped
  log.Byte(0xF6).Field("LXNABC01", 9);
  log.TextRecord("HFFTYFRTYPE:TEST");
  log.Byte(0x7F).Byte(12).Byte(57);
  log.Byte(0xFD).FData += FlightInfo(7);
  log.Byte(0xF1).Field("STANDARD", 9);
  log.Byte(0xF7).FData += Declaration();
  log.Byte(0xFF).U16(0).U16(0x2001);
  log.Byte(0xFE).U16(0).U16(0x0008);
  log.Byte(0xA0).U32(43200).U32(2790000).U32(901500);
  log.Byte(0xF4).Field("PEV", 9);
  log.Byte(0xBF).U16(65).U16(-10 & 0xFFFF).U16(20).U16(512).U16(-5 & 0xFFFF);
  log.Byte(0xF9).U16(35).U16(123);
  log.Byte(0xFA).Byte(5).U16(-12 & 0xFFFF);
  log.Byte(0xC3).U16(70).U16(0).U16(0).U16(-3 & 0xFFFF).U16(0);
  log.Byte(0xF9).U16(-7 & 0xFFFF).U16(999);
  log.Byte(0xF0).Byte(3).Byte(14).Byte(0xAB).Byte(0xCD).Byte(0xEF).Zeros(61);
  log.Byte(0xEF).Byte(33);
  for (int i = 0; i < 130; ++i) log.Byte(i);
  log.Byte(0xF5).Field("0123456789ABCDEFGHIJKL", 22);
  log.Byte(0x90);
  for (int i = 1; i <= 25; ++i) log.Byte(i);
  const QByteArray data = log.Finish({{0x90, 25}});

  QStringList lines;
  ConvertLxnData(data, lines);
  const QStringList expected = {
      "ALXNABC01FLIGHT:3",
      "HFDTE050721",
      "HFFTYFRTYPE:TEST",
      "HFRFWFIRMWAREVERSION:5.7",
      "HFRHWHARDWAREVERSION:1.2",
      // The flight info of class byte 7 waits for the class record.
      "HFFXA035",
      "HFPLTPILOT:JOE",
      "HFGTYGLIDERTYPE:LS8",
      "HFGIDGLIDERID:D-1234",
      "HFDTM255GPSDATUM:UNKNOWN",
      "HFCIDCOMPETITIONID:XY",
      "HFCCLCOMPETITIONCLASS:STANDARD",
      "HFGPSGPS:GPSX",
      "C040721101112050721000701",
      "C4630000N01501500ESTART",
      "C1000005S12000123WFINISH",
      "I023638FXA3941ENL",
      "J010812GSP",
      "LLXNORIGIN1200004630000N01501500E",
      "LQZConversion-EXE-10.76",
      "E120105PEV",
      "B1201054629990N01501520EA00512-0005035123",
      "K120110-0012",
      "B1201104630000N01501500EV-000300000-07999",
      "G1ABCDEF",
      "G3000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E",
      "G1F202122",
      "G0123456789ABCDEFGHIJKL",
      "LLXNUNKNOWN900102030405060708090A0B0C0D0E0F10111213",
      "LLXNUNKNOWN141516171819",
  };
  EXPECT_EQ(Joined(lines), Joined(expected));
}

TEST(LxnConverter, InfoWithoutClassAndLogsCutShort) {
  TLxnLog log;
  log.Byte(0xFD).FData += FlightInfo(2);
  log.Byte(0xA0).U32(86400 + 3600).U32(-60000).U32(-1);
  log.Byte(0xBF).U16(1).U16(0).U16(0).U16(100).U16(110);
  log.Byte(0xBF).U16(2).U16(0);  // cut in the middle of a fix
  QStringList lines;
  ConvertLxnData(log.FData, lines);  // no end mark and no table
  const QStringList expected = {
      "HFFXA035", "HFPLTPILOT:JOE", "HFGTYGLIDERTYPE:LS8", "HFGIDGLIDERID:D-1234", "HFDTM255GPSDATUM:UNKNOWN",
      "HFCIDCOMPETITIONID:XY", "HFGPSGPS:GPSX",
      // The maker code is "???" until a serial record names it; hours wrap.
      "L???ORIGIN0100000100000S00000001W", "LQZConversion-EXE-10.76", "B0100010100000S00000001WA0010000110",
  };
  EXPECT_EQ(Joined(lines), Joined(expected));
}

// The recorder's log converts to exactly the fixes of the maker's IGC file.
TEST(LxnConverter, SharedLogGivesTheReferenceFixes) {
  const QDir dir(QStringLiteral(VOLANTIS_SHARED_DATA "/recorder-logs/lxn"));
  const QString fil = dir.filePath(QStringLiteral("18BF14K1.FIL"));
  const QString igc = dir.filePath(QStringLiteral("18BF14K1.igc"));
  if (!QFile::exists(fil) || !QFile::exists(igc)) GTEST_SKIP() << "no shared LXN log";
  QStringList lines;
  ConvertLxnLog(fil, lines);
  TIgcStringList reference;
  reference.LoadIgcFile(igc);
  auto bRecords = [](const QStringList& l) { return l.filter(QRegularExpression(QStringLiteral("^B"))); };
  const QStringList ours = bRecords(lines), theirs = bRecords(reference);
  ASSERT_EQ(ours.size(), theirs.size());
  EXPECT_EQ(Joined(ours), Joined(theirs));
  // The header and declaration lines agree too.
  for (const QString& l : reference) {
    if (l.startsWith(u'H') || l.startsWith(u'C') || l.startsWith(u'A') || l.startsWith(u'G'))
      EXPECT_TRUE(lines.contains(l)) << l.toStdString();
  }

  // The converted lines load as a flight.
  auto flight = flight_test::MakeFlight(lines);
  flight->ParseIgc(flight_test::AllSteps);
  EXPECT_EQ(flight->Count(), theirs.size());
}
