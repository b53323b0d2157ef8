// The result pages: the shipped stylesheets turn a day and a class into
// HTML, a competition's own sheet wins, a missing class sheet writes
// nothing, and a sheet can neither write files nor reach the network.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "competition/contest.h"
#include "competition/result_pages.h"
#include "competition/xslt_transform.h"
#include "core/app_paths.h"
#include "loopback_http_server.h"
#include "scoring_fixture.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

namespace {

double Serial(int y, int m, int d) { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(y, m, d))); }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A scored class in a competition folder, an empty user data folder and a
// separate folder for the pages.
struct TPages {
  TPages() {
    SetDataRootOverride(data.path());
    c.db.FName = QStringLiteral("Summer Cup");
    c.contest->ClassName = QStringLiteral("Open");
    TContestant* a = c.AddContestant(QStringLiteral("<script>alert(1)</script>"), QStringLiteral("AA"));
    c.AddContestant(QStringLiteral("Birch"), QStringLiteral("BB"));
    day = AddTaskDay(*c.contest, Serial(2024, 7, 1));
    day->FindEntry(a)->points = 1000;
    c.contest->SetActiveDay(0);
  }
  ~TPages() {
    SetDataRootOverride(QString());
    SetShippedContestSchemes(QString());
  }
  QString Page(const QString& name) const { return pages.filePath(name); }
  // No intermediate document is left anywhere the program writes.
  void ExpectNoTemporaryXml() const {
    for (const QString& folder : {c.folder.path(), pages.path(), data.path()})
      EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty()) << folder.toStdString();
  }

  TScoringScope scope;
  QTemporaryDir data, pages;
  TScoredCompetition c;
  TContestDay* day = nullptr;
};

TEST(ResultPages, ShippedSheetsMakeTheDayAndClassPages) {
  TPages p;
  ASSERT_TRUE(p.day->SaveToHtml(p.Page(QStringLiteral("day1.htm"))));
  for (const char* name : {"day1.htm", "day1_tot.htm", "day1_tsk.htm", "qz-logo16.gif"})
    EXPECT_TRUE(QFileInfo::exists(p.Page(QLatin1String(name)))) << name;
  const QByteArray daily = ReadAll(p.Page(QStringLiteral("day1.htm")));
  EXPECT_TRUE(daily.contains("Summer Cup"));
  EXPECT_TRUE(daily.contains("Birch"));
  EXPECT_TRUE(daily.contains("&lt;script&gt;alert(1)&lt;/script&gt;")) << "names appear as text";
  EXPECT_FALSE(daily.contains("<script>"));
  EXPECT_TRUE(ReadAll(p.Page(QStringLiteral("day1_tot.htm"))).contains("1000"));

  ASSERT_TRUE(p.c.contest->SaveToHtml(p.Page(QStringLiteral("total.htm"))));
  const QByteArray total = ReadAll(p.Page(QStringLiteral("total.htm")));
  EXPECT_TRUE(total.contains("Birch"));
  EXPECT_TRUE(total.contains("1000"));
  EXPECT_FALSE(total.contains("<script>"));
  EXPECT_TRUE(p.scope.Prompt.Questions.empty());
  p.ExpectNoTemporaryXml();
}

TEST(ResultPages, TheCompetitionsOwnSheetWins) {
  TPages p;
  WriteFile(p.c.Path(QStringLiteral("daily.xsl")),
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
            " xmlns:msxsl=\"urn:schemas-microsoft-com:xslt\">"
            "<xsl:output method=\"text\"/>"
            "<xsl:variable name=\"v\"><a>own</a><a>sheet</a></xsl:variable>"
            "<xsl:template match=\"/\">"
            "<xsl:for-each select=\"msxsl:node-set($v)/a\"><xsl:value-of select=\".\"/>-</xsl:for-each>"
            "<xsl:value-of select=\"contest_day/contest_name\"/></xsl:template>"
            "</xsl:stylesheet>");
  ASSERT_TRUE(p.day->SaveToHtml(p.Page(QStringLiteral("day.htm"))));
  EXPECT_EQ(ReadAll(p.Page(QStringLiteral("day.htm"))), "own-sheet-Summer Cup");
  EXPECT_TRUE(ReadAll(p.Page(QStringLiteral("day_tot.htm"))).contains("<html>")) << "the shipped total sheet";
}

TEST(ResultPages, WithoutTheClassSheetNothingIsWritten) {
  TPages p;
  QTemporaryDir noShipped;
  SetShippedContestSchemes(noShipped.path());
  EXPECT_FALSE(p.c.contest->SaveToHtml(p.Page(QStringLiteral("total.htm"))));
  EXPECT_FALSE(QFileInfo::exists(p.Page(QStringLiteral("total.htm"))));
  EXPECT_TRUE(p.scope.Prompt.Questions.empty());
  p.ExpectNoTemporaryXml();

  // The user's contest schemes folder serves when the competition has none.
  ASSERT_TRUE(QDir().mkpath(GetContestDir()));
  WriteFile(GetContestDir() + QStringLiteral("/ttotal.xsl"),
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:output method=\"text\"/><xsl:template match=\"/\">user sheet</xsl:template></xsl:stylesheet>");
  ASSERT_TRUE(p.c.contest->SaveToHtml(p.Page(QStringLiteral("total.htm"))));
  EXPECT_EQ(ReadAll(p.Page(QStringLiteral("total.htm"))), "user sheet");
}

