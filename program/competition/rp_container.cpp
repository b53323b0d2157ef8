// The competition container (.qzcx): a zip archive holding the competition
// database, the task templates and the master waypoint and airspace files,
// and in an upload the pictures and flights the service asks for.
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <typeinfo>

#include "binding/rpost.h"
#include "binding/sqlite_database.h"
#include "competition/change_text.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/cd_entry.h"
#include "competition/data_utils.h"
#include "competition/file_kinds.h"
#include "competition/rp_db.h"
#include "competition/rp_diff.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/log_writer.h"
#include "core/save_file.h"
#include "planning/airspace_container.h"
#include "planning/airspace_qzb.h"
#include "planning/planning_settings.h"
#include "planning/route.h"
#include "planning/task.h"
#include "planning/wp_container.h"

namespace {

// Every message of this file goes to the same log, so one load or save can be followed from ENTER
// to EXIT in one place.
const QString LogFile = QStringLiteral("rp2.log");
void Log(const QString& text, std::initializer_list<QString> values = {}) { LogValues(LogFile, text, values); }

const QString DbEntry = QStringLiteral("contest.db");
const QString TasksEntry = QStringLiteral("tmptasks.meta");

// A database file of its own for one load or save: loads on two threads
// never share one, and it goes away afterwards.
struct TTempDb {
  // QTemporaryFile replaces the XXXXXX with a unique part when opened, so two loads on different
  // threads get different files.
  TTempDb() : file(QDir(QDir::tempPath()).filePath(QStringLiteral("volantis-contest-XXXXXX.db"))) {
    // Opening is what creates the file; it is closed again at once so the database code can open
    // it by path, while the QTemporaryFile object still removes it when this struct is destroyed.
    canWrite = file.open();
    path = file.fileName();
    file.close();
    // canWrite is logged as -1 or 0, matching the other boolean values this log records.
    Log(QStringLiteral("PrepareTempFile"),
        {QStringLiteral("tmpFile=") + path, QStringLiteral("canWrite=%1").arg(canWrite ? -1 : 0)});
  }
  QTemporaryFile file;
  QString path;
  bool canWrite = false;
};

// The record's name when it is a plain file name; empty for a name that
// leads elsewhere ("..", a folder, an absolute path, a drive).
QString PlainName(const QString& name) {
  // Surrounding spaces are ignored, so " x.qzp " yields "x.qzp", while " .. " yields empty.
  const QString n = name.trimmed();
  if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..")) return {};
  // Any separator or colon makes the whole name unusable rather than being stripped: "a/b.qzp",
  // "..\\x" and "C:x" all give empty, so a caller can never be steered into another folder.
  if (n.contains(QLatin1Char('/')) || n.contains(QLatin1Char('\\')) || n.contains(QLatin1Char(':'))) return {};
  return n;
}

// The local file of a path relative to the competition folder ("waypoint\\x.qzp"),
// or empty when it would lead out of it.
QString LocalFile(const QString& folder, const QString& relative) {
  if (folder.isEmpty()) return {};
  // Backslashes are turned into slashes before joining, then cleanPath folds "." and "..".
  // Example: folder "/c/comp", relative "waypoint\\x.qzp" gives "/c/comp/waypoint/x.qzp"; relative
  // "..\\..\\etc\\x" cleans to "/etc/x".
  const QString path = QDir::cleanPath(QDir(folder).filePath(QString(relative).replace(QLatin1Char('\\'), QLatin1Char('/'))));
  // The trailing slash makes the prefix test exact: "/c/comp2/x" does not start with "/c/comp/",
  // and an empty relative path, which cleans to "/c/comp" itself, is refused as well.
  const QString root = QDir::cleanPath(folder) + QLatin1Char('/');
  return path.startsWith(root) ? path : QString();
}

// Writes the bytes under the local path, creating its folder; failures are
// only logged, as the container still loads without the extracted copy.
void Extract(const QString& folder, const QString& localPath, const QByteArray& data) {
  // A path that LocalFile rejects is never written; only the log records it.
  const QString path = LocalFile(folder, localPath);
  if (path.isEmpty()) {
    Log(QStringLiteral("Extract refused"), {QStringLiteral("path=") + localPath});
    return;
  }
  // mkpath creates every missing parent folder, as in "waypoint" for the first master extracted
  // into a new competition folder.
  QDir().mkpath(QFileInfo(path).absolutePath());
  // QSaveFile writes to a temporary file and renames it over the target only on commit, so a
  // failed write leaves any earlier copy as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !CommitWhole(file))
    Log(QStringLiteral("Extract failed"), {QStringLiteral("path=") + path, QStringLiteral("err=") + file.errorString()});
}

QString Extension(const QString& fileName) {
  // QFileInfo::suffix takes the part after the last dot: "a.igc" gives ".igc", "x.tar.gz" gives
  // ".gz", and a name without a dot gives empty, so no lone dot is ever appended.
  const QString suffix = QFileInfo(fileName).suffix();
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
}

QString Now() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

}  // namespace

