// The handheld upload: flight-computer drives and their profiles, the
// handheld's folder and registry file, the running-program check, and the
// upload worker's steps to each destination.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

#include "devices/handheld_upload.h"
#include "file_bytes.h"
#include "wait_until.h"

namespace {

// ASSERT_TRUE here returns only from this helper. The calling test goes on with the failure
// recorded.
void Write(const QString& path, const QByteArray& bytes) { ASSERT_TRUE(WriteBytes(path, bytes)) << path.toStdString(); }

QByteArray Read(const QString& path) { return ReadBytes(path); }

// A profile with both FILEWAYPOINTS and FILEAIRSPACE, so a test can see that an update changes one
// and leaves the rest.
const QByteArray kProfile =
    "<?xml version=\"1.0\"?>\n<HEADER><V>1</V></HEADER>\n<CONFIG><UNITS/><SYSTEM><FILEWAYPOINTS>\\old.qzp"
    "</FILEWAYPOINTS><LANG>en</LANG><FILEAIRSPACE>\\old.qzb</FILEAIRSPACE></SYSTEM></CONFIG>\n";

// Collects the worker's reports and waits for the end of an upload.
struct TReports {
  std::mutex Lock;
  std::vector<std::pair<int, int>> Items;
  void Add(int step, int code) {
    std::lock_guard lock(Lock);
    Items.emplace_back(step, code);
  }
  bool Has(int step, int code) {
    std::lock_guard lock(Lock);
    return std::find(Items.begin(), Items.end(), std::make_pair(step, code)) != Items.end();
  }
  // An upload counts as ended once any report has step 8 or a code below -1.
  bool Ended() {
    std::lock_guard lock(Lock);
    // -1 only acknowledges a state request.
    return std::any_of(Items.begin(), Items.end(), [](auto& i) { return i.first == 8 || i.second < -1; });
  }
  // Clearing before a restart keeps an earlier end report from satisfying Ended at once.
  void Clear() {
    std::lock_guard lock(Lock);
    Items.clear();
  }
};

// Prepared files as the wizard leaves them in its temporary folder.
void Prepare(const QString& folder) {
  Write(folder + "/mVolantis.qzp", "waypoints");
  Write(folder + "/mVolantis.qzb", "airspace");
  Write(folder + "/mVolantis.cit", "map");
}

}  // namespace

// The marker file is found in either case, while a folder without it is not a drive. Profiles are
// the settings files ending in .xml in any case, including unreadable ones, and other files are
// left out.
TEST(BriskoDrives, MarkerProfilesAndTheirUpdate) {
  QTemporaryDir dir;
  const QString plain = dir.filePath("plain"), bare = dir.filePath("bare"), full = dir.filePath("full");
  Write(plain + "/readme.txt", "x");
  Write(bare + "/brisko.pel", "");
  Write(full + "/BRISKO.PEL", "");
  Write(full + "/settings/anna.xml", kProfile);
  Write(full + "/settings/bert.XML", kProfile);
  Write(full + "/settings/broken.xml", "<CONFIG><SYSTEM>");
  Write(full + "/settings/notes.txt", "x");
  const auto drives = FindBriskoDrives({plain, bare, full});
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].Root, bare);
  EXPECT_TRUE(drives[0].Profiles.isEmpty());
  EXPECT_EQ(drives[1].Profiles, QStringList({"anna.xml", "bert.XML", "broken.xml"}));

  // Airspace into two profiles: FILEAIRSPACE changes, FILEWAYPOINTS and the
  // rest stay; a broken or missing profile is skipped.
  EXPECT_EQ(UpdateBriskoProfiles(full, {"anna.xml", "bert.XML", "broken.xml", "gone.xml"}, "alps", ".qzb"), 2);
  for (const char* name : {"/settings/anna.xml", "/settings/bert.XML"}) {
    const QByteArray text = Read(full + name);
    // FILEAIRSPACE becomes a fixed handheld path built from the base name and extension.
    EXPECT_TRUE(text.contains("<FILEAIRSPACE>\\ResidentFlash\\Airfields and Airspace\\alps.qzb</FILEAIRSPACE>"))
        << text.constData();
    EXPECT_TRUE(text.contains("<FILEWAYPOINTS>\\old.qzp</FILEWAYPOINTS>"));
    EXPECT_TRUE(text.contains("<HEADER>"));
    EXPECT_TRUE(text.contains("<LANG>en</LANG>"));
  }
  // The skipped profile is left byte for byte.
  EXPECT_EQ(Read(full + "/settings/broken.xml"), "<CONFIG><SYSTEM>");
}

