#include "pascalscript/nodes.h"

#include <optional>
#include <stdexcept>

#include "pascalscript/interpreter.h"

namespace pascalscript {

void internalError(const char* what) {
  throw std::logic_error(std::string("internal interpreter error: ") + what);
}

// ---- Expr defaults ------------------------------------------------------

int64_t Expr::evalInt(Instance& ex) { return eval(ex).i; }
double Expr::evalFloat(Instance& ex) { return eval(ex).f; }

Value Expr::eval(Instance& ex) {
  switch (type->cat()) {
    case Cat::Ord:
      return Value::ofInt(evalInt(ex));
    case Cat::Float:
      return Value::ofFloat(evalFloat(ex));
    default:
      internalError("no evaluation for this expression");
  }
}

const Value* Expr::peek(Instance& ex, Value& tmp) {
  tmp = eval(ex);
  return &tmp;
}

Ref Expr::ref(Instance&) { internalError("not an lvalue"); }

// ---- designators --------------------------------------------------------

namespace {
[[noreturn]] void indexError(Instance& ex, int pos, int64_t j, int64_t lo, size_t len) {
  std::string range = len == 0 ? std::string("empty array")
                               : std::to_string(lo) + ".." + std::to_string(lo + int64_t(len) - 1);
  ex.fail(pos, erOutOfRange, "index " + std::to_string(j) + " (" + range + ")");
}
}  // namespace

const Value& IndexArr::element(Instance& ex, const Value* b, int64_t j) {
  auto* a = static_cast<ArrObj*>(b->o);
  size_t len = a ? a->length() : 0;
  int64_t k = int64_t(uint64_t(j) - uint64_t(lo));
  if (k < 0 || uint64_t(k) >= len) indexError(ex, pos, j, lo, len);
  return a->lazy ? a->get(size_t(k)) : a->elems[size_t(k)];
}

int64_t IndexArr::evalInt(Instance& ex) {
  int64_t j = index->evalInt(ex);
  Value tmp;
  return element(ex, base->peek(ex, tmp), j).i;
}

double IndexArr::evalFloat(Instance& ex) {
  int64_t j = index->evalInt(ex);
  Value tmp;
  return element(ex, base->peek(ex, tmp), j).f;
}

Value IndexArr::eval(Instance& ex) {
  int64_t j = index->evalInt(ex);
  Value tmp;
  return element(ex, base->peek(ex, tmp), j);
}

const Value* IndexArr::peek(Instance& ex, Value& tmp) {
  int64_t j = index->evalInt(ex);
  return &element(ex, base->peek(ex, tmp), j);
}

Ref IndexArr::ref(Instance& ex) {
  int64_t j = index->evalInt(ex);
  Ref br = base->ref(ex);
  auto* a = static_cast<ArrObj*>(br.p->o);
  if (a && a->lazy) a->materialize();
  size_t len = a ? a->elems.size() : 0;
  int64_t k = int64_t(uint64_t(j) - uint64_t(lo));
  if (k < 0 || uint64_t(k) >= len) indexError(ex, pos, j, lo, len);
  return {&a->elems[size_t(k)], a};
}

int64_t IndexStr::evalInt(Instance& ex) {
  int64_t j = index->evalInt(ex);
  Value tmp;
  std::string_view s = strOf(*base->peek(ex, tmp));
  if (j < 1 || uint64_t(j) > s.size())
    ex.fail(pos, erOutOfRange, "index " + std::to_string(j) + " of a string of length " + std::to_string(s.size()));
  return uint8_t(s[size_t(j - 1)]);
}

const Value* FieldAcc::peek(Instance& ex, Value& tmp) {
  const Value* b = base->peek(ex, tmp);
  if (b->kind != VKind::Object || !b->o) internalError("record without storage");
  return &static_cast<RecObj*>(b->o)->fields[size_t(field)];
}

int64_t FieldAcc::evalInt(Instance& ex) {
  Value tmp;
  return peek(ex, tmp)->i;
}

double FieldAcc::evalFloat(Instance& ex) {
  Value tmp;
  return peek(ex, tmp)->f;
}

Value FieldAcc::eval(Instance& ex) {
  Value tmp;
  return *peek(ex, tmp);
}

Ref FieldAcc::ref(Instance& ex) {
  Ref br = base->ref(ex);
  if (br.p->kind != VKind::Object || !br.p->o) internalError("record without storage");
  auto* r = static_cast<RecObj*>(br.p->o);
  return {&r->fields[size_t(field)], r};
}

// ---- operators ----------------------------------------------------------

int64_t DivModInt::evalInt(Instance& ex) {
  int64_t x = a->evalInt(ex);
  int64_t y = b->evalInt(ex);
  if (y == 0) ex.fail(pos, erDivideByZero);
  if (y == -1) {
    if (isMod) return 0;
    int64_t n = int64_t(0 - uint64_t(x));
    return is64 ? n : wrap32(n);
  }
  if (isMod) return x % y;
  return is64 ? x / y : wrap32(x / y);
}

int64_t CmpStr::evalInt(Instance& ex) {
  Value va = a->eval(ex);
  Value vb = b->eval(ex);
  int c = strOf(va).compare(strOf(vb));
  return compareWith(op, c, 0);
}

namespace {
const uint64_t kNoBits[4] = {0, 0, 0, 0};
const uint64_t* bitsOf(const Value& v) noexcept {
  return v.kind == VKind::Object && v.o ? static_cast<const SetObj*>(v.o)->bits : kNoBits;
}
}  // namespace

int64_t CmpSet::evalInt(Instance& ex) {
  Value va = a->eval(ex);
  Value vb = b->eval(ex);
  const uint64_t* x = bitsOf(va);
  const uint64_t* y = bitsOf(vb);
  bool eq = true, sub = true, super = true;
  for (int k = 0; k < 4; ++k) {
    eq = eq && x[k] == y[k];
    sub = sub && (x[k] & ~y[k]) == 0;
    super = super && (y[k] & ~x[k]) == 0;
  }
  switch (op) {
    case CmpOp::Eq: return eq;
    case CmpOp::Ne: return !eq;
    case CmpOp::Le: return sub;
    case CmpOp::Ge: return super;
    default: return 0;
  }
}

Value CharToStr::eval(Instance& ex) { return makeString(std::string(1, char(a->evalInt(ex)))); }

Value Concat::eval(Instance& ex) {
  std::string s;
  for (Expr* p : parts) {
    if (p->type->kind == TypeKind::Char) {
      s += char(p->evalInt(ex));
    } else {
      Value v = p->eval(ex);
      s += strOf(v);
    }
    if (s.size() > kMaxStringLength) ex.fatal(pos, erOutOfMemory, "Out of memory (string too long)");
  }
  return makeString(std::move(s));
}

Value SetCtor::eval(Instance& ex) {
  auto* set = new SetObj();
  Value v = Value::adopt(set);
  for (auto& [lo, hi] : items) {
    int64_t a = lo->evalInt(ex);
    int64_t b = hi ? hi->evalInt(ex) : a;
    if (a > b) continue;
    if (a < 0 || b > 255) ex.fail(pos, erOutOfRange, "set element " + std::to_string(a < 0 ? a : b));
    for (int64_t k = a; k <= b; ++k) set->add(k);
  }
  return v;
}

Value SetOp::eval(Instance& ex) {
  Value va = a->eval(ex);
  Value vb = b->eval(ex);
  const uint64_t* x = bitsOf(va);
  const uint64_t* y = bitsOf(vb);
  auto* set = new SetObj();
  for (int k = 0; k < 4; ++k) {
    switch (op) {
      case SetOpKind::Union: set->bits[k] = x[k] | y[k]; break;
      case SetOpKind::Diff: set->bits[k] = x[k] & ~y[k]; break;
      case SetOpKind::Inter: set->bits[k] = x[k] & y[k]; break;
    }
  }
  return Value::adopt(set);
}

int64_t InSet::evalInt(Instance& ex) {
  int64_t x = a->evalInt(ex);
  Value tmp;
  const Value* s = b->peek(ex, tmp);
  return s->kind == VKind::Object && s->o && static_cast<const SetObj*>(s->o)->has(x);
}

Value ArrayCtor::eval(Instance& ex) {
  auto* a = new ArrObj(type->elem);
  Value v = Value::adopt(a);
  a->chargeFor(elems.size());
  a->elems.reserve(elems.size());
  for (Expr* e : elems) {
    Value x = e->eval(ex);
    ownValue(x);
    a->elems.push_back(std::move(x));
  }
  return v;
}

Value StaticToDyn::eval(Instance& ex) {
  Value src = a->eval(ex);
  auto* s = static_cast<ArrObj*>(src.o);
  return Value::adopt(resizedCopy(s, type->elem, s ? s->length() : 0));
}

// ---- calls --------------------------------------------------------------

namespace {
// Stores argument k of a call into the callee frame.
void passArg(Instance& ex, Value* frame, const Param& p, Expr* arg) {
  if (p.byRef()) {
    Ref r = arg->ref(ex);
    frame[p.slot] = Value::ofRef(r.p);
    if (r.keep) {
      retainObj(r.keep);
      frame[p.slot + 1] = Value::adopt(r.keep);
    }
  } else {
    Value v = arg->eval(ex);
    if (p.mode == ParamMode::Value) ownValue(v);
    frame[p.slot] = std::move(v);
  }
}
}  // namespace

Value CallUser::call(Instance& ex) {
  const Routine& r = *routine;
  Value* frame = ex.sp;
  if (ex.stackEnd - frame < r.frameSize || ex.depth >= ex.maxDepth)
    ex.fatal(pos, erOutOfStackRange, "Stack overflow");
  ex.checkStack(pos);
  ex.tick(pos);
  ex.sp = frame + r.frameSize;
  ++ex.depth;
  FrameGuard guard(ex, frame, r.frameSize);
  for (size_t k = 0; k < args.size(); ++k) passArg(ex, frame, r.params[k], args[k]);
  for (const auto& [slot, t] : r.inits) frame[slot] = defaultValue(t);
  for (const auto& [slot, v] : r.constInits) {
    frame[slot] = v;
    ownValue(frame[slot]);
  }
  ex.bp = frame;
  r.body->exec(ex);
  if (r.resultSlot < 0) return Value();
  return std::move(frame[r.resultSlot]);
}

Value CallHost::call(Instance& ex) {
  const HostFuncDecl& d = ex.prog.hostFuncs[size_t(decl)];
  const Registration& reg = ex.regs[size_t(d.regIndex)];
  int n = int(2 * args.size() + 1);
  Value* frame = ex.sp;
  if (ex.stackEnd - frame < n || ex.depth >= ex.maxDepth) ex.fatal(pos, erOutOfStackRange, "Stack overflow");
  ex.tick(pos);
  ex.sp = frame + n;
  ++ex.depth;
  FrameGuard guard(ex, frame, n);
  for (size_t k = 0; k < args.size(); ++k) passArg(ex, frame, d.params[k], args[k]);
  Value& result = frame[n - 1];
  if (d.result->kind != TypeKind::Void) result = defaultValue(d.result);
  HostCall hc(ex, d, frame, &result, pos);
  try {
    reg.fn(hc);
  } catch (const RunError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    ex.fail(pos, erException, e.what());
  }
  return std::move(result);
}

Value NativeCall::call(Instance& ex) const {
  constexpr size_t kInline = 6;
  size_t n = args.size();
  if (n <= kInline) {
    Value vals[kInline];
    for (size_t k = 0; k < n; ++k) vals[k] = args[k]->eval(ex);
    return fn(ex, vals, *this);
  }
  std::vector<Value> vals(n);
  for (size_t k = 0; k < n; ++k) vals[k] = args[k]->eval(ex);
  return fn(ex, vals.data(), *this);
}

// ---- statements ---------------------------------------------------------

Flow ExprStmt::exec(Instance& ex) {
  (void)e->eval(ex);
  return Flow::Normal;
}

Flow AssignManaged::exec(Instance& ex) {
  Value v = value->eval(ex);
  ownValue(v);
  *target->ref(ex).p = std::move(v);
  return Flow::Normal;
}

Flow AppendStr::exec(Instance& ex) {
  std::string tail;
  for (Expr* p : parts) {
    if (p->type->kind == TypeKind::Char) {
      tail += char(p->evalInt(ex));
    } else {
      Value v = p->eval(ex);
      tail += strOf(v);
    }
  }
  Value* slot = target->ref(ex).p;
  std::string_view cur = strOf(*slot);
  if (cur.size() + tail.size() > kMaxStringLength) ex.fatal(pos, erOutOfMemory, "Out of memory (string too long)");
  if (tail.empty()) return Flow::Normal;
  if (slot->o && slot->o->rc == 1) {
    auto* so = static_cast<StrObj*>(slot->o);
    so->s += tail;
    so->recharge();
  } else {
    std::string s;
    s.reserve(cur.size() + tail.size());
    s += cur;
    s += tail;
    *slot = makeString(std::move(s));
  }
  return Flow::Normal;
}

void AssignCharAt(Instance& ex, int pos, Expr* target, Expr* index, Expr* value) {
  const int64_t c = value->evalInt(ex);
  const int64_t j = index->evalInt(ex);
  Value* slot = target->ref(ex).p;
  const size_t len = strOf(*slot).size();
  if (j < 1 || uint64_t(j) > len)
    ex.fail(pos, erOutOfRange, "index " + std::to_string(j) + " of a string of length " + std::to_string(len));
  if (slot->o->rc != 1) *slot = makeString(std::string(strOf(*slot)));
  static_cast<StrObj*>(slot->o)->s[size_t(j - 1)] = char(c);
}

Flow WhileStmt::exec(Instance& ex) {
  while (cond->evalInt(ex)) {
    ex.tick(pos);
    Flow f = body->exec(ex);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
  }
  return Flow::Normal;
}

Flow RepeatStmt::exec(Instance& ex) {
  for (;;) {
    ex.tick(pos);
    Flow f = body->exec(ex);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
    if (cond->evalInt(ex)) break;
  }
  return Flow::Normal;
}

Flow ForStmt::exec(Instance& ex) {
  int64_t a = from->evalInt(ex);
  int64_t b = to->evalInt(ex);
  if (down ? a < b : a > b) return Flow::Normal;
  Value* v = var->ref(ex).p;
  for (int64_t i = a;; down ? --i : ++i) {
    v->i = i;
    ex.tick(pos);
    Flow f = body->exec(ex);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
    if (i == b) break;
  }
  return Flow::Normal;
}

Flow CaseStmt::exec(Instance& ex) {
  int64_t v = sel->evalInt(ex);
  for (const Label& l : labels)
    if (v >= l.lo && v <= l.hi) return branches[size_t(l.branch)]->exec(ex);
  return otherwise ? otherwise->exec(ex) : Flow::Normal;
}

Flow CaseStrStmt::exec(Instance& ex) {
  Value v = sel->eval(ex);
  std::string_view s = strOf(v);
  for (const Label& l : labels)
    if (s >= l.lo && s <= l.hi) return branches[size_t(l.branch)]->exec(ex);
  return otherwise ? otherwise->exec(ex) : Flow::Normal;
}

Flow TryExcept::exec(Instance& ex) {
  Instance::Exc caught;
  try {
    return body->exec(ex);
  } catch (RunError& e) {
    if (e.fatal) throw;
    caught.active = true;
    caught.code = e.code;
    caught.param = std::move(e.param);
    caught.pos = e.pos;
  }
  Instance::Exc saved = std::move(ex.exc);
  ex.exc = std::move(caught);
  Flow f;
  try {
    f = handler->exec(ex);
  } catch (...) {
    ex.exc = std::move(saved);
    throw;
  }
  ex.exc = std::move(saved);
  return f;
}

Flow TryFinally::exec(Instance& ex) {
  std::optional<RunError> pending;
  Flow f = Flow::Normal;
  try {
    f = body->exec(ex);
  } catch (RunError& e) {
    if (e.fatal) throw;
    pending = std::move(e);
  }
  Flow g = final_->exec(ex);
  if (pending) throw *pending;
  return g != Flow::Normal ? g : f;
}

Flow ReraiseStmt::exec(Instance& ex) {
  if (!ex.exc.active) ex.fail(pos, erException, "No exception to raise again");
  throw RunError{ex.exc.pos, ex.exc.code, ex.exc.param, false};
}

Flow WithStmt::exec(Instance& ex) {
  Value* f = ex.bp;
  if (target->isLvalue()) {
    Ref r = target->ref(ex);
    f[slot] = Value::ofRef(r.p);
    if (r.keep) {
      retainObj(r.keep);
      f[slot + 1] = Value::adopt(r.keep);
    }
  } else {
    f[slot + 1] = target->eval(ex);
    f[slot] = Value::ofRef(&f[slot + 1]);
  }
  Flow fl = body->exec(ex);
  f[slot] = Value();
  f[slot + 1].clear();
  return fl;
}

}  // namespace pascalscript