QString TRPDB::CompetitionFolder() const {
  // The folder is derived from the container path each time; with no container file set every
  // caller sees an empty folder, and LocalFile then refuses all paths.
  return FFileName.isEmpty() ? QString() : QFileInfo(FFileName).absolutePath();
}

namespace {

bool FindMaster(const TRPFiles& files, int32_t kind, const QString& entryName, QString& localPath) {
  const QString ext = FileKindExtension(kind);
  // The entry must end in the kind's extension; a kind without one can never be a master.
  if (ext.isEmpty() || !entryName.endsWith(ext, Qt::CaseInsensitive)) return false;
  const int slash = entryName.lastIndexOf(QLatin1Char('/'));
  // With no slash lastIndexOf gives -1, so mid(0) keeps the whole name. Example: "waypoint/17.qzp"
  // gives the stem "17" and the id 17.
  const QString stem = entryName.mid(slash + 1).chopped(ext.size());
  bool ok = false;
  const int64_t id = stem.toLongLong(&ok);
  // A stem that is not a whole number, such as "17a", means the entry is not a master file.
  if (!ok) return false;
  const auto it = files.find(id);
  // The record must exist, carry the same id in its header and have the kind's file-type text
  // (compared case-insensitively) as its Format; otherwise the entry is treated as an unknown
  // entry.
  if (it == files.end() || !it->second || it->second->Header.Id != id ||
      it->second->Format.compare(FileKindMimeType(kind), Qt::CaseInsensitive) != 0)
    return false;
  const QString name = PlainName(it->second->Name);
  if (name.isEmpty()) {
    Log(QStringLiteral("Master file name refused"), {QStringLiteral("name=") + it->second->Name});
    return false;
  }
  // The backslash separator is converted back to a slash by LocalFile when the path is later
  // resolved against the folder.
  localPath = FileKindSubfolder(kind) + QLatin1Char('\\') + name;
  return true;
}

}  // namespace

bool TRPDB::FindMasterWaypointEntry(const QString& entryName, QString& localPath) const {
  // The kind numbers 4, 2 and 3 are passed to the file-kind helpers, which give the extension,
  // type text and subfolder checked in FindMaster.
  return FindMaster(FFiles, 4, entryName, localPath);
}
bool TRPDB::FindMasterAirspaceEntry(const QString& entryName, QString& localPath) const {
  return FindMaster(FFiles, 2, entryName, localPath);
}
bool TRPDB::FindMasterOpenAirEntry(const QString& entryName, QString& localPath) const {
  return FindMaster(FFiles, 3, entryName, localPath);
}

