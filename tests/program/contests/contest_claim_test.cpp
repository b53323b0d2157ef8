// Claim data of the contest groups: encodings, the order of the claim query
// keys, the server and region lists in a fresh settings store, and the
// claim text handed back.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <numbers>

#include "contests/contest_claim.h"
#include "core/setting.h"
#include "flights/flight.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

// The position of each key in the query, in the order given; -1 when missing.
std::vector<qsizetype> Positions(const QString& query, const QStringList& keys) {
  std::vector<qsizetype> at;
  for (const QString& k : keys) at.push_back(query.indexOf(k));
  return at;
}

void ExpectInOrder(const QString& query, const QStringList& keys) {
  const auto at = Positions(query, keys);
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_GE(at[i], 0) << keys[qsizetype(i)].toStdString() << " missing";
    if (i > 0) {
      EXPECT_LT(at[i - 1], at[i]) << keys[qsizetype(i)].toStdString() << " out of order";
    }
  }
}

TOptSubmit Claim() {
  TOptSubmit c;
  c.IgcFilePath = "/flights/2024-05-01 flight.igc";
  c.GliderType = "LS 8";
  c.Identification = "D-1234";
  c.SecondIdentification = "X1";
  c.PilotFirstName = "Jürgen";
  c.PilotSurname = "Muster";
  c.PilotBirthDate = 26356;  // 1972-02-27
  c.CoPilotFirstName = "Anna";
  c.CoPilotSurname = "B";
  c.FlightDate = 45413;  // 2024-05-01
  c.TakeOffTime = -3725;
  return c;
}

void SetPoints(TOpt& r, int n) {
  r.Points.resize(size_t(n));
  for (int i = 0; i < n; ++i) r.Points[size_t(i)] = {1000 * i, 500, (10 + i) * kDeg, (47 + i) * kDeg};
  r.StartTime = 100;
  r.EndTime = 7300;
}

}  // namespace

TEST(ClaimEncoding, PercentHexOfEverythingButLettersAndDigits) {
  EXPECT_EQ(ClaimEncode("LS 8"), "LS%208");
  EXPECT_EQ(ClaimEncode(QString::fromUtf8("ü")), "%FC");
  EXPECT_EQ(ClaimEncode(QString(QChar(257))), "%101");
  EXPECT_EQ(ClaimEncode("azAZ09"), "azAZ09");
  EXPECT_EQ(ClaimEncode("a&b=c"), "a%26b%3Dc");
  EXPECT_EQ(ClaimTime(-3725), "-01:02:05");
  EXPECT_EQ(ClaimTime(90000), "25:00:00");
  EXPECT_EQ(ClaimDate(26356), "27.02.72");
  EXPECT_EQ(ClaimDayNumber(0), 109205);
}

TEST(ClaimEncoding, ZeroLatitudeIsSouthZeroLongitudeIsWest) {
  TOptPt p;
  EXPECT_EQ(ClaimPoint("&w", 0, p), "&w0bh=S&w0bg=00&w0bm=00&w0bmd=000&w0lh=W&w0lg=000&w0lm=00&w0lmd=000");
  p.lat = (46 + 30.5 / 60) * kDeg;
  p.lon = -(7 + 1.25 / 60) * kDeg;
  EXPECT_EQ(ClaimPoint("&dew", 2, p),
            "&dew2bh=N&dew2bg=46&dew2bm=30&dew2bmd=500&dew2lh=W&dew2lg=007&dew2lm=01&dew2lmd=250");
}

