// The connection wizard offscreen over the scripted fake driver: the device
// page, start mode 1 and Back, and the flight download with a file already
// there, an unsigned file completed and signed, secure mode and delete-all;
// the waypoint, task and declaration transfers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <dlfcn.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include "core/prompt.h"
#include "core/setting.h"
#include "devices/igc_signature.h"
#include "../planning/wp_fixtures.h"
#include "fake_recorder_script.h"
#include "mapviews/list_frames.h"
#include "options/connection_wizard.h"
#include "planning/task.h"
#include "pump_until.h"
#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

namespace {

// Each test gets a fresh temporary folder holding one copy of the fake recorder driver and a
// download folder. Two process-wide hooks are installed: the extra driver folder and the scripted
// prompt. TearDown undoes both, along with the ActiveWps hook that single tests set.
class ConnectionWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own means ScanDrivers({Folder}) finds only the copied driver and nothing
    // from the build tree.
    Folder = Dir.filePath("drivers");
    QDir().mkpath(Folder);
    Driver = Folder + "/fake_recorder_full.so";
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_DRIVER_DIR "/fake_recorder_full.so"), Driver));
    // This is global state, so TearDown sets it back to an empty string; otherwise later tests
    // would still scan this folder after Dir is removed.
    TDeviceInterface::SetExtraDriverFolder(Folder);
    // Kept loaded, so the script outlives the wizard's own loads.
    Keep = ::dlopen(QFile::encodeName(Driver).constData(), RTLD_NOW);
    // Script and Query reach the fake only through this handle, so every test stops here if the
    // library cannot be loaded.
    ASSERT_NE(Keep, nullptr);
    // From here on every question and message the wizard raises goes to Prompt, which records it.
    // The previous prompt is kept so TearDown can put it back.
    Old = SetCurrentPrompt(&Prompt);
    Downloads = Dir.filePath("flights");
    QDir().mkpath(Downloads);
    // Resetting to defaults first keeps the download settings of one test from leaking into the
    // next. Tasks holds two bytes of task bits, and the second byte carries actions numbered from
    // 8 up, as the tests shift by dc... - 8.
    Settings.DevWiz = TDevWizSettings();
    Settings.DevWiz.Tasks = {2, 0};
    // Downloaded flights land here, which is why the expected DevReadFlight arguments carry this
    // path.
    Settings.DevWiz.FlightFolders = Downloads;
  }
  void TearDown() override {
    // Tests point ActiveWps at lambdas that capture a local waypoint file by reference. Clearing
    // it keeps the hook from outliving that file.
    TWizardDialog::ActiveWps() = nullptr;
    SetCurrentPrompt(Old);
    ::dlclose(Keep);
    TDeviceInterface::SetExtraDriverFolder(QString());
  }
  // Stores a key in the fake driver's script through the kept handle, so the values hold for every
  // load the wizard makes of the same library.
  void Script(const char* key, const QByteArray& value) { FakeDriverSet(Keep, key, value.constData()); }
  // Keys read back here are the fake's records: "got.X" for the arguments of call X and "count.X"
  // for how often X ran.
  std::string Query(const char* key) { return FakeDriverGet(Keep, key); }

  QTemporaryDir Dir;
  QString Folder, Driver, Downloads;
  void* Keep = nullptr;
  TSettingValues Settings;
  // Answers pushed with Push are consumed in order; Questions and Messages keep the texts, so
  // tests can check both count and wording.
  TScriptedPrompt Prompt{{}, mrOk};
  IPrompt* Old = nullptr;
};

// A complete flight file that ends in a G record; the download must store it byte for byte.
const QByteArray kSigned = "AFIL01460FLIGHT:1\r\nHFDTE120621\r\nB1000005053750N01547420EA0030000300\r\nG1234\r\n";
// Has no G record, a pilot header with the names joined by an underscore, and a placeholder glider
// id; the wizard must complete it on the declaration page and sign it.
const QByteArray kUnsigned =
    "AFIL01460FLIGHT:1\r\nHFDTE120621\r\nHFPLTPILOT:GIVEN_FAMILY\r\nHFGIDGLIDERID:__NOTUSED__\r\n"
    "B1000005053750N01547420EA0030000300\r\n";

}  // namespace

