// The cloud client and the cloud panel against a loopback stand-in of the
// cloud service: sign-in and its failures, the facet and row texts, page
// buttons, uploads of dropped files, downloads, deletions and the share
// configurations of a first sign-in.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "binding/cloud_client.h"
#include "binding/json_arrays.h"
#include "binding/streams.h"
#include "core/app_paths.h"
#include "core/cloud_sign_in.h"
#include "core/cthread.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "fake_cloud_service.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"
#include "pump_until.h"
#include "services/cloud_frame.h"
#include "services/cloud_itf.h"

namespace {

// A panel over its own client, settings and store, the cloud at the stand-in.
struct CloudPanel : ::testing::Test {
  TFakeCloudService service;
  QTemporaryDir dir;
  std::unique_ptr<QSettings> store;
  TSettingValues settings;
  std::unique_ptr<TCloudItf> cloud;
  std::unique_ptr<TCloudFrame> frame;
  TScriptedPrompt prompt;
  IPrompt* oldPrompt = nullptr;
  QStringList opened;

  void SetUp() override {
    store = std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat);
    cloud = std::make_unique<TCloudItf>();
    frame = std::make_unique<TCloudFrame>(*cloud, &settings, store.get());
    frame->OnOpenFiles = [this](const QStringList& paths) { opened += paths; };
    oldPrompt = SetCurrentPrompt(&prompt);
  }
  void TearDown() override {
    EXPECT_TRUE(PumpUntil([&] { return cloud->RunningJobs() == 0 && TCThread::LiveAnonymousThreads() == 0; }));
    frame.reset();
    cloud.reset();
    SetCurrentPrompt(oldPrompt);
  }
  template <class T>
  T* Child(const char* name) const {
    T* child = frame->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // Signs in with the two edits and waits for the answer (and the first page).
  void SignIn(const QString& email = QStringLiteral("pilot@example.org"),
              const QString& password = QStringLiteral("Pass-word-4Kx!")) {
    Child<QLineEdit>("EditEmail")->setText(email);
    Child<QLineEdit>("EditPassword")->setText(password);
    frame->Login();
    ASSERT_TRUE(PumpUntil([&] { return !frame->IsSigningIn(); }));
    if (frame->IsLoggedIn()) {
      ASSERT_TRUE(PumpUntil([&] { return cloud->RunningJobs() == 0; }));
    }
  }
  void Idle() { ASSERT_TRUE(PumpUntil([&] { return cloud->RunningJobs() == 0; })); }
  QStringList Facets(const char* group) const {
    for (QComboBox* box : frame->findChildren<QComboBox*>(QStringLiteral("FacetCombo")))
      if (box->property("group").toString() == QLatin1String(group)) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
        return items;
      }
    return {QStringLiteral("<no box>")};
  }
  QComboBox* Box(const char* group) const {
    for (QComboBox* box : frame->findChildren<QComboBox*>(QStringLiteral("FacetCombo")))
      if (box->property("group").toString() == QLatin1String(group)) return box;
    return nullptr;
  }
  QString WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
};

using Response = loopback::HttpResponse;

}  // namespace

