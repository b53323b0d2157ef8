// The standard library: compile-time checks and run-time bodies of the
// built-in routines. Nothing here reaches files, processes or the network.
#include <algorithm>
#include <cmath>
#include <limits>

#include "pascalscript/compiler.h"
#include "pascalscript/date_time.h"
#include "pascalscript/number_format.h"
#include "pascalscript/text_case.h"

namespace pascalscript {

namespace {

using Args = BuiltinArgs;
// Each run-time body gets the running instance ex, the evaluated arguments a in call order, and
// the call node n with its argument list, aux value and position; maybe_unused keeps bodies that
// ignore some of them quiet.
#define NATIVE(fname) Value fname([[maybe_unused]] Instance& ex, [[maybe_unused]] Value* a, [[maybe_unused]] const NativeCall& n)

// Too few arguments are reported at the call's position, too many at the first surplus argument;
// with hi = 2 and four arguments the report points at the third.
void needArgs(Compiler& c, const Args& b, size_t lo, size_t hi) {
  if (b.args.size() < lo) c.error(b.pos, "Not enough actual parameters for " + b.name);
  if (b.args.size() > hi) c.error(b.argPos[hi], "Too many actual parameters for " + b.name);
}

// Converts argument k to type t and reports any conversion error at that argument's own position.
Expr* arg(Compiler& c, Args& b, size_t k, const Type* t) { return c.coerce(b.args[k], t, b.argPos[k]); }

// Checks that argument k is a value and returns it unconverted, for routines that choose their
// behaviour from the argument's own type.
Expr* valueArg(Compiler& c, Args& b, size_t k) {
  c.requireValue(b.args[k], b.argPos[k]);
  return b.args[k];
}

// A routine whose parameters are all by value and of fixed types.
Expr* simple(Compiler& c, Args& b, NativeFn fn, const Type* result, std::initializer_list<const Type*> params,
             bool pure = true, size_t minArgs = SIZE_MAX) {
  // minArgs defaults to SIZE_MAX, so std::min gives np and every parameter is required; a smaller
  // minArgs makes the trailing ones optional, e.g. Pos with three parameters and minArgs 2 accepts
  // two or three arguments.
  size_t np = params.size();
  needArgs(c, b, std::min(minArgs, np), np);
  std::vector<Expr*> args;
  size_t k = 0;
  for (const Type* t : params) {
    // Optional parameters that were not given are left out, so a native sees n.args shorter than
    // the parameter list and checks its size itself.
    if (k >= b.args.size()) break;
    args.push_back(arg(c, b, k++, t));
  }
  return c.makeNative(fn, result, std::move(args), b.pos, pure);
}

std::string str(const Value& v) { return std::string(strOf(v)); }

// Results whose length depends on script data pass through here, so an over-long string stops the
// run with a fatal out-of-memory error.
Value checkedString(Instance& ex, int pos, std::string s) {
  if (s.size() > kMaxStringLength) ex.fatal(pos, erOutOfMemory, "Out of memory (string too long)");
  return makeString(std::move(s));
}

// ---- strings --------------------------------------------------------------

NATIVE(nLenStr) { return Value::ofInt(int64_t(strOf(a[0]).size())); }
// A null array object stands for an empty dynamic array: Length gives 0 for it and High gives -1,
// so High = Length - 1 in both cases.
NATIVE(nLenArr) {
  auto* arr = static_cast<ArrObj*>(a[0].o);
  return Value::ofInt(arr ? int64_t(arr->length()) : 0);
}
NATIVE(nHighArr) {
  auto* arr = static_cast<ArrObj*>(a[0].o);
  return Value::ofInt(arr ? int64_t(arr->length()) - 1 : -1);
}

// Copy on strings is 1-based: an index below 1 is raised to 1, the count defaults to the whole
// length and is clipped to what remains; 'abcdef', 3, 10 gives cnt = min(10, 4) = 4 and 'cdef'. A
// start past the end or a count of 0 or less returns the null value.
NATIVE(nCopyStr) {
  std::string_view s = strOf(a[0]);
  int64_t len = int64_t(s.size());
  int64_t idx = std::max<int64_t>(a[1].i, 1);
  int64_t cnt = n.args.size() > 2 ? a[2].i : len;
  if (idx > len || cnt <= 0) return Value::nullObj();
  cnt = std::min(cnt, len - idx + 1);
  return makeString(std::string(s.substr(size_t(idx - 1), size_t(cnt))));
}

// Copy on dynamic arrays is 0-based: length 5, index 3, count 10 gives cnt = min(10, 2) = 2, the
// elements at 3 and 4. chargeFor is called for all cnt elements before any is pushed, and an empty
// or out-of-range request still returns a new empty array.
NATIVE(nCopyArr) {
  auto* src = static_cast<ArrObj*>(a[0].o);
  int64_t len = src ? int64_t(src->length()) : 0;
  int64_t idx = n.args.size() > 1 ? std::max<int64_t>(a[1].i, 0) : 0;
  int64_t cnt = n.args.size() > 2 ? a[2].i : len;
  auto* r = new ArrObj(n.type->elem);
  Value out = Value::adopt(r);
  if (idx < len && cnt > 0) {
    cnt = std::min(cnt, len - idx);
    r->chargeFor(size_t(cnt));
    for (int64_t k = 0; k < cnt; ++k) {
      Value v = src->get(size_t(idx + k));
      ownValue(v);
      r->elems.push_back(std::move(v));
    }
  }
  return out;
}

// Returns a 1-based position or 0; the start is raised to at least 1. An empty substring or a
// start past the end gives 0. Pos('b', 'abcb', 3) searches from offset 2, finds offset 3 and
// returns 4.
NATIVE(nPos) {
  std::string_view sub = strOf(a[0]);
  std::string_view s = strOf(a[1]);
  int64_t from = n.args.size() > 2 ? std::max<int64_t>(a[2].i, 1) : 1;
  if (sub.empty() || from > int64_t(s.size())) return Value::ofInt(0);
  size_t p = s.find(sub, size_t(from - 1));
  return Value::ofInt(p == std::string_view::npos ? 0 : int64_t(p) + 1);
}

// Only ASCII a to z change; every other byte is kept as it is, while AnsiUpperCase goes through
// textToUpper.
NATIVE(nUpper) {
  std::string s = str(a[0]);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return makeString(std::move(s));
}
NATIVE(nLower) {
  std::string s = str(a[0]);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return makeString(std::move(s));
}
NATIVE(nAnsiUpper) { return makeString(textToUpper(strOf(a[0]))); }
NATIVE(nAnsiLower) { return makeString(textToLower(strOf(a[0]))); }

// Every byte from 0 to 32, control characters included, counts as blank; the uint8_t cast keeps
// bytes of 128 and up from reading as negative and being trimmed.
std::string_view trimView(std::string_view s, bool left, bool right) {
  while (left && !s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
  while (right && !s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}
NATIVE(nTrim) { return makeString(std::string(trimView(strOf(a[0]), true, true))); }
NATIVE(nTrimLeft) { return makeString(std::string(trimView(strOf(a[0]), true, false))); }
NATIVE(nTrimRight) { return makeString(std::string(trimView(strOf(a[0]), false, true))); }

NATIVE(nRepeat) {  // StringOfChar / Replicate: a text repeated count times
  std::string_view unit = strOf(a[0]);
  int64_t cnt = a[1].i;
  if (cnt <= 0 || unit.empty()) return Value::nullObj();
  // The total size is checked before reserve, so a huge count is refused up front instead of being
  // allocated; a count of 0 or less, or an empty unit, gives the null value.
  if (uint64_t(cnt) * unit.size() > kMaxStringLength) ex.fatal(n.pos, erOutOfMemory, "Out of memory (string too long)");
  std::string s;
  s.reserve(size_t(cnt) * unit.size());
  for (int64_t k = 0; k < cnt; ++k) s += unit;
  return makeString(std::move(s));
}

// StrGet is 1-based; an index outside 1..length fails with erOutOfRange, and the byte is returned
// as 0..255 through the uint8_t cast.
NATIVE(nStrGet) {
  std::string_view s = strOf(a[0]);
  int64_t j = a[1].i;
  if (j < 1 || uint64_t(j) > s.size())
    ex.fail(n.pos, erOutOfRange, "index " + std::to_string(j) + " of a string of length " + std::to_string(s.size()));
  return Value::ofInt(uint8_t(s[size_t(j - 1)]));
}

NATIVE(nPad) {  // aux: 0 left blanks, 1 right blanks, 2 left zeros
  std::string s = str(a[0]);
  int64_t w = a[1].i;
  // The width is checked against the string limit before the fill is computed; a width at or below
  // the current length, negative ones included, returns the string unchanged. PadZ('42', 5) gives
  // fill 3 and '00042'.
  if (w > int64_t(kMaxStringLength)) ex.fatal(n.pos, erOutOfMemory, "Out of memory (string too long)");
  if (int64_t(s.size()) >= w) return makeString(std::move(s));
  size_t fill = size_t(w) - s.size();
  if (n.aux == 1) return makeString(s + std::string(fill, ' '));
  return makeString(std::string(fill, n.aux == 2 ? '0' : ' ') + s);
}

NATIVE(nIntToStr) { return makeString(std::to_string(a[0].i)); }
NATIVE(nFloatToStr) { return makeString(floatToStr(a[0].f)); }
NATIVE(nFormatFloat) { return makeString(formatFloat(strOf(a[0]), a[1].f)); }

NATIVE(nStrToInt) {  // aux: 0 Integer, 1 Int64; with a second argument: its default
  int64_t v = 0;
  bool ok = parseInt64(strOf(a[0]), v);
  // For Integer (aux 0) a value that parses as Int64 must also fit 32 bits, so '3000000000' parses
  // but is then treated as invalid.
  if (ok && n.aux == 0) ok = v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
  if (!ok) {
    // When a default was passed, an invalid text returns it instead of raising an exception.
    if (n.args.size() > 1) return Value::ofInt(a[1].i);
    ex.fail(n.pos, erException, "'" + str(a[0]) + "' is not a valid integer value");
  }
  return Value::ofInt(v);
}

NATIVE(nStrToFloat) {
  double v = 0;
  if (!parseFloat(strOf(a[0]), v)) {
    if (n.args.size() > 1) return Value::ofFloat(a[1].f);
    ex.fail(n.pos, erException, "'" + str(a[0]) + "' is not a valid floating point value");
  }
  return Value::ofFloat(v);
}

// For Integer (aux 0) the value is masked to 32 bits, so -1 prints as FFFFFFFF rather than sixteen
// Fs. Digits are added from the low nibble leftwards, the do loop gives 0 one digit, and the
// minimum width, capped at 64, is filled with zeros: 255 with 4 gives 'FF' and then '00FF'.
NATIVE(nIntToHex) {
  uint64_t v = uint64_t(a[0].i);
  if (n.aux == 0) v &= 0xFFFFFFFFu;
  static const char* hex = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), hex[v & 15]);
    v >>= 4;
  } while (v);
  int64_t digits = std::min<int64_t>(n.args.size() > 1 ? a[1].i : 0, 64);
  if (int64_t(s.size()) < digits) s.insert(0, size_t(digits) - s.size(), '0');
  return makeString(std::move(s));
}

// Only ASCII a to z are folded to upper case before bytes are compared; on a shared prefix the
// shorter string sorts first, so 'abc' against 'ABCD' gives 3 - 4 = -1.
int compareNoCase(std::string_view x, std::string_view y) {
  size_t m = std::min(x.size(), y.size());
  for (size_t k = 0; k < m; ++k) {
    int cx = uint8_t(x[k]), cy = uint8_t(y[k]);
    if (cx >= 'a' && cx <= 'z') cx -= 32;
    if (cy >= 'a' && cy <= 'z') cy -= 32;
    if (cx != cy) return cx - cy;
  }
  return int(x.size()) - int(y.size());
}
NATIVE(nCompareText) { return Value::ofInt(compareNoCase(strOf(a[0]), strOf(a[1]))); }
NATIVE(nSameText) { return Value::ofInt(compareNoCase(strOf(a[0]), strOf(a[1])) == 0); }
// CompareStr brings the result of compare down to -1, 0 or 1, while CompareText returns the raw
// byte or length difference.
NATIVE(nCompareStr) {
  int c = strOf(a[0]).compare(strOf(a[1]));
  return Value::ofInt(c < 0 ? -1 : c > 0 ? 1 : 0);
}
// Each single quote is doubled and the whole is wrapped in quotes, so it's becomes 'it''s'.
NATIVE(nQuotedStr) {
  std::string s = "'";
  for (char c : strOf(a[0])) {
    s += c;
    if (c == '\'') s += c;
  }
  return checkedString(ex, n.pos, s + "'");
}
// Without the second argument, or with it false, True gives '-1' and False gives '0'.
NATIVE(nBoolToStr) {
  bool useWords = n.args.size() > 1 && a[1].i;
  if (useWords) return makeString(a[0].i ? "True" : "False");
  return makeString(a[0].i ? "-1" : "0");
}

// aux holds two bits per argument, set by cFormat: 0 Int, 1 Float, 2 Str, 3 Bool. Argument k (from
// 1) reads bits 2(k-1) and up, so kinds 6 makes the first argument a Str (6 & 3 = 2) and the
// second a Float ((6 >> 2) & 3 = 1).
NATIVE(nFormat) {
  std::vector<FormatArg> args;
  for (size_t k = 1; k < n.args.size(); ++k) {
    FormatArg f;
    switch ((n.aux >> (2 * (k - 1))) & 3) {
      case 0: f.kind = FormatArg::Int; f.i = a[k].i; break;
      case 1: f.kind = FormatArg::Float; f.f = a[k].f; break;
      case 2: f.kind = FormatArg::Str; f.s = str(a[k]); break;
      default: f.kind = FormatArg::Bool; f.i = a[k].i; break;
    }
    args.push_back(std::move(f));
  }
  std::string out, err;
  // A format that formatString cannot apply raises a script exception carrying its error text.
  if (!formatString(strOf(a[0]), args, out, err)) ex.fail(n.pos, erException, err);
  return checkedString(ex, n.pos, std::move(out));
}

// ---- numbers -------------------------------------------------------------

NATIVE(nAbsInt) {
  // Negation is done in unsigned arithmetic, so the Int64 minimum does not overflow but maps to
  // itself; for Integer (aux 0) the result goes through wrap32, which keeps it in 32 bits.
  int64_t v = a[0].i;
  if (v >= 0) return Value::ofInt(v);
  int64_t r = int64_t(0 - uint64_t(v));
  return Value::ofInt(n.aux ? r : wrap32(r));
}
NATIVE(nAbsFloat) { return Value::ofFloat(std::fabs(a[0].f)); }
NATIVE(nIntPart) { return Value::ofFloat(std::trunc(a[0].f)); }
// Frac keeps the sign of its argument: Frac(-2.75) = -2.75 - (-2) = -0.75.
NATIVE(nFrac) { return Value::ofFloat(a[0].f - std::trunc(a[0].f)); }

// The range test is written so that NaN fails it as well; any value outside [-2^63, 2^63) raises
// erMathError quoting the original x, not the rounded r.
int64_t toInt64(Instance& ex, int pos, double r, double x) {
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
    ex.fail(pos, erMathError, "Invalid floating point operation (" + floatToStr(x) + ")");
  return int64_t(r);
}
// Exact halves go to the even neighbour: 2.5 gives 2 * round(1.25) = 2, 3.5 gives 2 * round(1.75)
// = 4, -2.5 gives -2; every other value uses std::round.
double roundHalfEven(double x) {
  double r = std::round(x);
  if (std::fabs(x - std::trunc(x)) == 0.5) r = 2.0 * std::round(x / 2.0);
  return r;
}
NATIVE(nRound) { return Value::ofInt(toInt64(ex, n.pos, roundHalfEven(a[0].f), a[0].f)); }
NATIVE(nTrunc) { return Value::ofInt(toInt64(ex, n.pos, std::trunc(a[0].f), a[0].f)); }
NATIVE(nCeil) { return Value::ofInt(toInt64(ex, n.pos, std::ceil(a[0].f), a[0].f)); }
NATIVE(nFloor) { return Value::ofInt(toInt64(ex, n.pos, std::floor(a[0].f), a[0].f)); }
// An Integer square is multiplied in int64, where a 32-bit operand cannot overflow, and then
// wrapped to 32 bits; an Int64 square is multiplied unsigned, so overflow wraps without undefined
// behaviour.
NATIVE(nSqrInt) { return Value::ofInt(n.aux ? int64_t(uint64_t(a[0].i) * uint64_t(a[0].i)) : wrap32(a[0].i * a[0].i)); }
NATIVE(nMinMaxInt) {  // aux bit 0: max, bit 1: Int64
  return Value::ofInt((n.aux & 1) ? std::max(a[0].i, a[1].i) : std::min(a[0].i, a[1].i));
}
// With explicit comparisons a NaN makes the test false and y is returned, so Max(NaN, 1) gives 1
// but Max(1, NaN) gives NaN.
NATIVE(nMinMaxFloat) {
  double x = a[0].f, y = a[1].f;
  return Value::ofFloat(n.aux ? (x > y ? x : y) : (x < y ? x : y));
}
NATIVE(nOdd) { return Value::ofInt(a[0].i & 1); }
NATIVE(nIsNan) { return Value::ofInt(std::isnan(a[0].f)); }
NATIVE(nIsInf) { return Value::ofInt(std::isinf(a[0].f)); }

// Fixed-signature wrappers give Math1 and Math2 nodes a plain function address, which the standard
// library functions themselves may not provide.
double fSqrt(double x) { return std::sqrt(x); }
double fSin(double x) { return std::sin(x); }
double fCos(double x) { return std::cos(x); }
double fTan(double x) { return std::tan(x); }
double fArcTan(double x) { return std::atan(x); }
double fArcTan2(double y, double x) { return std::atan2(y, x); }
double fArcSin(double x) { return std::asin(x); }
double fArcCos(double x) { return std::acos(x); }
double fExp(double x) { return std::exp(x); }
double fLn(double x) { return std::log(x); }
double fLog10(double x) { return std::log10(x); }
double fPower(double x, double y) { return std::pow(x, y); }
double fSqr(double x) { return x * x; }

// The argument is converted to Double, and a constant argument lets the compiler fold the node, so
// Sqrt(4) becomes the constant 2 at compile time.
Expr* math1(Compiler& c, Args& b, double (*fn)(double)) {
  needArgs(c, b, 1, 1);
  auto* m = c.mk<Math1>(b.pos);
  m->fn = fn;
  m->a = c.toFloat(arg(c, b, 0, types::dbl()));
  m->type = types::dbl();
  return m->a->isConst() ? c.fold(m) : m;
}

// Folds only when both arguments are constant.
Expr* math2(Compiler& c, Args& b, double (*fn)(double, double)) {
  needArgs(c, b, 2, 2);
  auto* m = c.mk<Math2>(b.pos);
  m->fn = fn;
  m->a = arg(c, b, 0, types::dbl());
  m->b = arg(c, b, 1, types::dbl());
  m->type = types::dbl();
  return m->a->isConst() && m->b->isConst() ? c.fold(m) : m;
}

// ---- exceptions ------------------------------------------------------------

NATIVE(nRaise) {
  ex.fail(n.pos, int(a[0].i), str(a[1]));
}
// With no active exception, ExceptionType gives erNoError, and ExceptionParam and
// GetExceptionMessage give empty strings.
NATIVE(nExcType) { return Value::ofInt(ex.exc.active ? ex.exc.code : erNoError); }
NATIVE(nExcParam) { return makeString(ex.exc.active ? ex.exc.param : std::string()); }
NATIVE(nExcMessage) { return makeString(ex.exc.active ? exceptionText(ex.exc.code, ex.exc.param) : std::string()); }
NATIVE(nExcToString) { return makeString(exceptionText(int(a[0].i), str(a[1]))); }

// ---- dates and times ---------------------------------------------------------

NATIVE(nEncodeDate) {
  double v = 0;
  if (!encodeDate(int(std::clamp<int64_t>(a[0].i, -1, 10000)), int(std::clamp<int64_t>(a[1].i, -1, 13)),
                  int(std::clamp<int64_t>(a[2].i, -1, 32)), v))
    ex.fail(n.pos, erException, "Invalid argument to date encode");
  return Value::ofFloat(v);
}
NATIVE(nEncodeTime) {
  double v = 0;
  // The time parts get the same treatment, each clamped to -1..1000 before narrowing.
  const auto part = [&](int k) { return int(std::clamp<int64_t>(a[k].i, -1, 1000)); };
  if (!encodeTime(part(0), part(1), part(2), part(3), v)) ex.fail(n.pos, erException, "Invalid argument to time encode");
  return Value::ofFloat(v);
}
NATIVE(nDayOfWeek) { return Value::ofInt(dayOfWeek(a[0].f)); }
NATIVE(nFormatDateTime) { return checkedString(ex, n.pos, formatDateTime(strOf(a[0]), a[1].f)); }
NATIVE(nDateToStr) { return makeString(formatDateTime("ddddd", a[0].f)); }
NATIVE(nTimeToStr) { return makeString(formatDateTime("tt", a[0].f)); }
NATIVE(nNow) {  // aux: 0 date and time, 1 date, 2 time
  // A clock set on the instance takes precedence over the local system time. The time is the
  // fraction of the serial, so 45000.75 gives Date 45000 and Time 0.75.
  const double now = ex.clock ? ex.clock() : localNowSerial();
  if (n.aux == 1) return Value::ofFloat(std::trunc(now));
  if (n.aux == 2) return Value::ofFloat(now - std::trunc(now));
  return Value::ofFloat(now);
}

// DecodeDate and DecodeTime: the parts of a serial into integer variables.
struct DecodeNode final : Expr {
  Expr* serial = nullptr;
  std::vector<Expr*> targets;
  // True selects decodeTime's four parts, false decodeDate's three.
  bool time = false;
  Value eval(Instance& ex) override {
    const double v = serial->evalFloat(ex);
    int64_t parts[4];
    if (time) {
      const TimeParts t = decodeTime(v);
      parts[0] = t.hour, parts[1] = t.minute, parts[2] = t.second, parts[3] = t.msec;
    } else {
      const DateParts d = decodeDate(v);
      parts[0] = d.year, parts[1] = d.month, parts[2] = d.day;
    }
    // Each target gets parts[k] written straight into its integer cell; DecodeDate has three
    // targets, so parts[3] is never set or read.
    for (size_t k = 0; k < targets.size(); ++k) targets[k]->ref(ex).p->i = parts[k];
    return Value();
  }
};

// ---- routines with var parameters ------------------------------------------

struct IncDecNode final : Expr {
  Expr* target = nullptr;
  Expr* delta = nullptr;
  int width = 32;  // 32: Integer wraps, 64: Int64, 8: Char, 0: no wrap
  Value eval(Instance& ex) override {
    int64_t d = delta->evalInt(ex);
    Value* v = target->ref(ex).p;
    // The sum is formed unsigned to avoid signed overflow, then narrowed by width: Integer
    // 2147483647 + 1 wraps to -2147483648, Char 255 + 1 becomes 0, and width 0 (other ordinals) is
    // stored as it is.
    int64_t r = int64_t(uint64_t(v->i) + uint64_t(d));
    v->i = width == 32 ? wrap32(r) : width == 8 ? (r & 255) : r;
    return Value();
  }
};

// dims[0] is this level's length and dims + 1 the lengths below it. A string keeps its content and
// is padded with NUL bytes. An array is limited to 2^26 elements and by heapAllows on its
// estimated byte growth (element change times cells per element times sizeof(Value)), which is
// negative when shrinking.
void setLengthOf(Instance& ex, int pos, Value* slot, const Type* t, const int64_t* dims, size_t nd) {
  int64_t len = dims[0];
  if (len < 0) ex.fail(pos, erOutOfRange, "negative length " + std::to_string(len));
  if (t->kind == TypeKind::String) {
    if (uint64_t(len) > kMaxStringLength) ex.fatal(pos, erOutOfMemory, "Out of memory (string too long)");
    std::string s(strOf(*slot));
    s.resize(size_t(len), '\0');
    *slot = makeString(std::move(s));
    return;
  }
  auto* arr = static_cast<ArrObj*>(slot->o);
  size_t old = arr ? arr->length() : 0;
  int64_t grow = (len - int64_t(old)) * valueCells(t->elem) * int64_t(sizeof(Value));
  if (uint64_t(len) > (uint64_t(1) << 26) || !heapAllows(grow))
    ex.fatal(pos, erOutOfMemory, "Out of memory (array of " + std::to_string(len) + " elements)");
  resizeDynArray(*slot, t->elem, size_t(len));
  // Each element of the resized array gets the next dimension, so SetLength(m, 3, 4) makes three
  // rows of four; with len 0 there is nothing to recurse into.
  if (nd > 1 && len > 0) {
    auto* a = static_cast<ArrObj*>(slot->o);
    for (Value& e : a->elems) setLengthOf(ex, pos, &e, t->elem, dims + 1, nd - 1);
  }
}

struct SetLengthNode final : Expr {
  Expr* target = nullptr;
  std::vector<Expr*> dims;
  Value eval(Instance& ex) override {
    // Eight slots are enough: cSetLength accepts at most eight arguments, the target and up to
    // seven lengths.
    int64_t d[8];
    for (size_t k = 0; k < dims.size(); ++k) d[k] = dims[k]->evalInt(ex);
    setLengthOf(ex, pos, target->ref(ex).p, target->type, d, dims.size());
    return Value();
  }
};

struct DeleteNode final : Expr {
  Expr* target = nullptr;
  Expr* index = nullptr;
  Expr* count = nullptr;
  Value eval(Instance& ex) override {
    // Delete is 1-based; an index outside 1..length or a count of 0 or less leaves the variable as
    // it is, and the count is clipped, so 'abcdef', 2, 100 erases five bytes and leaves 'a'.
    int64_t idx = index->evalInt(ex);
    int64_t cnt = count->evalInt(ex);
    Value* slot = target->ref(ex).p;
    int64_t len = int64_t(strOf(*slot).size());
    if (idx < 1 || idx > len || cnt <= 0) return Value();
    std::string s(strOf(*slot));
    s.erase(size_t(idx - 1), size_t(std::min(cnt, len - idx + 1)));
    *slot = makeString(std::move(s));
    return Value();
  }
};

struct InsertNode final : Expr {
  Expr* source = nullptr;
  Expr* target = nullptr;
  Expr* index = nullptr;
  Value eval(Instance& ex) override {
    // The source is evaluated before the index and the target slot.
    Value src = source->eval(ex);
    int64_t idx = index->evalInt(ex);
    Value* slot = target->ref(ex).p;
    std::string s(strOf(*slot));
    if (s.size() + strOf(src).size() > kMaxStringLength) ex.fatal(pos, erOutOfMemory, "Out of memory (string too long)");
    // The index is clamped to 1..length+1, so a small index inserts at the front and a large one
    // appends: inserting 'X' into 'ab' at 10 gives 'abX'.
    idx = std::clamp<int64_t>(idx, 1, int64_t(s.size()) + 1);
    s.insert(size_t(idx - 1), strOf(src));
    *slot = makeString(std::move(s));
    return Value();
  }
};

struct StrSetNode final : Expr {
  Expr* ch = nullptr;
  Expr* index = nullptr;
  Expr* target = nullptr;
  Value eval(Instance& ex) override {
    // Evaluation and checking of the character, index and target are left to AssignCharAt.
    AssignCharAt(ex, pos, target, index, ch);
    return Value();
  }
};

struct IncludeNode final : Expr {
  Expr* target = nullptr;
  Expr* elem = nullptr;
  bool include = true;
  // Elements must lie in 0..255. An empty set is held as a null object: Exclude on it does
  // nothing, and Include creates a set. A set with more than one holder (rc != 1) is cloned first,
  // so the other holders keep the old contents.
  Value eval(Instance& ex) override {
    int64_t e = elem->evalInt(ex);
    if (e < 0 || e > 255) ex.fail(pos, erOutOfRange, "set element " + std::to_string(e));
    Value* slot = target->ref(ex).p;
    if (!slot->o) {
      if (!include) return Value();
      *slot = Value::adopt(new SetObj());
    } else if (slot->o->rc != 1) {
      *slot = Value::adopt(cloneObj(slot->o));
    }
    auto* s = static_cast<SetObj*>(slot->o);
    if (include)
      s->add(e);
    else
      s->remove(e);
    return Value();
  }
};

// A string character reached by indexing (IndexStr) is refused even though it is an lvalue; the
// variable must also be writable.
Expr* varArg(Compiler& c, Args& b, size_t k) {
  Expr* e = b.args[k];
  c.requireValue(e, b.argPos[k]);
  if (!e->isLvalue() || dynamic_cast<IndexStr*>(e)) c.error(b.argPos[k], "Variable expected");
  c.requireWritable(e, b.argPos[k]);
  return e;
}

// ---- compile functions ------------------------------------------------------

Expr* cLength(Compiler& c, Args& b) {
  needArgs(c, b, 1, 1);
  Expr* e = valueArg(c, b, 0);
  const Type* t = e->type;
  if (t->kind == TypeKind::String) return c.makeNative(nLenStr, types::integer(), {e}, b.pos, true);
  if (t->kind == TypeKind::Char) return c.constInt(1, types::integer(), b.pos);
  if (t->kind == TypeKind::DynArray) return c.makeNative(nLenArr, types::integer(), {e}, b.pos, true);
  if (t->kind == TypeKind::StaticArray) return c.constInt(t->hi - t->lo + 1, types::integer(), b.pos);
  c.error(b.argPos[0], "String or array expected");
}

// Checks that the argument is an array, then leaves the rest to cLength.
Expr* cGetArrayLength(Compiler& c, Args& b) {
  needArgs(c, b, 1, 1);
  if (!valueArg(c, b, 0)->type->isArray()) c.error(b.argPos[0], "Array expected");
  return cLength(c, b);
}

// Ordinal types and static arrays give compile-time constants; an Integer-kind bound is typed as
// plain Integer, while enums and chars keep their own type. A dynamic array has Low 0 and High
// length - 1 at run time, and a string has Low 1 and High its length.
Expr* cHighLow(Compiler& c, Args& b, bool high) {
  needArgs(c, b, 1, 1);
  Expr* e = b.args[0];
  const Type* t = e->type;
  if (t->isOrdinal())
    return c.constInt(high ? t->ordHigh() : t->ordLow(), t->kind == TypeKind::Integer ? types::integer() : t, b.pos);
  if (t->kind == TypeKind::StaticArray) {
    const Type* it = t->indexType->isInteger() ? types::integer() : t->indexType;
    return c.constInt(high ? t->hi : t->lo, it, b.pos);
  }
  if (e->isTypeRef()) c.error(b.argPos[0], "Ordinal or array type expected");
  if (t->kind == TypeKind::DynArray)
    return high ? c.makeNative(nHighArr, types::integer(), {e}, b.pos, true) : c.constInt(0, types::integer(), b.pos);
  if (t->kind == TypeKind::String)
    return high ? c.makeNative(nLenStr, types::integer(), {e}, b.pos, true) : c.constInt(1, types::integer(), b.pos);
  c.error(b.argPos[0], "Ordinal, array or string expected");
}

// The size is a compile-time constant from sizeOfType; a Void argument is an error.
Expr* cSizeOf(Compiler& c, Args& b) {
  needArgs(c, b, 1, 1);
  if (b.args[0]->type->kind == TypeKind::Void) c.error(b.argPos[0], "Type or variable expected");
  return c.constInt(sizeOfType(b.args[0]->type), types::integer(), b.pos);
}

// A dynamic array takes one to three arguments, with a 0-based index, and its copy is built as not
// pure because each call returns a new array; a string needs two or three, with the count
// optional.
Expr* cCopy(Compiler& c, Args& b) {
  needArgs(c, b, 1, 3);
  Expr* e = valueArg(c, b, 0);
  if (e->type->kind == TypeKind::DynArray) {
    std::vector<Expr*> args{e};
    for (size_t k = 1; k < b.args.size(); ++k) args.push_back(arg(c, b, k, types::int64()));
    return c.makeNative(nCopyArr, e->type, std::move(args), b.pos, false);
  }
  needArgs(c, b, 2, 3);
  return simple(c, b, nCopyStr, types::string(), {types::string(), types::int64(), types::int64()}, true, 2);
}

// Dec builds its delta as 0 - d, and the delta defaults to 1; the wrap width is chosen from the
// target's kind, as described at IncDecNode.
Expr* cInc(Compiler& c, Args& b, bool inc) {
  needArgs(c, b, 1, 2);
  Expr* target = varArg(c, b, 0);
  if (!target->type->isOrdinal()) c.error(b.argPos[0], "Ordinal variable expected");
  Expr* d = b.args.size() > 1 ? arg(c, b, 1, types::int64()) : c.constInt(1, types::int64(), b.pos);
 if (!inc) {
    d = c.binary(Tok::Minus, c.constInt(0, types::int64(), b.pos), d, b.pos);
  }
  auto* n = c.mk<IncDecNode>(b.pos);
  n->target = target;
  n->delta = d;
  n->type = types::voidT();
  TypeKind k = target->type->kind;
  n->width = k == TypeKind::Integer ? 32 : k == TypeKind::Int64 ? 64 : k == TypeKind::Char ? 8 : 0;
  return n;
}

// Each length after the first argument goes one level down the type: a string takes one length, a
// dynamic array one per level of nesting, so array of array of Integer accepts two and reports a
// third as too many dimensions.
Expr* cSetLength(Compiler& c, Args& b) {
  needArgs(c, b, 2, 8);
  Expr* target = varArg(c, b, 0);
  const Type* t = target->type;
  if (t->kind != TypeKind::DynArray && t->kind != TypeKind::String)
    c.error(b.argPos[0], "Dynamic array or string expected");
  auto* n = c.mk<SetLengthNode>(b.pos);
  n->target = target;
  n->type = types::voidT();
  const Type* level = t;
  for (size_t k = 1; k < b.args.size(); ++k) {
    if (level->kind != TypeKind::DynArray && !(k == 1 && level->kind == TypeKind::String))
      c.error(b.argPos[k], "Too many dimensions for " + t->displayName());
    n->dims.push_back(arg(c, b, k, types::int64()));
    level = level->elem;
  }
  return n;
}

// SetArrayLength takes a dynamic array and exactly one length.
Expr* cSetArrayLength(Compiler& c, Args& b) {
  needArgs(c, b, 2, 2);
  if (b.args[0]->type->kind != TypeKind::DynArray) c.error(b.argPos[0], "Dynamic array expected");
  return cSetLength(c, b);
}

// Delete(var s, index, count) works on a string variable only.
Expr* cDelete(Compiler& c, Args& b) {
  needArgs(c, b, 3, 3);
  auto* n = c.mk<DeleteNode>(b.pos);
  n->target = varArg(c, b, 0);
  if (n->target->type->kind != TypeKind::String) c.error(b.argPos[0], "String variable expected");
  n->index = arg(c, b, 1, types::int64());
  n->count = arg(c, b, 2, types::int64());
  n->type = types::voidT();
  return n;
}

// Insert(source, var s, index): the source is any expression that converts to String.
Expr* cInsert(Compiler& c, Args& b) {
  needArgs(c, b, 3, 3);
  auto* n = c.mk<InsertNode>(b.pos);
  n->source = arg(c, b, 0, types::string());
  n->target = varArg(c, b, 1);
  if (n->target->type->kind != TypeKind::String) c.error(b.argPos[1], "String variable expected");
  n->index = arg(c, b, 2, types::int64());
  n->type = types::voidT();
  return n;
}

// StrSet takes the character first and the string variable last.
Expr* cStrSet(Compiler& c, Args& b) {
  needArgs(c, b, 3, 3);
  auto* n = c.mk<StrSetNode>(b.pos);
  n->ch = arg(c, b, 0, types::chr());
  n->index = arg(c, b, 1, types::int64());
  n->target = varArg(c, b, 2);
  if (n->target->type->kind != TypeKind::String) c.error(b.argPos[2], "String variable expected");
  n->type = types::voidT();
  return n;
}

// The element is converted to the set's element type, so its value is checked against that type at
// compile time.
Expr* cInclude(Compiler& c, Args& b, bool include) {
  needArgs(c, b, 2, 2);
  auto* n = c.mk<IncludeNode>(b.pos);
  n->target = varArg(c, b, 0);
  if (n->target->type->kind != TypeKind::Set) c.error(b.argPos[0], "Set variable expected");
  n->elem = arg(c, b, 1, n->target->type->elem);
  n->include = include;
  n->type = types::voidT();
  return n;
}

// An Int64 passes through unchanged; any other ordinal keeps its value but is retyped as Integer,
// and a constant is folded.
Expr* cOrd(Compiler& c, Args& b) {
  needArgs(c, b, 1, 1);
  Expr* e = valueArg(c, b, 0);
  if (!e->type->isOrdinal()) c.error(b.argPos[0], "Ordinal value expected");
  if (e->type->kind == TypeKind::Int64) return e;
  auto* n = c.mk<UnInt<UnOp::Retype>>(b.pos);
  n->a = e;
  n->type = types::integer();
  return e->isConst() ? c.fold(n) : n;
}

// Only the low eight bits are kept: Chr(321) gives 321 and 255 = 65.
Expr* cChr(Compiler& c, Args& b) {
  needArgs(c, b, 1, 1);
  Expr* e = arg(c, b, 0, types::int64());
  Expr* n = c.binary(Tok::KwAnd, e, c.constInt(255, types::int64(), b.pos), b.pos);
  auto* r = c.mk<UnInt<UnOp::Retype>>(b.pos);
  r->a = n;
  r->type = types::chr();
  return n->isConst() ? c.fold(r) : r;
}

// The step is computed in Int64, then returned in the argument's kind: Integer for integers other
// than Int64, and a cast back for other ordinals, so Succ('a') gives 98 cast to Char, 'b'.
Expr* cSuccPred(Compiler& c, Args& b, bool succ) {
  needArgs(c, b, 1, 1);
  Expr* e = valueArg(c, b, 0);
  if (!e->type->isOrdinal()) c.error(b.argPos[0], "Ordinal value expected");
  Expr* sum = c.binary(succ ? Tok::Plus : Tok::Minus, c.castTo(types::int64(), e, b.pos),
                       c.constInt(1, types::int64(), b.pos), b.pos);
  if (e->type->isInteger()) return e->type->kind == TypeKind::Int64 ? sum : c.coerce(sum, types::integer(), b.pos);
  return c.castTo(e->type, sum, b.pos);
}

// The last argument, wide, reaches nAbsInt as aux and turns off its 32-bit wrap.
Expr* cAbs(Compiler& c, Args& b) {
  needArgs(c, b, 1, 1);
  Expr* e = valueArg(c, b, 0);
  if (e->type->isFloat()) return c.makeNative(nAbsFloat, types::dbl(), {e}, b.pos, true);
  if (!e->type->isInteger()) c.error(b.argPos[0], "Number expected");
  bool wide = e->type->kind == TypeKind::Int64;
  return c.makeNative(nAbsInt, wide ? types::int64() : types::integer(), {e}, b.pos, true, wide);
}

Expr* cSqr(Compiler& c, Args& b) {
  needArgs(c, b, 1, 1);
  Expr* e = valueArg(c, b, 0);
  // Integers use nSqrInt with the same wide flag; every other value is squared as a Double.
  if (e->type->isInteger()) {
    bool wide = e->type->kind == TypeKind::Int64;
    return c.makeNative(nSqrInt, wide ? types::int64() : types::integer(), {e}, b.pos, true, wide);
  }
  return math1(c, b, fSqr);
}

// An Int64 on either side widens the integer result; if either side is a float, both are converted
// to Double.
Expr* cMinMax(Compiler& c, Args& b, bool max) {
  needArgs(c, b, 2, 2);
  Expr* x = valueArg(c, b, 0);
  Expr* y = valueArg(c, b, 1);
  if (!x->type->isNumeric() || !y->type->isNumeric()) c.error(b.pos, "Numbers expected");
  if (x->type->isInteger() && y->type->isInteger()) {
    bool wide = x->type->kind == TypeKind::Int64 || y->type->kind == TypeKind::Int64;
    return c.makeNative(nMinMaxInt, wide ? types::int64() : types::integer(), {x, y}, b.pos, true, max);
  }
  return c.makeNative(nMinMaxFloat, types::dbl(), {c.toFloat(x), c.toFloat(y)}, b.pos, true, max);
}

Expr* cIntToStr(Compiler& c, Args& b) { return simple(c, b, nIntToStr, types::string(), {types::int64()}); }

// At most 30 items, so two bits each fit in the 60 low bits of aux. Enums count as Int,
// string-like values are converted to String, Boolean is kind 3, and ranges are refused.
Expr* cFormat(Compiler& c, Args& b) {
  needArgs(c, b, 2, 2);
  std::vector<Expr*> args{arg(c, b, 0, types::string())};
  auto* list = dynamic_cast<ListLit*>(b.args[1]);
  if (!list) c.error(b.argPos[1], "Argument list [ ... ] expected");
  if (list->items.size() > 30) c.error(b.argPos[1], "Too many Format arguments");
  int64_t kinds = 0;
  for (size_t k = 0; k < list->items.size(); ++k) {
    Expr* e = list->items[k].first;
    if (list->items[k].second) c.error(list->items[k].second->pos, "Ranges are not allowed here");
    c.requireValue(e, e->pos);
    int kind;
    if (e->type->isInteger() || e->type->kind == TypeKind::Enum) {
      kind = 0;
    } else if (e->type->isFloat()) {
      kind = 1;
    } else if (e->type->isStringLike()) {
      kind = 2;
      e = c.toStr(e);
    } else if (e->type->kind == TypeKind::Boolean) {
      kind = 3;
    } else {
      c.error(e->pos, "Format cannot show a value of type " + e->type->displayName());
    }
    kinds |= int64_t(kind) << (2 * k);
    args.push_back(e);
  }
  return c.makeNative(nFormat, types::string(), std::move(args), b.pos, true, kinds);
}

// An integer code is passed as it is; any other value must convert to the TIFException enum.
Expr* cRaise(Compiler& c, Args& b) {
  needArgs(c, b, 2, 2);
  Expr* code = b.args[0];
  c.requireValue(code, b.argPos[0]);
  if (!code->type->isInteger()) code = arg(c, b, 0, c.tifException);
  return makeRaise(c, code, arg(c, b, 1, types::string()), b.pos);
}

Expr* cExcToString(Compiler& c, Args& b) {
  needArgs(c, b, 2, 2);
  Expr* code = b.args[0];
  c.requireValue(code, b.argPos[0]);
  if (!code->type->isInteger()) code = arg(c, b, 0, c.tifException);
  return c.makeNative(nExcToString, types::string(), {code, arg(c, b, 1, types::string())}, b.pos, true);
}

// wide 0 gives Integer, 1 gives Int64, and the default is converted to that same type.
Expr* cStrToIntDef(Compiler& c, Args& b, int64_t wide) {
  needArgs(c, b, 2, 2);
  const Type* t = wide ? types::int64() : types::integer();
  return c.makeNative(nStrToInt, t, {arg(c, b, 0, types::string()), arg(c, b, 1, t)}, b.pos, true, wide);
}

// aux is 1 for an Int64 argument, which turns off the 32-bit mask in nIntToHex.
Expr* cIntToHex(Compiler& c, Args& b) {
  needArgs(c, b, 1, 2);
  Expr* v = valueArg(c, b, 0);
  if (!v->type->isInteger()) c.error(b.argPos[0], "Integer expected");
  std::vector<Expr*> args{v};
  if (b.args.size() > 1) args.push_back(arg(c, b, 1, types::int64()));
  return c.makeNative(nIntToHex, types::string(), std::move(args), b.pos, true, v->type->kind == TypeKind::Int64);
}

Expr* cRepeat(Compiler& c, Args& b) {
  needArgs(c, b, 2, 2);
  return simple(c, b, nRepeat, types::string(), {types::string(), types::int64()});
}

Expr* cPad(Compiler& c, Args& b, int64_t kind) {
  needArgs(c, b, 2, 2);
  return c.makeNative(nPad, types::string(), {arg(c, b, 0, types::string()), arg(c, b, 1, types::int64())}, b.pos,
                      true, kind);
}

Expr* cPi(Compiler& c, Args& b) {
  needArgs(c, b, 0, 0);
  return c.constFloat(3.14159265358979323846, b.pos);
}

// The serial comes first, then three targets for a date or four for a time, each an integer
// variable whose range covers at least 0..9999.
Expr* cDecode(Compiler& c, Args& b, bool time) {
  const size_t parts = time ? 4 : 3;
  needArgs(c, b, parts + 1, parts + 1);
  auto* n = c.mk<DecodeNode>(b.pos);
  n->serial = c.toFloat(arg(c, b, 0, types::dbl()));
  n->time = time;
  for (size_t k = 1; k <= parts; ++k) {
    Expr* t = varArg(c, b, k);
    // Every part fits a Word, the type these parameters have.
    if (!t->type->isInteger() || t->type->ordLow() > 0 || t->type->ordHigh() < 9999)
      c.error(b.argPos[k], "Word variable expected");
    n->targets.push_back(t);
  }
  n->type = types::voidT();
  return n;
}

// Built as not pure because each call reads the clock; kind picks date and time, date only or time
// only.
Expr* cNow(Compiler& c, Args& b, int64_t kind) {
  needArgs(c, b, 0, 0);
  return c.makeNative(nNow, types::dbl(), {}, b.pos, false, kind);
}

const Type* S() { return types::string(); }
const Type* I() { return types::int64(); }
const Type* D() { return types::dbl(); }
const Type* B() { return types::boolean(); }

}  // namespace

