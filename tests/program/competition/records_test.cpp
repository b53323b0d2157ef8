// Pilots, gliders, contestants and day entries: names, recorders, the
// duplicate check, sorting, rank and value texts, ext_params and the XML
// elements; the warning thresholds' text, XML and equality.
#include <gtest/gtest.h>

#include <QLocale>
#include <clocale>
#include <functional>

#include "competition/cd_entry.h"
#include "competition/cn_warnings.h"
#include "competition/contestant.h"
#include "core/units.h"
#include "core/xml_writer.h"

namespace {

std::unique_ptr<TContestant> Pilot(const QString& given, const QString& last) {
  auto c = std::make_unique<TContestant>();
  c->FirstPilot()->GivenName = given;
  c->FirstPilot()->LastName = last;
  return c;
}

QString Xml(const std::function<void(TXMLStream&)>& write) {
  TXMLStream strm;
  write(strm);
  return strm.Strings.join(QLatin1Char('\n'));
}

TEST(ContestantsAndEntries, OneTable) {
  // The contestants the rows below look at.
  TContestantList list;
  list.Append(Pilot(QStringLiteral("Ann"), QStringLiteral("Birch")));
  list.Append(Pilot(QStringLiteral("Bob"), QStringLiteral("Alder")));
  list.GetContestant(1)->FirstPilot()->BirthDate = 30000.25;
  list.GetContestant(1)->Glider->CompId = QStringLiteral("XY");
  const auto duplicateOf = [&](const QString& given, const QString& last, double birth, const QString& compId) {
    TContestant c;
    c.FirstPilot()->GivenName = given;
    c.FirstPilot()->LastName = last;
    c.FirstPilot()->BirthDate = birth;
    c.Glider->CompId = compId;
    return QString::number(list.FindDuplicate(c));
  };
  const auto orderAfterSort = [&](int column, int direction) -> QString {
    list.SortBy(column, direction);
    return list.GetContestant(0)->FirstPilot()->LastName + QLatin1Char(',') +
           list.GetContestant(1)->FirstPilot()->LastName;
  };
  const struct {
    const char* what;
    std::function<QString()> actual;
    QString expected;
  } rows[] = {
      {"crew name",
       []() -> QString {
         TContestant crew;
         crew.FirstPilot()->LastName = QStringLiteral("Last1");
         crew.Pilots.push_back(std::make_unique<TPilot>());
         crew.Pilots[1]->LastName = QStringLiteral("Last2");
         return crew.GetName() + QLatin1Char('|') + crew.GetNameSample();
       },
       QStringLiteral("Last1 & Last2|Last1M&MLast2")},
      {"single name", []() -> QString { return Pilot("Ann", "Birch")->GetName(); }, QStringLiteral("Ann Birch")},
      {"recorders",
       []() -> QString {
         TContestant c;
         c.SetRecorders(QStringLiteral("A,B"));
         const QString text = c.GetRecorders();
         c.SetRecorders(text);
         return text + QLatin1Char('|') + c.Recorders.join(QLatin1Char('/'));
       },
       QStringLiteral("A,B,|A/B")},
      {"duplicate: other case, empty values", [&]() -> QString { return duplicateOf({}, QStringLiteral("ALDER"), 0, {}); },
       QStringLiteral("1")},
      {"duplicate: same day of birth", [&]() -> QString { return duplicateOf({}, QStringLiteral("alder"), 30000.9, {}); },
       QStringLiteral("1")},
      {"no duplicate: another birthday", [&]() -> QString { return duplicateOf({}, QStringLiteral("Alder"), 30001, {}); },
       QStringLiteral("-1")},
      {"no duplicate: another competition id",
       [&]() -> QString { return duplicateOf({}, QStringLiteral("Alder"), 0, QStringLiteral("Z")); }, QStringLiteral("-1")},
      {"an empty contestant matches the first", [&]() -> QString { return duplicateOf({}, {}, 0, {}); }, QStringLiteral("0")},
      {"sort by last name", [&]() -> QString { return orderAfterSort(1, 1); }, QStringLiteral("Alder,Birch")},
      {"sort column 4 keeps the order", [&]() -> QString { return orderAfterSort(4, -1); }, QStringLiteral("Alder,Birch")},
      {"sort by given name descending", [&]() -> QString { return orderAfterSort(0, -1); }, QStringLiteral("Alder,Birch")},
      {"sort by birth date", [&]() -> QString { return orderAfterSort(3, 1); }, QStringLiteral("Birch,Alder")},
      {"sort without direction: last names", [&]() -> QString { return orderAfterSort(3, 0); }, QStringLiteral("Alder,Birch")},
      {"rank: no take-off", []() -> QString { return TcdEntry().GetRankText(); }, QStringLiteral("DNF")},
      {"rank: no start",
       []() -> QString {
         TcdEntry e;
         e.takeoff = 36000;
         return e.GetRankText();
       },
       QStringLiteral("DNS")},
      {"rank: hors concours",
       []() -> QString {
         TcdEntry e;
         e.takeoff = 36000;
         e.scored_start = 37000;
         e.rank = -1;
         return e.GetRankText();
       },
       QStringLiteral("HC")},
      {"rank: a place",
       []() -> QString {
         TcdEntry e;
         e.takeoff = 36000;
         e.scored_start = 37000;
         e.rank = 4;
         return e.GetRankText();
       },
       QStringLiteral("4")},
      {"negative distance",
       []() -> QString {
         TcdEntry e;
         e.scored_distance = -12500;
         return e.GetScoredDistanceText();
       },
       QStringLiteral("(") + FormatValue(QStringLiteral("%6.1f"), 12.5) + UnitSettings().UnitStrDis +
           QStringLiteral(")")},
      {"new entry: no values, points 0",
       []() -> QString {
         TcdEntry e;
         return e.GetScoredDistanceText() + e.GetScoredSpeedText() + e.GetSpeedSectionDistanceText() + QLatin1Char('|') +
                e.GetPointsText();
       },
       QStringLiteral("|0")},
      {"points string wins",
       []() -> QString {
         TcdEntry e;
         e.points = 1000;
         e.PointString = QStringLiteral("DSQ");
         return e.GetPointsText();
       },
       QStringLiteral("DSQ")},
      {"ext_params of an empty entry", []() -> QString { return TcdEntry().GetExtParams(); }, QStringLiteral("{}")},
      {"ext_params read back unchanged",
       []() -> QString {
         TcdEntry e;
         e.user_str2 = QStringLiteral("keep");
         const bool read = e.SetExtParams(QStringLiteral("{}"));
         return QString::number(read) + e.GetExtParams();
       },
       QStringLiteral("1{\"user_str\":[\"\",\"keep\",\"\"]}")},
      {"a marker without msg is skipped",
       []() -> QString {
         TcdEntry e;
         e.SetExtParams(QStringLiteral("{\"markers\":[{\"tsec\":10},{\"tsec\":20,\"msg\":\"ok\"},{\"tsec\":1.5,"
                                       "\"msg\":\"half\"}],\"potential_starts\":[3,\"x\",4],"
                                       "\"user_str\":[\"a\",1,\"c\"]}"));
         return e.GetExtParams();
       },
       QStringLiteral("{\"markers\":[{\"tsec\":20,\"msg\":\"ok\"}],\"potential_starts\":[3,4],"
                      "\"user_str\":[\"a\",\"\",\"c\"]}")},
      {"not an object", []() -> QString { return QString::number(TcdEntry().SetExtParams(QStringLiteral("[1]"))); },
       QStringLiteral("0")},
  };
  for (const auto& row : rows) EXPECT_EQ(row.actual(), row.expected) << row.what;
}

TEST(Contestants, AddingADuplicateFreesTheNewOne) {
  TContestantList list;
  EXPECT_EQ(list.Add(Pilot(QStringLiteral("Ann"), QStringLiteral("Birch"))), 0);
  bool duplicate = false;
  EXPECT_EQ(list.Add(Pilot(QString(), QStringLiteral("BIRCH")), &duplicate), 0);
  EXPECT_TRUE(duplicate);
  EXPECT_EQ(list.Count(), 1);
  auto other = Pilot(QStringLiteral("Ann"), QStringLiteral("Birch"));
  other->FirstPilot()->BirthDate = 30000;
  list.GetContestant(0)->FirstPilot()->BirthDate = 31000;
  EXPECT_EQ(list.Add(std::move(other), &duplicate), 1);
  EXPECT_FALSE(duplicate);
  EXPECT_TRUE(list.AllPilotsHaveIgcIds() == false);
  for (int i = 0; i < list.Count(); ++i) list.GetContestant(i)->FirstPilot()->IgcRankingListId = 7;
  EXPECT_TRUE(list.AllPilotsHaveIgcIds());
  list.Delete(5);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 1);
}