// With an empty driver list both lists stay empty, and Next neither finishes the dialog nor leaves
// the first page.
TEST_F(ConnectionWizard, WithoutDriversNothingRuns) {
  TWizardDialog wizard(Settings, nullptr, 0, {});
  EXPECT_EQ(wizard.ComboDevices->count(), 0);
  EXPECT_EQ(wizard.ListTasks->count(), 0);
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageOne);
}

TEST_F(ConnectionWizard, DevicePageConnectsAndStartModeOneGoesBack) {
  // Start mode 1 opens straight on the flight page, with interface and parameter taken from the
  // driver's defaults.
  TWizardDialog wizard(Settings, nullptr, 1, ScanDrivers({Folder}));
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageFlight);
  EXPECT_EQ(wizard.ComboIntf->currentText(), "USB");
  EXPECT_EQ(wizard.ComboParam->currentText(), "19200");
  // The empty list of the fake says so once the list arrives.
  ASSERT_TRUE(PumpUntil([&] { return !Prompt.Questions.empty(); }));
  EXPECT_EQ(Prompt.Questions[0], "No flights found in device!");
  // Back on the device page the connection is opened and named.
  wizard.BtnBack->click();
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageOne);
  // The device name and serial number arrive only after the connection opens asynchronously, so
  // the test pumps events until the label fills.
  ASSERT_TRUE(PumpUntil([&] { return !wizard.LabelDev->text().isEmpty(); }));
  EXPECT_EQ(wizard.LabelDev->text(), "Device: Fake Logger");
  EXPECT_EQ(wizard.LabelSn->text(), "Serial number: 4711");
  // The fake reads and writes waypoints and tasks apart (no DevGetCaps(3001)).
  QStringList offered;
  for (int i = 0; i < wizard.ListTasks->count(); ++i) offered << wizard.ListTasks->item(i)->text();
  EXPECT_EQ(offered, QStringList({"Download flights from device", "Download waypoints from device",
                                  "Upload waypoints to device", "Download tasks from device", "Upload tasks to device",
                                  "Upload flight declaration to device", "Reset device", "Shutdown device"}));
  // The stored task bits from SetUp leave the flight download ticked.
  EXPECT_EQ(wizard.ListTasks->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(wizard.BtnNext->text(), "&Next >");
}

