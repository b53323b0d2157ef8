/*
 * Decides whether an IGC flight log passes its recorder maker's security check. It first loads the
 * maker's validation modules with dlopen and calls their ValidateLog, then, when allowed, runs the
 * maker's DOS program under DOSBox. ValidateFlightFile drives the whole path under one
 * process-wide recursive lock and hands over to RunValiProgram when no module decided. Every
 * module and program must pass TValidationTrust::Program().MayRun. Texts that modules pass to
 * MessageBoxA land in one shared captured string, which ValidateLog clears around each call and
 * copies to integrity.log.
 */
#include "flights/igc_validation.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <string>

#include "core/app_error.h"
#include "core/app_paths.h"
#include "core/log_writer.h"
#include "core/prompt.h"
#include "flights/flight_loader.h"
#include "flights/flight_settings.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("IgcValidation", text); }

// Both the module path and the DOS path append their outcomes and captured texts to this log.
const QString LogName = QStringLiteral("integrity.log");

// Guards the captured text, which MessageBoxA writes from inside a module's ValidateLog and
// CapturedMessageText reads afterwards.
std::mutex& CaptureLock() {
  static std::mutex lock;
  return lock;
}
std::string& Captured() {
  static std::string text;
  return text;
}
void ClearCaptured() {
  std::lock_guard<std::mutex> lock(CaptureLock());
  Captured().clear();
}

// Modules and the captured text are not shared between two validations.
std::recursive_mutex& ValidationLock() {
  static std::recursive_mutex lock;
  return lock;
}

// The default is 100 s. RunValiProgram reads the value again on every 100 ms poll, so a change
// made from another thread takes effect during a run.
std::atomic<int> ProgramTimeoutMs{100000};

// False when no application object exists, so prompts are raised only on a running application's
// main thread.
bool OnMainThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

QString ValiDir() {
  QString dir = GetValiDir();
  if (!dir.endsWith(u'/')) dir += u'/';
  return dir;
}

void Report(const TValiProgress& progress, int percent, const QString& text) {
  if (progress) progress(percent, text);
}

bool IsIgcx(const QString& fileName) { return fileName.endsWith(QLatin1String(".igcx"), Qt::CaseInsensitive); }

}  // namespace

// Default visibility and the used attribute keep this symbol exported, so a module that calls
// MessageBoxA can resolve to it. ValidateLog checks which definition the module actually sees.
extern "C" __attribute__((visibility("default"), used)) int MessageBoxA(void*, const char* text, const char*,
                                                                        unsigned) {
  std::lock_guard<std::mutex> lock(CaptureLock());
  // A null text is stored as empty, so nothing is logged for it. Only the last message of a call
  // survives.
  Captured() = text ? text : "";
  return 1;
}

QString CapturedMessageText() {
  std::lock_guard<std::mutex> lock(CaptureLock());
  return QString::fromLocal8Bit(Captured().c_str());
}

// --- Trust ----------------------------------------------------------------------------

TValidationTrust& TValidationTrust::Program() {
  static TValidationTrust trust;
  return trust;
}

void TValidationTrust::AddKnownHash(const QByteArray& sha256Hex) {
  std::lock_guard<std::mutex> lock(FLock);
  // Trimmed and lower-cased to match the lower-case hex that toHex gives in FileSha256Hex; for
  // example, " AB12\n" is stored as "ab12".
  FKnown.insert(sha256Hex.trimmed().toLower());
}

QByteArray TValidationTrust::FileSha256Hex(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return {};
  return hash.result().toHex();
}

bool TValidationTrust::IsKnown(const QString& file) const {
  const QByteArray hex = FileSha256Hex(file);
  std::lock_guard<std::mutex> lock(FLock);
  return !hex.isEmpty() && FKnown.contains(hex);
}

bool TValidationTrust::MayRun(const QString& file, bool mayAsk) {
  if (IsKnown(file)) return true;
  // Without permission to ask, off the main thread or with no prompt installed, an unknown file is
  // refused.
  if (!mayAsk || !OnMainThread() || !CurrentPrompt()) return false;
  const QByteArray hex = FileSha256Hex(file);
  if (hex.isEmpty()) return false;
  const QString text =
      Tr("The validation program \"%1\" is not known to Volantis.").arg(QFileInfo(file).fileName()) + u'\n' +
      Tr("Run it only when you trust where it came from. Run it?");
  if (PromptAsk(TPromptKind::Warning, text, pbYes | pbNo) != mrYes) return false;
  // The hash is added before OnApproved runs, so the file stays known for the rest of the process
  // even when no persistence callback is set.
  AddKnownHash(hex);
  if (OnApproved) OnApproved(hex);
  return true;
}