TEST(Contestants, XmlAndLegacyLines) {
  TContestantList list;
  auto c = Pilot(QStringLiteral("Ann"), QStringLiteral("O\"Birch"));
  c->FirstPilot()->Picture = QStringLiteral("C:\\pics\\ann.jpg");
  c->FirstPilot()->Country = QStringLiteral("DE");
  c->FirstPilot()->BirthDate = 30000.6;
  c->FirstPilot()->IgcRankingListId = 42;
  c->Glider->CompId = QStringLiteral("AB");
  c->Glider->Handicap = 1.125;
  c->SetRecorders(QStringLiteral("R1,R2"));
  c->not_competing = true;
  c->points_total = 2500.5;
  list.Append(std::move(c));
  list.Append(Pilot(QStringLiteral("Bob"), QStringLiteral("Alder")));
  list.SortBy(1, 1);
  const QString xml = Xml([&](TXMLStream& s) { list.WriteXml(s); });
  EXPECT_EQ(xml,
            QStringLiteral("<contestants>\n"
                           "  <contestant cid=\"1\">\n"
                           "    <pilot>\n"
                           "      <givenname>Bob</givenname>\n"
                           "      <lastname>Alder</lastname>\n"
                           "      <IGCRankingListID>0</IGCRankingListID>\n"
                           "      <civl_id>0</civl_id>\n"
                           "    </pilot>\n"
                           "    <glider>\n"
                           "      <handicap>0</handicap>\n"
                           "      <pure_glider>1</pure_glider>\n"
                           "    </glider>\n"
                           "    <is_hc>0</is_hc>\n"
                           "  </contestant>\n"
                           "  <contestant cid=\"2\">\n"
                           "    <pilot>\n"
                           "      <givenname>Ann</givenname>\n"
                           "      <lastname>O&quot;Birch</lastname>\n"
                           "      <picture>ann.jpg</picture>\n"
                           "      <country>DE</country>\n"
                           "      <birthdate>18.02.1982</birthdate>\n"
                           "      <IGCRankingListID>42</IGCRankingListID>\n"
                           "      <civl_id>0</civl_id>\n"
                           "    </pilot>\n"
                           "    <glider>\n"
                           "      <compid>AB</compid>\n"
                           "      <handicap>1.125</handicap>\n"
                           "      <pure_glider>1</pure_glider>\n"
                           "    </glider>\n"
                           "    <flight_recorders>\n"
                           "      <item>R1</item>\n"
                           "      <item>R2</item>\n"
                           "    </flight_recorders>\n"
                           "    <is_hc>1</is_hc>\n"
                           "  </contestant>\n"
                           "</contestants>"))
      << xml.toStdString();
  QStringList lines;
  list.GetLegacyLines(lines);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("\"Bob\",\"Alder\",*,\"\",\"\",\"\",\"\",\"\",0,\"\",0,\"\",1,\"\",\"\",0"));
  EXPECT_EQ(lines[1], QStringLiteral("\"Ann\",\"O\"\"Birch\",*30000,\"R1,R2,\",\"\",\"\",\"AB\",\"\",1.125,\"DE\","
                                     "2500.5,\"C:\\pics\\ann.jpg\",3,\"\",\"\",42"));
}