TEST(ClaimQuery, OnlineContestKeysInOrder) {
  TOptOLCfree r;
  SetPoints(r, 5);
  const QString q = GetClaimQuery(r, Claim(), "/nonexistent/gindex.txt");
  EXPECT_TRUE(q.startsWith("OLCvnolc=J%FCrgen&na=Muster&geb=27%2E02%2E72&igty=&gty=LS%208&igcfn=2024%2D05%2D01%20flight"))
      << q.toStdString();
  ExpectInOrder(q, {"&sta=", "&ft=154618", "&gid=D%2D1234%20%28X1%29", "&flugzeug=1", "&klasse=0",
                    "&t0=%2D01%3A02%3A05", "&s0=00%3A01%3A40", "&fstart=", "&ffinish=", "&fbstart=", "&fbfinish=",
                    "&bvn=Anna", "&bna=B", "&bgeb=", "&w0bh=N", "&w4lmd=", "&s4=02%3A01%3A40", "&ligcfn=",
                    "&software=Volantis_10.76"});
  EXPECT_FALSE(q.contains("&cpilot="));
  EXPECT_FALSE(q.contains("&des0="));
}

TEST(ClaimQuery, DmstKeysCarryTheHiddenResultAndTheirAppendix) {
  const TContestSettings s;
  TOptGroup group(TOptGroupKind::DMST, s);
  SetPoints(*group.Hidden(), 7);
  for (int kind = 0; kind < 2; ++kind) {
    std::unique_ptr<TOpt> r = kind == 0 ? std::unique_ptr<TOpt>(std::make_unique<TOptDMSTtriangleFAI>())
                                        : std::unique_ptr<TOpt>(std::make_unique<TOptDMSTdeclared>());
    SetPoints(*r, 5);
    group.Add(std::move(r));
    TOptSubmit c = Claim();
    c.CoPilotLine = "A & B";
    const QString q = GetClaimQuery(*group.GetItem(kind), c, "/nonexistent/gindex.txt");
    ExpectInOrder(q, {"OLCvnolc=", "&na=", "&geb=", "&bvn=", "&bna=", "&bgeb=", "&igty=", "&igcfn=", "&sta=", "&ft=",
                      "&gid=", "&flugzeug=", "&klasse=", "&t0=", "&fstart=", "&ffinish=", "&fbstart=", "&fbfinish=",
                      "&s0=", "&w0bh=", "&w6lmd=", "&s6=", "&des0=", "&dew0bh=", "&dew4lmd=", "&des4=",
                      "&software=Volantis_10.76", "&cpilot=A%20%26%20B",
                      kind == 0 ? "&dedepend=ok" : "&wiededek=wiedekok"});
    EXPECT_FALSE(q.contains("&gty="));
  }
}

class ClaimStore : public ::testing::Test {
 protected:
  QTemporaryDir FDir;
  QSettings FStore{FDir.filePath("store.ini"), QSettings::IniFormat};
  TSettingValues FValues;
  TContestSettings FContest;
};

