// Class locks and downloads through the scoring service: whose lock the
// window shows per class, and the service operations against a loopback
// fake of the service.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <map>

#include "binding/cloud_secrets.h"
#include "binding/json_arrays.h"
#include "binding/json_records.h"
#include "binding/rpost.h"
#include "competition/rp_db_util.h"
#include "competition/rp_service.h"
#include "competition_fixture.h"
#include "core/app_paths.h"
#include "fake_scoring_service.h"
#include "loopback_http_server.h"

namespace {

// The credentials the window keeps per class.
struct TStoredCredentials {
  QString User, Password, LastName, FirstName, Token;
  bool Test = false;
  bool operator==(const TStoredCredentials&) const = default;
};

class TRecordingWindow final : public IClassCredentials {
 public:
  void SetCredentials(const QString& user, const QString& password, bool test, const QString& lastName,
                      const QString& firstName, const QString& token, int64_t classId) override {
    Stored[classId] = {user, password, lastName, firstName, token, test};
  }
  std::map<int64_t, TStoredCredentials> Stored;
};

std::unique_ptr<TCJCompClassInfo> Locked(int64_t id, int64_t lockId, const QString& first, const QString& last) {
  auto info = std::make_unique<TCJCompClassInfo>();
  info->SetID(id);
  info->SetLockId(lockId);
  info->SetLockFirstName(first);
  info->SetLockLastName(last);
  return info;
}

}  // namespace

TEST(ClassLocks, EachClassShowsWhoseLockItIs) {
  TModelScope scope;
  TClassInfoList classes;
  classes.push_back(Locked(7, 42, QStringLiteral("Me"), QStringLiteral("Myself")));  // mine already
  classes.push_back(Locked(9, 501, QStringLiteral("Ada"), QStringLiteral("Glide")));  // the open class
  classes.push_back(Locked(11, 77, QStringLiteral("Bob"), QStringLiteral("Lift")));
  const TStoredCredentials mine{"pilot", "pw", "Last", "First", "42", true};
  const TStoredCredentials ada{"", "", "Glide", "Ada", "", true};
  const TStoredCredentials bob{"", "", "Lift", "Bob", "", true};
  const TStoredCredentials cleared{"", "", "", "", "", true};
  struct TCase {
    TClassLockMode mode;
    bool success;
    TStoredCredentials open;  // what class 9 shows; 7 is always mine, 11 Bob's
  };
  const TCase cases[] = {
      {TClassLockMode::Claim, true, mine},   // the lock was taken
      {TClassLockMode::Claim, false, ada},   // a failed claim shows the holder on the open class too
      {TClassLockMode::Drop, true, cleared}, // the user gave it up
      {TClassLockMode::Drop, false, ada},
  };
  for (const auto& c : cases) {
    TRecordingWindow window;
    TRPDBUtil::UpdateClassLocks(c.mode, c.success, QStringLiteral("42"), &window, true, classes,
                                QStringLiteral("Last"), QStringLiteral("First"), QStringLiteral("pw"),
                                QStringLiteral("pilot"), 9);
    ASSERT_EQ(window.Stored.size(), 3u);
    EXPECT_EQ(window.Stored[7], mine);
    EXPECT_EQ(window.Stored[9], c.open) << int(c.mode) << c.success;
    EXPECT_EQ(window.Stored[11], bob);
  }
  // An account id that does not read is 0: no lock is mine.
  TRecordingWindow window;
  TRPDBUtil::UpdateClassLocks(TClassLockMode::Drop, false, QStringLiteral("x"), &window, true, classes, {}, {}, {},
                              {}, 9);
  EXPECT_EQ(window.Stored[7].User, QString());
  TRPDBUtil::UpdateClassLocks(TClassLockMode::Claim, true, QStringLiteral("42"), nullptr, true, classes, {}, {}, {},
                              {}, 9);
}

TEST(ClassLocks, UnlockFailsWhenHelloFails) {
  TModelScope scope;
  TFakeScoringService service;
  QString errors;
  int32_t code = 0;
  EXPECT_FALSE(TRPDBUtil::UnlockClass(true, 9, 77, 42, errors, code));
  for (const auto& r : service.Server().Requests())
    EXPECT_NE(r.method, "DELETE") << "no release without a greeting: " << r.path;
}

TEST(ClassLocks, UnlockReleasesTheClassLockAfterHello) {
  TModelScope scope;
  TFakeScoringService service;
  service.Serve({{"DELETE /rpt/v1/contests/77/classes/9/lock", loopback::HttpResponse::Status(200, "{}")}});
  QString errors;
  int32_t code = 0;
  EXPECT_TRUE(TRPDBUtil::UnlockClass(true, 9, 77, 42, errors, code)) << errors.toStdString();
  int released = 0;
  for (const auto& r : service.Server().Requests())
    released += r.method == "DELETE" && r.path == "/rpt/v1/contests/77/classes/9/lock";
  EXPECT_EQ(released, 1);
  EXPECT_FALSE(TRPDBUtil::UnlockClass(true, 10, 77, 42, errors, code)) << "a class the service does not list";
}