TEST(HandheldDevice, FoldersRegistryAndTheRunningProgram) {
  QTemporaryDir dir;
  // A device with no root folder does not answer, has no folders, and its program check gives -3.
  const THandheldDevice none(dir.filePath("absent"));
  EXPECT_FALSE(none.Answers());
  EXPECT_FALSE(none.FolderExists("\\My Documents"));
  EXPECT_EQ(none.CheckProgramNotRunning(), -3);

  const QString root = dir.filePath("device");
  QDir().mkpath(root + "/My Documents/Maps");
  const THandheldDevice device(root);
  // Backslash paths map to folders under the root, and a trailing backslash is accepted.
  EXPECT_TRUE(device.FolderExists("\\My Documents\\Maps\\"));
  EXPECT_FALSE(device.FolderExists("\\Nowhere"));
  // ".." parts cannot climb above the root, so the path resolves inside it.
  EXPECT_EQ(device.LocalPath("\\..\\..\\etc"), QDir(root).filePath("etc"));
  EXPECT_EQ(device.SubFolders("\\"), QStringList({"My Documents"}));

  ASSERT_TRUE(device.WriteValues({{"HKEY_CURRENT_USER\\Software\\A", "Text", QString("d:x")},
                                  {"HKEY_CURRENT_USER\\Software\\A", "Real", 2.5},
                                  {"HKEY_CURRENT_USER\\Software\\B", "Bytes", QByteArray("\x01\xff", 2)}}));
  // Key and value names match regardless of case, so this overwrites "Text" written above.
  ASSERT_TRUE(device.WriteValues({{"hkey_current_user\\software\\a", "text", QString("new")}}));
  EXPECT_EQ(device.ReadValue("HKEY_CURRENT_USER\\Software\\A", "Text").toString(), "new");
  EXPECT_EQ(device.ReadValue("HKEY_CURRENT_USER\\Software\\A", "Real").toDouble(), 2.5);
  EXPECT_EQ(device.ReadValue("HKEY_CURRENT_USER\\Software\\B", "Bytes").toByteArray(), QByteArray("\x01\xff", 2));

  // The program counts as running while its file is locked.
  EXPECT_EQ(device.CheckProgramNotRunning(), 0);
  ASSERT_TRUE(device.WriteValues({{THandheldDevice::kProgramKey, "ProgramFolder", QString("\\Program Files\\mV")},
                                  {THandheldDevice::kProgramKey, "ProgramFile", QString("mV.exe")}}));
  EXPECT_EQ(device.CheckProgramNotRunning(), 0);  // no such file yet
  Write(root + "/Program Files/mV/mV.exe", "exe");
  const int fd = ::open(QFile::encodeName(root + "/Program Files/mV/mV.exe").constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  // An exclusive flock on the program file makes the check answer -100, and closing the descriptor
  // releases it.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(device.CheckProgramNotRunning(), -100);
  ::close(fd);
  EXPECT_EQ(device.CheckProgramNotRunning(), 0);
}

TEST(HandheldUploader, CopiesToEachDestination) {
  QTemporaryDir dir;
  const QString source = dir.filePath("prepared");
  Prepare(source);

  {  // A computer folder: three files, each step reported done.
    TReports reports;
    // A default device, since only the destination folder is written to.
    THandheldUploader worker(THandheldDevice(), [&](int s, int c) { reports.Add(s, c); });
    THandheldJob job;
    job.SourceFolder = source;
    job.DestinationFolder = dir.filePath("desk");
    job.BaseName = "alps";
    QDir().mkpath(job.DestinationFolder);
    // Every upload here sets state 0, hands over the job, then requests 3.
    worker.RequestState(0);
    worker.SetJob(job);
    worker.RequestState(3);
    ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); }));
    // Steps 6, 5 and 4 each report 99, and the copies take BaseName with the prepared extensions.
    EXPECT_TRUE(reports.Has(8, 100));
    for (int step : {6, 5, 4}) EXPECT_TRUE(reports.Has(step, 99)) << step;
    EXPECT_EQ(Read(dir.filePath("desk/alps.qzp")), "waypoints");
    EXPECT_EQ(Read(dir.filePath("desk/alps.qzb")), "airspace");
    EXPECT_EQ(Read(dir.filePath("desk/alps.cit")), "map");
  }
  {  // A drive: no map; the chosen profiles follow the copied files.
    const QString drive = dir.filePath("drive");
    Write(drive + "/Settings/anna.xml", kProfile);
    Write(drive + "/Settings/bert.xml", kProfile);
    TReports reports;
    THandheldUploader worker(THandheldDevice(), [&](int s, int c) { reports.Add(s, c); });
    THandheldJob job;
    job.Kind = THandheldJob::kBriskoDrive;
    job.SourceFolder = source;
    job.DestinationFolder = drive;
    job.Profiles = {"anna.xml"};
    job.UploadWpTsk = false;
    worker.RequestState(0);
    worker.SetJob(job);
    worker.RequestState(3);
    ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); }));
    EXPECT_TRUE(reports.Has(8, 100));
    EXPECT_TRUE(QFile::exists(drive + "/Airfields and Airspace/mVolantis.qzb"));
    EXPECT_FALSE(QFile::exists(drive + "/Airfields and Airspace/mVolantis.qzp"));
    EXPECT_FALSE(QFile::exists(drive + "/Airfields and Airspace/mVolantis.cit"));
    EXPECT_TRUE(Read(drive + "/Settings/anna.xml").contains("Airspace\\mVolantis.qzb</FILEAIRSPACE>"));
    EXPECT_FALSE(Read(drive + "/Settings/bert.xml").contains("ResidentFlash"));
  }
}

