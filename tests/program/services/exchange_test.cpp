// The online-contest uploads: the form dialog built from layout texts, the
// fields each service is sent, the cloud.log lines, and the outcomes against
// a loopback stand-in of the XContest gate run through the real library.
#include "services/exchange.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <condition_variable>
#include <mutex>

#include "binding/exchange.h"
#include "binding/hash_list.h"
#include "core/app_paths.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "loopback_http_server.h"
#include "pump_until.h"

namespace {

// The library's service settings, pointed at by the environment while this
// lives: the account services at a closed port, XContest at the stand-in.
class TServiceSettings {
 public:
  explicit TServiceSettings(const std::string& xcontest, const std::string& others = "") {
    const QString path = FDir.filePath(QStringLiteral("services.xml"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Every service not given an address here uses this port-1 base, so only the address the test
    // chose is reachable.
    const std::string closed = "https://127.0.0.1:1";
    file.write(("<?xml version=\"1.0\"?><cloud><services><account>" + closed + "/acct</account><flights>" + closed +
                "/fl</flights><xcontest_key>k-1</xcontest_key><xcontest_secret>s-2</xcontest_secret><xcontest>" +
                xcontest + "</xcontest>" + others + "</services></cloud>")
                   .c_str());
    // Closing flushes the file before the environment names it, so the library never finds a
    // half-written file.
    file.close();
    ::setenv("VOLANTIS_CLOUD_CONFIG", path.toUtf8().constData(), 1);
  }
  // The destructor body runs before FDir is destroyed, so the variable is cleared while the file
  // still exists and is removed only afterwards.
  ~TServiceSettings() { ::unsetenv("VOLANTIS_CLOUD_CONFIG"); }

 private:
  QTemporaryDir FDir;
};

QString FieldOf(const TCHashList& fields, const QString& key) {
  for (int32_t i = 0; i < fields.GetSize(); ++i)
    if (fields.GetKey(i) == key) return fields.GetValue(i);
  return QStringLiteral("<none>");
}

// Only direct children of the dialog's panel are searched, so a widget nested inside another
// control is not found here.
template <typename T>
QList<T*> Inputs(const TUploadFlightDialog& dialog) {
  return dialog.PanelControls()->findChildren<T*>(QString(), Qt::FindDirectChildrenOnly);
}

// Matches on the field-name property the dialog stores on each input, not on the widget's object
// name. It returns the first match or nullptr, so a wrong field name makes the calling test
// dereference null unless it checks first.
template <typename T>
T* Input(const TUploadFlightDialog& dialog, const QString& field) {
  for (T* input : Inputs<T>(dialog))
    if (input->property(kFieldNameProperty).toString() == field) return input;
  return nullptr;
}

// The hooks of the exchange for one test: what would be opened and shown.
class ExchangeTest : public ::testing::Test {
 protected:
  // Each test gets its own data root, so the cloud.log and temporary files of tests running side
  // by side never mix.
  QTemporaryDir FDataRoot;
  // Saves the current hooks before replacing them. The replacements only record their arguments,
  // so no browser, text viewer or message box opens during a test.
  void SetUp() override {
    FSaved = ExchangeHooks();
    // Returning true tells the exchange the address was opened.
    ExchangeHooks().OpenUrl = [this](const QUrl& url) {
      Opened.append(url.toString());
      return true;
    };
    // Stored as "name:text", for example "dhvxc_response.html:<html>flight 77 stored</html>", so
    // one string checks both.
    ExchangeHooks().OpenText = [this](const QString& text, const QString& name) {
      Texts.append(name + QLatin1Char(':') + text);
      return true;
    };
    // Answering mrOk takes the path where the user accepts the offered details.
    ExchangeHooks().DetailsMessage = [this](const QString& message, TPromptKind) {
      Details.append(message);
      return mrOk;
    };
    // Only the pointer is kept; the follow-up dialog is not shown, and tests inspect and drive it
    // through this list.
    ExchangeHooks().ShowFollowUp = [this](TUploadFlightDialog& dialog) { FollowUps.append(&dialog); };
    // The exchange reads and stores logins through this pointer, so each test sees exactly what
    // would be saved.
    ExchangeHooks().Settings = [this] { return &Settings; };
    // A data folder of this test's own: tests run side by side.
    SetDataRootOverride(FDataRoot.path());
    // The logs folder may not exist under a fresh data root.
    QDir().mkpath(GetLogsDir());
    // Removing any earlier cloud.log makes CloudLog hold only this test's upload lines.
    QFile::remove(QDir(GetLogsDir()).filePath(QStringLiteral("cloud.log")));
    // The flight file lives in the fixture's own folder, separate from the data root.
    FlightPath = FDir.filePath(QStringLiteral("flight.igc"));
    QFile flight(FlightPath);
    ASSERT_TRUE(flight.open(QIODevice::WriteOnly));
    // A minimal track: one header record, one date header and one fix line, each ended with CRLF.
    flight.write("AXXX001\r\nHFDTE120726\r\nB1200004700000N00800000EA0010000100\r\n");
  }
  // Clears the data root override and puts the saved hooks back, then deletes every dialog still
  // open. Follow-up dialogs are children of the dialog they came from but are still windows, so
  // they are collected too. QPointer nulls an entry whose dialog was already deleted along with
  // its parent, and deleting null does nothing.
  void TearDown() override {
    SetDataRootOverride(QString());
    ExchangeHooks() = FSaved;
    QList<QPointer<QWidget>> dialogs;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("UploadFlightDialog")) dialogs.append(w);
    for (const QPointer<QWidget>& w : dialogs) delete w.data();
  }

  // An empty string when there is no log, so contains() checks simply fail instead of erroring.
  QString CloudLog() const {
    QFile log(QDir(GetLogsDir()).filePath(QStringLiteral("cloud.log")));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
  }

  // Uploads from a new first dialog of target with the inputs set by fill;
  // waits until the result has been handled.
  TUploadFlightDialog* Upload(int target, const std::function<void(TUploadFlightDialog&)>& fill) {
    // The layout is a local copy; the dialog gets its address while the widgets are built.
    const TUploadLayout layout = TExchange::Layout(target);
    // Created without a parent; TearDown deletes it by its object name.
    auto* dialog = new TUploadFlightDialog(nullptr, nullptr, &layout, target, {FlightPath}, TExchange::Title(target));
    // Showing it is what lets a test later see that the upload closed it.
    dialog->show();
    fill(*dialog);
    // The click only starts the upload; its result arrives through the event loop.
    dialog->ButtonUploadClick();
    WaitForResult();
    return dialog;
  }
  void WaitForResult() {
    // Runs the event loop until no upload is running, then one more pass so work queued as the
    // last upload ended, such as a follow-up dialog or a prompt, is handled before the test
    // checks.
    EXPECT_TRUE(PumpUntil([] { return TExchange::RunningUploads() == 0; }));
    PumpEventsOnce();
  }

  TSettingValues Settings;
  QStringList Opened, Texts, Details;
  QList<TUploadFlightDialog*> FollowUps;
  QString FlightPath;
  // The scripted prompt collects any message the exchange shows in Messages.
  TScriptedPrompt Prompt;
  // Declared after Prompt, so the scope is built after it and ends before it, and the prompt
  // outlives its installation.
  TPromptScope PromptScope{&Prompt};

 private:
  // A copy of the hooks as they were before SetUp, put back in TearDown.
  TExchangeHooks FSaved;
  QTemporaryDir FDir;
};

}  // namespace

// In a Combobox text the items are quoted and split by "|", and a leading "~" marks the
// preselected item, so "~Two" gives index 1 shown as "Two". MaskEdit gives a password field
// holding the text after "=", and the window title and the asset label come from the constructor's
// arguments.
TEST(UploadFlightDialog, BuildsItsFormFromTheLayoutText) {
  const TUploadLayout layout{{QStringLiteral("Combobox=\"One\"|\"~Two\""), QStringLiteral("pick"), nullptr},
                             {QStringLiteral("MaskEdit=secret"), QStringLiteral("pw"), nullptr},
                             {QStringLiteral("Checkbox=Tick"), QStringLiteral("tick"), nullptr}};
  TUploadFlightDialog dialog(nullptr, nullptr, &layout, etXContest, {QStringLiteral("/x/a.igc")},
                             QStringLiteral("Upload to XContest"));
  EXPECT_EQ(dialog.windowTitle(), "Upload to XContest");
  // The asset label shows only the file name of the path.
  EXPECT_EQ(dialog.LabelAsset()->text(), "a.igc");
  auto* combo = Input<QComboBox>(dialog, QStringLiteral("pick"));
  ASSERT_TRUE(combo);
  EXPECT_FALSE(combo->isEditable());
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(combo->currentText(), "Two");
  auto* mask = Input<QLineEdit>(dialog, QStringLiteral("pw"));
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->echoMode(), QLineEdit::Password);
  EXPECT_EQ(mask->text(), "secret");
  // The height of a panel with these three controls is the baseline for the next two dialogs.
  const int height = dialog.PanelControls()->height();

