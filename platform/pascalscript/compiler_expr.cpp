// Compiler: expressions, name resolution, type conversions, constant folding.
#include <limits>

#include "pascalscript/compiler.h"

namespace pascalscript {

namespace {

// Maps a relational token to its CmpOp. Any token other than the five listed maps to Ge, so
// callers must pass only relational tokens; parseExpression checks isRelational before calling
// compare.
CmpOp cmpOpOf(Tok k) {
  switch (k) {
    case Tok::Eq: return CmpOp::Eq;
    case Tok::NotEq: return CmpOp::Ne;
    case Tok::Less: return CmpOp::Lt;
    case Tok::Greater: return CmpOp::Gt;
    case Tok::LessEq: return CmpOp::Le;
    default: return CmpOp::Ge;
  }
}

// Holds the six comparison operators. `in` shares their precedence level but is tested separately
// in parseExpression, because it builds an InSet node rather than a comparison.
bool isRelational(Tok k) {
  return k == Tok::Eq || k == Tok::NotEq || k == Tok::Less || k == Tok::Greater || k == Tok::LessEq ||
         k == Tok::GreaterEq;
}

// The comparison is a template argument of the node class N, so this runtime switch picks one of
// six instantiations of N (CmpInt or CmpFloat in this file). The result is always typed Boolean,
// whatever the operand types.
template <template <CmpOp> class N>
Expr* makeCmp(Compiler& c, CmpOp op, Expr* a, Expr* b, int pos) {
  auto build = [&](auto* n) -> Expr* {
    n->a = a;
    n->b = b;
    n->type = types::boolean();
    return n;
  };
  switch (op) {
    case CmpOp::Eq: return build(c.mk<N<CmpOp::Eq>>(pos));
    case CmpOp::Ne: return build(c.mk<N<CmpOp::Ne>>(pos));
    case CmpOp::Lt: return build(c.mk<N<CmpOp::Lt>>(pos));
    case CmpOp::Gt: return build(c.mk<N<CmpOp::Gt>>(pos));
    case CmpOp::Le: return build(c.mk<N<CmpOp::Le>>(pos));
    default: return build(c.mk<N<CmpOp::Ge>>(pos));
  }
}

// Builds a binary integer node whose operation is fixed at compile time. The caller supplies the
// result type (Integer or Int64 here, or Char from castTo), so the node's width follows that
// choice.
template <IntOp op>
Expr* makeInt(Compiler& c, Expr* a, Expr* b, const Type* t, int pos) {
  auto* n = c.mk<BinInt<op>>(pos);
  n->a = a;
  n->b = b;
  n->type = t;
  return n;
}

// Both operands must already be floats; callers run them through toFloat first. The result is
// always Double.
template <FloatOp op>
Expr* makeFloat(Compiler& c, Expr* a, Expr* b, int pos) {
  auto* n = c.mk<BinFloat<op>>(pos);
  n->a = a;
  n->b = b;
  n->type = types::dbl();
  return n;
}

// Builds a unary integer or boolean node with a caller-chosen result type. castTo overwrites that
// type afterwards anyway.
template <UnOp op>
Expr* makeUn(Compiler& c, Expr* a, const Type* t, int pos) {
  auto* n = c.mk<UnInt<op>>(pos);
  n->a = a;
  n->type = t;
  return n;
}

// Two enum types count as the same when they are the same object or when both are enums with equal
// name lists. For example, two separately declared types whose names are both (Red, Green) match.
bool sameEnum(const Type* a, const Type* b) {
  return a == b || (a->kind == TypeKind::Enum && b->kind == TypeKind::Enum && a->enumNames == b->enumNames);
}

// Whether an ordinal of type e can be an element of a set over base.
bool setElementFits(const Type* e, const Type* base) {
  // Any integer kind fits an integer base, so an Int64 element is accepted for a set over Integer.
  // Enum elements need the same enum. Every other kind (Char, Boolean) needs the identical kind.
  if (base->isInteger()) return e->isInteger();
  if (base->kind == TypeKind::Enum) return sameEnum(e, base);
  return e->kind == base->kind;
}

// A bracket literal counts as set-like while it is still an untyped ListLit (typed emptySet). It
// gets a real set type only when listToSet gives it a base.
bool isSetLike(const Expr* e) {
  return e->type->kind == TypeKind::Set || dynamic_cast<const ListLit*>(e) != nullptr;
}

}  // namespace

// ---- values and conversions --------------------------------------------

Value Compiler::immortal(const Value& v) {
  // Only non-null object values need copying; scalars and nil come back unchanged. The deep copy
  // is held in prog_.constants, so a constant never shares an object with the value it came from.
  if (v.kind != VKind::Object || !v.o) return v;
  struct Deep {
    static Value copy(const Value& x) {
      if (x.kind != VKind::Object || !x.o) return x;
      Obj* o = x.o;
      Obj* r = nullptr;
      switch (o->kind) {
        case ObjKind::String:
          r = new StrObj(static_cast<StrObj*>(o)->s);
          break;
        case ObjKind::Set: {
          auto* s = new SetObj();
          // Copies all four bit words of the set.
          for (int k = 0; k < 4; ++k) s->bits[k] = static_cast<SetObj*>(o)->bits[k];
          r = s;
          break;
        }
        case ObjKind::Record: {
          auto* src = static_cast<RecObj*>(o);
          // Each field goes through copy() recursively, so nested records, arrays and strings are
          // also marked immortal.
          auto* rec = new RecObj(src->type, src->fields.size());
          for (const Value& f : src->fields) rec->fields.push_back(copy(f));
          r = rec;
          break;
        }
        case ObjKind::Array: {
          auto* src = static_cast<ArrObj*>(o);
          auto* a = new ArrObj(src->elemType);
          a->valueSemantics = src->valueSemantics;
          a->chargeFor(src->length());
          // Elements are deep-copied one by one. The copy keeps the source's element type and
          // value semantics.
          for (size_t k = 0; k < src->length(); ++k) a->elems.push_back(copy(src->get(k)));
          r = a;
          break;
        }
      }
      // A negative rc marks the object as a compile-time constant. constValue sees rc < 0 and
      // passes such objects through without copying them again.
      r->rc = -1;
      return Value::adopt(r);
    }
  };
  Value c = Deep::copy(v);
  // Keeping the copy in prog_.constants ties its object to the Program, so constant nodes can
  // point at it.
  prog_.constants.push_back(c);
  return c;
}

Expr* Compiler::constValue(const Value& v, const Type* t, int pos) {
  auto* n = mk<ConstNode>(pos);
  n->type = t;
  // Objects that already carry a negative rc are reused as they are; any other object is first
  // deep-copied by immortal. Scalars are stored directly.
  n->v = (v.kind == VKind::Object && v.o && v.o->rc >= 0) ? immortal(v) : v;
  return n;
}

Expr* Compiler::constInt(int64_t v, const Type* t, int pos) { return constValue(Value::ofInt(v), t, pos); }

Expr* Compiler::constFloat(double v, int pos) { return constValue(Value::ofFloat(v), types::dbl(), pos); }

// makeString builds an ordinary string value; constValue then replaces it with an immortal copy.
Expr* Compiler::constString(std::string s, int pos) {
  Value v = makeString(std::move(s));
  return constValue(v, types::string(), pos);
}

// Evaluates a node once at compile time in the folder_ instance and replaces it with a ConstNode
// that keeps the node's type and position. Ordinal types are read through evalInt, floats through
// evalFloat, and managed types through eval. Other categories, and nodes that are already
// constant, are returned untouched.
Expr* Compiler::fold(Expr* e) {
  if (e->isConst()) return e;
  Value v;
  try {
    switch (e->type->cat()) {
      case Cat::Ord:
        v = Value::ofInt(e->evalInt(*folder_));
        break;
      case Cat::Float:
        v = Value::ofFloat(e->evalFloat(*folder_));
        break;
      case Cat::Managed:
        v = e->eval(*folder_);
        break;
      default:
        return e;
    }
  } catch (const RunError&) {
    return e;  // e.g. 1 div 0: the error belongs to the run, at its position
  } catch (const std::bad_alloc&) {
    // An allocation failure during folding also leaves the expression to be evaluated when the
    // script runs.
    return e;
  }
  return constValue(v, e->type, e->pos);
}

// Rejects a bare type name (a TypeExpr) and a call whose type is Void. Every operator and
// conversion calls this before it reads an operand's type.
void Compiler::requireValue(Expr* e, int pos) {
  if (e->isTypeRef()) error(pos, "Type name '" + e->type->displayName() + "' is not a value");
  if (e->type->kind == TypeKind::Void) error(pos, "Expression has no value (procedure call)");
}

// Checks lvalue first, so a constant parameter, which is an lvalue that is not writable, gets the
// more specific message.
void Compiler::requireWritable(Expr* e, int pos) {
  if (!e->isLvalue()) error(pos, "Variable expected");
  if (!e->isWritable()) error(pos, "Cannot assign to a constant parameter");
}

// Floats pass through unchanged. Any integer kind is wrapped in IntToFloat, and the wrapper is
// folded when its operand is constant, so the literal 2 becomes the constant 2.0. Chars, booleans
// and other types are rejected at e's position.
Expr* Compiler::toFloat(Expr* e) {
  if (e->type->isFloat()) return e;
  if (!e->type->isInteger()) error(e->pos, "Number expected");
  auto* n = mk<IntToFloat>(e->pos);
  n->a = e;
  n->type = types::dbl();
  return e->isConst() ? fold(n) : n;
}

// A Char becomes a one-character String through CharToStr, folded when constant. Anything other
// than String or Char is an error.
Expr* Compiler::toStr(Expr* e) {
  if (e->type->kind == TypeKind::String) return e;
  if (e->type->kind != TypeKind::Char) error(e->pos, "String expected");
  auto* n = mk<CharToStr>(e->pos);
  n->a = e;
  n->type = types::string();
  return e->isConst() ? fold(n) : n;
}

// Applies the implicit conversions allowed for assignment and value parameters. Int64 narrows to
// Integer through Wrap32, integers widen to Double, and Char widens to String. Bracket literals
// become sets or dynamic arrays, and nil becomes a null dynamic array. Every other pair must have
// matching types, and records must be the identical type object.
Expr* Compiler::coerce(Expr* e, const Type* t, int pos) {
  requireValue(e, pos);
  const Type* s = e->type;
  auto mismatch = [&]() {
    return CompileError{pos, "Type mismatch: expected " + t->displayName() + ", found " + s->displayName()};
  };
  switch (t->kind) {
    case TypeKind::Integer:
      if (!s->isInteger()) throw mismatch();
      if (s->kind == TypeKind::Int64) {
        Expr* n = makeUn<UnOp::Wrap32>(*this, e, t, e->pos);
        return e->isConst() ? fold(n) : n;
      }
      return e;
    case TypeKind::Int64:
      if (!s->isInteger()) throw mismatch();
      return e;
    case TypeKind::Double:
      if (!s->isNumeric()) throw mismatch();
      return toFloat(e);
    case TypeKind::Boolean:
      if (s->kind != TypeKind::Boolean) throw mismatch();
      return e;
    case TypeKind::Char:
      if (s->kind == TypeKind::Char) return e;
      // Only a constant string of exactly one byte converts to Char, such as a named string
      // constant 'x'. A string like 'ab', or any non-constant string, fails.
      if (s->kind == TypeKind::String && e->isConst() && strOf(static_cast<ConstNode*>(e)->v).size() == 1)
        return constInt(uint8_t(strOf(static_cast<ConstNode*>(e)->v)[0]), types::chr(), e->pos);
      throw mismatch();
    case TypeKind::Enum:
      if (!sameEnum(s, t)) throw mismatch();
      return e;
    case TypeKind::String:
      if (!s->isStringLike()) throw mismatch();
      return toStr(e);
    case TypeKind::Set:
      // The literal is converted with the target's element type as the base, so [1, 2] assigned to
      // a set of Byte is checked against that element type.
      if (auto* l = dynamic_cast<ListLit*>(e)) return listToSet(*this, l, t->elem, pos);
      if (s->kind != TypeKind::Set || !setElementFits(s->elem, t->elem)) throw mismatch();
      return e;
    case TypeKind::DynArray:
      if (sameType(s, t)) return e;
      // nil becomes a null object constant typed as the target array.
      if (s->kind == TypeKind::Nil) return constValue(Value::nullObj(), t, e->pos);
      // A bracket literal becomes an ArrayCtor, and each element is coerced to the element type.
      // For example, [1, 2] for an array of Double becomes the constants 1.0 and 2.0. Ranges are
      // rejected.
      if (auto* l = dynamic_cast<ListLit*>(e)) {
        auto* a = mk<ArrayCtor>(e->pos);
        a->type = t;
        for (auto& [lo, hi] : l->items) {
          if (hi) error(hi->pos, "Ranges are only allowed in sets");
          a->elems.push_back(coerce(lo, t->elem, lo->pos));
        }
        return a;
      }
      // A static array converts to a dynamic array only when the element types match; StaticToDyn
      // does the conversion at run time.
      if (s->kind == TypeKind::StaticArray && sameType(s->elem, t->elem)) {
        auto* n = mk<StaticToDyn>(e->pos);
        n->a = e;
        n->type = t;
        return n;
      }
      throw mismatch();
    case TypeKind::StaticArray:
      if (!sameType(s, t)) throw mismatch();
      return e;
    case TypeKind::Record:
      if (s != t) throw mismatch();
      return e;
    default:
      throw mismatch();
  }
}

// Wraps a native function in a NativeCall node. The node is folded only when the caller declares
// it pure, it returns a value and every argument is constant, so impure calls and procedures
// always run at run time.
Expr* Compiler::makeNative(NativeFn fn, const Type* result, std::vector<Expr*> args, int pos, bool pure,
                           int64_t aux) {
  auto* n = mk<NativeCall>(pos);
  n->fn = fn;
  n->type = result;
  n->args = std::move(args);
  n->aux = aux;
  if (!pure || result->kind == TypeKind::Void) return n;
  for (Expr* a : n->args)
    if (!a->isConst()) return n;
  return fold(n);
}

// ---- operators ----------------------------------------------------------

void Compiler::countOperator(int pos) {
  // Operator chains build deep trees that are evaluated recursively.
  if (++exprOps_ > 2000) error(pos, "Expression too complex");
}

// Relational level: one simple expression, optionally followed by a single comparison or `in`.
// There is no loop, so in `a < b < c` the second `<` is left for the caller to reject. The Depth
// guard resets the operator count only for the outermost call, so nested parentheses and arguments
// share one limit of 2000 operators.
Expr* Compiler::parseExpression() {
  NestGuard guard(*this, tok().pos);
  struct Depth {
    Compiler& c;
    explicit Depth(Compiler& comp) : c(comp) {
      if (c.exprDepth_++ == 0) c.exprOps_ = 0;
    }
    ~Depth() { --c.exprDepth_; }
  } depth(*this);
  Expr* a = parseSimple();
  Tok k = tok().kind;
  if (isRelational(k) || k == Tok::KwIn) {
    int pos = tok().pos;
    next();
    Expr* b = parseSimple();
    a = k == Tok::KwIn ? inSet(a, b, pos) : compare(k, a, b, pos);
  }
  return a;
}

// Additive level. The loop makes the operators left-associative: a - b - c builds (a - b) - c,
// each step through binary().
Expr* Compiler::parseSimple() {
  Expr* a = parseTerm();
  for (;;) {
    Tok k = tok().kind;
    if (k != Tok::Plus && k != Tok::Minus && k != Tok::KwOr && k != Tok::KwXor) return a;
    int pos = tok().pos;
    next();
    Expr* b = parseTerm();
    a = binary(k, a, b, pos);
  }
}

// Multiplicative level, which also holds `and`, `div`, `mod`, `shl` and `shr`. So `a or b and c`
// groups as a or (b and c).
Expr* Compiler::parseTerm() {
  Expr* a = parseFactor();
  for (;;) {
    Tok k = tok().kind;
    if (k != Tok::Star && k != Tok::Slash && k != Tok::KwDiv && k != Tok::KwMod && k != Tok::KwAnd &&
        k != Tok::KwShl && k != Tok::KwShr)
      return a;
    int pos = tok().pos;
    next();
    Expr* b = parseFactor();
    a = binary(k, a, b, pos);
  }
}

// Lowest level of the expression grammar. The NestGuard here also bounds recursion through unary
// operators and parentheses.
Expr* Compiler::parseFactor() {
  NestGuard guard(*this, tok().pos);
  int pos = tok().pos;
  switch (tok().kind) {
    case Tok::IntLit: {
      int64_t v = tok().ival;
      next();
      // Literals that fit in 32 bits are typed Integer; larger ones are Int64. So 3000000000 is
      // Int64. `-2147483648` is lexed as minus applied to 2147483648, so it stays an Int64
      // constant after unaryMinus folds it.
      bool small = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
      return constInt(v, small ? types::integer() : types::int64(), pos);
    }
    case Tok::FloatLit: {
      double v = tok().fval;
      next();
      return constFloat(v, pos);
    }
    case Tok::StrLit: {
      std::string s = tok().text;
      next();
      // A one-character literal becomes a Char constant holding its byte, while '' and 'ab' stay
      // strings. toStr and coerce turn the Char back into a String where a string is needed.
      if (s.size() == 1) return constInt(uint8_t(s[0]), types::chr(), pos);
      return constString(std::move(s), pos);
    }
    case Tok::KwNil:
      next();
      return constValue(Value::nullObj(), types::nil(), pos);
    case Tok::LParen: {
      next();
      Expr* e = parseExpression();
      expect(Tok::RParen);
      // A parenthesized expression may still be indexed or have a field selected, as in (r).f.
      return parsePostfix(e);
    }
    case Tok::KwNot: {
      next();
      // `not` takes only a factor, so `not a = b` means (not a) = b.
      return unaryNot(parseFactor(), pos);
    }
    case Tok::Minus: {
      next();
      return unaryMinus(parseFactor(), pos);
    }
    // Unary plus only checks that the operand is numeric and returns it unchanged, adding no node.
    case Tok::Plus: {
      next();
      Expr* e = parseFactor();
      requireValue(e, pos);
      if (!e->type->isNumeric()) error(pos, "Number expected");
      return e;
    }
    case Tok::LBracket:
      return parseSetOrArrayLiteral();
    case Tok::Ident:
      return parseDesignator(false);
    case Tok::At:
      // error does not return, so control never falls through to the default case.
      error(pos, "Pointers are not supported");
    default:
      expected("Expression");
  }
}

// Builds an untyped ListLit with the emptySet type. The context decides its meaning later:
// listToSet makes it a set, and coerce may make it an ArrayCtor. Each item is a lo/hi pair, and hi
// stays null unless `..` follows.
Expr* Compiler::parseSetOrArrayLiteral() {
  auto* l = mk<ListLit>(tok().pos);
  l->type = types::emptySet();
  next();
  if (accept(Tok::RBracket)) return l;
  do {
    int epos = tok().pos;
    Expr* lo = parseExpression();
    requireValue(lo, epos);
    Expr* hi = nullptr;
    if (accept(Tok::DotDot)) {
      hi = parseExpression();
      // A non-value upper bound is reported at the position where its item starts.
      requireValue(hi, epos);
    }
    l->items.emplace_back(lo, hi);
  } while (accept(Tok::Comma));
  expect(Tok::RBracket);
  return l;
}

// A float operand gives NegFloat, Int64 stays Int64, and every other integer kind becomes Integer.
// Constant operands are folded, so -5 ends up as the constant -5.
Expr* Compiler::unaryMinus(Expr* e, int pos) {
  requireValue(e, pos);
  Expr* n = nullptr;
  if (e->type->isFloat()) {
    auto* f = mk<NegFloat>(pos);
    f->a = e;
    f->type = types::dbl();
    n = f;
  } else if (e->type->kind == TypeKind::Int64) {
    n = makeUn<UnOp::NegInt64>(*this, e, types::int64(), pos);
  } else if (e->type->isInteger()) {
    n = makeUn<UnOp::NegInt32>(*this, e, types::integer(), pos);
  } else {
    error(pos, "Number expected");
  }
  return e->isConst() ? fold(n) : n;
}

// `not` is logical on Boolean and bitwise on integers, with Int64 keeping 64 bits and other
// integer kinds becoming Integer.
Expr* Compiler::unaryNot(Expr* e, int pos) {
  requireValue(e, pos);
  Expr* n = nullptr;
  if (e->type->kind == TypeKind::Boolean)
    n = makeUn<UnOp::NotBool>(*this, e, types::boolean(), pos);
  else if (e->type->kind == TypeKind::Int64)
    n = makeUn<UnOp::NotInt64>(*this, e, types::int64(), pos);
  else if (e->type->isInteger())
    n = makeUn<UnOp::NotInt32>(*this, e, types::integer(), pos);
  else
    error(pos, "Boolean or integer expected");
  return e->isConst() ? fold(n) : n;
}

// Flattens concatenation chains. When the left operand is already a Concat node, the right operand
// is appended to its parts, so s + 'x' + 'y' becomes one Concat node [s, 'x', 'y'] rather than
// nested nodes. allConst is computed before a may be mutated.
Expr* Compiler::concat(Expr* a, Expr* b, int pos) {
  bool allConst = a->isConst() && b->isConst();
  auto* c = dynamic_cast<Concat*>(a);
  if (!c) {
    c = mk<Concat>(pos);
    c->type = types::string();
    c->parts.push_back(a);
  }
  c->parts.push_back(b);
  return allConst ? fold(c) : c;
}

// Type-checks a binary operator and builds its node, choosing the node from the operand types. It
// counts toward the expression's operator limit. The result is folded only when both operands were
// constant on entry.
Expr* Compiler::binary(Tok op, Expr* a, Expr* b, int pos) {
  countOperator(pos);
  requireValue(a, a->pos);
  requireValue(b, b->pos);
  const Type* ta = a->type;
  const Type* tb = b->type;
  auto mismatch = [&]() {
    return CompileError{pos, "Operator not applicable to " + ta->displayName() + " and " + tb->displayName()};
  };
  bool bothConst = a->isConst() && b->isConst();
  Expr* n = nullptr;

  // Set union, difference and intersection, where at least one side is a typed set. Two bare
  // literals are not handled here and go on to the switch below.
  if ((op == Tok::Plus || op == Tok::Minus || op == Tok::Star) && isSetLike(a) && isSetLike(b) &&
      !(dynamic_cast<ListLit*>(a) && dynamic_cast<ListLit*>(b))) {
    // The base element type comes from whichever operand is a typed set, and a literal on the
    // other side is converted with it.
    const Type* base = ta->kind == TypeKind::Set ? ta->elem : tb->elem;
    if (auto* l = dynamic_cast<ListLit*>(a)) a = listToSet(*this, l, base, a->pos);
    if (auto* l = dynamic_cast<ListLit*>(b)) b = listToSet(*this, l, base, b->pos);
    // Element compatibility is checked from a's element toward b's, and the result takes a's set
    // type.
    if (!setElementFits(a->type->elem, b->type->elem)) throw mismatch();
    auto* s = mk<SetOp>(pos);
    s->a = a;
    s->b = b;
    s->type = a->type;
    s->op = op == Tok::Plus ? SetOpKind::Union : op == Tok::Minus ? SetOpKind::Diff : SetOpKind::Inter;
    return a->isConst() && b->isConst() ? fold(s) : s;
  }

  switch (op) {
    case Tok::Plus:
    case Tok::Minus:
    case Tok::Star:
      // String-like + string-like is always concatenation, Char + Char included, so 'a' + 'b'
      // yields the String 'ab', not a number.
      if (op == Tok::Plus && ta->isStringLike() && tb->isStringLike()) return concat(a, b, pos);
      if (!ta->isNumeric() || !tb->isNumeric()) throw mismatch();
      // Promotion: if either side is a float, both go to Double. Otherwise, if either is Int64,
      // 64-bit operations are used. Otherwise 32-bit operations are used and the result is typed
      // Integer.
      if (ta->isFloat() || tb->isFloat()) {
        a = toFloat(a);
        b = toFloat(b);
        n = op == Tok::Plus    ? makeFloat<FloatOp::Add>(*this, a, b, pos)
            : op == Tok::Minus ? makeFloat<FloatOp::Sub>(*this, a, b, pos)
                               : makeFloat<FloatOp::Mul>(*this, a, b, pos);
      } else if (ta->kind == TypeKind::Int64 || tb->kind == TypeKind::Int64) {
        const Type* t = types::int64();
        n = op == Tok::Plus    ? makeInt<IntOp::Add64>(*this, a, b, t, pos)
            : op == Tok::Minus ? makeInt<IntOp::Sub64>(*this, a, b, t, pos)
                               : makeInt<IntOp::Mul64>(*this, a, b, t, pos);
      } else {
        const Type* t = types::integer();
        n = op == Tok::Plus    ? makeInt<IntOp::Add32>(*this, a, b, t, pos)
            : op == Tok::Minus ? makeInt<IntOp::Sub32>(*this, a, b, t, pos)
                               : makeInt<IntOp::Mul32>(*this, a, b, t, pos);
      }
      break;
    // `/` always divides as floats, even for two integers, so 7 / 2 gives 3.5.
    case Tok::Slash:
      if (!ta->isNumeric() || !tb->isNumeric()) throw mismatch();
      n = makeFloat<FloatOp::Div>(*this, toFloat(a), toFloat(b), pos);
      break;
    // `div` and `mod` share one DivModInt node, told apart by isMod. The node is 64-bit when
    // either side is Int64.
    case Tok::KwDiv:
    case Tok::KwMod: {
      if (!ta->isInteger() || !tb->isInteger()) throw mismatch();
      auto* d = mk<DivModInt>(pos);
      d->a = a;
      d->b = b;
      d->isMod = op == Tok::KwMod;
      d->is64 = ta->kind == TypeKind::Int64 || tb->kind == TypeKind::Int64;
      d->type = d->is64 ? types::int64() : types::integer();
      n = d;
      break;
    }
    case Tok::KwAnd:
    case Tok::KwOr:
    case Tok::KwXor:
      // Boolean `and` and `or` get their own nodes. Boolean `xor` is built as an inequality: true
      // xor true is (true <> true), which is false.
      if (ta->kind == TypeKind::Boolean && tb->kind == TypeKind::Boolean) {
        if (op == Tok::KwAnd) {
          auto* x = mk<AndBool>(pos);
          x->a = a;
          x->b = b;
          x->type = types::boolean();
          n = x;
        } else if (op == Tok::KwOr) {
          auto* x = mk<OrBool>(pos);
          x->a = a;
          x->b = b;
          x->type = types::boolean();
          n = x;
        } else {
          n = makeCmp<CmpInt>(*this, CmpOp::Ne, a, b, pos);
        }
      } else if (ta->isInteger() && tb->isInteger()) {
        const Type* t = ta->kind == TypeKind::Int64 || tb->kind == TypeKind::Int64 ? types::int64() : types::integer();
        n = op == Tok::KwAnd  ? makeInt<IntOp::And>(*this, a, b, t, pos)
            : op == Tok::KwOr ? makeInt<IntOp::Or>(*this, a, b, t, pos)
                              : makeInt<IntOp::Xor>(*this, a, b, t, pos);
      } else {
        throw mismatch();
      }
      break;
    case Tok::KwShl:
    case Tok::KwShr: {
      if (!ta->isInteger() || !tb->isInteger()) throw mismatch();
      // The shift width depends only on the left operand, so an Integer shifted by an Int64 amount
      // stays a 32-bit operation.
      bool wide = ta->kind == TypeKind::Int64;
      const Type* t = wide ? types::int64() : types::integer();
      if (op == Tok::KwShl)
        n = wide ? makeInt<IntOp::Shl64>(*this, a, b, t, pos) : makeInt<IntOp::Shl32>(*this, a, b, t, pos);
      else
        n = wide ? makeInt<IntOp::Shr64>(*this, a, b, t, pos) : makeInt<IntOp::Shr32>(*this, a, b, t, pos);
      break;
    }
    default:
      throw mismatch();
  }
  return bothConst ? fold(n) : n;
}

// Builds a Boolean comparison. Mixed numerics compare as floats. Two Chars compare as integers,
// while other string-like pairs compare as strings after toStr. Booleans and values of the same
// enum compare as integers. Sets allow =, <>, <= and >=, but not < or >.
Expr* Compiler::compare(Tok op, Expr* a, Expr* b, int pos) {
  countOperator(pos);
  requireValue(a, a->pos);
  requireValue(b, b->pos);
  CmpOp c = cmpOpOf(op);
  bool bothConst = a->isConst() && b->isConst();
  const Type* ta = a->type;
  const Type* tb = b->type;
  Expr* n = nullptr;
  if (ta->isNumeric() && tb->isNumeric()) {
    if (ta->isFloat() || tb->isFloat())
      n = makeCmp<CmpFloat>(*this, c, toFloat(a), toFloat(b), pos);
    else
      n = makeCmp<CmpInt>(*this, c, a, b, pos);
  } else if (ta->isStringLike() && tb->isStringLike()) {
    if (ta->kind == TypeKind::Char && tb->kind == TypeKind::Char) {
      n = makeCmp<CmpInt>(*this, c, a, b, pos);
    } else {
      auto* s = mk<CmpStr>(pos);
      s->a = toStr(a);
      s->b = toStr(b);
      s->op = c;
      s->type = types::boolean();
      n = s;
    }
  } else if ((ta->kind == TypeKind::Boolean && tb->kind == TypeKind::Boolean) ||
             (ta->kind == TypeKind::Enum && sameEnum(ta, tb))) {
    n = makeCmp<CmpInt>(*this, c, a, b, pos);
  } else if (isSetLike(a) && isSetLike(b) && c != CmpOp::Lt && c != CmpOp::Gt) {
    // The base comes from whichever side is a typed set. When both sides are literals, a infers
    // its base from its own elements and b then uses a's element type. For example, in [1, 2] =
    // [2, 1] both sides become sets over Integer.
    const Type* base = ta->kind == TypeKind::Set ? ta->elem : tb->kind == TypeKind::Set ? tb->elem : nullptr;
    if (auto* l = dynamic_cast<ListLit*>(a)) a = listToSet(*this, l, base, a->pos);
    if (auto* l = dynamic_cast<ListLit*>(b)) b = listToSet(*this, l, base ? base : a->type->elem, b->pos);
    auto* s = mk<CmpSet>(pos);
    s->a = a;
    s->b = b;
    s->op = c;
    s->type = types::boolean();
    n = s;
    // This is recomputed because a ListLit is never constant, while the SetCtor that replaces it
    // may have been folded into a constant.
    bothConst = a->isConst() && b->isConst();
  } else {
    error(pos, "Cannot compare " + ta->displayName() + " with " + tb->displayName());
  }
  return bothConst ? fold(n) : n;
}

// Builds `x in s`. The left side must be ordinal. A literal on the right is converted with the
// left side's type as its base, so c in ['a'..'z'] builds a set of Char.
Expr* Compiler::inSet(Expr* a, Expr* b, int pos) {
  requireValue(a, a->pos);
  if (!a->type->isOrdinal()) error(a->pos, "Ordinal value expected");
  if (auto* l = dynamic_cast<ListLit*>(b)) b = listToSet(*this, l, a->type, b->pos);
  requireValue(b, b->pos);
  if (b->type->kind != TypeKind::Set) error(b->pos, "Set expected");
  if (!setElementFits(a->type, b->type->elem)) error(a->pos, "Type mismatch: the set holds " + b->type->elem->displayName());
  auto* n = mk<InSet>(pos);
  n->a = a;
  n->b = b;
  n->type = types::boolean();
  return a->isConst() && b->isConst() ? fold(n) : n;
}

// Turns a bracket literal into a SetCtor over base. When base is null, the first element's type
// becomes the base, and an empty list with no base defaults to Integer. Every element and range
// bound must be an ordinal that fits the base. The constructor is folded when every bound is
// constant.
Expr* listToSet(Compiler& c, ListLit* list, const Type* base, int pos) {
  auto* s = c.mk<SetCtor>(pos);
  bool allConst = true;
  for (auto& [lo, hi] : list->items) {
    if (!base) base = lo->type;
    if (!lo->type->isOrdinal() || !setElementFits(lo->type, base) ||
        (hi && (!hi->type->isOrdinal() || !setElementFits(hi->type, base))))
      c.error(lo->pos, "Set element of type " + base->displayName() + " expected");
    if (base->kind == TypeKind::Char) {  // 'a' literals arrive as Char already
      lo = c.coerce(lo, types::chr(), lo->pos);
      if (hi) hi = c.coerce(hi, types::chr(), hi->pos);
    }
    allConst = allConst && lo->isConst() && (!hi || hi->isConst());
    s->items.emplace_back(lo, hi);
  }
  if (!base) base = types::integer();
  // An Int64 base is rejected, for example when the literal's first element is 3000000000.
  if (base->kind == TypeKind::Int64) c.error(pos, "Set elements must lie in 0..255");
  s->type = c.setTypeOf(base);
  return allConst ? c.fold(s) : s;
}

// ---- designators --------------------------------------------------------

Expr* Compiler::variableNode(const Symbol& s, int pos) {
  // Global symbols read their slot through GlobalVar. Locals use LocalVar, which carries the
  // symbol's readonly flag. Storage::Ref symbols are read through RefVar.
  switch (s.storage) {
    case Storage::Global: {
      auto* n = mk<GlobalVar>(pos);
      n->slot = s.slot;
      n->type = s.type;
      return n;
    }
    case Storage::Local: {
      auto* n = mk<LocalVar>(pos);
      n->slot = s.slot;
      n->type = s.type;
      n->readonly = s.readonly;
      return n;
    }
    default: {
      auto* n = mk<RefVar>(pos);
      n->slot = s.slot;
      n->type = s.type;
      return n;
    }
  }
}

// Searches the open `with` records from innermost to outermost, so an inner record's field hides
// an outer one. A match becomes a FieldAcc on a RefVar of that record's slot, keeping its readonly
// flag. Null means no open record has the field.
Expr* Compiler::withField(const std::string& key, int pos) {
  for (size_t k = withs_.size(); k-- > 0;) {
    const WithEntry& w = withs_[k];
    int idx = w.type->fieldIndex(key);
    if (idx < 0) continue;
    auto* base = mk<RefVar>(pos);
    base->slot = w.slot;
    base->type = w.type;
    base->readonly = w.readonly;
    auto* f = mk<FieldAcc>(pos);
    f->base = base;
    f->field = idx;
    f->type = w.type->fields[size_t(idx)].type;
    return f;
  }
  return nullptr;
}

// Resolves an identifier and any postfix operations after it. Fields of open `with` records are
// tried before scope lookup, so such a field hides a variable of the same name. Depending on the
// symbol kind, the name becomes a constant, a variable, a cast or a type reference, or a call.
Expr* Compiler::parseDesignator(bool assignTarget) {
  if (tok().kind != Tok::Ident) expected("Identifier");
  int pos = tok().pos;
  std::string key = tok().key;
  std::string name = tok().text;
  if (Expr* f = withField(key, pos)) {
    next();
    return parsePostfix(f);
  }
  Symbol* s = lookup(key);
  if (!s) error(pos, "Unknown identifier '" + name + "'");
  next();
  Expr* e = nullptr;
  switch (s->kind) {
    case SymKind::Const:
      e = constValue(s->value, s->type, pos);
      break;
    case SymKind::Var:
      e = variableNode(*s, pos);
      break;
    case SymKind::Type:
      // T(x) is an explicit cast. A bare type name becomes a TypeExpr, which requireValue rejects
      // wherever a value is needed.
      if (tok().kind == Tok::LParen) {
        next();
        int xpos = tok().pos;
        Expr* x = parseExpression();
        expect(Tok::RParen);
        requireValue(x, xpos);
        e = castTo(s->type, x, pos);
      } else {
        auto* t = mk<TypeExpr>(pos);
        t->type = s->type;
        e = t;
      }
      break;
    case SymKind::Routine:
      // Inside function F, `F := 3` writes F's result slot, but `x := F` calls F. The slot is used
      // only for an assignment target naming the current function with `:=` next.
      if (assignTarget && s->routine == curFunction_ && tok().kind == Tok::Assign) {
        auto* lv = mk<LocalVar>(pos);
        lv->slot = curFunction_->resultSlot;
        lv->type = curFunction_->result;
        // It returns directly, so the result target is never indexed or given a field.
        return lv;
      }
      e = parseCall(s, pos);
      break;
    case SymKind::Builtin:
    case SymKind::Host:
      e = parseCall(s, pos);
      break;
  }
  return parsePostfix(e);
}

// Applies indexing and field selection in a loop until another token appears. A comma inside
// brackets indexes again, so a[i, j] is the same as a[i][j].
Expr* Compiler::parsePostfix(Expr* e) {
  for (;;) {
    if (tok().kind == Tok::LBracket) {
      next();
      do {
        int ipos = tok().pos;
        Expr* idx = parseExpression();
        requireValue(idx, ipos);
        requireValue(e, e->pos);
        const Type* t = e->type;
        // Indexing a String yields a Char, and the index may be any integer kind.
        if (t->kind == TypeKind::String) {
          if (!idx->type->isInteger()) error(ipos, "Integer index expected");
          auto* n = mk<IndexStr>(e->pos);
          n->base = e;
          n->index = idx;
          n->type = types::chr();
          e = n;
        } else if (t->kind == TypeKind::DynArray) {
          if (!idx->type->isInteger()) error(ipos, "Integer index expected");
          auto* n = mk<IndexArr>(e->pos);
          n->base = e;
          n->index = idx;
          n->dynamic = true;
          n->type = t->elem;
          e = n;
        } else if (t->kind == TypeKind::StaticArray) {
          // Integer index types accept any integer kind, enum index types need the same enum, and
          // other index types need the same kind.
          const Type* it = t->indexType;
          bool ok = it->isInteger() ? idx->type->isInteger()
                    : it->kind == TypeKind::Enum ? sameEnum(idx->type, it)
                                                 : idx->type->kind == it->kind;
          if (!ok) {
            // For a Char-indexed array, a String index works only when it is a one-character
            // constant; otherwise coerce reports a mismatch.
            if (it->kind == TypeKind::Char && idx->type->kind == TypeKind::String)
              idx = coerce(idx, types::chr(), ipos);
            else
              error(ipos, "Type mismatch: the index must be of type " + it->displayName());
          }
          auto* n = mk<IndexArr>(e->pos);
          n->base = e;
          n->index = idx;
          n->dynamic = false;
          // The node keeps the array's lower bound alongside its index.
          n->lo = t->lo;
          n->type = t->elem;
          e = n;
        } else {
          error(e->pos, "Array or string expected");
        }
      } while (accept(Tok::Comma));
      expect(Tok::RBracket);
    } else if (tok().kind == Tok::Dot) {
      next();
      if (tok().kind != Tok::Ident) expected("Field name");
      requireValue(e, e->pos);
      if (e->type->kind != TypeKind::Record) error(tok().pos, "Record expected before '.'");
      int idx = e->type->fieldIndex(tok().text);
      if (idx < 0) error(tok().pos, "Unknown field '" + tok().text + "' in " + e->type->displayName());
      next();
      auto* f = mk<FieldAcc>(e->pos);
      f->base = e;
      f->field = idx;
      f->type = e->type->fields[size_t(idx)].type;
      e = f;
    } else if (tok().kind == Tok::Caret) {
      error(tok().pos, "Pointers are not supported");
    } else {
      return e;
    }
  }
}

// Explicit T(x). Between ordinals, an Integer target goes through Wrap32 and a Char target is
// masked with 255, so Char(321) gives 65. A Boolean target tests for a non-zero value, so
// Boolean(5) is true. Other targets are only relabelled with Retype. Numbers also cast to floats,
// string-likes to String, and identical types pass unchanged.
Expr* Compiler::castTo(const Type* t, Expr* e, int pos) {
  const Type* s = e->type;
  if (t->isOrdinal() && s->isOrdinal()) {
    Expr* n;
    if (t->kind == TypeKind::Integer)
      n = makeUn<UnOp::Wrap32>(*this, e, t, pos);
    else if (t->kind == TypeKind::Char) {
      n = makeInt<IntOp::And>(*this, e, constInt(255, types::int64(), pos), t, pos);
    } else if (t->kind == TypeKind::Boolean) {
      n = makeCmp<CmpInt>(*this, CmpOp::Ne, e, constInt(0, types::int64(), pos), pos);
    } else {
      n = makeUn<UnOp::Retype>(*this, e, t, pos);
    }
    // The node is retyped as t, replacing the type that the helper above assigned.
    n->type = t;
    return e->isConst() ? fold(n) : n;
  }
  if (t->isFloat() && s->isNumeric()) return toFloat(e);
  if (t->kind == TypeKind::String && s->isStringLike()) return toStr(e);
  if (sameType(s, t) && (t->kind != TypeKind::Enum || sameEnum(s, t))) return e;
  error(pos, "Invalid type cast from " + s->displayName() + " to " + t->displayName());
}

// Called after '(' when the argument list is not empty. It records each argument's start position
// in parallel with args and consumes the closing ')'.
std::vector<Expr*> Compiler::parseArgs(std::vector<int>* positions) {
  std::vector<Expr*> args;
  do {
    positions->push_back(tok().pos);
    args.push_back(parseExpression());
  } while (accept(Tok::Comma));
  expect(Tok::RParen);
  return args;
}

// Parentheses are optional, so F and F() both give an empty argument list. The call is then
// dispatched on the symbol kind.
Expr* Compiler::parseCall(Symbol* sym, int pos) {
  std::vector<Expr*> args;
  std::vector<int> apos;
  if (accept(Tok::LParen)) {
    if (!accept(Tok::RParen)) args = parseArgs(&apos);
  }
  switch (sym->kind) {
    case SymKind::Routine:
      return callRoutine(*sym->routine, args, apos, pos);
    case SymKind::Host:
      return callHost(sym->hostDecl, args, apos, pos);
    default: {
      BuiltinArgs b;
      b.name = sym->name;
      b.pos = pos;
      b.args = std::move(args);
      b.argPos = std::move(apos);
      // Each built-in compiles its own node from the parsed arguments and checks them itself.
      return builtinTable()[size_t(sym->builtin)].compile(*this, b);
    }
  }
}

// Checks an argument list against the parameters and converts it in place. Missing trailing
// arguments are filled from defaults, var parameters are checked, and value arguments are coerced.
// It always returns null: the result is the modified args vector.
Expr* Compiler::bindArgs(const std::vector<Param>& params, const std::vector<std::pair<Value, bool>>* defaults,
                         std::vector<Expr*>& args, const std::vector<int>& apos, int callPos) {
  // The error points at the first surplus argument.
  if (args.size() > params.size()) error(apos[params.size()], "Too many actual parameters");
  for (size_t k = 0; k < params.size(); ++k) {
    const Param& p = params[k];
    if (k >= args.size()) {
      // A default is used only when an entry exists and its flag is set. For a routine whose
      // second of two parameters has the default 5, a call with one argument gets the constant 5
      // appended, positioned at the call.
      if (defaults && k < defaults->size() && (*defaults)[k].second) {
        args.push_back(constValue((*defaults)[k].first, p.type, callPos));
        continue;
      }
      error(callPos, "Not enough actual parameters");
    }
    int ap = k < apos.size() ? apos[k] : callPos;
    if (p.byRef()) {
      requireValue(args[k], ap);
      // A character of a string (IndexStr) is writable but still cannot be passed by reference.
      if (!args[k]->isLvalue() || !args[k]->isWritable() || dynamic_cast<IndexStr*>(args[k]))
        error(ap, "Variable expected for var parameter '" + p.name + "'");
      // Var parameters need an exact type match: an Integer variable is rejected for an Int64 var
      // parameter, although value parameters would convert it.
      if (!sameType(args[k]->type, p.type) ||
          (p.type->kind == TypeKind::Enum && !sameEnum(args[k]->type, p.type)))
        error(ap, "Type mismatch: var parameter '" + p.name + "' needs " + p.type->displayName() + ", found " +
                      args[k]->type->displayName());
    } else {
      args[k] = coerce(args[k], p.type, ap);
    }
  }
  return nullptr;
}

// The default values are found in defaults_, keyed by the routine's address. The CallUser node
// takes over the bound arguments, and its type is the routine's result.
Expr* Compiler::callRoutine(const Routine& r, std::vector<Expr*>& args, const std::vector<int>& apos, int callPos) {
  auto it = defaults_.find(const_cast<Routine*>(&r));
  bindArgs(r.params, it == defaults_.end() ? nullptr : &it->second, args, apos, callPos);
  auto* n = mk<CallUser>(callPos);
  n->routine = &r;
  n->args = std::move(args);
  n->type = r.result;
  return n;
}

// Host functions take no defaults. After bindArgs, args has exactly as many entries as the
// declaration has parameters, and Math1 and Math2 registrations read the first one or two of them.
// Those calls get dedicated nodes that call the registered function pointer directly and yield a
// Double. Every other registration becomes a generic CallHost node.
Expr* Compiler::callHost(int decl, std::vector<Expr*>& args, const std::vector<int>& apos, int callPos) {
  const HostFuncDecl& d = prog_.hostFuncs[size_t(decl)];
  bindArgs(d.params, nullptr, args, apos, callPos);
  const Registration& reg = regs_[size_t(d.regIndex)];
  if (reg.kind == RegKind::Math1) {
    auto* n = mk<Math1>(callPos);
    n->fn = reg.math1;
    n->a = args[0];
    n->type = types::dbl();
    return n;
  }
  if (reg.kind == RegKind::Math2) {
    auto* n = mk<Math2>(callPos);
    n->fn = reg.math2;
    n->a = args[0];
    n->b = args[1];
    n->type = types::dbl();
    return n;
  }
  auto* n = mk<CallHost>(callPos);
  n->decl = decl;
  n->args = std::move(args);
  n->type = d.result;
  return n;
}

}  // namespace pascalscript