TEST(Contestants, TotalTextAndPointsInTheUsersLocale) {
  const QLocale saved;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TContestant c;
  c.points_total = 1234.567;
  EXPECT_EQ(c.GetTotalText(), QStringLiteral("1234,57"));
  c.TotalText = QStringLiteral("DNC");
  EXPECT_EQ(c.GetTotalText(), QStringLiteral("DNC"));
  TcdEntry e;
  e.LeadPoints = 12.5;
  EXPECT_EQ(e.GetLeadPointsText(), QStringLiteral("12,5"));
  QLocale::setDefault(saved);
}

TEST(Entries, ClearResultsAndAssignKeepWhatTheyShould) {
  TcdEntry e;
  e.Header.Id = 9;
  e.SetFlightFile(QStringLiteral("a.igc"));
  e.integrity = TcdEntry::inOk;
  e.SetFlightFile(QStringLiteral("a.igc"));
  EXPECT_EQ(e.integrity, TcdEntry::inOk) << "the same name keeps the integrity";
  e.penalty = 5;
  e.tag = QStringLiteral("t");
  e.lc = 2;
  e.StopAlt = 300;
  e.points = 700;
  e.w_gps_fix_rate = 1;
  e.w_airspace = QStringLiteral("TMA");
  e.markers.push_back({100, QStringLiteral("m")});
  e.LeadPointsString = QStringLiteral("L");
  e.rank = 3;

  TcdEntry copy;
  copy.Assign(e);
  EXPECT_EQ(copy.Header.Id, 0);
  EXPECT_EQ(copy.GetFlightFile(), QStringLiteral("a.igc"));
  EXPECT_EQ(copy.points, 700);
  EXPECT_EQ(copy.tag, QString());
  EXPECT_EQ(copy.rank, 0);
  EXPECT_TRUE(copy.markers.empty());
  EXPECT_EQ(copy.LeadPointsString, QString());

  e.ClearResults();
  EXPECT_EQ(e.points, 0);
  EXPECT_EQ(e.w_gps_fix_rate, 0);
  EXPECT_EQ(e.w_airspace, QString());
  EXPECT_TRUE(e.markers.empty());
  EXPECT_EQ(e.integrity, TcdEntry::inUnknown);
  EXPECT_EQ(e.penalty, 5);
  EXPECT_EQ(e.tag, QStringLiteral("t"));
  EXPECT_EQ(e.lc, 2);
  EXPECT_EQ(e.StopAlt, 300);
  EXPECT_EQ(e.LeadPointsString, QStringLiteral("L"));
  EXPECT_EQ(e.rank, 3);
  EXPECT_EQ(e.GetFlightFile(), QStringLiteral("a.igc"));

  e.integrity = TcdEntry::inBad;
  e.SetFlightFile(QStringLiteral("b.igc"));
  EXPECT_EQ(e.integrity, TcdEntry::inUnknown);
}

