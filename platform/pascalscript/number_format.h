#pragma once
// Number <-> text conversions of the script library. Locale-independent:
// "." is the decimal separator and "," the thousands separator.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pascalscript {

// FloatToStr: 15 significant digits, fixed notation for 1E-5 <= |v| < 1E15, else "1.5E-7".
std::string floatToStr(double v);
// Like floatToStr with another number of significant digits (1..17).
std::string floatToStrPrec(double v, int precision);
// FormatFloat patterns: 0 # . , E+ E- e+ e-, quoted text, up to three ';' sections.
std::string formatFloat(std::string_view format, double v);

// StrToFloat: optional blanks around, sign, digits with "." and an exponent.
bool parseFloat(std::string_view s, double& out) noexcept;
// StrToInt64: optional blanks around, sign, decimal digits or "$" hexadecimal.
bool parseInt64(std::string_view s, int64_t& out) noexcept;

struct FormatArg {
  enum Kind { Int, Float, Str, Bool } kind;
  int64_t i = 0;
  double f = 0.0;
  std::string s;
};
// Format: %[index:][-][width][.precision](d|u|x|e|f|g|n|m|s|%). False on a bad
// directive or argument; error then describes it.
bool formatString(std::string_view fmt, const std::vector<FormatArg>& args, std::string& out, std::string& error);

}  // namespace pascalscript
