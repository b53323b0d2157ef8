// Compiler core: lexing helpers, registrations, declarations and types.
#include "pascalscript/compiler.h"

#include <algorithm>
#include <limits>

namespace pascalscript {

namespace {


// Pairs a lowercase built-in type name with a function that returns its shared Type. The
// constructor walks kTypes and registers each pair in the builtin scope.
struct NamedType {
  const char* name;
  const Type* (*get)();
};

}  // namespace

// ---- header scan --------------------------------------------------------

ScriptHeader scanHeader(std::string_view text) {
  // Reads only the script's opening tokens, collecting the program name and the uses list; nothing
  // after the uses clause is read. A lexer error returns whatever was collected so far, because
  // the full compile reports the same error with its position.
  ScriptHeader h;
  try {
    Lexer lx(text);
    Token t = lx.next();
    // After PROGRAM, everything up to the semicolon is skipped, so a parameter list such as
    // "program P(input, output);" is ignored here.
    if (t.kind == Tok::KwProgram) {
      t = lx.next();
      if (t.kind == Tok::Ident) h.programName = t.text;
      while (t.kind != Tok::Semicolon && t.kind != Tok::Eof) t = lx.next();
      // Moves past the semicolon, so t holds the token that may open a uses clause.
      t = lx.next();
    }
    if (t.kind == Tok::KwUses) {
      for (;;) {
        t = lx.next();
        if (t.kind != Tok::Ident) break;
        std::string u = t.text;
        // Unit names are upper-cased in ASCII so that spelling does not matter: "SysUtils" and
        // "sysutils" both become "SYSUTILS".
        for (char& c : u)
          if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        h.units.push_back(u);
        t = lx.next();
        // In "Name in 'file'", the first next() skips the file string and the second loads the
        // token that should be a comma.
        if (t.kind == Tok::KwIn) {  // "unit in 'file'"
          lx.next();
          t = lx.next();
        }
        // A semicolon, or anything other than a comma, ends the list.
        if (t.kind != Tok::Comma) break;
      }
    }
  } catch (const CompileError&) {
    // the compiler reports it
  }
  return h;
}

// ---- construction -------------------------------------------------------

namespace {
// Each of these four narrow integer types copies the Integer type and changes only its name and
// its lo..hi range. The function-local static is built once, so every caller gets the same stable
// pointer.
const Type* byteT() {
  static const Type t = [] {
    Type x = *types::integer();
    x.name = "Byte";
    x.lo = 0;
    x.hi = 255;
    return x;
  }();
  return &t;
}
const Type* wordT() {
  static const Type t = [] {
    Type x = *types::integer();
    x.name = "Word";
    x.lo = 0;
    x.hi = 65535;
    return x;
  }();
  return &t;
}
const Type* shortIntT() {
  static const Type t = [] {
    Type x = *types::integer();
    x.name = "ShortInt";
    x.lo = -128;
    x.hi = 127;
    return x;
  }();
  return &t;
}
const Type* smallIntT() {
  static const Type t = [] {
    Type x = *types::integer();
    x.name = "SmallInt";
    x.lo = -32768;
    x.hi = 32767;
    return x;
  }();
  return &t;
}

// Several Pascal names share one Type object. For example, Cardinal, LongWord, UInt64 and
// NativeInt all resolve to the int64 type, and every floating name resolves to dbl. Names are
// stored lowercase because lookups use lowercased keys.
const NamedType kTypes[] = {
    {"integer", types::integer},   {"longint", types::integer},   {"cardinal", types::int64},
    {"longword", types::int64},    {"byte", byteT},               {"word", wordT},
    {"shortint", shortIntT},       {"smallint", smallIntT},       {"int64", types::int64},
    {"uint64", types::int64},      {"nativeint", types::int64},   {"double", types::dbl},
    {"extended", types::dbl},      {"single", types::dbl},        {"real", types::dbl},
    {"currency", types::dbl},      {"tdatetime", types::dbl},     {"boolean", types::boolean},
    {"char", types::chr},          {"ansichar", types::chr},      {"widechar", types::chr},
    {"string", types::string},     {"ansistring", types::string}, {"widestring", types::string},
    {"unicodestring", types::string}, {"shortstring", types::string}, {"tbtstring", types::string},
};
}  // namespace

Compiler::Compiler(std::string_view text, const std::vector<Registration>& regs, Program& prog)
    : text_(text), regs_(regs), prog_(prog) {
  // Scopes chain globals_ to host_ to builtins_. A lookup from the global scope therefore finds
  // script declarations first, then host registrations, then built-ins.
  host_.parent = &builtins_;
  globals_.parent = &host_;
  scope_ = &globals_;
  folder_ = std::make_unique<Instance>(prog, regs, false);
  // Type names go straight into builtins_.map with no duplicate check; the keys are already
  // lowercase.
  for (const NamedType& nt : kTypes) {
    Symbol* s = newSymbol(SymKind::Type, nt.name);
    s->type = nt.get();
    builtins_.map[nt.name] = s;
  }
  const auto& table = builtinTable();
  for (size_t k = 0; k < table.size(); ++k) {
    Symbol* s = newSymbol(SymKind::Builtin, table[k].name);
    // The builtin field records the position in builtinTable(), which is how a call site finds the
    // routine again.
    s->builtin = int(k);
    builtins_.map[lowerAscii(table[k].name)] = s;
  }
  // Each built-in constant is an integer Value tagged with its type. This lets True and False
  // carry the Boolean type while being stored as 1 and 0.
  auto addConst = [&](const char* name, int64_t v, const Type* t) {
    Symbol* s = newSymbol(SymKind::Const, name);
    s->type = t;
    s->value = Value::ofInt(v);
    builtins_.map[lowerAscii(name)] = s;
  };
  addConst("True", 1, types::boolean());
  addConst("False", 0, types::boolean());
  addConst("MaxInt", std::numeric_limits<int32_t>::max(), types::integer());
  addConst("MaxInt64", std::numeric_limits<int64_t>::max(), types::int64());
  registerBuiltinConstants(*this);
}

// Scopes keep the returned pointer for the whole compile, so this relies on symbols_ keeping
// existing elements in place when it grows.
Symbol* Compiler::newSymbol(SymKind kind, std::string name) {
  symbols_.emplace_back();
  Symbol* s = &symbols_.back();
  s->kind = kind;
  s->name = std::move(name);
  return s;
}

// Identifiers are compared case-insensitively through lowerAscii. A name already present in the
// same scope is rejected.
void Compiler::addSymbol(Scope& scope, const std::string& name, Symbol* sym, int pos) {
  std::string key = lowerAscii(name);
  auto it = scope.map.find(key);
  // error() throws, so a duplicate never reaches the assignment below.
  if (it != scope.map.end()) error(pos, "Duplicate identifier '" + name + "'");
  // Host types and variables cannot be hidden: the host reads them back.
  if (&scope == &globals_) {
    // In the global scope, a script may not redeclare a host type or host variable; it may shadow
    // a host routine. For example, after registering a variable "Counter", the declaration "var
    // counter: Integer;" fails.
    auto h = host_.map.find(key);
    if (h != host_.map.end() && h->second->fromHost && h->second->kind != SymKind::Host)
      error(pos, "Duplicate identifier '" + name + "'");
  }
  scope.map[key] = sym;
}

// Searches from the current scope outward through the parent links and returns the innermost
// match, or nullptr. The key must already be lowercase.
Symbol* Compiler::lookup(const std::string& key) const {
  for (const Scope* s = scope_; s; s = s->parent) {
    auto it = s->map.find(key);
    if (it != s->map.end()) return it->second;
  }
  return nullptr;
}

// The Program owns every created type through prog_.types, so Type pointers stay valid as long as
// the Program does, not just during compilation.
Type* Compiler::newType(TypeKind kind) {
  prog_.types.push_back(std::make_unique<Type>());
  Type* t = prog_.types.back().get();
  t->kind = kind;
  return t;
}

// Always throws. Callers depend on this and never continue after calling it.
void Compiler::error(int pos, std::string message) const { throw CompileError{pos, std::move(message)}; }

// ---- lexing -------------------------------------------------------------

void Compiler::next() {
  // A peeked token, if present, is consumed before the lexer is read again. This keeps the order
  // of tokens intact after a peekToken() call.
  if (ls_->hasPeek) {
    ls_->tok = std::move(ls_->peek);
    ls_->hasPeek = false;
  } else {
    ls_->tok = ls_->lex.next();
  }
}

// Reads one token ahead without consuming it; repeated calls return the same buffered token.
const Token& Compiler::peekToken() {
  if (!ls_->hasPeek) {
    ls_->peek = ls_->lex.next();
    ls_->hasPeek = true;
  }
  return ls_->peek;
}

bool Compiler::accept(Tok k) {
  if (tok().kind != k) return false;
  next();
  return true;
}

void Compiler::expected(const char* what) const {
  error(ls_->tok.pos, std::string(what) + " expected");
}

void Compiler::expect(Tok k) {
  // The error names the token that was wanted; on success the token is consumed.
  if (tok().kind != k) expected(tokenName(k));
  next();
}

std::string Compiler::expectIdent() {
  if (tok().kind != Tok::Ident) expected("Identifier");
  std::string s = tok().text;
  next();
  return s;
}

// ---- top level ----------------------------------------------------------

std::shared_ptr<Program> compileProgram(std::string_view text, const std::vector<Registration>& regs,
                                        CompileFailure& err) {
  // On failure the CompileError is converted into the caller's CompileFailure and nullptr is
  // returned. On success the caller receives the filled Program.
  auto prog = std::make_shared<Program>();
  prog->regCount = regs.size();
  Compiler c(text, regs, *prog);
  try {
    c.compile();
  } catch (const CompileError& e) {
    err.pos = e.pos;
    err.message = e.message;
    // An empty failingUnit() marks an error in the script itself, reported under the program name
    // or "Main". Otherwise the failing unit's name is reported as the module.
    err.inScript = c.failingUnit().empty();
    err.module = err.inScript ? (prog->name.empty() ? std::string("Main") : prog->name) : c.failingUnit();
    return nullptr;
  }
  return prog;
}

void Compiler::compile() {
  // The header is scanned first so that prog_.name is known before parseProgram names the main
  // routine after it.
  ScriptHeader h = scanHeader(text_);
  prog_.name = h.programName.empty() ? "Main" : h.programName;
  // Registrations are applied before the script is parsed, so host types, variables and routines
  // already exist when script code refers to them. The script then gets a fresh LexState, and
  // next() loads its first token.
  applyRegistrations();
  ls_ = std::make_unique<LexState>(text_);
  next();
  parseProgram();
}

void Compiler::applyRegistrations() {
  // Each registration is lexed from its own declaration text, with regUnit_ set to its unit or
  // "SYSTEM". Errors are re-thrown with the declaration appended. For example, name "TPoint" with
  // declaration "record X: Integer end" adds: (in the registered declaration "TPoint" = "record X:
  // Integer end").
  for (size_t k = 0; k < regs_.size(); ++k) {
    const Registration& r = regs_[k];
    regUnit_ = r.unit.empty() ? "SYSTEM" : r.unit;
    ls_ = std::make_unique<LexState>(r.decl);
    try {
      applyRegistration(r, k);
    } catch (const CompileError& e) {
      std::string what = r.name.empty() ? r.decl : r.name + "\" = \"" + r.decl;
      throw CompileError{e.pos, e.message + " (in the registered declaration \"" + what + "\")"};
    }
  }
  regUnit_.clear();
}

void Compiler::applyRegistration(const Registration& r, size_t k) {
  {
    // Loads the declaration's first token. Every branch then requires the text to end, with an
    // optional trailing semicolon, at Eof.
    next();
    switch (r.kind) {
      case RegKind::Type: {
        const Type* t = parseType();
        accept(Tok::Semicolon);
        if (tok().kind != Tok::Eof) expected("End of declaration");
        // Only a type whose name is still empty takes the registration name. An alias of a named
        // type, such as "Integer", keeps its own name.
        if (t->name.empty()) const_cast<Type*>(t)->name = r.name;
        Symbol* s = newSymbol(SymKind::Type, r.name);
        s->type = t;
        s->fromHost = true;
        // addSymbol is given position 0 because the error refers to the registered declaration,
        // not to the script.
        addSymbol(host_, r.name, s, 0);
        break;
      }
      case RegKind::Variable: {
        const Type* t = parseType();
        accept(Tok::Semicolon);
        if (tok().kind != Tok::Eof) expected("End of declaration");
        std::string key = lowerAscii(r.name);
        // A host variable is rejected if any host symbol already uses the name. The symbol is then
        // inserted directly into host_.
        if (host_.map.count(key)) error(0, "Duplicate identifier '" + r.name + "'");
        GlobalInfo g;
        g.name = r.name;
        g.type = t;
        g.slot = int(prog_.globals.size());
        // regIndex links the global slot back to registration k.
        g.regIndex = int(k);
        prog_.globals.push_back(g);
        prog_.globalIndex[key] = g.slot;
        Symbol* s = newSymbol(SymKind::Var, r.name);
        s->type = t;
        s->storage = Storage::Global;
        s->slot = g.slot;
        s->fromHost = true;
        host_.map[key] = s;
        break;
      }
      case RegKind::Function:
      case RegKind::Math1:
      case RegKind::Math2: {
        // The declaration is a routine heading: PROCEDURE or FUNCTION, a name, optional
        // parameters, and for a function a ": type" result.
        bool isFunc = tok().kind == Tok::KwFunction;
        if (!isFunc && tok().kind != Tok::KwProcedure) expected("'FUNCTION' or 'PROCEDURE'");
        next();
        std::string name = expectIdent();
        HostFuncDecl d;
        d.regIndex = int(k);
        d.result = types::voidT();
        if (accept(Tok::LParen)) {
          if (!accept(Tok::RParen)) parseParams(d.params, nullptr);
        }
        if (isFunc) {
          expect(Tok::Colon);
          d.result = parseType();
        }
        accept(Tok::Semicolon);
        if (tok().kind != Tok::Eof) expected("End of declaration");
        if (r.kind != RegKind::Function) {
          // Math1 and Math2 declarations must be functions with a floating result and exactly 1 or
          // 2 floating parameters passed by value. For example, "function F(var X: Double):
          // Double" fails as Math1.
          size_t want = r.kind == RegKind::Math1 ? 1 : 2;
          bool ok = isFunc && d.result->isFloat() && d.params.size() == want;
          for (const Param& p : d.params) ok = ok && p.type->isFloat() && !p.byRef();
          if (!ok) error(0, "A numeric host function needs " + std::to_string(want) + " Double parameter(s) and a Double result");
        }
        // Host parameter slots step by two. For example, three parameters get slots 0, 2 and 4.
        int slot = 0;
        for (Param& p : d.params) {
          p.slot = slot;
          slot += 2;
        }
        prog_.hostFuncs.push_back(std::move(d));
        Symbol* s = newSymbol(SymKind::Host, name);
        s->hostDecl = int(prog_.hostFuncs.size() - 1);
        s->fromHost = true;
        host_.map[lowerAscii(name)] = s;  // a later registration replaces an earlier one
        break;
      }
    }
  }
}

void Compiler::parseProgram() {
  // An optional "program Name(...);" heading; its parameter identifiers are skipped.
  if (accept(Tok::KwProgram)) {
    expectIdent();
    if (accept(Tok::LParen)) {
      while (tok().kind == Tok::Ident || tok().kind == Tok::Comma) next();
      expect(Tok::RParen);
    }
    expect(Tok::Semicolon);
  }
  // The main routine is created before any declaration is parsed. Temporaries allocated while
  // parsing the main body therefore count toward its frame.
  prog_.routines.push_back(std::make_unique<Routine>());
  Routine* m = prog_.routines.back().get();
  m->name = prog_.name;
  m->result = types::voidT();
  frame_ = Frame{m, 0};
  parseDeclarations(true);
  // declPos records where the main body's BEGIN starts.
  m->declPos = tok().pos;
  if (tok().kind != Tok::KwBegin) expected("'BEGIN'");
  next();
  Block* body = parseStatementList({Tok::KwEnd});
  expect(Tok::KwEnd);
  expect(Tok::Dot);
  m->body = body;
  m->frameSize = frame_.size;
  prog_.main = m;
  // After the whole program is parsed, every routine declared forward must have been given a body;
  // the first one without a body is reported.
  for (const auto& r : prog_.routines)
    if (r->forward && !r->defined) error(r->declPos, "Unsatisfied forward declaration '" + r->name + "'");
}

// Reads declaration sections in any order and any number until a token cannot start one, usually
// BEGIN. Routines and uses clauses are accepted only at global level. A uses list is parsed but
// discarded, because scanHeader already collected it.
void Compiler::parseDeclarations(bool global) {
  for (;;) {
    switch (tok().kind) {
      case Tok::KwConst:
        parseConstSection(global);
        break;
      case Tok::KwType:
        parseTypeSection();
        break;
      case Tok::KwVar:
        parseVarSection(global);
        break;
      case Tok::KwProcedure:
      case Tok::KwFunction:
        if (!global) error(tok().pos, "Nested routines are not supported");
        parseRoutine(tok().kind == Tok::KwFunction);
        break;
      case Tok::KwUses:
        if (!global) expected("'BEGIN'");
        next();
        do expectIdent();
        while (accept(Tok::Comma));
        expect(Tok::Semicolon);
        break;
      case Tok::KwLabel:
        // error() throws, so this case never falls through to default.
        error(tok().pos, "Labels are not supported");
      default:
        return;
    }
  }
}

// For a global, the returned slot is its index in prog_.globals. For a local, it is a frame slot
// from allocTemp. A local with an initial value is recorded in constInits; a local of managed type
// without one is recorded in inits; other locals get no entry.
int Compiler::declareVar(const std::string& name, const Type* t, int pos, bool global, const Value* init) {
  Symbol* s = newSymbol(SymKind::Var, name);
  s->type = t;
  if (global) {
    GlobalInfo g;
    g.name = name;
    g.type = t;
    g.slot = int(prog_.globals.size());
    if (init) {
      g.init = *init;
      g.hasInit = true;
    }
    // addSymbol runs before the push, so a duplicate name throws before prog_.globals grows.
    addSymbol(globals_, name, s, pos);
    prog_.globals.push_back(std::move(g));
    prog_.globalIndex[lowerAscii(name)] = int(prog_.globals.size() - 1);
    s->storage = Storage::Global;
    s->slot = int(prog_.globals.size() - 1);
    return s->slot;
  }
  addSymbol(*scope_, name, s, pos);
  s->storage = Storage::Local;
  s->slot = allocTemp(1);
  if (init)
    frame_.routine->constInits.emplace_back(s->slot, *init);
  else if (t->cat() == Cat::Managed)
    frame_.routine->inits.emplace_back(s->slot, t);
  return s->slot;
}

// Slots are handed out contiguously from the current frame size. For example, with size 29999,
// allocTemp(2) returns 29999 and leaves the size at 30001, which exceeds the limit and fails.
int Compiler::allocTemp(int n) {
  int slot = frame_.size;
  frame_.size += n;
  if (frame_.size > 30000) error(tok().pos, "Too many local variables");
  return slot;
}

// A section needs at least one identifier. "X: T = value" becomes an initialised variable, so it
// has storage. "X = expr" must fold to a constant node and becomes a Const symbol in the current
// scope.
void Compiler::parseConstSection(bool global) {
  next();
  if (tok().kind != Tok::Ident) expected("Identifier");
  while (tok().kind == Tok::Ident) {
    std::string name = tok().text;
    int pos = tok().pos;
    next();
    if (accept(Tok::Colon)) {
      const Type* t = parseType();
      expect(Tok::Eq);
      Value v = immortal(parseTypedConst(t));
      declareVar(name, t, pos, global, &v);
    } else {
      expect(Tok::Eq);
      int epos = tok().pos;
      Expr* e = parseExpression();
      // Only nodes that report isConst() are treated as ConstNode in the cast below.
      if (!e->isConst()) error(epos, "Constant expression expected");
      Symbol* s = newSymbol(SymKind::Const, name);
      s->type = e->type;
      s->value = static_cast<ConstNode*>(e)->v;
      addSymbol(*scope_, name, s, pos);
    }
    expect(Tok::Semicolon);
  }
}

Value Compiler::parseTypedConst(const Type* t) {
  int pos = tok().pos;
  // A static array takes "(e1, e2, ...)" with exactly as many elements as the array has. For
  // array[1..3], "(1, 2)" fails expecting a comma, and "(1, 2, 3, 4)" reports "the array has 3".
  // Each element is parsed recursively with the element type.
  if (t->kind == TypeKind::StaticArray) {
    expect(Tok::LParen);
    Value v = defaultValue(t);
    auto* a = static_cast<ArrObj*>(v.o);
    size_t n = a->elems.size();
    for (size_t k = 0; k < n; ++k) {
      if (k) expect(Tok::Comma);
      a->elems[k] = parseTypedConst(t->elem);
    }
    if (tok().kind == Tok::Comma) error(tok().pos, "Too many elements: the array has " + std::to_string(n));
    expect(Tok::RParen);
    return v;
  }
  // A record takes "(Name: value; ...)". Fields may come in any order, any field may be left out
  // and keeps its default, and a trailing semicolon is allowed.
  if (t->kind == TypeKind::Record) {
    expect(Tok::LParen);
    Value v = defaultValue(t);
    auto* r = static_cast<RecObj*>(v.o);
    while (tok().kind == Tok::Ident) {
      int fpos = tok().pos;
      int idx = t->fieldIndex(tok().text);
      if (idx < 0) error(fpos, "Unknown field '" + tok().text + "'");
      next();
      expect(Tok::Colon);
      r->fields[size_t(idx)] = parseTypedConst(t->fields[size_t(idx)].type);
      if (!accept(Tok::Semicolon)) break;
    }
    expect(Tok::RParen);
    return v;
  }
  if (t->kind == TypeKind::DynArray || t->kind == TypeKind::Record)
    error(pos, "Dynamic arrays cannot have initial values");
  // Any other type takes one expression, converted to t, which must fold to a constant.
  Expr* e = coerce(parseExpression(), t, pos);
  if (!e->isConst()) error(pos, "Constant expression expected");
  return static_cast<ConstNode*>(e)->v;
}

// After "=", an extra TYPE keyword is accepted and gives the same type. An unnamed new type takes
// the declared name, so "TInts = array of Integer" names the array. "MyInt = Integer" leaves
// Integer's name unchanged.
void Compiler::parseTypeSection() {
  next();
  if (tok().kind != Tok::Ident) expected("Identifier");
  while (tok().kind == Tok::Ident) {
    std::string name = tok().text;
    int pos = tok().pos;
    next();
    expect(Tok::Eq);
    accept(Tok::KwType);
    const Type* t = parseType();
    if (t->name.empty()) const_cast<Type*>(t)->name = name;
    Symbol* s = newSymbol(SymKind::Type, name);
    s->type = t;
    addSymbol(*scope_, name, s, pos);
    expect(Tok::Semicolon);
  }
}

// Names may be grouped as "a, b: T". An initialiser is allowed only with a single name: "var a, b:
// Integer = 0" fails at b.
void Compiler::parseVarSection(bool global) {
  next();
  if (tok().kind != Tok::Ident) expected("Identifier");
  while (tok().kind == Tok::Ident) {
    std::vector<std::pair<std::string, int>> names;
    do {
      if (tok().kind != Tok::Ident) expected("Identifier");
      names.emplace_back(tok().text, tok().pos);
      next();
    } while (accept(Tok::Comma));
    expect(Tok::Colon);
    const Type* t = parseType();
    if (accept(Tok::Eq)) {
      if (names.size() != 1) error(names[1].second, "Only one variable can be initialised");
      Value v = immortal(parseTypedConst(t));
      declareVar(names[0].first, t, names[0].second, global, &v);
    } else {
      for (auto& [n, p] : names) declareVar(n, t, p, global, nullptr);
    }
    expect(Tok::Semicolon);
  }
}

// Called after "(" when the list is not empty; consumes the closing ")". Groups are separated by
// semicolons, and each group has one mode, one type and an optional default. When defaults is
// given, it stays parallel to params.
void Compiler::parseParams(std::vector<Param>& params, std::vector<std::pair<Value, bool>>* defaults) {
  do {
    ParamMode mode = ParamMode::Value;
    if (accept(Tok::KwVar))
      mode = ParamMode::Var;
    else if (accept(Tok::KwConst))
      mode = ParamMode::Const;
    else if (accept(Tok::KwOut))
      mode = ParamMode::Out;
    std::vector<std::pair<std::string, int>> names;
    do {
      if (tok().kind != Tok::Ident) expected("Identifier");
      names.emplace_back(tok().text, tok().pos);
      next();
    } while (accept(Tok::Comma));
    if (tok().kind != Tok::Colon) error(tok().pos, "Untyped parameters are not supported");
    next();
    const Type* t = parseType();
    Value def;
    bool hasDef = false;
    if (tok().kind == Tok::Eq) {
      int dpos = tok().pos;
      next();
      // VAR and OUT parameters take no default. A default for a value or CONST parameter is
      // converted to the parameter type and must be constant.
      if (mode == ParamMode::Var || mode == ParamMode::Out) error(dpos, "A var parameter cannot have a default value");
      Expr* e = coerce(parseExpression(), t, dpos);
      if (!e->isConst()) error(dpos, "Constant expression expected");
      def = static_cast<ConstNode*>(e)->v;
      hasDef = true;
    }
    for (auto& [n, p] : names) {
      // Duplicate names are found case-insensitively across the whole list, not just within one
      // group.
      for (const Param& q : params)
        if (lowerAscii(q.name) == lowerAscii(n)) error(p, "Duplicate identifier '" + n + "'");
      // The slot stays 0 here; callers assign slots afterwards.
      params.push_back(Param{n, t, mode, 0});
      if (defaults) defaults->emplace_back(def, hasDef);
    }
  } while (accept(Tok::Semicolon));
  expect(Tok::RParen);
}

void Compiler::parseRoutine(bool isFunction) {
  int pos = tok().pos;
  next();
  if (tok().kind != Tok::Ident) expected("Identifier");
  std::string name = tok().text;
  int namePos = tok().pos;
  std::string key = tok().key;
  next();
  std::vector<Param> params;
  std::vector<std::pair<Value, bool>> defaults;
  bool hasParams = false;
  if (accept(Tok::LParen)) {
    hasParams = true;
    if (!accept(Tok::RParen)) parseParams(params, &defaults);
  }
  const Type* result = types::voidT();
  bool hasResult = false;
  if (isFunction && accept(Tok::Colon)) {
    result = parseType();
    hasResult = true;
  }
  expect(Tok::Semicolon);
  bool isForward = false;
  // Calling-convention and overload directives are consumed and ignored; only FORWARD changes
  // behaviour. Each directive must be followed by a semicolon, and any other identifier ends the
  // loop.
  while (tok().kind == Tok::Ident) {
    const std::string& d = tok().key;
    if (d == "forward") {
      isForward = true;
    } else if (d != "overload" && d != "stdcall" && d != "register" && d != "cdecl" && d != "inline" &&
               d != "pascal" && d != "safecall") {
      break;
    }
    next();
    expect(Tok::Semicolon);
  }

  Routine* r = nullptr;
  // A heading completes an earlier forward declaration only if that routine is still undefined and
  // this heading is not itself forward. The implementation may omit the parameter list and the
  // result type. When given, they must match in count, mode and type.
  auto it = globals_.map.find(key);
  if (it != globals_.map.end() && it->second->kind == SymKind::Routine && it->second->routine->forward &&
      !it->second->routine->defined && !isForward) {
    r = it->second->routine;
    bool same = !hasParams || params.size() == r->params.size();
    for (size_t k = 0; same && hasParams && k < params.size(); ++k)
      same = params[k].mode == r->params[k].mode && sameType(params[k].type, r->params[k].type);
    if (isFunction != (r->result->kind != TypeKind::Void) || (hasResult && !sameType(result, r->result)))
      same = false;
    if (!same) error(namePos, "Declaration of '" + name + "' differs from its forward declaration");
  } else {
    // A new function must state its result type.
    if (isFunction && !hasResult) expected("':'");
    prog_.routines.push_back(std::make_unique<Routine>());
    r = prog_.routines.back().get();
    r->name = name;
    r->params = std::move(params);
    r->result = result;
    r->declPos = pos;
    // Defaults are kept per routine. A routine completed from its forward declaration keeps the
    // forward declaration's defaults.
    defaults_[r] = std::move(defaults);
    Symbol* s = newSymbol(SymKind::Routine, name);
    s->routine = r;
    addSymbol(globals_, name, s, namePos);
  }
  if (isForward) {
    r->forward = true;
    return;
  }

  // The enclosing frame is saved and restored around the body. The local scope's parent is
  // globals_, so host symbols and built-ins are still found through its parent chain.
  Frame savedFrame = frame_;
  frame_ = Frame{r, 0};
  locals_ = std::make_unique<Scope>();
  locals_->parent = &globals_;
  scope_ = locals_.get();
  curFunction_ = isFunction ? r : nullptr;
  for (Param& p : r->params) {
    // A by-reference parameter takes two frame cells and a value parameter takes one. For example,
    // "(var A: Integer; B: Integer): Integer" gives A slots 0–1, B slot 2 and Result slot 3.
    p.slot = allocTemp(p.byRef() ? 2 : 1);
    Symbol* s = newSymbol(SymKind::Var, p.name);
    s->type = p.type;
    s->storage = p.byRef() ? Storage::Ref : Storage::Local;
    s->slot = p.slot;
    // CONST parameters are marked read-only.
    s->readonly = p.mode == ParamMode::Const;
    addSymbol(*locals_, p.name, s, namePos);
  }
  if (isFunction) {
    r->resultSlot = allocTemp(1);
    // A managed result gets an initialisation entry, as uninitialised managed locals do in
    // declareVar.
    if (r->result->cat() == Cat::Managed) r->inits.emplace_back(r->resultSlot, r->result);
    Symbol* s = newSymbol(SymKind::Var, "Result");
    s->type = r->result;
    s->storage = Storage::Local;
    s->slot = r->resultSlot;
    addSymbol(*locals_, "Result", s, namePos);
  }
  parseDeclarations(false);
  if (tok().kind != Tok::KwBegin) expected("'BEGIN'");
  next();
  Block* body = parseStatementList({Tok::KwEnd});
  expect(Tok::KwEnd);
  expect(Tok::Semicolon);
  r->body = body;
  r->frameSize = frame_.size;
  r->defined = true;
  frame_ = savedFrame;
  // Routines exist only at global level, so the scope always returns to globals_.
  scope_ = &globals_;
  locals_.reset();
  curFunction_ = nullptr;
}

// ---- types --------------------------------------------------------------

const Type* Compiler::parseType() {
  // Chooses a type form from the first token. An identifier naming a constant, such as an enum
  // member, starts a subrange instead of naming a type. A set base must stay within 0..255: "set
  // of Byte" is accepted and "set of Integer" is rejected.
  int pos = tok().pos;
  switch (tok().kind) {
    case Tok::KwPacked:
      next();
      return parseType();
    case Tok::KwArray:
      return parseArrayType();
    case Tok::KwRecord:
      return parseRecordType();
    case Tok::KwSet: {
      next();
      expect(Tok::KwOf);
      int bpos = tok().pos;
      const Type* base = parseType();
      if (!base->isOrdinal() || base->ordLow() < 0 || base->ordHigh() > 255)
        error(bpos, "Set base type must be an ordinal type in 0..255");
      return setTypeOf(base);
    }
    case Tok::LParen:
      return parseEnumType();
    case Tok::Ident: {
      Symbol* s = lookup(tok().key);
      if (s && s->kind == SymKind::Type) return parseTypeIdent();
      if (s && s->kind == SymKind::Const) return parseSubrange();
      if (!s) error(pos, "Unknown type '" + tok().text + "'");
      // Both error calls throw, so control never reaches the next case.
      error(pos, "'" + tok().text + "' is not a type");
    }
    case Tok::IntLit:
    case Tok::StrLit:
    case Tok::Minus:
      return parseSubrange();
    case Tok::Caret:
      error(pos, "Pointer types are not supported");
    case Tok::KwProcedure:
    case Tok::KwFunction:
      error(pos, "Procedural types are not supported");
    default:
      expected("Type");
  }
}

const Type* Compiler::parseTypeIdent() {
  // Requires the current token to name a type. For a string type, "[N]" is parsed and checked to
  // be an integer constant; the same string type is returned.
  Symbol* s = lookup(tok().key);
  next();
  const Type* t = s->type;
  if (t->kind == TypeKind::String && tok().kind == Tok::LBracket) {  // string[N]
    next();
    Expr* n = parseExpression();
    if (!n->isConst() || !n->type->isInteger()) error(n->pos, "Constant expression expected");
    expect(Tok::RBracket);
  }
  return t;
}

// Both bounds must be constants of the same ordinal kind, and low must not exceed high. An Int64
// bound yields Integer unless a bound lies outside the int32 range. For example, 1..10 gives
// Integer 1..10, while 0..5000000000 gives Int64.
const Type* Compiler::parseSubrange() {
  int pos = tok().pos;
  Expr* lo = parseSimple();
  expect(Tok::DotDot);
  Expr* hi = parseSimple();
  if (!lo->isConst() || !hi->isConst()) error(pos, "Constant expression expected");
  if (!lo->type->isOrdinal() || lo->type->kind != hi->type->kind) error(pos, "Type mismatch in subrange");
  int64_t a = static_cast<ConstNode*>(lo)->v.i;
  int64_t b = static_cast<ConstNode*>(hi)->v.i;
  if (a > b) error(pos, "Low bound exceeds high bound");
  Type* t = newType(lo->type->kind == TypeKind::Int64 ? TypeKind::Integer : lo->type->kind);
  t->lo = a;
  t->hi = b;
  // A subrange of an enumeration keeps the member names so values can still be named.
  if (t->kind == TypeKind::Enum) t->enumNames = lo->type->enumNames;
  if (t->kind == TypeKind::Integer &&
      (a < std::numeric_limits<int32_t>::min() || b > std::numeric_limits<int32_t>::max()))
    t->kind = TypeKind::Int64;
  return t;
}

const Type* Compiler::parseEnumType() {
  // Values start at 0 and go up by one. An explicit "= n" resets the counter. For example, "(A, B
  // = 5, C)" gives 0, 5 and 6, with lo 0, hi 6, and seven name slots where slots 1–4 stay empty.
  // Each member is declared as a constant in the current scope.
  next();  // (
  Type* t = newType(TypeKind::Enum);
  int64_t v = 0;
  bool first = true;
  do {
    if (tok().kind != Tok::Ident) expected("Identifier");
    std::string name = tok().text;
    int pos = tok().pos;
    next();
    if (accept(Tok::Eq)) {
      int vpos = tok().pos;
      Expr* e = parseExpression();
      if (!e->isConst() || !e->type->isInteger()) error(vpos, "Constant expression expected");
      v = static_cast<ConstNode*>(e)->v.i;
    }
    if (v < 0 || v > 65535) error(pos, "Enumeration value out of range");
    if (first || v < t->lo) t->lo = v;
    if (first || v > t->hi) t->hi = v;
    first = false;
    if (t->enumNames.size() <= size_t(v)) t->enumNames.resize(size_t(v) + 1);
    t->enumNames[size_t(v)] = name;
    Symbol* s = newSymbol(SymKind::Const, name);
    s->type = t;
    s->value = Value::ofInt(v);
    addSymbol(*scope_, name, s, pos);
    ++v;
  } while (accept(Tok::Comma));
  expect(Tok::RParen);
  return t;
}

const Type* Compiler::setTypeOf(const Type* base) {
  // Each call creates a new Set type, even for the same base.
  Type* t = newType(TypeKind::Set);
  t->elem = base;
  return t;
}

const Type* Compiler::parseArrayType() {
  int pos = tok().pos;
  next();  // array
  // A bare type name not followed by ".." is an index type; anything else is parsed as a subrange.
  // The peeked token is what tells these two cases apart. Int64 indexes are rejected, as are
  // Integer ranges wider than kMaxTypeCells.
  if (accept(Tok::LBracket)) {
    std::vector<const Type*> dims;
    do {
      int ipos = tok().pos;
      const Type* idx = nullptr;
      if (tok().kind == Tok::Ident) {
        Symbol* s = lookup(tok().key);
        if (s && s->kind == SymKind::Type && peekToken().kind != Tok::DotDot) {
          idx = parseTypeIdent();
          if (!idx->isOrdinal() || idx->kind == TypeKind::Int64 ||
              (idx->kind == TypeKind::Integer && idx->hi - idx->lo > kMaxTypeCells))
            error(ipos, "Invalid array index type");
        }
      }
      if (!idx) idx = parseSubrange();
      dims.push_back(idx);
    } while (accept(Tok::Comma));
    expect(Tok::RBracket);
    expect(Tok::KwOf);
    const Type* elem = parseType();
    // Dimensions are nested from the right: "array[1..2, 0..3] of T" becomes array[1..2] of
    // array[0..3] of T. Each level's size is checked against kMaxTypeCells.
    for (size_t k = dims.size(); k-- > 0;) {
      Type* t = newType(TypeKind::StaticArray);
      t->lo = dims[k]->lo;
      t->hi = dims[k]->hi;
      t->indexType = dims[k];
      t->elem = elem;
      if (valueCells(t) > kMaxTypeCells) error(pos, "Array type too large");
      elem = t;
    }
    return elem;
  }
  // "array of T" gives a dynamic array; "array of const" is rejected.
  expect(Tok::KwOf);
  if (tok().kind == Tok::KwConst) error(tok().pos, "'array of const' is not supported");
  const Type* elem = parseType();
  Type* t = newType(TypeKind::DynArray);
  t->elem = elem;
  return t;
}

const Type* Compiler::parseRecordType() {
  int pos = tok().pos;
  next();  // record
  Type* t = newType(TypeKind::Record);
  // Fields come in groups "a, b: T", and the semicolon after the last group is optional. A field
  // name already in the record is rejected.
  while (tok().kind == Tok::Ident) {
    std::vector<std::pair<std::string, int>> names;
    do {
      if (tok().kind != Tok::Ident) expected("Identifier");
      names.emplace_back(tok().text, tok().pos);
      next();
    } while (accept(Tok::Comma));
    expect(Tok::Colon);
    const Type* ft = parseType();
    for (auto& [n, p] : names) {
      if (t->fieldIndex(n) >= 0) error(p, "Duplicate field '" + n + "'");
      t->fields.push_back(Field{n, lowerAscii(n), ft});
    }
    if (!accept(Tok::Semicolon)) break;
  }
  // A CASE variant part is rejected before END is expected, and the record's total size is checked
  // against kMaxTypeCells.
  if (tok().kind == Tok::KwCase) error(tok().pos, "Variant records are not supported");
  expect(Tok::KwEnd);
  if (valueCells(t) > kMaxTypeCells) error(pos, "Record type too large");
  return t;
}

}  // namespace pascalscript