TEST_F(ConnectionWizard, FlightDownloadSkipsDeclinedFilesAndSignsUnsignedOnes) {
  // With these two caps scripted, the secure-mode check is shown and each read goes out with
  // secure=1.
  Script("caps.2001", "1");
  Script("caps.2000", "1");
  // The list is comma text with a header row, and take-off and landing are in seconds. For c.igc,
  // 41000 - 36000 = 5000 s, which shows as 01:23:20 in the duration column.
  Script("DevReadFlightList",
         "file,flid,date,tkf,lnd,plt\r\na.igc,1,14.06.21,36000,43200,Jan\r\nb.igc,2,13.06.21,36000,40000,Jan\r\n"
         "c.igc,3,12.06.21,36000,41000,Eva\r\n");
  Script("flight.1", kSigned);
  Script("flight.3", kUnsigned);
  // A b.igc already in the download folder makes the wizard ask before overwriting it.
  QFile existing(Downloads + "/b.igc");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("mine");
  existing.close();
  // OpenFlight off keeps the download from opening the files; DelFlights on adds the confirmed
  // delete-all step after the download.
  Settings.DevWiz.OpenFlight = false;
  Settings.DevWiz.DelFlights = true;

  TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageFlight);
  ASSERT_TRUE(PumpUntil([&] { return wizard.FlightList->topLevelItemCount() == 3; }));
  EXPECT_TRUE(wizard.CheckSecureMode->isVisibleTo(&wizard));
  EXPECT_EQ(wizard.FlightList->topLevelItem(0)->text(0), "a.igc");
  EXPECT_EQ(wizard.FlightList->topLevelItem(2)->text(5), "01:23:20");
  // All three flights are selected, so the skip of b.igc comes only from the declined overwrite
  // question.
  for (int i = 0; i < 3; ++i) wizard.FlightList->topLevelItem(i)->setSelected(true);

  Prompt.Push(mrNo);  // b.igc is kept
  wizard.BtnNext->click();
  // Only the unsigned c.igc needs completing, so the wizard stops on the declaration page before
  // finishing.
  ASSERT_TRUE(PumpUntil([&] { return wizard.CurrentPage() == wizard.PageDecl; }));
  // The unsigned file's header is on the declaration page.
  EXPECT_EQ(wizard.NameEdit->text(), "Given");
  EXPECT_EQ(wizard.SurnameEdit->text(), "Family");
  EXPECT_FALSE(wizard.EditReg->isEnabled());
  wizard.EditGlider->setText("LS8");
  Prompt.Push(mrOk);  // delete all flights
  wizard.BtnNext->click();
  ASSERT_TRUE(PumpUntil([&] { return wizard.LabelProgressMsg->text() == "Download completed."; }));
  // The delete-all request is the last thing logged, so waiting for it means both reads are
  // recorded.
  ASSERT_TRUE(PumpUntil([&] { return Query("got.DevReadFlight").find("del_all_flights") != std::string::npos; }));
  // b.igc was never read. a.igc and c.igc each went out with secure=1, followed by one delete-all.
  EXPECT_EQ(Query("got.DevReadFlight"), "flid=1;file=" + Downloads.toStdString() + "/a.igc;secure=1\nflid=3;file=" +
                                            Downloads.toStdString() + "/c.igc;secure=1\ndel_all_flights\n");
  QFile b(Downloads + "/b.igc");
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  // Declining the overwrite leaves the user's own file untouched.
  EXPECT_EQ(b.readAll(), "mine");
  QFile a(Downloads + "/a.igc");
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), kSigned);
  QFile c(Downloads + "/c.igc");
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  // The completed file gets a new A line, the typed glider type, the pilot as name.surname from
  // the declaration fields, and a security record.
  const QStringList lines = QString::fromLatin1(c.readAll()).split("\r\n", Qt::SkipEmptyParts);
  EXPECT_EQ(lines[0], "AXVO01460FLIGHT:1");
  EXPECT_TRUE(lines.contains("HFGTYGLIDERTYPE:LS8"));
  EXPECT_TRUE(lines.contains("HFPLTPILOT:Given.Family"));
  EXPECT_TRUE(HasSecurityRecord(lines));
  // The first question was the overwrite of b.igc; the second is the delete-all confirmation.
  EXPECT_EQ(Prompt.Questions[1], "Do you really want to delete\rflights from device?");
}

TEST_F(ConnectionWizard, ChoosingTheDeviceAgainReopensWithoutReloadAndUnofferedTicksStay) {
  // Bit 5 is not offered by this driver (no DevGetCaps(3001)); its tick outlives the wizard.
  Settings.DevWiz.Tasks = {uint8_t(1u << dcReadFlight | 1u << dcReadWpTasks), 0};
  {
    TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
    ASSERT_TRUE(PumpUntil([&] { return !wizard.LabelDev->text().isEmpty(); }));
    EXPECT_EQ(wizard.ListTasks->item(0)->checkState(), Qt::Checked);
    // The open count is taken first so the re-open can be told apart from the connection made at
    // start.
    const int opens = std::stoi(Query("count.DevOpen"));
    // Choosing the same device again must reopen the connection without loading the driver library
    // a second time.
    wizard.ComboDevices->activated(0);
    ASSERT_TRUE(PumpUntil([&] { return std::stoi(Query("count.DevOpen")) > opens; }));
    EXPECT_EQ(wizard.Device().LoadCount(), 1);
  }
  // The tick for the action this driver does not offer is written back unchanged when the wizard
  // closes.
  EXPECT_EQ(Settings.DevWiz.Tasks[0], uint8_t(1u << dcReadFlight | 1u << dcReadWpTasks));
}

TEST_F(ConnectionWizard, FlightColumnsSortInTheirOwnDirection) {
  // Durations are b 1000 s, a 10000 s and c 4000 s, and b has the newest date.
  Script("DevReadFlightList",
         "file,flid,date,tkf,lnd,plt\r\nb.igc,1,14.06.21,36000,37000,Jan\r\na.igc,2,13.06.21,36000,46000,Jan\r\n"
         "c.igc,3,12.06.21,36000,40000,Eva\r\n");
  TWizardDialog wizard(Settings, nullptr, 1, ScanDrivers({Folder}));
  ASSERT_TRUE(PumpUntil([&] { return wizard.FlightList->topLevelItemCount() == 3; }));
  const auto first = [&] { return wizard.FlightList->topLevelItem(0)->text(0); };
  EXPECT_EQ(first(), "b.igc");  // newest first
  struct TClick {
    int Column;
    const char* First;
  };
  // Duration starts descending, the same column again reverses, a new one starts ascending.
  for (const TClick& c : {TClick{5, "a.igc"}, TClick{5, "b.igc"}, TClick{0, "a.igc"}, TClick{0, "c.igc"},
                          TClick{2, "c.igc"}}) {
    wizard.FlightList->header()->sectionClicked(c.Column);
    EXPECT_EQ(first(), c.First) << "column " << c.Column;
  }
}

