// LO4 and LOG memory dumps built record by record: flights listed oldest
// first across the wrap of the ring (the last record included), found by
// number, and converted with their declarations, events and fixes.
#include <gtest/gtest.h>

#include "lines_support.h"

#include "igc_test_support.h"
#include "memory_dump_fixture.h"

using namespace dump_test;

namespace {

// Flight A starts near the end of the ring, its last fix in the ring's very
// last record and its landing in the first; flight B follows, then the data end.
std::vector<TRec> WrappedLo4() {
  return {
      {6140, 0x81, 46.5f, 15.25f, 1000, "100000"},
      {6141, 50, 0, 0, 0, nullptr, "12.05.21"},
      {6142, 0x83, 46.5f, 15.25f, 1000, "100010"},
      {6143, 0x83, 46.5f, 15.25f, 1000, "100020"},
      {0, 2, 46.5f, 15.25f, 1000, "100030"},
      {1, 0x81, 47.0f, -8.5f, -100, "110000"},
      {2, 50, 0, 0, 0, nullptr, "13.05.21"},
      {3, 16, 0, 0, 0, nullptr, "S"},
      {4, 17, 47.1f, -8.4f, 0, nullptr, "TART   "},
      {5, 19, 0, 0, 0, nullptr, "T"},
      {6, 20, 47.2f, -8.3f, 0, nullptr, "P1"},
      {7, 22, 0, 0, 0, nullptr, "X"},
      {8, 23, 0, 0, 0, nullptr, "GONE"},  // no position: no declaration point
      {9, 25, 0, 0, 0, nullptr, "F"},
      {10, 26, 47.0f, -8.5f, 0, nullptr, "INISH"},
      {11, 0xB0, 47.0f, -8.5f, 0, "110005"},
      {12, 6, 0, 0, 0, "110010"},
      {13, 3, 47.0f, -8.5f, 3281, "110015"},
      {14, 0xB1, 47.0f, -8.5f, 3281, "110020"},
      {15, 2, 47.05f, -8.45f, 0, "110030"},
  };
}

}  // namespace

TEST(MemoryDump, Lo4ListsAndFindsFlightsOldestFirstAcrossTheWrap) {
  const QByteArray dump = Dump(TDumpKind::Lo4, Lo4DumpSize, WrappedLo4());
  const std::vector<TListedFlight> flights = ListDumpFlights(TDumpKind::Lo4, dump);
  ASSERT_EQ(flights.size(), 2u);
  // The end time 10:00:20 comes from the ring's last record.
  EXPECT_EQ(flights[0].Text, "12.05.21,10:00:00,10:00:20,00:00:20");
  EXPECT_EQ(flights[0].Object, 6140);
  EXPECT_EQ(flights[1].Text, "13.05.21,11:00:00,11:00:15,00:00:15");
  EXPECT_EQ(flights[1].Object, 1);
  EXPECT_EQ(FindDumpFlight(TDumpKind::Lo4, dump, 0), 6140);
  EXPECT_EQ(FindDumpFlight(TDumpKind::Lo4, dump, 1), 1);
  EXPECT_EQ(FindDumpFlight(TDumpKind::Lo4, dump, 2), 16);  // the data end
  EXPECT_TRUE(ListDumpFlights(TDumpKind::Lo4, QByteArray(Lo4DumpSize, '\0')).empty());
}

TEST(MemoryDump, Lo4ConvertsAFlightAcrossTheWrap) {
  const QByteArray dump = Dump(TDumpKind::Lo4, Lo4DumpSize, WrappedLo4());
  QStringList lines;
  ConvertDump(TDumpKind::Lo4, dump, 6140, lines, LogFeetFactor);
  const QStringList expected = {
      "AFILLO4",
      "HFDTE120521",
      "HFDTM255GPSDATUM:UNKNOWN",
      "HFGPSGPS:LO4 to IGC Converter",
      "B1000004630000N01515000EA0030500305",
      "B1000104630000N01515000EA0030500305",
      "B1000204630000N01515000EA0030500305",
  };
  EXPECT_EQ(Joined(lines), Joined(expected));
}

TEST(MemoryDump, Lo4ConvertsDeclarationEventsAndEnl) {
  const QByteArray dump = Dump(TDumpKind::Lo4, Lo4DumpSize, WrappedLo4());
  QStringList lines;
  ConvertDump(TDumpKind::Lo4, dump, 1, lines, LogFeetFactor);
  const QStringList expected = {
      "AFILLO4",
      "HFDTE130521",
      "HFDTM255GPSDATUM:UNKNOWN",
      "HFGPSGPS:LO4 to IGC Converter",
      "I013638ENL",
      "C130521000000130521000101",
      "C4700000N00830000WTakeOff",
      "C4706000N00824000WSTART",
      "C4712000N00818000WTP1",
      "C4700000N00830000WFINISH",
      "C4703000N00827000WLanding",
      "B1100004700000N00830000WA-0030-0030000",
      "B1100054700000N00830000WA0000000000999",
      "E110010TP2",
      "B1100154700000N00830000WV0100001000000",
      "B1100204700000N00830000WA0100001000000",
  };
  EXPECT_EQ(Joined(lines), Joined(expected));
  // The lines load as a flight.
  auto flight = flight_test::MakeFlight(lines);
  flight->ParseIgc(ffNoRecalc);
  EXPECT_EQ(flight->Count(), 4);
}

TEST(MemoryDump, LogTimesInTensOfSecondsAndBothAltitudeFactors) {
  const std::vector<TRec> recs = {
      {0, 0x81, 46.5f, 15.25f, 1000, "12000"},
      {1, 50, 0, 0, 0, nullptr, "01.02.21"},
      {2, 0x83, 46.5f, 15.25f, 1000, "12345"},
      {3, 5, 0, 0, 0, "12350"},
      {4, 0x82, 46.5f, 15.25f, 1000, "12400"},
  };
  struct TCase {
    qsizetype size;
    double factor;
    const char* alt;
  };
  for (const TCase& c : {TCase{73836, LogFeetFactor, "0030500305"}, TCase{74236, LogMetreFactor, "0100001000"}}) {
    const QByteArray dump = Dump(TDumpKind::Log, c.size, recs);
    const std::vector<TListedFlight> flights = ListDumpFlights(TDumpKind::Log, dump);
    ASSERT_EQ(flights.size(), 1u);
    // A landing counts as a fix of a LOG listing.
    EXPECT_EQ(flights[0].Text, "01.02.21,12:00:00,12:40:00,00:40:00");
    QStringList lines;
    ConvertDump(TDumpKind::Log, dump, flights[0].Object, lines, c.factor);
    const QString alt = QLatin1String(c.alt);
    const QStringList expected = {
        "AFILLOG",
        "HFDTE010221",
        "HFDTM255GPSDATUM:UNKNOWN",
        "HFGPSGPS:LOG to IGC Converter",
        "B1200004630000N01515000EA" + alt,
        "B1234504630000N01515000EA" + alt,
        "E123500TP1",
    };
    EXPECT_EQ(Joined(lines), Joined(expected)) << c.size;
  }
}
