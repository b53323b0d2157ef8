// The ranking-list search against a loopback stand-in of the service.
#include <gtest/gtest.h>

#include "../../support/loopback_http_server.h"
#include "competition/rank_list_search.h"

TEST(RankListSearch, QueriesForIdsAndNamesCannotAddParameters) {
  const struct {
    const char* text;
    const char* query;
  } cases[] = {
      {"778", "/rest/api/rlpilot?id=778"},
      {"Given Family", "/rest/api/rlpilot?partialFullname=Given%20Family"},
      {"Given%20Family", "/rest/api/rlpilot?partialFullname=Given%20Family"},
      {"a&b=c", "/rest/api/rlpilot?partialFullname=a%26b%3Dc"},
      {"M\xc3\xbcller#x", "/rest/api/rlpilot?partialFullname=M%C3%BCller%23x"},
      {" 778", "/rest/api/rlpilot?partialFullname=%20778"},
  };
  for (const auto& c : cases) EXPECT_EQ(RankListQuery(QString::fromUtf8(c.text)), QString::fromLatin1(c.query)) << c.text;
}

TEST(RankListSearch, RepliesGiveThePilotsOrNothing) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest& r) {
    if (r.path == "/rest/api/rlpilot?id=778")
      return loopback::HttpResponse::Status(
          200, R"({"status":200,"data":[{"pilotid":"778","firstname":"Ann","surname":"Berg","nationality":"SWE",)"
               R"("homeclub":"Alleberg","dob":"1980-01-01"},7,{"pilotid":779.5,"surname":"Eck"}]})");
    if (r.path == "/rest/api/rlpilot?partialFullname=Carl%20Adams")
      return loopback::HttpResponse::Status(200, R"({"status":200,"data":[{"pilotid":12,"surname":"Adams"}]})");
    if (r.path == "/rest/api/rlpilot?partialFullname=empty")
      return loopback::HttpResponse::Status(200, R"({"status":200,"data":[]})");
    if (r.path == "/rest/api/rlpilot?partialFullname=other")
      return loopback::HttpResponse::Status(200, R"({"status":404,"data":[{"pilotid":1}]})");
    if (r.path == "/rest/api/rlpilot?partialFullname=html")
      return loopback::HttpResponse::Status(200, "<html>busy</html>");
    return loopback::HttpResponse::Status(500, "down");
  });
  const QString base = QString::fromStdString(server.Url("/"));
  std::vector<TRankListPilot> found(1);  // what is there stays

  ASSERT_TRUE(SearchRankList(nullptr, base, QStringLiteral("778"), false, found));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[1].PilotId, 778);
  EXPECT_EQ(found[1].FirstName, QStringLiteral("Ann"));
  EXPECT_EQ(found[1].Surname, QStringLiteral("Berg"));
  EXPECT_EQ(found[1].Nationality, QStringLiteral("SWE"));
  EXPECT_EQ(found[1].HomeClub, QStringLiteral("Alleberg"));
  EXPECT_EQ(found[1].DateOfBirth, QStringLiteral("1980-01-01"));
  EXPECT_FALSE(found[1].FoundByFullName);
  EXPECT_EQ(found[2].PilotId, 0) << "not a whole number";
  EXPECT_EQ(found[2].Surname, QStringLiteral("Eck"));

  ASSERT_TRUE(SearchRankList(nullptr, base, QStringLiteral("Carl Adams"), true, found));
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[3].PilotId, 12);
  EXPECT_TRUE(found[3].FoundByFullName);

  for (const char* text : {"empty", "other", "html", "down"}) {
    EXPECT_FALSE(SearchRankList(nullptr, base, QString::fromLatin1(text), true, found)) << text;
    EXPECT_EQ(found.size(), 4u) << text;
  }
  EXPECT_FALSE(SearchRankList(nullptr, QStringLiteral("http://127.0.0.1:1"), QStringLiteral("778"), true, found));
  EXPECT_EQ(found.size(), 4u);
}