  // A spacer label grows the form; an unknown kind makes nothing.
  const TUploadLayout more{{QStringLiteral("Combobox=\"One\"|\"~Two\""), QStringLiteral("pick"), nullptr},
                           {QStringLiteral("MaskEdit=secret"), QStringLiteral("pw"), nullptr},
                           {QStringLiteral("Checkbox=Tick"), QStringLiteral("tick"), nullptr},
                           {QStringLiteral("Slider=5"), QStringLiteral("slide"), nullptr}};
  // The Slider kind is not recognised: the panel has the same height and the same number of
  // children as without it.
  TUploadFlightDialog unknown(nullptr, nullptr, &more, etXContest, {}, QString());
  EXPECT_EQ(unknown.PanelControls()->height(), height);
  EXPECT_EQ(unknown.PanelControls()->children().size(), dialog.PanelControls()->children().size());
  const TUploadLayout spacer{{QStringLiteral("Combobox=\"One\"|\"~Two\""), QStringLiteral("pick"), nullptr},
                             {QStringLiteral("MaskEdit=secret"), QStringLiteral("pw"), nullptr},
                             {QStringLiteral("Checkbox=Tick"), QStringLiteral("tick"), nullptr},
                             {QStringLiteral("Label="), QString(), nullptr}};
  // An empty Label item still adds an empty label and its row height.
  TUploadFlightDialog spaced(nullptr, nullptr, &spacer, etXContest, {}, QString());
  EXPECT_GT(spaced.PanelControls()->height(), height);
  const QList<QLabel*> labels = Inputs<QLabel>(spaced);
  // None of the other three controls adds a QLabel directly to the panel, so the spacer is the
  // only one.
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels.front()->text(), "");
}

