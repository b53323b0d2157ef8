/*
 * Holds JSON as a tree of TJSONValue nodes told apart by kind, where objects keep their pairs in
 * insertion order and arrays own their items. TParser walks UTF-8 bytes with two pointers, builds
 * nodes by recursive descent up to a fixed depth and returns null on any syntax error;
 * StreamRootArray instead hands the items of one root array to a callback as they are read. Output
 * goes either through WriteTo on a tree or through TJSONWriter, which tracks commas with a stack
 * and needs Key before each value inside an object. Getters resolve dotted paths through nested
 * objects and check kinds, and adders create children in place.
 */
#include "core/json_utils.h"

#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Deeper documents are refused rather than risking the stack.
constexpr int MaxDepth = 512;

// NaN and infinities become null; anything else goes through to_chars, which writes the shortest
// text that reads back as the same double, independent of locale.
void WriteNumber(QByteArray& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";  // JSON has no NaN or infinity
    return;
  }
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr - buf);
}

void WriteString(QByteArray& out, const QString& s) {
  // Most texts are plain ASCII without anything to escape: they are copied
  // straight into the output, without a UTF-8 copy of their own.
  const qsizetype n = s.size();
  const QChar* src = s.constData();
  const qsizetype at = out.size();
  // Room for the text and two quotes is made up front, and characters are written one place past
  // `at`, so the opening quote can be put in front once the whole text proves plain; "abc" becomes
  // five bytes with its quotes.
  out.resize(at + n + 2);
  char* dst = out.data() + at;
  qsizetype i = 0;
  for (; i < n; ++i) {
    const char16_t c = src[i].unicode();
    if (c >= 0x80 || c < 0x20 || c == u'"' || c == u'\\') break;
    dst[i + 1] = static_cast<char>(c);
  }
  if (i == n) {
    dst[0] = '"';
    dst[n + 1] = '"';
    return;
  }
  // On the first character that needs more, the partial copy is dropped and the whole string is
  // written again from its UTF-8 form.
  out.resize(at);
  out += '"';
  const QByteArray u = s.toUtf8();
  const char* p = u.constData();
  const char* const end = p + u.size();
  while (p < end) {
    // Plain bytes go out in one piece; only quotes, backslashes and controls are escaped.
    const char* run = p;
    while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\') ++p;
    if (p > run) out.append(run, p - run);
    if (p == end) break;
    const auto c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static const char Hex[] = "0123456789abcdef";
        const char esc[] = {'\\', 'u', '0', '0', Hex[c >> 4], Hex[c & 15]};
        out.append(esc, 6);
      }
    }
  }
  out += '"';
}

class TParser {
 public:
  // The parser keeps pointers into text, which must outlive it; a leading UTF-8 byte order mark is
  // skipped.
  explicit TParser(const QByteArray& text) : P(text.constData()), End(text.constData() + text.size()) {
    if (End - P >= 3 && static_cast<unsigned char>(P[0]) == 0xEF && static_cast<unsigned char>(P[1]) == 0xBB &&
        static_cast<unsigned char>(P[2]) == 0xBF)
      P += 3;
  }

  std::unique_ptr<TJSONValue> ParseDocument() {
    auto v = ParseValue(0);
    SkipBlanks();
    // Only blanks may follow the value: "1 2" or "{} x" gives null.
    return (v && P == End) ? std::move(v) : nullptr;
  }

  // The root must be an object. Each member goes to onMember as a finished value, except the first
  // whose key is arrayKey and whose value starts with '[': its items go one by one to onItem and
  // never form a tree. Any syntax error returns false, but callbacks already made stay made; "{}"
  // returns true without any call.
  bool StreamRootArray(QLatin1StringView arrayKey, const TJsonMemberSink& onMember, const TJsonItemSink& onItem) {
    SkipBlanks();
    if (P >= End || *P != '{') return false;
    ++P;
    SkipBlanks();
    bool streamed = false;
    if (P < End && *P == '}') {
      ++P;
    } else {
      for (;;) {
        SkipBlanks();
        QString key;
        if (P >= End || *P != '"' || !ParseString(key)) return false;
        SkipBlanks();
        if (P >= End || *P != ':') return false;
        ++P;
        SkipBlanks();
        // Only the first matching array streams; a repeated key, or a matching key whose value is
        // not an array, goes to onMember.
        if (!streamed && key == arrayKey && P < End && *P == '[') {
          streamed = true;
          if (!StreamArray(onItem)) return false;
        } else {
          // Depth 1 because these values sit inside the root object, as ParseValue would count
          // them.
          auto value = ParseValue(1);
          if (!value) return false;
          onMember(key, std::move(value));
        }
        SkipBlanks();
        if (P >= End) return false;
        if (*P == ',') {
          ++P;
          continue;
        }
        if (*P != '}') return false;
        ++P;
        break;
      }
    }
    SkipBlanks();
    return P == End;
  }