namespace {

// The device's waypoint-and-task text of a small file.
QByteArray DeviceText(wp_test::TWpFile& f) {
  QStringList lines;
  // This is the text the fake returns for DevReadWaypoints, built by the program's own saver so
  // that the wizard's parser reads it back.
  return f.wps.SaveToStrings(lines, QString(), false, false).toLatin1();
}

void FillWaypoints(wp_test::TWpFile& f, int n) {
  // Names are three-digit zero-padded, so i = 7 gives WP007 at latitude 46.07, longitude 14.
  for (int i = 0; i < n; ++i) wp_test::Add(f.wps, QStringLiteral("WP%1").arg(i, 3, 10, QLatin1Char('0')), 46 + i * 0.01, 14);
}

}  // namespace

TEST_F(ConnectionWizard, WaypointsAndTasksDownloadWithoutTasksIsAWaypointDownload) {
  // Cap 3001 makes the combined waypoint-and-task download the next action. The device holds no
  // tasks, so the wizard carries on as a plain waypoint download.
  Script("caps.3001", "1");
  wp_test::TWpFile device;
  FillWaypoints(device, 3);
  Script("DevReadWaypoints", DeviceText(device));
  Settings.DevWiz.Tasks = {uint8_t(1u << dcReadWpTasks), 0};
  wp_test::TWpFile program;
  // The wizard's program database is this local file, so the appended waypoints can be counted
  // afterwards.
  TWizardDialog::ActiveWps() = [&] { return &program.wps; };

  TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
  ASSERT_EQ(wizard.NextAction(), dcReadWpTasks);
  wizard.BtnNext->click();
  ASSERT_TRUE(PumpUntil([&] { return wizard.CurrentMode() == dcReadWaypoints; }));
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageWpts);
  EXPECT_EQ(wizard.LabelPageTitle->text(), "Download waypoints from device");
  // Without a limit cap the maximum shows as " - ".
  EXPECT_EQ(wizard.PanelUpWpts->text(), "Waypoints: 3 (maximum:  - )");
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageSelect);
  EXPECT_EQ(wizard.CheckDatabase->text(), "Append waypoints to program database");
  // Back skips the task page that never was.
  wizard.BtnBack->click();
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageWpts);
  wizard.BtnNext->click();
  ASSERT_TRUE(wizard.CheckDatabase->isChecked());
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.LabelProgressMsg->text(), "Download completed.");
  // All three device waypoints were appended to the empty program database.
  EXPECT_EQ(program.wps.Count(), 3);
}

TEST_F(ConnectionWizard, WaypointsOverTheLimitAskOnceAndUploadWithoutTasksAsWaypoints) {
  Script("caps.3001", "1");
  // Cap 3002 carries the device's waypoint limit, shown as the maximum, and 150 waypoints exceed
  // it.
  Script("caps.3002", "100");
  Settings.DevWiz.Tasks = {uint8_t(1u << dcWriteWpTasks), 0};
  wp_test::TWpFile program;
  FillWaypoints(program, 150);
  TWizardDialog::ActiveWps() = [&] { return &program.wps; };

  TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
  ASSERT_TRUE(PumpUntil([&] { return !wizard.LabelDev->text().isEmpty(); }));  // the limits come with the connection
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageSelect);
  EXPECT_EQ(wizard.CheckDatabase->text(), "Upload waypoints and tasks from program database");
  // The program has no tasks, so the combined upload becomes a waypoint upload.
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageWpts);
  EXPECT_EQ(wizard.CurrentMode(), dcWriteWaypoints);
  EXPECT_EQ(wizard.LabelPageTitle->text(), "Upload waypoints to device");
  EXPECT_EQ(wizard.PanelUpWpts->text(), "Waypoints: 150 (maximum: 100)");
  // Answering the over-limit question with OK lets the upload go ahead with every waypoint.
  Prompt.Push(mrOk);
  wizard.BtnNext->click();
  ASSERT_TRUE(PumpUntil([&] { return wizard.LabelProgressMsg->text() == "Upload completed."; }));
  ASSERT_EQ(Prompt.Questions.size(), 1u);
  EXPECT_EQ(Prompt.Questions[0], "Too many waypoints or tasks selected.\rDo you want to continue upload?");
  const QString sent = QString::fromStdString(Query("got.DevWriteWaypoints"));
  // Both the first and last waypoints arrive, so the limit cut nothing.
  EXPECT_TRUE(sent.contains("WP000")) << sent.left(200).toStdString();
  EXPECT_TRUE(sent.contains("WP149"));
}