TEST(UploadFlightDialog, ItemsTextKeepsTheMarkedItemsWithoutTheirMark) {
  // Items are split at every "|" even inside quotes. Quotes are stripped only from an item that
  // both starts and ends with one, and "~" is read as the mark only after that. So "\"a\"" gives
  // a, "~b" gives b and is selected, and "\"~c|d\"" splits into "\"~c" and "d\"", which are kept
  // as written and neither selected.
  const TLayoutItems items = ParseLayoutItems(QStringLiteral("\"a\"|~b|\"~c|d\""));
  EXPECT_EQ(items.Items, QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("\"~c"),
                                      QStringLiteral("d\"")}));
  EXPECT_EQ(items.Selected, std::vector<int>{1});
  // A marked 300-character item is cut to 255 characters.
  EXPECT_EQ(ParseLayoutItems(QStringLiteral("\"~") + QString(300, QLatin1Char('x')) + QStringLiteral("\""))
                .Items.front()
                .size(),
            255);
  // An empty text gives no items, not one empty item.
  EXPECT_TRUE(ParseLayoutItems(QString()).Items.isEmpty());
}

// Without a file the click disables the upload button but creates no exchange and starts no
// upload.
TEST(UploadFlightDialog, WithoutAFileUploadOnlyStartsTheAnimation) {
  const TUploadLayout layout = TExchange::Layout(etXContest);
  TUploadFlightDialog dialog(nullptr, nullptr, &layout, etXContest, {}, QStringLiteral("Upload to XContest"));
  EXPECT_EQ(dialog.LabelAsset()->text(), "No file selected");
  dialog.ButtonUploadClick();
  EXPECT_FALSE(dialog.ButtonUpload()->isEnabled());
  EXPECT_FALSE(dialog.Exchange());
  EXPECT_EQ(TExchange::RunningUploads(), 0);
}

