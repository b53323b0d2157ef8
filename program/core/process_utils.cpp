/*
 * Linux platform helpers built on /proc, CUPS files, lpstat, the desktop and QSaveFile. The cloud
 * library's symbol file is kept as a one-entry zip and restored only when a crash needs it. On a
 * crash, CloudCrashHandler checks the stack, unpacks the symbols, walks the library's stack from
 * the symbol folder and appends it to the report. Each write goes through a QSaveFile finished by
 * CommitWhole, and a source file is deleted only once its copy has been committed.
 */
#include "core/process_utils.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/save_file.h"
#include "binding/stack_walker.h"
#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/image_utils.h"

bool KillZombieProcesses(const QString& programName) {
  if (programName.isEmpty()) return false;
  // An absolute name is compared as a whole path; any other name is compared with the executable's
  // file name only, ignoring case, so "App" matches "/usr/bin/app".
  const bool byPath = QDir::isAbsolutePath(programName);
  const pid_t self = getpid();
  const uid_t me = getuid();
  bool result = false;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& e : entries) {
    bool ok = false;
    // Non-numeric entries such as "self" fail toLong and are skipped, and the caller's own pid is
    // never signalled.
    const pid_t pid = static_cast<pid_t>(e.toLong(&ok));
    if (!ok || pid <= 0 || pid == self) continue;
    const QByteArray procDir = QByteArrayLiteral("/proc/") + e.toLatin1();
    struct stat st {};
    // The owner of /proc/<pid> is the process's user.
    if (stat(procDir.constData(), &st) != 0 || st.st_uid != me) continue;  // other users' processes stay
    // The exe link reads as empty when it cannot be followed, for example for kernel threads, and
    // such entries are skipped.
    const QString exe = QFileInfo(QString::fromLatin1(procDir) + QStringLiteral("/exe")).symLinkTarget();
    if (exe.isEmpty()) continue;
    const bool match = byPath ? exe == QFileInfo(programName).absoluteFilePath()
                              : QFileInfo(exe).fileName().compare(programName, Qt::CaseInsensitive) == 0;
    if (!match) continue;
    // Each match overwrites result, so with two kills that succeed and a third that fails, the
    // function returns false.
    result = kill(pid, SIGTERM) == 0;
  }
  return result;
}

bool PackCloudSymbols(const QString& symbolPath, const QString& packedPath) {
  QFile pdb(symbolPath);
  if (!pdb.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = pdb.readAll();
  pdb.close();
  QSaveFile out(packedPath);
  if (!out.open(QIODevice::WriteOnly)) return false;
  // The entry is named after the absolute symbol path, but unpacking uses only the first entry's
  // data, not its name.
  out.write(ZipListToStream({{QFileInfo(symbolPath).absoluteFilePath(), bytes}}));
  if (!CommitWhole(out)) return false;
  // The symbol file is deleted only after the packed copy has been committed.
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
          // The packed file is removed only once the symbol file has been written in full.
          if (CommitWhole(out)) QFile::remove(packedPath);
        }
      }
    } catch (const EAppError&) {
      // A damaged archive leaves things as they are.
    }
  }
  // The result depends only on whether the file exists, so a symbol file that is already unpacked,
  // with no archive left, still gives true.
  return QFile::exists(symbolPath);
}

bool PackCloudSymbols() { return PackCloudSymbols(GetCloudPdbPath(), GetCloudInfPath()); }
bool UnpackCloudSymbols() { return UnpackCloudSymbols(GetCloudPdbPath(), GetCloudInfPath()); }

bool AppendNativeCrashStack(const QString& text, const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  // When the write comes up short, false is returned, but the part already appended stays in the
  // file.
  const QByteArray block = "Native C++ exception:\n" + text.toUtf8() + '\n';
  return f.write(block) == block.size();
}

// --- Platform

namespace {

// A "Default <name>" line in the print system's option file.
bool NamesDefaultPrinter(const QString& optionsFile) {
  QFile f(optionsFile);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  while (!f.atEnd()) {
    const QByteArray line = f.readLine().trimmed();
    // The length check demands a name after "Default ".
    if (line.startsWith("Default ") && line.size() > 8) return true;
  }
  return false;
}

// Graphical editors in the order they are proposed.
constexpr const char* TextEditors[] = {"gedit", "gnome-text-editor", "kate", "kwrite", "mousepad",
                                       "pluma", "xed",               "geany"};
constexpr int PrinterQueryTimeoutMs = 3000;

}  // namespace

bool HasDefaultPrinter() {
  for (const char* var : {"PRINTER", "LPDEST"})
    if (!qEnvironmentVariable(var).trimmed().isEmpty()) return true;
  // The user's option file is read before the system-wide one, and either one is enough.
  if (NamesDefaultPrinter(QDir::homePath() + QStringLiteral("/.cups/lpoptions")) ||
      NamesDefaultPrinter(QStringLiteral("/etc/cups/lpoptions")))
    return true;
  const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
  if (lpstat.isEmpty()) return false;
  QProcess query;
  query.start(lpstat, {QStringLiteral("-d")});
  // A hung lpstat is killed after 3000 ms, and the second wait lets it finish before the object is
  // destroyed.
  if (!query.waitForFinished(PrinterQueryTimeoutMs)) {
    query.kill();
    query.waitForFinished();
    return false;
  }
  // "system default destination: name"; "no system default destination" else.
  return query.exitCode() == 0 && query.readAllStandardOutput().contains("system default destination:");
}

void FindTextEditor(QString& folder, QString& program, const QStringList& searchPaths) {
  // The order of TextEditors decides which editor wins: kate is preferred to geany when both are
  // installed.
  for (const char* name : TextEditors) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name), searchPaths);
    if (found.isEmpty()) continue;
    const QFileInfo info(found);
    folder = info.absolutePath();
    program = info.fileName();
    return;
  }
  folder = GetSystemDir();
  program = QStringLiteral("xdg-open");
}

bool ShellOpenText(const QString& text, const QString& fileName) {
  // A private folder: a predictable name in the shared temporary folder
  // could be planted by another user.
  bool ready = false;
  const QString path = PrepareTempFile(ready, fileName);
  if (!ready) return false;
  QSaveFile out(path);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(text.toUtf8());
  if (!CommitWhole(out)) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// --- Crash data of the cloud library

QString CloudLibraryFileName() { return QStringLiteral("libcloud.so"); }

bool GetCloudCrashStack(void* thread, void* context, QString& text) {
  QString symbolFolder = QFileInfo(GetCloudPdbPath()).absolutePath();
  QString stack;
  TStackWalker walker;
  if (!walker.GetCallstack(symbolFolder, thread, context, stack) || stack.isEmpty()) return false;
  text = stack;
  return true;
}

void CloudCrashHandler(const TCrashReportInfo& report, bool& handled) {
  // handled is set before any early return, so every path reports the crash as handled.
  handled = true;
  if (!report.HasCrashedThread) return;
  if (!report.CallStack.toLower().contains(CloudLibraryFileName())) return;
  // The walker looks for symbols in the symbol file's folder, so they must be unpacked before the
  // stack is walked.
  if (!UnpackCloudSymbols()) return;
  QString stack;
  if (GetCloudCrashStack(report.Thread, report.Context, stack) && !report.ReportFileName.isEmpty())
    AppendNativeCrashStack(stack, report.ReportFileName);
}
