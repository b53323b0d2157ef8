// The handheld upload wizard run through its pages offscreen: to a folder on
// this computer, to a flight computer's drive with profiles, and to the
// handheld's folder with its running-program question.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/prompt.h"
#include "core/setting.h"
#include "options/mobile_wizard.h"
#include "file_bytes.h"
#include "pump_until.h"
#include "show_exposed.h"
#include "widgets/checked_combo_box.h"

namespace {

// A drive provider whose list each test fills before Open; RemovableDrives returns Drives as it
// stands at that moment.
class TDrives final : public IDriveProvider {
 public:
  std::vector<TDrive> Drives;
  std::vector<TDrive> RemovableDrives() const override { return Drives; }
};

// A failed ASSERT_TRUE inside this void helper ends only the helper, not the calling test, and the
// path is printed with the failure.
void Write(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(WriteBytes(path, bytes)) << path.toStdString(); }

QByteArray Read(const QString& path) { return ReadBytes(path); }

// A minimal profile with old waypoint and airspace paths; the flight-computer test checks that
// both entries are rewritten to the uploaded base name.
const QByteArray kProfile =
    "<CONFIG><SYSTEM><FILEWAYPOINTS>\\old.qzp</FILEWAYPOINTS><FILEAIRSPACE>\\old.qzb</FILEAIRSPACE></SYSTEM></CONFIG>";

class MobileWizard : public ::testing::Test {
 protected:
  // Resets the wizard settings and clears DesktopDest so no earlier destination preselects the
  // computer folder, then installs the scripted prompt and keeps the previous one for TearDown.
  void SetUp() override {
    Settings.MobWiz = TMobWizSettings();
    Settings.MobWiz.DesktopDest = QString();
    Old = SetCurrentPrompt(&Prompt);
  }
  void TearDown() override { SetCurrentPrompt(Old); }

  // Builds the wizard over the fake drives, sizes it so the region page can take a 200x150 pixel
  // rectangle, and shows it exposed so the widgets have real geometry before any click.
  std::unique_ptr<TPPcWizard> Open() {
    TPPcWizard::TSources sources;
    sources.Drives = &Drives;
    auto w = std::make_unique<TPPcWizard>(Settings, sources);
    w->resize(900, 700);
    ShowExposed(*w);
    return w;
  }

  // Through the options and destination pages onto the region page with a region drawn.
  void ToRegion(TPPcWizard& w) {
    w.BtnNext->click();
    ASSERT_EQ(w.CurrentPage(), w.PageDest);
    // Lets queued events of the destination page run before the base name is typed into it.
    PumpEventsOnce();
    w.ComboBase->setEditText("alps");
    w.BtnNext->click();
    // On failure, the error label shows why the destination page refused Next.
    ASSERT_EQ(w.CurrentPage(), w.PageRegion()) << w.LabelErrorDestFolder->text().toStdString();
    // 200x150 pixels is well above the 10-pixel minimum that the first test checks.
    ASSERT_TRUE(w.SetRegionFromPixels(QRect(100, 100, 200, 150)));
  }

  // Next to the upload page, then until the upload ends.
  QString Upload(TPPcWizard& w) {
    w.BtnNext->click();
    EXPECT_EQ(w.CurrentPage(), w.PageUpload);
    // The upload runs while events are pumped; the wait ends on "Completed." or on any text
    // starting with "Error", so callers can compare either outcome.
    PumpUntil([&] {
      const QString t = w.LabelProgressMsg->text();
      return t == "Completed." || t.startsWith("Error");
    });
    return w.LabelProgressMsg->text();
  }

  TSettingValues Settings;
  TDrives Drives;
  TScriptedPrompt Prompt{{}, mrOk};
  IPrompt* Old = nullptr;
  // Removed with the fixture; it holds the destination, drive and device trees of each test.
  QTemporaryDir Dir;
};

}  // namespace

