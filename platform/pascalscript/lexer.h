#pragma once
// Tokens of the script language. Identifiers and keywords are
// case-insensitive; positions are byte offsets into the source text.

#include <cstdint>
#include <string>
#include <string_view>

namespace pascalscript {

enum class Tok : uint8_t {
  Eof,
  Ident,
  IntLit,
  FloatLit,
  StrLit,
  // symbols
  Plus, Minus, Star, Slash, Eq, NotEq, Less, Greater, LessEq, GreaterEq,
  LParen, RParen, LBracket, RBracket, Comma, Semicolon, Colon, Assign, Dot, DotDot, Caret, At,
  // keywords
  KwAnd, KwArray, KwBegin, KwCase, KwConst, KwDiv, KwDo, KwDownto, KwElse, KwEnd, KwExcept,
  KwFinally, KwFor, KwFunction, KwIf, KwIn, KwMod, KwNil, KwNot, KwOf, KwOr, KwOut, KwPacked,
  KwProcedure, KwProgram, KwRaise, KwRecord, KwRepeat, KwSet, KwShl, KwShr, KwThen, KwTo, KwTry,
  KwType, KwUntil, KwUses, KwVar, KwWhile, KwWith, KwXor, KwOtherwise, KwGoto, KwLabel,
};

struct Token {
  Tok kind = Tok::Eof;
  int pos = 0;        // byte offset of the first character
  int end = 0;        // byte offset after the last character
  std::string text;   // identifier as written; string literal value
  std::string key;    // lower-case identifier
  int64_t ival = 0;
  double fval = 0.0;
};

// Thrown for lexical and syntax errors.
struct CompileError {
  int pos;
  std::string message;
};

class Lexer {
 public:
  explicit Lexer(std::string_view src) noexcept : src_(src) {}
  Token next();  // throws CompileError
  int offset() const noexcept { return int(pos_); }

 private:
  void skipSpace();
  Token number();
  Token stringLit();
  std::string_view src_;
  size_t pos_ = 0;
};

const char* tokenName(Tok t);

}  // namespace pascalscript
