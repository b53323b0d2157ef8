#include "core/file_types.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/app_error.h"

namespace {

class FileTypesTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString Make(const QString& name, const QByteArray& content) {
    const QString p = dir.filePath(name);
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    return p;
  }
};

}  // namespace

TEST_F(FileTypesTest, WaypointAndFlightKindsByExtensionSizeAndContent) {
  struct TCase {
    const char* name;
    QByteArray content;
    int wp;
    int flight;  // with default -1
  };
  const TCase cases[] = {
      {"a.qzp", "x", wfkQzp, -1},
      {"a.DA4", QByteArray(25500, 'x'), wfkDa4, -1},
      {"b.da4", QByteArray(25499, 'x'), wfkNone, -1},
      {"a.att", QByteArray(12000, 'x'), wfkAtt12000, -1},
      {"b.att", QByteArray(12300, 'x'), wfkAtt12300, -1},
      {"c.att", QByteArray(12400, 'x'), wfkAtt12400, -1},
      {"d.att", QByteArray(12001, 'x'), wfkNone, -1},
      {"a.qzpx", "x", wfkQzpx, -1},
      {"a.json", "{}", wfkJson, -1},
      {"a.cdb", "x", wfkCdb, -1},
      {"route.gpx", "<gpx><RTE></rte></gpx>", wfkGpx, -1},
      {"track.gpx", "<gpx><trk></trk></gpx>", wfkNone, ffkGpx},
      {"a.igc", "AXXX", wfkNone, ffkIgc},
      {"a.GAC", "x", wfkNone, ffkIgc},
      {"a.lxn", "x", wfkNone, ffkFil},
      {"a.lo4", QByteArray(98304, 'x'), wfkNone, ffkLo4},
      {"b.lo4", QByteArray(98305, 'x'), wfkNone, -1},
      {"a.log", QByteArray(73836, 'x'), wfkNone, ffkLog73836},
      {"b.log", QByteArray(74236, 'x'), wfkNone, ffkLog74136},
      {"a.cai", "x", wfkNone, -1},  // no converter
      {"a.igcx", "x", wfkNone, ffkIgcx},
      {"a.xyz", "x", wfkNone, -1},
  };
  for (const TCase& c : cases) {
    const QString p = Make(QLatin1String(c.name), c.content);
    EXPECT_EQ(GetWpFileType(p), c.wp) << c.name;
    EXPECT_EQ(GetFlightFileType(p, -1), c.flight) << c.name;
  }
  EXPECT_EQ(GetFlightFileType(Make("b.cai", "x"), -1, {.Cai = true}), ffkCai);

  const QString dat = Make("points.dat", "x");
  EXPECT_EQ(GetWpFileType(dat), wfkDat);
  Make("winpilot.tsk", "x");
  EXPECT_EQ(GetWpFileType(dat), wfkDatTsk);
  EXPECT_EQ(GetWpFileType(dir.filePath("missing.att")), wfkNone);
  EXPECT_EQ(FileSizeByName(dir.filePath("missing.att")), -1);
}

TEST_F(FileTypesTest, ExtensionChangesAndListPositions) {
  EXPECT_EQ(ChangeWpFileExt("/x/a.dat", wfkQzpWrite), "/x/a.qzp");
  EXPECT_EQ(ChangeWpFileExt("/x/a.qzp", wfkAtt12300), "/x/a.att");
  EXPECT_EQ(ChangeWpFileExt("/x/a", wfkGpx), "/x/a.gpx");
  EXPECT_EQ(ChangeWpFileExt("/x/a.qzp", wfkNone), "/x/a.qzp");
  EXPECT_EQ(WpFileTypeToIndex(wfkDat), 7);
  EXPECT_EQ(WpFileTypeToIndex(wfkWpz), 6);
  EXPECT_EQ(WpFileTypeToIndex(wfkNdb), 9);
  EXPECT_EQ(WpFileTypeToIndex(99), 0);
}

TEST_F(FileTypesTest, FindInFileAcrossBlocksAndZeroBytes) {
  QByteArray data(40000, 'a');
  data.replace(32766, 6, "NEEDLE");  // spans the 32 KiB block boundary
  data[100] = '\0';
  const QString p = Make("big.bin", data);
  EXPECT_EQ(FindInFile(p, "NEEDLE", true), 32766);
  EXPECT_EQ(FindInFile(p, "needle", false), 32766);
  EXPECT_EQ(FindInFile(p, "needle", true), -1);
  // A text interrupted by a zero byte is not an occurrence.
  const QString z = Make("zero.bin", QByteArray("ab\0cd", 5));
  EXPECT_EQ(FindInFile(z, "bc", true), -1);
  EXPECT_EQ(FindInFile(z, "cd", true), 3);
  EXPECT_EQ(FindInFile(QString(), "x", true), -1);
  EXPECT_EQ(FindInFile(p, QByteArray(), true), -1);
  EXPECT_THROW(FindInFile(dir.filePath("none"), "x", true), EAppError);
}

TEST(FileTypeTexts, CapitalisationAndBooleans) {
  EXPECT_EQ(CapitalizeName("mcDONALD-smith"), "Mcdonald-Smith");
  EXPECT_EQ(CapitalizeWords("hello WORLD"), "Hello World");
  EXPECT_TRUE(TextToBool("tRuE"));
  EXPECT_TRUE(TextToBool("1"));
  EXPECT_FALSE(TextToBool("yes"));
  EXPECT_EQ(Swap16(0x1234), 0x3412);
  EXPECT_EQ(Swap32(0x12345678u), 0x78563412u);
  EXPECT_TRUE(IsAirspaceFile("a.SUA"));
  EXPECT_TRUE(IsRasterMapFile("a.mds"));
  EXPECT_FALSE(IsImageFile("a.mds"));
  EXPECT_TRUE(IsContestContainerFile("x.qzcx"));
}


