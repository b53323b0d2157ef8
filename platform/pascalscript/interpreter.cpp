/*
 * Implements the host side of the interpreter: typed views of script values, access to the
 * arguments of a host call, the recording of unit registrations, an LRU cache of compiled programs
 * shared between interpreters, and the compile and run cycle. compile asks the unit handler for
 * SYSTEM and then each used unit, builds a cache key from the registrations and the text, and
 * takes a cached Program or compiles a new one. It then builds an Instance that holds the globals.
 * run executes that Instance's main block under a per-thread heap limit and turns any exception
 * into a ScriptError. setError converts the error's byte offset into a character index, a line and
 * a column. ValueRefs from variable() and HostCall point into the Instance's storage.
 */
#include "pascalscript/interpreter.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "pascalscript/compiler.h"
#include "pascalscript/nodes.h"
#include "pascalscript/program.h"
#include "pascalscript/runtime.h"

namespace pascalscript {

// ---- ScriptError --------------------------------------------------------

std::string ScriptError::dialogText() const {
  return "Error in " + module + " (" + std::to_string(position) + ")\r" + message;
}

// ---- ValueRef -----------------------------------------------------------

std::string ValueRef::typeName() const { return t_ ? t_->displayName() : std::string("(none)"); }

// The null-reference test comes first, so a default ValueRef reports itself as invalid rather than
// as a type mismatch. Both failures throw std::invalid_argument with the accessor's name.
void ValueRef::require(bool ok, const char* what) const {
  if (!v_) throw std::invalid_argument(std::string(what) + " on an invalid value reference");
  if (!ok) throw std::invalid_argument(std::string(what) + " on a value of type " + typeName());
}

int64_t ValueRef::asInt() const {
  require(t_ && t_->isOrdinal(), "asInt");
  return v_->i;
}

double ValueRef::asDouble() const {
  require(t_ && (t_->isFloat() || t_->isOrdinal()), "asDouble");
  // Ordinals keep their value in the integer slot and floats keep theirs in f, so an Integer 3
  // reads as 3.0.
  return t_->isFloat() ? v_->f : double(v_->i);
}

bool ValueRef::asBool() const {
  require(t_ && t_->kind == TypeKind::Boolean, "asBool");
  return v_->i != 0;
}

std::string ValueRef::asString() const {
  require(t_ && t_->isStringLike(), "asString");
  // A Char stores its byte code in the integer slot and comes back as a one-byte string, so 65
  // gives "A".
  if (t_->kind == TypeKind::Char) return std::string(1, char(v_->i));
  return std::string(strOf(*v_));
}

void ValueRef::setInt(int64_t v) const {
  require(t_ && (t_->isOrdinal() || t_->isFloat()), "setInt");
  // Each kind stores the value its own way: Double converts it, Integer wraps it to 32 bits,
  // Boolean reduces it to 0 or 1, and Char keeps only the low byte, so 300 becomes 44.
  switch (t_->kind) {
    case TypeKind::Double: v_->f = double(v); break;
    case TypeKind::Integer: v_->i = wrap32(v); break;
    case TypeKind::Boolean: v_->i = v != 0; break;
    case TypeKind::Char: v_->i = v & 255; break;
    default: v_->i = v; break;
  }
}

void ValueRef::setDouble(double v) const {
  require(t_ && t_->isFloat(), "setDouble");
  v_->f = v;
}

void ValueRef::setBool(bool v) const {
  require(t_ && t_->kind == TypeKind::Boolean, "setBool");
  v_->i = v;
}

void ValueRef::setString(std::string_view v) const {
  // A Char takes the first byte as unsigned, or 0 for an empty string. A String is cut to
  // kMaxStringLength bytes before it is stored.
  require(t_ && t_->isStringLike(), "setString");
  if (t_->kind == TypeKind::Char)
    v_->i = v.empty() ? 0 : uint8_t(v[0]);
  else
    *v_ = makeString(std::string(v.substr(0, kMaxStringLength)));
}

int ValueRef::fieldCount() const {
  require(t_ && t_->kind == TypeKind::Record, "fieldCount");
  return int(t_->fields.size());
}

std::string ValueRef::fieldName(int index) const {
  require(t_ && t_->kind == TypeKind::Record, "fieldName");
  if (index < 0 || size_t(index) >= t_->fields.size()) throw std::out_of_range("field index out of range");
  return t_->fields[size_t(index)].name;
}

int ValueRef::fieldIndex(std::string_view name) const {
  require(t_ && t_->kind == TypeKind::Record, "fieldIndex");
  return t_->fieldIndex(name);
}

ValueRef ValueRef::field(std::string_view name) const {
  // The record-kind check happens inside fieldIndex. An unknown name gives -1, which is turned
  // into std::out_of_range naming both the field and the type.
  int idx = fieldIndex(name);
  if (idx < 0) throw std::out_of_range("no field '" + std::string(name) + "' in " + typeName());
  return field(idx);
}

ValueRef ValueRef::field(int index) const {
  require(t_ && t_->kind == TypeKind::Record, "field");
  if (index < 0 || size_t(index) >= t_->fields.size()) throw std::out_of_range("field index out of range");
  // The record's values sit in its RecObj in the same order as the type's field list, so one index
  // selects both the value and its declared type.
  auto* r = static_cast<RecObj*>(v_->o);
  return ValueRef(&r->fields[size_t(index)], t_->fields[size_t(index)].type);
}

void ValueRef::setHostId(uint64_t id) const {
  require(t_ && t_->kind == TypeKind::Record, "setHostId");
  // The id lives on the RecObj and not in any field, so it travels with the record object and no
  // script expression reaches it.
  static_cast<RecObj*>(v_->o)->hostId = id;
}

uint64_t ValueRef::hostId() const {
  require(t_ && t_->kind == TypeKind::Record, "hostId");
  return static_cast<const RecObj*>(v_->o)->hostId;
}

size_t ValueRef::length() const {
  require(t_ && t_->isArray(), "length");
  auto* a = static_cast<ArrObj*>(v_->o);
  // A dynamic array with no object has length 0.
  return a ? a->length() : 0;
}

void ValueRef::setLength(size_t n) const {
  require(t_ && t_->kind == TypeKind::DynArray, "setLength");
  resizeDynArray(*v_, t_->elem, n);
}

ValueRef ValueRef::at(size_t index) const {
  require(t_ && t_->isArray(), "at");
  auto* a = static_cast<ArrObj*>(v_->o);
  // The bounds are checked before the array is materialised, and the returned reference points
  // into its elems storage at that index.
  if (!a || index >= a->length()) throw std::out_of_range("array index " + std::to_string(index) + " out of range");
  a->materialize();
  return ValueRef(&a->elems[index], t_->elem);
}

void ValueRef::bindLazy(std::shared_ptr<LazyArraySource> source, size_t length) const {
  require(t_ && t_->kind == TypeKind::DynArray, "bindLazy");
  // A missing source or a zero length leaves a null array, which length() reports as 0.
  if (!source || length == 0) {
    *v_ = Value::nullObj();
    return;
  }
  auto* a = new ArrObj(t_->elem);
  a->lazy = std::move(source);
  a->lazyLength = length;
  *v_ = Value::adopt(a);
}

// ---- HostCall -------------------------------------------------------------

size_t HostCall::count() const noexcept { return decl_.params.size(); }

ValueRef HostCall::arg(size_t i) const {
  if (i >= decl_.params.size()) throw std::out_of_range("host call argument out of range");
  // Arguments are laid out two Values per parameter, and only the first of each pair is read here.
  // A Ref (a var parameter) is followed, so writes through the returned view reach the caller's
  // variable.
  Value* v = &args_[2 * i];
  if (v->kind == VKind::Ref) v = v->ref;
  return ValueRef(v, decl_.params[i].type);
}

ValueRef HostCall::result() const {
  // Procedures have a Void result type and get an invalid ValueRef.
  if (decl_.result->kind == TypeKind::Void) return ValueRef();
  return ValueRef(result_, decl_.result);
}

ValueRef HostCall::global(std::string_view name) const {
  // The name is looked up in the program, and its slot indexes this instance's globals. An unknown
  // name gives an invalid view.
  const GlobalInfo* g = inst_.prog.findGlobal(name);
  if (!g) return ValueRef();
  return ValueRef(&inst_.globals[g->slot], g->type);
}

// The exception is raised at this call's source position as erException.
void HostCall::fail(const std::string& message) const { inst_.fail(pos_, erException, message); }

// ---- Registrar --------------------------------------------------------------

void Registrar::addType(std::string_view name, std::string_view declaration) {
  // Each add appends one Registration tagged with this unit. Nothing is checked until compile.
  Registration r{RegKind::Type, unit_, std::string(name), std::string(declaration), {}, {}, nullptr, nullptr};
  out_->push_back(std::move(r));
}

void Registrar::addVariable(std::string_view name, std::string_view type, VariableInit init) {
  Registration r{RegKind::Variable, unit_, std::string(name), std::string(type), {}, std::move(init), nullptr, nullptr};
  out_->push_back(std::move(r));
}

void Registrar::addFunction(std::string_view header, HostFunction fn) {
  Registration r{RegKind::Function, unit_, {}, std::string(header), std::move(fn), {}, nullptr, nullptr};
  out_->push_back(std::move(r));
}

void Registrar::addFunction(std::string_view header, double (*fn)(double)) {
  // The raw function pointer is stored, and compile puts its address into the cache key.
  Registration r{RegKind::Math1, unit_, {}, std::string(header), {}, {}, fn, nullptr};
  out_->push_back(std::move(r));
}

void Registrar::addFunction(std::string_view header, double (*fn)(double, double)) {
  Registration r{RegKind::Math2, unit_, {}, std::string(header), {}, {}, nullptr, fn};
  out_->push_back(std::move(r));
}

// ---- CompileCache -------------------------------------------------------------

struct CompileCache::Impl {
  size_t capacity;
  mutable std::mutex mu;
  // The list keeps the most recent entry first. index maps each key to its list node, so lookups
  // and moves do not scan the list.
  std::list<std::pair<std::string, std::shared_ptr<const Program>>> lru;  // most recent first
  std::unordered_map<std::string, decltype(lru)::iterator> index;
  // Only find counts hits.
  uint64_t hits = 0;
};

CompileCache::CompileCache(size_t capacity) : impl_(std::make_unique<Impl>()) {
  // A capacity of 0 becomes 1, so put always keeps the program it just added.
  impl_->capacity = capacity ? capacity : 1;
}
CompileCache::~CompileCache() = default;

size_t CompileCache::size() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->lru.size();
}