TEST(Warnings, TheTextIsTheSameInEveryLocale) {
  const QLocale saved;
  const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
    QLocale::setDefault(locale);
    TCnWarnings w;
    TUnitSettings metric;
    const QString text = w.GetText(QStringLiteral(","), metric);
    EXPECT_EQ(text, QStringLiteral("HighEnl=300,AsViolate=True,MinFinAlt=0m,MaxFinAlt=10000m,MaxStartAlt=0m,"
                                   "MaxAlt=0m,MaxAltCorr=50.0m,AltTimeout=0,StartGsp=0km/h,FixRate=10,"
                                   "ValFailed=True"));
    EXPECT_TRUE(w.GetText(QStringLiteral(",")).startsWith(QLatin1String("HighEnl=300,")));
    EXPECT_TRUE(w.GetText(QStringLiteral(",")).endsWith(QLatin1String("ValFailed=True")));
    w.MaxAltCorr = 12.3;
    w.AsViolate = false;
    EXPECT_TRUE(w.GetText(QStringLiteral("; "), metric).contains(QLatin1String("AsViolate=False; MinFinAlt")));
    EXPECT_TRUE(w.GetText(QStringLiteral(";"), metric).contains(QLatin1String("MaxAltCorr=12.3m")));
    EXPECT_EQ(QLocale().decimalPoint(), locale.decimalPoint()) << "the user's separator stays";
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), numeric);
  }
  QLocale::setDefault(saved);
}

TEST(Warnings, EqualsSeesEveryThreshold) {
  const std::function<void(TCnWarnings&)> changes[] = {
      [](TCnWarnings& w) { w.MinFinAlt = 1; },   [](TCnWarnings& w) { w.MaxFinAlt = 1; },
      [](TCnWarnings& w) { w.MaxStartAlt = 1; }, [](TCnWarnings& w) { w.MaxAlt = 1; },
      [](TCnWarnings& w) { w.StartGsp = 1; },    [](TCnWarnings& w) { w.MaxAltCorr = 1; },
      [](TCnWarnings& w) { w.AsViolate = false; }, [](TCnWarnings& w) { w.FixRate = 1; },
      [](TCnWarnings& w) { w.HighEnl = 1; },     [](TCnWarnings& w) { w.AltTimeout = 1; },
      [](TCnWarnings& w) { w.ValFailed = false; },
  };
  const TCnWarnings defaults;
  for (size_t i = 0; i < std::size(changes); ++i) {
    TCnWarnings changed;
    EXPECT_TRUE(changed.Equals(defaults));
    changes[i](changed);
    EXPECT_FALSE(changed.Equals(defaults)) << i;
    TCnWarnings copy;
    copy.Header.Id = 5;
    copy.Assign(changed);
    EXPECT_TRUE(copy.Equals(changed)) << i;
    EXPECT_EQ(copy.Header.Id, 5) << "the header is no threshold";
  }
}

TEST(Warnings, TheXmlElement) {
  TCnWarnings w;
  w.StartGsp = 41.5;
  EXPECT_EQ(Xml([&](TXMLStream& s) { w.WriteXml(s); }),
            QStringLiteral("<warnings>\n  <highenl>300</highenl>\n  <asviolate>1</asviolate>\n"
                           "  <minfinalt>0</minfinalt>\n  <maxfinalt>10000</maxfinalt>\n"
                           "  <maxstartalt>0</maxstartalt>\n  <maxaltcorr>50</maxaltcorr>\n  <maxalt>0</maxalt>\n"
                           "  <alttimeout>0</alttimeout>\n  <startgsp>41.5</startgsp>\n  <fixrate>10</fixrate>\n"
                           "  <valfailed>1</valfailed>\n</warnings>"));
}

}  // namespace
