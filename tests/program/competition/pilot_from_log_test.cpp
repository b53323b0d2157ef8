// Pilot, glider and recorder data read from flight logs for the pilot editor.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "competition/pilot_from_log.h"
#include "igc_text.h"

namespace {

// RecorderIdsOf returns comma-joined ids. When the text is not empty, only its first three
// characters are used and the serial is ignored: "0YAFLIGHT:1" gives L0YA and LXN-0YA. When the
// text is empty, the serial becomes three characters: 35 gives 00Z and 36 gives 010. A maker
// without a letter of its own gets X, as "QQQ" does. "PEL" yields only the maker-text form, with
// the whole text kept.
TEST(PilotFromLog, MakerLettersAndRecorderIds) {
  const struct {
    const char* maker;
    int64_t serial;
    const char* text;
    const char* ids;
  } cases[] = {
      {"LXN", 1234, "0YAFLIGHT:1", "L0YA,LXN-0YA"},
      {"lxv", 1, "001", "V001,lxv-001"},
      {"ZAN", 35, "", "Z00Z,ZAN-00Z"},
      {"QQQ", 36, "", "X010,QQQ-010"},
      {"PEL", 77, "abc 12 x", "PEL-abc 12 x"},
  };
  // Streaming the maker into the failure message shows which case failed.
  for (const auto& c : cases)
    EXPECT_EQ(RecorderIdsOf(QString::fromLatin1(c.maker), c.serial, QString::fromLatin1(c.text)),
              QString::fromLatin1(c.ids))
        << c.maker;
  // A lowercase maker code still maps to a letter. An empty one gets the same X fallback that an
  // unknown maker gets in the ids above.
  EXPECT_EQ(IgcMakerLetter(QStringLiteral("gcs")), QLatin1Char('A'));
  EXPECT_EQ(IgcMakerLetter(QStringLiteral("")), QLatin1Char('X'));
}

// The split goes at the first blank, and any later double blank stays inside the last name. A
// trailing blank is dropped. With no blank the first dot splits, and a single word goes entirely
// to the last name.
TEST(PilotFromLog, NamesSplitAtTheFirstBlankElseTheFirstDot) {
  const struct {
    const char* name;
    const char* given;
    const char* last;
  } cases[] = {
      {"Ann Berg", "Ann", "Berg"},
      {"Ann Maria  van Berg ", "Ann", "Maria  van Berg"},
      {"A.Berg", "A", "Berg"},
      {"Berg", "", "Berg"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // given starts as "old" to show that SplitLogPilotName overwrites it rather than leaving it
    // alone when the name has no given part.
    QString given = QStringLiteral("old"), last;
    SplitLogPilotName(QString::fromLatin1(c.name), given, last);
    EXPECT_EQ(given, QString::fromLatin1(c.given)) << c.name;
    EXPECT_EQ(last, QString::fromLatin1(c.last)) << c.name;
  }
  QString given, last;
  // A last name of 300 characters is cut to 255.
  SplitLogPilotName(QStringLiteral("A ") + QString(300, QLatin1Char('b')), given, last);
  EXPECT_EQ(last.size(), 255);
}

// The 180 one-second fixes span 12:00:00 to 12:02:59, so a one-a-minute thinning from the first
// fix leaves exactly three.
TEST(PilotFromLog, OnlyHeaderRecordsAndAboutOneFixAMinuteAreKept) {
  TIgcText d;
  d.Fixes = 180;  // three minutes from 12:00:00, one a second
  // Splitting on CRLF with SkipEmptyParts drops the empty piece after the final line break.
  QStringList lines = QString::fromLatin1(IgcText(d)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  lines.insert(1, QStringLiteral("I023638FXA"));
  lines << QStringLiteral("E120001PEV") << QStringLiteral("GABCDEF") << QStringLiteral("LXXXnote") << QString();
  QString maker;
  // The maker comes back as the three letters after A in IgcText's A record.
  const QStringList kept = ThinFlightLogLines(lines, &maker);
  EXPECT_EQ(maker, QStringLiteral("XXX"));
  QStringList fixes;
  for (const QString& l : kept) {
    EXPECT_TRUE(QStringLiteral("ABCHL").contains(l.at(0))) << l.toStdString();
    if (l.startsWith(QLatin1Char('B'))) fixes << l.mid(1, 6);
  }
  EXPECT_EQ(fixes, (QStringList{QStringLiteral("120000"), QStringLiteral("120100"), QStringLiteral("120200")}));
  EXPECT_TRUE(kept.contains(QStringLiteral("LXXXnote")));
}

// Builds a 120-fix log. The chosen A record replaces "AXXX001", and the pilot, glider type,
// registration, competition id and a pure-glider L record are inserted after the date line.
// QByteArray::replace leaves the text unchanged if IgcText does not contain either pattern.
QByteArray LogWithHeader(const QByteArray& aRecord, const QByteArray& pilot) {
  TIgcText d;
  d.Fixes = 120;
  QByteArray text = IgcText(d);
  text.replace("AXXX001", aRecord);
  const QByteArray header = "HFDTE150623\r\nHFPLTPILOTINCHARGE:" + pilot +
                           "\r\nHFGTYGLIDERTYPE:LS 8\r\nHFGIDGLIDERID:D-1234\r\nHFCIDCOMPETITIONID:AB\r\n"
                           "LVOLANTIS PureGlider=True\r\n";
  text.replace("HFDTE150623\r\n", header);
  return text;
}

TEST(PilotFromLog, AFileGivesPilotGliderAndRecorder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("flight.IGC"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The padded name checks that the blanks around it are trimmed before the split.
    f.write(LogWithHeader("ALXN0YAFLIGHT:1", " Ann Berg "));
  }
  TFlightLogPilot p;
  ASSERT_TRUE(ReadPilotFromFlightLog(path, p));
  EXPECT_EQ(p.GivenName, QStringLiteral("Ann"));
  EXPECT_EQ(p.LastName, QStringLiteral("Berg"));
  EXPECT_EQ(p.GliderType, QStringLiteral("LS 8"));
  EXPECT_EQ(p.Registration, QStringLiteral("D-1234"));
  EXPECT_EQ(p.CompId, QStringLiteral("AB"));
  EXPECT_TRUE(p.PureGlider);
  // The same maker and text as the first RecorderIdsOf case, taken here from the A record
  // "ALXN0YAFLIGHT:1".
  EXPECT_EQ(p.RecorderIds, QStringLiteral("L0YA,LXN-0YA"));

  // A log kept as one text (line breaks inside one line) reads the same.
  const TFlightLogPilot one =
      PilotFromFlightLogLines({QString::fromLatin1(LogWithHeader("APEL7X 01", "Berg").replace("\r\n", "\r"))});
  // The whole log is passed as one string with CR breaks, and its records are still found. "APEL7X
  // 01" gives the maker-text form only, as with PEL above.
  EXPECT_EQ(one.RecorderIds, QStringLiteral("PEL-7X 01"));
  EXPECT_EQ(one.LastName, QStringLiteral("Berg"));
  EXPECT_TRUE(one.GivenName.isEmpty());

  // A missing file returns false, clears fields already set (LastName is emptied) and fills the
  // error text.
  TFlightLogPilot none;
  none.LastName = QStringLiteral("stays?");
  QString error;
  EXPECT_FALSE(ReadPilotFromFlightLog(dir.filePath(QStringLiteral("missing.igc")), none, &error));
  EXPECT_TRUE(none.LastName.isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

// Real recorder dumps, where the shared data is present.
TEST(PilotFromLog, RealRecorderLogsGiveTheirRecorderIds) {
  // The folder may be absent, in which case entryList is empty and the test is skipped.
  const QDir folder(QStringLiteral("/work/shared/data/recorder-logs/lxn"));
  const QStringList files = folder.entryList(QDir::Files);
  if (files.isEmpty()) GTEST_SKIP() << "no shared recorder logs";
  int read = 0;
  for (const QString& name : files) {
    TFlightLogPilot p;
    if (!ReadPilotFromFlightLog(folder.filePath(name), p)) continue;
    ++read;
    // Every id found uses the maker-dash form, or no id is found at all.
    EXPECT_TRUE(p.RecorderIds.isEmpty() || p.RecorderIds.contains(QLatin1Char('-'))) << name.toStdString();
  }
  EXPECT_GT(read, 0);
}

}  // namespace
