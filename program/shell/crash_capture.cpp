/*
 * Records fatal signals in a report file. InstallCrashCapture stores the file name as text and as
 * a fixed byte buffer, then installs a single handler for segmentation, bus, illegal-instruction,
 * floating-point and abort signals. The handler appends the signal and a raw call stack, passes
 * the signal context to CloudCrashHandler, then restores the default action and raises the signal
 * again so the process still ends by it. Separately, exception lines go to error.log stamped with
 * the time and the sender, and GuardedDelivery turns anything thrown into one of those lines and a
 * false result.
 */
#include "shell/crash_capture.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QWidget>
#include <cstring>
#include <mutex>

#include "core/app_paths.h"
#include "core/log_writer.h"
#include "core/process_utils.h"

namespace {

std::mutex ReportLock;
QString ReportFile;
// The file name as bytes, ready for the signal handler (no allocation there).
char ReportPath[4096] = {0};
bool Installed = false;

void WriteAll(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

void OnFatalSignal(int sig, siginfo_t*, void* context) {
  // The file is reopened in append mode at each crash, so earlier reports are kept. If it cannot
  // be opened, the stack is skipped but CloudCrashHandler still runs.
  const int fd = ::open(ReportPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    char head[96];
    std::snprintf(head, sizeof head, "\r\nNative crash: signal %d (%s)\r\nCall stack:\r\n", sig, strsignal(sig));
    WriteAll(fd, head);
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, fd);
    ::close(fd);
  }
  // The library's share of the report, when its stack is involved.
  TCrashReportInfo report;
  report.HasCrashedThread = true;
  report.Context = context;
  report.ReportFileName = QString::fromLocal8Bit(ReportPath);
  bool handled = false;
  CloudCrashHandler(report, handled);
  // The default action ends the process with the signal.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

}  // namespace

// Writability of the logs directory is tested by creating and removing a probe file there. When
// that fails, the report goes to the temporary directory instead.
QString ChooseCrashReportFile() {
  const QString logs = GetLogsDir();
  QFile probe(logs + QStringLiteral("/dummy.log"));
  if (probe.open(QIODevice::WriteOnly)) {
    probe.close();
    probe.remove();
    return logs + QStringLiteral("/error.log");
  }
  return GetTempDir() + QStringLiteral("error.log");
}

void InstallCrashCapture(const QString& reportFile) {
  std::lock_guard<std::mutex> lock(ReportLock);
  ReportFile = reportFile;
  const QByteArray bytes = QFile::encodeName(reportFile);
  // Copying at most size − 1 bytes keeps the zero-initialised last byte as the terminator, so an
  // over-long name is cut short rather than left unterminated.
  std::strncpy(ReportPath, bytes.constData(), sizeof ReportPath - 1);
  // Later calls only change the report file; the handler is installed once.
  if (Installed) return;
  Installed = true;
  // backtrace loads its unwinder on first use: not inside the handler.
  void* warm[1];
  backtrace(warm, 1);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  // With SA_RESETHAND the action reverts to the default as the handler starts, so a second fault
  // inside the handler ends the process directly.
  action.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &action, nullptr);
}

QString CrashReportFile() {
  std::lock_guard<std::mutex> lock(ReportLock);
  return ReportFile;
}

QString CurrentStackReport() {
  void* frames[64];
  const int n = backtrace(frames, 64);
  char** symbols = backtrace_symbols(frames, n);
  QString text;
  for (int i = 0; i < n; ++i)
    text += QString::fromLocal8Bit(symbols ? symbols[i] : "?") + QStringLiteral("\r\n");
  std::free(symbols);
  return text;
}

QString ExceptionLogLine(const QObject* sender, const QString& message, const QDateTime& now) {
  QString who;
  if (const auto* w = qobject_cast<const QWidget*>(sender)) {
    const QWidget* parent = w->parentWidget();
    // A widget sender is named "parent.name", with "0" when it has no parent. Other objects give
    // their class name, and a null sender gives an empty name.
    who = (parent ? parent->objectName() : QStringLiteral("0")) + QLatin1Char('.') + w->objectName();
  } else if (sender) {
    who = QString::fromLatin1(sender->metaObject()->className());
  }
  return now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral(", ") + who + QStringLiteral(": ") +
         message;
}

// Any failure while logging is swallowed so the function keeps its noexcept promise.
void LogException(const QObject* sender, const QString& message) noexcept {
  try {
    AppendToLog(QStringLiteral("error.log"), ExceptionLogLine(sender, message, QDateTime::currentDateTime()));
  } catch (...) {
  }
}

bool GuardedDelivery(const QObject* receiver, const std::function<bool()>& deliver) noexcept {
  try {
    return deliver();
  } catch (const std::exception& e) {
    LogException(receiver, QString::fromUtf8(e.what()));
  } catch (...) {
    LogException(receiver, QStringLiteral("unknown error"));
  }
  return false;
}