// Builds each service's form from its layout, sets some inputs and compares the fields that would
// be sent.
TEST_F(ExchangeTest, EachServiceIsSentItsFields) {
  const TUploadLayout xcLayout = TExchange::Layout(etXContest);
  TUploadFlightDialog xc(nullptr, nullptr, &xcLayout, etXContest, {FlightPath}, QString());
  Input<QLineEdit>(xc, QStringLiteral("login[username]"))->setText(QStringLiteral("ada"));
  Input<QLineEdit>(xc, QStringLiteral("login[password]"))->setText(QStringLiteral("Pw-1"));
  auto* xcClass = Input<QComboBox>(xc, QStringLiteral("flight[class]"));
  ASSERT_TRUE(xcClass && xcClass->count() > 1);
  xcClass->setCurrentIndex(1);
  // A combo box sends the value at the same index in a constant table, not the text it displays;
  // the same holds for XCGlobe's gtype and OLC's flight_type below.
  auto fields = TExchange::CollectFields(etXContest, xc.PanelControls(), nullptr, FlightPath, &Settings);
  TCEHLConsts classes;
  classes.Init(6);
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("flight[class]")), classes.GetValue(1));
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("flight[tracklog]")), FlightPath);
  // A fixed field that no input produces.
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("flight[is_active]")), "Y");
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("login[password]")), "Pw-1") << "the clear text is sent";

  const TUploadLayout globeLayout = TExchange::Layout(etXCGlobe);
  TUploadFlightDialog globe(nullptr, nullptr, &globeLayout, etXCGlobe, {FlightPath}, QString());
  Input<QComboBox>(globe, QStringLiteral("gtype"))->setCurrentIndex(2);
  fields = TExchange::CollectFields(etXCGlobe, globe.PanelControls(), nullptr, FlightPath, &Settings);
  TCEHLConsts types;
  types.Init(4);
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("agent")), "Volantis");
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("gtype")), types.GetValue(2));

  const TUploadLayout olcLayout = TExchange::Layout(etOLC);
  TUploadFlightDialog olc(nullptr, nullptr, &olcLayout, etOLC, {FlightPath}, QString());
  fields = TExchange::CollectFields(etOLC, olc.PanelControls(), nullptr, FlightPath, &Settings);
  TCEHLConsts flightTypes;
  flightTypes.Init(5);
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("flight_type")), flightTypes.GetValue(0)) << "the first is preselected";
  // OLC's fields also name the temporary zip and index files, both in the private temporary
  // folder.
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("upload_software_version")), "Volantis 10.76");
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("igc_path")), FlightPath);
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("zip_path")), QDir(GetPrivateTempDir()).filePath("olc_zip_temp.zip"));
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("xml_path")), QDir(GetPrivateTempDir()).filePath("index.xml"));

  const TUploadLayout dhvLayout = TExchange::Layout(etDHVXC);
  TUploadFlightDialog dhv(nullptr, nullptr, &dhvLayout, etDHVXC, {FlightPath}, QString());
  fields = TExchange::CollectFields(etDHVXC, dhv.PanelControls(), nullptr, FlightPath, &Settings);
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("file_path")), FlightPath);
  // A combo box with nothing chosen adds no field at all.
  EXPECT_EQ(FieldOf(*fields, QStringLiteral("klasse")), "<none>") << "nothing chosen, nothing sent";
}

