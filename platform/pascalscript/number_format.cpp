/*
 * Converts doubles to text and text to numbers for the script library. Each formatter first turns
 * a magnitude into a Decimal (a digit string plus the position of its decimal point) with
 * toDecimal. It then rounds it with roundTo and slices it with intPart and fracPart.
 * floatToStrPrec picks fixed or E notation. formatFloat splits a pattern into ';' sections,
 * measures one with analyze and lets renderSection walk its characters. formatString expands '%'
 * directives, and parseFloat and parseInt64 accept whole strings only.
 */
#include "pascalscript/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pascalscript {

namespace {

// |value| = 0.<digits> * 10^point, i.e. `point` digits stand before the decimal point.
struct Decimal {
  // Significant digits only, without a sign or point; 123.45 is "12345".
  std::string digits;
  // 123.45 gives point 3, and 0.0012 gives digits "12" with point -2.
  int point = 0;
  bool zero() const noexcept { return digits.find_first_not_of('0') == std::string::npos; }
};

// Expects a non-negative finite a and sig >= 1. Example: 1234.5 with sig 3 prints "1.23e+03",
// which gives digits "123" and point 4.
Decimal toDecimal(double a, int sig) {
  Decimal d;
  // Zero is stored as "0" with point 1 so that intPart and fracPart see a single digit.
  if (a == 0.0) {
    d.digits.assign(1, '0');
    d.point = 1;
    return d;
  }
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, sig - 1);
  std::string_view s(buf, size_t(r.ptr - buf));
  size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c != '.') d.digits += c;
  // atoi takes the signed exponent text such as "+03" or "-07".
  int exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
  // Scientific output has one digit before its point, so point is the exponent plus one.
  d.point = exp10 + 1;
  return d;
}

// Keeps at least one digit; point is unchanged, so the value is the same.
void stripTrailingZeros(Decimal& d) {
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
}

// Rounds half away from zero to `decimals` digits after the point.
void roundTo(Decimal& d, int decimals) {
  // n is the number of digits kept. Example: "12345" with point 3 and decimals 1 gives n 4; digit
  // '5' rounds up to "1235", which is 123.5.
  int n = d.point + decimals;
  // The first digit lies beyond the next place after the last kept one, so the value rounds to
  // zero.
  if (n < 0) {
    d.digits.assign(1, '0');
    d.point = 1;
    return;
  }
  // Fewer digits than places: the value is already exact.
  if (size_t(n) >= d.digits.size()) return;
  bool up = d.digits[size_t(n)] >= '5';
  d.digits.resize(size_t(n));
  // Carry through nines. Example: "9995" with point 1 and decimals 2 becomes "000", then "1000"
  // with point 2, which is 10.00.
  if (up) {
    int k = n - 1;
    while (k >= 0 && d.digits[size_t(k)] == '9') {
      d.digits[size_t(k)] = '0';
      --k;
    }
    if (k < 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.point += 1;
    } else {
      ++d.digits[size_t(k)];
    }
  }
  // Reached when n is 0 and the dropped digit was below '5', as with 0.4 rounded to 0 places.
  if (d.digits.empty()) {
    d.digits.assign(1, '0');
    d.point = 1;
  }
}

// Pads with zeros when point passes the last digit ("12" with point 4 gives "1200") and strips
// leading zeros, so values below 1 give an empty string.
std::string intPart(const Decimal& d) {
  std::string s;
  for (int k = 0; k < d.point; ++k) s += size_t(k) < d.digits.size() ? d.digits[size_t(k)] : '0';
  size_t nz = s.find_first_not_of('0');
  return nz == std::string::npos ? std::string() : s.substr(nz);
}

// Takes `decimals` digits after the point and fills with '0' where the index is negative or past
// the end. Example: "12" with point -2 and decimals 4 gives "0012".
std::string fracPart(const Decimal& d, int decimals) {
  std::string s;
  for (int k = 0; k < decimals; ++k) {
    int idx = d.point + k;
    s += idx >= 0 && size_t(idx) < d.digits.size() ? d.digits[size_t(idx)] : '0';
  }
  return s;
}

// Callers pass only non-finite values.
std::string specialText(double v) {
  if (std::isnan(v)) return "NAN";
  return v > 0 ? "INF" : "-INF";
}