TEST_F(ConnectionWizard, TaskUploadWithOneSelectedTaskSendsEveryTask) {
  Settings.DevWiz.Tasks = {0, uint8_t(1u << (dcWriteRoutes - 8))};
  wp_test::TWpFile program;
  FillWaypoints(program, 5);
  // Only EAST is selected, yet the upload is expected to carry both tasks without asking anything.
  wp_test::AddRoute(program, "EAST", {"WP000", "WP001", "WP002", "WP000"})->SetSelected(true);
  wp_test::AddRoute(program, "WEST", {"WP000", "WP003", "WP004", "WP000"});
  TWizardDialog::ActiveWps() = [&] { return &program.wps; };

  TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
  ASSERT_EQ(wizard.NextAction(), dcWriteRoutes);
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.CheckDatabase->text(), "Upload tasks from program database");
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageRtes);
  EXPECT_EQ(wizard.LabelPageTitle->text(), "Upload tasks to device");
  EXPECT_EQ(wizard.PanelUpRtes->text(), "Tasks: 2 (maximum:  - )");
  wizard.BtnNext->click();
  ASSERT_TRUE(PumpUntil([&] { return wizard.LabelProgressMsg->text() == "Upload completed."; }));
  const QString sent = QString::fromStdString(Query("got.DevWriteRoutes"));
  EXPECT_TRUE(sent.contains("\"EAST\"")) << sent.toStdString();
  EXPECT_TRUE(sent.contains("\"WEST\""));
  EXPECT_TRUE(Prompt.Questions.empty());
}

TEST_F(ConnectionWizard, DeclarationTakesTheRecordersValuesAndUploadsPilotGliderAndTask) {
  Settings.DevWiz.Tasks = {0, uint8_t(1u << (dcWriteDecl - 8))};
  // The recorder's declaration gives the pilot as name.surname, a placeholder glider id, and five
  // C point lines from take-off to landing.
  Script("DevReadDecl",
         "HFPLTPILOT:Jan.Novak\r\nHFGIDGLIDERID:__NOTUSED__\r\nC120621100000120621000103\r\n"
         "C5053750N01547420ETAKEOFF\r\nC5053750N01547420ESTART\r\nC5100000N01600000ETURN\r\n"
         "C5053750N01547420EFINISH\r\nC5053750N01547420ELANDING\r\n");
  TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
  ASSERT_EQ(wizard.NextAction(), dcWriteDecl);
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageDecl);
  EXPECT_EQ(wizard.LabelPageTitle->text(), "Upload flight declaration to device");
  ASSERT_TRUE(PumpUntil([&] { return !wizard.NameEdit->text().isEmpty(); }));
  EXPECT_EQ(wizard.NameEdit->text(), "Jan");
  EXPECT_EQ(wizard.SurnameEdit->text(), "Novak");
  EXPECT_FALSE(wizard.EditReg->isEnabled());
  // Five point lines without take-off and landing leave three task points.
  EXPECT_EQ(wizard.DeclarationTask().Count(), 3);
  wizard.EditGlider->setText("LS8");
  wizard.BtnNext->click();
  ASSERT_TRUE(PumpUntil([&] { return wizard.LabelProgressMsg->text() == "Upload completed."; }));
  const QString sent = QString::fromStdString(Query("got.DevWriteDecl"));
  // The upload puts the typed glider type after the pilot and sends an empty glider id in place of
  // the placeholder.
  EXPECT_TRUE(sent.startsWith("HFPLTPILOT:Jan.Novak\r\nHFGTYGLIDERTYPE:LS8\r\nHFGIDGLIDERID:\r\n")) << sent.toStdString();
  EXPECT_TRUE(sent.contains("C5100000N01600000ETURN\r\n"));
  EXPECT_FALSE(sent.contains("OZ="));
}