TEST(ResultPages, ASheetCannotWriteFilesOrReachTheNetwork) {
  TPages p;
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) {
    return loopback::HttpResponse::Status(200, "<secret>from the network</secret>");
  });
  const QString written = p.c.Path(QStringLiteral("written.txt"));
  const QByteArray sheets[] = {
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\""
      " xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
      "<xsl:template match=\"/\"><exsl:document href=\"" + written.toUtf8() + "\">x</exsl:document>"
      "<html>page</html></xsl:template></xsl:stylesheet>",
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><html><xsl:value-of select=\"document('" + QByteArray::fromStdString(server.Url("/doc.xml")) +
          "')\"/></html></xsl:template></xsl:stylesheet>",
  };
  for (const QByteArray& sheet : sheets) {
    WriteFile(p.c.Path(QStringLiteral("ttotal.xsl")), sheet);
    p.scope.Prompt.Questions.clear();
    EXPECT_FALSE(p.c.contest->SaveToHtml(p.Page(QStringLiteral("total.htm"))));
    ASSERT_EQ(p.scope.Prompt.Questions.size(), 1u);
    EXPECT_TRUE(p.scope.Prompt.Questions[0].startsWith(
        "An error has occured, when saving contest to HTML document.\rError code was ("));
    EXPECT_FALSE(QFileInfo::exists(written));
    EXPECT_FALSE(QFileInfo::exists(p.Page(QStringLiteral("total.htm"))));
    p.ExpectNoTemporaryXml();
  }
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(ResultPages, ExternalEntitiesOfASheetAreNotRead) {
  QTemporaryDir folder;
  const QString secret = folder.filePath(QStringLiteral("secret.txt"));
  WriteFile(secret, "TOPSECRET");
  const QString sheet = folder.filePath(QStringLiteral("s.xsl"));
  WriteFile(sheet,
            "<!DOCTYPE xsl:stylesheet [<!ENTITY leak SYSTEM \"file://" + secret.toUtf8() + "\">]>"
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:output method=\"text\"/><xsl:template match=\"/\">[&leak;]</xsl:template></xsl:stylesheet>");
  QByteArray out;
  QString error;
  XsltTransform("<a/>", sheet, out, error);
  EXPECT_FALSE(out.contains("TOPSECRET"));
}

TEST(ResultPages, AFullDiskKeepsTheOldPage) {
  TPages p;
  const QString target = p.Page(QStringLiteral("total.htm"));
  WriteFile(target, "old page");
  WriteFile(p.Page(QStringLiteral("qz-logo16.gif")), "logo");
  {
    write_faults::TScope full(write_faults::TFault::DiskFull, p.pages.path().toStdString());
    EXPECT_FALSE(p.c.contest->SaveToHtml(target));
  }
  EXPECT_EQ(ReadAll(target), "old page");
  ASSERT_EQ(p.scope.Prompt.Questions.size(), 1u);
  EXPECT_TRUE(p.scope.Prompt.Questions[0].contains("total.htm"));
}

// What the competition window's "Export day..." and "Export class..." do
// with the chosen filter and name.
TEST(ResultExports, EveryFormByItsFilter) {
  TPages p;
  EXPECT_EQ(ResultExportFilters(false).size(), 2);
  EXPECT_EQ(ResultExportFilters(true).size(), 3);
  const struct {
    int filter;
    bool wholeClass;
    const char* name;
    const char* start;
  } cases[] = {{0, false, "day.htm", "<html>"},
               {1, false, "day.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<contest_day day_status"},
               {2, false, "day2.htm", "<html>"},
               {0, true, "class.htm", "<html>"},
               {1, true, "class.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<contest>"},
               {2, true, "class.txt", "[Options]\r\nTitle=Summer Cup\r\n"}};
  for (const auto& c : cases) {
    const TResultForm form = ResultFormOfFilter(c.filter, c.wholeClass);
    const QString base = p.Page(QString::fromLatin1(c.name).section(QLatin1Char('.'), 0, 0));
    const QString name = ResultExportName(base, form);
    EXPECT_EQ(name, p.Page(QLatin1String(c.name)));
    QString error;
    EXPECT_TRUE(c.wholeClass ? ExportClassResults(*p.c.contest, name, form, error)
                             : ExportDayResults(*p.day, name, form, error))
        << c.name << error.toStdString();
    EXPECT_TRUE(ReadAll(name).startsWith(c.start)) << c.name;
  }
  EXPECT_EQ(ResultExportName(p.Page(QStringLiteral("mine.html")), TResultForm::Xml), p.Page(QStringLiteral("mine.html")));

  QTemporaryDir noShipped;
  SetShippedContestSchemes(noShipped.path());
  QString error;
  EXPECT_FALSE(ExportClassResults(*p.c.contest, p.Page(QStringLiteral("none.htm")), TResultForm::Html, error));
  EXPECT_TRUE(error.contains("ttotal.xsl"));
  EXPECT_FALSE(ExportDayResults(*p.day, p.Page(QStringLiteral("none.htm")), TResultForm::Html, error));
  EXPECT_TRUE(error.isEmpty()) << "told through the prompt";
  EXPECT_EQ(p.scope.Prompt.Questions.size(), 1u);
}

}  // namespace
