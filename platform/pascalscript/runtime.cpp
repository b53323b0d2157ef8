/*
 * Maps error codes to names and messages, and sets up and drives an Instance. The constructor
 * fills globals from stored initial values, then runs host init callbacks. runMain sets limits,
 * builds the main frame and executes the body. tick counts steps down within a chunk, and slowTick
 * refills the chunk from the remaining budget. Errors leave through fail (catchable by scripts) or
 * fatal (not catchable).
 */
#include "pascalscript/runtime.h"

#include <algorithm>

#include "pascalscript/nodes.h"

namespace pascalscript {

namespace {
struct CodeText {
  const char* name;
  const char* text;
};
// Indexed by ErrCode, so the order must match the enum.
constexpr CodeText kCodes[erCount] = {
    {"erNoError", "No error"},
    {"erCannotImport", "Cannot import"},
    {"erInvalidType", "Invalid type"},
    {"erInternalError", "Internal error"},
    {"erInvalidHeader", "Invalid header"},
    {"erInvalidOpcode", "Invalid opcode"},
    {"erInvalidOpcodeParameter", "Invalid opcode parameter"},
    {"erNoMainProc", "No main procedure"},
    {"erOutOfGlobalVarsRange", "Out of global variables range"},
    {"erOutOfProcRange", "Out of procedure range"},
    {"erOutOfRange", "Out of range"},
    {"erOutOfStackRange", "Out of stack range"},
    {"erTypeMismatch", "Type mismatch"},
    {"erUnexpectedEof", "Unexpected end of file"},
    {"erVersionError", "Version error"},
    {"erDivideByZero", "Division by zero"},
    {"erMathError", "Math error"},
    {"erCouldNotCallProc", "Could not call procedure"},
    {"erOutofRecordRange", "Out of record fields range"},
    {"erOutOfMemory", "Out of memory"},
    {"erException", "Exception"},
    {"erNullPointerException", "Null pointer exception"},
    {"erNullVariantError", "Null variant error"},
    {"erInterfaceNotSupported", "Interface not supported"},
    {"erCustomError", "Custom error"},
};
constexpr int64_t kTickChunk = 4096;
}  // namespace

const char* errCodeName(int code) noexcept {
  return code >= 0 && code < erCount ? kCodes[code].name : "erCustomError";
}

std::string exceptionText(int code, const std::string& param) {
  if (code < 0 || code >= erCount) code = erCustomError;
  // For custom and generic exceptions a non-empty param is the whole message.
  if (code == erCustomError || code == erException) return param.empty() ? kCodes[code].text : param;
  if (param.empty()) return kCodes[code].text;
  return std::string(kCodes[code].text) + ": " + param;
}

Instance::Instance(const Program& p, const std::vector<Registration>& r, bool withState) : prog(p), regs(r) {
  // Evaluator instances get 2^40 steps, which runMain replaces.
  countdown = chunk = budgetLeft = int64_t(1) << 40;
  if (!withState) return;
  globalStore.reserve(prog.globals.size());
  for (const GlobalInfo& g : prog.globals) {
    if (g.hasInit) {
      Value v = g.init;
      ownValue(v);
      globalStore.push_back(std::move(v));
    } else {
      globalStore.push_back(defaultValue(g.type));
    }
  }
  // Taken after every push_back, so the pointer stays valid.
  globals = globalStore.data();
  // Host init callbacks run only after all globals exist, and each gets a reference to its own
  // slot.
  for (const GlobalInfo& g : prog.globals)
    if (g.regIndex >= 0 && size_t(g.regIndex) < regs.size() && regs[size_t(g.regIndex)].init)
      regs[size_t(g.regIndex)].init(ValueRef(&globalStore[size_t(g.slot)], g.type));
}

Instance::~Instance() = default;

void Instance::runMain(const RunOptions& opt) {
  // The address of a local marks the stack base that checkStack measures from.
  char probe = 0;
  stackBase = &probe;
  cancel = opt.cancel;
  clock = opt.clock;
  maxDepth = std::max(1, opt.maxCallDepth);
  maxNativeStack = opt.nativeStackBytes;
  int64_t budget = std::max<int64_t>(opt.stepBudget, 1);
  // Example: stepBudget 10000 gives chunk 4096 and leaves 5904 in budgetLeft.
  chunk = std::min(budget, kTickChunk);
  budgetLeft = budget - chunk;
  countdown = chunk;
  depth = 0;
  exc = Exc{};
  // The value stack is allocated once and reused by later runs.
  if (!stack) {
    stack.reset(new Value[kStackSlots]);
    stackEnd = stack.get() + kStackSlots;
  }
  const Routine& m = *prog.main;
  if (size_t(m.frameSize) > kStackSlots) fatal(m.declPos, erOutOfStackRange, "Stack overflow");
  Value* frame = stack.get();
  bp = frame;
  sp = frame + m.frameSize;
  ++depth;
  // Clears the frame and restores bp, sp and depth, also when a RunError unwinds.
  FrameGuard guard(*this, frame, m.frameSize);
  for (const auto& [slot, t] : m.inits) frame[slot] = defaultValue(t);
  for (const auto& [slot, v] : m.constInits) {
    frame[slot] = v;
    ownValue(frame[slot]);
  }
  if (cancel && cancel->load(std::memory_order_relaxed)) fatal(m.declPos, erCustomError, "Script cancelled");
  m.body->exec(*this);
}

void Instance::slowTick(int pos) {
  if (cancel && cancel->load(std::memory_order_relaxed)) fatal(pos, erCustomError, "Script cancelled");
  // countdown stays at 0, so the next tick comes back here.
  if (budgetLeft <= 0) {
    countdown = 0;
    fatal(pos, erCustomError, "Step limit exceeded");
  }
  chunk = std::min(budgetLeft, kTickChunk);
  budgetLeft -= chunk;
  // The tick that called this uses one step of the new chunk.
  countdown = chunk - 1;
}

void Instance::checkStack(int pos) {
  // Native stack use is measured as stackBase minus the current local's address.
  char probe = 0;
  if (stackBase && stackBase - &probe > std::ptrdiff_t(maxNativeStack))
    fatal(pos, erOutOfStackRange, "Stack overflow");
}

void Instance::fail(int pos, int code, std::string param) {
  throw RunError{pos, code, std::move(param), false};
}

void Instance::fatal(int pos, int code, std::string message) {
  throw RunError{pos, code, std::move(message), true};
}

}  // namespace pascalscript