TEST_F(ConnectionWizard, FlightsAreSignedWithTheKeyTheSettingsHold) {
  TSignatureKey custom;
  custom.Key.fill(0x11);
  custom.Offsets = {1, 2, 3};
  // Constructing the wizard makes the key and offsets in the settings the ones SignatureKey
  // returns.
  Settings.DevWiz.SignKey = custom.Key;
  Settings.DevWiz.SignOffsets = custom.Offsets;
  {
    TWizardDialog wizard(Settings, nullptr, 0, {});
    EXPECT_EQ(SignatureKey().Key, custom.Key);
    EXPECT_EQ(SignatureKey().Offsets, custom.Offsets);
  }
  // The defaults are the built-in key and offsets.
  TWizardDialog wizard(Settings = TSettingValues(), nullptr, 0, {});
  EXPECT_EQ(SignatureKey().Key, kBuiltInWizardKey);
  EXPECT_EQ(SignatureKey().Offsets, kBuiltInSignOffsets);
}

TEST_F(ConnectionWizard, TheChosenPortReachesTheDriver) {
  // A pseudo-terminal stands for the recorder's serial line.
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  // The pseudo-terminal's name is offered as an interface and as the default, so the wizard opens
  // it.
  Script("Version", QByteArray("desc=Fake Logger\r\nintf=USB,") + name + "\r\nparam=19200\r\ndefintf=" + name + "\r\n");
  // The fake writes this text to the opened line, which proves the wizard opened the chosen port.
  Script("DevOpen.greet", "HELLO\r\n");
  TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
  EXPECT_EQ(wizard.ComboIntf->currentText(), QString::fromLatin1(name));
  QByteArray heard;
  // A zero-timeout poll keeps the read from blocking the event pump while the greeting is still on
  // its way.
  ASSERT_TRUE(PumpUntil([&] {
    pollfd p{master, POLLIN, 0};
    char buffer[64];
    if (::poll(&p, 1, 0) > 0) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) heard.append(buffer, n);
    }
    return heard.contains("HELLO");
  }));
  // rfind at position 0 is a starts-with test on the recorded DevOpen arguments.
  EXPECT_EQ(Query("got.DevOpen").rfind(std::string("intf=") + name + ";param=19200", 0), 0u) << Query("got.DevOpen");
  ::close(slave);
  ::close(master);
}

TEST_F(ConnectionWizard, WaypointDownloadToAFileTakesTheFormatsExtensionAndSurvivesAFullDisk) {
  wp_test::TWpFile device;
  FillWaypoints(device, 3);
  Script("DevReadWaypoints", DeviceText(device));
  Settings.DevWiz.Tasks = {uint8_t(1u << dcReadWaypoints), 0};
  Settings.DevWiz.UseFileDown = true;
  // An existing file with known content shows whether a failed save leaves it intact.
  const QString target = Dir.filePath("mine.qzp");
  QFile old(target);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("kept");
  old.close();

  TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
  wizard.BtnNext->click();
  ASSERT_TRUE(PumpUntil([&] { return wizard.PanelUpWpts->text() == "Waypoints: 3 (maximum:  - )"; }));
  wizard.BtnNext->click();
  ASSERT_EQ(wizard.CurrentPage(), wizard.PageSelect);
  EXPECT_TRUE(wizard.CheckFile->isChecked());
  // Leaving the box gives the name the extension of the save format.
  wizard.ComboWpFile->setEditText(Dir.filePath("mine"));
  // Emitting editingFinished by hand stands for leaving the box, and that is what adds the
  // format's extension.
  wizard.ComboWpFile->lineEdit()->editingFinished();
  EXPECT_EQ(wizard.ComboWpFile->currentText(), target);
  {
    // While the scope lives, writes under Dir fail as if the disk were full; it ends before the
    // retry.
    write_faults::TScope full(write_faults::TFault::DiskFull, Dir.path().toStdString());
    wizard.BtnNext->click();
  }
  ASSERT_EQ(Prompt.Messages.size(), 1u);
  EXPECT_TRUE(Prompt.Messages[0].startsWith("Cannot write file")) << Prompt.Messages[0].toStdString();
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  // After the failed write the old file still holds its earlier content.
  EXPECT_EQ(old.readAll(), "kept");
  old.close();
  // The choice stays open, and this time the disk takes it.
  ASSERT_EQ(wizard.CurrentPage(), wizard.PageSelect);
  EXPECT_NE(wizard.LabelProgressMsg->text(), "Download completed.");
  wizard.ComboWpFile->setEditText(target);
  // With the fault scope gone, the same choice saves and the download completes.
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.LabelProgressMsg->text(), "Download completed.");
  wp_test::TWpFile saved;
  ASSERT_TRUE(saved.wps.LoadFromFile(target, dmAddAll));
  EXPECT_EQ(saved.wps.Count(), 3);
}

