// The security check of IGC files through the recorder makers' own code:
// their validation modules ("IGC-<code><n>.so", loaded with dlopen), else
// their old DOS programs run under DOSBox. Downloaded modules and programs
// run only when their SHA-256 is on the program's list or the user approved
// them once. Result codes: 0 not validated, 1 "OK", 2 "FAILED!", 3 "Not
// checked.". One validation runs at a time in the process.
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>
#include <mutex>

#include "flights/flight_hooks.h"

using TValiProgress = IFlightValidator::TProgress;

// The known modules and programs, by the hex SHA-256 of their bytes.
class TValidationTrust {
 public:
  // The program's instance (the list shipped with the program and the
  // user's approvals are added at start-up).
  static TValidationTrust& Program();

  void AddKnownHash(const QByteArray& sha256Hex);
  bool IsKnown(const QString& file) const;
  // Known, or, when asking is allowed (main thread, a prompt installed),
  // approved by the user now; an approval is remembered through OnApproved.
  bool MayRun(const QString& file, bool mayAsk);
  // Persists an approval (hex SHA-256).
  std::function<void(const QByteArray& sha256Hex)> OnApproved;

  static QByteArray FileSha256Hex(const QString& file);

 private:
  mutable std::mutex FLock;
  QSet<QByteArray> FKnown;
};

// "FIL" and "SDI" are checked by "LXN"'s code, "XKD" by the program's own "QZ".
QString ValidationCode(const QString& recorderCode);
// ZAN and CAM have DOS programs (any case).
bool IsDosValidationCode(const QString& code);
// The first line of the file that reads as an integer after trimming; 100
// when the file is missing or no line reads.
int ReadExitCodeFile(const QString& fileName);
// The user's DOSBox program when it exists, else "dosbox" on the PATH; empty
// when neither.
QString FindDosBox(const QString& userPath);

// How long a DOS validation program may run before it is killed (ms).
int ValiProgramTimeoutMs() noexcept;
void SetValiProgramTimeoutMs(int ms) noexcept;

// One loaded validation module.
class TValiInterface {
 public:
  TValiInterface() = default;
  ~TValiInterface();
  TValiInterface(const TValiInterface&) = delete;
  TValiInterface& operator=(const TValiInterface&) = delete;

  // False for the path asked for last, a module that does not load or
  // lacks "InitializeDLL" or "ValidateLog"; on success "InitializeDLL"
  // has been called with the window handle and -1.
  bool Load(const QString& path, uint32_t windowHandle);
  void Unload();
  // 0 valid, -1 invalid, -2 not run (no file, no module). A text the module
  // tried to show goes to "integrity.log" as "<file> returns: <text>".
  int ValidateLog(const QString& fileName);

 private:
  void* FHandle = nullptr;
  QString FLastPath;
  void (*FInitialize)(uint32_t, int32_t) = nullptr;
  int32_t (*FValidate)(const char*) = nullptr;
};

// Validates the file for the recorder code: result stays as it is when not
// 0 on entry; modules first, then (useDos) the DOS programs. mayAsk lets an
// unknown module be approved through the prompt (main thread only).
uint8_t ValidateFlightFile(const QString& fileName, const QString& recorderCode, bool useDos,
                           const TValiProgress& progress, uint8_t& result, bool mayAsk = false);
// The DOS program path of ValidateFlightFile (ZAN and CAM, through DOSBox).
void RunValiProgram(const QString& fileName, const QString& recorderCode, const TValiProgress& progress,
                    uint8_t& result, bool mayAsk = false);

// The validator the program installs as ProgramFlightServices().Validator.
class TFlightValidator final : public IFlightValidator {
 public:
  uint8_t Validate(const QString& path, const QString& makerCode, bool allowDosProgram,
                   const TProgress& progress) override;
};

// The text a validation module last tried to show (tests; process-wide).
QString CapturedMessageText();

extern "C" {
// The message box the modules call: the text is captured, nothing shown,
// the answer is OK (1).
int MessageBoxA(void* window, const char* text, const char* caption, unsigned type);
}