// The wizard lives in an inner block so it is destroyed before the checks that follow: that its
// prepared files are gone and that its choices were kept in Settings.
TEST_F(MobileWizard, ToAComputerFolderWithHighDetailsKeptForNextTime) {
  const QString dest = Dir.filePath("desk");
  QDir().mkpath(dest);
  QString prepared;
  {
    auto w = Open();
    // The staging folder the wizard fills before copying; its path is kept so its removal can be
    // checked once the wizard is gone.
    prepared = w->PreparedFolder();
    EXPECT_TRUE(QFileInfo(prepared).isDir());
    w->CheckIso->setChecked(true);
    w->ComboTerrainDetails->setCurrentIndex(2);
    w->BtnNext->click();
    // Next stores the ISO tick and the detail level at index 2 in the first map-option word, and
    // its low three bits are then all set.
    EXPECT_EQ(Settings.MobWiz.MapOptions[0] & 7, 7);
    // No device and no drive: only the computer folder.
    PumpEventsOnce();
    EXPECT_TRUE(w->RadioDesktop->isChecked());
    EXPECT_FALSE(w->RadioPocket->isEnabled());
    EXPECT_FALSE(w->RadioBrisko->isEnabled());
    // The folder is typed on the destination page; Back followed by ToRegion passes through the
    // options page again, so this also shows the typed folder survives the round trip.
    w->ComboDestDesktop->setEditText(dest);
    w->BtnBack->click();
    ToRegion(*w);
    // A region under 10 pixels either way is refused and the old one stays.
    const auto region = w->Region();
    // 5 pixels wide is refused even though 80 high would pass; the false return leaves both the
    // wizard's region and the stored Rectangle as they were.
    EXPECT_FALSE(w->SetRegionFromPixels(QRect(10, 10, 5, 80)));
    EXPECT_EQ(w->Region(), region);
    EXPECT_EQ(Settings.MobWiz.Rectangle, region);
    // The estimate must show three KB parts and a total in MB with one decimal.
    EXPECT_TRUE(QRegularExpression("^Map: \\d+ KB, Airspace: \\d+ KB, Waypoints and tasks: \\d+ KB, Total \\d+\\.\\d MB$")
                    .match(w->LabelMemUse->text())
                    .hasMatch())
        << w->LabelMemUse->text().toStdString();
    EXPECT_EQ(Upload(*w), "Completed.");
    // After a successful upload, Next stays enabled and reads "Finished".
    EXPECT_TRUE(w->BtnNext->isEnabled());
    EXPECT_EQ(w->BtnNext->text(), "Finished");
    for (const char* ext : {".qzp", ".qzb", ".cit"}) EXPECT_TRUE(QFile::exists(dest + "/alps" + ext)) << ext;
    // The first comma-separated entry of Basename is the name just used.
    EXPECT_EQ(Settings.MobWiz.Basename.split(',').first(), "alps");
  }
  // Closing removed the prepared files; reopening shows the details chosen.
  EXPECT_FALSE(QFileInfo::exists(prepared));
  // Reopened over the same Settings object, so the ISO tick and the detail text come from what the
  // first wizard stored.
  auto again = Open();
  EXPECT_TRUE(again->CheckIso->isChecked());
  EXPECT_EQ(again->ComboTerrainDetails->currentText(), "High details");
}

// WizardProgress is called directly with no upload: the step picks the text, the checked radio
// picks "Uploading" or "Saving", and the position goes to the bar.
TEST_F(MobileWizard, ProgressTextsByStepAndDestination) {
  auto w = Open();
  struct TCase {
    bool device;
    int step;
    const char* text;
  };
  for (const TCase& c : {TCase{false, 4, "Saving map and elevation data ..."}, TCase{false, 5, "Saving airspace data ..."},
                         TCase{false, 6, "Saving waypoints and tasks ..."}, TCase{true, 4, "Uploading map and elevation data ..."},
                         TCase{true, 6, "Uploading waypoints and tasks ..."}, TCase{false, 7, ""}}) {
    // With no device present, RadioPocket is enabled by hand before being checked.
    w->RadioPocket->setEnabled(true);
    (c.device ? w->RadioPocket : w->RadioDesktop)->setChecked(true);
    w->WizardProgress(c.step, 40);
    EXPECT_EQ(w->LabelProgressMsg->text(), c.text) << c.step;
    // The bar takes the position in every case, including step 7, whose text is empty.
    EXPECT_EQ(w->ProgressBar->value(), 40);
  }
  w->RadioDesktop->setChecked(true);
  // A negative position gives the error text even at a saving step; step 8 gives "Completed.".
  w->WizardProgress(5, -3);
  EXPECT_EQ(w->LabelProgressMsg->text(), "Error saving files.");
  w->WizardProgress(8, 100);
  EXPECT_EQ(w->LabelProgressMsg->text(), "Completed.");
}

