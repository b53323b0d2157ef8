// Compiler: statements.
#include <algorithm>

#include "pascalscript/compiler.h"

namespace pascalscript {

namespace {
// End of input always counts as a terminator, so list loops cannot run past Eof.
bool isTerminator(Tok k, std::initializer_list<Tok> terms) {
  return std::find(terms.begin(), terms.end(), k) != terms.end() || k == Tok::Eof;
}

// Only two plain variable nodes of the same kind and slot match; fields, indexes and calls never
// do, so the append form in makeAssign applies only to whole variables.
bool sameVariable(const Expr* a, const Expr* b) {
  if (auto* x = dynamic_cast<const LocalVar*>(a))
    if (auto* y = dynamic_cast<const LocalVar*>(b)) return x->slot == y->slot;
  if (auto* x = dynamic_cast<const GlobalVar*>(a))
    if (auto* y = dynamic_cast<const GlobalVar*>(b)) return x->slot == y->slot;
  if (auto* x = dynamic_cast<const RefVar*>(a))
    if (auto* y = dynamic_cast<const RefVar*>(b)) return x->slot == y->slot;
  return false;
}

// Void-typed expressions and call or math nodes may stand alone as statements; parseAssignOrCall
// rejects any other bare expression.
bool isCall(const Expr* e) {
  return e->type->kind == TypeKind::Void || dynamic_cast<const CallUser*>(e) ||
         dynamic_cast<const CallHost*>(e) || dynamic_cast<const NativeCall*>(e) ||
         dynamic_cast<const Math1*>(e) || dynamic_cast<const Math2*>(e);
}
}  // namespace

// Parses statements up to one of terms without consuming it; the caller expects the closing token
// itself.
Block* Compiler::parseStatementList(std::initializer_list<Tok> terms) {
  Block* b = mk<Block>(tok().pos);
  for (;;) {
    if (isTerminator(tok().kind, terms)) break;
    Stmt* s = parseStatement();
    // Empty statements are dropped, so "begin ; ; end" yields an empty block.
    if (!dynamic_cast<EmptyStmt*>(s)) b->list.push_back(s);
    if (accept(Tok::Semicolon)) continue;
    // A statement directly followed by a terminator needs no ';', as in "begin x := 1 end".
    if (isTerminator(tok().kind, terms)) break;
    expected("';'");
  }
  // At end of input the error names the first terminator, e.g. 'except' for a try body, since that
  // list is {except, finally}.
  if (tok().kind == Tok::Eof) expected(tokenName(*terms.begin()));
  return b;
}

Stmt* Compiler::parseStatement() {
  // The guard lives for the whole call, so it also spans every nested statement parsed below.
  NestGuard guard(*this, tok().pos);
  int pos = tok().pos;
  switch (tok().kind) {
    case Tok::KwBegin:
      return parseCompound();
    case Tok::KwIf:
      return parseIf();
    case Tok::KwWhile:
      return parseWhile();
    case Tok::KwRepeat:
      return parseRepeat();
    case Tok::KwFor:
      return parseFor();
    case Tok::KwCase:
      return parseCase();
    case Tok::KwTry:
      return parseTry();
    case Tok::KwWith:
      return parseWith();
    case Tok::KwRaise:
      return parseRaise();
    case Tok::KwGoto:
      error(pos, "GOTO is not supported");
    // These tokens start no statement and are not consumed, which lets "begin end", "if c then
    // else" and "case ... : ;" hold empty statements.
    case Tok::Semicolon:
    case Tok::KwEnd:
    case Tok::KwUntil:
    case Tok::KwElse:
    case Tok::KwExcept:
    case Tok::KwFinally:
    case Tok::KwOtherwise:
      return mk<EmptyStmt>(pos);
    case Tok::Ident: {
      const std::string k = tok().key;
      // break and continue act as keywords only while no user-declared symbol of that name is
      // visible; builtin symbols do not shadow them.
      if ((k == "break" || k == "continue") && !lookupUserSymbol(k)) {
        if (loopDepth_ == 0) error(pos, "'" + tok().text + "' is only allowed inside a loop");
        next();
        auto* f = mk<FlowStmt>(pos);
        f->flow = k == "break" ? Flow::Break : Flow::Continue;
        return f;
      }
      if (k == "exit" && !lookupUserSymbol(k)) return parseExit();
      return parseAssignOrCall();
    }
    default:
      expected("Statement");
  }
}

// True only for symbols the script declared, not builtins.
bool Compiler::lookupUserSymbol(const std::string& key) const {
  Symbol* s = lookup(key);
  return s && s->kind != SymKind::Builtin;
}

Stmt* Compiler::parseCompound() {
  next();
  Block* b = parseStatementList({Tok::KwEnd});
  expect(Tok::KwEnd);
  return b;
}

Stmt* Compiler::parseAssignOrCall() {
  int pos = tok().pos;
  // The designator is parsed first; ':=' after it makes an assignment, otherwise it must be a
  // call.
  Expr* lhs = parseDesignator(true);
  if (tok().kind == Tok::Assign) {
    next();
    // vpos points at the right-hand side so coercion errors are reported there.
    int vpos = tok().pos;
    Expr* rhs = parseExpression();
    return makeAssign(lhs, rhs, vpos);
  }
  if (!isCall(lhs)) error(pos, "Statement expected, but expression found");
  auto* s = mk<ExprStmt>(pos);
  s->e = lhs;
  return s;
}

Stmt* Compiler::makeAssign(Expr* target, Expr* value, int vpos) {
  int pos = target->pos;
  // "s[i] := c" becomes a char store into the base string; the base is checked for writability and
  // the value coerced to char.
  if (auto* ix = dynamic_cast<IndexStr*>(target)) {
    requireWritable(ix->base, pos);
    auto* s = mk<AssignStrChar>(pos);
    s->target = ix->base;
    s->index = ix->index;
    s->value = coerce(value, types::chr(), vpos);
    return s;
  }
  requireWritable(target, pos);
  value = coerce(value, target->type, vpos);
  // Ordinal and float targets get slot-addressed nodes when they are plain locals or globals, and
  // a generic node otherwise; all other categories fall through below.
  switch (target->type->cat()) {
    case Cat::Ord:
      if (auto* lv = dynamic_cast<LocalVar*>(target)) {
        auto* s = mk<AssignLocalOrd>(pos);
        s->slot = lv->slot;
        s->value = value;
        return s;
      }
      if (auto* gv = dynamic_cast<GlobalVar*>(target)) {
        auto* s = mk<AssignGlobalOrd>(pos);
        s->slot = gv->slot;
        s->value = value;
        return s;
      } else {
        auto* s = mk<AssignOrd>(pos);
        s->target = target;
        s->value = value;
        return s;
      }
    case Cat::Float:
      if (auto* lv = dynamic_cast<LocalVar*>(target)) {
        auto* s = mk<AssignLocalFloat>(pos);
        s->slot = lv->slot;
        s->value = value;
        return s;
      }
      if (auto* gv = dynamic_cast<GlobalVar*>(target)) {
        auto* s = mk<AssignGlobalFloat>(pos);
        s->slot = gv->slot;
        s->value = value;
        return s;
      } else {
        auto* s = mk<AssignFloat>(pos);
        s->target = target;
        s->value = value;
        return s;
      }
    default:
      break;
  }
  // "s := s + a + b" becomes an append of [a, b] to s; more than one part is required so there is
  // something to append.
  if (auto* c = dynamic_cast<Concat*>(value); c && c->parts.size() > 1 && sameVariable(c->parts[0], target)) {
    auto* s = mk<AppendStr>(pos);
    s->target = target;
    s->parts.assign(c->parts.begin() + 1, c->parts.end());
    return s;
  }
  auto* s = mk<AssignManaged>(pos);
  s->target = target;
  s->value = value;
  return s;
}

Stmt* Compiler::parseIf() {
  int pos = tok().pos;
  next();
  int cpos = tok().pos;
  Expr* cond = coerce(parseExpression(), types::boolean(), cpos);
  expect(Tok::KwThen);
  auto* s = mk<IfStmt>(pos);
  s->cond = cond;
  Stmt* t = parseStatement();
  // An empty branch is stored as nullptr. A trailing else binds to the innermost if, because the
  // nested parseIf accepts it first.
  s->then = dynamic_cast<EmptyStmt*>(t) ? nullptr : t;
  if (accept(Tok::KwElse)) {
    Stmt* e = parseStatement();
    s->otherwise = dynamic_cast<EmptyStmt*>(e) ? nullptr : e;
  }
  return s;
}

Stmt* Compiler::parseWhile() {
  int pos = tok().pos;
  next();
  int cpos = tok().pos;
  Expr* cond = coerce(parseExpression(), types::boolean(), cpos);
  expect(Tok::KwDo);
  // The depth is raised only around the body, so break or continue there passes the check in
  // parseStatement.
  ++loopDepth_;
  Stmt* body = parseStatement();
  --loopDepth_;
  auto* s = mk<WhileStmt>(pos);
  s->cond = cond;
  s->body = body;
  return s;
}

Stmt* Compiler::parseRepeat() {
  int pos = tok().pos;
  next();
  ++loopDepth_;
  Block* body = parseStatementList({Tok::KwUntil});
  // The depth is lowered before the until condition, which is outside the loop body.
  --loopDepth_;
  expect(Tok::KwUntil);
  int cpos = tok().pos;
  auto* s = mk<RepeatStmt>(pos);
  s->body = body;
  s->cond = coerce(parseExpression(), types::boolean(), cpos);
  return s;
}

Stmt* Compiler::parseFor() {
  int pos = tok().pos;
  next();
  int vpos = tok().pos;
  if (tok().kind != Tok::Ident) expected("Identifier");
  Expr* var = parseDesignator(false);
  auto* lv = dynamic_cast<LocalVar*>(var);
  // The variable must be a non-readonly local or a global; a field or indexed element is rejected.
  if (!(lv && !lv->readonly) && !dynamic_cast<GlobalVar*>(var))
    error(vpos, "The control variable must be a simple local or global variable");
  if (!var->type->isOrdinal()) error(vpos, "The control variable must be of an ordinal type");
  expect(Tok::Assign);
  int fpos = tok().pos;
  // Both bounds are coerced to the control variable's type; down records 'downto'.
  Expr* from = coerce(parseExpression(), var->type, fpos);
  bool down = false;
  if (accept(Tok::KwDownto))
    down = true;
  else
    expect(Tok::KwTo);
  int tpos = tok().pos;
  Expr* to = coerce(parseExpression(), var->type, tpos);
  expect(Tok::KwDo);
  ++loopDepth_;
  Stmt* body = parseStatement();
  --loopDepth_;
  auto* s = mk<ForStmt>(pos);
  s->var = var;
  s->from = from;
  s->to = to;
  s->down = down;
  s->body = body;
  return s;
}

Stmt* Compiler::parseCase() {
  int pos = tok().pos;
  next();
  int spos = tok().pos;
  Expr* sel = parseExpression();
  requireValue(sel, spos);
  bool isString = sel->type->kind == TypeKind::String;
  if (!isString && !sel->type->isOrdinal()) error(spos, "Ordinal or string expression expected");
  expect(Tok::KwOf);
  std::vector<CaseStmt::Label> ordLabels;
  std::vector<CaseStrStmt::Label> strLabels;
  std::vector<Stmt*> branches;
  // Each label is coerced to the selector type, or to string for string selectors, and must fold
  // to a constant; isConst guarantees the cast to ConstNode.
  auto constant = [&](int lpos) -> Value {
    Expr* e = coerce(parseExpression(), isString ? types::string() : sel->type, lpos);
    if (!e->isConst()) error(lpos, "Constant expression expected");
    return static_cast<ConstNode*>(e)->v;
  };
  while (tok().kind != Tok::KwEnd && tok().kind != Tok::KwElse && tok().kind != Tok::KwOtherwise) {
    // Labels store the index their branch will have in branches, so all labels before one ':'
    // share a statement.
    int branch = int(branches.size());
    do {
      int lpos = tok().pos;
      Value lo = constant(lpos);
      Value hi = lo;
      if (accept(Tok::DotDot)) hi = constant(tok().pos);
      if (isString) {
        strLabels.push_back({std::string(strOf(lo)), std::string(strOf(hi)), branch});
      } else {
        // Ordinal ranges are checked against every earlier label: after "1..5", the label 3 gives
        // 3 <= 5 and 3 >= 1 and is a duplicate.
        if (lo.i > hi.i) error(lpos, "Low bound exceeds high bound");
        for (const auto& l : ordLabels)
          if (lo.i <= l.hi && hi.i >= l.lo) error(lpos, "Duplicate case label");
        ordLabels.push_back({lo.i, hi.i, branch});
      }
    } while (accept(Tok::Comma));
    expect(Tok::Colon);
    branches.push_back(parseStatement());
    // Without a ';' after a branch the label list ends, so only else, otherwise or end may follow.
    if (!accept(Tok::Semicolon)) break;
  }
  Stmt* otherwise = nullptr;
  // The else part is a statement list, so it may hold several statements without begin/end.
  if (accept(Tok::KwElse) || accept(Tok::KwOtherwise)) otherwise = parseStatementList({Tok::KwEnd});
  expect(Tok::KwEnd);
  if (isString) {
    auto* s = mk<CaseStrStmt>(pos);
    s->sel = sel;
    s->labels = std::move(strLabels);
    s->branches = std::move(branches);
    s->otherwise = otherwise;
    return s;
  }
  auto* s = mk<CaseStmt>(pos);
  s->sel = sel;
  s->labels = std::move(ordLabels);
  s->branches = std::move(branches);
  s->otherwise = otherwise;
  return s;
}

Stmt* Compiler::parseTry() {
  int pos = tok().pos;
  next();
  Block* body = parseStatementList({Tok::KwExcept, Tok::KwFinally});
  // finally is tried first; anything else must be except, or expect reports the error.
  if (accept(Tok::KwFinally)) {
    Block* fin = parseStatementList({Tok::KwEnd});
    expect(Tok::KwEnd);
    auto* s = mk<TryFinally>(pos);
    s->body = body;
    s->final_ = fin;
    return s;
  }
  expect(Tok::KwExcept);
  if (tok().kind == Tok::Ident && tok().key == "on") error(tok().pos, "'on' exception handlers are not supported");
  Block* handler = parseStatementList({Tok::KwEnd});
  expect(Tok::KwEnd);
  auto* s = mk<TryExcept>(pos);
  s->body = body;
  s->handler = handler;
  return s;
}

Stmt* Compiler::parseWith() {
  int pos = tok().pos;
  next();
  std::vector<std::pair<Expr*, int>> targets;
  size_t pushed = 0;
  do {
    int tpos = tok().pos;
    Expr* e = parseExpression();
    if (e->type->kind != TypeKind::Record) error(tpos, "Record expected");
    // Each target gets two temporary slots recorded with its WithEntry; the entry is pushed before
    // the next target is parsed, so "with a, b" can name b as a field of a.
    int slot = allocTemp(2);
    // Targets that are not writable are marked read-only so fields reached through them cannot be
    // assigned.
    withs_.push_back(WithEntry{slot, e->type, !e->isWritable()});
    ++pushed;
    targets.emplace_back(e, slot);
  } while (accept(Tok::Comma));
  expect(Tok::KwDo);
  Stmt* body = parseStatement();
  // Pops only this statement's entries, restoring outer with scopes for the following statements.
  withs_.resize(withs_.size() - pushed);
  // Wrapped from last to first so the first target is outermost: "with a, b do S" becomes With(a,
  // With(b, S)).
  for (size_t k = targets.size(); k-- > 0;) {
    auto* w = mk<WithStmt>(pos);
    w->slot = targets[k].second;
    w->target = targets[k].first;
    w->body = body;
    body = w;
  }
  return body;
}

Stmt* Compiler::parseRaise() {
  int pos = tok().pos;
  next();
  // A raise followed by a statement-ending token re-raises the current exception.
  if (tok().kind == Tok::Semicolon || tok().kind == Tok::KwEnd || tok().kind == Tok::KwElse ||
      tok().kind == Tok::KwUntil || tok().kind == Tok::KwExcept || tok().kind == Tok::KwFinally)
    return mk<ReraiseStmt>(pos);
  // raise Exception.Create(message)
  if (tok().kind == Tok::Ident && tok().key == "exception" && !lookupUserSymbol("exception")) {
    next();
    expect(Tok::Dot);
    if (tok().kind != Tok::Ident || tok().key != "create") expected("'Create'");
    next();
    expect(Tok::LParen);
    int mpos = tok().pos;
    Expr* msg = coerce(parseExpression(), types::string(), mpos);
    expect(Tok::RParen);
    auto* s = mk<ExprStmt>(pos);
    // The exception becomes a call built by makeRaise with the erException code and the coerced
    // message, wrapped as an expression statement.
    s->e = makeRaise(*this, constInt(erException, types::integer(), pos), msg, pos);
    return s;
  }
  error(tok().pos, "Only 'raise;' and 'raise Exception.Create(...)' are supported; use RaiseException");
}

Stmt* Compiler::parseExit() {
  int pos = tok().pos;
  next();
  auto* f = mk<FlowStmt>(pos);
  f->flow = Flow::Exit;
  // Accepts "exit", "exit()" and "exit(v)"; the first two yield a bare exit.
  if (tok().kind != Tok::LParen) return f;
  next();
  if (accept(Tok::RParen)) return f;
  if (!curFunction_) error(tok().pos, "Exit with a value is only allowed in a function");
  int vpos = tok().pos;
  Expr* v = parseExpression();
  expect(Tok::RParen);
  // exit(v) becomes a block: v is assigned through makeAssign to the function's result slot,
  // coerced to the result type, and then the exit runs.
  auto* target = mk<LocalVar>(pos);
  target->slot = curFunction_->resultSlot;
  target->type = curFunction_->result;
  auto* b = mk<Block>(pos);
  b->list.push_back(makeAssign(target, v, vpos));
  b->list.push_back(f);
  return b;
}

}  // namespace pascalscript