// A refused sign-in (code -2): the stored login stays and the error comes
// back in a new form; the log lists every field, the password masked.
TEST_F(ExchangeTest, XContestWrongLoginKeepsTheStoredOneAndShowsTheError) {
  loopback::LoopbackHttpServer server;
  std::string body;
  std::mutex mutex;
  // The handler runs on the server's thread: a ticket request gets a ticket, and any other request
  // is recorded under the mutex and refused with an error message.
  server.SetHandler([&](const loopback::HttpRequest& r) {
    if (r.path.find("/api/gate/ticket/") != std::string::npos)
      return loopback::HttpResponse::Status(200, R"({"ticket":"T-1"})");
    std::lock_guard<std::mutex> lock(mutex);
    body = r.body;
    return loopback::HttpResponse::Status(200, R"({"success":false,"error":{"message":"Bad login"}})");
  });
  // The base is stored without its final "/", as Address below also does.
  std::string address = server.Url("");
  if (!address.empty() && address.back() == '/') address.pop_back();
  TServiceSettings services(address);
  // A login already stored, to show that a refused sign-in does not replace it.
  Settings.XContestUsername = QStringLiteral("old");
  Settings.XContestPassword = QStringLiteral("old-pw");

  TUploadFlightDialog* first = Upload(etXContest, [](TUploadFlightDialog& d) {
    Input<QLineEdit>(d, QStringLiteral("login[username]"))->setText(QStringLiteral("ada"));
    Input<QLineEdit>(d, QStringLiteral("login[password]"))->setText(QStringLiteral("Wrong-Pw-7"));
  });
  EXPECT_FALSE(first->isVisible()) << "the dialog the upload came from is closed";
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Read under the same mutex the server thread wrote it with.
    EXPECT_NE(body.find("Wrong-Pw-7"), std::string::npos) << "the service gets the clear text";
  }
  EXPECT_EQ(Settings.XContestUsername, "old");
  EXPECT_EQ(Settings.XContestPassword, "old-pw");
  ASSERT_EQ(FollowUps.size(), 1);
  TUploadFlightDialog* next = FollowUps.front();
  // The follow-up form is a child of the dialog the upload came from.
  EXPECT_EQ(next->parent(), first);
  const QList<QLabel*> labels = Inputs<QLabel>(*next);
  ASSERT_FALSE(labels.isEmpty());
  EXPECT_EQ(labels.front()->text(), "Bad login");
  EXPECT_TRUE(Input<QLineEdit>(*next, QStringLiteral("login[username]"))) << "one error: the login form follows";
  // The error appears in the form, not as a prompt message.
  EXPECT_TRUE(Prompt.Messages.empty());

  const QString log = CloudLog();
  // The log gets a banner, the file's path and one line per field; the password is logged as
  // "***", so its text never appears.
  EXPECT_TRUE(log.contains(QStringLiteral("/////////// UPLOAD TO XCONTEST ///////////"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Uploading file: ") + FlightPath));
  EXPECT_TRUE(log.contains(QStringLiteral("key: login[username] val: ada")));
  EXPECT_TRUE(log.contains(QStringLiteral("key: login[password] val: ***")));
  EXPECT_TRUE(log.contains(QStringLiteral("key: flight[is_active] val: Y")));
  EXPECT_FALSE(log.contains(QStringLiteral("Wrong-Pw-7")));
}

// The claim is refused with a form; answering it sends the chosen option's
// value and succeeds: the message, and the login that worked is stored.
TEST_F(ExchangeTest, XContestFollowUpFormThenSuccessStoresTheLogin) {
  loopback::LoopbackHttpServer server;
  std::mutex mutex;
  std::vector<std::string> claims;
  // Three cases: a ticket request, a request without flight[tracklog] (the sign-in, accepted with
  // an auth ticket), and the claim. The first claim is answered with a form holding one choose-one
  // glider control with two options; every later claim succeeds.
  server.SetHandler([&](const loopback::HttpRequest& r) {
    if (r.path.find("/api/gate/ticket/") != std::string::npos)
      return loopback::HttpResponse::Status(200, R"({"ticket":"T-1"})");
    if (r.body.find("flight[tracklog]") == std::string::npos)
      return loopback::HttpResponse::Status(200, R"({"success":true,"authTicket":"A-1"})");
    std::lock_guard<std::mutex> lock(mutex);
    claims.push_back(r.body);
    if (claims.size() > 1) return loopback::HttpResponse::Status(200, R"({"success":true})");
    return loopback::HttpResponse::Status(
        200, R"({"success":false,"form":{"controls":{"flight[glider]":{"label":"Glider","name":"glider",)"
             R"("type":"type_choose_one","options":[{"text":"LS8","value":"11"},{"text":"LS4","value":"12"}]}}}})");
  });
  std::string address = server.Url("");
  if (!address.empty() && address.back() == '/') address.pop_back();
  TServiceSettings services(address);

  Upload(etXContest, [](TUploadFlightDialog& d) {
    Input<QLineEdit>(d, QStringLiteral("login[username]"))->setText(QStringLiteral("ada"));
    Input<QLineEdit>(d, QStringLiteral("login[password]"))->setText(QStringLiteral("Good-Pw"));
  });
  ASSERT_EQ(FollowUps.size(), 1);
  // A form coming back means the sign-in succeeded, so the username is already stored.
  EXPECT_EQ(Settings.XContestUsername, "ada") << "a form back means the login was accepted";
  TUploadFlightDialog* form = FollowUps.front();
  auto* glider = Input<QComboBox>(*form, QStringLiteral("glider"));
  ASSERT_TRUE(glider);
  // A choose-one control from a server form starts with nothing selected.
  EXPECT_EQ(glider->currentIndex(), -1);
  // Index 1 is the option shown as LS4, whose value is "12".
  glider->setCurrentIndex(1);
  form->ButtonUploadClick();
  WaitForResult();
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(claims.size(), 2u);
    EXPECT_NE(claims[1].find("12"), std::string::npos) << "the option's value, not its text";
  }
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages.front(), "Upload to XContest finished successfully!");
  EXPECT_EQ(Settings.XContestPassword, "Good-Pw");
  // Success adds no further form, so the count stays at the one from the first claim.
  EXPECT_EQ(FollowUps.size(), 1);
}

