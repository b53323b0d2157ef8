// Platform helpers: ending stale instances of the program, the default
// printer, the text editor and opening texts with the desktop, and the
// cloud library's share of a crash report.
#pragma once

#include <QString>
#include <QStringList>

// Ends (SIGTERM) every process of the same user, other than the calling one,
// whose executable is programName: its full path when programName is
// absolute, else its file name compared without regard to case. Returns the
// result of the last termination; false when none was attempted.
bool KillZombieProcesses(const QString& programName);

// The cloud library's symbol file is kept packed between runs.
// Packs symbolPath into packedPath (one entry) and deletes the symbol file;
// false when there is none or on any error (the symbol file then stays).
bool PackCloudSymbols(const QString& symbolPath, const QString& packedPath);
// Extracts the first entry of packedPath to symbolPath and deletes the
// packed file; whether the symbol file exists afterwards.
bool UnpackCloudSymbols(const QString& symbolPath, const QString& packedPath);
// The same on the data folder's files.
bool PackCloudSymbols();
bool UnpackCloudSymbols();
// Appends "Native C++ exception:" and the text to the file (created when
// missing); true on success.
bool AppendNativeCrashStack(const QString& text, const QString& fileName);

// --- Platform

// True when the desktop names a default printer (PRINTER or LPDEST, the
// print system's own option files or its default destination); any error
// gives false.
bool HasDefaultPrinter();
// Whether a 32-bit program runs on a 64-bit system: the program is built for
// the system it runs on, so never.
constexpr bool IsWow64() noexcept { return false; }
// The first installed graphical text editor found on searchPaths (empty: the
// program search path): its folder and file name. With none, the system
// folder and "xdg-open", which opens the file with the desktop's editor.
void FindTextEditor(QString& folder, QString& program, const QStringList& searchPaths = {});
// Writes the text (UTF-8) to the plain file name in the private temporary
// folder, replacing it, and opens it with the desktop. Never raises; false
// when the name is not plain, the file could not be written or opened.
bool ShellOpenText(const QString& text, const QString& fileName);

// --- Crash data of the cloud library

// What the crash capture knows of a crash.
struct TCrashReportInfo {
  bool HasCrashedThread = false;
  QString CallStack;         // the report's own call-stack text
  void* Thread = nullptr;    // the crashed thread, as the capture names it
  void* Context = nullptr;   // the signal context (ucontext_t*), may be null
  QString ReportFileName;    // the crash-report file the capture writes
};

// The library file a call stack names when the library was involved.
QString CloudLibraryFileName();
// The cloud library's call stack of the calling thread, with the folder of
// the library's symbol file as symbol path; false when none came back.
bool GetCloudCrashStack(void* thread, void* context, QString& text);
// The handler the crash capture calls: when the report's stack names the
// cloud library and its symbols can be unpacked, the library's own stack is
// appended to the report file. handled is set in every case.
void CloudCrashHandler(const TCrashReportInfo& report, bool& handled);
