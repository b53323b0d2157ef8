// The script language: statements, expressions, types and routines.
#include <gtest/gtest.h>

#include "script_helpers.h"

namespace pascalscript {
namespace {

using testing::program;
using testing::runForR;

// One script check. decls goes before the main block and body goes into it, both through
// program(). expected is compared with the text runForR() returns, and name only labels a failure.
// Cases append to R without assigning it first, so they rely on it starting empty: 'for to and
// downto' appends 1, 2, 3 and then 3, 2, 1, and expects 123321. An uncaught exception comes back
// as ERROR: followed by its message. In 'case with ranges, lists and else', i = 0..6 maps to z, a,
// a, b, -, b, -, so only 4 and 6 reach the else branch.
struct Case {
  const char* name;
  const char* decls;
  const char* body;
  const char* expected;
};

// Value-parameterised fixture with no state of its own. GetParam() in the test body yields the
// Case of the running instance.
class LanguageTest : public ::testing::TestWithParam<Case> {};

// c.name is streamed into the failure message because gtest labels each instance only by its index
// in kCases. A case can check a language feature only through what it leaves in R. For example,
// 'local variables are fresh per call' expects 22: n and s start at 0 and empty on every call, so
// each Count returns 1 + 1 = 2. Locals carried over between calls would give 2 and then 4.
TEST_P(LanguageTest, GivesExpectedResult) {
  const Case& c = GetParam();
  EXPECT_EQ(runForR(program(c.decls, c.body)), c.expected) << c.name;
}

// The cases are grouped as expressions, statements, routines, types, then mixed ones. Some
// expected values pack several results into one number. In 'bitwise operators', 12 and 10 = 8, (12
// or 3) * 100 = 1500, (5 xor 1) * 1000 = 4000 and (1 shl 4) * 10000 = 160000, which add up to
// 165508. 'precedence' gives 2 + 12 - 3 = 11 because div binds like *. 'integer times integer
// wraps' relies on 65536 * 65536 = 2^32, whose low 32 bits are zero. In 'short-circuit and/or',
// evaluating the right operand would index an empty or too short array.
const Case kCases[] = {
    // expressions
    {"precedence", "", "R := IntToStr(2 + 3 * 4 - 10 div 3);", "11"},
    {"unary minus", "", "R := IntToStr(-3 * -2) + ' ' + IntToStr(- 7 mod 3);", "6 -1"},
    {"hex and exponent literals", "", "R := IntToStr($FF + $10) + ' ' + FloatToStr(1.5e3) + ' ' + FloatToStr(25E-1);",
     "271 1500 2.5"},
    {"integer wraps at 32 bits", "var i: Integer;", "i := 2147483647; i := i + 1; R := IntToStr(i);", "-2147483648"},
    {"int64 does not wrap at 32 bits", "var i: Int64;", "i := 2147483647; i := i + 1; R := IntToStr(i);",
     "2147483648"},
    {"integer times integer wraps", "var i: Integer;", "i := 65536; i := i * i; R := IntToStr(i);", "0"},
    {"float division of integers", "", "R := FloatToStr(7 / 2);", "3.5"},
    {"mixed arithmetic is float", "var i: Integer; d: Double;", "i := 3; d := i * 0.5 + 1; R := FloatToStr(d);",
     "2.5"},
    {"bitwise operators", "", "R := IntToStr((12 and 10) + (12 or 3) * 100 + (5 xor 1) * 1000 + (1 shl 4) * 10000);",
     "165508"},
    {"not on integers and booleans", "", "if not False then R := IntToStr(not 0);", "-1"},
    {"short-circuit and/or", "var a: array of Integer;",
     "if (Length(a) > 0) and (a[0] = 1) then R := 'x' else R := 'ok'; if (Length(a) = 0) or (a[5] = 1) then R := R + '!';",
     "ok!"},
    {"boolean xor", "", "if True xor False then R := 'T'; if True xor True then R := R + 'X';", "T"},
    {"string concatenation with chars", "var c: Char;", "c := 'b'; R := 'a' + c + #67 + 'd''e';", "abCd'e"},
    {"char codes in literals", "", "R := 'x'#65#$42'y';", "xABy"},
    {"string comparison", "",
     "if ('abc' < 'abd') and ('b' > 'abc') and ('abc' = 'abc') and ('a' <> 'A') then R := 'ok';", "ok"},
    {"1-based string index", "var s: string;", "s := 'hello'; s[1] := 'J'; R := s + s[5] + IntToStr(Length(s));",
     "Jelloo5"},
    {"case-insensitive identifiers", "var MyVar: Integer;", "myvar := 4; MYVAR := MyVar + 1; r := IntToStr(MYVAR);",
     "5"},
    {"comments", "", "R := 'a'; // R := 'b';\r\n { R := 'c'; } (* R := 'd'; *) R := R + 'e';", "ae"},
    // statements
    {"if else chain", "var i: Integer;",
     "i := 5; if i < 3 then R := 'low' else if i < 7 then R := 'mid' else R := 'high';", "mid"},
    {"for to and downto", "var i: Integer;",
     "for i := 1 to 3 do R := R + IntToStr(i); for i := 3 downto 1 do R := R + IntToStr(i);", "123321"},
    {"for with empty range", "var i: Integer;", "R := 'x'; for i := 5 to 1 do R := 'bad';", "x"},
    {"for bounds evaluated once", "var i, n: Integer;", "n := 3; for i := 1 to n do begin n := 10; R := R + 'a'; end;",
     "aaa"},
    {"while with break and continue", "var i: Integer;",
     "i := 0; while True do begin Inc(i); if i = 2 then continue; if i > 4 then break; R := R + IntToStr(i); end;",
     "134"},
    {"repeat until", "var i: Integer;", "i := 0; repeat Inc(i, 2); R := R + IntToStr(i); until i >= 6;", "246"},
    {"case with ranges, lists and else", "var i: Integer;",
     "for i := 0 to 6 do case i of 0: R := R + 'z'; 1..2: R := R + 'a'; 3, 5: R := R + 'b'; else R := R + '-'; end;",
     "zaab-b-"},
    {"case on strings and chars", "var s: string; c: Char;",
     "s := 'two'; case s of 'one': R := '1'; 'two': R := '2'; end; c := 'q'; case c of 'a'..'p': R := R + 'x'; 'q': R := R + 'y'; end;",
     "2y"},
    {"nested loops with break", "var i, j: Integer;",
     "for i := 1 to 3 do for j := 1 to 3 do begin if j > i then break; R := R + IntToStr(j); end;", "112123"},
    {"exit from a procedure", "procedure P(var s: string); begin s := 'a'; exit; s := 'b'; end;", "P(R);", "a"},
    // routines
    {"function result and name assignment",
     "function Twice(x: Integer): Integer; begin Result := x * 2; end;\r\n"
     "function Thrice(x: Integer): Integer; begin Thrice := x * 3; end;",
     "R := IntToStr(Twice(4) + Thrice(5));", "23"},
    {"recursion", "function Fact(n: Integer): Int64; begin if n <= 1 then Result := 1 else Result := n * Fact(n - 1); end;",
     "R := IntToStr(Fact(20));", "2432902008176640000"},
    {"forward declaration",
     "function IsOdd(n: Integer): Boolean; forward;\r\n"
     "function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := IsOdd(n - 1); end;\r\n"
     "function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := IsEven(n - 1); end;",
     "if IsEven(10) and IsOdd(7) then R := 'ok';", "ok"},
    {"var and const parameters",
     "var X, Y: Integer;\r\nprocedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end;\r\n"
     "function Len(const s: string): Integer; begin Result := Length(s); end;",
     "X := 1; Y := 2; Swap(X, Y); R := IntToStr(X) + IntToStr(Y) + IntToStr(Len('abc'));", "213"},
    {"exit with value", "function F(x: Integer): string; begin if x > 0 then Exit('pos'); Result := 'neg'; end;",
     "R := F(1) + F(-1);", "posneg"},
    {"default parameters", "function Add(a: Integer; b: Integer = 10): Integer; begin Result := a + b; end;",
     "R := IntToStr(Add(1) + Add(1, 2));", "14"},
    {"local variables are fresh per call",
     "function Count: Integer; var n: Integer; s: string; begin n := n + 1; s := s + 'x'; Result := n + Length(s); end;",
     "R := IntToStr(Count) + IntToStr(Count);", "22"},
    {"script declarations shadow built-ins", "function Round(x: Double): Integer; begin Result := 42; end;",
     "R := IntToStr(Round(1.2));", "42"},
    // types
    {"records and with",
     "type TP = record x, y: Double; name: string; end; var p: TP;",
     "with p do begin x := 1.5; y := 2; name := 'pt'; end; R := p.name + FloatToStr(p.x + p.y);", "pt3.5"},
    {"static arrays with offset bounds", "var a: array[5..7] of Integer; i: Integer;",
     "for i := Low(a) to High(a) do a[i] := i * i; R := IntToStr(a[5] + a[7]) + ' ' + IntToStr(Length(a));", "74 3"},
    {"two-dimensional static array", "var m: array[0..1, 0..2] of Integer; i, j: Integer;",
     "for i := 0 to 1 do for j := 0 to 2 do m[i, j] := i * 10 + j; R := IntToStr(m[1][2] + m[0, 1]);", "13"},
    {"dynamic arrays are 0-based", "var a: array of string;",
     "SetLength(a, 3); a[0] := 'x'; a[2] := 'z'; R := a[0] + a[1] + a[2] + IntToStr(High(a)) + IntToStr(Low(a));",
     "xz20"},
    {"array of records", "type TR = record v: Integer; end; var a: array of TR; i: Integer;",
     "SetLength(a, 4); for i := 0 to 3 do a[i].v := i; R := IntToStr(a[3].v + a[1].v);", "4"},
    {"nested dynamic arrays", "var a: array of array of Integer;",
     "SetLength(a, 2, 3); a[1][2] := 7; R := IntToStr(Length(a)) + IntToStr(Length(a[1])) + IntToStr(a[1, 2]);",
     "237"},
    {"enumerations", "type TColor = (Red, Green, Blue); var c: TColor;",
     "c := Green; Inc(c); if c = Blue then R := IntToStr(Ord(c)) + IntToStr(Ord(High(TColor)));", "22"},
    {"sets", "type TColor = (Red, Green, Blue); var s: set of TColor;",
     "s := [Red]; Include(s, Blue); if (Blue in s) and not (Green in s) then R := 'ok'; Exclude(s, Red); if s = [Blue] then R := R + '!';",
     "ok!"},
    {"char sets", "var c: Char; n: Integer;",
     "for c := 'a' to 'z' do if c in ['a', 'e', 'i', 'o', 'u'] then Inc(n); if '5' in ['0'..'9'] then R := IntToStr(n);",
     "5"},
    {"constants and typed constants",
     "const N = 3; Name = 'abc'; F = N * 1.5; Tab: array[0..2] of Integer = (10, 20, 30);",
     "R := IntToStr(N) + Name + FloatToStr(F) + IntToStr(Tab[1]);", "3abc4.520"},
    {"initialised globals", "var G: Integer = 7; S: string = 'q';", "R := IntToStr(G) + S;", "7q"},
    {"type casts", "type TColor = (Red, Green, Blue);",
     "R := IntToStr(Integer(Blue)) + Chr(Ord('a') + 1) + IntToStr(Ord(TColor(1))) + Char(66);", "2b1B"},
    {"Int64 arithmetic", "var a, b: Int64;", "a := 3000000000; b := a * 3; R := IntToStr(b) + ' ' + IntToStr(b div 7);",
     "9000000000 1285714285"},
    {"try except catches runtime errors", "var i, z: Integer;",
     "try z := 0; i := 1 div z; R := 'no'; except R := ExceptionToString(ExceptionType, ExceptionParam); end;",
     "Division by zero"},
    {"RaiseException and finally", "",
     "try try RaiseException(erCustomError, 'boom'); finally R := 'f'; end; except R := R + GetExceptionMessage; end;",
     "fboom"},
    {"raise re-raises", "",
     "try try RaiseException(erCustomError, 'inner'); except R := 'a'; raise; end; except R := R + ExceptionParam; end;",
     "ainner"},
    {"uncaught exception", "", "RaiseException(erCustomError, 'stop here');", "ERROR: stop here"},
    {"exit inside try finally runs finally", "procedure P(var s: string); begin try s := 'a'; exit; finally s := s + 'f'; end; end;",
     "P(R);", "af"},
    {"uses clause", "uses Math, SysUtils;", "R := 'u';", "u"},
    // more types and routines
    {"with on a function result", "type TP = record x: Integer; end;\r\nfunction Make(v: Integer): TP; begin Result.x := v; end;",
     "with Make(5) do R := IntToStr(x);", "5"},
    {"var parameter on a record field in an array",
     "type TP = record x: Integer; name: string; end; var a: array of TP;\r\nprocedure Bump(var v: Integer); begin v := v + 10; end;",
     "SetLength(a, 2); Bump(a[1].x); a[1].name := 'ab'; a[1].name[2] := 'X'; R := IntToStr(a[1].x) + a[1].name;", "10aX"},
    {"open array parameters",
     "function Sum(const v: array of Integer): Integer; var i: Integer; begin Result := 0; for i := 0 to High(v) do Result := Result + v[i]; end;\r\n"
     "var st: array[1..3] of Integer;",
     "st[1] := 4; st[3] := 6; R := IntToStr(Sum([1, 2, 3])) + ' ' + IntToStr(Sum(st));", "6 10"},
    {"Copy of a dynamic array is independent", "var a, b: array of Integer;",
     "SetLength(a, 4); a[1] := 1; a[2] := 2; b := Copy(a, 1, 2); b[0] := 9; R := IntToStr(Length(b)) + IntToStr(a[1]) + IntToStr(b[1]);",
     "212"},
    {"string routines with var parameters", "var s: string;",
     "s := 'abcdef'; Delete(s, 2, 2); Insert('XY', s, 3); StrSet('z', 1, s); R := s; SetLength(s, 2); R := R + s;",
     "zdXYefzd"},
    {"Succ, Pred and enumeration loops", "type TDay = (Mon, Tue, Wed); var d: TDay;",
     "for d := Low(TDay) to High(TDay) do R := R + IntToStr(Ord(d)); R := R + IntToStr(Ord(Succ(Mon))) + IntToStr(Ord(Pred(Wed))) + Chr(Ord(Succ('a')));",
     "01211b"},
    {"case on enumerations", "type TDay = (Mon, Tue, Wed); var d: TDay;",
     "d := Wed; case d of Mon: R := 'm'; Tue, Wed: R := 'tw'; end;", "tw"},
    {"integer sets and set operators", "var s, t: set of Byte;",
     "s := [1..5, 9]; t := [4..10]; if (s * t = [4, 5, 9]) and (s - t = [1..3]) and (9 in s + t) and ([2] <= s) then R := 'ok';",
     "ok"},
    {"exceptions unwind through routines",
     "function Inner(x: Integer): string; var s: string; begin s := 'tmp'; if x = 0 then RaiseException(erCustomError, 'zero'); Result := s; end;\r\n"
     "function Outer(x: Integer): string; var s: string; begin s := Inner(x); Result := s + '!'; end;",
     "try R := Outer(0); except R := ExceptionParam; end; R := R + Outer(1);", "zerotmp!"},
    {"Format with booleans and strings", "", "R := Format('%s-%s-%d', [True, 'x', Ord('A')]);", "True-x-65"},
    {"BoolToStr", "", "R := BoolToStr(True) + BoolToStr(False, True);", "-1False"},
    {"exit from the main block", "", "R := 'a'; exit; R := 'b';", "a"},
    {"function result records", "type TP = record x, y: Integer; end;\r\nfunction P(a, b: Integer): TP; begin Result.x := a; Result.y := b; end;",
     "R := IntToStr(P(1, 2).y + P(3, 4).x);", "5"},
    {"StrToFloat error is catchable", "var d: Double;",
     "try d := StrToFloat('1,5'); except R := ExceptionParam; end;", "'1,5' is not a valid floating point value"},
    {"nil resets a dynamic array", "var a: array of Integer;", "SetLength(a, 3); a := nil; R := IntToStr(Length(a));", "0"},
    {"local typed constants", "function F(i: Integer): string; const Names: array[0..2] of string = ('a', 'b', 'c'); begin Result := Names[i]; end;",
     "R := F(2) + F(0);", "ca"},
};

// ValuesIn turns each kCases element into its own test, Cases/LanguageTest.GivesExpectedResult/N,
// where N is the element's index, so a new case needs no other change. In 'string routines with
// var parameters', abcdef becomes adef after Delete(s, 2, 2), adXYef after Insert at 3 and zdXYef
// after StrSet, and SetLength(s, 2) then leaves zd, giving zdXYefzd. In 'Copy of a dynamic array
// is independent', b is [1, 2] and b[0] := 9 leaves a[1] at 1, so the output reads 2, 1, 2. 'Int64
// arithmetic' gives 3000000000 * 3 = 9000000000, and 9000000000 div 7 truncates to 1285714285.
INSTANTIATE_TEST_SUITE_P(Cases, LanguageTest, ::testing::ValuesIn(kCases));

}  // namespace
}  // namespace pascalscript
