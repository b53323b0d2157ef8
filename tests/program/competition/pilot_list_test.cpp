// The personal pilot list and its file "pilots.txt".
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#define WRITE_FAULTS_SCOPE_ONLY
#include "../../support/write_faults.h"
#include "competition/pilot_list.h"
#include "core/date_utils.h"

namespace {

std::unique_ptr<TPilotGlider> Pilot(const QString& given, const QString& last, double handicap = 100,
                                    const QString& model = {}) {
  auto p = std::make_unique<TPilotGlider>();
  p->GivenName = given;
  p->LastName = last;
  p->Glider->Handicap = handicap;
  p->Glider->ModelType = model;
  return p;
}

// Reads the last names in index order, so sort and load results can be compared as one list.
QStringList LastNames(const TPilotList& list) {
  QStringList names;
  for (int i = 0; i < list.Count(); ++i) names << list.GetPilot(i)->LastName;
  return names;
}

}  // namespace

TEST(PilotListFile, SaveAndLoadKeepEveryFieldIncludingCommasAndQuotes) {
  TPilotList list;
  // The commas and quotes in the given name and the model check the quoting: inner quotes are
  // doubled and a comma stays inside its field.
  auto p = Pilot(QStringLiteral("Anna, \"Nan\""), QStringLiteral("M\u00fcller"), 102.5, QStringLiteral("LS8, 15m"));
  p->BirthDate = 26356;  // 27 February 1972
  p->Country = QStringLiteral("DE");
  p->Picture = QStringLiteral("anna.jpg");
  p->Glider->Registration = QStringLiteral("D-1234");
  p->Glider->CompId = QStringLiteral("A1");
  p->Glider->CompClass = QStringLiteral("Standard");
  p->Glider->PureGlider = false;
  list.AddUnique(std::move(p));
  list.AddUnique(Pilot(QStringLiteral("Bo"), QStringLiteral("Berg")));

  const QStringList lines = list.SaveToStrings();
  // Text fields are quoted, and the birth date is written after '*'. The fourth and eleventh
  // fields are written empty and unquoted, the handicap as a bare number, and PureGlider false as
  // 0.
  EXPECT_EQ(lines[0], QStringLiteral("\"Anna, \"\"Nan\"\"\",\"M\u00fcller\",*26356,,\"LS8, 15m\",\"D-1234\",\"A1\","
                                     "\"Standard\",102.5,\"DE\",,\"anna.jpg\",0"));
  // Without a birth date only '*' is written. Empty strings are still quoted, and the default
  // handicap writes as 100.
  EXPECT_EQ(lines[1], QStringLiteral("\"Bo\",\"Berg\",*,,\"\",\"\",\"\",\"\",100,\"\",,\"\",1"));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("pilots.txt"));
  ASSERT_TRUE(list.SaveToFile(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The file is encoded as Windows-1252, so ü is the single byte 0xFC.
  EXPECT_TRUE(bytes.contains("\"M\xfcller\"")) << "Windows-1252";
  // Every line, the last included, ends in CRLF, so two pilots give exactly two line breaks.
  EXPECT_TRUE(bytes.endsWith(",1\r\n"));
  EXPECT_EQ(bytes.count("\r\n"), 2);

  TPilotList back;
  back.LoadFromFile(path);
  ASSERT_EQ(back.Count(), 2);
  const TPilotGlider& a = *back.GetPilot(0);
  EXPECT_EQ(a.GivenName, QStringLiteral("Anna, \"Nan\""));
  EXPECT_EQ(a.LastName, QStringLiteral("M\u00fcller"));
  EXPECT_EQ(a.BirthDate, 26356);
  EXPECT_EQ(a.Country, QStringLiteral("DE"));
  EXPECT_EQ(a.Picture, QStringLiteral("anna.jpg"));
  EXPECT_EQ(a.Glider->ModelType, QStringLiteral("LS8, 15m"));
  EXPECT_EQ(a.Glider->Registration, QStringLiteral("D-1234"));
  EXPECT_EQ(a.Glider->CompId, QStringLiteral("A1"));
  EXPECT_EQ(a.Glider->CompClass, QStringLiteral("Standard"));
  EXPECT_DOUBLE_EQ(a.Glider->Handicap, 102.5);
  EXPECT_FALSE(a.Glider->PureGlider);
  // Saving the loaded list again reproduces the first lines exactly, so the round trip loses
  // nothing.
  EXPECT_EQ(back.SaveToStrings(), lines);
}

// Without '*', the third field 26356 reads as no date, while 30000 is kept. A handicap that is not
// a number falls back to 100. In the last field, an even value means not pure and an odd one means
// pure. A short line gets handicap 0 and pure true.
TEST(PilotListFile, FieldsReadAsTheyAreWrittenOldAndNew) {
  struct TCase {
    const char* line;
    double birth, handicap;
    bool pure;
  } cases[] = {
      {"\"A\",\"X\",26356,,\"\",\"\",\"\",\"\",100,\"\",,\"\",1", 0, 100, true},    // old form: no date
      {"\"A\",\"X\",*26356,,\"\",\"\",\"\",\"\",100,\"\",,\"\",1", 26356, 100, true},  // 27 February 1972
      {"\"A\",\"X\",30000,,\"\",\"\",\"\",\"\",100,\"\",,\"\",1", 30000, 100, true},   // old form, a date
      {"\"A\",\"X\",*,,\"\",\"\",\"\",\"\",abc,\"\",,\"\",2", 0, 100, false},          // no number -> 100; even
      {"\"A\",\"X\",*,,\"\",\"\",\"\",\"\",98,\"\",,\"\",3", 0, 98, true},             // odd
      {"\"A\",\"X\",*,,\"\",\"\",\"\",\"\",102,5,\"DE\",,\"\",0", 0, 102.5, false},   // comma-locale handicap
      {"\"A\",\"X\"", 0, 0, true},                                                    // short line: defaults
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.line);
    // PilotFromLine is static and returns an owning pointer that is null when the line cannot be
    // read.
    const auto p = TPilotList::PilotFromLine(QString::fromLatin1(c.line));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->LastName, QStringLiteral("X"));
    EXPECT_EQ(p->BirthDate, c.birth);
    EXPECT_DOUBLE_EQ(p->Glider->Handicap, c.handicap);
    EXPECT_EQ(p->Glider->PureGlider, c.pure);
  }
  // After "102,5" is read as one handicap, the country still lands in its own field.
  EXPECT_EQ(TPilotList::PilotFromLine(QStringLiteral("\"A\",\"X\",*,,\"\",\"\",\"\",\"\",102,5,\"DE\",,\"\",0"))->Country,
            QStringLiteral("DE"));
  // Confirms the serial day number used in these cases.
  EXPECT_EQ(SerialToDateTime(26356).date(), QDate(1972, 2, 27));
}

