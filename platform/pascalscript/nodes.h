#pragma once
// The executable tree the compiler builds: typed expression nodes (each
// evaluated through the method of its type's category) and statements.
// Nodes hold no run state, so one tree serves any number of instances.

#include <cstdint>
#include <string>
#include <vector>

#include "pascalscript/runtime.h"
#include "pascalscript/types.h"
#include "pascalscript/value.h"

namespace pascalscript {

// An assignable location; keep is the innermost object holding it (or null
// for a frame or global slot) and must outlive any use of p.
struct Ref {
  Value* p;
  Obj* keep;
};

[[noreturn]] void internalError(const char* what);

struct Node {
  int pos = 0;
  virtual ~Node() = default;
};

struct Expr : Node {
  const Type* type = nullptr;
  virtual int64_t evalInt(Instance& ex);      // ordinal types
  virtual double evalFloat(Instance& ex);     // float types
  virtual Value eval(Instance& ex);           // any type
  // Read access without copying where possible; may use tmp as storage.
  virtual const Value* peek(Instance& ex, Value& tmp);
  virtual Ref ref(Instance& ex);              // lvalues only
  virtual bool isLvalue() const { return false; }
  virtual bool isWritable() const { return isLvalue(); }
  virtual bool isConst() const { return false; }
  virtual bool isTypeRef() const { return false; }
};

struct Stmt : Node {
  virtual Flow exec(Instance& ex) = 0;
};

// ---- leaves -------------------------------------------------------------

struct ConstNode final : Expr {
  Value v;
  int64_t evalInt(Instance&) override { return v.i; }
  double evalFloat(Instance&) override { return v.f; }
  Value eval(Instance&) override { return v; }
  const Value* peek(Instance&, Value&) override { return &v; }
  bool isConst() const override { return true; }
};

// A type name used as an argument (SizeOf, High, Low) or a cast target.
struct TypeExpr final : Expr {
  bool isTypeRef() const override { return true; }
};

struct LocalVar final : Expr {
  int slot = 0;
  bool readonly = false;
  int64_t evalInt(Instance& ex) override { return ex.bp[slot].i; }
  double evalFloat(Instance& ex) override { return ex.bp[slot].f; }
  Value eval(Instance& ex) override { return ex.bp[slot]; }
  const Value* peek(Instance& ex, Value&) override { return &ex.bp[slot]; }
  Ref ref(Instance& ex) override { return {&ex.bp[slot], nullptr}; }
  bool isLvalue() const override { return true; }
  bool isWritable() const override { return !readonly; }
};

struct GlobalVar final : Expr {
  int slot = 0;
  int64_t evalInt(Instance& ex) override { return ex.globals[slot].i; }
  double evalFloat(Instance& ex) override { return ex.globals[slot].f; }
  Value eval(Instance& ex) override { return ex.globals[slot]; }
  const Value* peek(Instance& ex, Value&) override { return &ex.globals[slot]; }
  Ref ref(Instance& ex) override { return {&ex.globals[slot], nullptr}; }
  bool isLvalue() const override { return true; }
};

// A var parameter or with-target: the frame slot holds a reference and the
// next slot the object keeping it alive.
struct RefVar final : Expr {
  int slot = 0;
  bool readonly = false;
  int64_t evalInt(Instance& ex) override { return ex.bp[slot].ref->i; }
  double evalFloat(Instance& ex) override { return ex.bp[slot].ref->f; }
  Value eval(Instance& ex) override { return *ex.bp[slot].ref; }
  const Value* peek(Instance& ex, Value&) override { return ex.bp[slot].ref; }
  Ref ref(Instance& ex) override {
    const Value& k = ex.bp[slot + 1];
    return {ex.bp[slot].ref, k.kind == VKind::Object ? k.o : nullptr};
  }
  bool isLvalue() const override { return true; }
  bool isWritable() const override { return !readonly; }
};

// ---- designators --------------------------------------------------------

struct IndexArr final : Expr {
  Expr* base = nullptr;
  Expr* index = nullptr;
  int64_t lo = 0;  // static arrays: lower bound
  bool dynamic = true;
  const Value& element(Instance& ex, const Value* b, int64_t j);
  int64_t evalInt(Instance& ex) override;
  double evalFloat(Instance& ex) override;
  Value eval(Instance& ex) override;
  const Value* peek(Instance& ex, Value& tmp) override;
  Ref ref(Instance& ex) override;
  bool isLvalue() const override { return dynamic || base->isLvalue(); }
  bool isWritable() const override { return dynamic || base->isWritable(); }
};

struct IndexStr final : Expr {  // s[i] as Char
  Expr* base = nullptr;
  Expr* index = nullptr;
  int64_t evalInt(Instance& ex) override;
};

struct FieldAcc final : Expr {
  Expr* base = nullptr;
  int field = 0;
  int64_t evalInt(Instance& ex) override;
  double evalFloat(Instance& ex) override;
  Value eval(Instance& ex) override;
  const Value* peek(Instance& ex, Value& tmp) override;
  Ref ref(Instance& ex) override;
  bool isLvalue() const override { return base->isLvalue(); }
  bool isWritable() const override { return base->isWritable(); }
};

// ---- operators ----------------------------------------------------------

inline int64_t wrap32(int64_t v) noexcept { return int32_t(uint32_t(uint64_t(v))); }

enum class IntOp : uint8_t { Add32, Sub32, Mul32, Add64, Sub64, Mul64, And, Or, Xor, Shl32, Shr32, Shl64, Shr64 };

template <IntOp op>
struct BinInt final : Expr {
  Expr* a = nullptr;
  Expr* b = nullptr;
  int64_t evalInt(Instance& ex) override {
    int64_t x = a->evalInt(ex);
    int64_t y = b->evalInt(ex);
    uint64_t ux = uint64_t(x), uy = uint64_t(y);
    if constexpr (op == IntOp::Add32) return wrap32(int64_t(ux + uy));
    if constexpr (op == IntOp::Sub32) return wrap32(int64_t(ux - uy));
    if constexpr (op == IntOp::Mul32) return wrap32(int64_t(ux * uy));
    if constexpr (op == IntOp::Add64) return int64_t(ux + uy);
    if constexpr (op == IntOp::Sub64) return int64_t(ux - uy);
    if constexpr (op == IntOp::Mul64) return int64_t(ux * uy);
    if constexpr (op == IntOp::And) return x & y;
    if constexpr (op == IntOp::Or) return x | y;
    if constexpr (op == IntOp::Xor) return x ^ y;
    if constexpr (op == IntOp::Shl32) return wrap32(int64_t(uint64_t(uint32_t(ux)) << (uy & 31)));
    if constexpr (op == IntOp::Shr32) return wrap32(int64_t(uint64_t(uint32_t(ux)) >> (uy & 31)));
    if constexpr (op == IntOp::Shl64) return int64_t(ux << (uy & 63));
    if constexpr (op == IntOp::Shr64) return int64_t(ux >> (uy & 63));
    return 0;
  }
};

struct DivModInt final : Expr {
  Expr* a = nullptr;
  Expr* b = nullptr;
  bool isMod = false;
  bool is64 = false;
  int64_t evalInt(Instance& ex) override;
};

enum class FloatOp : uint8_t { Add, Sub, Mul, Div };

template <FloatOp op>
struct BinFloat final : Expr {
  Expr* a = nullptr;
  Expr* b = nullptr;
  double evalFloat(Instance& ex) override {
    double x = a->evalFloat(ex);
    double y = b->evalFloat(ex);
    if constexpr (op == FloatOp::Add) return x + y;
    if constexpr (op == FloatOp::Sub) return x - y;
    if constexpr (op == FloatOp::Mul) return x * y;
    if constexpr (op == FloatOp::Div) return x / y;
    return 0;
  }
};

enum class CmpOp : uint8_t { Eq, Ne, Lt, Gt, Le, Ge };

template <class T>
inline bool compareWith(CmpOp op, const T& x, const T& y) noexcept {
  switch (op) {
    case CmpOp::Eq: return x == y;
    case CmpOp::Ne: return x != y;
    case CmpOp::Lt: return x < y;
    case CmpOp::Gt: return x > y;
    case CmpOp::Le: return x <= y;
    case CmpOp::Ge: return x >= y;
  }
  return false;
}

template <CmpOp op>
struct CmpInt final : Expr {
  Expr* a = nullptr;
  Expr* b = nullptr;
  int64_t evalInt(Instance& ex) override {
    int64_t x = a->evalInt(ex);
    return compareWith(op, x, b->evalInt(ex));
  }
};

template <CmpOp op>
struct CmpFloat final : Expr {
  Expr* a = nullptr;
  Expr* b = nullptr;
  int64_t evalInt(Instance& ex) override {
    double x = a->evalFloat(ex);
    return compareWith(op, x, b->evalFloat(ex));
  }
};

struct CmpStr final : Expr {  // strings (chars are converted first)
  Expr* a = nullptr;
  Expr* b = nullptr;
  CmpOp op = CmpOp::Eq;
  int64_t evalInt(Instance& ex) override;
};

struct CmpSet final : Expr {
  Expr* a = nullptr;
  Expr* b = nullptr;
  CmpOp op = CmpOp::Eq;  // Eq, Ne, Le (subset), Ge (superset)
  int64_t evalInt(Instance& ex) override;
};

struct AndBool final : Expr {
  Expr* a = nullptr;
  Expr* b = nullptr;
  int64_t evalInt(Instance& ex) override { return a->evalInt(ex) && b->evalInt(ex); }
};

struct OrBool final : Expr {
  Expr* a = nullptr;
  Expr* b = nullptr;
  int64_t evalInt(Instance& ex) override { return a->evalInt(ex) || b->evalInt(ex); }
};

enum class UnOp : uint8_t { NegInt32, NegInt64, NotBool, NotInt32, NotInt64, Wrap32, Retype };

template <UnOp op>
struct UnInt final : Expr {
  Expr* a = nullptr;
  int64_t evalInt(Instance& ex) override {
    int64_t x = a->evalInt(ex);
    if constexpr (op == UnOp::NegInt32) return wrap32(int64_t(0 - uint64_t(x)));
    if constexpr (op == UnOp::NegInt64) return int64_t(0 - uint64_t(x));
    if constexpr (op == UnOp::NotBool) return !x;
    if constexpr (op == UnOp::NotInt32) return wrap32(~x);
    if constexpr (op == UnOp::NotInt64) return ~x;
    if constexpr (op == UnOp::Wrap32) return wrap32(x);
    return x;  // Retype
  }
};

struct NegFloat final : Expr {
  Expr* a = nullptr;
  double evalFloat(Instance& ex) override { return -a->evalFloat(ex); }
};

struct IntToFloat final : Expr {
  Expr* a = nullptr;
  double evalFloat(Instance& ex) override { return double(a->evalInt(ex)); }
};

struct CharToStr final : Expr {
  Expr* a = nullptr;
  Value eval(Instance& ex) override;
};

struct Concat final : Expr {  // string and char parts
  std::vector<Expr*> parts;
  Value eval(Instance& ex) override;
};

struct SetCtor final : Expr {
  std::vector<std::pair<Expr*, Expr*>> items;  // second is null for single elements
  Value eval(Instance& ex) override;
};

enum class SetOpKind : uint8_t { Union, Diff, Inter };

struct SetOp final : Expr {
  Expr* a = nullptr;
  Expr* b = nullptr;
  SetOpKind op = SetOpKind::Union;
  Value eval(Instance& ex) override;
};

struct InSet final : Expr {
  Expr* a = nullptr;
  Expr* b = nullptr;
  int64_t evalInt(Instance& ex) override;
};

// A bracket literal before its context decides: set or array of values.
struct ListLit final : Expr {
  std::vector<std::pair<Expr*, Expr*>> items;  // second: upper bound of a range, or null
};

struct ArrayCtor final : Expr {  // [a, b, c] as a dynamic array
  std::vector<Expr*> elems;
  Value eval(Instance& ex) override;
};

struct StaticToDyn final : Expr {  // a static array passed as an open array
  Expr* a = nullptr;
  Value eval(Instance& ex) override;
};

// ---- calls --------------------------------------------------------------

struct CallUser final : Expr {
  const Routine* routine = nullptr;
  std::vector<Expr*> args;
  Value call(Instance& ex);
  int64_t evalInt(Instance& ex) override { return call(ex).i; }
  double evalFloat(Instance& ex) override { return call(ex).f; }
  Value eval(Instance& ex) override { return call(ex); }
};

struct CallHost final : Expr {
  int decl = 0;  // index into Program::hostFuncs
  std::vector<Expr*> args;
  Value call(Instance& ex);
  int64_t evalInt(Instance& ex) override { return call(ex).i; }
  double evalFloat(Instance& ex) override { return call(ex).f; }
  Value eval(Instance& ex) override { return call(ex); }
};

struct Math1 final : Expr {
  double (*fn)(double) = nullptr;
  Expr* a = nullptr;
  double evalFloat(Instance& ex) override { return fn(a->evalFloat(ex)); }
};

struct Math2 final : Expr {
  double (*fn)(double, double) = nullptr;
  Expr* a = nullptr;
  Expr* b = nullptr;
  double evalFloat(Instance& ex) override {
    double x = a->evalFloat(ex);
    return fn(x, b->evalFloat(ex));
  }
};

// A built-in routine taking its arguments by value.
struct NativeCall;
using NativeFn = Value (*)(Instance& ex, Value* args, const NativeCall& node);

struct NativeCall final : Expr {
  NativeFn fn = nullptr;
  std::vector<Expr*> args;
  int64_t aux = 0;  // routine-specific constant
  Value call(Instance& ex) const;
  int64_t evalInt(Instance& ex) override { return call(ex).i; }
  double evalFloat(Instance& ex) override { return call(ex).f; }
  Value eval(Instance& ex) override { return call(ex); }
};

// ---- statements ---------------------------------------------------------

struct EmptyStmt final : Stmt {
  Flow exec(Instance&) override { return Flow::Normal; }
};

struct ExprStmt final : Stmt {
  Expr* e = nullptr;
  Flow exec(Instance& ex) override;
};

struct AssignOrd final : Stmt {
  Expr* target = nullptr;
  Expr* value = nullptr;
  Flow exec(Instance& ex) override {
    int64_t v = value->evalInt(ex);
    target->ref(ex).p->i = v;
    return Flow::Normal;
  }
};

struct AssignFloat final : Stmt {
  Expr* target = nullptr;
  Expr* value = nullptr;
  Flow exec(Instance& ex) override {
    double v = value->evalFloat(ex);
    target->ref(ex).p->f = v;
    return Flow::Normal;
  }
};

struct AssignLocalOrd final : Stmt {
  int slot = 0;
  Expr* value = nullptr;
  Flow exec(Instance& ex) override {
    ex.bp[slot].i = value->evalInt(ex);
    return Flow::Normal;
  }
};

struct AssignLocalFloat final : Stmt {
  int slot = 0;
  Expr* value = nullptr;
  Flow exec(Instance& ex) override {
    ex.bp[slot].f = value->evalFloat(ex);
    return Flow::Normal;
  }
};

struct AssignGlobalOrd final : Stmt {
  int slot = 0;
  Expr* value = nullptr;
  Flow exec(Instance& ex) override {
    ex.globals[slot].i = value->evalInt(ex);
    return Flow::Normal;
  }
};

struct AssignGlobalFloat final : Stmt {
  int slot = 0;
  Expr* value = nullptr;
  Flow exec(Instance& ex) override {
    ex.globals[slot].f = value->evalFloat(ex);
    return Flow::Normal;
  }
};

struct AssignManaged final : Stmt {
  Expr* target = nullptr;
  Expr* value = nullptr;
  Flow exec(Instance& ex) override;
};

// s := s + x, appending in place when the string is not shared.
struct AppendStr final : Stmt {
  Expr* target = nullptr;
  std::vector<Expr*> parts;
  Flow exec(Instance& ex) override;
};

// s[i] := c and StrSet(c, i, s): the value is evaluated first, then the
// index, then the variable, as in every other assignment.
void AssignCharAt(Instance& ex, int pos, Expr* target, Expr* index, Expr* value);

struct AssignStrChar final : Stmt {  // s[i] := c
  Expr* target = nullptr;
  Expr* index = nullptr;
  Expr* value = nullptr;
  Flow exec(Instance& ex) override {
    AssignCharAt(ex, pos, target, index, value);
    return Flow::Normal;
  }
};

struct Block final : Stmt {
  std::vector<Stmt*> list;
  Flow exec(Instance& ex) override {
    for (Stmt* s : list) {
      ex.tick(s->pos);
      Flow f = s->exec(ex);
      if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
  }
};

struct IfStmt final : Stmt {
  Expr* cond = nullptr;
  Stmt* then = nullptr;
  Stmt* otherwise = nullptr;
  Flow exec(Instance& ex) override {
    if (cond->evalInt(ex)) return then ? then->exec(ex) : Flow::Normal;
    return otherwise ? otherwise->exec(ex) : Flow::Normal;
  }
};

struct WhileStmt final : Stmt {
  Expr* cond = nullptr;
  Stmt* body = nullptr;
  Flow exec(Instance& ex) override;
};

struct RepeatStmt final : Stmt {
  Block* body = nullptr;
  Expr* cond = nullptr;
  Flow exec(Instance& ex) override;
};

struct ForStmt final : Stmt {
  Expr* var = nullptr;  // a local or global variable
  Expr* from = nullptr;
  Expr* to = nullptr;
  bool down = false;
  Stmt* body = nullptr;
  Flow exec(Instance& ex) override;
};

struct CaseStmt final : Stmt {
  struct Label {
    int64_t lo, hi;
    int branch;
  };
  Expr* sel = nullptr;
  std::vector<Label> labels;
  std::vector<Stmt*> branches;
  Stmt* otherwise = nullptr;
  Flow exec(Instance& ex) override;
};

struct CaseStrStmt final : Stmt {
  struct Label {
    std::string lo, hi;
    int branch;
  };
  Expr* sel = nullptr;
  std::vector<Label> labels;
  std::vector<Stmt*> branches;
  Stmt* otherwise = nullptr;
  Flow exec(Instance& ex) override;
};

struct FlowStmt final : Stmt {
  Flow flow = Flow::Exit;
  Flow exec(Instance&) override { return flow; }
};

struct TryExcept final : Stmt {
  Stmt* body = nullptr;
  Stmt* handler = nullptr;
  Flow exec(Instance& ex) override;
};

struct TryFinally final : Stmt {
  Stmt* body = nullptr;
  Stmt* final_ = nullptr;
  Flow exec(Instance& ex) override;
};

struct ReraiseStmt final : Stmt {
  Flow exec(Instance& ex) override;
};

struct WithStmt final : Stmt {
  int slot = 0;  // reference slot; slot + 1 keeps the record alive
  Expr* target = nullptr;
  Stmt* body = nullptr;
  Flow exec(Instance& ex) override;
};

}  // namespace pascalscript