 private:
  const char* P;
  const char* End;

  // Only the four JSON whitespace characters are skipped; form feeds or other blanks make the
  // document fail.
  void SkipBlanks() {
    while (P < End && (*P == ' ' || *P == '\t' || *P == '\n' || *P == '\r')) ++P;
  }

  // The whole word must match exactly, so "tru" at the end of input fails; what follows the word
  // is left for the caller to check.
  bool Literal(const char* word) {
    const size_t n = std::char_traits<char>::length(word);
    if (static_cast<size_t>(End - P) < n || std::char_traits<char>::compare(P, word, n) != 0) return false;
    P += n;
    return true;
  }

  std::unique_ptr<TJSONValue> ParseValue(int depth) {
    // Nesting beyond MaxDepth fails the whole parse instead of recursing further.
    if (depth > MaxDepth) return nullptr;
    SkipBlanks();
    if (P >= End) return nullptr;
    switch (*P) {
      case '{': return ParseObject(depth);
      case '[': return ParseArray(depth);
      case '"': {
        QString s;
        if (!ParseString(s)) return nullptr;
        return std::make_unique<TJSONString>(std::move(s));
      }
      case 't': return Literal("true") ? std::make_unique<TJSONBool>(true) : nullptr;
      case 'f': return Literal("false") ? std::make_unique<TJSONBool>(false) : nullptr;
      case 'n': return Literal("null") ? std::make_unique<TJSONNull>() : nullptr;
      // Anything else is tried as a number, which also rejects characters that cannot start any
      // value.
      default: return ParseNumber();
    }
  }

  std::unique_ptr<TJSONValue> ParseObject(int depth) {
    ++P;  // {
    auto obj = std::make_unique<TJSONObject>();
    SkipBlanks();
    if (P < End && *P == '}') {
      ++P;
      return obj;
    }
    for (;;) {
      SkipBlanks();
      QString key;
      // Keys must be quoted strings, so a trailing comma, as in {"a":1,}, fails here.
      if (P >= End || *P != '"' || !ParseString(key)) return nullptr;
      SkipBlanks();
      if (P >= End || *P != ':') return nullptr;
      ++P;
      auto value = ParseValue(depth + 1);
      if (!value) return nullptr;
      // Duplicate keys are all kept in order, and Value finds the first.
      obj->AddPair(key, std::move(value));
      SkipBlanks();
      if (P >= End) return nullptr;
      if (*P == ',') {
        ++P;
        continue;
      }
      if (*P == '}') {
        ++P;
        return obj;
      }
      return nullptr;
    }
  }

  // Each item of the array at P handed on as soon as it is read.
  bool StreamArray(const TJsonItemSink& onItem) {
    ++P;  // [
    SkipBlanks();
    if (P < End && *P == ']') {
      ++P;
      return true;
    }
    for (;;) {
      // Items sit two levels deep, inside the root object and its array.
      auto value = ParseValue(2);
      if (!value) return false;
      // Each item is handed on before the next is parsed, so only one item is held at a time.
      onItem(std::move(value));
      SkipBlanks();
      if (P >= End) return false;
      if (*P == ',') {
        ++P;
        continue;
      }
      if (*P != ']') return false;
      ++P;
      return true;
    }
  }