bool TRPDB::LoadFromQZCX(QIODevice& stream, QString& errors, bool extract, const TContest* keep) {
  QElapsedTimer clock;
  clock.start();
  // The returned result stays false unless a database entry was read and loaded.
  Log(QStringLiteral("LoadFromQZCX ENTER"), {QStringLiteral("streamSize=%1").arg(stream.size())});
  bool result = false;
  TTempDb temp;
  // Every return after this point goes through exit(), so each ENTER line in the log is matched by
  // an EXIT line with the result and the elapsed milliseconds.
  const auto exit = [&] {
    Log(QStringLiteral("LoadFromQZCX EXIT"),
        {QStringLiteral("result=%1").arg(result ? -1 : 0), QStringLiteral("elapsed=%1").arg(clock.elapsed())});
    return result;
  };
  if (!temp.canWrite) {
    Log(QStringLiteral("Cant write to file"),
        {QStringLiteral("tmpFile=") + temp.path, QStringLiteral("lastOSErr=%1").arg(temp.file.error())});
    // Free and total space of the temporary volume are logged, as a full disk is one reason the
    // file cannot be created.
    const QStorageInfo volume(QDir::tempPath());
    Log(QStringLiteral("Disk space"), {QStringLiteral("tempFolder=") + QDir::tempPath(),
                                       QStringLiteral("avail=%1").arg(volume.bytesAvailable()),
                                       QStringLiteral("total=%1").arg(volume.bytesTotal())});
    errors += QStringLiteral("Cannot write the temporary database file\n");
    return exit();
  }
  // Entries of the previously read container are dropped first; GenerateMasterFiles later looks up
  // its master entries in FEntries, so they must come from this container only.
  FEntries.clear();
  try {
    // The read starts from the beginning whatever position the caller left the device at.
    stream.seek(0);
    // A container in memory or in a file is read where it lies, not copied:
    // with flights it is tens of megabytes.
    if (const auto* buffer = qobject_cast<const QBuffer*>(&stream))
      FEntries = UnzipStreamToList(buffer->data());
    else if (!stream.isSequential())
      FEntries = UnzipDeviceToList(stream);
    else
      FEntries = UnzipStreamToList(stream);
  } catch (const EAppError& e) {
    Log(QStringLiteral("Unzip FAILED"), {QStringLiteral("msg=") + e.Message()});
    errors += e.Message() + QLatin1Char('\n');
    return exit();
  }
  Log(QStringLiteral("Reading files"), {QStringLiteral("count=%1").arg(FEntries.size())});
  // The database entry is moved to the front because master entries are recognised through FFiles,
  // which only LoadFromDB fills; read after the database they can be matched. The search starts at
  // 1 because an entry already at 0 needs no move.
  for (size_t i = 1; i < FEntries.size(); ++i) {
    if (FEntries[i].Name.compare(DbEntry, Qt::CaseInsensitive) == 0) {
      std::swap(FEntries[0], FEntries[i]);
      break;
    }
  }
  const QString folder = CompetitionFolder();
  QString tasksMeta;
  bool tasksMetaSeen = false;
  // Entries are handled in list order, the database first; any entry that matches none of the
  // branches is kept in FEntries but otherwise ignored.
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const TZipEntry& entry = FEntries[i];
    Log(QStringLiteral("Reading entry"), {QStringLiteral("idx=%1").arg(i), QStringLiteral("name=") + entry.Name,
                                          QStringLiteral("size=%1").arg(entry.Data.size())});
    QString local;
    if (FindMasterWaypointEntry(entry.Name, local)) {
      Log(QStringLiteral("Loading master qzp"));
      LoadMasterWaypoints(entry.Data);
      FMasterWaypointData = entry.Data;
      FHasMasterWaypoints = true;
      if (extract) Extract(folder, local, entry.Data);
      // The task templates are applied only when the tasks entry came earlier in the list than the
      // master waypoint entry, since the text is taken from tasksMeta as seen so far.
      if (tasksMetaSeen) {
        TCCompRPost client(false, nullptr);
        int64_t version = 0;
        QString user, modified;
        if (client.ParseTempTasksMeta(tasksMeta, version, user, modified)) {
          FTempTasksVersion = version;
          // The task lines follow the "qzp" line.
          const int at = tasksMeta.indexOf(QStringLiteral("\nqzp"));
          const int start = at < 0 ? -1 : tasksMeta.indexOf(QLatin1Char('\n'), at + 1);
          FMasterTasksText = start < 0 ? QString() : tasksMeta.mid(start + 1);
          LoadMasterTaskText(FMasterTasksText);
        }
      }
    } else if (FindMasterAirspaceEntry(entry.Name, local)) {
      Log(QStringLiteral("Loading master qzb"));
      LoadMasterAirspace(entry.Data, QString());
      FMasterAirspaceData = entry.Data;
      FHasMasterAirspace = true;
      if (extract) Extract(folder, local, entry.Data);
    } else if (FindMasterOpenAirEntry(entry.Name, local)) {
      Log(QStringLiteral("Loading master openair"));
      // The service and the uploads take the master airspace as .qzb.
      if (LoadMasterAirspace(entry.Data, local)) {
        QByteArray qzb;
        if (SaveToQzbBytes(MasterAirspace(), qzb) > 0) FMasterAirspaceData = qzb;
        else Log(QStringLiteral("Master openair holds no airspace"), {QStringLiteral("path=") + local});
      }
      FHasMasterAirspace = true;
      if (extract) Extract(folder, local, entry.Data);
    } else if (entry.Name.compare(TasksEntry, Qt::CaseInsensitive) == 0) {
      // The tasks entry is only remembered here; it is used when the master waypoint entry is
      // reached.
      tasksMeta = QString::fromUtf8(entry.Data);
      tasksMetaSeen = true;
    } else if (entry.Name.compare(DbEntry, Qt::CaseInsensitive) == 0) {
      Log(QStringLiteral("Writing database"),
          {QStringLiteral("path=") + temp.path, QStringLiteral("srcSize=%1").arg(entry.Data.size())});
      {
        QFile file(temp.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(entry.Data) != entry.Data.size())
          Log(QStringLiteral("Write database EXCEPTION"),
              {QStringLiteral("msg=") + file.errorString(), QStringLiteral("path=") + temp.path});
        else
          Log(QStringLiteral("Database written"), {QStringLiteral("path=") + temp.path,
                                                   QStringLiteral("fileSize=%1").arg(file.size())});
      }
      TCSQLiteDatabase db(1);
      try {
        if (!db.LoadToMemoryFromFile(temp.path)) {
          Log(QStringLiteral("LoadToMemoryFromFile FAILED"), {QStringLiteral("elapsed=%1").arg(clock.elapsed())});
          errors += QStringLiteral("The competition database cannot be read\n");
          // A database that cannot be read adds to errors and leaves result false, but the
          // remaining entries are still read.
          continue;
        }
        Log(QStringLiteral("LoadFromDB BEGIN"));
        QString local;
        // The database's own error text is collected in local and added to errors only when
        // LoadFromDB fails.
        if (LoadFromDB(db, local, keep)) {
          Log(QStringLiteral("LoadFromDB OK"), {QStringLiteral("elapsed=%1").arg(clock.elapsed()),
                                                QStringLiteral("classes=%1").arg(ClassCount())});
          result = true;
          // On a reload that keeps a class the saved change texts are left as they were, so the
          // kept class's last saved state is not overwritten by the reload.
          if (!keep) {
            FSavedChangeText = DumpObjectText(QStringLiteral("competition"), *this, 0);
            for (const auto& c : FClasses) c->SavedChangeText = DumpObjectText(ClassChangeKey(*c), *c, 2);
          }
        } else {
          Log(QStringLiteral("LoadFromDB FAILED"),
              {QStringLiteral("errors=") + local, QStringLiteral("elapsed=%1").arg(clock.elapsed())});
          errors += local;
        }
      } catch (const std::exception& e) {
        Log(QStringLiteral("LoadFromQZCX EXCEPTION"),
            {QStringLiteral("class=") + QString::fromLatin1(typeid(e).name()), QStringLiteral("msg=") + QString::fromUtf8(e.what())});
        errors += QString::fromUtf8(e.what()) + QLatin1Char('\n');
      }
    }
  }
  return exit();
}