// A birth date that is not a number ("*abc" and "xyz") makes the whole line fail. The empty line
// adds nothing, and the lines after the failures still load.
TEST(PilotListFile, AnUnreadableLineIsSkippedAndTheRestLoad) {
  TPilotList list;
  list.LoadFromStrings({QStringLiteral("\"A\",\"One\",*1000"), QStringLiteral("\"B\",\"Two\",*abc"),
                        QStringLiteral("\"C\",\"Three\",xyz"), QString(), QStringLiteral("\"D\",\"Four\",*2000")});
  EXPECT_EQ(LastNames(list), (QStringList{QStringLiteral("One"), QStringLiteral("Four")}));
}

// The UTF-8 byte order mark overrides the default Windows-1252 reading. One line ends in CRLF and
// the other in a bare LF, and both parse.
TEST(PilotListFile, ByteOrderMarkIsHonouredAndMissingFileLeavesTheList) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("pilots.txt"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBF\"J\xC3\xBCrg\",\"\xC3\x85se\",*\r\n\"Ed\",\"Ng\",*\n");
  }
  TPilotList list;
  list.LoadFromFile(path);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetPilot(0)->GivenName, QStringLiteral("J\u00fcrg"));
  EXPECT_EQ(list.GetPilot(0)->LastName, QStringLiteral("\u00c5se"));

  // Loading a missing file keeps the entries already in the list.
  list.LoadFromFile(dir.filePath(QStringLiteral("none.txt")));
  EXPECT_EQ(list.Count(), 2);
}