// A comma follows each digit whose count of remaining digits is a positive multiple of 3:
// "1234567" becomes "1,234,567".
std::string groupThousands(const std::string& digits) {
  std::string out;
  size_t n = digits.size();
  for (size_t k = 0; k < n; ++k) {
    out += digits[k];
    size_t left = n - 1 - k;
    if (left > 0 && left % 3 == 0) out += ',';
  }
  return out;
}

// ---- FormatFloat ----------------------------------------------------------

std::vector<std::string> splitSections(std::string_view fmt) {
  // Starts with one section; each ';' outside quotes opens another, so "0;;" gives three sections
  // and two of them are empty. Quote characters stay in the section text.
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : fmt) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

struct SectionInfo {
  int intPlaces = 0;    // 0/# before the decimal point
  int minInt = 0;       // digits forced by 0 before the point
  int decPlaces = 0;    // 0/# after the point
  int minDec = 0;       // digits forced by 0 after the point
  bool point = false;
  bool thousands = false;
  bool scientific = false;
  bool anyPlaceholder = false;
};

// Digits of the exponent are not counted as placeholders, because everything after the scientific
// marker is skipped. Example: "#0.0#" gives intPlaces 2, minInt 1, decPlaces 2 and minDec 1.
SectionInfo analyze(const std::string& f) {
  SectionInfo si;
  int firstZero = -1;
  char quote = 0;
  for (size_t k = 0; k < f.size(); ++k) {
    char c = f[k];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (si.scientific) {
      continue;
    } else if (c == '0' || c == '#') {
      si.anyPlaceholder = true;
      if (si.point) {
        ++si.decPlaces;
        if (c == '0') si.minDec = si.decPlaces;
      } else {
        // firstZero is the index of the first integer '0'; that placeholder and every one after it
        // must show a digit.
        if (c == '0' && firstZero < 0) firstZero = si.intPlaces;
        ++si.intPlaces;
      }
    } else if (c == '.') {
      si.point = true;
    } else if (c == ',') {
      if (!si.point) si.thousands = true;
    } else if ((c == 'E' || c == 'e') && k + 1 < f.size() && (f[k + 1] == '+' || f[k + 1] == '-')) {
      si.scientific = true;
    }
  }
  // minInt is the count of integer placeholders from that '0' up to the point.
  if (firstZero >= 0) si.minInt = si.intPlaces - firstZero;
  return si;
}