TRteContainer& TRPDB::MasterTasks() {
  // Going through MasterWaypoints makes sure both containers exist, as the task container is only
  // created together with the waypoints.
  MasterWaypoints();
  return *FMasterTasks;
}

TWpContainer& TRPDB::MasterWaypoints() {
  if (!FMasterWaypoints) {
    FMasterWaypoints = std::make_unique<TWpContainer>();
    // The task container is given the waypoint container it refers to, so the two are created as a
    // pair and live as long as each other.
    FMasterTasks = std::make_unique<TRteContainer>(FMasterWaypoints.get());
  }
  return *FMasterWaypoints;
}

TAirspaceContainer& TRPDB::MasterAirspace() {
  if (!FAirspace) FAirspace = std::make_unique<TAirspaceContainer>();
  return *FAirspace;
}

bool TRPDB::LoadMasterWaypoints(const QByteArray& data) {
  TWpContainer& points = MasterWaypoints();
  try {
    // The task templates outlive a new waypoint file: they name points by name.
    QStringList tasks;
    // The templates are saved as text before the points are cleared and loaded back afterwards, so
    // each template is attached to the points of the new file with the same names.
    points.SaveTasksToStrings(tasks, QString(), true);
    points.Clear();
    QBuffer in;
    in.setData(data);
    in.open(QIODevice::ReadOnly);
    // The same mode variable is passed by reference to both loads, so the waypoint load and the
    // task load use one duplicate setting.
    TDuplicateMode mode = dmAddAll;
    points.LoadFromStream(in, mode);
    points.UpdateHome();
    // Old templates are removed before the saved text is loaded back, so none appears twice.
    MasterTasks().Clear();
    points.LoadTasksFromStrings(tasks, mode);
    return true;
  } catch (const std::exception& e) {
    Log(QStringLiteral("Master qzp FAILED"), {QStringLiteral("msg=") + QString::fromUtf8(e.what())});
    return false;
  }
}

