#include "core/text_utils.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Globals", text); }

// Unicode of the code page 437 bytes 0x80..0xFF.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Letter of each code page 437 byte in a plain name; 0 drops the byte.
constexpr std::array<char, 256> MakePlainTable() {
  std::array<char, 256> t{};
  t[' '] = ' ';
  t['_'] = '_';
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<char>(c);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<char>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<char>(c);
  constexpr const char* high =  // 0x80..0xAF
      "CueaaaaceeeiiiAA"
      "EaAooouuyOUo\0\0\0f"
      "aiounN\0\0\0\0\0\0\0i\0\0";
  for (int i = 0; i < 48; ++i) t[0x80 + i] = high[i];
  constexpr const char* greek = "asGpSsmtPTOd\0pec";  // 0xE0..0xEF
  for (int i = 0; i < 16; ++i) t[0xE0 + i] = greek[i];
  return t;
}
constexpr std::array<char, 256> PlainTable = MakePlainTable();

int Cp437Byte(char32_t u) {
  if (u < 0x80) return static_cast<int>(u);
  for (int i = 0; i < 128; ++i)
    if (Cp437High[i] == u) return 0x80 + i;
  return '_';
}

}  // namespace

QByteArray StrToUtf8(const QString& text) { return text.toUtf8(); }

bool ContainsAllChars(const QString& chars, const QString& text) {
  return std::all_of(chars.begin(), chars.end(), [&](QChar c) { return text.contains(c); });
}

QByteArray ToPlainAsciiName(const QString& text) {
  QByteArray out;
  for (char32_t u : text.toUcs4()) {
    const char c = PlainTable[static_cast<uint8_t>(Cp437Byte(u))];
    if (c != 0) out.append(c);
  }
  return out;
}

QString AbbreviateText(const QString& text, int limit) {
  if (text.size() <= limit) return text;
  QString s = text;
  s.remove(QLatin1Char(' '));
  const int head = limit * 2 / 3;
  const int tail = limit - head;
  // The two ends may overlap when the blank-free text is short.
  return s.left(head) + s.right(tail);
}

QStringList SplitByString(const QString& text, const QString& separator, QStringList* list) {
  QStringList parts = separator.isEmpty() ? QStringList{text} : text.split(separator);
  if (list == nullptr) return parts;
  list->append(parts);
  return *list;
}

QString IncludeTrailingSlash(const QString& text) {
  return text.endsWith(QLatin1Char('/')) ? text : text + QLatin1Char('/');
}

QString JoinListWithAnd(const QStringList& items) {
  QString s;
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i > 0) s += (i == items.size() - 1) ? QLatin1Char(' ') + Tr("and") + QLatin1Char(' ') : QStringLiteral(", ");
    s += items[i];
  }
  if (!s.isEmpty() && s[0] >= QLatin1Char('a') && s[0] <= QLatin1Char('z')) s[0] = s[0].toUpper();
  return s;
}

bool IsValidEmailAddress(const QString& text) {
  auto isAtom = [](char16_t c) {
    if (c > 255) return false;
    if (c >= 128) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return QStringView(u"!#$%&'*+-=?^_`{|}~").contains(QChar(c));
  };
  auto isDomainLetter = [](char16_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto isDomainChar = [&](char16_t c) { return isDomainLetter(c) || (c >= '0' && c <= '9'); };

  int state = 0;
  int dots = 0;
  for (QChar qc : text) {
    const char16_t c = qc.unicode();
    switch (state) {
      case 0:
        if (isAtom(c)) state = 1;
        else if (c == '"') state = 2;
        else return false;
        break;
      case 1:
        if (c == '@') state = 6;
        else if (c == '.') state = 5;
        else if (!isAtom(c)) return false;
        break;
      case 2:
        if (c == '"') state = 4;
        else if (c == '\\') state = 3;
        else if (c == '\r' || c > 255) return false;
        break;
      case 3: state = 2; break;
      case 4:
        if (c == '@') state = 6;
        else if (c == '.') state = 5;
        else return false;
        break;
      case 5:
        if (isAtom(c)) state = 1;
        else if (c == '"') state = 2;
        else return false;
        break;
      case 6:
        if (isDomainLetter(c)) state = 7;
        else return false;
        break;
      case 7:
        if (c == '.') {
          state = 6;
          ++dots;
        } else if (c == '-') state = 8;
        else if (!isDomainChar(c)) return false;
        break;
      case 8:
        if (isDomainChar(c)) state = 7;
        else if (c != '-') return false;
        break;
    }
  }
  return state == 7 && dots > 0;
}

QString NmeaChecksumSuffix(const QString& body) {
  uint8_t x = 0;
  for (QChar c : body) x ^= static_cast<uint8_t>(c.unicode() & 0xFF);
  return QStringLiteral("*%1\r\n").arg(x, 2, 16, QLatin1Char('0'));
}

QString ByteArrayToDotted(const QByteArray& bytes) {
  QStringList parts;
  for (char b : bytes) parts << QString::number(static_cast<uint8_t>(b));
  return parts.join(QLatin1Char('.'));
}

QString IntToBase36(int64_t value) {
  if (value <= 0) return QStringLiteral("000");
  return QString::number(value, 36).toUpper().rightJustified(3, QLatin1Char('0'));
}

int Base36DigitValue(QChar c) noexcept {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'Z') return u - 'A' + 10;
  return -1;
}

