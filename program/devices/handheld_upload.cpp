/*
 * Finds flight computers on removable drives and rewrites their XML profiles, reads and writes the
 * handheld's INI-style registry, and copies the prepared waypoint, airspace and map files on a
 * worker thread. The worker's Run loop waits for a nonzero state, treats 1 as a stop it
 * acknowledges with code -1, and hands other states to Step, which runs one stage and advances the
 * state by compare-and-swap. RequestState and Run share FState, FStep and FEnded under FLock. Each
 * stage copies the job under the lock, and CopyOne picks the target from the job's kind.
 */
#include "devices/handheld_upload.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <tinyxml2.h>
#include <unistd.h>

#include "core/log_writer.h"
#include "core/save_file.h"

namespace {

const QString kLog = QStringLiteral("mobile.log");

// The entry of a folder whose name matches ignoring case; empty when none.
QString FindIgnoringCase(const QString& folder, const QString& name, QDir::Filters filters) {
  // Hidden and system entries count too, so a marker or folder with those attributes is still
  // found; the first match in listing order wins.
  for (const QString& entry : QDir(folder).entryList(filters | QDir::Hidden | QDir::System))
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  return {};
}

// Returns e itself when it has the name, else the first later sibling that does; null when none
// does.
tinyxml2::XMLElement* Sibling(tinyxml2::XMLElement* e, const char* name) {
  while (e && std::strcmp(e->Name(), name) != 0) e = e->NextSiblingElement();
  return e;
}

// Registry file: "[key path]" sections of "name=value" lines. Doubles are
// written as "d:<value>", bytes as "b:<hex>", texts as they are.
using TSections = std::vector<std::pair<QString, std::vector<std::pair<QString, QString>>>>;

// A file that cannot be opened reads as no sections. Lines before the first section, and lines
// whose '=' is missing or first, are dropped and do not survive a rewrite by WriteValues.
TSections ReadRegistry(const QString& path) {
  TSections sections;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return sections;
  QTextStream in(&file);
  in.setEncoding(QStringConverter::Utf8);
  while (!in.atEnd()) {
    const QString line = in.readLine();
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      sections.push_back({line.mid(1, line.size() - 2), {}});
    } else if (const qsizetype eq = line.indexOf(u'='); eq > 0 && !sections.empty()) {
      sections.back().second.emplace_back(line.left(eq), line.mid(eq + 1));
    }
  }
  return sections;
}

// Examples: 1.5 becomes "d:1.5" (17 significant digits keep a double exact), the bytes 0x01 0xAB
// become "b:01ab", and the text "C:\maps" becomes "s:C:\maps" because its second character is ':'.
// Line breaks are removed so a value stays on its line.
QString EncodeValue(const QVariant& v) {
  if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
    return QStringLiteral("d:") + QString::number(v.toDouble(), 'g', 17);
  if (v.typeId() == QMetaType::QByteArray) return QStringLiteral("b:") + QString::fromLatin1(v.toByteArray().toHex());
  // Texts that look like a typed value keep their form behind "s:".
  const QString text = v.toString().remove(u'\n').remove(u'\r');
  return text.size() > 1 && text[1] == u':' ? QStringLiteral("s:") + text : text;
}

// Reverses EncodeValue by prefix; any other text comes back unchanged as a text.
QVariant DecodeValue(const QString& text) {
  if (text.startsWith(QLatin1String("d:"))) return text.mid(2).toDouble();
  if (text.startsWith(QLatin1String("b:"))) return QByteArray::fromHex(text.mid(2).toLatin1());
  if (text.startsWith(QLatin1String("s:"))) return text.mid(2);
  return text;
}

}  // namespace

// --- Flight-computer drives ---------------------------------------------------