uint64_t CompileCache::hits() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->hits;
}

void CompileCache::clear() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // Programs are shared_ptrs, so an interpreter still holding one keeps it alive after the cache
  // is cleared.
  impl_->index.clear();
  impl_->lru.clear();
}

std::shared_ptr<const Program> CompileCache::find(const std::string& key) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->index.find(key);
  if (it == impl_->index.end()) return nullptr;
  // splice moves the node to the front without invalidating the iterator stored in index.
  impl_->lru.splice(impl_->lru.begin(), impl_->lru, it->second);
  ++impl_->hits;
  return it->second->second;
}

void CompileCache::put(const std::string& key, std::shared_ptr<const Program> program) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  auto it = impl_->index.find(key);
  // An existing entry for the key is removed first, so each key appears once and index never
  // refers to an erased node.
  if (it != impl_->index.end()) {
    impl_->lru.erase(it->second);
    impl_->index.erase(it);
  }
  impl_->lru.emplace_front(key, std::move(program));
  impl_->index[key] = impl_->lru.begin();
  // Evicts from the back. With capacity 2 holding B,A, putting C gives C,B,A and then drops A.
  while (impl_->lru.size() > impl_->capacity) {
    impl_->index.erase(impl_->lru.back().first);
    impl_->lru.pop_back();
  }
}