bool TRPDB::LoadMasterTaskText(const QString& text) {
  try {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    MasterTasks().Clear();
    TDuplicateMode mode = dmAddAll;
    MasterWaypoints().LoadTasksFromStrings(lines, mode);
    return true;
  } catch (const std::exception& e) {
    Log(QStringLiteral("Task templates FAILED"), {QStringLiteral("msg=") + QString::fromUtf8(e.what())});
    return false;
  }
}

bool TRPDB::LoadMasterAirspace(const QByteArray& data, const QString& openAirName) {
  TAirspaceContainer& airspace = MasterAirspace();
  try {
    airspace.Clear();
    // An empty OpenAir name means the data is .qzb; any other name makes it OpenAir text read
    // under that name.
    if (openAirName.isEmpty()) LoadQzbBytes(airspace, data);
    else airspace.LoadOpenAir(data, openAirName);
    // The styles from the planning settings are applied after each load.
    airspace.Styles = TAirspaceStyles(PlanningSettings().AirspaceStyles);
    airspace.MarkGliderSectors();
    return true;
  } catch (const std::exception& e) {
    Log(QStringLiteral("Master airspace FAILED"), {QStringLiteral("msg=") + QString::fromUtf8(e.what())});
    return false;
  }
}

bool TRPDB::ReloadKeepingClass(QIODevice& stream, QString& errors, TContest* contest) {
  // index starts at the list size, which stands for "not in the list"; it keeps that value when
  // contest is not one of the classes.
  size_t index = FClasses.size();
  std::unique_ptr<TContest> kept;
  for (size_t i = 0; i < FClasses.size(); ++i)
    if (FClasses[i].get() == contest) index = i;
  // The kept class is taken out of the list before it is cleared, so clearing does not destroy it
  // and pointers to it stay valid.
  if (index < FClasses.size()) kept = std::move(FClasses[index]);
  FClasses.clear();
  bool result = false;
  try {
    // The same object is passed as the class to keep, so LoadFromDB does not read that class
    // again.
    result = LoadFromQZCX(stream, errors, true, contest);
  } catch (const std::exception& e) {
    Log(QStringLiteral("ReloadKeepingClass EXCEPTION"), {QStringLiteral("msg=") + QString::fromUtf8(e.what())});
  }
  // The class goes back at its old position, limited to the new list size. Example: kept at index
  // 2 and the reload yields one class, it is inserted at index 1, the end. It is put back even
  // when the load failed or threw.
  if (kept) FClasses.insert(FClasses.begin() + static_cast<std::ptrdiff_t>(std::min(index, FClasses.size())),
                            std::move(kept));
  return result;
}