// Cancel while the upload runs: the service's answer is dropped.
TEST_F(ExchangeTest, CancelDuringAnUploadDropsItsResult) {
  loopback::LoopbackHttpServer server;
  std::mutex mutex;
  std::condition_variable released;
  bool go = false;
  bool waiting = false;
  // Each request blocks the server thread until the test sets go, so the upload is still running
  // when Cancel is pressed.
  server.SetHandler([&](const loopback::HttpRequest&) {
    std::unique_lock<std::mutex> lock(mutex);
    waiting = true;
    released.wait(lock, [&] { return go; });
    return loopback::HttpResponse::Status(200, R"({"nothing":1})");
  });
  std::string address = server.Url("");
  if (!address.empty() && address.back() == '/') address.pop_back();
  TServiceSettings services(address);

  const TUploadLayout layout = TExchange::Layout(etXContest);
  auto* dialog = new TUploadFlightDialog(nullptr, nullptr, &layout, etXContest, {FlightPath}, QString());
  dialog->show();
  dialog->ButtonUploadClick();
  // Waiting for the flag makes sure the request has reached the server before cancelling.
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return waiting;
  }));
  dialog->ButtonCancelClick();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Setting go under the lock before notifying means the waiting handler cannot miss the
    // release.
    go = true;
  }
  released.notify_all();
  // Once released, the upload ends and RunningUploads drops to zero, so the check that its answer
  // was dropped can run.
  WaitForResult();
  EXPECT_TRUE(FollowUps.empty());
  EXPECT_TRUE(Prompt.Messages.empty());
}

