/*
 * Tests the IGC writer on a recorder log that holds every record kind it has to keep. It checks
 * that saving, reloading and saving again gives the same bytes, and that the recorder's lines come
 * first, unchanged and in order, ending in CRLF. The writer's own LQZ and LVOLANTIS records follow
 * them and carry the user's header, time zone and soaring window changes. Save writes to a memory
 * buffer and Load parses those bytes into a new TFlight, so most checks compare two buffers.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include "core/app_error.h"
#include "igc_test_support.h"

using namespace flight_test;

namespace {

// A recorder's log with every record kind the writer has to keep, an own
// record of an earlier save in the middle and the security record at the end.
QStringList RecorderLog() {
  QStringList lines = {
      QStringLiteral("AXXXABC Test recorder"),
      QStringLiteral("HFDTE150719"),
      QStringLiteral("HFPLTPILOTINCHARGE:max muster"),
      QStringLiteral("HFGTYGLIDERTYPE:LS 8"),
      QStringLiteral("HFGIDGLIDERID:D-1234"),
      QStringLiteral("HFTZNTIMEZONE:-3.5"),
      QStringLiteral("I043638FXA3941ENL4244WDI4547WVE"),
      QStringLiteral("J010810HDT"),
      QStringLiteral("C150719120000150719000000000102"),
      QStringLiteral("C4630000N01500000ETAKEOFF"),
      QStringLiteral("LXXXRECORDER NOTE"),
      QStringLiteral("LQZ::HPPLTPILOT:Old Name"),
      QStringLiteral("LVOLANTIS PureGlider=True"),
  };
  // A K record follows every 500th fix and one E record follows the 1500th, each stamped with the
  // fix's time taken from characters 1 to 6 of the B record.
  int n = 0;
  const QStringList track = GliderFlight([](int) { return QStringLiteral("035010090036"); });
  for (const QString& b : track) {
    lines.append(b);
    if (++n % 500 == 0) lines.append(QStringLiteral("K") + b.mid(1, 6) + QStringLiteral("123"));
    if (n == 1500) lines.append(QStringLiteral("E") + b.mid(1, 6) + QStringLiteral("PEV"));
  }
  // The G records stay last, so the security record still closes the recorder's part of the file.
  lines.append(QStringLiteral("GABCDEF0123456789ABCDEF"));
  lines.append(QStringLiteral("G0123456789"));
  return lines;
}

QByteArray Save(TFlight& flight) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  flight.SaveToStream(buffer, QStringLiteral("test.igc"), true);
  return buffer.data();
}

std::unique_ptr<TFlight> Load(const QByteArray& bytes) {
  auto flight = std::make_unique<TFlight>(TFlightSettings{}, TFlightServices::None());
  // The path is set before parsing so that the reloaded flight has the same name as the saved one.
  flight->SetFilePath(QStringLiteral("test.igc"));
  flight->Lines().SetIgcText(bytes);
  flight->ParseIgc(AllSteps);
  return flight;
}

}  // namespace

TEST(IgcWriter, SaveLoadSaveIsByteIdentical) {
  QStringList input = RecorderLog();
  auto flight = MakeFlight(input);
  flight->ParseIgc(AllSteps);
  const QByteArray first = Save(*flight);
  auto reloaded = Load(first);
  const QByteArray second = Save(*reloaded);
  EXPECT_EQ(first, second);
  EXPECT_EQ(reloaded->Count(), flight->Count());
  for (int i = 0; i < flight->Count(); ++i) ASSERT_TRUE(SameFix(flight->Fix(i), reloaded->Fix(i))) << i;

  // The recorder's lines come first, unchanged and in order; own records follow.
  input.removeAll(QStringLiteral("LQZ::HPPLTPILOT:Old Name"));
  input.removeAll(QStringLiteral("LVOLANTIS PureGlider=True"));
  const QList<QByteArray> written = first.split('\n');
  ASSERT_GT(written.size(), input.size());
  // Splitting on '\n' leaves the '\r' of each CRLF at the end of every line.
  for (qsizetype i = 0; i < input.size(); ++i) ASSERT_EQ(written[i], input[i].toLatin1() + '\r') << i;
  QStringList own;
  for (qsizetype i = input.size(); i < written.size(); ++i)
    if (!written[i].isEmpty()) own.append(QString::fromLatin1(written[i].chopped(1)));
  // The earlier own records were read (they override the headers) and renewed.
  EXPECT_EQ(own, (QStringList{"LQZ::HPPLTPILOT:Old Name", "LQZ::HPGTYGLIDERTYPE:LS 8", "LQZ::HPGIDGLIDERID:D-1234",
                              "LQZ::HPTZNTIMEZONE:-3.5", "LVOLANTIS PureGlider=True", "LQZ::W063000,090,10.00"}));
  EXPECT_TRUE(first.endsWith("\r\n"));
}

TEST(IgcWriter, OwnRecordsCarryTheUsersChanges) {
  auto flight = MakeFlight(RecorderLog());
  flight->ParseIgc(AllSteps);
  flight->Header().Pilot = QStringLiteral("Erika Mustermann");
  flight->Header().CompetitionId = QStringLiteral("EM");
  flight->Header().CompetitionClass = QStringLiteral("Club");
  flight->Header().PureGlider = true;
  // 5 h 45 min is 20700 s.
  flight->SetTimeZone(5 * 3600 + 45 * 60);
  flight->SetSoaringWindow(10, 2000);
  auto reloaded = Load(Save(*flight));
  EXPECT_EQ(reloaded->Header().Pilot, "Erika Mustermann");
  EXPECT_EQ(reloaded->Header().CompetitionId, "EM");
  EXPECT_EQ(reloaded->Header().CompetitionClass, "Club");
  EXPECT_TRUE(reloaded->Header().PureGlider);
  EXPECT_EQ(reloaded->TimeZone(), 20700);
  EXPECT_EQ(reloaded->GetSoaringBegin(), 10);
  EXPECT_EQ(reloaded->GetSoaringEnd(), 2000);
  // The reloaded fixes carry the new zone; the flight itself applies it at its next recalculation.
  EXPECT_EQ(reloaded->Fix(0).tsec, flight->Fix(0).tsec + 12600 + 20700);
}

TEST(IgcWriter, SaveToFileReplacesTheFileWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("flight.igc"));
  {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // The old content is longer than a line, so any leftover tail would show if the file were not
    // replaced whole.
    old.write("old content that is longer than nothing\r\n");
  }
  auto flight = MakeFlight(RecorderLog());
  flight->ParseIgc(AllSteps);
  flight->SaveToFile(path);
  EXPECT_EQ(flight->FileName(), path);
  QFile saved(path);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), Save(*flight));
  // A missing directory makes SaveToFile throw EAppError.
  EXPECT_THROW(flight->SaveToFile(dir.filePath(QStringLiteral("missing/flight.igc"))), EAppError);
}

TEST(IgcWriter, FieldElevationAndQnhSurviveRepeatedSaves) {
  // Take-off on a hill, landing 400 m lower: the landing is the elevation reference.
  for (const bool outLanding : {false, true}) {
    SCOPED_TRACE(outLanding);
    TTrackWriter w(36000, 46.5, 15.0, 800);
    w.Fly(120, 0, 90, 0);
    w.Fly(300, 30, 90, 1);
    w.Fly(600, 22, 0, 1.5, 12);
    w.Fly(outLanding ? 1300 : 1200, 35, 200, -1);
    w.Fly(300, 0, 0, 0);
    // The header elevation (780 m) becomes the reference, and the ATS pressure must be kept as an
    // LQZ::HPATS own record.
    QStringList lines = {QStringLiteral("HFELVELEVATION:780"), QStringLiteral("HFATS:101000")};
    auto flight = MakeFlight(lines + w.Lines);
    flight->ParseIgc(AllSteps);
    EXPECT_NEAR(flight->ElevationReference().aa, 780, 0.01);
    const QByteArray first = Save(*flight);
    ASSERT_TRUE(first.contains("LQZ::HPATS:"));
    ASSERT_TRUE(first.contains("LQZ::HPELVELEVATION:780"));
    auto second = Load(first);
    const QByteArray again = Save(*second);
    // A second and a third round trip must give the first bytes again, so the own records neither
    // pile up nor change from save to save.
    EXPECT_EQ(again, first);
    EXPECT_EQ(Save(*Load(again)), first);
    EXPECT_EQ(second->Fix(100).aa, flight->Fix(100).aa);
  }
}