bool TRPDB::SaveToStream(QIODevice& out, QString& errors, bool singleFile, const TRPDiff* diff, int64_t classId,
                         bool masterData) {
  // These two file-type texts decide below which stored master bytes go into the container under a
  // file record.
  const QString waypointType = FileKindMimeType(4);
  const QString airspaceType = FileKindMimeType(2);
  Log(QStringLiteral("Saving qzcx file"));
  TTempDb temp;
  if (!temp.canWrite) {
    Log(QStringLiteral("Cant write to file"), {QStringLiteral("tmpFile=") + temp.path});
    errors += QStringLiteral("Cannot write the temporary database file\n");
    return false;
  }
  TCSQLiteDatabase db(1);
  // The database is built in memory and copied to the temporary file only once it is complete.
  if (!db.LoadFromFile(QStringLiteral(":memory:"))) {
    errors += QStringLiteral("Cannot open a database in memory\n");
    return false;
  }
  const QString folder = CompetitionFolder();
  Log(QStringLiteral("Generating master files"));
  // Files are generated before the database is written, so the records they create or mark as
  // changed are saved with it.
  GenerateMasterFiles(diff);
  Log(QStringLiteral("Saving database"));
  // Without the database the container holds only the first image or flight the difference list
  // names: a single-file upload sends the database only when local files changed.
  const bool withDb = !singleFile || HasLocalFileChanges();
  TZipEntryList list;
  if (withDb) {
    QString local;
    if (!SaveToDB(db, local, classId)) {
      Log(QStringLiteral("SaveToDB failed"), {QStringLiteral("err=") + local});
      errors += local;
      return false;
    }
    if (!db.CopyToFile(temp.path)) {
      Log(QStringLiteral("Cant copy database to file"));
      errors += QStringLiteral("Cannot write the temporary database file\n");
      return false;
    }
    if (!AddFileToZipList(temp.path, &list, DbEntry)) {
      errors += QStringLiteral("Cannot read the temporary database file\n");
      return false;
    }
    // The task templates are written only when both a master waypoint file and a master airspace
    // are present.
    if (FHasMasterWaypoints && FHasMasterAirspace) {
      TCCompRPost client(false, nullptr);
      list.push_back({TasksEntry, client.ComposeTempTasksMeta(FMasterTasksText, FTempTasksVersion, QStringLiteral("0"),
                                                              Now(), false).toUtf8()});
    }
    for (const auto& [id, file] : FFiles) {
      const int32_t kind = FileKindOfMimeType(file->Format);
      const QString entryName = FileKindSubfolder(kind) + QLatin1Char('/') + IdFileName(kind, id);
      // A record with a negative id was made here and one marked Changed was replaced here; both
      // are taken from the file in the competition folder under the record's plain name.
      if (id < 0 || file->Changed) {
        const QString name = PlainName(file->Name);
        const QString path = name.isEmpty() ? QString() : LocalFile(folder, FileKindSubfolder(kind) + QLatin1Char('/') + name);
        Log(QStringLiteral("Adding master file to qzcx"), {QStringLiteral("path=") + path, QStringLiteral("entry=") + entryName});
        if (path.isEmpty()) {
          Log(QStringLiteral("File name refused"), {QStringLiteral("name=") + file->Name});
        } else if (!QFileInfo::exists(path) || !AddFileToZipList(path, &list, entryName)) {
          Log(QStringLiteral("File does not exist"), {QStringLiteral("path=") + path});
        }
      } else if (masterData && file->SourceFileId == -16384) {
        Log(QStringLiteral("Inspecting"), {QStringLiteral("name=") + file->Name});
        if (file->Format.compare(waypointType, Qt::CaseInsensitive) == 0 && !FMasterWaypointData.isEmpty()) {
          Log(QStringLiteral("Adding master qzp to qzcx"));
          list.push_back({entryName, FMasterWaypointData});
        } else if (file->Format.compare(airspaceType, Qt::CaseInsensitive) == 0 && !FMasterAirspaceData.isEmpty()) {
          Log(QStringLiteral("Adding master qzb to qzcx"));
          list.push_back({entryName, FMasterAirspaceData});
        }
      }
    }
  }
  if (diff) {
    bool added = false;
    // In single-file mode the loop stops after the first image or flight that was actually added;
    // items that fail are skipped and the next one is tried.
    for (int i = 0; i < diff->Count() && !(singleFile && added); ++i) {
      const TRPDiff::TItem& item = diff->Item(i);
      if (item.Kind == 0) {
        Log(QStringLiteral("Adding image to file"), {QStringLiteral("id=%1").arg(item.Id)});
        const TTaskImage* image = FindTaskImage(item.Id);
        const QString path = image ? LocalFile(folder, image->FileName) : QString();
        if (!image || path.isEmpty()) {
          Log(QStringLiteral("File not found"), {QStringLiteral("id=%1").arg(item.Id)});
          continue;
        }
        QByteArray bytes;
        if (!ReadUploadFile(path, false, bytes)) continue;
        // Example: image id 42 with file name "pic.jpg" becomes the entry "task_images/42.jpg".
        list.push_back({QStringLiteral("task_images/%1%2").arg(item.Id).arg(Extension(image->FileName)), bytes});
        added = true;
      } else if (item.Kind == 1) {
        Log(QStringLiteral("Adding flight to file"), {QStringLiteral("id=%1").arg(item.Id)});
        const TContest* owner = nullptr;
        const TContestDay* day = nullptr;
        const TcdEntry* entry = FindFlightEntry(item.Id, owner, day);
        if (!entry) {
          Log(QStringLiteral("File not found"), {QStringLiteral("id=%1").arg(item.Id)});
          continue;
        }
        // The entry's flight file name is expanded by its day to the path that is read.
        const QString path = day->ExpandFlightFile(entry->GetFlightFile());
        QByteArray bytes;
        if (!ReadUploadFile(path, true, bytes)) continue;
        // Example: flight entry 1234 in class 7 read from "x.igc" becomes "flights/7/1234.igc".
        list.push_back({QStringLiteral("flights/%1/%2%3").arg(owner->Header.Id).arg(item.Id).arg(Extension(path)), bytes});
        added = true;
      }
      if (singleFile && added) Log(QStringLiteral("Single file upload mode, stop fetching"));
    }
  }
  // A container with no entry at all is not written, and the caller gets false.
  if (list.empty()) {
    errors += QStringLiteral("Nothing to write\n");
    return false;
  }
  // The fastest deflate: flights make up most of a container and compress
  // almost as well at that level.
  const QByteArray zip = ZipListToStream(list, 1);
  // True only when the whole zip was written to the device; a short write counts as a failure.
  return out.write(zip) == zip.size();
}