// Each refused sign-in names its reason and stays on the sign-in page; an
// account that cannot be read after an accepted sign-in is a server error,
// never a wrong password.
TEST_F(CloudPanel, SignInFailuresNameTheirKind) {
  struct Case {
    const char* name;
    std::function<Response(const loopback::HttpRequest&)> token, me;
    const char* shown;
  };
  const auto tokenOk = service.Token;
  const auto json = [](int status, const char* body) {
    return [=](const loopback::HttpRequest&) { return TFakeCloudService::Typed(status, body, "application/json"); };
  };
  const Case cases[] = {
      {"401", json(401, R"({"error":"invalid_grant"})"), service.Me, "Incorrect username or password"},
      {"406", [](const loopback::HttpRequest&) { return Response::Status(406, "<html>gateway</html>"); }, service.Me,
       "No internet connection"},
      {"500", json(500, R"({"error":"storage down"})"), service.Me, "Server error: storage down"},
      {"me 401", tokenOk, json(401, R"({"errors":["expired"]})"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.Token = c.token;
    service.Me = c.me;
    SignIn();
    EXPECT_FALSE(frame->IsLoggedIn());
    const QString shown = Child<QLabel>("LabelError")->text();
    if (c.shown) EXPECT_EQ(shown, QString::fromLatin1(c.shown));
    else EXPECT_TRUE(shown.startsWith(QStringLiteral("Server error: "))) << shown.toStdString();
    EXPECT_EQ(Child<QStackedWidget>("PageControl")->currentWidget(), Child<QWidget>("PageLogin"));
    EXPECT_TRUE(Child<QPushButton>("ButtonLogin")->isEnabled());
    EXPECT_TRUE(ReadCloudSignIn(*store).IsEmpty()) << "a failed sign-in is not remembered";
  }
}

// A sign-in shows the account and page 1, and is remembered (password
// scrambled) for the next start's sign-in page.
TEST_F(CloudPanel, ASignInShowsTheAccountAndIsRemembered) {
  settings.CloudUsername = QStringLiteral("old@example.org");
  settings.CloudPassword = QStringLiteral("old");
  frame->ShowLogin();
  EXPECT_EQ(Child<QLineEdit>("EditEmail")->text(), "old@example.org") << "nothing remembered: the settings' values";

  SignIn();
  ASSERT_TRUE(frame->IsLoggedIn());
  EXPECT_EQ(Child<QLabel>("LabelToolbarEmail")->text(), "pilot@example.org");
  EXPECT_EQ(Child<QLabel>("LabelLogout")->text(), "logout");
  EXPECT_EQ(Child<QStackedWidget>("PageControl")->currentWidget(), Child<QWidget>("PageFlights"));
  EXPECT_EQ(service.Count("GET /fl/v1/flights?facets=1&mine=1"), 1u) << "page 1, no filter";
  EXPECT_EQ(Child<QListWidget>("ListBoxFlights")->count(), 3);
  EXPECT_EQ(Child<QLabel>("LabelFlightsFound")->text(), "3 flights found");

  const TCloudSignIn remembered = ReadCloudSignIn(*store);
  EXPECT_EQ(remembered.Email, "pilot@example.org");
  EXPECT_EQ(remembered.Password, "Pass-word-4Kx!");
  store->sync();
  QFile raw(store->fileName());
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  EXPECT_FALSE(raw.readAll().contains("Pass-word-4Kx!")) << "the stored password is scrambled";

  frame->Logout();
  EXPECT_FALSE(frame->IsLoggedIn());
  // Enter in the password edit signs in again.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(Child<QLineEdit>("EditPassword"), &enter);
  ASSERT_TRUE(PumpUntil([&] { return frame->IsLoggedIn(); }));
  Idle();
  frame->Logout();
  EXPECT_EQ(Child<QLineEdit>("EditEmail")->text(), "pilot@example.org");
  EXPECT_EQ(Child<QLineEdit>("EditPassword")->text(), "Pass-word-4Kx!");
}

// The facet texts, filters and orders, as one table.
TEST(CloudFacets, TextsAndOrders) {
  struct Row {
    const char* name;
    const char* from;
    const char* to;
    int64_t count;
    const char* text;
  };
  const Row rows[] = {
      {"year", "-24", "", 0, "Last 24 months"},
      {"year", "-12", "", 0, "Last 12 months"},
      {"year", "2021", "", 4, "2021 (4)"},
      {"distance", "50000", "100000", 12, "50 - 100 km (12)"},
      {"duration", "7200", "10800", 0, "2 - 3 h"},
      {"country", "QQ", "", 0, "QQ"},
      {"country", "ZZ", "", 3, "Other (3)"},
      {"country", "DE", "", 0, "Germany"},
      {"location", "EU/DE/BY/wasserkuppe", "", 0, "Wasserkuppe"},
      {"search", "alps", "", 0, "alps"},
      {"odd", "", "", 0, "Other"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(TFacetItf(r.name, r.from, r.to, 2, r.count).GetDisplayText(), QString::fromUtf8(r.text)) << r.name << r.from;

  EXPECT_EQ(TCloudItf::LocationText(QStringLiteral("EU/DE/BY"), true), "");
  EXPECT_EQ(TCloudItf::LocationText(QStringLiteral("EU/DE/BY/wasserkuppe"), true), "Wasserkuppe, Germany");
  EXPECT_LT(TCloudItf::CompareLogical(QStringLiteral("a9"), QStringLiteral("a10")), 0);

  const auto sorted = [](const char* group, std::vector<const char*> froms) {
    std::vector<TFacetItf> facets;
    for (const char* from : froms) facets.emplace_back(group, from, "", 2, 1);
    FriendlySort(QString::fromLatin1(group), facets);
    QStringList out;
    for (const TFacetItf& f : facets) out << f.GetFrom();
    return out.join(u' ');
  };
  EXPECT_EQ(sorted("year", {"2019", "2023", "2021"}), "2023 2021 2019");
  EXPECT_EQ(sorted("distance", {"100000", "50000", "300000"}), "50000 100000 300000");
  EXPECT_EQ(sorted("month", {"10", "2", "1"}), "1 2 10");
}

// Facets with count 0 or no name are not listed; the first query shows
// the search box and the six groups in order, greyed when empty.
TEST_F(CloudPanel, TheFirstQueryBuildsTheFacetBar) {
  service.Search = [this](const loopback::HttpRequest&) {
    return TFakeCloudService::Typed(
        200,
        service.Page(3, 1,
                     R"("year":{"_type":"histogram","values":[{"Name":2019,"Count":1},{"Name":2023,"Count":2},)"
                     R"({"Name":2021,"Count":3},{"Name":2020,"Count":0}]},)"
                     R"("distance":{"_type":"range","values":[{"From":100000,"To":300000,"Count":2},)"
                     R"({"From":50000,"To":100000,"Count":12}]})"),
        "application/hal+json");
  };
  SignIn();
  ASSERT_TRUE(frame->IsLoggedIn());
  EXPECT_EQ(Box("search")->lineEdit()->placeholderText(), " Search ...");
  EXPECT_EQ(Facets("year"), QStringList({"2023 (2)", "2021 (3)", "2019 (1)"}));
  EXPECT_EQ(Facets("distance"), QStringList({"50 - 100 km (12)", "100 - 300 km (2)"}));
  const char* const groups[] = {"country", "location", "year", "month", "distance", "duration"};
  const char* const captions[] = {" Country", " Location", " Year", " Month", " Distance", " Duration"};
  for (int i = 0; i < 6; ++i) {
    QComboBox* box = Box(groups[i]);
    ASSERT_NE(box, nullptr) << groups[i];
    EXPECT_EQ(box->currentText(), QString::fromLatin1(captions[i]));
    const bool empty = box->count() == 0;
    EXPECT_EQ(box->palette().color(QPalette::Text) == QColor(Qt::gray), empty) << groups[i];
  }

  // Typing chooses nothing; Enter chooses the named value and queries again.
  const size_t before = service.Count("GET /fl/v1/flights");
  QLineEdit* yearEdit = Box("year")->lineEdit();
  yearEdit->setText(QStringLiteral("2021"));
  Idle();
  EXPECT_TRUE(frame->SelectedFacets().empty());
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(yearEdit, &enter);
  ASSERT_TRUE(PumpUntil([&] { return !frame->SelectedFacets().empty(); }));
  Idle();
  EXPECT_EQ(frame->SelectedFacets().at(QStringLiteral("year")).GetFrom(), "2021");
  EXPECT_GT(service.Count("GET /fl/v1/flights"), before);
  EXPECT_EQ(service.Count("GET /fl/v1/flights?q=year%3A2021&facets=1&mine=1"), 1u);
  // The chosen value shows in place of the group's box; its "X" takes it away.
  auto* chosen = frame->findChild<QLineEdit*>(QStringLiteral("FacetEdit"));
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->text(), " 2021 (3)");
  EXPECT_EQ(Box("year"), nullptr);
  frame->findChild<QToolButton*>(QStringLiteral("FacetRemove"))->click();
  Idle();
  EXPECT_TRUE(frame->SelectedFacets().empty());
  EXPECT_NE(Box("year"), nullptr);
  EXPECT_EQ(frame->findChild<QLineEdit*>(QStringLiteral("FacetEdit")), nullptr);

  frame->SearchFor(QStringLiteral("alps"));
  frame->SearchFor(QStringLiteral("ridge"));
  EXPECT_EQ(frame->RecentSearches(), QStringList({"ridge", "alps"}));
  frame->SearchFor(QStringLiteral("alps"));
  EXPECT_EQ(frame->RecentSearches(), QStringList({"alps", "ridge"}));
  Idle();
}

TEST(CloudRows, PageButtonsDurationsAndCounts) {
  struct Case {
    int page, pages;
    std::array<int, 5> shown;
    std::array<bool, 5> enabled;
  };
  const Case cases[] = {
      {2, 3, {1, 2, 3, 4, 5}, {true, false, true, false, false}},
      {7, 12, {5, 6, 7, 8, 9}, {true, true, false, true, true}},
      {11, 12, {8, 9, 10, 11, 12}, {true, true, true, false, true}},
      {4, 4, {1, 2, 3, 4, 5}, {true, true, true, false, false}},
  };
  for (const Case& c : cases) {
    const TPageButtons b = ComputePageButtons(c.page, c.pages);
    EXPECT_EQ(b.Pages, c.shown) << c.page << "/" << c.pages;
    EXPECT_EQ(b.Enabled, c.enabled) << c.page << "/" << c.pages;
  }
  EXPECT_TRUE(ComputePageButtons(2, 3).PrevEnabled);
  EXPECT_TRUE(ComputePageButtons(2, 3).NextEnabled);
  EXPECT_FALSE(ComputePageButtons(4, 4).NextEnabled);

  EXPECT_EQ(FlightDurationText(5400), " (1h 30min)");
  EXPECT_EQ(FlightDurationText(7200), " (2h)");
  EXPECT_EQ(FlightDurationText(600), " (10min)");
  EXPECT_EQ(FlightDurationText(0), "");
  TFlightData data;
  data.FlightDate = 46214;  // 2026-07-11
  data.TakeoffLocationName = QStringLiteral("EU/DE/BY/ZZ");
  data.Duration = 600;
  EXPECT_EQ(FlightRowFirstLine(TFlightItf(data)), "11.07.2026 (10min)");
  data.TakeoffLocationName = QStringLiteral("EU/DE/BY/wasserkuppe");
  EXPECT_EQ(FlightRowFirstLine(TFlightItf(data)), "11.07.2026 - Wasserkuppe, Germany (10min)");
  EXPECT_EQ(FlightsFoundText(0), "No flights found");
  EXPECT_EQ(FlightsFoundText(41), "41 flights found");
}

// Three dropped files get a row each, "Processing" once all bytes are sent;
// a second drop of one of them starts nothing; each row goes when its job
// ends and the list is asked again; nothing opens.
TEST_F(CloudPanel, DroppedFilesUploadWithOneRowEach) {
  const QStringList files = {WriteFile(QStringLiteral("a.igc"), QByteArray(5000, 'a')),
                             WriteFile(QStringLiteral("b.igc"), "B"), WriteFile(QStringLiteral("c.igc"), "C")};
  // The files as the desktop drops them on the panel.
  const auto drop = [&](const QStringList& paths) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    // Over the list, which passes drags and drops up to the panel.
    QWidget* list = Child<QListWidget>("ListBoxFlights");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &enter);
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &event);
  };
  drop(files);
  EXPECT_TRUE(frame->UploadRowPaths().isEmpty()) << "signed out: a drop does nothing";
  SignIn();
  ASSERT_TRUE(frame->IsLoggedIn());
  service.CloseGate();
  const size_t queries = service.Count("GET /fl/v1/flights");
  drop(files + QStringList{dir.filePath(QStringLiteral("missing.igc"))});
  EXPECT_EQ(frame->UploadRowPaths().size(), 3);
  const auto captions = [&] {
    QStringList out;
    for (QProgressBar* bar : frame->findChildren<QProgressBar*>(QStringLiteral("UploadBar"))) out << bar->format();
    out.sort();
    return out;
  };
  ASSERT_TRUE(PumpUntil([&] { return service.Count("POST /fl/v1/flights/upload") == 3; }));
  ASSERT_TRUE(PumpUntil([&] {
    return captions() == QStringList({"Processing a.igc", "Processing b.igc", "Processing c.igc"});
  })) << captions().join(u',').toStdString();
  drop({files[1]});
  EXPECT_EQ(frame->UploadRowPaths().size(), 3);
  service.OpenGate();
  ASSERT_TRUE(PumpUntil([&] { return frame->UploadRowPaths().isEmpty(); }));
  Idle();
  EXPECT_EQ(service.Count("POST /fl/v1/flights/upload"), 3u) << "one upload per file";
  EXPECT_GE(service.Count("GET /fl/v1/flights"), queries + 1);
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_FALSE(Child<QLabel>("LabelUploadError")->isVisibleTo(frame.get()));
}