int64_t Base36ToInt(const QString& text) noexcept {
  uint64_t v = 0;  // wraps instead of overflowing on absurd lengths
  for (QChar c : text) v = v * 36 + static_cast<uint64_t>(static_cast<int64_t>(Base36DigitValue(c.toUpper())));
  return static_cast<int64_t>(v);
}

bool IsIgcLogComplete(const QStringList& lines) {
  if (lines.isEmpty()) return false;
  const bool camLog = lines.first().startsWith(QLatin1String("ACAM"), Qt::CaseInsensitive);
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QString& line = lines[i];
    if (line.isEmpty()) continue;
    const QChar c = line[0].toUpper();
    if (c == QLatin1Char('G')) return true;
    if (camLog && line.startsWith(QLatin1String("LBIN"))) return true;
    if (c == QLatin1Char('B')) return false;
  }
  return false;
}

double EditDistanceSimilarity(const QString& a, const QString& b) {
  const qsizetype n = a.size(), m = b.size();
  if (n == 0 && m == 0) return 0;
  std::vector<qsizetype> prev(m + 1), cur(m + 1);
  for (qsizetype j = 0; j <= m; ++j) prev[j] = j;
  for (qsizetype i = 1; i <= n; ++i) {
    cur[0] = i;
    for (qsizetype j = 1; j <= m; ++j)
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    std::swap(prev, cur);
  }
  return 1.0 - static_cast<double>(prev[m]) / static_cast<double>(std::max(n, m));
}

double CommonSubstringSimilarity(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty() || a.size() + b.size() > 49) return 0;
  QString x, y;
  for (QChar c : a)
    if (b.contains(c)) x += c;
  for (QChar c : b)
    if (a.contains(c)) y += c;
  // Longest common subsequence of what both share.
  std::vector<std::vector<int>> t(x.size() + 1, std::vector<int>(y.size() + 1, 0));
  for (qsizetype i = 1; i <= x.size(); ++i)
    for (qsizetype j = 1; j <= y.size(); ++j)
      t[i][j] = x[i - 1] == y[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return static_cast<double>(t[x.size()][y.size()]) / static_cast<double>(std::max(a.size(), b.size()));
}

double TrigramSimilarity(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return 0;
  auto windows = [](const QString& s) {
    const QString p = QStringLiteral("  ") + s + QStringLiteral("  ");
    std::map<QString, int> w;
    for (qsizetype i = 0; i + 3 <= p.size(); ++i) ++w[p.mid(i, 3)];
    return w;
  };
  const auto wa = windows(a), wb = windows(b);
  // Each window of one text pairs with at most one equal window of the other,
  // so that equal texts give exactly 1.
  int count = 0;
  for (const auto& [w, n] : wa)
    if (auto it = wb.find(w); it != wb.end()) count += std::min(n, it->second);
  return 2.0 * count / static_cast<double>(a.size() + b.size() + 4);
}

double NormalizedEditSimilarity(const QString& a, const QString& b) {
  return EditDistanceSimilarity(PhoneticCode(a), PhoneticCode(b));
}

