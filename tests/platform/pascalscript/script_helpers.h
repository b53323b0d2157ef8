#pragma once
// Small helpers for running scripts in tests.

#include <string>

#include "pascalscript/interpreter.h"
#include "pascalscript/scoring_library.h"

namespace pascalscript::testing {

// Compiles and runs text; returns the global string R, or "ERROR: <message>".
inline std::string runForR(const std::string& text, int64_t steps = 10'000'000) {
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) {
    if (r.unit() == "SYSTEM") registerScoringFunctions(r, nullptr);
  });
  if (!ip.compile(text)) return "ERROR: " + ip.error().message;
  RunOptions opt;
  opt.stepBudget = steps;
  if (!ip.run(opt)) return "ERROR: " + ip.error().message;
  ValueRef r = ip.variable("R");
  return r.valid() ? r.asString() : "(no R)";
}

// Wraps statements into a program with `var R: string;` and the given declarations.
inline std::string program(const std::string& decls, const std::string& body) {
  return "program T;\r\n" + decls + "\r\nvar R: string;\r\nbegin\r\n" + body + "\r\nend.\r\n";
}

}  // namespace pascalscript::testing
