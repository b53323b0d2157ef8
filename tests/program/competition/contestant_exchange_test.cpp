// Contestant lists exchanged with other programs: the pilot CSV file and the
// FS competition XML, both ways.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "competition/contest.h"
#include "core/ansi_text.h"
#include "core/save_file.h"
#include "scoring_fixture.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

namespace {

double Serial(int y, int m, int d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

bool ImportCsvText(TContest& contest, const QByteArray& text, QString& error) {
  QBuffer buffer;
  buffer.setData(text);
  buffer.open(QIODevice::ReadOnly);
  return TContestantList::ImportCsv(buffer, contest, error);
}

QByteArray Header() { return TContestantList::CsvHeader.toLatin1() + "\r\n"; }

// A CSV row of the 22 columns: names, nationality, crew number and club.
QByteArray Row(const char* first, const char* last, const char* nation, int crew, const char* club = "") {
  return QStringLiteral("\"%1\",\"%2\",\"1980-02-29\",\"%3\",\"0\",\"0\",\"\",\"\",\"%4\",\"\",\"\",\"\",\"\",\"\","
                        "\"1.05\",\"True\",\"R1,R2\",\"\",\"False\",\"\",\"\",\"%5\"\r\n")
      .arg(QLatin1String(first), QLatin1String(last), QLatin1String(nation), QLatin1String(club))
      .arg(crew)
      .toLatin1();
}

TEST(PilotCsv, ExactHeaderAndRowsPerPilot) {
  EXPECT_EQ(TContestantList::CsvHeader,
            "first_name,last_name,birth_date,nationality,civl_id,igc_id,email,phone,club,team,sponsors,aircraft_model,"
            "contestant_number,aircraft_registration,handicap,pure_glider,flight_recorders,tag,not_competing,status,"
            "live_track_id,id_contestant");
  EXPECT_EQ(TContestantList::CsvHeader.split(QLatin1Char(',')).size(), 22);

  TScoringScope scope;
  TScoredCompetition c;
  TContestant* crew = c.AddContestant(QStringLiteral("Alder"), QStringLiteral("AA"));
  crew->Pilots.push_back(std::make_unique<TPilot>());
  crew->Pilots.back()->GivenName = QStringLiteral("Cleo");
  crew->Pilots.back()->LastName = QStringLiteral("Cedar");
  crew->club = QStringLiteral("Flug\"gruppe");
  crew->Recorders = QStringList{QStringLiteral("ABC"), QStringLiteral("D\"EF")};
  crew->Glider->Handicap = 300000;
  TContestant* solo = c.AddContestant(QStringLiteral("Birch"), QStringLiteral("BB"));
  solo->FirstPilot()->BirthDate = Serial(1975, 3, 9);
  solo->FirstPilot()->CivlId = 12345;
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(c.contest->Contestants().ExportCsv(out));
  const QStringList lines = SplitTextLines(DecodeWindows1252(out.data()));
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[1],
            "\"Ann\",\"Alder\",\"\",\"\",\"0\",\"0\",\"\",\"\",\"Flug\"\"gruppe\",\"\",\"\",\"\",\"AA\",\"\","
            "\"300000\",\"True\",\"ABC,DEF\",\"\",\"False\",\"\",\"\",\"1\"");
  EXPECT_TRUE(lines[2].startsWith("\"Cleo\",\"Cedar\","));
  EXPECT_TRUE(lines[2].endsWith(",\"1\""));
  EXPECT_TRUE(lines[3].startsWith("\"Ann\",\"Birch\",\"1975-03-09\",\"\",\"12345\","));
  EXPECT_TRUE(lines[3].endsWith(",\"-1\""));
}

TEST(PilotCsv, RoundTripKeepsQuotesCrewsAndNames) {
  TScoringScope scope;
  TScoredCompetition from, to;
  TContestant* a = from.AddContestant(QStringLiteral("Ąlder"), QStringLiteral("AA"));  // not in Windows-1252
  a->club = QStringLiteral("Flug\"gruppe");
  a->team = QStringLiteral("Red\r\nBlue");
  a->Pilots.push_back(std::make_unique<TPilot>());
  a->Pilots.back()->GivenName = QStringLiteral("Cleo");
  a->Pilots.back()->LastName = QStringLiteral("Cedar");
  a->Glider->Handicap = 1.125;
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(from.contest->Contestants().ExportCsv(out));
  QString error = QStringLiteral("untouched");
  ASSERT_TRUE(ImportCsvText(*to.contest, out.data(), error)) << error.toStdString();
  ASSERT_EQ(to.contest->Contestants().Count(), 1);
  const TContestant& b = *to.contest->Contestants().GetContestant(0);
  EXPECT_EQ(b.club, "Flug\"gruppe");
  EXPECT_EQ(b.team, "Red Blue") << "a line break would end the row";
  EXPECT_EQ(b.FirstPilot()->LastName, "Ąlder");
  EXPECT_EQ(b.Glider->Handicap, 1.125);
  ASSERT_EQ(b.Pilots.size(), 2u);
  EXPECT_EQ(b.Pilots[1]->LastName, "Cedar");
}

TEST(PilotCsv, ImportRules) {
  TScoringScope scope;
  {
    TScoredCompetition c;
    QString error = QStringLiteral("untouched");
    EXPECT_FALSE(ImportCsvText(*c.contest, Header(), error));
    EXPECT_EQ(error, "untouched");
    EXPECT_FALSE(ImportCsvText(*c.contest, "", error));
    EXPECT_FALSE(ImportCsvText(*c.contest, Header() + "\r\n \r\n", error));
    EXPECT_EQ(error, "untouched");
  }
  struct TCase {
    QByteArray row;
    QString error;
  };
  const TCase bad[] = {
      {Row("Ann", "Alder", "DE", -1).replace("\r\n", ",\"x\"\r\n"), "23 fields instead of 22 in line 1"},
      {Row("Ann Marie", "Alder", "DE", -1).replace("\"Ann Marie\"", "Ann Marie"), "23 fields instead of 22 in line 1"},
      {Row("", "Alder", "DE", -1), "Field first_name missing in line 1"},
      {Row("Ann", "", "DE", -1), "Field last_name missing in line 1"},
  };
  for (const TCase& t : bad) {
    TScoredCompetition c;
    QString error;
    EXPECT_FALSE(ImportCsvText(*c.contest, Header() + t.row, error));
    EXPECT_EQ(error, t.error);
    EXPECT_EQ(c.contest->Contestants().Count(), 0);
  }

  TScoredCompetition c;
  QString error;
  // Crew 2 of two rows, two single pilots (-1), a three-letter nationality.
  ASSERT_TRUE(ImportCsvText(*c.contest,
                            Header() + Row("Ann", "Alder", "DE", 2) + Row("Bob", "Birch", "AT", 2) +
                                Row("Cleo", "Cedar", "FRA", -1) + "\r\n" + Row("Dan", "Dogwood", "it", -1) + " \r\n",
                            error));
  const TContestantList& list = c.contest->Contestants();
  ASSERT_EQ(list.Count(), 3);
  const TContestant& crew = *list.GetContestant(0);
  ASSERT_EQ(crew.Pilots.size(), 2u);
  EXPECT_EQ(crew.Pilots[1]->LastName, "Birch");
  EXPECT_EQ(crew.Pilots[1]->Country, "AT");
  EXPECT_EQ(crew.Pilots[1]->BirthDate, Serial(1980, 2, 29));
  EXPECT_EQ(crew.Recorders, (QStringList{"R1", "R2"}));
  EXPECT_EQ(crew.Glider->ModelType, "Default");
  EXPECT_EQ(crew.Glider->Handicap, 1.05);
  EXPECT_EQ(list.GetContestant(1)->FirstPilot()->Country, "") << "three letters are no nationality";
  EXPECT_EQ(list.GetContestant(2)->FirstPilot()->Country, "it");
  EXPECT_EQ(list.GetContestant(1)->Pilots.size(), 1u);

  // A second file's crew 2 is a crew of its own, not the one above.
  ASSERT_TRUE(ImportCsvText(*c.contest, Header() + Row("Eve", "Elm", "DE", 2) + Row("Fay", "Fir", "DE", 2), error));
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetContestant(0)->Pilots.size(), 2u);
  EXPECT_EQ(list.GetContestant(3)->Pilots.size(), 2u);
}

