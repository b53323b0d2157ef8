// Numeric and value semantics the scoring scripts rely on, and where errors point.
#include <gtest/gtest.h>

#include "scoring_interfaces.h"
#include "script_helpers.h"

namespace pascalscript {
namespace {

using testing::program;
using testing::runForR;

struct Case {
  const char* expr;  // a string expression
  const char* expected;
};

class SemanticsTest : public ::testing::TestWithParam<Case> {};

TEST_P(SemanticsTest, Evaluates) {
  const Case& c = GetParam();
  std::string body = std::string("R := ") + c.expr + ";";
  EXPECT_EQ(runForR(program("var zero: Double; izero: Integer;", body)), c.expected) << c.expr;
}

const Case kCases[] = {
    {"IntToStr(Round(2.5))", "2"},
    {"IntToStr(Round(3.5))", "4"},
    {"IntToStr(Round(-2.5))", "-2"},
    {"IntToStr(Round(-3.7))", "-4"},
    {"IntToStr(Trunc(-3.7))", "-3"},
    {"IntToStr(-7 div 2)", "-3"},
    {"IntToStr(-7 mod 2)", "-1"},
    {"IntToStr(7 mod -2)", "1"},
    {"FloatToStr(1.0 / zero)", "INF"},
    {"FloatToStr(-1 / zero)", "-INF"},
    {"FloatToStr(zero / zero)", "NAN"},
    {"FloatToStr(Sqrt(-1))", "NAN"},
    {"Copy('abcdef', 2, 3)", "bcd"},
    {"Copy('abcdef', 0, 2)", "ab"},
    {"Copy('abcdef', 5, 10)", "ef"},
    {"Copy('abcdef', 7, 1)", ""},
    {"FloatToStr(0.1 + 0.2)", "0.3"},
    {"FloatToStr(1 / 3)", "0.333333333333333"},
    {"FloatToStr(1e15)", "1E15"},
    {"FloatToStr(123456789012345)", "123456789012345"},
    {"FloatToStr(0.00001) + ' ' + FloatToStr(0.000001)", "0.00001 1E-6"},
    {"FloatToStr(0.0001)", "0.0001"},
    {"FloatToStr(-1.5e-7)", "-1.5E-7"},
    {"FloatToStr(Int(-2.7)) + ' ' + FloatToStr(Frac(2.25))", "-2 0.25"},
    {"FormatFloat('0.00', 0.125)", "0.13"},
    {"FormatFloat('0.0;(0.0);\"zero\"', -1.25)", "(1.3)"},
    {"FormatFloat('0.0;(0.0);\"zero\"', 0.01)", "zero"},
    {"FormatFloat('#,##0', 1234567)", "1,234,567"},
    {"FormatFloat('#,##0.00', -1234.5)", "-1,234.50"},
    {"FormatFloat('0', 2.5) + FormatFloat('0', -0.4)", "30"},
    {"FormatFloat('#.##', 1.5)", "1.5"},
    {"FormatFloat('000', 7)", "007"},
    {"FormatFloat('0.00E+00', 1234.5)", "1.23E+03"},
    {"FormatFloat('', 2.5)", "2.5"},
    {"Format('%d|%5.1f|%-4s|%s|%x', [42, 3.14159, 'ab', 'c', 255])", "42|  3.1|ab  |c|FF"},
    {"Format('%.3d %n %%', [7, 1234567.891])", "007 1,234,567.89 %"},
    {"IntToStr(Pos('cd', 'abcdcd')) + IntToStr(Pos('x', 'abc'))", "30"},
    {"UpperCase('abc') + LowerCase('DEF') + AnsiUpperCase('\xC3\xA4\xC3\xB6') + AnsiLowerCase('\xC3\x9C')",
     "ABCdef\xC3\x84\xC3\x96\xC3\xBC"},
    {"Trim('  a b  ') + '|' + PadL('7', 3) + '|' + PadR('7', 3) + '|' + PadZ('7', 3)", "a b|  7|7  |007"},
    {"StringOfChar('-', 3) + Replicate('=', 2) + StrGet('xyz', 2)", "---==y"},
    {"IntToStr(StrToInt(' 42 ') + StrToIntDef('x', -1) + StrToInt('$10'))", "57"},
    {"IntToStr(StrToInt64('9000000000') + StrToInt64Def('?', 1))", "9000000001"},
    {"FloatToStr(StrToFloat('-2.5e2'))", "-250"},
    {"IntToStr(Abs(-5)) + FloatToStr(Abs(-0.5))", "50.5"},
    {"IntToStr(Ord('A')) + Chr(66)", "65B"},
    {"IntToStr(SizeOf(Integer) + SizeOf(Double))", "12"},
    {"FloatToStr(Power(2, 10)) + ' ' + FloatToStr(Ln(1))", "1024 0"},
    {"FloatToStr(Round(Sin(Pi / 2) * 1000) + Round(Cos(0)) + Round(Tan(0)))", "1001"},
    {"IntToStr(High(Integer)) + ' ' + IntToStr(Low(Integer))", "2147483647 -2147483648"},
    {"IntToStr(Max(3, 9)) + FloatToStr(Min(2.5, 1))", "91"},
    {"IntToHex(255, 4) + IntToHex(-1, 2)", "00FFFFFFFFFF"},
};

INSTANTIATE_TEST_SUITE_P(Table, SemanticsTest, ::testing::ValuesIn(kCases));

TEST(Semantics, ResultsDoNotDependOnTheLocale) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  std::string keep = saved ? saved : "C";
  // Any locale with a decimal comma installed on the machine would do.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
    if (std::setlocale(LC_ALL, name)) break;
  }
  EXPECT_EQ(runForR(program("", "R := FormatFloat('#,##0.00', 1234.5) + ' ' + FloatToStr(0.5) + ' ' + "
                                "FloatToStr(StrToFloat('1.25'));")),
            "1,234.50 0.5 1.25");
  std::setlocale(LC_ALL, keep.c_str());
}