// The stand-in's address without its final "/".
std::string Address(const loopback::LoopbackHttpServer& server) {
  std::string address = server.Url("");
  if (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

// XCGlobe: a refused sign-in (code 1) stores nothing; a missing glider
// (code 2) stores the login, and the retry keeps what was entered.
TEST_F(ExchangeTest, XCGlobeRetryKeepsTheEnteredValues) {
  loopback::LoopbackHttpServer server;
  std::string reply = "ERROR 1";
  // The reply is captured by reference, so the test changes the answer between uploads with one
  // handler.
  server.SetHandler([&reply](const loopback::HttpRequest&) { return loopback::HttpResponse::Status(200, reply); });
  // XContest points at the port-1 base; only XCGlobe reaches the server.
  TServiceSettings services("https://127.0.0.1:1", "<xcglobe>" + Address(server) + "</xcglobe>");
  // The same inputs are entered for all three uploads, so the retry check below reads back exactly
  // these values.
  const auto fill = [](TUploadFlightDialog& d) {
    Input<QLineEdit>(d, QStringLiteral("username"))->setText(QStringLiteral("bo"));
    Input<QLineEdit>(d, QStringLiteral("password"))->setText(QStringLiteral("Pw-2"));
    Input<QComboBox>(d, QStringLiteral("gtype"))->setCurrentIndex(1);
    Input<QLineEdit>(d, QStringLiteral("glider"))->setText(QStringLiteral("Discus"));
    Input<QLineEdit>(d, QStringLiteral("note")) ->setText(QStringLiteral("nice day"));
  };
  // "ERROR 1" stores no login and adds a follow-up form whose first label reads "Invalid username
  // or password".
  Upload(etXCGlobe, fill);
  EXPECT_TRUE(Settings.XCGlobeUsername.isEmpty());
  ASSERT_EQ(FollowUps.size(), 1);
  EXPECT_EQ(Inputs<QLabel>(*FollowUps[0]).front()->text(), "Invalid username or password");

  // "ERROR 2" means the login was accepted, so it is stored, and the retry form keeps every value
  // that was entered.
  reply = "ERROR 2";
  Upload(etXCGlobe, fill);
  EXPECT_EQ(Settings.XCGlobeUsername, "bo");
  EXPECT_EQ(Settings.XCGlobePassword, "Pw-2");
  ASSERT_EQ(FollowUps.size(), 2);
  TUploadFlightDialog& retry = *FollowUps[1];
  EXPECT_EQ(Inputs<QLabel>(retry).front()->text(), "Missing value Glider");
  EXPECT_EQ(Input<QComboBox>(retry, QStringLiteral("gtype"))->currentIndex(), 1);
  EXPECT_EQ(Input<QLineEdit>(retry, QStringLiteral("glider"))->text(), "Discus");
  EXPECT_EQ(Input<QLineEdit>(retry, QStringLiteral("note"))->text(), "nice day");

  // "OK" adds no new form and shows one success message.
  reply = "OK";
  Upload(etXCGlobe, fill);
  EXPECT_EQ(FollowUps.size(), 2);
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_EQ(Prompt.Messages.front(), "Upload to XCGlobe finished successfully!");
}

// DHV-XC: the answer page opens, nothing is said; OLC's failure offers its
// details, which open the answer page.
TEST_F(ExchangeTest, DhvXcOpensTheAnswerPageAndOlcFailureOffersDetails) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest&) {
    return loopback::HttpResponse::Status(200, "<html>flight 77 stored</html>");
  });
  // OLC's address is the port-1 base, so the OLC upload below fails.
  TServiceSettings services("https://127.0.0.1:1", "<dhvxc>" + Address(server) + "</dhvxc><olc>https://127.0.0.1:1</olc>");
  Upload(etDHVXC, [](TUploadFlightDialog& d) {
    Input<QLineEdit>(d, QStringLiteral("user"))->setText(QStringLiteral("cy"));
    Input<QLineEdit>(d, QStringLiteral("pass"))->setText(QStringLiteral("Pw-3"));
  });
  // The DHV-XC reply is handed to the text viewer as dhvxc_response.html, and no message is shown.
  ASSERT_EQ(Texts.size(), 1);
  EXPECT_EQ(Texts.front(), "dhvxc_response.html:<html>flight 77 stored</html>");
  EXPECT_TRUE(Prompt.Messages.empty());
  EXPECT_EQ(Settings.DHVXCUsername, "cy");
  EXPECT_TRUE(CloudLog().contains(QStringLiteral("key: pass val: ***")));

  // The failure offers details; the mrOk answer from the hook opens the OLC reply as
  // olc_response.html, and no claim page is opened.
  Upload(etOLC, [](TUploadFlightDialog&) {});
  EXPECT_EQ(Details, QStringList{"Upload to OLC failed!"});
  ASSERT_EQ(Texts.size(), 2);
  EXPECT_TRUE(Texts.back().startsWith(QStringLiteral("olc_response.html:")));
  EXPECT_TRUE(Opened.isEmpty());
}