// --- Small helpers ------------------------------------------------------------------------

QString ValidationCode(const QString& recorderCode) {
  // Codes are matched trimmed and upper-cased, so " fil" gives "LXN"; any other code passes
  // through upper-cased.
  const QString code = recorderCode.trimmed().toUpper();
  if (code == QLatin1String("FIL") || code == QLatin1String("SDI")) return QStringLiteral("LXN");
  if (code == QLatin1String("XKD")) return QStringLiteral("QZ");
  return code;
}

bool IsDosValidationCode(const QString& code) {
  return code.compare(QLatin1String("ZAN"), Qt::CaseInsensitive) == 0 ||
         code.compare(QLatin1String("CAM"), Qt::CaseInsensitive) == 0;
}

int ReadExitCodeFile(const QString& fileName) {
  QFile f(fileName);
  // 100 stands for "no readable result". RunValiProgram counts it as failed for every code except
  // CAM.
  if (!f.open(QIODevice::ReadOnly)) return 100;
  while (!f.atEnd()) {
    bool ok = false;
    const int value = QString::fromLatin1(f.readLine(4096)).trimmed().toInt(&ok);
    if (ok) return value;
  }
  return 100;
}

QString FindDosBox(const QString& userPath) {
  if (!userPath.isEmpty() && QFileInfo(userPath).isFile()) return userPath;
  return QStandardPaths::findExecutable(QStringLiteral("dosbox"));
}

int ValiProgramTimeoutMs() noexcept { return ProgramTimeoutMs.load(); }
void SetValiProgramTimeoutMs(int ms) noexcept { ProgramTimeoutMs.store(ms); }

// --- TValiInterface ----------------------------------------------------------------------

TValiInterface::~TValiInterface() { Unload(); }

bool TValiInterface::Load(const QString& path, uint32_t windowHandle) {
  // The check returns before unloading, so the current module stays loaded. Within one
  // ValidateFlightFile call every candidate path differs, so no candidate is skipped there.
  if (path == FLastPath) return false;
  FLastPath = path;
  Unload();
  // RTLD_NOW resolves every import at load time, so a module with a missing import fails here
  // rather than in the middle of a validation.
  FHandle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!FHandle) return false;
  FInitialize = reinterpret_cast<void (*)(uint32_t, int32_t)>(dlsym(FHandle, "InitializeDLL"));
  FValidate = reinterpret_cast<int32_t (*)(const char*)>(dlsym(FHandle, "ValidateLog"));
  if (!FInitialize || !FValidate) return false;
  FInitialize(windowHandle, -1);
  return true;
}

void TValiInterface::Unload() {
  if (FHandle) dlclose(FHandle);
  FHandle = nullptr;
  FInitialize = nullptr;
  FValidate = nullptr;
}

int TValiInterface::ValidateLog(const QString& fileName) {
  // Returns -2 for a missing file or no module. ValidateFlightFile then leaves the result at 3 and
  // still stops at this module.
  if (!QFileInfo(fileName).isFile() || !FHandle || !FValidate) return -2;
  // The module's message box must be ours: one of its own (or of a library
  // it brought) would block or show nothing useful.
  void* own = dlsym(FHandle, "MessageBoxA");
  // A failure is only reported and validation goes on; a text shown through the module's own box
  // is then not captured.
  if (own && own != reinterpret_cast<void*>(&MessageBoxA)) {
    if (OnMainThread()) PromptTell(TPromptKind::Error, QStringLiteral("Patch [MessageBoxA] failed!"));
    else AppendToLog(LogName, QStringLiteral("Patch [MessageBoxA] failed!"));
  }
  // Cleared first so that a text left by an earlier module is not logged against this file.
  ClearCaptured();
  // Any nonzero return from the module means valid (0), and zero means invalid (-1).
  const int result = FValidate(QFile::encodeName(fileName).constData()) != 0 ? 0 : -1;
  const QString text = CapturedMessageText();
  if (!text.isEmpty()) AppendToLog(LogName, fileName + QStringLiteral(" returns: ") + text);
  ClearCaptured();
  return result;
}

// --- Validation ---------------------------------------------------------------------------