QString PhoneticCode(const QString& text) {
  if (text.isEmpty()) return {};
  QString s = text;
  s.replace(QChar(0x00C4), QLatin1String("AE"));
  s.replace(QChar(0x00D6), QLatin1String("OE"));
  s.replace(QChar(0x00DC), QLatin1String("UE"));
  s.replace(QChar(0x00DF), QLatin1String("SS"));
  //                                ABCDEFGHIJKLMNOPQRSTUVWXYZ
  static constexpr char Digits[] = "01230120022455012623010202";
  for (QChar& c : s)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QLatin1Char(Digits[c.unicode() - 'A']);

  QString code = s.startsWith(QLatin1Char('0')) ? QStringLiteral("0") : QString();
  QChar prev = QLatin1Char(' ');
  for (QChar c : s) {
    if (c != prev && c != QLatin1Char('0')) code += c;
    prev = c;
  }
  if (!code.isEmpty()) code[0] = s[0];
  return code;
}

QString ValidationResultName(uint8_t code) {
  switch (code & 0x7F) {
    case 1: return Tr("OK");
    case 2: return Tr("FAILED!");
    case 3: return Tr("Not checked.");
    default: return Tr("Unknown?");
  }
}

QString AirspaceClassName(uint8_t code) {
  static const char* const Names[] = {QT_TRANSLATE_NOOP("Globals", "Class A"), QT_TRANSLATE_NOOP("Globals", "Class B"),
                                      QT_TRANSLATE_NOOP("Globals", "Class C"), QT_TRANSLATE_NOOP("Globals", "Class D"),
                                      QT_TRANSLATE_NOOP("Globals", "Class E"), QT_TRANSLATE_NOOP("Globals", "Class F"),
                                      QT_TRANSLATE_NOOP("Globals", "Class G")};
  const int c = code & 0x7F;
  return (c >= 1 && c <= 7) ? Tr(Names[c - 1]) : Tr("Unknown");
}

QString AirspaceStyleName(uint8_t code) {
  static const char* const Names[] = {
      QT_TRANSLATE_NOOP("Globals", "Unknown zone"),       QT_TRANSLATE_NOOP("Globals", "Class A"),
      QT_TRANSLATE_NOOP("Globals", "Class B"),            QT_TRANSLATE_NOOP("Globals", "Class C"),
      QT_TRANSLATE_NOOP("Globals", "Class D"),            QT_TRANSLATE_NOOP("Globals", "Class E"),
      QT_TRANSLATE_NOOP("Globals", "Class F"),            QT_TRANSLATE_NOOP("Globals", "Control zone"),
      QT_TRANSLATE_NOOP("Globals", "Restricted area"),    QT_TRANSLATE_NOOP("Globals", "Prohibited area"),
      QT_TRANSLATE_NOOP("Globals", "Dangerous area"),     QT_TRANSLATE_NOOP("Globals", "Glider sector"),
      QT_TRANSLATE_NOOP("Globals", "Airway"),             QT_TRANSLATE_NOOP("Globals", "Transponder zone"),
      QT_TRANSLATE_NOOP("Globals", "Military terminal zone"), QT_TRANSLATE_NOOP("Globals", "Radio mandatory zone")};
  const int c = code & 0x7F;
  return c < static_cast<int>(std::size(Names)) ? Tr(Names[c]) : Tr("Other");
}