// When the save fails, the old file must still load with its single pilot, so SaveToFile must not
// damage the existing file before a write succeeds.
TEST(PilotListFile, AFullDiskKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("pilots.txt"));
  TPilotList list;
  list.AddUnique(Pilot(QStringLiteral("A"), QStringLiteral("Old")));
  ASSERT_TRUE(list.SaveToFile(path));
  for (int i = 0; i < 2000; ++i) list.AddUnique(Pilot(QStringLiteral("G"), QStringLiteral("New%1").arg(i)));
  {
    // The scope injects disk-full failures for writes under the temporary folder until it ends.
    write_faults::TScope full(write_faults::TFault::DiskFull, dir.path().toStdString() + "/");
    QString error;
    EXPECT_FALSE(list.SaveToFile(path, &error));
    EXPECT_FALSE(error.isEmpty());
  }
  TPilotList back;
  back.LoadFromFile(path);
  EXPECT_EQ(LastNames(back), QStringList{QStringLiteral("Old")});
}

// AddUnique returns the index of the added or matching entry.
TEST(PilotList, MatchingAndAddUnique) {
  TPilotList list;
  EXPECT_EQ(list.AddUnique(Pilot(QStringLiteral("Ann"), QStringLiteral("Berg"), 100, QStringLiteral("LS4"))), 0);
  EXPECT_EQ(list.AddUnique(Pilot(QStringLiteral("Carl"), QStringLiteral("Berg"), 100, QStringLiteral("ASW 20"))), 1);
  EXPECT_EQ(list.AddUnique(Pilot(QStringLiteral("Dan"), QStringLiteral("Eck"))), 2);

  // Only the handicap differs: the same pilot.
  EXPECT_EQ(list.AddUnique(Pilot(QStringLiteral("CARL"), QStringLiteral("berg"), 115, QStringLiteral("ASW 20"))), 1);
  EXPECT_EQ(list.Count(), 3);
  // A last name alone matches the first entry with it.
  EXPECT_EQ(list.IndexOfPilot(*Pilot({}, QStringLiteral("Berg"))), 0);
  // A pilot with empty names also matches the first entry.
  EXPECT_EQ(list.IndexOfPilot(*Pilot({}, {})), 0);
  // A different model type makes the pilot new, even with the same names and handicap.
  EXPECT_TRUE(list.IsNewPilot(*Pilot(QStringLiteral("Ann"), QStringLiteral("Berg"), 100, QStringLiteral("LS8"))));
  // Birth dates compare in whole days; none in the pilot matches any.
  auto dated = Pilot(QStringLiteral("Dan"), QStringLiteral("Eck"));
  list.GetPilot(2)->BirthDate = 30000.25;
  dated->BirthDate = 30000.75;
  // 30000.25 and 30000.75 fall on the same day, while 30001 is another day, so the same names no
  // longer match.
  EXPECT_EQ(list.IndexOfPilot(*dated), 2);
  dated->BirthDate = 30001;
  EXPECT_EQ(list.IndexOfPilot(*dated), -1);

  list.DeletePilot(0);
  list.DeletePilot(7);
  EXPECT_EQ(list.IndexOfPilot(*Pilot({}, QStringLiteral("Berg"))), 0);
  EXPECT_EQ(list.AddUnique(Pilot(QStringLiteral("Ann"), QStringLiteral("Berg"))), 2) << "the index follows the delete";
}