uint8_t ValidateFlightFile(const QString& fileName, const QString& recorderCode, bool useDos,
                           const TValiProgress& progress, uint8_t& result, bool mayAsk) {
  // A nonzero result on entry means the file was already decided; it is returned untouched and
  // nothing is loaded.
  if (result != 0) return result;
  std::lock_guard<std::recursive_mutex> lock(ValidationLock());
  result = 3;
  const QString code = ValidationCode(recorderCode);
  const QString text = Tr("Checking integrity ...");
  const QString dir = ValiDir();
  // A code that could name another folder selects no module.
  const bool plainCode = !code.isEmpty() && IsPlainFileName(QStringLiteral("IGC-") + code + QStringLiteral(".so"));
  {
    TValiInterface vali;
    // Modules are tried from IGC-<code>9.so down to IGC-<code>0.so, then IGC-<code>.so (n = -1),
    // with progress going from 110 down to 10 percent. The first allowed module that loads runs
    // ValidateLog and ends the loop.
    for (int n = 9; plainCode && n >= -1; --n) {
      Report(progress, (n + 2) * 10, text);
      const QString module = n >= 0 ? QStringLiteral("%1IGC-%2%3.so").arg(dir, code).arg(n)
                                    : QStringLiteral("%1IGC-%2.so").arg(dir, code);
      if (!QFileInfo(module).isFile()) continue;
      if (!TValidationTrust::Program().MayRun(module, mayAsk)) continue;
      if (!vali.Load(module, 0)) continue;
      if (!IsIgcx(fileName)) {
        const int r = vali.ValidateLog(fileName);
        if (r == 0) result = 1;
        else if (r == -1) result = 2;
        break;
      }
      // An .igcx is checked through a copy of its IGC text.
      try {
        QFile in(fileName);
        if (!in.open(QIODevice::ReadOnly)) continue;
        const QByteArray igc = IgcxFlightText(in.readAll(), QFileInfo(fileName).fileName());
        // The temporary folder is removed when temp leaves scope at the end of this iteration.
        QTemporaryDir temp(GetTempDir() + QStringLiteral("vali-XXXXXX"));
        if (!temp.isValid()) continue;
        const QString copy =
            temp.filePath(QFileInfo(fileName).fileName().replace(QLatin1String(".igcx"), QLatin1String(".igc")));
        QSaveFile out(copy);
        if (!out.open(QIODevice::WriteOnly) || out.write(igc) != igc.size() || !out.commit()) continue;
        const int r = vali.ValidateLog(copy);
        QFile::remove(copy);
        if (r == 0) result = 1;
        else if (r == -1) result = 2;
        break;
      } catch (const EAppError&) {
        continue;  // a damaged container: the next module may still decide
      }
    }
  }
  // When no module decided, result is reset to 0 for RunValiProgram, which starts again at 3 and
  // may set 1 or 2.
  if (result == 3 && useDos) {
    result = 0;
    RunValiProgram(fileName, recorderCode, progress, result, mayAsk);
  }
  Report(progress, 0, QString());
  return result;
}

