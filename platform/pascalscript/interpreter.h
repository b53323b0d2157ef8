#pragma once
// Host interface of the scoring-script interpreter (a Pascal dialect).
//
// Typical pass:
//   Interpreter ip(cache);
//   ip.setUnitHandler([&](Registrar& r) { if (r.unit() == "SYSTEM") { ... } });
//   if (ip.compile(text)) { bind variables; ip.run(options); read variables; }
//   if (ip.hasError()) show ip.error().dialogText();
//   ip.clean();
// An Interpreter is used by one thread at a time; compiled programs in a
// CompileCache are immutable and may be shared by interpreters on any thread.
// Texts are UTF-8; script strings are byte strings (Length counts bytes).
// Script data of all interpreters shares a 1 GiB budget; a run that exceeds
// it, the step budget, the call depth or is cancelled ends with an error that
// try/except cannot catch. No script routine reaches files, processes or the
// network.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pascalscript {

struct Value;
struct Type;
struct Program;
struct Registration;
struct HostFuncDecl;
class Instance;

// A compile or runtime error as the host shows it.
struct ScriptError {
  std::string module;   // the script's program name ("Main" without one), or the registering unit
  int position = -1;    // 0-based character index in the compiled text (lines joined by CR LF)
  int line = 0;         // 1-based line of position
  int column = 0;       // 1-based column of position
  std::string message;  // English message text
  bool runtime = false; // false: found while compiling
  // "Error in <module> (<position>)\r<message>", the text of the error dialog.
  std::string dialogText() const;
};

class LazyArraySource;

// Read/write view of one script value (variable, field or array element).
// Valid until the value's container is resized or the interpreter is cleaned.
class ValueRef {
 public:
  ValueRef() noexcept = default;
  ValueRef(Value* v, const Type* t) noexcept : v_(v), t_(t) {}  // made by the interpreter
  bool valid() const noexcept { return v_ != nullptr; }  // false: no such variable
  std::string typeName() const;                          // e.g. "TPilot", "array of Double"

  int64_t asInt() const;          // ordinal value (Integer, Int64, Boolean, Char, enumeration)
  double asDouble() const;        // numeric value (integers convert)
  bool asBool() const;            // Boolean value
  std::string asString() const;   // String or Char value
  void setInt(int64_t v) const;   // ordinals (Integer wraps to 32 bits) and floats
  void setDouble(double v) const; // floats only
  void setBool(bool v) const;     // Boolean only
  void setString(std::string_view v) const;  // String; a Char takes the first byte

  int fieldCount() const;                        // fields of a record
  std::string fieldName(int index) const;        // name of a record field as declared
  int fieldIndex(std::string_view name) const;   // record field index (case-insensitive), -1 when none
  ValueRef field(std::string_view name) const;   // record field; throws std::out_of_range when none
  ValueRef field(int index) const;               // record field by index (see fieldIndex)
  // Records: the host's identity of this record value (0 none). It goes
  // wherever the script copies the record (assignments, swaps through a
  // temporary, Copy of an array) and the script cannot see or change it, so
  // the host finds its own elements in an array the script reordered.
  // Records the script makes itself have none.
  void setHostId(uint64_t id) const;
  uint64_t hostId() const;

  size_t length() const;                  // elements of an array (0 for an empty dynamic array)
  void setLength(size_t n) const;         // dynamic arrays: resize, keeping elements, new ones default
  ValueRef at(size_t index) const;        // element; throws std::out_of_range; materialises a lazy array
  // Dynamic arrays: exposes `length` host elements without copying them; the
  // script sees them through source->fill on first read of each element.
  void bindLazy(std::shared_ptr<LazyArraySource> source, size_t length) const;

 private:
  void require(bool ok, const char* what) const;
  Value* v_ = nullptr;
  const Type* t_ = nullptr;
};

// Host data exposed as a dynamic array whose elements are produced on demand.
// A script that writes into such an array first turns it into an ordinary one.
class LazyArraySource {
 public:
  virtual ~LazyArraySource() = default;
  // Fills element `index` (holding the element type's default value).
  virtual void fill(size_t index, const ValueRef& element) = 0;
};

// Arguments and result of one host function call; its ValueRefs are valid
// during the call only.
class HostCall {
 public:
  HostCall(Instance& inst, const HostFuncDecl& decl, Value* args, Value* result, int pos) noexcept
      : inst_(inst), decl_(decl), args_(args), result_(result), pos_(pos) {}
  size_t count() const noexcept;               // number of parameters
  ValueRef arg(size_t i) const;                // parameter i; var parameters write through
  double argDouble(size_t i) const { return arg(i).asDouble(); }
  int64_t argInt(size_t i) const { return arg(i).asInt(); }
  bool argBool(size_t i) const { return arg(i).asBool(); }
  std::string argString(size_t i) const { return arg(i).asString(); }
  ValueRef result() const;                     // function result (invalid for procedures)
  void setResult(double v) const { result().setDouble(v); }
  void setResultInt(int64_t v) const { result().setInt(v); }
  void setResultBool(bool v) const { result().setBool(v); }
  void setResultString(std::string_view v) const { result().setString(v); }
  ValueRef global(std::string_view name) const;  // a global variable of the running script
  [[noreturn]] void fail(const std::string& message) const;  // raises a script exception here

