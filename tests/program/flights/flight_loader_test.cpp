// File kinds, the IGC text, the dispatch to the converters, the Cambridge
// fall-back, .igcx containers, and TFlight's LoadFromFile and Reload.
#include <gtest/gtest.h>

#include "lines_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "../core/data_root.h"
#include "core/app_error.h"
#include "core/file_types.h"
#include "core/image_utils.h"
#include "flights/conv_external.h"
#include "flights/flight_loader.h"
#include "igc_test_support.h"
#include "memory_dump_fixture.h"

using namespace flight_test;

namespace {

class FlightLoader : public testing::Test {
 protected:
  QString File(const QString& name, const QByteArray& bytes) {
    const QString path = Work + u'/' + name;
    WriteFileBytes(path, bytes);
    return path;
  }
  static QByteArray Igc(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n"; }
  // The wrapper returns the EAppError text a call throws, or "<no error>" when it throws nothing;
  // other exception types pass through.
  static QString Message(const std::function<void()>& f) {
    try {
      f();
    } catch (const EAppError& e) {
      return e.Message();
    }
    return QStringLiteral("<no error>");
  }

  TTestDataRoot Root;
  QString Work = Root.Sibling(QStringLiteral("work"));
};

}  // namespace

TEST_F(FlightLoader, KindByExtensionAndSize) {
  struct TCase {
    const char* name;
    qsizetype size;
    int kind;
  };
  // Extensions are matched ignoring case. .lo4 must be exactly 98304 bytes (98303 gives 0). .log
  // maps 73836 bytes to its own kind, 74136 and 74236 bytes to ffkLog74136, and 74000 bytes to 0.
  const TCase cases[] = {
      {"a.igc", 10, ffkIgc},         {"b.GAC", 10, ffkIgc},        {"c.fil", 10, ffkFil},
      {"d.LXN", 10, ffkFil},         {"e.sdi", 10, ffkFil},        {"f.lo4", 98304, ffkLo4},
      {"g.lo4", 98303, 0},           {"h.log", 73836, ffkLog73836}, {"i.log", 74136, ffkLog74136},
      {"j.LOG", 74236, ffkLog74136}, {"k.log", 74000, 0},          {"l.trk", 10, ffkTrk},
      {"m.ctc", 10, ffkCtc},         {"n.igcx", 10, ffkIgcx},      {"o.cai", 10, 0},
      {"p.zan", 10, 0},              {"q.txt", 10, 0},             {"r.gpx", 10, 0},
  };
  // 0 means no known kind.
  for (const TCase& c : cases)
    EXPECT_EQ(FlightFileKind(File(QLatin1String(c.name), QByteArray(c.size, 'x'))), c.kind) << c.name;
  // An owner's default kind stands for names no rule knows.
  EXPECT_EQ(FlightFileKind(Work + QStringLiteral("/q.txt"), ffkIgc), ffkIgc);
}

TEST_F(FlightLoader, UnknownFilesAreRefusedByName) {
  TIgcStringList lines;
  for (const QString& name : {QStringLiteral("q.txt"), QStringLiteral("k.log"), QStringLiteral("o.cai")}) {
    const QString path = File(name, QByteArray(name == u"k.log" ? 74000 : 10, 'x'));
    // The same message covers an unknown extension and a .log of the wrong size.
    EXPECT_EQ(Message([&] { LoadFlightLog(lines, path, 0); }), "File " + name + " is not a valid flight file.");
  }
  // With the default kind set, the same text reads as IGC.
  lines.DefaultKind = ffkIgc;
  LoadFlightLog(lines, File(QStringLiteral("q.txt"), "AXXX\r\nB1\r\n"), 0);
  EXPECT_EQ(Joined(lines), Joined((QStringList{"AXXX", "B1"})));
}

TEST_F(FlightLoader, NulBytesInIgcBecomeUnderscores) {
  TIgcStringList lines;
  // The length 22 is given because the text holds a NUL byte, and the const char* constructor
  // alone would stop there. The NUL becomes "_".
  LoadFlightLog(lines, File(QStringLiteral("n.igc"), QByteArray("AXXX\r\nHFPLTPILOT:A\0B\r\n", 22)), 0);
  EXPECT_EQ(Joined(lines), Joined((QStringList{"AXXX", "HFPLTPILOT:A_B"})));
}

// Each kind reaches its converter (the converters' own tests check their lines).
TEST_F(FlightLoader, EveryKindReachesItsReader) {
  using namespace dump_test;
  const std::vector<TRec> recs = {{0, 0x81, 46.5f, 15.25f, 1000, "100000"}, {1, 0x83, 46.5f, 15.25f, 1000, "100010"}};
  const std::vector<TRec> logRecs = {{0, 0x81, 46.5f, 15.25f, 1000, "10000"}, {1, 0x83, 46.5f, 15.25f, 1000, "10001"}};
  // These byte arrays are built with explicit lengths so their embedded NUL bytes are kept.
  QByteArray lxn("\x80........\x01\xf6" "ABC12345\0", 20);
  lxn += QByteArray(256, '\0');
  QByteArray ctc("\0CouTraCi\0\0\0\0\0\0\0", 16);
  ctc += QByteArray(1, '\x88') + QByteArray(15, '\0');
  struct TCase {
    QString name;
    QByteArray bytes;
    QString first;
  };
  const TCase cases[] = {
      {"a.fil", lxn, "AABC12345FLIGHT:1"},
      {"b.lo4", Dump(TDumpKind::Lo4, Lo4DumpSize, recs), "AFILLO4"},
      {"c.log", Dump(TDumpKind::Log, 73836, logRecs), "AFILLOG"},
      {"d.trk", "U  LAT LON DEG\r\nT 1.0 2.0 01-JAN-20 10:00:00 5\r\n", "AGARUNKNOWN"},
      {"e.ctc", ctc, "HFDTE010190"},
  };
  for (const TCase& c : cases) {
    TIgcStringList lines;
    LoadFlightLog(lines, File(c.name, c.bytes), 0);
    // Each converter's first output line shows which reader handled the file.
    EXPECT_EQ(lines.value(0), c.first) << c.name.toStdString();
  }
  // The memory dumps: the log's altitude factor goes with its size.
  TIgcStringList lines;
  LoadFlightLog(lines, File(QStringLiteral("m.log"), Dump(TDumpKind::Log, 74136, logRecs)), 0);
  EXPECT_EQ(lines.value(4), "B1000004630000N01515000EA0100001000");
}

TEST_F(FlightLoader, CambridgeIgcTakesTheLogBesideIt) {
  // The ACAM header marks a Cambridge log, and a .cai file of the same base name sits beside each
  // IGC file.
  const QString igc = File(QStringLiteral("cam.igc"), Igc({"ACAMXYZ", "B1200004630000N01515000EA0050000500"}));
  const QString binIgc = File(QStringLiteral("bin.igc"), Igc({"ACAMXYZ", "LBINAAAA"}));
  File(QStringLiteral("cam.cai"), "cai");
  File(QStringLiteral("bin.cai"), "cai");
  TIgcStringList lines;
  // Without the converter the IGC text stays.
  LoadFlightLog(lines, igc, 0);
  EXPECT_EQ(lines.size(), 2);

  QDir().mkpath(GetConDllDir());
  QFile script(QDir(GetConDllDir()).filePath(QLatin1String(CaiConverterName)));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script writes a fixed IGC text to an output path built from its arguments. Its B record is
  // one second later than the file's, so the test can tell converter output from the original.
  script.write("#!/bin/sh\nprintf 'ACAMXYZ\\r\\nB1200014630000N01515000EA0050000500\\r\\n' > \"$2${3#-n}\"\n");
  script.close();
  // Without the owner's execute bit, the script could not be run as the converter.
  script.setPermissions(script.permissions() | QFile::ExeOwner);
  LoadFlightLog(lines, igc, 0);
  EXPECT_EQ(lines.value(1), "B1200014630000N01515000EA0050000500");
  // The converter's lines replace the IGC text, and an LBIN line carrying the .cai bytes in base64
  // is appended.
  EXPECT_EQ(lines.value(2), "LBIN" + QString::fromLatin1(QByteArray("cai").toBase64()));
  // Text that already carries the log is read as it is.
  LoadFlightLog(lines, binIgc, 0);
  EXPECT_EQ(Joined(lines), Joined((QStringList{"ACAMXYZ", "LBINAAAA"})));
}

TEST_F(FlightLoader, IgcxPhotosArriveInThePicturesFolder) {
  QDir().mkpath(GetPicsDir());
  WriteFileBytes(GetPicsDir() + QStringLiteral("/same.jpg"), "photo 1");
  WriteFileBytes(GetPicsDir() + QStringLiteral("/clash.jpg"), "another photo");
  // The .igcx holds a zip of photos followed by a zip holding the flight.
  const TZipEntryList photos = {{"Pics/same.jpg", "photo 1"},
                                {"Pics/clash.jpg", "photo 2"},
                                {"Pics/new.jpg", "photo 3"},
                                {"Pics/noext", "skipped"}};
  const TZipEntryList flight = {{"f.igc", Igc({"AXXX", "LQZ::P120000same.jpg", "LQZ::P120500CLASH.JPG",
                                               "LQZ::P121000new.jpg", "B1200004630000N01515000EA0050000500"})}};
  const QString path = File(QStringLiteral("f.igcx"), ZipListToStream(photos) + ZipListToStream(flight));
  TIgcStringList lines;
  LoadFlightLog(lines, path, 0);
  // same.jpg matches the existing file byte for byte and is kept as it is. The clashing photo,
  // named CLASH.JPG in its L line, is saved as "Copy of clash.jpg" and the line is rewritten to
  // match. A name without an extension is skipped.
  const QStringList expected = {"AXXX", "LQZ::P120000same.jpg", "LQZ::P120500Copy of clash.jpg",
                                "LQZ::P121000new.jpg", "B1200004630000N01515000EA0050000500"};
  EXPECT_EQ(Joined(lines), Joined(expected));
  auto read = [](const QString& name) {
    QFile f(GetPicsDir() + u'/' + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  };
  EXPECT_EQ(read("same.jpg"), "photo 1");
  EXPECT_EQ(read("clash.jpg"), "another photo");
  EXPECT_EQ(read("Copy of clash.jpg"), "photo 2");
  EXPECT_EQ(read("new.jpg"), "photo 3");
  EXPECT_FALSE(QFileInfo::exists(GetPicsDir() + QStringLiteral("/noext")));
  EXPECT_FALSE(QFileInfo::exists(GetPicsDir() + QStringLiteral("/Copy of same.jpg")));

  // Without photos the first archive is its end record alone.
  const QString bare = File(QStringLiteral("g.igcx"), ZipListToStream({}) + ZipListToStream(flight));
  LoadFlightLog(lines, bare, 0);
  EXPECT_EQ(lines.size(), 5);
  // Text starting "PK" but no valid archive is refused with the usual message.
  EXPECT_EQ(Message([&] { LoadFlightLog(lines, File(QStringLiteral("bad.igcx"), "PK junk"), 0); }),
            "File bad.igcx is not a valid flight file.");
}

TEST_F(FlightLoader, LoadFromFileKeepsPathSizeAndIndex) {
  const QByteArray text = Igc(QStringList{"AXXX"} + GliderFlight());
  const QString path = File(QStringLiteral("ok.igc"), text);
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  // The given index 3 is stored as it is for a plain IGC file, and LoadedFileSize equals the bytes
  // written.
  flight.LoadFromFile(path, 3, AllSteps);
  EXPECT_EQ(flight.FilePath(), path);
  EXPECT_EQ(flight.FlightIndex(), 3);
  EXPECT_EQ(flight.LoadedFileSize(), text.size());
  EXPECT_GT(flight.Count(), 2000);

  TFlight empty(TFlightSettings{}, TFlightServices::None());
  EXPECT_EQ(Message([&] { empty.LoadFromFile(File(QStringLiteral("empty.igc"), ""), 0, AllSteps); }),
            "File empty.igc contains no flight data.");
}

TEST_F(FlightLoader, ReloadOnlyWhenTheFileGrew) {
  const QStringList all = QStringList{"AXXX"} + GliderFlight();
  const QString path = File(QStringLiteral("live.igc"), Igc(all.mid(0, 1500)));
  TFlight flight(TFlightSettings{}, TFlightServices::None());
  int progressCalls = 0;
  // The progress handler counts calls, so the test can show Reload runs silently.
  flight.SetOnProgress([&](TFlight&, int, const QString&) { ++progressCalls; });
  flight.LoadFromFile(path, 0, AllSteps);
  const int before = flight.Count();
  const int calls = progressCalls;
  EXPECT_GT(calls, 0);

  // Reload acts only when the file is larger than the loaded size. Both an unchanged file and a
  // shrunken one return false and keep the fixes.
  EXPECT_FALSE(flight.Reload());  // unchanged
  File(QStringLiteral("live.igc"), Igc(all.mid(0, 1000)));
  EXPECT_FALSE(flight.Reload());  // shrunk
  EXPECT_EQ(flight.Count(), before);

  File(QStringLiteral("live.igc"), Igc(all));
  EXPECT_TRUE(flight.Reload());
  // The count equals the line count minus the A line, so every other line of GliderFlight becomes
  // a fix.
  EXPECT_EQ(flight.Count(), all.size() - 1);
  EXPECT_EQ(progressCalls, calls);  // no progress while reloading...
  flight.LoadFromFile(path, 0, AllSteps);
  EXPECT_GT(progressCalls, calls);  // ...and the handler is back afterwards

  // A log that no longer parses: true, and the failure goes to error.log.
  QStringList broken(all.size() + 10, QString(60, u'X').prepend("HF"));
  File(QStringLiteral("live.igc"), Igc(broken));
  EXPECT_TRUE(flight.Reload());
  const QString logged = QString::fromLatin1(TTestDataRoot::ReadLog(QStringLiteral("error.log")));
  EXPECT_TRUE(logged.startsWith("Failed to reload flight: File ")) << logged.toStdString();
  EXPECT_TRUE(logged.endsWith("live.igc contains no flight data.\r\n")) << logged.toStdString();
}

TEST(ExtensionCodes, TextForDisplay) {
  auto ext = [](std::initializer_list<int> kinds) {
    TExtensions e;
    for (int k : kinds) {
      TExtend x;
      x.kind = static_cast<uint8_t>(k);
      e.push_back(x);
    }
    return e;
  };
  EXPECT_EQ(ExtensionCodesToText({}), "<none>");
  EXPECT_EQ(ExtensionCodesToText(ext({6, 9, 28, 5, 29})), "ENL,FXA,OAT,???,???");
}