// Renders |v| with one section; v is already the magnitude, neg adds a '-'.
std::string renderSection(const std::string& f, const SectionInfo& si, Decimal d, bool neg) {
  std::string intStr, fracStr, expStr;
  int expValue = 0;
  if (si.scientific) {
    // Example: 12345 with "0.00E+00" has lead 1, shift 4 and point 1. Rounding to 2 places gives
    // "123", so the result is "1.23E+04".
    int lead = std::max(si.intPlaces, 1);
    if (!d.zero()) {
      int shift = d.point - lead;  // exponent so that `lead` digits precede the point
      expValue = shift;
      d.point = lead;
      roundTo(d, si.decPlaces);
      // For 9.99 with "0.0E+0", rounding gives "100" with point 2. Point goes back to 1 and the
      // exponent rises by one.
      if (d.point > lead) {  // rounding carried into a new digit
        d.point = lead;
        expValue += 1;
      }
    } else {
      roundTo(d, si.decPlaces);
    }
  } else {
    roundTo(d, si.decPlaces);
  }
  intStr = intPart(d);
  fracStr = fracPart(d, si.decPlaces);
  while (int(fracStr.size()) > si.minDec && !fracStr.empty() && fracStr.back() == '0') fracStr.pop_back();
  // Pads the integer digits so that each '0' placeholder has a digit to show.
  if (int(intStr.size()) < si.minInt) intStr.insert(0, size_t(si.minInt) - intStr.size(), '0');

  std::string out;
  if (neg) out += '-';
  int intIndex = 0;
  int fracIndex = 0;
  bool inFrac = false;
  char quote = 0;
  // Placeholders are numbered left to right, and pos is the place each one stands for. Example:
  // "#,##0" with 1234567 has intPlaces 4. The first call emits "1,234," for places 6 to 3; the
  // other calls emit 5, 6 and 7.
  auto emitIntDigit = [&](int placeIndex) {
    // digit position counted from the point (0 = units)
    int pos = si.intPlaces - 1 - placeIndex;
    int n = int(intStr.size());
    auto emitAt = [&](int p) {
      out += intStr[size_t(n - 1 - p)];
      if (si.thousands && p > 0 && p % 3 == 0) out += ',';
    };
    if (placeIndex == 0)
      for (int p = n - 1; p > pos; --p) emitAt(p);  // digits beyond the placeholders
    // pos >= n is a leading '#' with no digit there, so it emits nothing.
    if (pos < n) emitAt(pos);
  };
  for (size_t k = 0; k < f.size(); ++k) {
    char c = f[k];
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if ((c == '0' || c == '#') && !inFrac) {
      emitIntDigit(intIndex++);
    } else if ((c == '0' || c == '#') && inFrac) {
      // Positions past the trimmed fraction emit nothing.
      if (fracIndex < int(fracStr.size())) out += fracStr[size_t(fracIndex)];
      ++fracIndex;
    } else if (c == '.') {
      // With no integer placeholders (".00") a nonzero integer part is written just before the
      // point: 12.5 gives "12.50".
      if (!inFrac && intIndex == 0 && si.intPlaces == 0 && !intStr.empty()) out += intStr;
      inFrac = true;
      // The point appears only if some fractional digit is left.
      if (!fracStr.empty()) out += '.';
    } else if (c == ',') {
      // thousands flag only
    } else if ((c == 'E' || c == 'e') && k + 1 < f.size() && (f[k + 1] == '+' || f[k + 1] == '-') &&
               si.scientific) {
      // The sign character and the '0's after it are consumed. The '0's set the minimum number of
      // exponent digits. '+' always shows a sign, '-' shows it only for negative exponents:
      // exponent 4 gives "E+04" with "E+00" and "E4" with "E-0".
      bool plus = f[k + 1] == '+';
      ++k;
      int expDigits = 0;
      while (k + 1 < f.size() && f[k + 1] == '0') {
        ++expDigits;
        ++k;
      }
      std::string e = std::to_string(std::abs(expValue));
      if (int(e.size()) < expDigits) e.insert(0, size_t(expDigits) - e.size(), '0');
      out += c;
      if (expValue < 0)
        out += '-';
      else if (plus)
        out += '+';
      out += e;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Digits are rounded to `precision` significant places and then stripped of trailing zeros.
std::string floatToStrPrec(double v, int precision) {
  if (!std::isfinite(v)) return specialText(v);
  if (v == 0.0) return "0";
  precision = std::clamp(precision, 1, 17);
  Decimal d = toDecimal(std::fabs(v), precision);
  stripTrailingZeros(d);
  // e is the decimal exponent of the leading digit.
  int e = d.point - 1;
  std::string out = v < 0 ? "-" : "";
  // Example: 1.5e-7 gives digits "15" and point -6, so e is -7 and the text is "1.5E-7".
  if (e < -5 || e >= precision) {
    out += d.digits[0];
    if (d.digits.size() > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'E';
    out += std::to_string(e);
    return out;
  }
  // 0.00012 has point -3, so three zeros follow "0." before "12".
  if (d.point <= 0) {
    out += "0.";
    out.append(size_t(-d.point), '0');
    out += d.digits;
  } else if (size_t(d.point) >= d.digits.size()) {
    out += d.digits;
    out.append(size_t(d.point) - d.digits.size(), '0');
  } else {
    out += d.digits.substr(0, size_t(d.point));
    out += '.';
    out += d.digits.substr(size_t(d.point));
  }
  return out;
}

std::string floatToStr(double v) { return floatToStrPrec(v, 15); }

// Sections are positive;negative;zero. The zero test uses the first section's rounding:
// "0.0;(0.0);zero" with 0.04 gives "zero".
std::string formatFloat(std::string_view format, double v) {
  if (format.empty()) return floatToStr(v);
  if (!std::isfinite(v)) return specialText(v);
  std::vector<std::string> sections = splitSections(format);
  const std::string& first = sections[0];
  SectionInfo si0 = analyze(first);
  Decimal d = toDecimal(std::fabs(v), 15);
  Decimal r = d;
  // A nonzero digit keeps the lead place here, so in a scientific first section only an exact zero
  // counts as zero.
  if (si0.scientific) {
    if (!r.zero()) {
      r.point = std::max(si0.intPlaces, 1);
      roundTo(r, si0.decPlaces);
    }
  } else {
    roundTo(r, si0.decPlaces);
  }
  bool isZero = r.zero();
  // Other sections receive neg false, so the sign comes from their own text.
  if (isZero && sections.size() >= 3 && !sections[2].empty())
    return renderSection(sections[2], analyze(sections[2]), d, false);
  // An empty second section falls back to the first section with a '-'.
  if (v < 0 && !isZero && sections.size() >= 2 && !sections[1].empty())
    return renderSection(sections[1], analyze(sections[1]), d, false);
  // A first section that is empty or only blanks gives the general FloatToStr text.
  if (!si0.anyPlaceholder && first.find_first_not_of(" ") == std::string::npos) return floatToStr(v);
  // A value that rounds to zero gets no '-'.
  return renderSection(first, si0, d, v < 0 && !isZero);
}

// ---- parsing ----------------------------------------------------------------

namespace {
// Strips spaces and control bytes (all bytes <= 32) from both ends.
std::string_view trimBlanks(std::string_view s) noexcept {
  while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

bool parseFloat(std::string_view s, double& out) noexcept {
  s = trimBlanks(s);
  bool neg = false;
  // The sign is taken off by hand because from_chars accepts no '+'.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Rejects a second sign such as "--1" or "+-1".
  if (s.empty() || s[0] == '+' || s[0] == '-') return false;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole text must be used, and an out-of-range value also fails; out is only written on
  // success.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  out = neg ? -v : v;
  return true;
}

bool parseInt64(std::string_view s, int64_t& out) noexcept {
  s = trimBlanks(s);
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // A sign or prefix with no digits after it fails.
  if (s.empty()) return false;
  uint64_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return false;
  // "$FFFFFFFFFFFFFFFF" gives -1, and "-$1" also gives -1.
  if (base == 16) {  // hexadecimal takes the two's complement bit pattern
    out = neg ? int64_t(0 - v) : int64_t(v);
    return true;
  }
  // A negative value may reach 2^63, so "-9223372036854775808" parses. 0 - v wraps in unsigned
  // arithmetic to the matching bit pattern.
  uint64_t limit = neg ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
  if (v > limit) return false;
  out = neg ? int64_t(0 - v) : int64_t(v);
  return true;
}

// ---- Format -------------------------------------------------------------------

bool formatString(std::string_view fmt, const std::vector<FormatArg>& args, std::string& out, std::string& error) {
  size_t argIndex = 0;
  for (size_t k = 0; k < fmt.size(); ++k) {
    char c = fmt[k];
    if (c != '%') {
      out += c;
      continue;
    }
    size_t start = k;
    // A '%' at the end of the format is an error.
    if (++k >= fmt.size()) {
      error = "Format '" + std::string(fmt) + "' invalid";
      return false;
    }
    if (fmt[k] == '%') {
      out += '%';
      continue;
    }
    // Values are capped at 100000 so that long digit runs cannot overflow int.
    auto readNumber = [&](int& v) {
      bool any = false;
      v = 0;
      while (k < fmt.size() && fmt[k] >= '0' && fmt[k] <= '9') {
        v = std::min(v * 10 + (fmt[k] - '0'), 100000);
        ++k;
        any = true;
      }
      return any;
    };
    int num = 0;
    bool left = false;
    int width = -1, prec = -1;
    size_t save = k;
    // "n:" sets the argument index, and the next directives go on from n+1. Otherwise the digits
    // are read again as the width.
    if (readNumber(num) && k < fmt.size() && fmt[k] == ':') {
      argIndex = size_t(num);
      ++k;
    } else {
      k = save;
    }
    if (k < fmt.size() && fmt[k] == '-') {
      left = true;
      ++k;
    }
    if (readNumber(num)) width = num;
    if (k < fmt.size() && fmt[k] == '.') {
      ++k;
      // A '.' with no digits gives precision 0.
      readNumber(num);
      prec = num;
    }
    if (k >= fmt.size()) {
      error = "Format '" + std::string(fmt) + "' invalid";
      return false;
    }
    // Setting bit 0x20 maps an upper-case letter to lower case, so %D acts like %d.
    char type = char(fmt[k] | 0x20);
    std::string spec(fmt.substr(start, k - start + 1));
    if (argIndex >= args.size()) {
      error = "Format '" + spec + "': missing argument";
      return false;
    }
    const FormatArg& a = args[argIndex++];
    auto bad = [&]() {
      error = "Format '" + spec + "' invalid or incompatible with argument";
      return false;
    };
    std::string text;
    bool isNum = a.kind == FormatArg::Int || a.kind == FormatArg::Float;
    double fv = a.kind == FormatArg::Float ? a.f : double(a.i);
    switch (type) {
      case 'd':
      case 'u': {
        if (a.kind != FormatArg::Int) return bad();
        // Precision is the minimum digit count, zero-padded after the sign: %.4d with -7 gives
        // "-0007".
        bool neg = a.i < 0;
        std::string digits = std::to_string(a.i);
        if (neg) digits.erase(0, 1);
        if (prec > 0 && int(digits.size()) < prec) digits.insert(0, size_t(prec) - digits.size(), '0');
        text = (neg ? "-" : "") + digits;
        break;
      }
      case 'x': {
        if (a.kind != FormatArg::Int) return bad();
        char buf[32];
        // Prints the 64-bit pattern in upper case: -1 gives sixteen 'F's.
        auto r = std::to_chars(buf, buf + sizeof buf, uint64_t(a.i), 16);
        text.assign(buf, r.ptr);
        for (char& ch : text) ch = char(std::toupper(uint8_t(ch)));
        if (prec > 0 && int(text.size()) < prec) text.insert(0, size_t(prec) - text.size(), '0');
        break;
      }
      case 'f':
      case 'n':
      case 'm': {
        if (!isNum) return bad();
        if (!std::isfinite(fv)) {
          text = specialText(fv);
          break;
        }
        // The default is 2 decimals and precision is capped at 18; 'n' and 'm' also group
        // thousands.
        int decimals = prec < 0 ? 2 : std::min(prec, 18);
        Decimal d = toDecimal(std::fabs(fv), 15);
        roundTo(d, decimals);
        std::string ip = intPart(d);
        if (ip.empty()) ip = "0";
        if (type != 'f') ip = groupThousands(ip);
        // A value that rounds to zero loses its '-': -0.001 with %.2f gives "0.00".
        text = (fv < 0 && !d.zero() ? "-" : "") + ip;
        if (decimals > 0) text += "." + fracPart(d, decimals);
        break;
      }
      case 'e': {
        if (!isNum) return bad();
        if (!std::isfinite(fv)) {
          text = specialText(fv);
          break;
        }
        // Precision counts significant digits. Example: 1234.5 with %.3e gives "1.23E+003"; the
        // exponent always has at least three digits.
        int digits = prec < 0 ? 15 : std::clamp(prec, 1, 17);
        Decimal d = toDecimal(std::fabs(fv), digits);
        int e = fv == 0 ? 0 : d.point - 1;
        std::string mant = d.digits;
        // Zero yields the single digit "0", so the mantissa is padded to the digit count.
        mant.resize(size_t(digits), '0');
        std::string es = std::to_string(std::abs(e));
        if (es.size() < 3) es.insert(0, 3 - es.size(), '0');
        text = (fv < 0 ? "-" : "") + mant.substr(0, 1) + (digits > 1 ? "." + mant.substr(1) : "") + "E" +
               (e < 0 ? "-" : "+") + es;
        break;
      }
      case 'g': {
        if (!isNum) return bad();
        text = floatToStrPrec(fv, prec < 0 ? 15 : prec);
        break;
      }
      case 's': {
        if (a.kind == FormatArg::Str)
          text = a.s;
        else if (a.kind == FormatArg::Bool)
          text = a.i ? "True" : "False";
        else
          return bad();
        // Precision truncates: %.3s with "abcdef" gives "abc".
        if (prec >= 0 && int(text.size()) > prec) text.resize(size_t(prec));
        break;
      }
      default:
        return bad();
    }
    // Spaces pad to width, on the right with '-'; longer text is never cut.
    if (width > int(text.size())) {
      if (left)
        text.append(size_t(width) - text.size(), ' ');
      else
        text.insert(0, size_t(width) - text.size(), ' ');
    }
    out += text;
  }
  return true;
}

}  // namespace pascalscript