TEST(Semantics, FloatToIntegerNeedsRoundOrTrunc) {
  EXPECT_EQ(runForR(program("var i: Integer;", "i := 2.5;")), "ERROR: Type mismatch: expected Integer, found Double");
  EXPECT_EQ(runForR(program("var i: Integer;", "i := Round(2.5) + Trunc(1.9); R := IntToStr(i);")), "3");
}

TEST(Semantics, InvalidRoundIsARuntimeError) {
  EXPECT_EQ(runForR(program("var z: Double;", "R := IntToStr(Round(1 / z));")),
            "ERROR: Math error: Invalid floating point operation (INF)");
}

// Dynamic arrays are references; records and static arrays are values.
TEST(Semantics, Aliasing) {
  const char* decls =
      "type TR = record a: Integer; arr: array of Integer; st: array[0..1] of Integer; end;\r\n"
      "var x, y: array of Integer; r1, r2: TR; s1, s2: array[0..1] of Integer;\r\n"
      "procedure Change(r: TR); begin r.a := 99; end;\r\n"
      "procedure ChangeVar(var r: TR); begin r.a := 77; end;\r\n";
  const char* body =
      "SetLength(x, 2); y := x; y[0] := 7; R := IntToStr(x[0]);\r\n"       // shared: 7
      "SetLength(y, 2); y[0] := 8; R := R + IntToStr(x[0]);\r\n"           // unique after SetLength: 7
      "r1.a := 1; SetLength(r1.arr, 1); r1.st[0] := 1; r2 := r1; r2.a := 2; r2.arr[0] := 5; r2.st[0] := 2;\r\n"
      "R := R + IntToStr(r1.a) + IntToStr(r1.arr[0]) + IntToStr(r1.st[0]);\r\n"  // 1, shared array 5, copied 1
      "s1[0] := 3; s2 := s1; s2[0] := 4; R := R + IntToStr(s1[0]);\r\n"   // 3
      "Change(r1); R := R + IntToStr(r1.a); ChangeVar(r1); R := R + IntToStr(r1.a);";  // 1 then 77
  EXPECT_EQ(runForR(program(decls, body)), "77151" "3" "177");
}

TEST(Semantics, SwappingPilotsKeepsTheirLegs) {
  Interpreter ip;
  ip.setUnitHandler([](Registrar& r) { testing::registerDayInterface(r); });
  ASSERT_TRUE(ip.compile(
      "var t: TPilot; i: Integer;\r\n"
      "begin\r\n"
      "  SetLength(Pilots, 2);\r\n"
      "  for i := 0 to 1 do begin SetLength(Pilots[i].Leg, i + 1); Pilots[i].Leg[0].d := i + 1; Pilots[i].Tag := IntToStr(i); end;\r\n"
      "  t := Pilots[0]; Pilots[0] := Pilots[1]; Pilots[1] := t;\r\n"
      "  t.Tag := 'changed';\r\n"
      "end."));
  ASSERT_TRUE(ip.run()) << ip.error().dialogText();
  ValueRef p = ip.variable("Pilots");
  EXPECT_EQ(p.at(0).field("Tag").asString(), "1");
  EXPECT_EQ(p.at(0).field("Leg").length(), 2u);
  EXPECT_DOUBLE_EQ(p.at(0).field("Leg").at(0).field("d").asDouble(), 2.0);
  EXPECT_EQ(p.at(1).field("Tag").asString(), "0");
  EXPECT_EQ(p.at(1).field("Leg").length(), 1u);
  EXPECT_DOUBLE_EQ(p.at(1).field("Leg").at(0).field("d").asDouble(), 1.0);
}

// Compiles and runs; returns the error with the text at its position.
struct Located {
  ScriptError error;
  std::string at;  // the source from the error position to the end of its line
};