// As the main window's export writes it.
TEST(PilotCsv, ExportThroughASaveFileSurvivesAFullDisk) {
  TScoringScope scope;
  TScoredCompetition c;
  c.AddContestant(QStringLiteral("Alder"), QStringLiteral("AA"));
  const QString target = c.Path(QStringLiteral("pilots.csv"));
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
  }
  {
    write_faults::TScope full(write_faults::TFault::DiskFull, c.folder.path().toStdString());
    QSaveFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const bool written = c.contest->Contestants().ExportCsv(file) && CommitWhole(file);
    EXPECT_FALSE(written);
  }
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");
}

// --- FS competition XML

QString ExportFs(const TContestantList& list, const TContest* shown) {
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  EXPECT_TRUE(list.ExportFsXml(out, shown));
  EXPECT_FALSE(out.data().startsWith("\xef\xbb\xbf"));
  return QString::fromUtf8(out.data());
}

TEST(FsXml, ExportOfAParagliderClass) {
  TScoringScope scope;
  TScoredCompetition c;
  c.db.FName = QStringLiteral("Open <PG>");
  c.db.FCategory = 3;
  c.db.FLocation.Name = QStringLiteral("Greifenburg");
  c.db.FLocation.Country = QStringLiteral("AT");
  c.db.FStartDate = Serial(2024, 6, 1);
  c.db.FEndDate = Serial(2024, 6, 8);
  c.contest->UtcOffset = 2;
  c.contest->FTV_Factor = 0.25;
  TContestant* a = c.AddContestant(QStringLiteral("Alder"), QStringLiteral("AA"));
  a->FirstPilot()->Country = QStringLiteral("DE");
  a->FirstPilot()->CivlId = 4711;
  a->FirstPilot()->BirthDate = Serial(1980, 1, 2);
  a->FirstPilot()->Header.Id = 17;
  a->team = QStringLiteral("Team \"A\"");
  a->Glider->ModelType = QStringLiteral("Wing");
  c.AddContestant(QStringLiteral("Birch"), QStringLiteral("BB"));

  const QString xml = ExportFs(c.contest->Contestants(), c.contest);
  const QString expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<Fs version=\"3.4\" comment=\"Exported from Volantis Competition 10.76\">\r\n"
      "  <FsCompetition name=\"Open &lt;PG&gt;\" location=\"Greifenburg, Austria\" from=\"2024-06-01\" "
      "to=\"2024-06-08\" utc_offset=\"2\" discipline=\"pg\" ftv_factor=\"0.25\">\r\n"
      "    <FsParticipants>\r\n"
      "      <FsParticipant id=\"17\" name=\"Ann Alder\" nat_code_3166_a3=\"DEU\" birthday=\"1980-01-02\" sponsor=\"\" "
      "glider=\"Wing\" CIVLID=\"4711\">\r\n"
      "        <FsCustomAttributes>\r\n"
      "          <FsCustomAttribute name=\"Team\" value=\"Team &quot;A&quot;\"/>\r\n"
      "        </FsCustomAttributes>\r\n"
      "      </FsParticipant>\r\n";
  EXPECT_TRUE(xml.startsWith(expected)) << xml.toStdString();
  EXPECT_TRUE(xml.contains("name=\"Ann Birch\" nat_code_3166_a3=\"xxx\" sponsor=\"\" glider=\"\">"));
  EXPECT_TRUE(xml.endsWith("    </FsParticipants>\r\n  </FsCompetition>\r\n</Fs>\r\n"));

  c.db.FCategory = 1;
  EXPECT_FALSE(ExportFs(c.contest->Contestants(), c.contest).contains("discipline"));
  EXPECT_TRUE(ExportFs(c.contest->Contestants(), nullptr).contains("\r\n  <FsCompetition>\r\n"))
      << "no attributes without a competition shown";
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

const QByteArray FsFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Fs version=\"3.4\">\n"
    " <fscompetition name=\"x\">\n"
    "  <FsParticipants>\n"
    "   <FsParticipant name=\" Anna  Maria Alder \" nat_code_3166_a3=\"AUT\" birthday=\"1981-05-06T00:00:00\" "
    "glider=\"Wing\" sponsor=\"Acme\" CIVLID=\"4711\">\n"
    "    <FsCustomAttributes><FsCustomAttribute name=\"Team\" value=\" Red \"/></FsCustomAttributes>\n"
    "   </FsParticipant>\n"
    "   <FsParticipant name=\"Madonna\" CIVLID=\"1\"/>\n"
    "   <FsParticipant name=\"Bob Birch\" nat_code_3166_a3=\"ZZZ\"/>\n"
    "   <FsParticipant name=\"Cleo Cedar\" CIVLID=\"0\"/>\n"
    "  </FsParticipants>\n"
    " </fscompetition>\n"
    "</Fs>\n";

TEST(FsXml, ImportTwiceUpdatesByCivlId) {
  TScoringScope scope;
  TScoredCompetition c;
  const QString path = c.Path(QStringLiteral("list.fsdb"));
  WriteFile(path, FsFile);
  QString error;
  ASSERT_TRUE(TContestantList::ImportFsXml(path, *c.contest, error)) << error.toStdString();
  const TContestantList& list = c.contest->Contestants();
  ASSERT_EQ(list.Count(), 3) << "the one-word name is skipped";
  const TContestant& a = *list.GetContestant(0);
  EXPECT_EQ(a.FirstPilot()->GivenName, "Anna Maria");
  EXPECT_EQ(a.FirstPilot()->LastName, "Alder");
  EXPECT_EQ(a.FirstPilot()->Country, "AT");
  EXPECT_EQ(a.FirstPilot()->BirthDate, Serial(1981, 5, 6));
  EXPECT_EQ(a.FirstPilot()->CivlId, 4711);
  EXPECT_EQ(a.Glider->ModelType, "Wing");
  EXPECT_EQ(a.Glider->CompId, "AnAl");
  EXPECT_EQ(a.sponsors, "Acme");
  EXPECT_EQ(a.team, "Red");
  EXPECT_EQ(a.Recorders, QStringList{"CIVLID4711"});
  EXPECT_EQ(list.GetContestant(1)->Glider->ModelType, "Default");
  EXPECT_EQ(list.GetContestant(1)->FirstPilot()->Country, "xx") << "the placeholder country";

  scope.Prompt.Messages.clear();
  ASSERT_TRUE(TContestantList::ImportFsXml(path, *c.contest, error));
  EXPECT_EQ(list.Count(), 3) << "matched by CIVL id; the others are told as duplicates";
  EXPECT_EQ(scope.Prompt.Messages.size(), 2u);
  EXPECT_EQ(list.GetContestant(0)->Recorders, (QStringList{"CIVLID4711", "CIVLID4711"}));
}

TEST(FsXml, ImportRefusesWhatIsNoFsListAndReadsNoExternalEntity) {
  TScoringScope scope;
  TScoredCompetition c;
  QTemporaryDir secretFolder;
  const QString secret = secretFolder.filePath(QStringLiteral("secret.txt"));
  WriteFile(secret, "TOPSECRET");
  const QString path = c.Path(QStringLiteral("list.fsdb"));
  QString error;
  struct TCase {
    QByteArray text;
    bool taken;
  };
  const TCase cases[] = {
      {"<Fs><Other/><FsCompetition/></Fs>", false},
      {"<Fs><FsCompetition><FsParticipants><FsParticipant name=\"A B\"", false},
      {"not xml", false},
      {"<!DOCTYPE Fs [<!ENTITY leak SYSTEM \"file://" + secret.toUtf8() +
           "\">]>\n<Fs><FsCompetition><FsParticipants>"
           "<FsParticipant name=\"Ann Alder\" sponsor=\"x\"/>"
           "<FsParticipant name=\"Bob Birch\">&leak;</FsParticipant>"
           "</FsParticipants></FsCompetition></Fs>",
       true},
  };
  for (const TCase& t : cases) {
    WriteFile(path, t.text);
    EXPECT_EQ(TContestantList::ImportFsXml(path, *c.contest, error), t.taken) << t.text.toStdString();
  }
  for (int i = 0; i < c.contest->Contestants().Count(); ++i) {
    const TContestant& k = *c.contest->Contestants().GetContestant(i);
    EXPECT_FALSE(k.GetName().contains("TOPSECRET") || k.team.contains("TOPSECRET"));
  }
  EXPECT_FALSE(TContestantList::ImportFsXml(c.Path(QStringLiteral("missing.fsdb")), *c.contest, error));
  EXPECT_FALSE(error.isEmpty());
}

// What the competition window hands the main window's commands.
TEST(PilotFiles, ImportAndExportOfTheWindowsClass) {
  TScoringScope scope;
  TScoredCompetition c;
  c.db.FName = QStringLiteral("Cup");
  const QString csv = c.Path(QStringLiteral("pilots.csv"));
  const QString fs = c.Path(QStringLiteral("pilots.fsdb"));
  WriteFile(csv, Header());
  WriteFile(fs, FsFile);
  QString error;
  EXPECT_FALSE(ImportPilotsFile(*c.contest, csv, false, error));
  EXPECT_FALSE(error.isEmpty()) << "the main window tells something";
  EXPECT_FALSE(ImportPilotsFile(*c.contest, c.Path(QStringLiteral("none.csv")), false, error));
  EXPECT_TRUE(error.contains("none.csv"));
  ASSERT_TRUE(ImportPilotsFile(*c.contest, fs, true, error));
  EXPECT_EQ(c.contest->Contestants().Count(), 3);

  QBuffer out;
  out.open(QIODevice::WriteOnly);
  ASSERT_TRUE(ExportPilotsFile(*c.contest, out, true));
  EXPECT_TRUE(out.data().contains("<FsCompetition name=\"Cup\""));
  QBuffer csvOut;
  csvOut.open(QIODevice::WriteOnly);
  ASSERT_TRUE(ExportPilotsFile(*c.contest, csvOut, false));
  EXPECT_EQ(SplitTextLines(DecodeWindows1252(csvOut.data())).size(), 4);
}

}  // namespace
