#include "core/process_utils.h"

#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

bool KillZombieProcesses(const QString& programName) {
  if (programName.isEmpty()) return false;
  const bool byPath = QDir::isAbsolutePath(programName);
  const pid_t self = getpid();
  const uid_t me = getuid();
  bool result = false;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& e : entries) {
    bool ok = false;
    const pid_t pid = static_cast<pid_t>(e.toLong(&ok));
    if (!ok || pid <= 0 || pid == self) continue;
    const QByteArray procDir = QByteArrayLiteral("/proc/") + e.toLatin1();
    struct stat st {};
    if (stat(procDir.constData(), &st) != 0 || st.st_uid != me) continue;  // other users' processes stay
    const QString exe = QFileInfo(QString::fromLatin1(procDir) + QStringLiteral("/exe")).symLinkTarget();
    if (exe.isEmpty()) continue;
    const bool match = byPath ? exe == QFileInfo(programName).absoluteFilePath()
                              : QFileInfo(exe).fileName().compare(programName, Qt::CaseInsensitive) == 0;
    if (!match) continue;
    result = kill(pid, SIGTERM) == 0;
  }
  return result;
}

#include <QSaveFile>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/image_utils.h"

bool PackCloudSymbols(const QString& symbolPath, const QString& packedPath) {
  QFile pdb(symbolPath);
  if (!pdb.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = pdb.readAll();
  pdb.close();
  QSaveFile out(packedPath);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(ZipListToStream({{QFileInfo(symbolPath).absoluteFilePath(), bytes}}));
  if (!out.commit()) return false;
  return QFile::remove(symbolPath);
}

bool UnpackCloudSymbols(const QString& symbolPath, const QString& packedPath) {
  if (QFile::exists(packedPath)) {
    try {
      QFile inf(packedPath);
      if (inf.open(QIODevice::ReadOnly)) {
        const TZipEntryList entries = UnzipStreamToList(inf.readAll());
        inf.close();
        QSaveFile out(symbolPath);
        if (!entries.empty() && out.open(QIODevice::WriteOnly)) {
          out.write(entries.front().Data);
          if (out.commit()) QFile::remove(packedPath);
        }
      }
    } catch (const EAppError&) {
      // A damaged archive leaves things as they are.
    }
  }
  return QFile::exists(symbolPath);
}

bool PackCloudSymbols() { return PackCloudSymbols(GetCloudPdbPath(), GetCloudInfPath()); }
bool UnpackCloudSymbols() { return UnpackCloudSymbols(GetCloudPdbPath(), GetCloudInfPath()); }

bool AppendNativeCrashStack(const QString& text, const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  const QByteArray block = "Native C++ exception:\n" + text.toUtf8() + '\n';
  return f.write(block) == block.size();
}