// ---- Interpreter ----------------------------------------------------------------

Interpreter::Interpreter(std::shared_ptr<CompileCache> cache) : cache_(std::move(cache)) {}

Interpreter::~Interpreter() {
  // The instance is released before the program and registrations it was built from.
  inst_.reset();
  program_.reset();
}

void Interpreter::setUnitHandler(UnitHandler handler) { handler_ = std::move(handler); }

bool Interpreter::compiled() const noexcept { return inst_ != nullptr; }
bool Interpreter::lastCompileFromCache() const noexcept { return fromCache_; }
bool Interpreter::hasError() const noexcept { return hasError_; }
const ScriptError& Interpreter::error() const noexcept { return error_; }

std::string Interpreter::programName() const { return program_ ? program_->name : std::string(); }

void Interpreter::clean() {
  inst_.reset();
  program_.reset();
  regs_.reset();
  text_.clear();
  error_ = ScriptError{};
  hasError_ = false;
  fromCache_ = false;
}

void Interpreter::setError(int bytePos, std::string module, std::string message, bool runtime) {
  ScriptError e;
  e.module = std::move(module);
  e.message = std::move(message);
  e.runtime = runtime;
  int chars = 0, line = 1, col = 1;
  // The scan stops at the error's byte, clamped to the text's size.
  size_t end = bytePos < 0 ? 0 : std::min(size_t(bytePos), text_.size());
  for (size_t k = 0; k < end; ++k) {
    unsigned char c = static_cast<unsigned char>(text_[k]);
    // Only lead bytes are counted, so a multi-byte UTF-8 character counts once.
    if ((c & 0xC0) == 0x80) continue;  // continuation byte of a UTF-8 character
    ++chars;
    if (c == '\n' || (c == '\r' && (k + 1 >= text_.size() || text_[k + 1] != '\n'))) {
      ++line;
      col = 1;
    } else if (c != '\r') {
      ++col;
    }
  }
  e.position = bytePos < 0 ? -1 : chars;
  e.line = bytePos < 0 ? 0 : line;
  e.column = bytePos < 0 ? 0 : col;
  error_ = std::move(e);
  hasError_ = true;
}