TEST_F(MobileWizard, FlightComputerDriveWithProfiles) {
  const QString drive = Dir.filePath("drive");
  // A drive is marked by its brisko.pel file; the second drive uses the upper-case name and has no
  // Settings folder, so it is listed but has no profiles.
  Write(drive + "/brisko.pel", "");
  Write(drive + "/Settings/anna.xml", kProfile);
  Write(drive + "/Settings/bert.xml", kProfile);
  const QString bare = Dir.filePath("bare");
  Write(bare + "/BRISKO.PEL", "");
  // FLY is listed second, the last entry, which is the one the wizard preselects.
  Drives.Drives = {{bare, "BARE"}, {drive, "FLY"}};
  auto w = Open();
  w->BtnNext->click();
  // The last drive is preselected with its profiles, none ticked.
  EXPECT_TRUE(w->RadioBrisko->isChecked());
  EXPECT_EQ(w->ComboBriskoDrive->currentIndex(), 1);
  ASSERT_EQ(w->ComboBriskoProfiles->Items(), QStringList({"anna.xml", "bert.xml"}));
  EXPECT_EQ(w->CheckAssignToAll->checkState(), Qt::Unchecked);
  // The tri-state box follows the profile ticks: both ticked gives Checked, one gives
  // PartiallyChecked, and a click ticks them all.
  w->CheckAssignToAll->click();
  EXPECT_TRUE(w->ComboBriskoProfiles->GetChecked(0));
  EXPECT_TRUE(w->ComboBriskoProfiles->GetChecked(1));
  EXPECT_EQ(w->CheckAssignToAll->checkState(), Qt::Checked);
  w->ComboBriskoProfiles->SetChecked(1, false);
  EXPECT_EQ(w->CheckAssignToAll->checkState(), Qt::PartiallyChecked);
  w->ComboBriskoProfiles->SetChecked(1, true);
  // The drive without a Settings folder has no profiles.
  w->ComboBriskoDrive->setCurrentIndex(0);
  EXPECT_TRUE(w->ComboBriskoProfiles->Items().isEmpty());
  // Coming back to index 1 reloads the profiles with no ticks, which is why the click below brings
  // the count back to 2.
  w->ComboBriskoDrive->setCurrentIndex(1);
  w->CheckAssignToAll->click();
  ASSERT_EQ(w->ComboBriskoProfiles->CheckedCount(), 2);
  w->RadioBrisko->setChecked(true);
  w->ComboBase->setEditText("alps");
  w->BtnNext->click();
  ASSERT_TRUE(w->SetRegionFromPixels(QRect(100, 100, 200, 150)));
  EXPECT_EQ(Upload(*w), "Completed.");
  // On the drive, airspace goes into "Airfields and Airspace" and no .cit file is written, neither
  // there nor in the prepared folder.
  EXPECT_TRUE(QFile::exists(drive + "/Airfields and Airspace/alps.qzb"));
  EXPECT_FALSE(QFile::exists(drive + "/Airfields and Airspace/alps.cit"));
  EXPECT_FALSE(QFile::exists(w->PreparedFolder() + "/mVolantis.cit"));
  for (const char* name : {"anna.xml", "bert.xml"}) {
    const QByteArray text = Read(drive + "/Settings/" + name);
    // Each ticked profile gets its airspace path rewritten in device form, and its waypoint path
    // rewritten to alps.qzp in the same folder.
    EXPECT_TRUE(text.contains("<FILEAIRSPACE>\\ResidentFlash\\Airfields and Airspace\\alps.qzb</FILEAIRSPACE>"));
    EXPECT_TRUE(text.contains("Airspace\\alps.qzp</FILEWAYPOINTS>"));
  }
}