TEST_F(ClaimStore, FreshListsHoldTheirDefaults) {
  TOptGroup olc(TOptGroupKind::OLCplus, FContest), hgpg(TOptGroupKind::OLCHGPG, FContest),
      dmst(TOptGroupKind::DMST, FContest), fai(TOptGroupKind::FAI, FContest);
  TOptGroupClaim olcClaim(olc, FValues, FStore), hgpgClaim(hgpg, FValues, FStore), dmstClaim(dmst, FValues, FStore),
      faiClaim(fai, FValues, FStore);
  EXPECT_EQ(olcClaim.GetServerList(), "\"OLC - International\"");
  EXPECT_EQ(olcClaim.ServerCodes, QStringList{"gliding"});
  EXPECT_EQ(hgpgClaim.GetServerList(), "\"HG/PG-OLC International\"");
  EXPECT_EQ(dmstClaim.GetServerList(), "\"DMSt - Germany\"");
  EXPECT_EQ(faiClaim.GetServerList(), "");

  // The regions of "gliding" do not exist: the three defaults are written, the answer is empty.
  EXPECT_EQ(olcClaim.GetRegionList(0), "");
  EXPECT_TRUE(olcClaim.RegionCodes.isEmpty());
  for (const char* key : {"olc-ca-regions", "olc-au-regions", "olc-usa-regions"})
    EXPECT_TRUE(FStore.contains(QString("Olc2007/") + key + "/size")) << key;
  EXPECT_EQ(FStore.value("Olc2007/olc-usa-regions/size").toInt(), 12);

  // A server whose regions exist lists them in their order.
  FStore.beginWriteArray("Olc2007", 2);
  FStore.setArrayIndex(1);
  FStore.setValue("name", "OLC - \"Canada\"");
  FStore.setValue("code", "olc-ca");
  FStore.endArray();
  olcClaim.GetServerList();
  EXPECT_EQ(olcClaim.ServerCodes, (QStringList{"gliding", "olc-ca"}));
  EXPECT_EQ(olcClaim.GetRegionList(1), "BC/AB,SK/MB,ON/QC,Maritimes,USA");
  EXPECT_EQ(olcClaim.RegionCodes.first(), "aca");

  hgpgClaim.GetRegionList(-1);
  ASSERT_EQ(hgpgClaim.RegionCodes.size(), 245);
  EXPECT_EQ(ClaimCountries().size(), 245u);
  EXPECT_EQ(hgpgClaim.RegionCodes[0], "");
  EXPECT_EQ(hgpgClaim.RegionCodes[1], "AF");
  EXPECT_EQ(hgpgClaim.RegionCodes[244], "ZW");
  EXPECT_STREQ(ClaimCountries()[144].Name, "Micronesia, Federal State of");
}

TEST_F(ClaimStore, SelectionsLiveInTheSettings) {
  TOptGroup olc(TOptGroupKind::OLCplus, FContest), dmst(TOptGroupKind::DMST, FContest), sis(TOptGroupKind::SIS, FContest);
  TOptGroupClaim(olc, FValues, FStore).SetServer("olc-ca");
  TOptGroupClaim(olc, FValues, FStore).SetRegion("aca");
  TOptGroupClaim(dmst, FValues, FStore).SetRegion("ignored");
  TOptGroupClaim(sis, FValues, FStore).SetServer("ignored");
  EXPECT_EQ(FValues.OlcDefContest, "olc-ca");
  EXPECT_EQ(FValues.OlcDefRegion, "aca");
  EXPECT_EQ(TOptGroupClaim(dmst, FValues, FStore).GetRegion(), "");
  EXPECT_EQ(TOptGroupClaim(sis, FValues, FStore).GetServer(), "");
}

TEST_F(ClaimStore, ClaimUrlHandsBackServerAndEncodedLogText) {
  TOptGroup olc(TOptGroupKind::OLCplus, FContest);
  auto r = std::make_unique<TOptOLCfree>();
  SetPoints(*r, 5);
  olc.Add(std::move(r));
  olc.SetSelectedIndex(0);
  TFlight flight;
  flight.Lines() << "AXXX001" << "LPLT&region=evil";
  TOptGroupClaim claim(olc, FValues, FStore);
  EXPECT_EQ(claim.BuildClaimUrl(Claim(), 5, flight, 0, false, FContest, "/none").ServerCode, "olc-i");
  claim.GetServerList();
  const TClaimUrl url = claim.BuildClaimUrl(Claim(), 0, flight, 3, true, FContest, "/none");
  EXPECT_EQ(url.ServerCode, "gliding");
  EXPECT_TRUE(url.ClaimText.endsWith("&olcdirect=true&IGCigcIGC=AXXX001%0D%0ALPLT%26region%3Devil%0D%0A"))
      << url.ClaimText.toStdString();
  EXPECT_EQ(url.ClaimText.count("&region="), 0);
  TOptGroup dmst(TOptGroupKind::DMST, FContest);
  EXPECT_EQ(TOptGroupClaim(dmst, FValues, FStore).BuildClaimUrl(Claim(), -1, flight, 0, true, FContest, "/none").ServerCode,
            "olc-d");
}