bool Interpreter::compile(std::string_view text) {
  clean();
  text_ = std::string(text);
  regs_ = std::make_unique<std::vector<Registration>>();
  ScriptHeader header = scanHeader(text_);
  std::vector<std::string> asked;
  // asked ensures each unit reaches the handler once, even when SYSTEM or a unit is named again in
  // the uses clause. The Registrar appends into regs_.
  auto ask = [&](const std::string& unit) {
    for (const std::string& u : asked)
      if (u == unit) return;
    asked.push_back(unit);
    Registrar r(unit);
    r.out_ = regs_.get();
    if (handler_) handler_(r);
  };
  try {
    ask("SYSTEM");
    for (const std::string& u : header.units) ask(u);
  } catch (const std::exception& e) {
    setError(-1, "SYSTEM", std::string("Registration failed: ") + e.what(), false);
    return false;
  }

  std::string key;
  // Each registration adds its kind as a digit, then unit, name and declaration separated by 0x1F,
  // then any math function addresses, and ends with 0x1E. The text comes last, so the same text
  // with different registrations gets its own entry.
  for (const Registration& r : *regs_) {
    key += char('0' + int(r.kind));
    key += r.unit + '\x1f' + r.name + '\x1f' + r.decl + '\x1f';
    if (r.math1) key += std::to_string(reinterpret_cast<uintptr_t>(r.math1));
    if (r.math2) key += std::to_string(reinterpret_cast<uintptr_t>(r.math2));
    key += '\x1e';
  }
  key += text_;

  if (cache_) program_ = cache_->find(key);
  fromCache_ = program_ != nullptr;
  if (!program_) {
    CompileFailure err;
    std::shared_ptr<Program> p;
    try {
      p = compileProgram(text_, *regs_, err);
    } catch (const std::bad_alloc&) {
      setError(-1, "Main", "Out of memory", false);
      return false;
    }
    if (!p) {
      // An error inside the script gets its line and column from the byte offset. An error in a
      // registration keeps err.pos as it stands, with line and column 0.
      if (err.inScript) {
        setError(err.pos, err.module, err.message, false);
      } else {
        setError(-1, err.module, err.message, false);
        error_.position = err.pos;
      }
      return false;
    }
    program_ = p;
    // Only a program that compiled is cached.
    if (cache_) cache_->put(key, program_);
  }
  try {
    inst_ = std::make_unique<Instance>(*program_, *regs_);
  } catch (const std::exception& e) {
    setError(-1, "SYSTEM", std::string("Variable initialisation failed: ") + e.what(), false);
    // Dropping the program leaves compiled() false and programName() empty after a failed
    // initialisation.
    program_.reset();
    return false;
  }
  return true;
}

bool Interpreter::run(const RunOptions& options) {
  // An attempt to run an already running script only records an error; the flag stays set for the
  // run in progress.
  if (running_) {  // a host function must not run its own interpreter again
    setError(-1, programName(), "The script is already running", true);
    return false;
  }
  // Only the flag is cleared; error_ keeps its last value until a new error overwrites it.
  hasError_ = false;
  if (!inst_) {
    setError(-1, program_ ? program_->name : std::string("Main"), "No compiled script", true);
    return false;
  }
  // The destructor clears the flag on every exit, including exceptions.
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() { flag = false; }
  } running(running_);
  // The run's own heap limit on this thread, for the run's length only.
  RunHeap heap;
  // A negative limit becomes 0.
  heap.limit = std::max<int64_t>(options.maxHeapBytes, 0);
  // The previous thread-wide heap pointer is restored on exit, so code that runs afterwards on
  // this thread sees its earlier limit again.
  struct HeapScope {
    RunHeap* previous;
    explicit HeapScope(RunHeap* h) : previous(t_runHeap) { t_runHeap = h; }
    ~HeapScope() { t_runHeap = previous; }
  } heapScope(&heap);
  try {
    inst_->runMain(options);
    return true;
  } catch (const RunError& e) {
    setError(e.pos, program_->name, e.message(), true);
  } catch (const std::bad_alloc&) {
    setError(inst_->lastPos, program_->name, "Out of memory", true);
  } catch (const std::exception& e) {
    setError(inst_->lastPos, program_->name, e.what(), true);
  }
  return false;
}

ValueRef Interpreter::variable(std::string_view name) {
  if (!inst_) return ValueRef();
  const GlobalInfo* g = program_->findGlobal(name);
  if (!g) return ValueRef();
  return ValueRef(&inst_->globals[g->slot], g->type);
}

bool Interpreter::declaredByScript(std::string_view name) const {
  if (!program_) return false;
  const GlobalInfo* g = program_->findGlobal(name);
  // A negative regIndex marks a global that comes from no registration.
  return g && g->regIndex < 0;
}

void Interpreter::resetState() {
  // Builds a new Instance from the same program and registrations. ValueRefs into the old globals
  // no longer apply. Without a program, nothing happens.
  if (program_) inst_ = std::make_unique<Instance>(*program_, *regs_);
}

}  // namespace pascalscript