TEST_F(MobileWizard, HandheldFolderRunningProgramAndMissingFolder) {
  const QString root = Dir.filePath("device");
  QDir().mkpath(root + "/Storage");
  // The device is a folder tree holding registry values; the program folder and file values let
  // the wizard find the executable under root.
  THandheldDevice device(root);
  ASSERT_TRUE(device.WriteValues({{THandheldDevice::kProgramKey, "ProgramFolder", QString("\\Program Files")},
                                  {THandheldDevice::kProgramKey, "ProgramFile", QString("mV.exe")}}));
  Write(root + "/Program Files/mV.exe", "exe");
  // HandheldFolder makes the handheld destination available, and UploadSetup makes the upload also
  // write the registry values checked at the end; LatLonFormat 1 shows up there as LatLonMask
  // "DDMMmmm".
  Settings.MobWiz.HandheldFolder = root;
  Settings.MobWiz.UploadSetup = true;
  Settings.LatLonFormat = 1;
  auto w = Open();
  w->BtnNext->click();
  // The device is detected while events run, so the test waits until its radio is enabled.
  ASSERT_TRUE(PumpUntil([&] { return w->RadioPocket->isEnabled(); }));
  w->ComboDestPocket->setEditText("\\Missing");
  w->RadioPocket->setChecked(true);
  // "\Missing" does not exist under root, so the wizard stays on the destination page and shows
  // the error.
  w->BtnNext->click();
  EXPECT_EQ(w->CurrentPage(), w->PageDest);
  EXPECT_EQ(w->LabelErrorDestFolder->text(), "Folder does not exist!");
  w->ComboDestPocket->setEditText("\\Storage");
  w->RadioPocket->setChecked(true);
  w->BtnNext->click();
  ASSERT_TRUE(w->SetRegionFromPixels(QRect(100, 100, 200, 150)));

  // The program holds its file: OK asks again, Cancel gives up.
  const int fd = ::open(QFile::encodeName(root + "/Program Files/mV.exe").constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  Prompt.Push(mrOk);
  Prompt.Push(mrCancel);
  EXPECT_EQ(Upload(*w), "Error connecting or uploading to device.");
  // The questions can be recorded after the label changes, so the test pumps until both are in.
  PumpUntil([&] { return Prompt.Questions.size() >= 2; });
  ASSERT_EQ(Prompt.Questions.size(), 2u);
  EXPECT_EQ(Prompt.Questions[0], "Volantis Mobile is running. Please close it to continue.");

  // Closed: Back and Next again copies and writes the registry.
  ::close(fd);
  w->BtnBack->click();
  EXPECT_EQ(Upload(*w), "Completed.");
  for (const char* ext : {".qzp", ".qzb", ".cit"}) EXPECT_TRUE(QFile::exists(root + "/Storage/mVolantis" + ext)) << ext;
  // Registry paths are written in device form, with backslashes under \Storage and the wizard's
  // fixed base name.
  EXPECT_EQ(device.ReadValue(THandheldDevice::kSystemKey, "FileWaypoints").toString(), "\\Storage\\mVolantis.qzp");
  EXPECT_EQ(device.ReadValue(THandheldDevice::kSystemKey, "FileTerrain").toString(), "\\Storage\\mVolantis.cit");
  EXPECT_EQ(device.ReadValue("HKEY_CURRENT_USER\\Software\\Pelmora\\mVolantis\\Units", "LatLonMask").toString(),
            "DDMMmmm");
  EXPECT_TRUE(device.ReadValue("HKEY_CURRENT_USER\\Software\\Pelmora\\mVolantis\\TaskOptions", "OzStart")
                  .toString()
                  .startsWith("ObsZone=-1,"));
  // AltClr is stored as a binary value of 200 bytes.
  EXPECT_EQ(device.ReadValue("HKEY_CURRENT_USER\\Software\\Pelmora\\mVolantis\\Map1", "AltClr").toByteArray().size(), 200);
}