TEST_F(ConnectionWizard, TaskListButtonPutsThePickedTaskIntoTheDeclaration) {
  Settings.DevWiz.Tasks = {0, uint8_t(1u << (dcWriteDecl - 8))};
  // A declaration read result of -1 makes the recorder return no declaration, so the page keeps no
  // points of its own.
  Script("DevReadDecl.result", "-1");  // a recorder without a declaration: the page stays empty
  wp_test::TWpFile program;
  FillWaypoints(program, 5);
  wp_test::AddRoute(program, "EAST", {"WP000", "WP001", "WP002", "WP000"});
  wp_test::AddRoute(program, "WEST", {"WP000", "WP003", "WP004", "WP002", "WP000"});
  TWizardDialog::ActiveWps() = [&] { return &program.wps; };
  TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
  wizard.BtnNext->click();
  ASSERT_EQ(wizard.CurrentPage(), wizard.PageDecl);
  QString picked;
  // The zero-delay timer fires inside the modal loop that BtnTask opens, picks the WEST row in the
  // route list and accepts the dialog.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    auto* frame = dialog ? dialog->findChild<TFrameRteList*>("FrmRtes") : nullptr;
    if (!frame) return;
    const int row = frame->ItemText(0, 1) == "WEST" ? 0 : 1;  // whatever order the list sorts in
    picked = frame->ItemText(row, 1);
    frame->lv->SetFocusedRow(row);
    dialog->accept();
  });
  wizard.BtnTask->click();
  EXPECT_EQ(picked, "WEST");
  // WEST has five points, and without take-off and landing three remain.
  EXPECT_EQ(wizard.DeclarationTask().Count(), 3);  // take-off and landing apart
  wizard.BtnNext->click();
  ASSERT_TRUE(PumpUntil([&] { return wizard.LabelProgressMsg->text() == "Upload completed."; }));
  const QString sent = QString::fromStdString(Query("got.DevWriteDecl"));
  EXPECT_TRUE(sent.contains("WP003\r\n")) << sent.toStdString();
}

TEST_F(ConnectionWizard, WaypointUploadFromAFileSendsItsWaypoints) {
  wp_test::TWpFile source;
  FillWaypoints(source, 4);
  const QString file = Dir.filePath("up.qzp");
  source.wps.SaveQzp(file);
  Settings.DevWiz.Tasks = {uint8_t(1u << dcWriteWaypoints), 0};
  Settings.DevWiz.UseFileUp = true;
  TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
  wizard.BtnNext->click();
  ASSERT_EQ(wizard.CurrentPage(), wizard.PageSelect);
  EXPECT_TRUE(wizard.CheckFile->isChecked());
  // A file that is not there leaves the page as it is.
  wizard.ComboWpFile->setEditText(Dir.filePath("missing.qzp"));
  // A missing file keeps the wizard on the selection page.
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageSelect);
  wizard.ComboWpFile->setEditText(file);
  wizard.BtnNext->click();
  ASSERT_EQ(wizard.CurrentPage(), wizard.PageWpts);
  EXPECT_EQ(wizard.PanelUpWpts->text(), "Waypoints: 4 (maximum:  - )");
  wizard.BtnNext->click();
  ASSERT_TRUE(PumpUntil([&] { return wizard.LabelProgressMsg->text() == "Upload completed."; }));
  EXPECT_NE(Query("got.DevWriteWaypoints").find("WP003"), std::string::npos);
  // Only the file actually used is remembered; the missing name tried first is not stored.
  EXPECT_EQ(SplitCommaText(Settings.DevWiz.WpFileUp), QStringList{file});
}
