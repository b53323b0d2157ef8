#pragma once
// A compiled script: executable tree, types, routines and the layout of its
// globals. Immutable after compilation, so it can be cached and shared.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pascalscript/interpreter.h"
#include "pascalscript/types.h"
#include "pascalscript/value.h"

namespace pascalscript {

struct Node;
struct Stmt;

enum class RegKind : uint8_t { Type, Variable, Function, Math1, Math2 };

// One declaration a unit handler made (kept per interpreter: it carries the callbacks).
struct Registration {
  RegKind kind;
  std::string unit;
  std::string name;  // type or variable name; empty for functions
  std::string decl;  // type declaration, variable type or routine header
  HostFunction fn;
  VariableInit init;
  double (*math1)(double) = nullptr;
  double (*math2)(double, double) = nullptr;
};

enum class ParamMode : uint8_t { Value, Const, Var, Out };

struct Param {
  std::string name;
  const Type* type;
  ParamMode mode;
  int slot;  // frame slot; var parameters use two (reference, keep-alive)
  bool byRef() const noexcept { return mode == ParamMode::Var || mode == ParamMode::Out; }
};

struct Routine {
  std::string name;
  std::vector<Param> params;
  const Type* result = nullptr;  // Void for procedures
  int resultSlot = -1;
  int frameSize = 0;
  std::vector<std::pair<int, const Type*>> inits;  // slots needing a default value
  std::vector<std::pair<int, Value>> constInits;    // typed constants (immortal values)
  Stmt* body = nullptr;
  int declPos = 0;
  bool forward = false;
  bool defined = false;
};

// A host routine as the program calls it.
struct HostFuncDecl {
  int regIndex;  // into the interpreter's registrations
  std::vector<Param> params;
  const Type* result;
};

struct GlobalInfo {
  std::string name;
  const Type* type;
  int slot;
  int regIndex = -1;  // host variable: its registration
  Value init;         // initial value of an initialised variable (immortal), or scalar
  bool hasInit = false;
};

struct Program {
  std::string name;  // program name, "Main" without one
  std::vector<std::unique_ptr<Node>> nodes;
  std::vector<std::unique_ptr<Type>> types;
  std::vector<std::unique_ptr<Routine>> routines;
  std::vector<HostFuncDecl> hostFuncs;
  std::vector<GlobalInfo> globals;
  std::unordered_map<std::string, int> globalIndex;  // lower-case name -> index in globals
  std::vector<Value> constants;  // keeps immortal constant objects alive
  Routine* main = nullptr;
  size_t regCount = 0;

  ~Program();
  const GlobalInfo* findGlobal(std::string_view name) const;
};

}  // namespace pascalscript