namespace {

// The dialog's filter in the "text|patterns|" notation of the file-type list,
// turned into Qt's "text (p1 p2)" entries joined by ";;".
QString QtFilter(const QString& bars) {
  const QStringList parts = bars.split(u'|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    entries << parts[i] + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return entries.join(QStringLiteral(";;"));
}

QString ExpectedOpenFilter(bool cai, bool zan) {
  QString f = QStringLiteral(
      "All known formats|*.da4;*.qzp;*.att;*.dat;*.wpz;*.dbt;*.ndb;*.cdb;*.wht;*.grw;*.gpx;*.qzpx;*.json;*.qzcx;"
      "*.igc;*.lxn;*.fil;*.sdi;*.lo4;*.log;*.trk;*.mul;*.ctc;*.igcx;*.cmr;*.mds;*.qmp;*.jpg;*.jpeg;*.bmp;*.cit;"
      "*.txt;*.car;*.qzb;*.ver;*.air;*.sua;");
  if (cai) f += QStringLiteral(";*.cai");
  if (zan) f += QStringLiteral(";*.zan");
  f += QStringLiteral(
      "|IGC Format File|*.igc|LXN,FIL,SDI Binary File|*.lxn;*.fil;*.sdi;|L04 LX Binary File|*.lo4|"
      "L0G LX Binary File|*.log|TRK Garmin Track File|*.trk|CTC CouTraCi flight file|*.ctc|");
  if (cai) f += QStringLiteral("CAI Cambridge Aero Binary File|*.cai|");
  if (zan) f += QStringLiteral("ZAN Zander Binary File|*.zan|");
  f += QStringLiteral(
      "QZCX Contest File|*.qzcx|MUL Multiple Flights File|*.mul|"
      "QZP Volantis Waypoint File|*.qzp|DA4 LX Waypoint File|*.da4|ATT LX400 Waypoint File|*.att|"
      "ATT LX4000 Waypoint File|*.att|ATT LX4000 V6.x Waypoint File|*.att|WPZ Zander Waypoint File|*.wpz|"
      "DAT Cambridge Waypoint File|*.dat|DBT VolksLogger Waypoint File|*.dbt|NDB ILEC SN10 Waypoint File|*.ndb|"
      "CDB Cenfis Waypoint File|*.cdb|WHT Westerboer Waypoint File|*.wht|GRW Print Technik Waypoint File|*.grw|"
      "DAT WinPilot Waypoint File|*.dat|GPX GPS eXchange Format file|*.gpx|"
      "QZPX Volantis Extended Waypoint File|*.qzpx|QZP Volantis ANSI Waypoint File|*.qzp|"
      "QZPJSON Volantis Waypoint File|*.json|"
      "TXT OpenAir Airspace Data|*.txt|CAR,QZB Volantis Airspace Data|*.car;*.qzb|VER LX Airspace Data|*.ver|"
      "AIR,SUA UK Air Pilot Airspace Data|*.air;*.sua|"
      "CIT Volantis Vector Maps|*.cit|CMR Volantis raster map|*.cmr|MDS Raster map description file|*.mds|"
      "QMP IFOS raster map|*.qmp|BMP 24-bit Bitmap|*.bmp|JPEG File Interchange Format|*.jpg;*.jpeg|");
  return QtFilter(f) + QStringLiteral(";;All files (*)");
}

}  // namespace

TEST(OpenDialogFilter, ExactForEveryConverterState) {
  for (const bool cai : {false, true})
    for (const bool zan : {false, true})
      EXPECT_EQ(FileOpenFilter({cai, zan}).toStdString(), ExpectedOpenFilter(cai, zan).toStdString())
          << cai << zan;
}

// The waypoint Save As dialog lists every format as File > Open does, and
// the format written is the chosen entry's unless the typed extension says
// another.
TEST(WpSaveFilter, EntriesAndTheFormatOfAName) {
  const QStringList entries = WpFileSaveFilter().split(QStringLiteral(";;"));
  ASSERT_EQ(entries.size(), 17);
  EXPECT_EQ(entries[0].toStdString(), "QZP Volantis Waypoint File (*.qzp)");
  EXPECT_EQ(entries[5].toStdString(), "WPZ Zander Waypoint File (*.wpz)");
  EXPECT_EQ(entries[6].toStdString(), "DAT Cambridge Waypoint File (*.dat)");
  for (int code = wfkQzp; code <= wfkJson; ++code) {
    SCOPED_TRACE(code);
    const QString entry = WpFileFilterEntry(code);
    EXPECT_TRUE(FileOpenFilter({}).contains(entry));
    // A name with the entry's extension, without one, and with another's.
    EXPECT_EQ(WpFileSaveCode(entry, ChangeWpFileExt(QStringLiteral("/d/a.x"), code)), code);
    EXPECT_EQ(WpFileSaveCode(entry, QStringLiteral("/d/a")), code);
  }
  const struct {
    int entryCode;
    const char* name;
    int code;
  } cases[] = {
      {wfkQzp, "a.gpx", wfkGpx},        {wfkQzp, "a.DA4", wfkDa4},          {wfkQzp, "a.att", wfkAtt12000},
      {wfkAtt12400, "a.att", wfkAtt12400}, {wfkDatTsk, "a.dat", wfkDatTsk}, {wfkGpx, "a.dat", wfkDat},
      {wfkQzpWrite, "a.qzp", wfkQzpWrite}, {wfkDa4, "a.txt", wfkDa4},      {wfkNone, "a.txt", wfkNone},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WpFileSaveCode(WpFileFilterEntry(c.entryCode), QLatin1String(c.name)), c.code) << c.name;
}