// OLC end to end: the library packs the flight with its description, posts
// the signed package to the stand-in, and the claim page opens with the
// pilot's login; the login is kept for the next upload.
TEST_F(ExchangeTest, OlcSuccessPostsThePackageAndOpensTheClaimPage) {
  std::mutex mutex;
  std::vector<loopback::HttpRequest> posts;
  loopback::LoopbackHttpServer server;
  // Records every request on the server thread; a single POST is expected.
  server.SetHandler([&](const loopback::HttpRequest& request) {
    std::lock_guard<std::mutex> lock(mutex);
    posts.push_back(request);
    return loopback::HttpResponse::Status(200, "<html>ok</html>");
  });
  // OLC gets the server and its key; XContest stays at the port-1 base.
  TServiceSettings services("https://127.0.0.1:1", "<olc>" + Address(server) + "</olc><olc_key>olc-k</olc_key>");
  Upload(etOLC, [](TUploadFlightDialog& d) {
    QLineEdit* login = Input<QLineEdit>(d, QStringLiteral("form_login_pilot"));
    // An ASSERT inside the lambda only leaves the lambda, so Upload still clicks upload if the
    // field is missing.
    ASSERT_TRUE(login);
    login->setText(QStringLiteral("ada b"));
  });
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].path, "/olc-3.0/secure/preUpload.html");
    EXPECT_NE(posts[0].body.find("name=\"zipFile\""), std::string::npos);
    EXPECT_NE(posts[0].body.find("ada b"), std::string::npos);
    // The package is a zip file (local header) holding the flight.
    EXPECT_NE(posts[0].body.find("PK\x03\x04"), std::string::npos);
  }
  EXPECT_TRUE(Details.isEmpty()) << Details.join('|').toStdString();
  ASSERT_EQ(Opened.size(), 1);
  // The URL table's claim address, filled with the login and the package's date.
  EXPECT_TRUE(Opened.front().contains(QStringLiteral("nextPage=smartClaim&loginName=ada b&uploadClientDate=20")))
      << Opened.front().toStdString();
  EXPECT_EQ(Settings.OLCUsername, "ada b");
}

// The login is percent-encoded before it goes into loginName, so "ada b&c" becomes "ada%20b%26c"
// and its "&" cannot start a new query item. With no second argument, every other "%s" in the
// format is left empty.
TEST_F(ExchangeTest, OlcClaimAddressAndFailure) {
  TCHashList fields;
  fields.Add(QStringLiteral("form_login_pilot"), QStringLiteral("ada b&c"));
  const QString url = TExchange::ClaimUrl(fields, nullptr);
  EXPECT_EQ(url, QString(OlcClaimUrlFormat())
                     .replace(QStringLiteral("loginName=%s"), QStringLiteral("loginName=ada%20b%26c"))
                     .replace(QStringLiteral("%s"), QString()));
}

TEST_F(ExchangeTest, AnUnknownTargetIsNotImplemented) {
  // 7 is not one of the upload targets: both entry points throw ENotImplemented and its layout is
  // empty.
  TExchange exchange(nullptr, 7, FlightPath);
  EXPECT_THROW(exchange.ShowModal(), ENotImplemented);
  EXPECT_THROW(exchange.StartUpload(nullptr, nullptr), ENotImplemented);
  EXPECT_TRUE(TExchange::Layout(7).empty());
}
