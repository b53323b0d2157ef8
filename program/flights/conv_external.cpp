#include "flights/conv_external.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/log_writer.h"
#include "flights/conv_common.h"
#include "flights/igc_string_list.h"

namespace {

std::atomic<int> TimeoutMs{120000};

const QString CaiLog = QStringLiteral("CAI.log");
// Fixed names inside the private folder: nothing of the log's own name
// reaches the converter's arguments.
const QString CaiInput = QStringLiteral("flight.cai");
const QString ZanInput = QStringLiteral("flight.zan");
const QString Output = QStringLiteral("flight.igc");

QString ConverterPath(const char* name) { return QDir(ConverterDir()).filePath(QLatin1String(name)); }

bool IsProgram(const QString& path) {
  const QFileInfo fi(path);
  return fi.isFile() && fi.isExecutable();
}

QString NoResultMessage(const QString& logPath) {
  return QCoreApplication::translate("TIgcStringList", "Cannot open file %1.")
      .arg(QFileInfo(logPath).completeBaseName() + QStringLiteral(".igc"));
}

// Runs the program and waits for its end; a program still running after the
// time-out is killed. True when it ended by itself.
bool RunConverter(const QString& program, const QStringList& args, const QString& workDir) {
  QProcess process;
  process.setProgram(program);
  process.setArguments(args);
  process.setWorkingDirectory(workDir);
  // Hidden: nothing to read from us, nothing shown.
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start();
  if (!process.waitForStarted(10000)) return false;
  if (process.waitForFinished(ConverterTimeoutMs())) return process.exitStatus() == QProcess::NormalExit;
  process.kill();
  process.waitForFinished(5000);
  return false;
}

// Copies the log into the private folder under its fixed name.
void CopyIn(const QString& path, const QString& target) {
  if (!QFile::copy(path, target))
    throw EAppError(
        QCoreApplication::translate("TIgcStringList", "Cannot open file %1.").arg(QFileInfo(path).fileName()));
}

// The result's lines; raises the file error when there is none.
TIgcStringList ReadResult(const QString& resultPath, const QString& logPath) {
  QFile file(resultPath);
  if (!file.exists() || !file.open(QIODevice::ReadOnly)) throw EAppError(NoResultMessage(logPath));
  TIgcStringList result;
  result.SetIgcText(file.readAll());
  return result;
}

}  // namespace

int ConverterTimeoutMs() noexcept { return TimeoutMs.load(); }
void SetConverterTimeoutMs(int ms) noexcept { TimeoutMs.store(ms); }


void ConvertCaiLog(const QString& path, QStringList& lines) {
  QTemporaryDir work;  // created with owner-only access
  if (!work.isValid()) throw EAppError(NoResultMessage(path));
  const QString tmp = work.path();
  AppendToLog(CaiLog, QStringLiteral("tmpPath=") + tmp);
  CopyIn(path, work.filePath(CaiInput));
  const QString program = ConverterPath(CaiConverterName);
  QString result;
  if (IsProgram(program) &&
      RunConverter(program, {CaiInput, tmp + u'/', QStringLiteral("-n") + Output, QStringLiteral("-q")}, tmp) &&
      QFileInfo::exists(work.filePath(Output)))
    result = work.filePath(Output);
  AppendToLog(CaiLog, QStringLiteral("tmpIgc=") + result);
  AppendToLog(CaiLog, QStringLiteral("tmpIgcFull=") + result);
  TIgcStringList igc = ReadResult(result, path);
  AppendToLog(CaiLog, QStringLiteral("igc loaded"));
  QFile::remove(result);
  AppendToLog(CaiLog, QStringLiteral("igc deleted"));
  if (igc.isEmpty()) return;

  // The converter's own G records do not cover the LBIN records added here.
  for (qsizetype i = igc.size() - 1; i > 0; --i)
    if (igc[i].startsWith(u'G')) igc.removeAt(i);
  AppendToLog(CaiLog, QStringLiteral("open ") + path);
  const QByteArray raw = conv::ReadLogFile(path);
  AppendToLog(CaiLog, QStringLiteral("before MimeEncodeStream"));
  // One Base64 text without line breaks, so that no LBIN line is split when
  // the flight is saved.
  const QString encoded = QString::fromLatin1(raw.toBase64());
  AppendToLog(CaiLog, QStringLiteral("after MimeEncodeStream"));
  for (qsizetype at = 0; at < encoded.size(); at += 72) igc.append(QStringLiteral("LBIN") + encoded.mid(at, 72));
  AppendToLog(CaiLog, QStringLiteral("end of fillchar"));
  lines.append(igc);
}

void ConvertZanderLog(const QString& path, QStringList& lines) {
  QTemporaryDir work;
  if (!work.isValid()) throw EAppError(NoResultMessage(path));
  const QString copy = work.filePath(ZanInput);
  CopyIn(path, copy);
  const QString program = ConverterPath(ZanderConverterName);
  const bool ended =
      IsProgram(program) && RunConverter(program, {copy, QStringLiteral("/q"), QStringLiteral("/x1")}, work.path());
  const TIgcStringList igc = ReadResult(ended ? work.filePath(Output) : QString(), path);
  lines.append(igc);
  // The private folder and everything in it go with `work`.
}