const TTaskImage* TRPDB::FindTaskImage(int64_t id) const {
  // Classes, days and images are searched in order and the first image with that id and a file
  // name wins.
  for (const auto& c : FClasses)
    for (int d = 0; d < c->Count(); ++d)
      if (const TContestDay* day = c->GetDay(d))
        for (const TTaskImage& image : day->GetTask().Images)
          if (image.Header.Id == id && !image.FileName.isEmpty()) return &image;
  return nullptr;
}

const TcdEntry* TRPDB::FindFlightEntry(int64_t id, const TContest*& owner, const TContestDay*& day) const {
  // owner and day are set only when an entry is found; on nullptr they keep whatever the caller
  // passed.
  for (const auto& c : FClasses)
    for (int d = 0; d < c->Count(); ++d) {
      const TContestDay* candidate = c->GetDay(d);
      for (int e = 0; candidate && e < candidate->Count(); ++e) {
        const TcdEntry* entry = candidate->GetEntry(e);
        // An entry with that id but no flight file is passed over, and the search goes on.
        if (!entry || entry->Header.Id != id || entry->GetFlightFile().isEmpty()) continue;
        owner = c.get();
        day = candidate;
        return entry;
      }
    }
  return nullptr;
}

bool TRPDB::ReadUploadFile(const QString& path, bool flight, QByteArray& bytes) const {
  Log(QStringLiteral("Fetching"), {QStringLiteral("path=") + path});
  // The folder check comes first, so a file outside the competition folder is never opened.
  if (!UploadableFile(path)) return false;
  QFile file(path);
  if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadOnly)) {
    Log(QStringLiteral("File not found"), {QStringLiteral("path=") + path});
    return false;
  }
  bytes = file.readAll();
  // Only a flight goes out as a flight: an IGC file opens with its A record.
  if (flight && !bytes.startsWith('A')) {
    Log(QStringLiteral("Not an IGC file, not uploaded"), {QStringLiteral("path=") + path});
    return false;
  }
  return true;
}

bool TRPDB::UploadableFile(const QString& path) const {
  const QString folder = CompetitionFolder();
  // The trailing slash makes "/c/comp2/x" not count as inside "/c/comp".
  const QString root = QDir::cleanPath(folder) + QLatin1Char('/');
  // A relative path is made absolute against the current directory and cleaned, so it can be
  // compared with the clean absolute paths in FChosenFiles.
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  // Without a competition folder only files the user chose can be uploaded.
  if (folder.isEmpty() || !clean.startsWith(root)) {
    if (!FChosenFiles.contains(clean)) {
      Log(QStringLiteral("Outside the competition folder, not uploaded"), {QStringLiteral("path=") + path});
      return false;
    }
  }
  return true;
}

bool TRPDB::SaveToFile(const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    Log(QStringLiteral("SaveToFile FAILED"), {QStringLiteral("path=") + path, QStringLiteral("err=") + file.errorString()});
    return false;
  }
  QString errors;
  // No difference list, the class id -16384 and masterData true write every class, every changed
  // file and the master data.
  if (!SaveToStream(file, errors, false, nullptr, -16384, true)) {
    Log(QStringLiteral("SaveToFile FAILED"), {QStringLiteral("path=") + path, QStringLiteral("err=") + errors + file.errorString()});
    // Cancelling discards the temporary file, so the file at the path stays as it was.
    file.cancelWriting();
    return false;
  }
  if (!CommitWhole(file)) {
    Log(QStringLiteral("SaveToFile FAILED"), {QStringLiteral("path=") + path, QStringLiteral("err=") + file.errorString()});
    return false;
  }
  return true;
}