std::vector<TBriskoDrive> FindBriskoDrives(const QStringList& removableRoots) {
  std::vector<TBriskoDrive> drives;
  for (const QString& root : removableRoots) {
    // A root counts when it holds the marker as a file or a folder; a root without a Settings
    // folder still counts, with no profiles.
    if (FindIgnoringCase(root, QStringLiteral("BRISKO.PEL"), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
            .isEmpty())
      continue;
    TBriskoDrive drive{root, {}};
    const QString settings = FindIgnoringCase(root, QStringLiteral("Settings"), QDir::Dirs | QDir::NoDotAndDotDot);
    if (!settings.isEmpty())
      for (const QString& file : QDir(QDir(root).filePath(settings)).entryList(QDir::Files, QDir::Name))
        if (file.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) drive.Profiles << file;
    drives.push_back(std::move(drive));
  }
  return drives;
}

QString BriskoDevicePath(const QString& baseName, const QString& extension) {
  return QStringLiteral("\\ResidentFlash\\Airfields and Airspace\\") + baseName + extension;
}

int UpdateBriskoProfiles(const QString& root, const QStringList& profiles, const QString& baseName,
                         const QString& extension) {
  // Any extension other than ".qzb", in any case, sets the waypoint element.
  const char* element = extension.compare(QLatin1String(".qzb"), Qt::CaseInsensitive) == 0 ? "FILEAIRSPACE"
                                                                                            : "FILEWAYPOINTS";
  const QString settings = FindIgnoringCase(root, QStringLiteral("Settings"), QDir::Dirs | QDir::NoDotAndDotDot);
  int updated = 0;
  for (const QString& profile : profiles) {
    const QString path = QDir(QDir(root).filePath(settings)).filePath(profile);
    QFile in(path);
    // Without a Settings folder every chosen profile is skipped with this log line.
    if (settings.isEmpty() || !in.open(QIODevice::ReadOnly)) {
      WriteLog(kLog, QStringLiteral("Profile %1 skipped: not found").arg(path));
      continue;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    tinyxml2::XMLDocument doc;  // expands no entities beyond the five of XML
    if (doc.Parse(bytes.constData(), size_t(bytes.size())) != tinyxml2::XML_SUCCESS) {
      WriteLog(kLog, QStringLiteral("Profile %1 skipped: %2").arg(path, QString::fromUtf8(doc.ErrorStr())));
      continue;
    }
    // The first CONFIG among the top-level elements is searched, then SYSTEM among its children,
    // then the element among SYSTEM's children.
    tinyxml2::XMLElement* config = Sibling(doc.FirstChildElement(), "CONFIG");
    tinyxml2::XMLElement* system = config ? Sibling(config->FirstChildElement(), "SYSTEM") : nullptr;
    tinyxml2::XMLElement* target = system ? Sibling(system->FirstChildElement(), element) : nullptr;
    if (!target) {
      WriteLog(kLog, QStringLiteral("Profile %1 skipped: no CONFIG/SYSTEM/%2").arg(path, QLatin1String(element)));
      continue;
    }
    target->SetText(BriskoDevicePath(baseName, extension).toUtf8().constData());
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    QSaveFile out(path);
    // CStrSize counts the terminating null, which must not reach the file.
    const QByteArray text(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    // The write goes through QSaveFile, so the profile is replaced only when the save is
    // committed.
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !CommitWhole(out)) {
      WriteLog(kLog, QStringLiteral("Profile %1 skipped: %2").arg(path, out.errorString()));
      continue;
    }
    ++updated;
  }
  return updated;
}

// --- The handheld -------------------------------------------------------------

bool THandheldDevice::Answers() const { return !FRoot.isEmpty() && QFileInfo(FRoot).isDir(); }

QString THandheldDevice::LocalPath(const QString& devicePath) const {
  QString rel = devicePath;
  rel.replace(u'\\', u'/');
  // No device path leads out of the device's folder.
  const QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
  QStringList kept;
  for (const QString& p : parts)
    if (p != QLatin1String(".") && p != QLatin1String("..")) kept << p;
  return kept.isEmpty() ? FRoot : QDir(FRoot).filePath(kept.join(u'/'));
}

bool THandheldDevice::FolderExists(const QString& devicePath) const {
  return Answers() && QFileInfo(LocalPath(devicePath)).isDir();
}

bool THandheldDevice::MakeFolder(const QString& devicePath) const {
  // mkpath also creates missing parent folders and succeeds when the folder already exists.
  return Answers() && QDir().mkpath(LocalPath(devicePath));
}

QStringList THandheldDevice::SubFolders(const QString& devicePath) const {
  if (!Answers()) return {};
  return QDir(LocalPath(devicePath)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
}

QString THandheldDevice::RegistryFile() const { return QDir(FRoot).filePath(QStringLiteral("Registry.ini")); }

QVariant THandheldDevice::ReadValue(const QString& keyPath, const QString& name) const {
  for (const auto& [key, values] : ReadRegistry(RegistryFile()))
    if (key.compare(keyPath, Qt::CaseInsensitive) == 0)
      for (const auto& [n, v] : values)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return DecodeValue(v);
  return {};
}

bool THandheldDevice::WriteValues(const std::vector<THandheldValue>& values) const {
  if (!Answers()) return false;
  // The whole file is read, changed in memory and written again; sections and names keep their
  // order and stored case, and new ones go at the end.
  TSections sections = ReadRegistry(RegistryFile());
  for (const THandheldValue& v : values) {
    const QString& keyPath = std::get<0>(v);
    const QString& name = std::get<1>(v);
    const QVariant& value = std::get<2>(v);
    auto section = std::find_if(sections.begin(), sections.end(), [&](const auto& s) {
      return s.first.compare(keyPath, Qt::CaseInsensitive) == 0;
    });
    if (section == sections.end()) section = sections.insert(sections.end(), {keyPath, {}});
    auto entry = std::find_if(section->second.begin(), section->second.end(), [&](const auto& e) {
      return e.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (entry == section->second.end())
      section->second.emplace_back(name, EncodeValue(value));
    else
      entry->second = EncodeValue(value);
  }
  QString text;
  for (const auto& [key, entries] : sections) {
    text += u'[' + key + QStringLiteral("]\n");
    for (const auto& [n, v] : entries) text += n + u'=' + v + u'\n';
  }
  QSaveFile file(RegistryFile());
  const QByteArray bytes = text.toUtf8();
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && CommitWhole(file);
}

int THandheldDevice::CheckProgramNotRunning() const {
  if (!Answers()) return -3;
  const QString folder = ReadValue(QLatin1String(kProgramKey), QStringLiteral("ProgramFolder")).toString();
  const QString file = ReadValue(QLatin1String(kProgramKey), QStringLiteral("ProgramFile")).toString();
  QString devicePath = folder;
  // Example: folder "\Program Files\mV" and file "mV.exe" give "\Program Files\mV\mV.exe"; a
  // folder already ending in a backslash gets none added.
  if (!devicePath.endsWith(u'\\') && !file.isEmpty()) devicePath += u'\\';
  devicePath += file;
  // Both values missing gives an empty path, and a lone character names no file; either counts as
  // not running.
  if (devicePath.size() <= 1) return 0;
  // The running program holds a lock on its own file.
  const QByteArray local = QFile::encodeName(LocalPath(devicePath));
  const int fd = ::open(local.constData(), O_RDWR | O_CLOEXEC);
  // A missing program file counts as not running; any other open failure is reported like a
  // running program.
  if (fd < 0) return errno == ENOENT ? 0 : -100;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  // A lock this process got is only a probe and is released at once.
  if (free) ::flock(fd, LOCK_UN);
  ::close(fd);
  return free ? 0 : -100;
}

// --- The upload worker --------------------------------------------------------

THandheldUploader::THandheldUploader(THandheldDevice device, TProgress progress)
    : FDevice(std::move(device)), FProgress(std::move(progress)) {
  FThread = std::thread([this] { Run(); });
}

THandheldUploader::~THandheldUploader() {
  {
    std::lock_guard lock(FLock);
    FStop = true;
    // State 1 stops a running upload at its next compare-and-swap; FStop then makes Run leave its
    // loop.
    FState = 1;
  }
  FWake.notify_all();
  FThread.join();
}

void THandheldUploader::SetJob(THandheldJob job) {
  std::lock_guard lock(FLock);
  FJob = std::move(job);
}

void THandheldUploader::RequestState(int state) {
  std::unique_lock lock(FLock);
  FState = 1;
  FWake.notify_all();
  // Setting 1 first makes Run post (step, -1) even from idle, so every call reports once; the wait
  // holds until the state is back at 0.
  FIdle.wait(lock, [this] { return FState.load() == 0 || FEnded; });
  // The new state is set only after the wait, so a start never overlaps the previous stage.
  FState = state;
  FWake.notify_all();
}

void THandheldUploader::Run() {
  std::unique_lock lock(FLock);
  for (;;) {
    FWake.wait(lock, [this] { return FStop || FState.load() != 0; });
    if (FStop) break;
    try {
      // Steps copy files: the lock is free meanwhile, and RequestState
      // waits for the step to end.
      const int state = FState.load();
      if (state == 1) {
        FState = 0;
        lock.unlock();
        Post(FStep, -1);
        lock.lock();
      } else if (state == 2) {
        // State 2 only returns to idle and posts nothing.
        FState = 0;
      } else {
        lock.unlock();
        Step();
        lock.lock();
      }
    } catch (const std::exception& e) {
      if (!lock.owns_lock()) lock.lock();
      WriteLog(kLog, QStringLiteral("Upload worker ended: %1").arg(QString::fromUtf8(e.what())));
      FEnded = true;
      FIdle.notify_all();
      break;
    }
    // A stage that left a nonzero state lets the wait pass at once, so an upload runs its stages
    // back to back.
    if (FState.load() == 0) {
      FStep = 0;
      FIdle.notify_all();
    }
  }
  FEnded = true;
  FIdle.notify_all();
}

// One state of an upload: 3 → 6 → 5 → 4 → 7 → 8 → 0; a failure drops to 0.
// A state request (1) that arrives meanwhile wins over the next state.
void THandheldUploader::Step() {
  THandheldJob job;
  {
    std::lock_guard lock(FLock);
    job = FJob;
  }
  // The compare-and-swap keeps that rule: when the state changed meanwhile, next does nothing.
  const auto next = [this](int from, int to) {
    int expected = from;
    FState.compare_exchange_strong(expected, to);
  };
  const int state = FState.load();
  // A handheld that no longer answers ends any stage with code -3.
  if (job.Kind == THandheldJob::kHandheld && !FDevice.Answers()) {
    Post(state, -3);
    next(state, 0);
    return;
  }
  switch (state) {
    case 3: {
      FStep = 3;
      if (job.Kind == THandheldJob::kHandheld) {
        if (const int running = FDevice.CheckProgramNotRunning(); running < 0) {
          Post(3, running);
          next(3, 0);
          return;
        }
        if (job.DestinationFolder.isEmpty()) {
          std::lock_guard lock(FLock);
          // Written into FJob rather than the local copy, so later stages, which copy the job
          // afresh, use "\My Documents\mVolantis\".
          FJob.DestinationFolder = QLatin1String(THandheldDevice::kDocumentsFolder) + QStringLiteral("mVolantis\\");
        }
      }
      next(3, 6);
      return;
    }
    case 6:
      FStep = 6;
      if (job.UploadWpTsk && !CopyOne(6, QStringLiteral(".qzp"), "FileWaypoints")) return next(6, 0);
      return next(6, 5);
    case 5:
      FStep = 5;
      if (job.UploadAirspace && !CopyOne(5, QStringLiteral(".qzb"), "FileAirspace")) return next(5, 0);
      return next(5, 4);
    case 4:
      FStep = 4;
      // A flight-computer drive gets no map file; the stage passes straight on.
      if (job.UploadMap && job.Kind != THandheldJob::kBriskoDrive && !CopyOne(4, QStringLiteral(".cit"), "FileTerrain"))
        return next(4, 0);
      return next(4, 7);
    case 7:
      FStep = 7;
      Post(7, 0);
      // Code 0 is posted for this stage whether or not settings are written; only the handheld
      // takes them.
      if (job.Kind == THandheldJob::kHandheld && job.UploadSetup && !FDevice.WriteValues(job.Setup)) {
        Post(7, -3);
        return next(7, 0);
      }
      return next(7, 8);
    case 8:
      FStep = 8;
      Post(8, 100);
      return next(8, 0);
    default:
      next(state, 0);
      return;
  }
}

bool THandheldUploader::CopyOne(int step, const QString& extension, const char* registryName) {
  THandheldJob job;
  {
    std::lock_guard lock(FLock);
    job = FJob;
  }
  // The source name is always mVolantis plus the extension; BaseName names only the target.
  const QString source = QDir(job.SourceFolder).filePath(QStringLiteral("mVolantis") + extension);
  QString target;
  QString devicePath;
  switch (job.Kind) {
    case THandheldJob::kHandheld: {
      devicePath = job.DestinationFolder;
      if (!devicePath.endsWith(u'\\')) devicePath += u'\\';
      devicePath += job.BaseName + extension;
      // A folder that cannot be made shows up below as a failed copy.
      FDevice.MakeFolder(job.DestinationFolder);
      target = FDevice.LocalPath(devicePath);
      break;
    }
    case THandheldJob::kBriskoDrive:
      target = QDir(job.DestinationFolder)
                   .filePath(QStringLiteral("Airfields and Airspace/") + job.BaseName + extension);
      QDir().mkpath(QFileInfo(target).absolutePath());
      break;
    default: target = QDir(job.DestinationFolder).filePath(job.BaseName + extension); break;
  }
  Post(step, 0);
  // Copy through a temporary file: what was there stays when the copy fails.
  bool copied = false;
  {
    QFile in(source);
    QSaveFile out(target);
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
      // At least 1 keeps the division defined for an empty file. Example: a 3 MiB handheld copy in
      // 1 MiB chunks posts 33, 66 and then 98, the cap.
      const qint64 total = std::max<qint64>(1, in.size());
      qint64 done = 0;
      copied = true;
      while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty read before the end counts as a failed copy.
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
          copied = false;
          break;
        }
        done += chunk.size();
        if (job.Kind == THandheldJob::kHandheld) Post(step, int(std::min<qint64>(98, done * 100 / total)));
      }
      copied = copied && in.error() == QFile::NoError && CommitWhole(out);
    }
  }
  if (!copied) {
    WriteLog(kLog, QStringLiteral("Copying %1 to %2 failed").arg(source, target));
    // On the handheld a failure is -2 while the device still answers and -3 once it is gone; other
    // destinations always get -3.
    Post(step, job.Kind == THandheldJob::kHandheld ? (FDevice.Answers() ? -2 : -3) : -3);
    return false;
  }
  if (job.Kind == THandheldJob::kHandheld) {
    // A handheld copy counts only when the registry value named for this stage is set to the
    // device path; it returns without posting 99.
    if (!FDevice.Answers() ||
        !FDevice.WriteValues({{QLatin1String(THandheldDevice::kSystemKey), QLatin1String(registryName), devicePath}})) {
      Post(step, -3);
      return false;
    }
    return true;
  }
  // Only airspace and waypoint files are pointed at; a drive never copies the map, as stage 4
  // skips it there.
  if (job.Kind == THandheldJob::kBriskoDrive && extension != QLatin1String(".cit"))
    UpdateBriskoProfiles(job.DestinationFolder, job.Profiles, job.BaseName, extension);
  Post(step, 99);
  return true;
}
