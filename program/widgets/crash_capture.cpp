#include "widgets/crash_capture.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cerrno>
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

// The stacks of other threads: the collector names one thread in
// StackTarget and signals it; the thread's handler claims the request by
// turning the id negative (so a late answer to a request given up cannot
// write into the next one), fills StackFrames and sets StackReady.
std::mutex StackCollectLock;
std::atomic<pid_t> StackTarget{0};
std::atomic<int> StackReady{0};
void* StackFrames[64];
int StackCount = 0;
// Set when a handler claimed a request and never finished: its buffer may
// still be written, so no further thread is asked.
bool StackCollectBroken = false;

pid_t CurrentThreadId() noexcept { return static_cast<pid_t>(::syscall(SYS_gettid)); }
int StackRequestSignal() noexcept { return SIGRTMIN + 5; }

void OnStackRequest(int, siginfo_t*, void*) {
  const int savedErrno = errno;
  const pid_t me = CurrentThreadId();
  pid_t expected = me;
  if (StackTarget.compare_exchange_strong(expected, -me)) {
    StackCount = backtrace(StackFrames, 64);
    StackReady.store(1, std::memory_order_release);
  }
  errno = savedErrno;
}

void InstallStackRequestHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  void* warm[1];
  backtrace(warm, 1);
  struct sigaction action {};
  action.sa_sigaction = OnStackRequest;
  // Interrupted system calls go on where they can.
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(StackRequestSignal(), &action, nullptr);
}

QString ThreadName(pid_t tid) {
  QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
  if (!comm.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

QString FramesText(void* const* frames, int count) {
  char** symbols = backtrace_symbols(frames, count);
  QString text;
  for (int i = 0; i < count; ++i)
    text += QString::fromLocal8Bit(symbols ? symbols[i] : "?") + QStringLiteral("\r\n");
  std::free(symbols);
  return text;
}

bool WaitForStack(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (StackReady.load(std::memory_order_acquire) == 0) {
    if (timer.elapsed() >= ms) return false;
    QThread::usleep(200);
  }
  return true;
}

// The stack of thread tid, or a note why there is none.
QString AskThread(pid_t tid, int answerMs) {
  StackReady.store(0);
  StackCount = 0;
  StackTarget.store(tid, std::memory_order_release);
  if (::syscall(SYS_tgkill, ::getpid(), tid, StackRequestSignal()) != 0) {
    StackTarget.store(0);
    return QStringLiteral("ended\r\n");
  }
  if (!WaitForStack(answerMs)) {
    pid_t expected = tid;
    // Not claimed yet: withdraw the request.
    if (StackTarget.compare_exchange_strong(expected, 0)) return QStringLiteral("no answer\r\n");
    // Claimed: the handler is writing; give it time to finish.
    if (!WaitForStack(1000)) {
      StackCollectBroken = true;
      return QStringLiteral("no answer\r\n");
    }
  }
  const QString text = FramesText(StackFrames, StackCount);
  StackTarget.store(0);
  return text;
}

}  // namespace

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
  std::strncpy(ReportPath, bytes.constData(), sizeof ReportPath - 1);
  if (Installed) return;
  Installed = true;
  // backtrace loads its unwinder on first use: not inside the handler.
  void* warm[1];
  backtrace(warm, 1);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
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
  return FramesText(frames, backtrace(frames, 64));
}

QString AllThreadsStackReport(int answerMs, int totalMs) {
  std::lock_guard<std::mutex> lock(StackCollectLock);
  InstallStackRequestHandler();
  const pid_t self = CurrentThreadId();
  const auto head = [](pid_t tid) {
    return QStringLiteral("Thread %1 \"%2\"").arg(tid).arg(ThreadName(tid));
  };
  QString report = head(self) + QStringLiteral(" (current):\r\n") + CurrentStackReport();
  QList<pid_t> others;
  for (const QString& entry : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const pid_t tid = static_cast<pid_t>(entry.toInt(&ok));
    if (ok && tid != self) others << tid;
  }
  std::sort(others.begin(), others.end());
  QElapsedTimer timer;
  timer.start();
  for (const pid_t tid : others) {
    report += QStringLiteral("\r\n") + head(tid) + QStringLiteral(":\r\n");
    if (StackCollectBroken || timer.elapsed() >= totalMs) {
      report += QStringLiteral("not asked\r\n");
      continue;
    }
    report += AskThread(tid, answerMs);
  }
  return report;
}

QString ExceptionLogLine(const QObject* sender, const QString& message, const QDateTime& now) {
  QString who;
  if (const auto* w = qobject_cast<const QWidget*>(sender)) {
    const QWidget* parent = w->parentWidget();
    who = (parent ? parent->objectName() : QStringLiteral("0")) + QLatin1Char('.') + w->objectName();
  } else if (sender) {
    who = QString::fromLatin1(sender->metaObject()->className());
  }
  return now.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral(", ") + who + QStringLiteral(": ") +
         message;
}

void LogException(const QObject* sender, const QString& message) noexcept {
  try {
    AppendToLog(QStringLiteral("error.log"), ExceptionLogLine(sender, message, QDateTime::currentDateTime()));
  } catch (...) {
    // the error log itself cannot be written; nothing is left to tell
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