void TRPDB::GenerateMasterFiles(const TRPDiff* diff) {
  // Without a difference list nothing is generated and the Changed flags are left as they are.
  if (!diff) return;
  // All Changed flags are cleared first, so afterwards only the files made in this call are
  // marked.
  for (auto& [id, file] : FFiles) file->Changed = false;
  const QString folder = CompetitionFolder();
  // n numbers the records made here: the first new one gets id -1, the next -2, and so on.
  int64_t n = 1;
  for (int i = 0; i < diff->Count(); ++i) {
    const TRPDiff::TItem& item = diff->Item(i);
    // Kinds 0 and 1 are images and flights, which SaveToStream handles; only file kinds are
    // generated here.
    if (item.Kind < 2) continue;
    const QString subfolder = FileKindSubfolder(item.Kind);
    // Example: kind subfolder "airspace" and id 17 give the prefix "airspace/17.", which matches
    // an entry such as "airspace/17.qzb" of the last container read.
    const QString prefix = QStringLiteral("%1/%2.").arg(subfolder).arg(item.Id);
    Log(QStringLiteral("Converting file"), {QStringLiteral("prefix=") + prefix});
    const auto entry = std::find_if(FEntries.begin(), FEntries.end(),
                                    [&](const TZipEntry& e) { return e.Name.startsWith(prefix, Qt::CaseInsensitive); });
    const auto source = FFiles.find(item.Id);
    if (entry == FEntries.end() || source == FFiles.end()) {
      Log(QStringLiteral("File not found"), {QStringLiteral("prefix=") + prefix});
      continue;
    }
    Log(QStringLiteral("Found file"));
    // The stored name is reduced to a plain name, given the kind's file name and checked again, so
    // the made name cannot leave the subfolder either.
    const QString name = PlainName(FileNameForKind(PlainName(source->second->Name), item.Kind));
    const QString path = name.isEmpty() ? QString() : LocalFile(folder, subfolder + QLatin1Char('/') + name);
    if (path.isEmpty()) {
      Log(QStringLiteral("File name refused"), {QStringLiteral("name=") + source->second->Name});
      continue;
    }
    Log(QStringLiteral("Converting to"), {QStringLiteral("path=") + path});
    QDir().mkpath(QFileInfo(path).absolutePath());
    bool written = false;
    const auto writeWhole = [&](const QByteArray& data) {
      Log(QStringLiteral("Saving to"), {QStringLiteral("path=") + path});
      QSaveFile out(path);
      return out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && CommitWhole(out);
    };
    if (item.Kind == 2) {
      // Kind 2 is written from the stored .qzb bytes rather than from the entry.
      written = writeWhole(FMasterAirspaceData);
    } else if (item.Kind == 3) {
      Log(QStringLiteral("Converting to openair"));
      std::unique_ptr<QBuffer> text;
      // A failed conversion writes nothing and creates no record.
      if (!QzbToOpenAirStream(entry->Data, text) || !text) continue;
      written = writeWhole(text->data());
    } else {
      const int code = FileKindToWpFileKind(item.Kind);
      // A kind with no waypoint file code is skipped.
      if (code == 0) {
        Log(QStringLiteral("Waypoint file type unknown"), {QStringLiteral("kind=%1").arg(item.Kind)});
        continue;
      }
      try {
        TWpContainer points;
        QBuffer in;
        in.setData(entry->Data);
        in.open(QIODevice::ReadOnly);
        TDuplicateMode mode = dmAddAll;
        points.LoadFromStream(in, mode);
        points.UpdateHome();
        Log(QStringLiteral("Saving to"), {QStringLiteral("path=") + path});
        points.SelectAll();
        // The converted points are written to the path in the kind's waypoint format.
        points.SaveToFile(path, code, false, false);
        written = true;
      } catch (const std::exception& e) {
        Log(QStringLiteral("Convert FAILED"), {QStringLiteral("msg=") + QString::fromUtf8(e.what())});
      }
    }
    // A record is created or updated only for a file that was actually written.
    if (!written) continue;
    bool isNew = false;
    std::unique_ptr<TRPFile> made;
    // When no record exists a new one comes back in made with isNew set; it is added under -n,
    // which then moves on to the next free id.
    TRPFile* record = FindOrAddFile(FileKindMimeType(item.Kind), FFiles, isNew, -n, item.Id, made);
    record->Name = name;
    record->Hash = HashOfFile(path);
    // Size and hash are taken from the written file, not from the entry data.
    record->Size = static_cast<int32_t>(QFileInfo(path).size());
    record->Active = false;
    record->Changed = true;
    if (isNew) {
      FFiles.emplace(-n, std::move(made));
      ++n;
    }
    Log(QStringLiteral("File in database"), {QStringLiteral("name=") + name, QStringLiteral("size=%1").arg(record->Size)});
  }
}
