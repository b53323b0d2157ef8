// Copying prepared map, airspace and waypoint files to the handheld edition:
// a folder on this computer, the handheld (a mounted folder holding its
// files and a registry file) or a flight computer attached as a removable
// drive, whose pilot profiles are pointed at the copied files.
//
// The upload worker runs on its own thread. Its state is set through
// RequestState, which waits (without a message loop) until the worker is
// idle; progress goes out through a callback called on the worker thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

// A flight computer on a removable drive: its root and its profile files
// (file names in <root>/Settings).
struct TBriskoDrive {
  QString Root;
  QStringList Profiles;
};

// The removable roots carrying the marker file (any case); profiles from
// their "Settings" folder (any case), sorted.
std::vector<TBriskoDrive> FindBriskoDrives(const QStringList& removableRoots);

// Where the device loads a copied file from.
QString BriskoDevicePath(const QString& baseName, const QString& extension);

// Points the chosen profiles at a copied file: FILEAIRSPACE for ".qzb",
// FILEWAYPOINTS for ".qzp", under CONFIG/SYSTEM; the rest of each document
// is kept. A profile that is missing, unreadable, lacks an element or cannot
// be saved is skipped with a log line. Returns the number updated.
int UpdateBriskoProfiles(const QString& root, const QStringList& profiles, const QString& baseName,
                         const QString& extension);

// The handheld edition's device: a mounted folder. Paths on the device keep
// its own form ("\" separators from the device root). Its registry is the
// INI file "Registry.ini" at the root, one section per key path.
class THandheldDevice {
 public:
  explicit THandheldDevice(QString root = QString()) : FRoot(std::move(root)) {}
  const QString& Root() const noexcept { return FRoot; }
  // The device answers when its folder exists.
  bool Answers() const;
  // The local path of a device path.
  QString LocalPath(const QString& devicePath) const;
  bool FolderExists(const QString& devicePath) const;
  bool MakeFolder(const QString& devicePath) const;
  // The device folders below a device folder, sorted.
  QStringList SubFolders(const QString& devicePath) const;
  QString RegistryFile() const;
  QVariant ReadValue(const QString& keyPath, const QString& name) const;
  // Writes one value (text, double or bytes); false when the file could
  // not be written (the old one then stays).
  bool WriteValues(const std::vector<std::tuple<QString, QString, QVariant>>& values) const;
  // 0 when the handheld program is not running, -100 while another process
  // holds a lock on its program file, -3 without a device.
  int CheckProgramNotRunning() const;

  static constexpr const char* kProgramKey = "HKEY_LOCAL_MACHINE\\Software\\Pelmora\\mVolantis";
  static constexpr const char* kSystemKey = "HKEY_CURRENT_USER\\Software\\Pelmora\\mVolantis\\System";
  static constexpr const char* kDocumentsFolder = "\\My Documents\\";

 private:
  QString FRoot;
};

// One value the settings upload writes: key path, name, value.
using THandheldValue = std::tuple<QString, QString, QVariant>;

// What one upload copies and where.
struct THandheldJob {
  enum TKind { kComputerFolder = 0, kHandheld = 1, kBriskoDrive = 2 };
  TKind Kind = kComputerFolder;
  QString SourceFolder;       // holds mVolantis.qzp, .qzb, .cit
  QString DestinationFolder;  // computer or drive folder; on the handheld a device path
  QString BaseName = QStringLiteral("mVolantis");
  QStringList Profiles;       // drive: the chosen profiles
  bool UploadWpTsk = true;
  bool UploadAirspace = true;
  bool UploadMap = true;      // map options not 0
  bool UploadSetup = false;
  std::vector<THandheldValue> Setup;  // written to the handheld with UploadSetup
};

// The upload worker. Steps reported: 3 start, 6 waypoints, 5 airspace,
// 4 map, 7 settings, 8 done (code 100). Codes: 0-99 progress, -1 state
// request seen, -2 copy failed, -3 device lost or file error, -100 the
// handheld program is running.
class THandheldUploader {
 public:
  using TProgress = std::function<void(int step, int code)>;
  THandheldUploader(THandheldDevice device, TProgress progress);
  ~THandheldUploader();
  THandheldUploader(const THandheldUploader&) = delete;
  THandheldUploader& operator=(const THandheldUploader&) = delete;

  // Sets the job for the next start (worker idle: after RequestState(0)).
  void SetJob(THandheldJob job);
  // Asks the worker to stop what it does, waits until it is idle (or has
  // ended), then sets the state: 0 idle, 2 reset, 3 start an upload.
  void RequestState(int state);
  int State() const noexcept { return FState.load(); }

 private:
  void Run();
  void Step();
  bool CopyOne(int step, const QString& extension, const char* registryName);
  void Post(int step, int code) {
    if (FProgress) FProgress(step, code);
  }

  THandheldDevice FDevice;
  TProgress FProgress;
  THandheldJob FJob;
  std::atomic<int> FState{0};
  int FStep = 0;
  bool FEnded = false;
  bool FStop = false;
  std::mutex FLock;
  std::condition_variable FWake, FIdle;
  std::thread FThread;
};
