#pragma once
// Execution state of one compiled program: globals, the value stack, the
// step budget and the exception being handled.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pascalscript/program.h"
#include "pascalscript/value.h"

namespace pascalscript {

// Exception kinds a script can test (the TIFException enumeration).
enum ErrCode : int {
  erNoError, erCannotImport, erInvalidType, erInternalError, erInvalidHeader, erInvalidOpcode,
  erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange, erOutOfRange,
  erOutOfStackRange, erTypeMismatch, erUnexpectedEof, erVersionError, erDivideByZero, erMathError,
  erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, erNullPointerException,
  erNullVariantError, erInterfaceNotSupported, erCustomError,
  erCount
};
const char* errCodeName(int code) noexcept;
// The text ExceptionToString gives for a kind and its parameter.
std::string exceptionText(int code, const std::string& param);

// Thrown while running. Fatal errors (step budget, cancel, stack, memory)
// cannot be caught by try/except.
struct RunError {
  int pos;
  int code;
  std::string param;
  bool fatal = false;
  std::string message() const { return fatal ? param : exceptionText(code, param); }
};

enum class Flow : uint8_t { Normal, Break, Continue, Exit };

class Instance {
 public:
  // withState false: an evaluator for constant folding (no globals, no stack).
  Instance(const Program& prog, const std::vector<Registration>& regs, bool withState = true);
  ~Instance();

  // Runs the main block (throws RunError).
  void runMain(const RunOptions& opt);

  void tick(int pos) {
    lastPos = pos;
    if (--countdown < 0) slowTick(pos);
  }
  void slowTick(int pos);
  void checkStack(int pos);
  [[noreturn]] void fail(int pos, int code, std::string param = {});
  [[noreturn]] void fatal(int pos, int code, std::string message);

  const Program& prog;
  const std::vector<Registration>& regs;
  std::vector<Value> globalStore;
  Value* globals = nullptr;
  std::unique_ptr<Value[]> stack;
  Value* bp = nullptr;
  Value* sp = nullptr;
  Value* stackEnd = nullptr;
  int depth = 0;
  int maxDepth = 1000;
  int64_t countdown = 0;
  int64_t chunk = 0;
  int64_t budgetLeft = 0;
  const std::atomic<bool>* cancel = nullptr;
  std::function<double()> clock;    // Now, Date and Time; empty: the computer's clock
  const char* stackBase = nullptr;  // C++ stack address at the start of the run
  int lastPos = -1;                  // statement being executed

  struct Exc {
    bool active = false;
    int code = erNoError;
    std::string param;
    int pos = 0;
  } exc;

  size_t maxNativeStack = size_t(2) << 20;  // bytes of C++ stack a run may use
  static constexpr size_t kStackSlots = 1 << 16;
};

// Restores the frame registers and clears a callee frame, also on unwinding.
struct FrameGuard {
  Instance& ex;
  Value* savedBp;
  Value* frame;
  int size;
  FrameGuard(Instance& e, Value* f, int n) noexcept : ex(e), savedBp(e.bp), frame(f), size(n) {}
  ~FrameGuard() {
    for (int k = 0; k < size; ++k) frame[k].clear();
    ex.bp = savedBp;
    ex.sp = frame;
    --ex.depth;
  }
};

}  // namespace pascalscript