void RunValiProgram(const QString& fileName, const QString& recorderCode, const TValiProgress& progress,
                    uint8_t& result, bool mayAsk) {
  result = 3;
  const QString code = ValidationCode(recorderCode);
  // Only the DOS programs run, and only under DOSBox; the makers' other
  // programs are Windows programs.
  if (!IsDosValidationCode(code)) return;
  const QString dosBox = FindDosBox(FlightSettings().FlightAutoValidateDosBoxPath);
  if (dosBox.isEmpty()) return;
  const QString dir = ValiDir();
  const QString exitCodeExe = dir + QStringLiteral("EXITCODE.EXE");
  // This launcher appears in the DOSBox command below. Without it, or when it may not run, result
  // stays 3.
  if (!QFileInfo(exitCodeExe).isFile() || !TValidationTrust::Program().MayRun(exitCodeExe, mayAsk)) return;
  try {
    const QString flightCopy = dir + QStringLiteral("VALI-FLT.IGC");
    // QFile::copy does not overwrite an existing file, so the old copy is removed first.
    QFile::remove(flightCopy);
    if (IsIgcx(fileName)) {
      QFile in(fileName);
      if (!in.open(QIODevice::ReadOnly)) return;
      QSaveFile out(flightCopy);
      const QByteArray igc = IgcxFlightText(in.readAll(), QFileInfo(fileName).fileName());
      if (!out.open(QIODevice::WriteOnly) || out.write(igc) != igc.size() || !out.commit()) return;
    } else if (!QFile::copy(fileName, flightCopy)) {
      return;
    }
    const QString screen = dir + QStringLiteral("EXITSCRN.TXT");
    const QString exitFile = dir + QStringLiteral("EXITCODE.TXT");
    QFile::remove(screen);
    QFile::remove(exitFile);
    const QString text = Tr("Checking integrity ...");
    QString mountDir = dir;
    mountDir.chop(1);
    // Tries VALI-<code>.exe, then VALI<code>0.exe through VALI<code>9.exe. Every program that is
    // present and allowed runs, and each one sets result again.
    for (int i = -1; i <= 9; ++i) {
      const QString program = i < 0 ? QStringLiteral("%1VALI-%2.exe").arg(dir, code)
                                    : QStringLiteral("%1VALI%2%3.exe").arg(dir, code).arg(i);
      if (!QFileInfo(program).isFile() || !TValidationTrust::Program().MayRun(program, mayAsk)) continue;
      QProcess process;
      process.setWorkingDirectory(QFileInfo(dosBox).absolutePath());
      process.setProgram(dosBox);
      // DOSBox commands: mount the folder as C, switch to C, set maximum cycles, run the program
      // through EXITCODE.EXE with its screen output in EXITSCRN.TXT, type that file, then exit.
      process.setArguments({QStringLiteral("-c"), QStringLiteral("mount c ") + mountDir, QStringLiteral("-c"),
                            QStringLiteral("c:"), QStringLiteral("-c"), QStringLiteral("cycles=max"),
                            QStringLiteral("-c"),
                            QStringLiteral("EXITCODE.EXE %1 VALI-FLT.IGC > EXITSCRN.TXT")
                                .arg(QFileInfo(program).fileName()),
                            QStringLiteral("-c"), QStringLiteral("type EXITSCRN.TXT"), QStringLiteral("-c"),
                            QStringLiteral("exit")});
      process.setStandardOutputFile(QProcess::nullDevice());
      process.setStandardErrorFile(QProcess::nullDevice());
      process.start();
      if (!process.waitForStarted(10000)) continue;
      bool ended = false;
      // Polls in 100 ms steps, reporting the step count j as the percent. With the default timeout
      // that is at most 1000 polls.
      for (int j = 0, waited = 0; waited < ValiProgramTimeoutMs(); ++j, waited += 100) {
        Report(progress, j, text);
        if (process.waitForFinished(100)) {
          ended = true;
          break;
        }
      }
      if (!ended) {
        // A program that never ends decides nothing.
        process.kill();
        process.waitForFinished(5000);
        AppendToLog(LogName, program + QStringLiteral(" VALI-FLT.IGC was stopped after ") +
                                 QString::number(ValiProgramTimeoutMs() / 1000) + QStringLiteral(" s"));
        // A timeout ends the whole DOS path with 3, even if an earlier program had already
        // decided.
        result = 3;
        return;
      }
      const int exitCode = ReadExitCodeFile(exitFile);
      AppendToLog(LogName, program + QStringLiteral(" VALI-FLT.IGC returns:") + QString::number(exitCode));
      // For CAM, the first screen line starting with "Log Data Integrity" gives 1 when it contains
      // "OK" and 2 when it contains "Fail"; otherwise result is left as it was.
      if (code == QLatin1String("CAM")) {
        QFile screenFile(screen);
        if (screenFile.open(QIODevice::ReadOnly)) {
          while (!screenFile.atEnd()) {
            const QString line = QString::fromLatin1(screenFile.readLine(4096)).trimmed();
            if (!line.startsWith(QLatin1String("Log Data Integrity"), Qt::CaseInsensitive)) continue;
            if (line.contains(QLatin1String("OK"))) result = 1;
            else if (line.contains(QLatin1String("Fail"))) result = 2;
            break;
          }
        }
      } else {
        // Exit code 0 means "OK" (1); any other value, including 100 when no result was read,
        // means "FAILED!" (2).
        result = exitCode == 0 ? 1 : 2;
      }
    }
  } catch (const std::exception&) {
    // The code reached so far stands.
  }
}

uint8_t TFlightValidator::Validate(const QString& path, const QString& makerCode, bool allowDosProgram,
                                   const TProgress& progress) {
  uint8_t result = 0;
  return ValidateFlightFile(path, makerCode, allowDosProgram, progress, result, true);
}
