// The connection wizard offscreen over the scripted fake driver: the device
// page, start mode 1 and Back, and the flight download with a file already
// there, an unsigned file completed and signed, secure mode and delete-all.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <dlfcn.h>

#include "core/prompt.h"
#include "core/setting.h"
#include "devices/igc_signature.h"
#include "fake_recorder_script.h"
#include "options/connection_wizard.h"
#include "pump_until.h"

namespace {

class ConnectionWizard : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = Dir.filePath("drivers");
    QDir().mkpath(Folder);
    Driver = Folder + "/fake_recorder_full.so";
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_DRIVER_DIR "/fake_recorder_full.so"), Driver));
    TDeviceInterface::SetExtraDriverFolder(Folder);
    // Kept loaded, so the script outlives the wizard's own loads.
    Keep = ::dlopen(QFile::encodeName(Driver).constData(), RTLD_NOW);
    ASSERT_NE(Keep, nullptr);
    Old = SetCurrentPrompt(&Prompt);
    Downloads = Dir.filePath("flights");
    QDir().mkpath(Downloads);
    Settings.DevWiz = TDevWizSettings();
    Settings.DevWiz.Tasks = {2, 0};
    Settings.DevWiz.FlightFolders = Downloads;
  }
  void TearDown() override {
    SetCurrentPrompt(Old);
    ::dlclose(Keep);
    TDeviceInterface::SetExtraDriverFolder(QString());
  }
  void Script(const char* key, const QByteArray& value) { FakeDriverSet(Keep, key, value.constData()); }
  std::string Query(const char* key) { return FakeDriverGet(Keep, key); }

  QTemporaryDir Dir;
  QString Folder, Driver, Downloads;
  void* Keep = nullptr;
  TSettingValues Settings;
  TScriptedPrompt Prompt{{}, mrOk};
  IPrompt* Old = nullptr;
};

const QByteArray kSigned = "AFIL01460FLIGHT:1\r\nHFDTE120621\r\nB1000005053750N01547420EA0030000300\r\nG1234\r\n";
const QByteArray kUnsigned =
    "AFIL01460FLIGHT:1\r\nHFDTE120621\r\nHFPLTPILOT:GIVEN_FAMILY\r\nHFGIDGLIDERID:__NOTUSED__\r\n"
    "B1000005053750N01547420EA0030000300\r\n";

}  // namespace

TEST_F(ConnectionWizard, WithoutDriversNothingRuns) {
  TWizardDialog wizard(Settings, nullptr, 0, {});
  EXPECT_EQ(wizard.ComboDevices->count(), 0);
  EXPECT_EQ(wizard.ListTasks->count(), 0);
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageOne);
}

TEST_F(ConnectionWizard, DevicePageConnectsAndStartModeOneGoesBack) {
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
  ASSERT_TRUE(PumpUntil([&] { return !wizard.LabelDev->text().isEmpty(); }));
  EXPECT_EQ(wizard.LabelDev->text(), "Device: Fake Logger");
  EXPECT_EQ(wizard.LabelSn->text(), "Serial number: 4711");
  // The fake reads and writes waypoints and tasks apart (no DevGetCaps(3001)).
  QStringList offered;
  for (int i = 0; i < wizard.ListTasks->count(); ++i) offered << wizard.ListTasks->item(i)->text();
  EXPECT_EQ(offered, QStringList({"Download flights from device", "Download waypoints from device",
                                  "Upload waypoints to device", "Download tasks from device", "Upload tasks to device",
                                  "Upload flight declaration to device", "Reset device", "Shutdown device"}));
  EXPECT_EQ(wizard.ListTasks->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(wizard.BtnNext->text(), "&Next >");
}

TEST_F(ConnectionWizard, FlightDownloadSkipsDeclinedFilesAndSignsUnsignedOnes) {
  Script("caps.2001", "1");
  Script("caps.2000", "1");
  Script("DevReadFlightList",
         "file,flid,date,tkf,lnd,plt\r\na.igc,1,14.06.21,36000,43200,Jan\r\nb.igc,2,13.06.21,36000,40000,Jan\r\n"
         "c.igc,3,12.06.21,36000,41000,Eva\r\n");
  Script("flight.1", kSigned);
  Script("flight.3", kUnsigned);
  QFile existing(Downloads + "/b.igc");
  ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
  existing.write("mine");
  existing.close();
  Settings.DevWiz.OpenFlight = false;
  Settings.DevWiz.DelFlights = true;

  TWizardDialog wizard(Settings, nullptr, 0, ScanDrivers({Folder}));
  wizard.BtnNext->click();
  EXPECT_EQ(wizard.CurrentPage(), wizard.PageFlight);
  ASSERT_TRUE(PumpUntil([&] { return wizard.FlightList->topLevelItemCount() == 3; }));
  EXPECT_TRUE(wizard.CheckSecureMode->isVisibleTo(&wizard));
  EXPECT_EQ(wizard.FlightList->topLevelItem(0)->text(0), "a.igc");
  EXPECT_EQ(wizard.FlightList->topLevelItem(2)->text(5), "01:23:20");
  for (int i = 0; i < 3; ++i) wizard.FlightList->topLevelItem(i)->setSelected(true);

  Prompt.Push(mrNo);  // b.igc is kept
  wizard.BtnNext->click();
  ASSERT_TRUE(PumpUntil([&] { return wizard.CurrentPage() == wizard.PageDecl; }));
  // The unsigned file's header is on the declaration page.
  EXPECT_EQ(wizard.NameEdit->text(), "Given");
  EXPECT_EQ(wizard.SurnameEdit->text(), "Family");
  EXPECT_FALSE(wizard.EditReg->isEnabled());
  wizard.EditGlider->setText("LS8");
  Prompt.Push(mrOk);  // delete all flights
  wizard.BtnNext->click();
  ASSERT_TRUE(PumpUntil([&] { return wizard.LabelProgressMsg->text() == "Download completed."; }));
  ASSERT_TRUE(PumpUntil([&] { return Query("got.DevReadFlight").find("del_all_flights") != std::string::npos; }));
  EXPECT_EQ(Query("got.DevReadFlight"), "flid=1;file=" + Downloads.toStdString() + "/a.igc;secure=1\nflid=3;file=" +
                                            Downloads.toStdString() + "/c.igc;secure=1\ndel_all_flights\n");
  QFile b(Downloads + "/b.igc");
  ASSERT_TRUE(b.open(QIODevice::ReadOnly));
  EXPECT_EQ(b.readAll(), "mine");
  QFile a(Downloads + "/a.igc");
  ASSERT_TRUE(a.open(QIODevice::ReadOnly));
  EXPECT_EQ(a.readAll(), kSigned);
  QFile c(Downloads + "/c.igc");
  ASSERT_TRUE(c.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromLatin1(c.readAll()).split("\r\n", Qt::SkipEmptyParts);
  EXPECT_EQ(lines[0], "AXVO01460FLIGHT:1");
  EXPECT_TRUE(lines.contains("HFGTYGLIDERTYPE:LS8"));
  EXPECT_TRUE(lines.contains("HFPLTPILOT:Given.Family"));
  EXPECT_TRUE(HasSecurityRecord(lines));
  EXPECT_EQ(Prompt.Questions[1], "Do you really want to delete\rflights from device?");
}
