/*
 * Turns script text into tokens one at a time. next() skips whitespace and the three comment
 * forms, then chooses by the first character among identifiers or keywords, numbers, string
 * literals and operators. Each token records the byte offsets where it starts and ends. Every
 * error is thrown as CompileError at the byte offset of the offending token or comment.
 * Identifiers keep their spelling in text and a lower-case copy in key, which makes keyword lookup
 * case-insensitive. tokenName gives the wording used for tokens in messages.
 */
#include "pascalscript/lexer.h"

#include <charconv>
#include <cmath>
#include <unordered_map>

#include "pascalscript/text_case.h"
#include "pascalscript/types.h"

namespace pascalscript {

namespace {

const std::unordered_map<std::string, Tok>& keywords() {
  // Built once on first use. The keys are lower-case because they are matched against the lowered
  // identifier.
  static const std::unordered_map<std::string, Tok> k = {
      {"and", Tok::KwAnd},         {"array", Tok::KwArray},     {"begin", Tok::KwBegin},
      {"case", Tok::KwCase},       {"const", Tok::KwConst},     {"div", Tok::KwDiv},
      {"do", Tok::KwDo},           {"downto", Tok::KwDownto},   {"else", Tok::KwElse},
      {"end", Tok::KwEnd},         {"except", Tok::KwExcept},   {"finally", Tok::KwFinally},
      {"for", Tok::KwFor},         {"function", Tok::KwFunction}, {"if", Tok::KwIf},
      {"in", Tok::KwIn},           {"mod", Tok::KwMod},         {"nil", Tok::KwNil},
      {"not", Tok::KwNot},         {"of", Tok::KwOf},           {"or", Tok::KwOr},
      {"out", Tok::KwOut},         {"packed", Tok::KwPacked},   {"procedure", Tok::KwProcedure},
      {"program", Tok::KwProgram}, {"raise", Tok::KwRaise},     {"record", Tok::KwRecord},
      {"repeat", Tok::KwRepeat},   {"set", Tok::KwSet},         {"shl", Tok::KwShl},
      {"shr", Tok::KwShr},         {"then", Tok::KwThen},       {"to", Tok::KwTo},
      {"try", Tok::KwTry},         {"type", Tok::KwType},       {"until", Tok::KwUntil},
      {"uses", Tok::KwUses},       {"var", Tok::KwVar},         {"while", Tok::KwWhile},
      {"with", Tok::KwWith},       {"xor", Tok::KwXor},         {"otherwise", Tok::KwOtherwise},
      {"goto", Tok::KwGoto},       {"label", Tok::KwLabel},
  };
  return k;
}

// ASCII only, so the bytes of a non-ASCII letter reach next()'s default case as an invalid
// character.
bool isIdentStart(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) noexcept { return isIdentStart(c) || isDigit(c); }
// Returns -1 for a non-hex character, which ends the digit loops.
int hexValue(char c) noexcept {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void Lexer::skipSpace() {
  while (pos_ < src_.size()) {
    char c = src_[pos_];
    // Every byte up to space, control characters included, counts as whitespace. A line comment
    // stops before CR or LF, which are then skipped here.
    if (uint8_t(c) <= ' ') {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
      while (pos_ < src_.size() && src_[pos_] != '\n' && src_[pos_] != '\r') ++pos_;
    } else if (c == '{') {
      // A brace comment ends at the first '}', so comments do not nest. An unterminated one is
      // reported at its opening brace.
      size_t start = pos_;
      size_t e = src_.find('}', pos_ + 1);
      if (e == std::string_view::npos) throw CompileError{int(start), "Unterminated comment"};
      pos_ = e + 1;
    } else if (c == '(' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
      size_t start = pos_;
      // Ends at the first "*)" after the opening pair.
      size_t e = src_.find("*)", pos_ + 2);
      if (e == std::string_view::npos) throw CompileError{int(start), "Unterminated comment"};
      pos_ = e + 2;
    } else {
      break;
    }
  }
}

Token Lexer::number() {
  Token t;
  t.pos = int(pos_);
  size_t start = pos_;
  if (src_[pos_] == '$') {
    ++pos_;
    uint64_t v = 0;
    int digits = 0;
    while (pos_ < src_.size() && hexValue(src_[pos_]) >= 0) {
      // Leading zeros do not count as digits. At most 16 significant hex digits are taken, so the
      // value fits in 64 bits; $FFFFFFFFFFFFFFFF becomes -1 as int64_t, and a 17th digit is an
      // error.
      if (digits >= 16) throw CompileError{t.pos, "Number out of range"};
      v = v * 16 + uint64_t(hexValue(src_[pos_]));
      ++pos_;
      if (v != 0 || digits) ++digits;
    }
    // A '$' with no hex digit after it is rejected.
    if (pos_ == start + 1) throw CompileError{t.pos, "Invalid hexadecimal number"};
    t.kind = Tok::IntLit;
    t.ival = int64_t(v);
    t.end = int(pos_);
    return t;
  }
  while (pos_ < src_.size() && isDigit(src_[pos_])) ++pos_;
  bool isFloat = false;
  // A '.' starts a fraction only when a digit follows, so "1..5" lexes as 1, '..', 5.
  if (pos_ + 1 < src_.size() && src_[pos_] == '.' && isDigit(src_[pos_ + 1])) {
    isFloat = true;
    ++pos_;
    while (pos_ < src_.size() && isDigit(src_[pos_])) ++pos_;
  }
  // The exponent is taken only when digits follow the optional sign. Otherwise the number ends
  // before the 'e', and "2e" gives 2 followed by the identifier e.
  if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
    size_t p = pos_ + 1;
    if (p < src_.size() && (src_[p] == '+' || src_[p] == '-')) ++p;
    if (p < src_.size() && isDigit(src_[p])) {
      isFloat = true;
      pos_ = p;
      while (pos_ < src_.size() && isDigit(src_[pos_])) ++pos_;
    }
  }
  std::string_view txt = src_.substr(start, pos_ - start);
  t.end = int(pos_);
  if (isFloat) {
    t.kind = Tok::FloatLit;
    // from_chars does not depend on the locale. An out-of-range error or a non-finite result is
    // rejected.
    auto r = std::from_chars(txt.data(), txt.data() + txt.size(), t.fval);
    if (r.ec != std::errc() || !std::isfinite(t.fval)) throw CompileError{t.pos, "Number out of range"};
  } else {
    t.kind = Tok::IntLit;
    // Decimal integers must fit int64_t; 9223372036854775808 fails as out of range.
    auto r = std::from_chars(txt.data(), txt.data() + txt.size(), t.ival);
    if (r.ec != std::errc()) throw CompileError{t.pos, "Number out of range"};
  }
  return t;
}

Token Lexer::stringLit() {
  Token t;
  t.kind = Tok::StrLit;
  t.pos = int(pos_);
  // A literal is a run of quoted pieces and #codes with nothing between them, as in 'ab'#13#10'c'.
  // The first other character ends it.
  while (pos_ < src_.size()) {
    char c = src_[pos_];
    if (c == '\'') {
      ++pos_;
      for (;;) {
        // A quoted piece may not cross a line end.
        if (pos_ >= src_.size() || src_[pos_] == '\n' || src_[pos_] == '\r')
          throw CompileError{t.pos, "Unterminated string"};
        if (src_[pos_] == '\'') {
          // A doubled quote inside a piece stands for one quote: 'it''s' gives it's.
          if (pos_ + 1 < src_.size() && src_[pos_ + 1] == '\'') {
            t.text += '\'';
            pos_ += 2;
            continue;
          }
          ++pos_;
          break;
        }
        t.text += src_[pos_++];
      }
    } else if (c == '#') {
      size_t at = pos_++;
      uint32_t v = 0;
      bool any = false;
      // The limit is checked after each digit, so the accumulator never exceeds 0x10FFFF*16+15 and
      // cannot overflow uint32_t.
      if (pos_ < src_.size() && src_[pos_] == '$') {
        ++pos_;
        while (pos_ < src_.size() && hexValue(src_[pos_]) >= 0) {
          v = v * 16 + uint32_t(hexValue(src_[pos_++]));
          any = true;
          if (v > 0x10FFFF) throw CompileError{int(at), "Invalid character code"};
        }
      } else {
        while (pos_ < src_.size() && isDigit(src_[pos_])) {
          v = v * 10 + uint32_t(src_[pos_++] - '0');
          any = true;
          if (v > 0x10FFFF) throw CompileError{int(at), "Invalid character code"};
        }
      }
      // A '#' with no digits after it is an error.
      if (!any) throw CompileError{int(at), "Invalid character code"};
      // Codes below 256 become one raw byte, so #233 is the byte 0xE9. Higher codes are encoded as
      // UTF-8, so #$20AC gives three bytes.
      if (v < 0x100)
        t.text += char(v);  // single byte, as the script's 8-bit strings expect
      else
        appendUtf8(t.text, v);
    } else {
      break;
    }
  }
  t.end = int(pos_);
  return t;
}

Token Lexer::next() {
  skipSpace();
  Token t;
  t.pos = int(pos_);
  if (pos_ >= src_.size()) {
    t.kind = Tok::Eof;
    // The end-of-file token is empty: its end equals its start.
    t.end = t.pos;
    return t;
  }
  char c = src_[pos_];
  if (isIdentStart(c)) {
    size_t start = pos_;
    while (pos_ < src_.size() && isIdentChar(src_[pos_])) ++pos_;
    t.text = std::string(src_.substr(start, pos_ - start));
    // key holds the lower-case spelling used for the keyword lookup; text keeps the original.
    t.key = lowerAscii(t.text);
    t.end = int(pos_);
    auto it = keywords().find(t.key);
    t.kind = it == keywords().end() ? Tok::Ident : it->second;
    return t;
  }
  // Here a '$' starts a hexadecimal number.
  if (isDigit(c) || c == '$') return number();
  if (c == '\'' || c == '#') return stringLit();
  auto one = [&](Tok k, int len) {
    t.kind = k;
    pos_ += size_t(len);
    t.end = int(pos_);
    return t;
  };
  // At the end of the text n is '\0', so the two-character checks fall through to the
  // one-character token.
  char n = pos_ + 1 < src_.size() ? src_[pos_ + 1] : '\0';
  switch (c) {
    case '+': return one(Tok::Plus, 1);
    case '-': return one(Tok::Minus, 1);
    case '*': return one(Tok::Star, 1);
    case '/': return one(Tok::Slash, 1);
    case '=': return one(Tok::Eq, 1);
    case '<':
      if (n == '>') return one(Tok::NotEq, 2);
      if (n == '=') return one(Tok::LessEq, 2);
      return one(Tok::Less, 1);
    case '>':
      if (n == '=') return one(Tok::GreaterEq, 2);
      return one(Tok::Greater, 1);
    case '(': return one(Tok::LParen, 1);
    case ')': return one(Tok::RParen, 1);
    case '[': return one(Tok::LBracket, 1);
    case ']': return one(Tok::RBracket, 1);
    case ',': return one(Tok::Comma, 1);
    case ';': return one(Tok::Semicolon, 1);
    case ':':
      if (n == '=') return one(Tok::Assign, 2);
      return one(Tok::Colon, 1);
    case '.':
      if (n == '.') return one(Tok::DotDot, 2);
      return one(Tok::Dot, 1);
    case '^': return one(Tok::Caret, 1);
    case '@': return one(Tok::At, 1);
    default:
      // Any other byte, including every non-ASCII byte, is rejected and named in the message.
      throw CompileError{t.pos, std::string("Invalid character '") + c + "'"};
  }
}

const char* tokenName(Tok t) {
  // Keywords appear upper-case in quotes and literals by their category. A kind not listed gives
  // "?".
  switch (t) {
    case Tok::Eof: return "end of file";
    case Tok::Ident: return "identifier";
    case Tok::IntLit:
    case Tok::FloatLit: return "number";
    case Tok::StrLit: return "string";
    case Tok::Plus: return "'+'";
    case Tok::Minus: return "'-'";
    case Tok::Star: return "'*'";
    case Tok::Slash: return "'/'";
    case Tok::Eq: return "'='";
    case Tok::NotEq: return "'<>'";
    case Tok::Less: return "'<'";
    case Tok::Greater: return "'>'";
    case Tok::LessEq: return "'<='";
    case Tok::GreaterEq: return "'>='";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::Comma: return "','";
    case Tok::Semicolon: return "';'";
    case Tok::Colon: return "':'";
    case Tok::Assign: return "':='";
    case Tok::Dot: return "'.'";
    case Tok::DotDot: return "'..'";
    case Tok::Caret: return "'^'";
    case Tok::At: return "'@'";
    case Tok::KwAnd: return "'AND'";
    case Tok::KwArray: return "'ARRAY'";
    case Tok::KwBegin: return "'BEGIN'";
    case Tok::KwCase: return "'CASE'";
    case Tok::KwConst: return "'CONST'";
    case Tok::KwDiv: return "'DIV'";
    case Tok::KwDo: return "'DO'";
    case Tok::KwDownto: return "'DOWNTO'";
    case Tok::KwElse: return "'ELSE'";
    case Tok::KwEnd: return "'END'";
    case Tok::KwExcept: return "'EXCEPT'";
    case Tok::KwFinally: return "'FINALLY'";
    case Tok::KwFor: return "'FOR'";
    case Tok::KwFunction: return "'FUNCTION'";
    case Tok::KwIf: return "'IF'";
    case Tok::KwIn: return "'IN'";
    case Tok::KwMod: return "'MOD'";
    case Tok::KwNil: return "'NIL'";
    case Tok::KwNot: return "'NOT'";
    case Tok::KwOf: return "'OF'";
    case Tok::KwOr: return "'OR'";
    case Tok::KwOut: return "'OUT'";
    case Tok::KwPacked: return "'PACKED'";
    case Tok::KwProcedure: return "'PROCEDURE'";
    case Tok::KwProgram: return "'PROGRAM'";
    case Tok::KwRaise: return "'RAISE'";
    case Tok::KwRecord: return "'RECORD'";
    case Tok::KwRepeat: return "'REPEAT'";
    case Tok::KwSet: return "'SET'";
    case Tok::KwShl: return "'SHL'";
    case Tok::KwShr: return "'SHR'";
    case Tok::KwThen: return "'THEN'";
    case Tok::KwTo: return "'TO'";
    case Tok::KwTry: return "'TRY'";
    case Tok::KwType: return "'TYPE'";
    case Tok::KwUntil: return "'UNTIL'";
    case Tok::KwUses: return "'USES'";
    case Tok::KwVar: return "'VAR'";
    case Tok::KwWhile: return "'WHILE'";
    case Tok::KwWith: return "'WITH'";
    case Tok::KwXor: return "'XOR'";
    case Tok::KwOtherwise: return "'OTHERWISE'";
    case Tok::KwGoto: return "'GOTO'";
    case Tok::KwLabel: return "'LABEL'";
  }
  return "?";
}

}  // namespace pascalscript
