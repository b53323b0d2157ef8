#include "core/map_data_failures.h"

#include <QCoreApplication>
#include <QSet>
#include <mutex>

#include "core/log_writer.h"

namespace {

// The map data's own log, beside the vector map's download steps.
const char* const kLog = "cit.log";
// A run that fails for every tile writes each reason once, and no more than these.
constexpr qsizetype kMaxLoggedReasons = 200;

std::mutex Lock;
TMapDataFailureSink Sink;
bool Told = false;
QSet<QString> Logged;

}  // namespace

QString MapDataFailureText(const QString& what, const QString& reason) {
  return QCoreApplication::translate("MapData", "Map data could not be downloaded: %1 (%2)").arg(reason, what);
}

void ReportMapDataFailure(const QString& what, const QString& reason) noexcept {
  try {
    const QString text = MapDataFailureText(what, reason);
    TMapDataFailureSink sink;
    {
      std::lock_guard<std::mutex> hold(Lock);
      if (!Logged.contains(text) && Logged.size() < kMaxLoggedReasons) {
        Logged.insert(text);
        WriteLog(QString::fromLatin1(kLog), text);
      }
      if (Told || !Sink) return;
      Told = true;
      sink = Sink;
    }
    sink(text);
  } catch (const std::exception& e) {
    WriteLog(QString::fromLatin1(kLog), QStringLiteral("ReportMapDataFailure: %1").arg(QString::fromLocal8Bit(e.what())));
  }
}

void SetMapDataFailureSink(TMapDataFailureSink sink) {
  std::lock_guard<std::mutex> hold(Lock);
  Sink = std::move(sink);
  Told = false;
  Logged.clear();
}
