// The program's own crash capture: fatal signals write the crashed thread's
// call stack to the crash-report file (error.log in the logs folder) and hand
// the report to the cloud library's handler; exceptions caught by the shell
// take a report of the current stack; the application's exception handler
// appends one line per exception to error.log.
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class QObject;

// Where crash reports go: error.log in the logs folder, or in the temporary
// folder when the logs folder cannot be written (tested with dummy.log).
QString ChooseCrashReportFile();
// Installs the signal handlers (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT)
// writing to reportFile; a later call only changes the file.
void InstallCrashCapture(const QString& reportFile);
// The crash-report file set by the last install; empty before.
QString CrashReportFile();
// The call stack of the calling thread as text, one frame a line.
QString CurrentStackReport();
// The call stacks of every thread of the process, each under a line
// 'Thread <id> "<name>"' (the calling thread marked "(current)"), for a report
// taken while the program goes on. Other threads are interrupted one at a time
// by a signal; one that does not answer within answerMs (it blocks the signal)
// is listed with "no answer". The whole collection stops after totalMs.
QString AllThreadsStackReport(int answerMs = 200, int totalMs = 2000);

// "dd.mm.yyyy hh:nn:ss, " + who + ": " + message. who is the sender's
// parent's name + "." (or "0." without parent) + its name for a widget,
// otherwise the sender's class name.
QString ExceptionLogLine(const QObject* sender, const QString& message, const QDateTime& now);
// Appends ExceptionLogLine for now to error.log in the logs folder; never raises.
void LogException(const QObject* sender, const QString& message) noexcept;

// The application's exception handler: runs deliver (an event delivery to
// receiver); an exception leaving it is logged against the receiver and the
// program goes on. Returns deliver's answer, false after an exception.
bool GuardedDelivery(const QObject* receiver, const std::function<bool()>& deliver) noexcept;
