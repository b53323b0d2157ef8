// The program's plain-text logs in the logs folder, one file per feature
// (startup.log, error.log, mig.log, wx.log ...), and the program-wide level
// that gates detailed lines. Every function may be called from any thread and
// none raises: a missing logs folder or a file error drops the line. Each
// line is opened, appended and closed, so it is on disk when the call returns.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

// Appends line + CR LF to the named file (a plain file name) in the logs
// folder; nothing when the folder does not exist (it is never created here).
void AppendToLog(const QString& fileName, const QString& line) noexcept;

// "yyyy-mm-dd hh:nn:ss.zzz: " in local time.
QString GetLogTimestamp();
// " [tid=" + the calling thread's system thread id + "]".
QString GetThreadIdTag();

// Time stamp, thread tag, one blank and the text as one line.
void WriteLog(const QString& fileName, const QString& text) noexcept;
// WriteLog for the step names of the start-up sequence.
void WriteStartupLog(const QString& fileName, const QString& text) noexcept;

// The level, 0..4 (initially 2); values outside are clamped.
void SetLogLevel(int level) noexcept;
int LogLevel() noexcept;
// True when the stored level is at least level.
bool IsLogLevel(int level) noexcept;
// WriteLog when the stored level is at least level.
void WriteLogLevel(int level, const QString& fileName, const QString& text) noexcept;

// When the stored level is at least level: the time stamp without its ": ",
// the thread tag, one blank, the text and " | " before each value.
void WriteLogValuesLevel(int level, const QString& fileName, const QString& text,
                         const QStringList& values) noexcept;
// WriteLogValuesLevel at level 2.
void WriteLogValues(const QString& fileName, const QString& text, const QStringList& values) noexcept;
void LogValues(const QString& fileName, const QString& text, std::initializer_list<QString> values) noexcept;

// A secret as it may appear in a log: "[Enc:" + the value scrambled under the
// log key + "]"; the clear value never reaches a file.
QString EncForLog(const QString& value);