// A refused upload and a file that cannot be read each show their line; the
// rows go all the same.
TEST_F(CloudPanel, FailedUploadsShowTheirMessage) {
  SignIn();
  ASSERT_TRUE(frame->IsLoggedIn());
  service.Upload = [](const loopback::HttpRequest&) {
    return TFakeCloudService::Typed(500, R"({"errors":["disk full"]})", "application/json");
  };
  frame->UploadFlights({WriteFile(QStringLiteral("a.igc"), "A")});
  ASSERT_TRUE(PumpUntil([&] { return frame->UploadRowPaths().isEmpty(); }));
  QLabel* line = Child<QLabel>("LabelUploadError");
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("Upload of a.igc failed: "))) << line->text().toStdString();
  Idle();

  frame->UploadFlights({dir.filePath(QStringLiteral("gone.igc"))});
  ASSERT_TRUE(PumpUntil([&] { return frame->UploadRowPaths().isEmpty(); }));
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("Upload of gone.igc failed: "))) << line->text().toStdString();
  Idle();
}

// Ten selected flights download, eleven give the message and fetch nothing;
// nothing selected, the row under the pointer; a service name with a folder
// part stays inside the chosen folder.
TEST_F(CloudPanel, DownloadsTakeAtMostTenFlights) {
  service.Search = [this](const loopback::HttpRequest&) {
    return TFakeCloudService::Typed(200, service.Page(11, 1, ""), "application/hal+json");
  };
  SignIn();
  ASSERT_TRUE(frame->IsLoggedIn());
  QListWidget* list = Child<QListWidget>("ListBoxFlights");
  ASSERT_EQ(list->count(), 11);
  QTemporaryDir target;
  QStringList saved;
  list->selectAll();
  frame->SaveFlights(target.path(), [&](const QStringList& paths) { saved = paths; });
  EXPECT_EQ(prompt.Messages, std::vector<QString>{QStringLiteral("Please select less than 10 flights at a time.")});
  Idle();
  EXPECT_EQ(service.Count("GET /files/"), 0u);

  list->item(10)->setSelected(false);
  bool done = false;
  frame->SaveFlights(target.path(), [&](const QStringList& paths) {
    saved = paths;
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  EXPECT_EQ(saved.size(), 10);
  EXPECT_EQ(service.Count("GET /files/"), 10u);

  list->clearSelection();
  frame->SetHotIndex(2);
  service.FileOf = [](const std::string& id) { return "flight " + id; };
  done = false;
  frame->SaveFlights(target.path(), [&](const QStringList& paths) {
    saved = paths;
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  ASSERT_EQ(saved, QStringList({QDir(target.path()).filePath(QStringLiteral("f3.igc"))}));
  QFile f3(saved[0]);
  ASSERT_TRUE(f3.open(QIODevice::ReadOnly));
  EXPECT_EQ(f3.readAll(), "flight f3");
}

TEST_F(CloudPanel, ServiceFileNamesStayInTheFolder) {
  service.Search = [this](const loopback::HttpRequest&) {
    return TFakeCloudService::Typed(
        200, R"({"total":1,"pages":1,"_embedded":{"rel:flights":[)" + service.Flight("f1", "../x.igc") + "]}}",
        "application/hal+json");
  };
  SignIn();
  ASSERT_EQ(Child<QListWidget>("ListBoxFlights")->count(), 1);
  QTemporaryDir parent;
  const QString folder = QDir(parent.path()).filePath(QStringLiteral("in"));
  Child<QListWidget>("ListBoxFlights")->item(0)->setSelected(true);
  bool done = false;
  QStringList saved;
  frame->SaveFlights(folder, [&](const QStringList& paths) {
    saved = paths;
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done; }));
  EXPECT_EQ(saved, QStringList({QDir(folder).filePath(QStringLiteral("x.igc"))}));
  EXPECT_FALSE(QFile::exists(QDir(parent.path()).filePath(QStringLiteral("x.igc"))));
}

// Delete asks once; with the box ticked it asks no more.
TEST_F(CloudPanel, DeleteAsksUnlessToldNotTo) {
  SignIn();
  QListWidget* list = Child<QListWidget>("ListBoxFlights");
  ASSERT_EQ(list->count(), 3);
  settings.CloudDeleteQuery = true;
  prompt.Push(mrNo);
  list->item(0)->setSelected(true);
  frame->findChild<QAction*>(QStringLiteral("ActionCloudDelete"))->trigger();
  EXPECT_EQ(prompt.Questions.size(), 1u);
  Idle();
  EXPECT_EQ(service.Count("DELETE "), 0u);

  prompt.Push(mrYes);
  prompt.PushTick(true);
  frame->findChild<QAction*>(QStringLiteral("ActionCloudDelete"))->trigger();
  Idle();
  EXPECT_EQ(service.Count("DELETE /fl/v1/flights/f1"), 1u);
  EXPECT_FALSE(settings.CloudDeleteQuery);
  list->item(1)->setSelected(true);
  frame->findChild<QAction*>(QStringLiteral("ActionCloudDelete"))->trigger();
  Idle();
  EXPECT_EQ(prompt.Questions.size(), 2u) << "the box was ticked";
  EXPECT_EQ(service.Count("DELETE "), 2u);
}

// The first sign-in fills only the empty online-contest logins and writes
// the account's file without any password; the second changes nothing.
TEST_F(CloudPanel, AFirstSignInTakesTheShareConfigurationsOnce) {
  QTemporaryDir data;
  SetDataRootOverride(data.path());
  const QByteArray document =
      R"([{"plugin":"xcontest","version":1,"version_api":1,"config":"<cfg><mail>xc-user</mail><pass>xc-pass</pass></cfg>"},)"
      R"({"plugin":"onlinecontest","version":1,"version_api":1,"config":"<cfg><mail>olc-user</mail><pass>olc-pass</pass></cfg>"},)"
      R"({"plugin":"dhvxc","version":1,"version_api":1,"config":"<cfg><mail>dhv-user</mail><pass>dhv-pass</pass></cfg>"}])";
  int served = 0;
  cloud->SetConfigSource([&](TCCloud& client, const TAccountItf&) {
    ++served;
    TCStreamMemory stream;
    stream.SetContentPtr(document.constData(), static_cast<int32_t>(document.size()));
    return client.LoadShareConfigs(&stream);
  });
  settings.OLCUsername = QStringLiteral("mine");
  settings.OLCPassword = QStringLiteral("my-pass");
  SignIn();
  ASSERT_TRUE(frame->IsLoggedIn());
  ASSERT_TRUE(PumpUntil([&] { return cloud->RunningJobs() == 0; }));
  EXPECT_EQ(served, 1);
  EXPECT_EQ(settings.XContestUsername, "xc-user");
  EXPECT_EQ(settings.XContestPassword, "xc-pass");
  EXPECT_EQ(settings.DHVXCUsername, "dhv-user");
  EXPECT_EQ(settings.OLCUsername, "mine");
  EXPECT_EQ(settings.OLCPassword, "my-pass");
  EXPECT_EQ(settings.XCGlobeUsername, "");
  const QString path = GetShareConfigPath(QStringLiteral("pilot@example.org"));
  EXPECT_TRUE(path.endsWith(QStringLiteral("ShareConfigs/pilot-at-example.org.cfg"))) << path.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  EXPECT_TRUE(written.contains("xcontest"));
  EXPECT_FALSE(written.contains("pass")) << written.constData();

  settings.XContestUsername.clear();
  frame->Logout();
  SignIn();
  ASSERT_TRUE(frame->IsLoggedIn());
  EXPECT_EQ(served, 1);
  EXPECT_EQ(settings.XContestUsername, "") << "migrated before: nothing changes";
  SetDataRootOverride(QString());
}

// A full disk while the flights are written keeps the user's older file as
// it was and says which file could not be written.
TEST_F(CloudPanel, AFullDiskKeepsTheOlderFile) {
  SignIn();
  ASSERT_EQ(Child<QListWidget>("ListBoxFlights")->count(), 3);
  QTemporaryDir target;
  const QString older = QDir(target.path()).filePath(QStringLiteral("f1.igc"));
  {
    QFile file(older);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("older flight");
  }
  service.FileOf = [](const std::string& id) { return std::string(4000, 'B') + id; };
  Child<QListWidget>("ListBoxFlights")->item(0)->setSelected(true);
  bool done = false;
  QStringList saved{QStringLiteral("not called")};
  {
    write_faults::TScope full(write_faults::TFault::DiskFull, target.path().toStdString());
    frame->SaveFlights(target.path(), [&](const QStringList& paths) {
      saved = paths;
      done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
  }
  EXPECT_TRUE(saved.isEmpty());
  ASSERT_EQ(prompt.Messages.size(), 1u);
  EXPECT_TRUE(prompt.Messages[0].startsWith(QStringLiteral("Cannot write ") + older)) << prompt.Messages[0].toStdString();
  QFile file(older);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "older flight");
}