Located locate(const std::string& text, int64_t steps = 1'000'000) {
  Interpreter ip;
  Located r;
  bool ok = ip.compile(text);
  if (ok) {
    RunOptions opt;
    opt.stepBudget = steps;
    ok = ip.run(opt);
  }
  EXPECT_FALSE(ok) << text;
  r.error = ip.error();
  if (r.error.position >= 0 && size_t(r.error.position) <= text.size()) {
    std::string rest = text.substr(size_t(r.error.position));
    r.at = rest.substr(0, rest.find('\r'));
  }
  return r;
}

TEST(Semantics, ErrorsPointAtTheOffendingCode) {
  struct ErrCase {
    const char* text;
    bool runtime;
    const char* at;
    const char* message;
  } cases[] = {
      {"var a: Integer;\r\nbegin\r\n  a := b + 1;\r\nend.", false, "b + 1;", "Unknown identifier 'b'"},
      {"var s: string;\r\nbegin\r\n  s := 1;\r\nend.", false, "1;", "Type mismatch: expected String, found Integer"},
      {"begin\r\n  Foo(1)\r\nend.", false, "Foo(1)", "Unknown identifier 'Foo'"},
      {"var a: Integer;\r\nbegin\r\n  a := 1\r\n  a := 2;\r\nend.", false, "a := 2;", "';' expected"},
      {"var i, z: Integer;\r\nbegin\r\n  z := 0;\r\n  i := 1 div z;\r\nend.", true, "div z;", "Division by zero"},
      {"var i: Integer;\r\nbegin\r\n  i := 1 div 0;\r\nend.", true, "div 0;", "Division by zero"},
      {"var a: array of Integer;\r\nbegin\r\n  SetLength(a, 2);\r\n  a[2] := 1;\r\nend.", true, "a[2] := 1;",
       "Out of range: index 2 (0..1)"},
      {"var s: string;\r\nbegin\r\n  s := 'ab';\r\n  s := s + s[3];\r\nend.", true, "s[3];",
       "Out of range: index 3 of a string of length 2"},
      {"begin\r\n  while true do ;\r\nend.", true, "while true do ;", "Step limit exceeded"},
      {"procedure R(n: Integer); begin R(n + 1); end;\r\nbegin\r\n  R(0);\r\nend.", true, "R(n + 1); end;",
       "Stack overflow"},
      {"function F: Integer;\r\nbegin\r\nend;\r\nbegin\r\n  F := 1;\r\nend.", false, "F := 1;", "Variable expected"},
  };
  for (const ErrCase& c : cases) {
    Located l = locate(c.text);
    EXPECT_EQ(l.error.runtime, c.runtime) << c.text;
    EXPECT_EQ(l.at, c.at) << c.text;
    EXPECT_EQ(l.error.message, c.message) << c.text;
    EXPECT_EQ(l.error.module, "Main");
  }
}

TEST(Semantics, ErrorPositionCountsCharactersAndDialogText) {
  // "ä" is two bytes of UTF-8 but one character of the script.
  std::string text = "program Demo;\r\nvar s: string;\r\nbegin\r\n  s := '\xC3\xA4';\r\n  s := x;\r\nend.";
  Interpreter ip;
  ASSERT_FALSE(ip.compile(text));
  EXPECT_EQ(ip.error().position, 58);
  EXPECT_EQ(ip.error().line, 5);
  EXPECT_EQ(ip.error().column, 8);
  EXPECT_EQ(ip.error().dialogText(), "Error in Demo (58)\rUnknown identifier 'x'");
}

TEST(Semantics, AssignmentsEvaluateTheValueBeforeTheIndex) {
  // Each call notes itself in L: the order shows in the text.
  const std::string decls =
      "var L, s: string; a: array of Integer;\r\n"
      "function Idx: Integer; begin L := L + 'i'; Result := 2; end;\r\n"
      "function Ch: Char; begin L := L + 'c'; Result := 'X'; end;\r\n"
      "function Num: Integer; begin L := L + 'n'; Result := 7; end;\r\n";
  const struct {
    const char* Statement;
    const char* Expected;  // the calls in order, then s and a[2]
  } cases[] = {
      {"s[Idx] := Ch;", "ci aXc 0"},
      {"StrSet(Ch, Idx, s);", "ci aXc 0"},
      {"a[Idx] := Num;", "ni abc 7"},
  };
  for (const auto& c : cases) {
    const std::string body = std::string("s := 'abc'; SetLength(a, 3);\r\n") + c.Statement +
                             "\r\nR := L + ' ' + s + ' ' + IntToStr(a[2]);";
    EXPECT_EQ(runForR(program(decls, body)), c.Expected) << c.Statement;
  }
}

TEST(Semantics, CaughtRuntimeErrorsDoNotStopTheScriptButTheBudgetDoes) {
  EXPECT_EQ(runForR(program("", "while True do try RaiseException(erCustomError, 'x'); except end;"), 100000),
            "ERROR: Step limit exceeded");
}

}  // namespace
}  // namespace pascalscript