TEST(ServiceDownloads, AnArchivedCompetitionCarriesItsLinkedFiles) {
  TModelScope scope;
  TFakeScoringService service;
  const std::string container =
      ZipListToStream({{QStringLiteral("contest.db"), "db"}}).toStdString();
  service.Serve({{"GET /rpt/v1/contests/77/download?waypoints=ours&airspace=ours",
                  loopback::HttpResponse::Status(
                      200, R"({"links":{"waypoint":{"a":")" + service.Url("/files/alps.qzp") + R"("},"airspace":{"b":")" +
                               service.Url("/files/alps.qzb") + R"(","c":")" + service.Url("/files/notes.pdf") +
                               R"("}}})")},
                 {"GET /rpt/v1/contests/77/download", loopback::HttpResponse::Status(200, container)},
                 {"GET /files/alps.qzp", loopback::HttpResponse::Status(200, "points")},
                 {"GET /files/alps.qzb", loopback::HttpResponse::Status(200, "spaces")},
                 {"GET /files/notes.pdf", loopback::HttpResponse::Status(200, "pdf")}},
                true);
  const auto secrets = TICloudSecrets::CreateNew();
  TCCompRPost client(true, secrets.get());
  QString errors;
  int32_t code = 0;
  ASSERT_TRUE(client.Hello(QStringLiteral("77"), QStringLiteral("42"), code, errors)) << errors.toStdString();
  ASSERT_TRUE(client.IsArchived());
  QByteArray out("earlier");
  ASSERT_TRUE(TRPDBUtil::DownloadContest(client, out, true, errors, code, true, true)) << errors.toStdString();
  QStringList names;
  for (const auto& e : UnzipStreamToList(out)) names << e.Name;
  EXPECT_EQ(names, (QStringList{"contest.db", "waypoint/alps.qzp", "airspace/alps.qzb"}));
}

TEST(ServiceDownloads, FlightsAreAppendedAsOneArchive) {
  TModelScope scope;
  for (const bool archived : {false, true}) {
    TFakeScoringService service;
    const std::string query = "/rpt/v1/contests/77/download?contest_data=0&flight=all";
    const std::string scored = ZipListToStream({{QStringLiteral("2.igc"), "scored"}}).toStdString();
    service.Serve({{"GET " + query, loopback::HttpResponse::Status(
                                         200, archived ? R"({"links":{"flights":{"a":")" + service.Url("/files/1.igc") +
                                                             R"(","b":")" + service.Url("/files/x.pdf") + R"("}}})"
                                                       : scored)},
                   {"GET /files/1.igc", loopback::HttpResponse::Status(200, "archived")}},
                  archived);
    QByteArray out;
    TCJsonArray flights;
    QString errors;
    int32_t code = 0;
    ASSERT_TRUE(TRPDBUtil::DownloadFlights(out, true, flights, errors, code, 77, 42)) << errors.toStdString();
    const TZipEntryList entries = UnzipStreamToList(out);
    ASSERT_EQ(entries.size(), 1u) << archived;
    EXPECT_EQ(entries[0].Name, archived ? QStringLiteral("1.igc") : QStringLiteral("2.igc"));
    EXPECT_EQ(entries[0].Data, archived ? QByteArray("archived") : QByteArray("scored"));
  }
}

TEST(ServiceDownloads, AFailedFlightDownloadKeepsWhatIsThere) {
  TModelScope scope;
  TFakeScoringService service;
  QByteArray out("earlier");
  TCJsonArray flights;
  QString errors;
  int32_t code = 0;
  EXPECT_FALSE(TRPDBUtil::DownloadFlights(out, false, flights, errors, code, 77, 42));
  EXPECT_EQ(out, QByteArray("earlier"));
}

TEST(ServiceDownloads, AFailedContestDownloadKeepsWhatIsThere) {
  TModelScope scope;
  TFakeScoringService service;
  TCCompRPost client(true, nullptr);
  for (const bool archived : {false, true}) {
    QByteArray out("earlier");
    QString errors;
    int32_t code = 0;
    EXPECT_FALSE(TRPDBUtil::DownloadContest(client, out, true, errors, code, archived, true));
    EXPECT_EQ(out, QByteArray("earlier"));
  }
}

TEST(CloudSignIn, FailuresAreLoggedWithoutThePassword) {
  TModelScope scope;
  TFakeScoringService service;  // the account service fails every request
  QTemporaryDir root;
  SetDataRootOverride(root.path());
  ASSERT_TRUE(QDir().mkpath(GetLogsDir()));
  const QString logPath = GetLogsDir() + QStringLiteral("/rp2.log");
  for (const bool log : {false, true}) {
    QFile::remove(logPath);
    QString errors, last, first, account;
    int32_t code = 0;
    EXPECT_FALSE(LoginCloudAccount(QStringLiteral("pilot@example.org"), QStringLiteral("Secret-Pw-9"), log, errors,
                                   code, last, first, account, false));
    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "failures are logged whatever the flag";
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Login failed") || text.contains("GetMe failed")) << text.toStdString();
    EXPECT_FALSE(text.contains("Secret-Pw-9"));
    EXPECT_EQ(text.contains("(set)"), log) << text.toStdString();
    EXPECT_TRUE(account.isEmpty());
  }
  SetDataRootOverride(QString());
}