 private:
  Instance& inst_;
  const HostFuncDecl& decl_;
  Value* args_;
  Value* result_;
  int pos_;
};

using HostFunction = std::function<void(HostCall&)>;
using VariableInit = std::function<void(const ValueRef&)>;

// What a unit handler registers for the unit the script asked for. The
// declarations are recorded and checked when the script is compiled; a bad
// declaration becomes a compile error of this unit.
class Registrar {
 public:
  explicit Registrar(std::string unit) : unit_(std::move(unit)) {}
  const std::string& unit() const noexcept { return unit_; }  // upper-case unit name, e.g. "SYSTEM"
  // A type from its declaration, e.g. ("TPilots", "array of TPilot").
  void addType(std::string_view name, std::string_view declaration);
  // A host variable of a declared type, e.g. ("Pilots", "TPilots"); init runs for every fresh state.
  void addVariable(std::string_view name, std::string_view type, VariableInit init = {});
  // A host routine from its header, e.g. "function Ln(x: Extended): Extended".
  void addFunction(std::string_view header, HostFunction fn);
  // Pure numeric functions of one or two Double parameters, called without boxing.
  void addFunction(std::string_view header, double (*fn)(double));
  void addFunction(std::string_view header, double (*fn)(double, double));

 private:
  friend class Interpreter;
  std::string unit_;
  std::vector<Registration>* out_ = nullptr;
};

using UnitHandler = std::function<void(Registrar&)>;

// Compiled programs keyed by script text and the shape of the registrations.
class CompileCache {
 public:
  explicit CompileCache(size_t capacity = 32);
  ~CompileCache();
  size_t size() const;      // programs held
  uint64_t hits() const;    // compiles answered from the cache
  void clear();             // drops every program (interpreters keep theirs)
  // Used by Interpreter::compile; the key joins registrations and text.
  std::shared_ptr<const Program> find(const std::string& key);
  void put(const std::string& key, std::shared_ptr<const Program> program);  // evicts the least recent

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Limits of one run.
struct RunOptions {
  int64_t stepBudget = 100'000'000;           // statements, loop iterations and calls allowed
  const std::atomic<bool>* cancel = nullptr;  // set from any thread to stop the run
  int maxCallDepth = 1000;                    // nested script calls before "Stack overflow"
  size_t nativeStackBytes = size_t(2) << 20;  // C++ stack a run may use; keep below the thread's stack
  // Bytes the script's data may grow by during the run (strings, arrays,
  // records); more ends the run with "Out of memory". Within the 1 GiB all
  // interpreters share.
  int64_t maxHeapBytes = int64_t(1) << 30;
  // Local date-time (days since 1899-12-30) for Now, Date and Time; empty:
  // the computer's clock.
  std::function<double()> clock;
};

class Interpreter {
 public:
  explicit Interpreter(std::shared_ptr<CompileCache> cache = {});
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Called for "SYSTEM" and then for every unit of the uses clause (upper-case);
  // a unit the handler registers nothing for is accepted.
  void setUnitHandler(UnitHandler handler);
  // Compiles and prepares fresh globals; false: error() holds the compile error.
  bool compile(std::string_view text);
  bool compiled() const noexcept;
  bool lastCompileFromCache() const noexcept;  // the program came from the cache
  // Runs the main block; false: error() holds the runtime error (or cancellation).
  // Globals keep their values between runs until resetState() or compile().
  bool run(const RunOptions& options = {});
  bool hasError() const noexcept;
  const ScriptError& error() const noexcept;

  // A host variable or a global of the script; invalid when there is none.
  ValueRef variable(std::string_view name);
  // True for a global variable the script declares itself (not a host variable).
  bool declaredByScript(std::string_view name) const;
  // The name after "Program" ("Main" without a program line); empty before compile.
  std::string programName() const;
  // Fresh globals for the compiled program (host variables re-initialised).
  void resetState();
  // Drops the program, its state and the error.
  void clean();

 private:
  void setError(int bytePos, std::string module, std::string message, bool runtime);
  std::shared_ptr<CompileCache> cache_;
  UnitHandler handler_;
  std::string text_;
  std::unique_ptr<std::vector<Registration>> regs_;
  std::shared_ptr<const Program> program_;
  std::unique_ptr<Instance> inst_;
  ScriptError error_;
  bool hasError_ = false;
  bool fromCache_ = false;
  bool running_ = false;
};

}  // namespace pascalscript