  std::unique_ptr<TJSONValue> ParseArray(int depth) {
    ++P;  // [
    auto arr = std::make_unique<TJSONArray>();
    SkipBlanks();
    if (P < End && *P == ']') {
      ++P;
      return arr;
    }
    for (;;) {
      // "[1,]" fails because ']' reaches ParseNumber and is not a number.
      auto value = ParseValue(depth + 1);
      if (!value) return nullptr;
      arr->Add(std::move(value));
      SkipBlanks();
      if (P >= End) return nullptr;
      if (*P == ',') {
        ++P;
        continue;
      }
      if (*P == ']') {
        ++P;
        return arr;
      }
      return nullptr;
    }
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Exactly four hex digits of either case are needed: "00e9" gives U+00E9.
  bool Hex4(char16_t& u) {
    if (End - P < 4) return false;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = HexDigit(P[i]);
      if (d < 0) return false;
      v = v * 16 + d;
    }
    P += 4;
    u = static_cast<char16_t>(v);
    return true;
  }

  bool ParseString(QString& out) {
    ++P;  // opening quote
    // Most strings have no escape: they convert in one piece.
    const char* const begin = P;
    // JSON requires control bytes below 0x20 to be escaped, so a raw one fails the string.
    while (P < End && *P != '"' && *P != '\\') {
      if (static_cast<unsigned char>(*P) < 0x20) return false;
      ++P;
    }
    // Input that ends inside a string fails.
    if (P >= End) return false;
    if (*P == '"') {
      out += QString::fromUtf8(begin, P - begin);
      ++P;
      return true;
    }
    // Bytes collect between escapes so multibyte UTF-8 sequences are converted whole, never split.
    QByteArray run(begin, P - begin);  // raw UTF-8 bytes since the last escape
    auto flush = [&] {
      out += QString::fromUtf8(run);
      run.clear();
    };
    while (P < End) {
      const char c = *P++;
      if (c == '"') {
        flush();
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        run += c;
        continue;
      }
      if (P >= End) return false;
      const char e = *P++;
      switch (e) {
        case '"': run += '"'; break;
        case '\\': run += '\\'; break;
        case '/': run += '/'; break;
        case 'b': run += '\b'; break;
        case 'f': run += '\f'; break;
        case 'n': run += '\n'; break;
        case 'r': run += '\r'; break;
        case 't': run += '\t'; break;
        case 'u': {
          char16_t u;
          if (!Hex4(u)) return false;
          flush();
          out += QChar(u);  // surrogate halves join in the UTF-16 string
          break;
        }
        // Unknown escapes such as \x fail the string.
        default: return false;
      }
    }
    return false;
  }

  std::unique_ptr<TJSONValue> ParseNumber() {
    // JSON grammar: -?(0|[1-9]\d*)(\.\d+)?([eE][+-]?\d+)?
    const char* s = P;
    const char* q = P;
    auto digits = [&] {
      const char* d = q;
      while (q < End && *q >= '0' && *q <= '9') ++q;
      return q > d;
    };
    if (q < End && *q == '-') ++q;
    // A leading zero ends the integer part, so "012" reads as 0 followed by "12", which the caller
    // then rejects.
    if (q < End && *q == '0') ++q;
    else if (!digits()) return nullptr;
    // A dot or an exponent marker needs digits after it, so "1." and "1e" fail.
    if (q < End && *q == '.') {
      ++q;
      if (!digits()) return nullptr;
    }
    if (q < End && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q < End && (*q == '+' || *q == '-')) ++q;
      if (!digits()) return nullptr;
    }
    double v = 0;
    const auto r = std::from_chars(s, q, v);
    // Text beyond the double range, such as 1e400, becomes an infinity with the text's sign, which
    // WriteNumber later writes as null.
    if (r.ec == std::errc::result_out_of_range) v = (*s == '-') ? -HUGE_VAL : HUGE_VAL;
    else if (r.ec != std::errc() || r.ptr != q) return nullptr;
    // P moves only on success, so a failed number leaves the position where it was.
    P = q;
    return std::make_unique<TJSONNumber>(v);
  }
};

// The member at the end of the path, nullptr when a step is missing or not an object.
const TJSONValue* Lookup(const TJSONObject* object, const QString& path) {
  // Example: "a.b" requires a to be an object and returns its member b; an empty path gives null.
  if (object == nullptr) return nullptr;
  const QStringList names = JsonSplitPath(path);
  if (names.isEmpty()) return nullptr;
  const TJSONObject* cur = object;
  for (qsizetype i = 0; i + 1 < names.size(); ++i) {
    const TJSONValue* v = cur->Value(names[i]);
    if (v == nullptr || v->Kind() != TJSONKind::Object) return nullptr;
    cur = static_cast<const TJSONObject*>(v);
  }
  // The last step may be of any kind; callers check it.
  return cur->Value(names.last());
}

