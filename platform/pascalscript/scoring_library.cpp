/*
 * Registers the routines and the DoShowMessage variable that scoring scripts get; Power, Ln and
 * Sqrt bind directly to wrappers of std::pow, std::log and std::sqrt.
 */
#include "pascalscript/scoring_library.h"

#include <cmath>

#include "pascalscript/number_format.h"

namespace pascalscript {

namespace {
double power(double p, double n) { return std::pow(p, n); }
double naturalLog(double x) { return std::log(x); }
double squareRoot(double x) { return std::sqrt(x); }
}  // namespace

void registerScoringFunctions(Registrar& r, MessagePrompt prompt) {
  r.addFunction("function FormatFloat(fmt: String; val: Double): string", [](HostCall& c) {
    c.setResultString(formatFloat(c.argString(0), c.argDouble(1)));
  });
  r.addFunction("function Power(p: Extended; n: Extended): Extended", power);
  r.addFunction("function Ln(x: Extended): Extended", naturalLog);
  // The prompt is captured by value, so the lambda keeps its own copy after this call returns.
  r.addFunction("procedure ShowMessage(str: string)", [prompt](HostCall& c) {
    ValueRef flag = c.global("DoShowMessage");
    // A missing or false DoShowMessage skips the prompt; with no prompt set the call counts as OK,
    // so the flag stays true.
    if (!flag.valid() || !flag.asBool()) return;
    bool ok = prompt ? prompt(c.argString(0)) : true;
    flag.setBool(ok);
  });
  r.addFunction("function Sqrt(x: Extended): Extended", squareRoot);
  r.addVariable("DoShowMessage", "Boolean", [](const ValueRef& v) { v.setBool(true); });
}

}  // namespace pascalscript