QString AirspaceTypeName(uint8_t code) {
  // nullptr: a code without a name of its own ("Other").
  static const char* const Names[] = {
      QT_TRANSLATE_NOOP("Globals", "Unknown zone"),
      QT_TRANSLATE_NOOP("Globals", "Other"),
      QT_TRANSLATE_NOOP("Globals", "Control zone"),
      QT_TRANSLATE_NOOP("Globals", "Restricted area"),
      QT_TRANSLATE_NOOP("Globals", "Prohibited area"),
      QT_TRANSLATE_NOOP("Globals", "Dangerous area"),
      QT_TRANSLATE_NOOP("Globals", "Training area"),
      QT_TRANSLATE_NOOP("Globals", "Terminal area"),
      QT_TRANSLATE_NOOP("Globals", "Flight info region"),
      QT_TRANSLATE_NOOP("Globals", "Airway"),
      QT_TRANSLATE_NOOP("Globals", "Control area"),
      QT_TRANSLATE_NOOP("Globals", "Glider sector"),
      QT_TRANSLATE_NOOP("Globals", "Transponder zone"),
      QT_TRANSLATE_NOOP("Globals", "Military terminal zone"),
      QT_TRANSLATE_NOOP("Globals", "Radio mandatory zone"),
      nullptr,  // 15
      QT_TRANSLATE_NOOP("Globals", "NOTAM"),
      QT_TRANSLATE_NOOP("Globals", "Advisory area"),
      QT_TRANSLATE_NOOP("Globals", "Air defense identification zone"),
      QT_TRANSLATE_NOOP("Globals", "Flight information region"),
      QT_TRANSLATE_NOOP("Globals", "Delegated FIR"),
      QT_TRANSLATE_NOOP("Globals", "Traffic information area"),
      QT_TRANSLATE_NOOP("Globals", "Special rules zone"),
      QT_TRANSLATE_NOOP("Globals", "Temporary flight restriction"),
      QT_TRANSLATE_NOOP("Globals", "Aerodrome traffic zone"),
      QT_TRANSLATE_NOOP("Globals", "Flight information service area"),
      nullptr,  // 26
      QT_TRANSLATE_NOOP("Globals", "Aerial sporting and recreational area"),
      QT_TRANSLATE_NOOP("Globals", "Transponder recommended zone"),
      QT_TRANSLATE_NOOP("Globals", "VFR route"),
      QT_TRANSLATE_NOOP("Globals", "Alert area"),
      QT_TRANSLATE_NOOP("Globals", "Temporary reserved area"),
      QT_TRANSLATE_NOOP("Globals", "Warning area"),
      QT_TRANSLATE_NOOP("Globals", "Upper information region"),
      QT_TRANSLATE_NOOP("Globals", "Military training route"),
      QT_TRANSLATE_NOOP("Globals", "Helicopter traffic zone"),
      QT_TRANSLATE_NOOP("Globals", "ACC sector"),
      QT_TRANSLATE_NOOP("Globals", "Lower traffic area"),
      QT_TRANSLATE_NOOP("Globals", "Upper traffic area"),
      QT_TRANSLATE_NOOP("Globals", "Military training area"),
      QT_TRANSLATE_NOOP("Globals", "Offshore region"),
      QT_TRANSLATE_NOOP("Globals", "Traffic region"),
      QT_TRANSLATE_NOOP("Globals", "VFR sector"),
  };
  static_assert(std::size(Names) == 43);
  const int c = code & 0x7F;
  return (c < static_cast<int>(std::size(Names)) && Names[c] != nullptr) ? Tr(Names[c]) : Tr("Other");
}

namespace {
const char* const GliderClasses[] = {
    QT_TRANSLATE_NOOP("Globals", "World class"),       QT_TRANSLATE_NOOP("Globals", "Club class"),
    QT_TRANSLATE_NOOP("Globals", "Standard class"),    QT_TRANSLATE_NOOP("Globals", "15-meter class"),
    QT_TRANSLATE_NOOP("Globals", "18-meter class"),    QT_TRANSLATE_NOOP("Globals", "Double sitter class"),
    QT_TRANSLATE_NOOP("Globals", "Open class"),        QT_TRANSLATE_NOOP("Globals", "HG Flexible Wing"),
    QT_TRANSLATE_NOOP("Globals", "HG Rigid Wing"),     QT_TRANSLATE_NOOP("Globals", "Paraglider"),
    QT_TRANSLATE_NOOP("Globals", "Paraglider Open"),   QT_TRANSLATE_NOOP("Globals", "Paraglider Sport"),
    QT_TRANSLATE_NOOP("Globals", "Paraglider Tandem")};
}  // namespace

QString GliderClassName(uint8_t code) {
  const int c = code & 0x7F;
  return c < static_cast<int>(std::size(GliderClasses)) ? Tr(GliderClasses[c]) : Tr("Unknown");
}

void FillGliderClassNames(QStringList& strings) {
  strings.clear();
  for (const char* name : GliderClasses) strings << Tr(name);
}

QStringList GetLanguageNames(const QString& text, const TTranslateInLanguage& translate) {
  QStringList names;
  for (int code = 1; code <= UserInterfaceLanguageCount; ++code) names << (translate ? translate(code, text) : text);
  return names;
}