// 100 and 100.0004 count as equal handicaps: ascending puts Adams before Young, and descending
// keeps Adams before Young as well.
TEST(PilotList, SortKeysDirectionsAndTies) {
  TPilotList list;
  list.AddUnique(Pilot(QStringLiteral("Z"), QStringLiteral("Young"), 100.0004));
  list.AddUnique(Pilot(QStringLiteral("Y"), QStringLiteral("Adams"), 100));
  list.AddUnique(Pilot(QStringLiteral("X"), QStringLiteral("Brown"), 98));
  list.Sort(pskHandicap, 1);
  EXPECT_EQ(LastNames(list), (QStringList{QStringLiteral("Brown"), QStringLiteral("Adams"), QStringLiteral("Young")}));
  list.Sort(pskHandicap, -1);
  // SortDir is static and keeps the direction of the last Sort call.
  EXPECT_EQ(TPilotList::SortDir(), -1);
  // Descending on the handicap; the tie stays ascending by last name.
  EXPECT_EQ(LastNames(list), (QStringList{QStringLiteral("Adams"), QStringLiteral("Young"), QStringLiteral("Brown")}));
  // The given names X, Y and Z order the list Brown, Adams, Young.
  list.Sort(pskGivenName, 1);
  EXPECT_EQ(LastNames(list), (QStringList{QStringLiteral("Brown"), QStringLiteral("Adams"), QStringLiteral("Young")}));
  // SortKey returns the key exactly as it was passed.
  list.Sort(4, 1);
  EXPECT_EQ(list.SortKey(), 4);
  EXPECT_EQ(LastNames(list), (QStringList{QStringLiteral("Brown"), QStringLiteral("Adams"), QStringLiteral("Young")}));
}

// Every key's comparison is a strict weak ordering, on data full of near-ties.
TEST(PilotList, EveryKeyIsAStrictWeakOrdering) {
  // The fixed seed makes the same 40 pilots every run.
  std::mt19937 rng(87);
  std::vector<std::unique_ptr<TPilotGlider>> pilots;
  // The words differ only in case or are empty, so many comparisons land on ties.
  const QStringList words = {QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("c"), {}};
  for (int i = 0; i < 40; ++i) {
    // Handicaps step by 0.0004 and birth dates by 0.0003, so any tolerance in PilotLess must still
    // give transitive equivalence.
    auto p = Pilot(words[rng() % 5], words[rng() % 5], 100 + (static_cast<int>(rng() % 7) - 3) * 0.0004);
    p->Country = words[rng() % 5];
    p->BirthDate = 30000 + (static_cast<int>(rng() % 5) - 2) * 0.0003;
    p->Glider->ModelType = words[rng() % 5];
    p->Glider->Registration = words[rng() % 5];
    p->Glider->CompId = words[rng() % 5];
    p->Glider->CompClass = words[rng() % 5];
    pilots.push_back(std::move(p));
  }
  for (int key : {0, 1, 2, 3, 5, 6, 7, 8, 9})
    for (int dir : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "key " << key << " dir " << dir);
      const auto less = [&](size_t a, size_t b) { return PilotLess(*pilots[a], *pilots[b], key, dir); };
      const auto equiv = [&](size_t a, size_t b) { return !less(a, b) && !less(b, a); };
      const size_t n = pilots.size();
      // Checks irreflexivity, asymmetry, transitivity and transitive equivalence: 40³ = 64000
      // triples for each of the 18 key and direction pairs.
      for (size_t a = 0; a < n; ++a) {
        ASSERT_FALSE(less(a, a));
        for (size_t b = 0; b < n; ++b) {
          if (less(a, b)) ASSERT_FALSE(less(b, a));
          for (size_t c = 0; c < n; ++c) {
            if (less(a, b) && less(b, c)) ASSERT_TRUE(less(a, c));
            if (equiv(a, b) && equiv(b, c)) ASSERT_TRUE(equiv(a, c));
          }
        }
      }
    }
}
