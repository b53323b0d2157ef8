#pragma once
// Single-pass compiler: parses the script, resolves every name to a slot,
// checks types and builds the executable tree of a Program.

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pascalscript/lexer.h"
#include "pascalscript/nodes.h"
#include "pascalscript/program.h"

namespace pascalscript {

struct CompileFailure {
  std::string module;
  int pos = 0;  // byte offset into the text the error refers to
  std::string message;
  bool inScript = true;  // false: the position is inside a registration's declaration
};

// What the first lines of a script declare, read before compiling.
struct ScriptHeader {
  std::string programName;         // empty without a program line
  std::vector<std::string> units;  // upper-case names of the uses clause
};
ScriptHeader scanHeader(std::string_view text);

// Compiles text against the registrations; null and err filled on failure.
std::shared_ptr<Program> compileProgram(std::string_view text, const std::vector<Registration>& regs,
                                        CompileFailure& err);

enum class SymKind : uint8_t { Const, Var, Type, Routine, Builtin, Host };
enum class Storage : uint8_t { Global, Local, Ref };

struct Symbol {
  SymKind kind = SymKind::Const;
  std::string name;
  const Type* type = nullptr;  // constant or variable type; the type itself for types
  Value value;                 // constants
  Storage storage = Storage::Global;
  int slot = 0;
  bool readonly = false;
  bool fromHost = false;  // registered by the host: scripts may not redeclare it
  Routine* routine = nullptr;
  int builtin = -1;
  int hostDecl = -1;
};

struct Scope {
  Scope* parent = nullptr;
  std::unordered_map<std::string, Symbol*> map;
};

// Arguments of a call to a built-in routine.
struct BuiltinArgs {
  std::string name;
  int pos = 0;
  std::vector<Expr*> args;
  std::vector<int> argPos;
};

class Compiler;
using BuiltinCompile = Expr* (*)(Compiler& c, BuiltinArgs& call);

struct BuiltinDef {
  const char* name;
  BuiltinCompile compile;
  bool procedure;  // usable as a statement only
};
const std::vector<BuiltinDef>& builtinTable();
int builtinIndex(std::string_view lowerName);
void registerBuiltinConstants(Compiler& c);
// The contents of a bracket literal as a set of the given base type (null: from the elements).
Expr* listToSet(Compiler& c, ListLit* list, const Type* base, int pos);

class Compiler {
 public:
  Compiler(std::string_view text, const std::vector<Registration>& regs, Program& prog);
  void compile();  // throws CompileError; failingUnit() names a registration at fault

  const std::string& failingUnit() const noexcept { return regUnit_; }

  // ---- helpers shared with the built-in routines ----
  template <class T>
  T* mk(int pos) {
    auto p = std::make_unique<T>();
    p->pos = pos;
    T* raw = p.get();
    prog_.nodes.push_back(std::move(p));
    return raw;
  }
  [[noreturn]] void error(int pos, std::string message) const;
  Type* newType(TypeKind kind);
  Expr* constInt(int64_t v, const Type* t, int pos);
  Expr* constFloat(double v, int pos);
  Expr* constString(std::string s, int pos);
  Expr* constValue(const Value& v, const Type* t, int pos);
  Value immortal(const Value& v);
  // Converts e to type t for assignment or a value parameter, or fails.
  Expr* coerce(Expr* e, const Type* t, int pos);
  Expr* toFloat(Expr* e);
  Expr* toStr(Expr* e);
  Expr* fold(Expr* e);  // evaluates an expression with constant operands
  void requireValue(Expr* e, int pos);
  void requireWritable(Expr* e, int pos);
  Expr* makeNative(NativeFn fn, const Type* result, std::vector<Expr*> args, int pos, bool pure,
                   int64_t aux = 0);
  void addSymbol(Scope& scope, const std::string& name, Symbol* sym, int pos);
  Symbol* newSymbol(SymKind kind, std::string name);
  Scope& builtinScope() noexcept { return builtins_; }
  Program& program() noexcept { return prog_; }
  const Type* setTypeOf(const Type* base);
  const Type* tifException = nullptr;  // the TIFException enumeration of this program

 private:
  // lexing
  void next();
  const Token& peekToken();
  bool accept(Tok k);
  void expect(Tok k);
  std::string expectIdent();
  [[noreturn]] void expected(const char* what) const;

