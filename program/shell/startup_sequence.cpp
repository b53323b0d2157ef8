#include "shell/startup_sequence.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <exception>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/log_writer.h"
#include "widgets/crash_capture.h"

namespace {

QString MessageOf(const std::exception& e) {
  if (const auto* app = dynamic_cast<const EAppError*>(&e)) return app->Message();
  return QString::fromUtf8(e.what());
}

}  // namespace

TStartupSequence::TStartupSequence(QString logFile) : FLogFile(std::move(logFile)) {}

void TStartupSequence::Begin() {
  const QString logs = GetLogsDir() + QLatin1Char('/');
  QFile::remove(logs + FLogFile);
  QFile::remove(logs + QStringLiteral("test.log"));
  Log(QStringLiteral("Starting up (") +
      QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) + QLatin1Char(')'));
}

bool TStartupSequence::Step(const QString& logName, const std::function<void()>& body, const QString& problemName) {
  try {
    body();
  } catch (const std::exception& e) {
    RecordProblem(problemName.isEmpty() ? logName : problemName, MessageOf(e));
    return false;
  }
  if (!logName.isEmpty()) Log(logName);
  return true;
}

void TStartupSequence::Log(const QString& text) const { WriteStartupLog(FLogFile, text); }

void TStartupSequence::RecordProblem(const QString& stepName, const QString& message) {
  TStartupCrashReport report;
  report.StepName = stepName;
  report.Message = message;
  report.CrashReport = QStringLiteral("Step: ") + stepName + QStringLiteral("\r\nError: ") + message +
                       QStringLiteral("\r\nCall stack:\r\n") + CurrentStackReport();
  FProblems.push_back(std::move(report));
}

QString TStartupSequence::JoinedReports() const {
  QString text;
  for (const TStartupCrashReport& r : FProblems) text += r.CrashReport;
  return text;
}

// --- Registry

void TShellRegistry::Add(TShellModule module) { FEntries.push_back(TEntry{std::move(module)}); }

void TShellRegistry::CreateIn(const QString& step) {
  for (TEntry& e : FEntries) {
    if (e.Module.CreateStep != step || e.Created) continue;
    if (OnPhase) OnPhase(QStringLiteral("create"), e.Module.Name);
    // Marked first: a module whose creation failed half-way is still freed.
    e.Created = true;
    e.CreatedOrder = FCreatedCount++;
    if (e.Module.Create) e.Module.Create();
  }
}

void TShellRegistry::LoadIn(const QString& step) {
  for (TEntry& e : FEntries) {
    if (e.Module.LoadStep != step || !e.Created) continue;
    if (OnPhase) OnPhase(QStringLiteral("load"), e.Module.Name);
    if (e.Module.Load) e.Module.Load();
  }
}

bool TShellRegistry::IsCreated(const QString& name) const {
  return std::any_of(FEntries.begin(), FEntries.end(),
                     [&](const TEntry& e) { return e.Created && e.Module.Name == name; });
}

std::vector<TShellRegistry::TEntry*> TShellRegistry::CreatedLastFirst() {
  std::vector<TEntry*> list;
  for (TEntry& e : FEntries)
    if (e.Created) list.push_back(&e);
  std::sort(list.begin(), list.end(), [](const TEntry* a, const TEntry* b) { return a->CreatedOrder > b->CreatedOrder; });
  return list;
}

QStringList TShellRegistry::Guarded(const std::vector<TEntry*>& entries, const char* phase,
                                    std::function<void()> TShellModule::*member) {
  QStringList failures;
  for (TEntry* e : entries) {
    const std::function<void()>& fn = e->Module.*member;
    if (!fn) continue;
    if (OnPhase) OnPhase(QString::fromLatin1(phase), e->Module.Name);
    try {
      fn();
    } catch (const std::exception& x) {
      failures << e->Module.Name + QStringLiteral(": ") + MessageOf(x);
    } catch (...) {
      failures << e->Module.Name + QStringLiteral(": unknown error");
    }
  }
  return failures;
}

QStringList TShellRegistry::StopWorkers() { return Guarded(CreatedLastFirst(), "stop", &TShellModule::StopWorkers); }

QStringList TShellRegistry::SaveAll() {
  std::vector<TEntry*> list;
  for (TEntry& e : FEntries)
    if (e.Created) list.push_back(&e);
  return Guarded(list, "save", &TShellModule::Save);
}

QStringList TShellRegistry::FreeAll() {
  const std::vector<TEntry*> list = CreatedLastFirst();
  QStringList failures = Guarded(list, "free", &TShellModule::Free);
  for (TEntry* e : list) e->Created = false;
  return failures;
}

QStringList TShellRegistry::Shutdown() {
  QStringList failures = StopWorkers();
  failures << SaveAll();
  failures << FreeAll();
  return failures;
}