const TJSONNumber* AsNumber(const TJSONValue* v) {
  return (v && v->Kind() == TJSONKind::Number) ? static_cast<const TJSONNumber*>(v) : nullptr;
}
const TJSONString* AsString(const TJSONValue* v) {
  return (v && v->Kind() == TJSONKind::String) ? static_cast<const TJSONString*>(v) : nullptr;
}

// Truncates toward zero, so 3.9 gives 3 and -3.9 gives -3; NaN fails because both comparisons are
// false, and 2147483648.0 is out of range.
bool ToInt32(double d, int32_t& out) {
  const double t = std::trunc(d);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return false;
  out = static_cast<int32_t>(t);
  return true;
}

}  // namespace

// --- Streaming writer

void TJSONWriter::BeforeValue() {
  // The value right after a key takes no comma; clearing the flag lets the next member take one.
  if (FAfterKey) {
    FAfterKey = false;
    return;
  }
  // Top-level values get no separators; inside a container every value after the first gets a
  // comma. Open('{'), Key("a"), Integer(1), Key("b"), Bool(true), Close('}') gives
  // {"a":1,"b":true}.
  if (!FHasItems.empty()) {
    if (FHasItems.back()) FOut += ',';
    FHasItems.back() = true;
  }
}

// The container counts as one value of its parent, then a fresh no-items flag is pushed for its
// contents.
void TJSONWriter::Open(char bracket) {
  BeforeValue();
  FOut += bracket;
  FHasItems.push_back(false);
}

// No separator is written before a closing bracket; the caller must pass the bracket that matches
// the one opened.
void TJSONWriter::Close(char bracket) {
  FOut += bracket;
  if (!FHasItems.empty()) FHasItems.pop_back();
}

void TJSONWriter::Key(QLatin1StringView key) {
  BeforeValue();
  // Keys of printable ASCII without a quote or backslash are copied byte for byte; any other key
  // is widened from Latin-1 and fully escaped.
  const bool plain = std::all_of(key.begin(), key.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
  });
  if (plain) {
    FOut += '"';
    FOut.append(key.data(), key.size());
    FOut += '"';
  } else {
    WriteString(FOut, QString(key));
  }
  FOut += ':';
  // The key has already taken BeforeValue's comma, so the value that follows must not add another.
  FAfterKey = true;
}

void TJSONWriter::String(const QString& value) {
  BeforeValue();
  WriteString(FOut, value);
}

void TJSONWriter::Null() {
  BeforeValue();
  FOut += "null";
}

void TJSONWriter::Bool(bool value) {
  BeforeValue();
  FOut += value ? "true" : "false";
}

void TJSONWriter::Integer(int32_t value) {
  BeforeValue();
  // The int32 goes out through the double writer, which is exact because every int32 fits in a
  // double.
  WriteNumber(FOut, value);
}

void TJSONWriter::Integer64(int64_t value) {
  BeforeValue();
  // Written directly as a decimal integer, which keeps digits beyond what a double holds exactly.
  FOut += QByteArray::number(static_cast<qlonglong>(value));
}

void TJSONWriter::Double(double value, int decimals) {
  BeforeValue();
  WriteNumber(FOut, JsonRoundDecimals(value, decimals));
}

// --- Values

QByteArray TJSONValue::ToJSON() const {
  QByteArray out;
  WriteTo(out);
  return out;
}

// Output is compact, without blanks, with pairs in insertion order and keys escaped through
// WriteString.
void TJSONValue::WriteTo(QByteArray& out) const {
  switch (FKind) {
    case TJSONKind::Null: out += "null"; break;
    case TJSONKind::False: out += "false"; break;
    case TJSONKind::True: out += "true"; break;
    // The kind decides the static cast, so every node's kind must match its class.
    case TJSONKind::Number: WriteNumber(out, static_cast<const TJSONNumber*>(this)->Value()); break;
    case TJSONKind::String: WriteString(out, static_cast<const TJSONString*>(this)->Value()); break;
    case TJSONKind::Array: {
      const auto* a = static_cast<const TJSONArray*>(this);
      out += '[';
      for (int i = 0; i < a->Count(); ++i) {
        if (i > 0) out += ',';
        a->Item(i)->WriteTo(out);
      }
      out += ']';
      break;
    }
    case TJSONKind::Object: {
      const auto* o = static_cast<const TJSONObject*>(this);
      out += '{';
      for (int i = 0; i < o->Count(); ++i) {
        if (i > 0) out += ',';
        WriteString(out, o->Pair(i).Key);
        out += ':';
        o->Pair(i).Value->WriteTo(out);
      }
      out += '}';
      break;
    }
  }
}