  // declarations
  void applyRegistrations();
  void applyRegistration(const Registration& r, size_t index);
  void parseProgram();
  void parseDeclarations(bool global);
  void parseConstSection(bool global);
  void parseTypeSection();
  void parseVarSection(bool global);
  void parseRoutine(bool isFunction);
  void parseParams(std::vector<Param>& params, std::vector<std::pair<Value, bool>>* defaults);
  const Type* parseType();
  const Type* parseTypeIdent();
  const Type* parseArrayType();
  const Type* parseRecordType();
  const Type* parseEnumType();
  const Type* parseSubrange();
  Value parseTypedConst(const Type* t);
  int declareVar(const std::string& name, const Type* t, int pos, bool global, const Value* init);
  int allocTemp(int n);
  Symbol* lookup(const std::string& key) const;
  bool lookupUserSymbol(const std::string& key) const;

  // statements
  Stmt* parseStatement();
  Block* parseStatementList(std::initializer_list<Tok> terminators);
  Stmt* parseCompound();
  Stmt* parseAssignOrCall();
  Stmt* makeAssign(Expr* target, Expr* value, int pos);
  Stmt* parseIf();
  Stmt* parseWhile();
  Stmt* parseRepeat();
  Stmt* parseFor();
  Stmt* parseCase();
  Stmt* parseTry();
  Stmt* parseWith();
  Stmt* parseRaise();
  Stmt* parseExit();

 public:
  // expressions (public for the built-in routines)
  Expr* parseExpression();
  Expr* binary(Tok op, Expr* a, Expr* b, int pos);
  Expr* compare(Tok op, Expr* a, Expr* b, int pos);
  void countOperator(int pos);
  Expr* castTo(const Type* t, Expr* e, int pos);
  Expr* parseSimple();

 private:
  Expr* parseTerm();
  Expr* parseFactor();
  Expr* parseDesignator(bool assignTarget);
  Expr* parsePostfix(Expr* e);
  Expr* parseSetOrArrayLiteral();
  Expr* parseCall(Symbol* sym, int pos);
  std::vector<Expr*> parseArgs(std::vector<int>* positions);
  Expr* callRoutine(const Routine& r, std::vector<Expr*>& args, const std::vector<int>& pos, int callPos);
  Expr* callHost(int decl, std::vector<Expr*>& args, const std::vector<int>& pos, int callPos);
  Expr* bindArgs(const std::vector<Param>& params, const std::vector<std::pair<Value, bool>>* defaults,
                 std::vector<Expr*>& args, const std::vector<int>& pos, int callPos);
  Expr* withField(const std::string& key, int pos);
  Expr* variableNode(const Symbol& s, int pos);
  Expr* unaryMinus(Expr* e, int pos);
  Expr* unaryNot(Expr* e, int pos);
  Expr* inSet(Expr* a, Expr* b, int pos);
  Expr* concat(Expr* a, Expr* b, int pos);

  struct Frame {
    Routine* routine = nullptr;
    int size = 0;
  };
  struct WithEntry {
    int slot;
    const Type* type;
    bool readonly;
  };

  struct LexState {
    explicit LexState(std::string_view s) : lex(s) {}
    Lexer lex;
    Token tok;
    Token peek;
    bool hasPeek = false;
  };

  std::string_view text_;
  const std::vector<Registration>& regs_;
  Program& prog_;
  std::unique_ptr<LexState> ls_;
  Token& tok() { return ls_->tok; }
  std::deque<Symbol> symbols_;
  Scope builtins_, host_, globals_;
  std::unique_ptr<Scope> locals_;
  Scope* scope_ = nullptr;
  Frame frame_;
  Routine* curFunction_ = nullptr;
  std::unordered_map<Routine*, std::vector<std::pair<Value, bool>>> defaults_;
  std::vector<WithEntry> withs_;
  int loopDepth_ = 0;
  int nesting_ = 0;
  int exprDepth_ = 0;  // nested parseExpression calls
  int exprOps_ = 0;    // operators in the outermost expression being parsed
  std::string regUnit_;
  std::unique_ptr<Instance> folder_;
  friend struct NestGuard;
};

// Bounds the recursion of the parser (and so of the tree it builds).
struct NestGuard {
  Compiler& c;
  NestGuard(Compiler& comp, int pos) : c(comp) {
    if (++c.nesting_ > 200) {
      --c.nesting_;
      c.error(pos, "Nesting too deep");
    }
  }
  ~NestGuard() { --c.nesting_; }
};

// RaiseException(code, message) as a node.
Expr* makeRaise(Compiler& c, Expr* code, Expr* message, int pos);

}  // namespace pascalscript