// Builds the run-time call to nRaise with the code and message, as a native that is not pure and
// has no result.
Expr* makeRaise(Compiler& c, Expr* code, Expr* message, int pos) {
  return c.makeNative(nRaise, types::voidT(), {code, message}, pos, false);
}

// The table is built on the first call and kept. Each entry has a name, its compile function and a
// flag that is true exactly for the entries whose node has no result.
const std::vector<BuiltinDef>& builtinTable() {
  static const std::vector<BuiltinDef> table = {
      {"Length", cLength, false},
      {"GetArrayLength", cGetArrayLength, false},
      {"SetLength", cSetLength, true},
      {"SetArrayLength", cSetArrayLength, true},
      {"High", [](Compiler& c, Args& b) { return cHighLow(c, b, true); }, false},
      {"Low", [](Compiler& c, Args& b) { return cHighLow(c, b, false); }, false},
      {"SizeOf", cSizeOf, false},
      {"Copy", cCopy, false},
      {"Pos", [](Compiler& c, Args& b) { return simple(c, b, nPos, types::integer(), {S(), S(), I()}, true, 2); }, false},
      {"Delete", cDelete, true},
      {"Insert", cInsert, true},
      {"UpperCase", [](Compiler& c, Args& b) { return simple(c, b, nUpper, S(), {S()}); }, false},
      {"LowerCase", [](Compiler& c, Args& b) { return simple(c, b, nLower, S(), {S()}); }, false},
      {"AnsiUpperCase", [](Compiler& c, Args& b) { return simple(c, b, nAnsiUpper, S(), {S()}); }, false},
      {"AnsiLowerCase", [](Compiler& c, Args& b) { return simple(c, b, nAnsiLower, S(), {S()}); }, false},
      {"Trim", [](Compiler& c, Args& b) { return simple(c, b, nTrim, S(), {S()}); }, false},
      {"TrimLeft", [](Compiler& c, Args& b) { return simple(c, b, nTrimLeft, S(), {S()}); }, false},
      {"TrimRight", [](Compiler& c, Args& b) { return simple(c, b, nTrimRight, S(), {S()}); }, false},
      {"StringOfChar", cRepeat, false},
      {"Replicate", cRepeat, false},
      {"StrGet", [](Compiler& c, Args& b) { return simple(c, b, nStrGet, types::chr(), {S(), I()}, false); }, false},
      {"StrSet", cStrSet, true},
      {"PadL", [](Compiler& c, Args& b) { return cPad(c, b, 0); }, false},
      {"PadR", [](Compiler& c, Args& b) { return cPad(c, b, 1); }, false},
      {"PadZ", [](Compiler& c, Args& b) { return cPad(c, b, 2); }, false},
      {"IntToStr", cIntToStr, false},
      {"Int64ToStr", cIntToStr, false},
      {"FloatToStr", [](Compiler& c, Args& b) { return simple(c, b, nFloatToStr, S(), {D()}); }, false},
      {"FormatFloat", [](Compiler& c, Args& b) { return simple(c, b, nFormatFloat, S(), {S(), D()}); }, false},
      {"Format", cFormat, false},
      {"StrToInt", [](Compiler& c, Args& b) { return simple(c, b, nStrToInt, types::integer(), {S()}, false); }, false},
      {"StrToIntDef", [](Compiler& c, Args& b) { return cStrToIntDef(c, b, 0); }, false},
      {"StrToInt64",
       [](Compiler& c, Args& b) {
         // StrToInt64 takes no default, and aux 1 skips the 32-bit range check in nStrToInt.
         needArgs(c, b, 1, 1);
         return c.makeNative(nStrToInt, types::int64(), {arg(c, b, 0, S())}, b.pos, false, 1);
       },
       false},
      {"StrToInt64Def", [](Compiler& c, Args& b) { return cStrToIntDef(c, b, 1); }, false},
      {"StrToFloat", [](Compiler& c, Args& b) { return simple(c, b, nStrToFloat, D(), {S()}, false); }, false},
      {"StrToFloatDef", [](Compiler& c, Args& b) { return simple(c, b, nStrToFloat, D(), {S(), D()}); }, false},
      {"IntToHex", cIntToHex, false},
      {"CompareText", [](Compiler& c, Args& b) { return simple(c, b, nCompareText, types::integer(), {S(), S()}); }, false},
      {"CompareStr", [](Compiler& c, Args& b) { return simple(c, b, nCompareStr, types::integer(), {S(), S()}); }, false},
      {"SameText", [](Compiler& c, Args& b) { return simple(c, b, nSameText, B(), {S(), S()}); }, false},
      {"QuotedStr", [](Compiler& c, Args& b) { return simple(c, b, nQuotedStr, S(), {S()}); }, false},
      {"BoolToStr", [](Compiler& c, Args& b) { return simple(c, b, nBoolToStr, S(), {B(), B()}, true, 1); }, false},
      {"Ord", cOrd, false},
      {"Chr", cChr, false},
      {"Succ", [](Compiler& c, Args& b) { return cSuccPred(c, b, true); }, false},
      {"Pred", [](Compiler& c, Args& b) { return cSuccPred(c, b, false); }, false},
      {"Odd", [](Compiler& c, Args& b) { return simple(c, b, nOdd, B(), {I()}); }, false},
      {"Inc", [](Compiler& c, Args& b) { return cInc(c, b, true); }, true},
      {"Dec", [](Compiler& c, Args& b) { return cInc(c, b, false); }, true},
      {"Include", [](Compiler& c, Args& b) { return cInclude(c, b, true); }, true},
      {"Exclude", [](Compiler& c, Args& b) { return cInclude(c, b, false); }, true},
      {"Abs", cAbs, false},
      {"Int", [](Compiler& c, Args& b) { return simple(c, b, nIntPart, D(), {D()}); }, false},
      {"Frac", [](Compiler& c, Args& b) { return simple(c, b, nFrac, D(), {D()}); }, false},
      {"Round", [](Compiler& c, Args& b) { return simple(c, b, nRound, types::int64(), {D()}); }, false},
      {"Trunc", [](Compiler& c, Args& b) { return simple(c, b, nTrunc, types::int64(), {D()}); }, false},
      {"Ceil", [](Compiler& c, Args& b) { return simple(c, b, nCeil, types::int64(), {D()}); }, false},
      {"Floor", [](Compiler& c, Args& b) { return simple(c, b, nFloor, types::int64(), {D()}); }, false},
      {"Sqrt", [](Compiler& c, Args& b) { return math1(c, b, fSqrt); }, false},
      {"Sqr", cSqr, false},
      {"Sin", [](Compiler& c, Args& b) { return math1(c, b, fSin); }, false},
      {"Cos", [](Compiler& c, Args& b) { return math1(c, b, fCos); }, false},
      {"Tan", [](Compiler& c, Args& b) { return math1(c, b, fTan); }, false},
      {"ArcTan", [](Compiler& c, Args& b) { return math1(c, b, fArcTan); }, false},
      {"ArcSin", [](Compiler& c, Args& b) { return math1(c, b, fArcSin); }, false},
      {"ArcCos", [](Compiler& c, Args& b) { return math1(c, b, fArcCos); }, false},
      {"ArcTan2", [](Compiler& c, Args& b) { return math2(c, b, fArcTan2); }, false},
      {"Exp", [](Compiler& c, Args& b) { return math1(c, b, fExp); }, false},
      {"Ln", [](Compiler& c, Args& b) { return math1(c, b, fLn); }, false},
      {"Log10", [](Compiler& c, Args& b) { return math1(c, b, fLog10); }, false},
      {"Power", [](Compiler& c, Args& b) { return math2(c, b, fPower); }, false},
      {"Pi", cPi, false},
      {"Min", [](Compiler& c, Args& b) { return cMinMax(c, b, false); }, false},
      {"Max", [](Compiler& c, Args& b) { return cMinMax(c, b, true); }, false},
      {"IsNan", [](Compiler& c, Args& b) { return simple(c, b, nIsNan, B(), {D()}); }, false},
      {"IsInfinite", [](Compiler& c, Args& b) { return simple(c, b, nIsInf, B(), {D()}); }, false},
      {"RaiseException", cRaise, true},
      {"ExceptionType",
       [](Compiler& c, Args& b) { return simple(c, b, nExcType, c.tifException, {}, false); }, false},
      {"ExceptionParam", [](Compiler& c, Args& b) { return simple(c, b, nExcParam, S(), {}, false); }, false},
      {"GetExceptionMessage", [](Compiler& c, Args& b) { return simple(c, b, nExcMessage, S(), {}, false); }, false},
      {"ExceptionToString", cExcToString, false},
      {"EncodeDate", [](Compiler& c, Args& b) { return simple(c, b, nEncodeDate, D(), {I(), I(), I()}); }, false},
      {"EncodeTime", [](Compiler& c, Args& b) { return simple(c, b, nEncodeTime, D(), {I(), I(), I(), I()}); }, false},
      {"DecodeDate", [](Compiler& c, Args& b) { return cDecode(c, b, false); }, true},
      {"DecodeTime", [](Compiler& c, Args& b) { return cDecode(c, b, true); }, true},
      {"DayOfWeek", [](Compiler& c, Args& b) { return simple(c, b, nDayOfWeek, types::integer(), {D()}); }, false},
      {"FormatDateTime", [](Compiler& c, Args& b) { return simple(c, b, nFormatDateTime, S(), {S(), D()}); }, false},
      {"DateToStr", [](Compiler& c, Args& b) { return simple(c, b, nDateToStr, S(), {D()}); }, false},
      {"TimeToStr", [](Compiler& c, Args& b) { return simple(c, b, nTimeToStr, S(), {D()}); }, false},
      {"Now", [](Compiler& c, Args& b) { return cNow(c, b, 0); }, false},
      {"Date", [](Compiler& c, Args& b) { return cNow(c, b, 1); }, false},
      {"Time", [](Compiler& c, Args& b) { return cNow(c, b, 2); }, false},
  };
  return table;
}

// Builds the TIFException enum over 0..erCount-1, one constant per error code, each keyed in the
// builtin scope by its lower-case name; c.tifException is set here, and cRaise, cExcToString and
// ExceptionType read it, so this must run before they compile.
void registerBuiltinConstants(Compiler& c) {
  Type* t = c.newType(TypeKind::Enum);
  t->name = "TIFException";
  t->lo = 0;
  t->hi = erCount - 1;
  for (int k = 0; k < erCount; ++k) {
    t->enumNames.push_back(errCodeName(k));
    Symbol* s = c.newSymbol(SymKind::Const, errCodeName(k));
    s->type = t;
    s->value = Value::ofInt(k);
    c.builtinScope().map[lowerAscii(errCodeName(k))] = s;
  }
  Symbol* ts = c.newSymbol(SymKind::Type, "TIFException");
  ts->type = t;
  c.builtinScope().map["tifexception"] = ts;
  c.tifException = t;
}

}  // namespace pascalscript