const TJSONValue* TJSONArray::Item(int index) const noexcept {
  // An out-of-range index gives null instead of failing.
  return (index >= 0 && index < Count()) ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

TJSONValue* TJSONArray::Item(int index) noexcept {
  return (index >= 0 && index < Count()) ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

TJSONValue* TJSONArray::Add(std::unique_ptr<TJSONValue> value) {
  FItems.push_back(std::move(value));
  // The returned pointer belongs to the array.
  return FItems.back().get();
}

const TJSONValue* TJSONObject::Value(const QString& key) const noexcept {
  // Linear search that returns the first pair with the key.
  for (const TPair& p : FPairs)
    if (p.Key == key) return p.Value.get();
  return nullptr;
}

TJSONValue* TJSONObject::Value(const QString& key) noexcept {
  for (TPair& p : FPairs)
    if (p.Key == key) return p.Value.get();
  return nullptr;
}

TJSONValue* TJSONObject::AddPair(const QString& key, std::unique_ptr<TJSONValue> value) {
  FPairs.push_back({key, std::move(value)});
  return FPairs.back().Value.get();
}

// --- Parsing and writing

std::unique_ptr<TJSONValue> JsonParseValue(const QByteArray& utf8) { return TParser(utf8).ParseDocument(); }

bool JsonStreamRootArray(const QByteArray& utf8, QLatin1StringView arrayKey, const TJsonMemberSink& onMember,
                         const TJsonItemSink& onItem) {
  return TParser(utf8).StreamRootArray(arrayKey, onMember, onItem);
}

std::unique_ptr<TJSONObject> JsonParseObject(const QByteArray& utf8) {
  auto v = JsonParseValue(utf8);
  if (!v || v->Kind() != TJSONKind::Object) return nullptr;
  // A root of any other kind gives null; otherwise the node is released from the value and
  // rewrapped as an object.
  return std::unique_ptr<TJSONObject>(static_cast<TJSONObject*>(v.release()));
}

std::unique_ptr<TJSONObject> JsonParseObject(const QString& text) { return JsonParseObject(text.toUtf8()); }

// Reads from the stream's current position to its end.
std::unique_ptr<TJSONObject> JsonLoadFromStream(QIODevice& stream) { return JsonParseObject(stream.readAll()); }

bool JsonSaveToStream(const TJSONObject& object, QIODevice& stream) {
  const QByteArray text = object.ToJSON();
  // True only when every byte was written.
  return stream.write(text) == text.size();
}

// --- Getters

QStringList JsonSplitPath(const QString& path) {
  // As a delimited-text list with "." as delimiter, blanks also separating
  // and double quotes keeping a name whole ("" inside stands for one quote).
  QStringList names;
  const qsizetype n = path.size();
  qsizetype i = 0;
  // Blank means any code from 1 up to the space, so tabs and line breaks separate names too;
  // U+0000 is not blank.
  auto isBlank = [&](qsizetype k) { return k < n && path[k].unicode() >= 1 && path[k].unicode() <= ' '; };
  while (isBlank(i)) ++i;
  while (i < n) {
    QString name;
    // A quoted name runs to its closing quote, with "" giving one quote: `"x.y".z` gives
    // ["x.y","z"], and a missing closing quote takes the rest of the path.
    if (path[i] == QLatin1Char('"')) {
      ++i;
      while (i < n) {
        if (path[i] == QLatin1Char('"')) {
          if (i + 1 < n && path[i + 1] == QLatin1Char('"')) {
            name += QLatin1Char('"');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        name += path[i++];
      }
    } else {
      // Everything up to a blank or a dot is the name, U+0000 included: a
      // character that neither ends nor extends a name would stall the scan.
      const qsizetype start = i;
      while (i < n && !isBlank(i) && path[i] != QLatin1Char('.')) ++i;
      name = path.mid(start, i - start);
    }
    names << name;
    while (isBlank(i)) ++i;
    if (i < n && path[i] == QLatin1Char('.')) {
      // A dot that ends the path adds an empty last name, so "a." gives ["a",""]; "a..b" gives
      // ["a","","b"] through an empty unquoted name.
      if (i + 1 == n) names << QString();
      do ++i;
      while (isBlank(i));
    }
  }
  return names;
}

bool JsonGetObject(const TJSONObject* object, const QString& path, const TJSONObject*& value) {
  const TJSONValue* v = Lookup(object, path);
  value = (v && v->Kind() == TJSONKind::Object) ? static_cast<const TJSONObject*>(v) : nullptr;
  return value != nullptr;
}

bool JsonGetObject(TJSONObject* object, const QString& path, TJSONObject*& value) {
  const TJSONObject* found = nullptr;
  const bool ok = JsonGetObject(static_cast<const TJSONObject*>(object), path, found);
  value = const_cast<TJSONObject*>(found);  // the tree is the caller's to change
  return ok;
}

bool JsonGetArray(const TJSONObject* object, const QString& path, const TJSONArray*& value) {
  const TJSONValue* v = Lookup(object, path);
  value = (v && v->Kind() == TJSONKind::Array) ? static_cast<const TJSONArray*>(v) : nullptr;
  return value != nullptr;
}

bool JsonGetArray(TJSONObject* object, const QString& path, TJSONArray*& value) {
  const TJSONArray* found = nullptr;
  const bool ok = JsonGetArray(static_cast<const TJSONObject*>(object), path, found);
  value = const_cast<TJSONArray*>(found);
  return ok;
}

bool JsonGetString(const TJSONObject* object, const QString& path, QString& value) {
  const TJSONString* s = AsString(Lookup(object, path));
  if (s) value = s->Value();
  return s != nullptr;
}

bool JsonGetUtf8(const TJSONObject* object, const QString& path, QByteArray& value) {
  const TJSONString* s = AsString(Lookup(object, path));
  if (s) value = s->Value().toUtf8();
  return s != nullptr;
}

bool JsonGetInteger(const TJSONObject* object, const QString& path, int32_t& value) {
  const TJSONNumber* n = AsNumber(Lookup(object, path));
  // Only numbers that truncate into the int32 range succeed; otherwise value is left unchanged.
  return n && ToInt32(n->Value(), value);
}

bool JsonGetSingle(const TJSONObject* object, const QString& path, float& value) {
  const TJSONNumber* n = AsNumber(Lookup(object, path));
  // Narrowed to float, so precision beyond about seven digits is lost.
  if (n) value = static_cast<float>(n->Value());
  return n != nullptr;
}

bool JsonGetDouble(const TJSONObject* object, const QString& path, double& value) {
  const TJSONNumber* n = AsNumber(Lookup(object, path));
  if (n) value = n->Value();
  return n != nullptr;
}

bool JsonGetBool(const TJSONObject* object, const QString& path, bool& value) {
  const TJSONValue* v = Lookup(object, path);
  // Only true and false qualify; null, or a number such as 0, fails and leaves value unchanged.
  if (!v || (v->Kind() != TJSONKind::True && v->Kind() != TJSONKind::False)) return false;
  value = v->Kind() == TJSONKind::True;
  return true;
}

// --- Array elements

bool JsonItemArray(const TJSONArray* array, int index, const TJSONArray*& value) {
  // A null array or an out-of-range index gives false and sets value to null.
  const TJSONValue* v = array ? array->Item(index) : nullptr;
  value = (v && v->Kind() == TJSONKind::Array) ? static_cast<const TJSONArray*>(v) : nullptr;
  return value != nullptr;
}

bool JsonItemObject(const TJSONArray* array, int index, const TJSONObject*& value) {
  const TJSONValue* v = array ? array->Item(index) : nullptr;
  value = (v && v->Kind() == TJSONKind::Object) ? static_cast<const TJSONObject*>(v) : nullptr;
  return value != nullptr;
}

bool JsonItemString(const TJSONArray* array, int index, QString& value) {
  const TJSONString* s = AsString(array ? array->Item(index) : nullptr);
  if (s) value = s->Value();
  return s != nullptr;
}

bool JsonItemUtf8(const TJSONArray* array, int index, QByteArray& value) {
  const TJSONString* s = AsString(array ? array->Item(index) : nullptr);
  if (s) value = s->Value().toUtf8();
  return s != nullptr;
}

bool JsonItemInteger(const TJSONArray* array, int index, int32_t& value) {
  const TJSONNumber* n = AsNumber(array ? array->Item(index) : nullptr);
  return n && ToInt32(n->Value(), value);
}

bool JsonItemDouble(const TJSONArray* array, int index, double& value) {
  const TJSONNumber* n = AsNumber(array ? array->Item(index) : nullptr);
  if (n) value = n->Value();
  return n != nullptr;
}

// --- Adders

double JsonRoundDecimals(double value, int decimals) noexcept {
  // Negative decimals, NaN and infinities return the value unchanged, and more than 15 decimals
  // count as 15.
  if (decimals < 0 || !std::isfinite(value)) return value;
  const double f = std::pow(10.0, std::min(decimals, 15));
  const double scaled = value * f;
  // From 2^53 upward every double is a whole number, so rounding the scaled value would change
  // nothing.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9007199254740992.0) return value;  // already exact
  // 2.345678 with 2 decimals scales to 234.5678, rounds to 235 and gives 2.35; nearbyint follows
  // the current rounding mode, which by default sends halves to even.
  return std::nearbyint(scaled) / f;
}

void JsonAddNull(TJSONObject& object, const QString& key) { object.AddPair(key, std::make_unique<TJSONNull>()); }

void JsonAddBool(TJSONObject& object, const QString& key, bool value) {
  object.AddPair(key, std::make_unique<TJSONBool>(value));
}

void JsonAddInteger(TJSONObject& object, const QString& key, int32_t value) {
  object.AddPair(key, std::make_unique<TJSONNumber>(value));
}

void JsonAddString(TJSONObject& object, const QString& key, const QString& value) {
  object.AddPair(key, std::make_unique<TJSONString>(value));
}

void JsonAddDouble(TJSONObject& object, const QString& key, double value, int decimals) {
  object.AddPair(key, std::make_unique<TJSONNumber>(JsonRoundDecimals(value, decimals)));
}

TJSONObject& JsonAddObject(TJSONObject& object, const QString& key) {
  // The new object lives behind its own pointer, so the reference stays valid while more pairs are
  // added to the parent.
  return *static_cast<TJSONObject*>(object.AddPair(key, std::make_unique<TJSONObject>()));
}

TJSONArray& JsonAddArray(TJSONObject& object, const QString& key) {
  return *static_cast<TJSONArray*>(object.AddPair(key, std::make_unique<TJSONArray>()));
}

TJSONValue& JsonAddValue(TJSONObject& object, const QString& key, std::unique_ptr<TJSONValue> value) {
  // A null value is stored as JSON null instead of an empty slot.
  if (!value) value = std::make_unique<TJSONNull>();
  return *object.AddPair(key, std::move(value));
}

void JsonArrayAddInteger(TJSONArray& array, int32_t value) { array.Add(std::make_unique<TJSONNumber>(value)); }

void JsonArrayAddDouble(TJSONArray& array, double value, int decimals) {
  array.Add(std::make_unique<TJSONNumber>(JsonRoundDecimals(value, decimals)));
}

void JsonArrayAddString(TJSONArray& array, const QString& value) { array.Add(std::make_unique<TJSONString>(value)); }

TJSONObject& JsonArrayAddObject(TJSONArray& array) {
  // The reference stays valid as more items are added, since each item sits behind its own
  // pointer.
  return *static_cast<TJSONObject*>(array.Add(std::make_unique<TJSONObject>()));
}

TJSONArray& JsonArrayAddArray(TJSONArray& array) {
  return *static_cast<TJSONArray*>(array.Add(std::make_unique<TJSONArray>()));
}

TJSONValue& JsonArrayAddValue(TJSONArray& array, std::unique_ptr<TJSONValue> value) {
  if (!value) value = std::make_unique<TJSONNull>();
  return *array.Add(std::move(value));
}