TEST(HandheldUploader, HandheldRegistryRunningProgramAndFailures) {
  QTemporaryDir dir;
  const QString source = dir.filePath("prepared");
  Prepare(source);
  const QString root = dir.filePath("device");
  QDir().mkpath(root);
  THandheldDevice device(root);
  ASSERT_TRUE(device.WriteValues({{THandheldDevice::kProgramKey, "ProgramFolder", QString("\\Program Files")},
                                  {THandheldDevice::kProgramKey, "ProgramFile", QString("mV.exe")}}));
  Write(root + "/Program Files/mV.exe", "exe");
  const int fd = ::open(QFile::encodeName(root + "/Program Files/mV.exe").constData(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The lock is held across the first start so the program check fails.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);

  TReports reports;
  THandheldUploader worker(device, [&](int s, int c) { reports.Add(s, c); });
  THandheldJob job;
  job.Kind = THandheldJob::kHandheld;
  job.SourceFolder = source;
  job.UploadSetup = true;
  job.Setup = {{"HKEY_CURRENT_USER\\Software\\Pelmora\\mVolantis\\Units", "LatLonMask", QString("DDMMSS")}};
  worker.RequestState(0);
  worker.SetJob(job);
  worker.RequestState(3);
  ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); }));
  // Step 3 reports the program check's -100, and the upload never finishes.
  EXPECT_TRUE(reports.Has(3, -100));
  EXPECT_FALSE(reports.Has(8, 100));

  // The program closed: the same start goes through.
  ::close(fd);
  reports.Clear();
  worker.RequestState(3);
  ASSERT_TRUE(WaitUntil([&] { return reports.Has(8, 100) || reports.Ended(); }));
  EXPECT_TRUE(reports.Has(8, 100));
  EXPECT_EQ(Read(root + "/My Documents/mVolantis/mVolantis.qzp"), "waypoints");
  // The system key points to the copied files in the handheld's backslash form, and the Setup
  // values are written as given.
  EXPECT_EQ(device.ReadValue(THandheldDevice::kSystemKey, "FileWaypoints").toString(),
            "\\My Documents\\mVolantis\\mVolantis.qzp");
  EXPECT_EQ(device.ReadValue(THandheldDevice::kSystemKey, "FileAirspace").toString(),
            "\\My Documents\\mVolantis\\mVolantis.qzb");
  EXPECT_EQ(device.ReadValue(THandheldDevice::kSystemKey, "FileTerrain").toString(),
            "\\My Documents\\mVolantis\\mVolantis.cit");
  EXPECT_EQ(device.ReadValue("HKEY_CURRENT_USER\\Software\\Pelmora\\mVolantis\\Units", "LatLonMask").toString(),
            "DDMMSS");

  // A missing prepared file stops the upload at its step; the device gone
  // stops it at the start.
  QFile::remove(source + "/mVolantis.qzb");
  reports.Clear();
  worker.RequestState(3);
  ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); }));
  // The missing airspace file fails step 5 with -2, and step 4 then never reports 0.
  EXPECT_TRUE(reports.Has(5, -2));
  EXPECT_FALSE(reports.Has(4, 0));
  // Without its root the device no longer answers, and step 3 reports -3, as the check does for an
  // absent device.
  QDir(root).removeRecursively();
  reports.Clear();
  worker.RequestState(3);
  ASSERT_TRUE(WaitUntil([&] { return reports.Ended(); }));
  EXPECT_TRUE(reports.Has(3, -3));
}
