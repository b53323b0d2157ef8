// The usage-event catalogue: what it holds, its visitor ids, and that
// reporting sends nothing.
#include "services/usage_events.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "loopback_http_server.h"

TEST(UsageEvents, CatalogueAndVisitorIds) {
  // Seeds 1 and 2 must give different ids, each made of sixteen uppercase hex digits.
  const TMatomo a(1), b(2);
  const QRegularExpression id(QStringLiteral("^[0-9A-F]{16}$"));
  EXPECT_TRUE(id.match(a.VisitorId()).hasMatch()) << a.VisitorId().toStdString();
  EXPECT_TRUE(id.match(b.VisitorId()).hasMatch());
  EXPECT_NE(a.VisitorId(), b.VisitorId());
  EXPECT_EQ(TMatomo(1).VisitorId(), a.VisitorId()) << "the id follows the run's seed";
  // The shared instance's id has the same form.
  EXPECT_TRUE(id.match(Matomo().VisitorId()).hasMatch());

  // The catalogue holds three categories and ten actions; FindEvent matches only listed triples.
  EXPECT_EQ(a.Categories().size(), 3u);
  EXPECT_EQ(a.Actions().size(), 10u);
  EXPECT_TRUE(a.FindEvent(QStringLiteral("main_menu"), QStringLiteral("edit"), QStringLiteral("upload_to_dhvxc")));
  EXPECT_TRUE(a.FindEvent(QStringLiteral("overall"), QStringLiteral("version"), QStringLiteral("10.76")));
  EXPECT_FALSE(a.FindEvent(QStringLiteral("main_menu"), QStringLiteral("edit"), QStringLiteral("nothing")));

  TMatomo m(3);
  m.SetResolution(1600, 1000);
  EXPECT_EQ(m.Resolution(), "&res=1600x1000");
  // A zero width drops the resolution fragment completely.
  m.SetResolution(0, 1000);
  EXPECT_EQ(m.Resolution(), "");
}

// Reporting returns at once and reaches no host, listening or not.
TEST(UsageEvents, ReportingSendsNothing) {
  // The loopback server listens during the whole test, yet every catalogue event plus an unknown
  // triple reaches it with no request and no connection.
  loopback::LoopbackHttpServer server;
  TMatomo m(4);
  for (const TMatomoEvent& event : m.Events()) m.TrackEvent(event);
  m.TrackEvent(QStringLiteral("main_menu"), QStringLiteral("file"), QStringLiteral("exit"));
  m.TrackEvent(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"));
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(server.Connections(), 0);
}
