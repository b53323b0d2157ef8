// The weather plans of the user's tasks: the request's texts, the eight-hour
// gate on an injected clock, the version gate and the request against a
// loopback weather server through the library, plans.json on a full disk,
// and the choice of each day's best plan.
#include "services/qzp_planner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "core/date_utils.h"
#include "loopback_http_server.h"
#include "planning/route.h"
#include "planning/wp_container.h"
#include "planning/wp_text.h"
#include "planning/wx_task_plan.h"
#include "services/wx_backend.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

namespace {

// A query with status 0, a username and the given regions joined by JoinList; the tests treat it
// as a linked account, and a default query as not linked.
TTopMeteoQuery Linked(const QStringList& regions) {
  TTopMeteoQuery q;
  q.Status = 0;
  q.Username = QStringLiteral("ann");
  q.UserRegions = JoinList(regions);
  return q;
}

TEST(QzpPlanner, RegionHeaderProvidersAndUrls) {
  const TTopMeteoQuery none;
  const TTopMeteoQuery tm = Linked({QStringLiteral("eu_all"), QStringLiteral("usa_all")});
  const TTopMeteoQuery ss = Linked({QStringLiteral("europe"), QStringLiteral("namerica")});
  // TopMeteo region names lose their "_all" ending and are joined with ";", SkySight names are
  // kept as given, and the two providers are joined with ",". With neither linked the header is
  // empty.
  EXPECT_EQ(TQzpPlanner::RegionHeader(tm, none), QStringLiteral("qz-topmeteo: eu;usa"));
  EXPECT_EQ(TQzpPlanner::ProviderList(tm, none), QStringLiteral("TopMeteo"));
  EXPECT_EQ(TQzpPlanner::RegionHeader(tm, ss), QStringLiteral("qz-topmeteo: eu;usa,qz-skysight: europe;namerica"));
  EXPECT_EQ(TQzpPlanner::ProviderList(tm, ss), QStringLiteral("TopMeteo,SkySight"));
  EXPECT_EQ(TQzpPlanner::RegionHeader(none, none), QString());

  // The pilot factor is written with two decimals, 0.8 giving "0.80", and type 19 maps to pfdstd.
  EXPECT_EQ(TQzpPlanner::PlanUrl(QStringLiteral("https://wx"), QStringLiteral("TopMeteo"), 19, 0.8),
            QStringLiteral("https://wx/plan?provider=TopMeteo&pfd_data_type=pfdstd&day=all&pilot_factor=0.80&"
                           "return_first_possible=true"));
  // 18, 20 and 21 have their own names; any other type, such as 0, falls back to pfdstd.
  const std::pair<int, const char*> names[] = {{18, "pfd18m"}, {19, "pfdstd"}, {20, "pfdhg"}, {21, "pfdpara"}, {0, "pfdstd"}};
  for (const auto& [type, name] : names) EXPECT_EQ(TQzpPlanner::PfdTypeName(type), QString::fromLatin1(name)) << type;

  // The minimum version must be a JSON number no greater than 10.76: 10.8 is refused, 10.76 and
  // 9.5 pass, and a quoted "9.5", a missing key or text that is not JSON are all refused.
  const std::pair<const char*, bool> versions[] = {{R"({"volantis_min_ver": 10.8})", false},
                                                   {R"({"volantis_min_ver": 10.76})", true},
                                                   {R"({"volantis_min_ver": 9.5})", true},
                                                   {R"({"volantis_min_ver": "9.5"})", false},
                                                   {R"({})", false},
                                                   {"not json", false}};
  for (const auto& [reply, accepted] : versions) EXPECT_EQ(TQzpPlanner::VersionAccepted(reply), accepted) << reply;
}

// The request is a sorted copy: longest task first, the user's own list untouched.
TEST(QzpPlanner, SnapshotSendsTheLongestTaskFirstAndLeavesTheUsersOrder) {
  QTemporaryDir dir;
  QSettings store(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
  TTopMeteoEnv wxEnv;
  wxEnv.Store = &store;
  TTopMeteo wx(std::move(wxEnv));
  wx.StoreQuery(0, Linked({QStringLiteral("eu_all")}));
  TWpContainer wps;
  TRteContainer rtes(&wps);
  TDuplicateMode mode = dmAddAll;
  // Tasks Short (A to B) and Long (A to C); C lies farther east of A than B does, so Long is the
  // longer task.
  wps.LoadFromStrings({DefaultWpHeader(), R"("A",,,4600.000N,01400.000E)", R"("B",,,4600.000N,01410.000E)",
                       R"("C",,,4600.000N,01500.000E)", WpTaskSeparator(), R"("Short","A","A","B","A","A")",
                       R"("Long","A","A","C","A","A")"},
                      mode);
  ASSERT_EQ(rtes.Count(), 2);
  // The sort direction is shared static state; Snapshot has to leave it as it was.
  const int direction = TRteContainer::SortDirection();
  const TQzpPlanRequest request = TQzpPlanner::Snapshot(&wps, wx, 0.9, 20);
  EXPECT_TRUE(request.HasContainer);
  EXPECT_EQ(request.TopMeteo.UserRegions, QStringLiteral("eu_all"));
  EXPECT_DOUBLE_EQ(request.PilotFactor, 0.9);
  EXPECT_EQ(request.PfdType, 20);
  const qsizetype longAt = request.TasksText.indexOf("\"Long\"");
  const qsizetype shortAt = request.TasksText.indexOf("\"Short\"");
  ASSERT_GE(longAt, 0);
  ASSERT_GE(shortAt, 0);
  EXPECT_LT(longAt, shortAt);
  // The snapshot sorted a copy: the container still lists Short first.
  EXPECT_EQ(rtes.GetRte(0)->Name, QStringLiteral("Short"));
  EXPECT_EQ(TRteContainer::SortDirection(), direction);
  // Without a container the request is marked as having none.
  EXPECT_FALSE(TQzpPlanner::Snapshot(nullptr, wx, 0.9, 20).HasContainer);
}

class QzpPlannerSync : public ::testing::Test {
 protected:
  QTemporaryDir Dir;
  loopback::LoopbackHttpServer Server;
  std::string MinVersion = "10.5";
  QList<QByteArray> Applied;
  // A serial day number with a fractional day, the same scale SerialToDateTime reads and
  // WritePlans subtracts from.
  double Now = 46000.25;

  void SetUp() override {
    Server.SetRecording(true);
    // Status replies carry MinVersion as a bare JSON number, read when each request arrives so a
    // test can change it in between; every other request gets an empty plan list.
    Server.SetHandler([this](const loopback::HttpRequest& r) {
      if (r.path == "/status") return loopback::HttpResponse::Status(200, R"({"volantis_min_ver": )" + MinVersion + "}");
      return loopback::HttpResponse::Status(200, R"({"plans": []})");
    });
  }
  QString PlansPath() const { return Dir.filePath(QStringLiteral("plans.json")); }
  TQzpPlanRequest Request() const {
    TQzpPlanRequest r;
    r.PlansPath = PlansPath();
    r.BaseUrl = QString::fromStdString(Server.Url(""));
    r.TopMeteo = Linked({QStringLiteral("eu_all"), QStringLiteral("usa_all")});
    r.PilotFactor = 0.8;
    r.PfdType = 19;
    r.TasksText = "task text\r\n";
    r.HasContainer = true;
    return r;
  }
  // Real library web calls, a clock fixed at Now, and an Apply that only records each reply it
  // receives.
  TQzpPlannerEnv Env() {
    TQzpPlannerEnv env;
    TQzpPlanner::UseLibraryWeb(env);
    env.UtcNow = [this] { return Now; };
    env.Apply = [this](const QByteArray& reply) { Applied << reply; };
    return env;
  }
  // Sets the file's modification time ageHours before Now, converting hours to days; 8.5 hours
  // moves it back about 0.354 days.
  void WritePlans(const QByteArray& bytes, double ageHours) {
    QFile f(PlansPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.flush();  // the write must not move the time set next
    f.setFileTime(SerialToDateTime(Now - ageHours / 24, Qt::UTC), QFileDevice::FileModificationTime);
  }
  QByteArray Plans() const {
    QFile f(PlansPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
  }
};

// A linked request with stale or no plans first asks /status, then posts the tasks to the plan
// address built from the provider list, pilot factor and type.
TEST_F(QzpPlannerSync, TheTasksGoToThePlanRequestAndTheReplyIsKept) {
  ASSERT_TRUE(TQzpPlanner::SyncBlock(Request(), Env()));
  const std::vector<loopback::HttpRequest> requests = Server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/status");
  const loopback::HttpRequest& plan = requests[1];
  EXPECT_EQ(plan.method, "POST");
  EXPECT_EQ(plan.path,
            "/plan?provider=TopMeteo&pfd_data_type=pfdstd&day=all&pilot_factor=0.80&return_first_possible=true");
  // The library sends the header text's ";" as ",".
  EXPECT_EQ(plan.Header("qz-topmeteo"), "eu,usa");
  EXPECT_NE(plan.Header("Content-Type").find("multipart/form-data"), std::string::npos);
  EXPECT_NE(plan.body.find("name=\"file\""), std::string::npos);
  EXPECT_NE(plan.body.find("task text"), std::string::npos);
  // The reply is stored verbatim as plans.json and passed to Apply once.
  EXPECT_EQ(Plans(), QByteArray(R"({"plans": []})"));
  EXPECT_EQ(Applied, QList<QByteArray>{QByteArray(R"({"plans": []})")});
}

TEST_F(QzpPlannerSync, GatesKeepTheOlderPlans) {
  // Fresh plans: nothing is asked at all.
  WritePlans("OLD", 7 + 59.0 / 60);
  // 7 hours 59 minutes is inside the eight-hour gate, so not even /status is asked.
  EXPECT_FALSE(TQzpPlanner::SyncBlock(Request(), Env()));
  EXPECT_EQ(Server.RequestCount(), 0u);

  // Older, but the server wants a newer program: no plan request.
  WritePlans("OLD", 8.5);
  MinVersion = "10.8";
  EXPECT_FALSE(TQzpPlanner::SyncBlock(Request(), Env()));
  // A minimum of 10.8 is above the program's version: only the status check is made.
  ASSERT_EQ(Server.RequestCount(), 1u);
  EXPECT_EQ(Server.Requests()[0].path, "/status");
  EXPECT_EQ(Plans(), QByteArray("OLD"));

  // No provider linked: nothing is sent.
  TQzpPlanRequest unlinked = Request();
  unlinked.TopMeteo = TTopMeteoQuery();
  MinVersion = "10.5";
  // Without a linked provider nothing is sent, not even a status check, so the count stays at one.
  EXPECT_FALSE(TQzpPlanner::SyncBlock(unlinked, Env()));
  EXPECT_EQ(Server.RequestCount(), 1u);

  // A failed plan request or a full disk leaves the older file, and it is not fresh.
  Server.SetHandler([](const loopback::HttpRequest& r) {
    if (r.path == "/status") return loopback::HttpResponse::Status(200, R"({"volantis_min_ver": 1})");
    // A minimum of 1 passes the version gate, so the plan request itself fails with 500.
    return loopback::HttpResponse::Status(500, "down");
  });
  EXPECT_FALSE(TQzpPlanner::SyncBlock(Request(), Env()));
  EXPECT_EQ(Plans(), QByteArray("OLD"));
  Server.SetHandler([](const loopback::HttpRequest& r) {
    if (r.path == "/status") return loopback::HttpResponse::Status(200, R"({"volantis_min_ver": 1})");
    return loopback::HttpResponse::Status(200, std::string(4000, 'P'));
  });
  {
    QStringList lines;
    TQzpPlannerEnv env = Env();
    env.Log = [&](const QString& line) { lines << line; };
    // Writes under the test folder fail as on a full disk, only inside this block, so the
    // 4000-byte reply cannot be saved.
    write_faults::TScope full(write_faults::TFault::DiskFull, Dir.path().toStdString());
    EXPECT_FALSE(TQzpPlanner::SyncBlock(Request(), env));
    // The failed write is logged once.
    EXPECT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.value(0).startsWith(QStringLiteral("Plan sync: cannot write "))) << lines.value(0).toStdString();
  }
  EXPECT_EQ(Plans(), QByteArray("OLD"));
  // The kept file still has its 8.5-hour-old time, so it does not count as fresh.
  EXPECT_FALSE(TQzpPlanner::PlansFresh(PlansPath(), Now));
  EXPECT_TRUE(Applied.isEmpty());
}

// Distances are in metres; the test's entries are given in km and multiplied by 1000.
class TFakePlan final : public IWxTaskPlan {
 public:
  TFakePlan(double distM, bool possible) : FDist(distM), FPossible(possible) {}
  std::unique_ptr<IWxTaskPlan> Clone() const override { return std::make_unique<TFakePlan>(FDist, FPossible); }
  bool GetPossible() const override { return FPossible; }
  double GetDistance() const override { return FDist; }

 private:
  double FDist;
  bool FPossible;
};

// Plans by day, provider and index: distance (km), possible, container index.
class TFakeServerPlans final : public IWxServerPlans {
 public:
  struct TEntry {
    int Day, Provider, Index;
    double Km;
    bool Possible;
    int Container;
  };
  std::vector<TEntry> Entries;
  QByteArray Matched;
  bool MatchServerPlans(const QByteArray& text, double) override {
    Matched = text;
    return true;
  }
  // Two providers; GetServerPlan is asked about indexes 0 to 2 within each.
  int GetServerProviderCount() const override { return 2; }
  int GetServerPlanCount() const override { return 3; }
  // Returns the matching plan and its container index, or nullptr with container -1 when no entry
  // matches.
  std::unique_ptr<IWxTaskPlan> GetServerPlan(int day, int provider, int index, int& container) const override {
    for (const TEntry& e : Entries)
      if (e.Day == day && e.Provider == provider && e.Index == index) {
        container = e.Container;
        return std::make_unique<TFakePlan>(e.Km * 1000, e.Possible);
      }
    container = -1;
    return nullptr;
  }
};

TEST(QzpPlannerApply, TheLongestPossiblePlanOfAKnownTaskWinsEachDay) {
  TFakeServerPlans plans;
  // On day 0, 300 km (task 0) and 320 km (task 1) are possible plans of known tasks. 400 km has
  // container -1, 500 km points at container 2, past the two tasks, and 600 km is not possible, so
  // 320 km wins and the callback gets container 1.
  plans.Entries = {
      {0, 0, 0, 300, true, 0},  {0, 1, 0, 320, true, 1},  {0, 0, 1, 400, true, -1},
      {0, 1, 1, 500, true, 2},  {0, 1, 2, 600, false, 0},  // beyond the two tasks; not possible
      {1, 0, 0, 250, true, 1},  {2, 0, 0, 900, true, 7},
  };
  struct TShown {
    int Day;
    double Km;
    int Index;
  };
  std::vector<TShown> shown;
  // The tasks text goes to MatchServerPlans, and the callback gets each day, its chosen plan or
  // nullptr, and that plan's container index.
  TQzpPlanner::ApplyPlans(&plans, "tasks", 2, [&](int day, const IWxTaskPlan* plan, int index) {
    shown.push_back({day, plan ? plan->GetDistance() / 1000 : -1, index});
  });
  EXPECT_EQ(plans.Matched, QByteArray("tasks"));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].Km, 320);
  EXPECT_EQ(shown[0].Index, 1);
  // Day 1's only plan, 250 km of task 1, is chosen.
  EXPECT_EQ(shown[1].Km, 250);
  // Day 2's only plan points at container 7, which is not a known task.
  EXPECT_EQ(shown[2].Km, -1);  // no plan of a known task: the no-task tile
  EXPECT_EQ(shown[2].Index, -1);
}

}  // namespace
