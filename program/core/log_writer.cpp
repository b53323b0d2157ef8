#include "core/log_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <QFile>

#include "core/app_paths.h"
#include "core/scrambler.h"

namespace {

std::atomic<int> Level{2};

// Serialises the open-append-close of every writer in this process, so
// concurrent lines never interleave.
std::mutex LogMutex;

// "yyyy-mm-dd hh:nn:ss.zzz" of the local time now.
QString TimestampText() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto msec =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&secs, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(msec));
  return QString::fromLatin1(text);
}

bool WriteAll(int fd, const char* data, size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void AppendToLog(const QString& fileName, const QString& line) noexcept {
  try {
    const QString path = JoinPlainFileName(GetLogsDir(), fileName);
    if (path.isEmpty()) return;
    QByteArray bytes = line.toUtf8();
    bytes.append("\r\n", 2);
    const QByteArray native = QFile::encodeName(path);
    std::lock_guard<std::mutex> lock(LogMutex);
    // open() creates no folder: a missing logs folder fails here.
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    WriteAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    ::close(fd);
  } catch (...) {
    // Logging never raises.
  }
}

QString GetLogTimestamp() { return TimestampText() + QStringLiteral(": "); }

QString GetThreadIdTag() {
  thread_local const QString tag = QStringLiteral(" [tid=") + QString::number(::gettid()) + QLatin1Char(']');
  return tag;
}

void WriteLog(const QString& fileName, const QString& text) noexcept {
  try {
    AppendToLog(fileName, GetLogTimestamp() + GetThreadIdTag() + QLatin1Char(' ') + text);
  } catch (...) {
    // logging never fails its caller; a line that cannot be written is lost
  }
}

void WriteStartupLog(const QString& fileName, const QString& text) noexcept { WriteLog(fileName, text); }

void SetLogLevel(int level) noexcept { Level.store(level < 0 ? 0 : level > 4 ? 4 : level); }

int LogLevel() noexcept { return Level.load(); }

bool IsLogLevel(int level) noexcept { return Level.load() >= level; }

void WriteLogLevel(int level, const QString& fileName, const QString& text) noexcept {
  if (IsLogLevel(level)) WriteLog(fileName, text);
}

void WriteLogValuesLevel(int level, const QString& fileName, const QString& text,
                         const QStringList& values) noexcept {
  if (!IsLogLevel(level)) return;
  try {
    QString line = TimestampText() + GetThreadIdTag() + QLatin1Char(' ') + text;
    for (const QString& value : values) line += QStringLiteral(" | ") + value;
    AppendToLog(fileName, line);
  } catch (...) {
    // logging never fails its caller; a line that cannot be written is lost
  }
}

void WriteLogValues(const QString& fileName, const QString& text, const QStringList& values) noexcept {
  WriteLogValuesLevel(2, fileName, text, values);
}

void LogValues(const QString& fileName, const QString& text, std::initializer_list<QString> values) noexcept {
  try {
    WriteLogValues(fileName, text, QStringList(values));
  } catch (...) {
    // logging never fails its caller; a line that cannot be written is lost
  }
}

QString EncForLog(const QString& value) {
  return QStringLiteral("[Enc:") + QString::fromLatin1(EncryptStr(value.toUtf8(), TScramblerKeyUse::LogValue)) +
         QLatin1Char(']');
}
