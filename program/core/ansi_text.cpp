/*
 * Converts between Windows-1252 bytes and QString, and splits decoded text into lines and items.
 * Decoding widens every byte as Latin-1 and then overwrites only the 0x80-0x9F positions from
 * kHigh. Encoding walks the same table in reverse through EncodeChar, so one table serves both
 * directions. The splitters work on text that is already decoded and share no state.
 */
#include "core/ansi_text.h"

#include <algorithm>

namespace {

// Windows-1252 characters of the bytes 0x80-0x9F.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Characters below 0x80 and from 0xA0 to 0xFF keep their code as the byte. Any other is looked up
// in kHigh, where position i stands for byte 0x80 + i.
char EncodeChar(char16_t c) noexcept {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

QString DecodeWindows1252(QByteArrayView bytes) {
  // Latin-1 but for 0x80-0x9F; Qt widens Latin-1 in bulk, the few others are
  // patched after.
  QString text = QString::fromLatin1(bytes);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const qsizetype n = bytes.size();
  QChar* out = nullptr;
  for (qsizetype i = 0; i < n; ++i) {
    // The mask keeps the top three bits, so only bytes 0x80-0x9F pass: 0x85 & 0xE0 is 0x80 and is
    // patched, while 0xA5 & 0xE0 is 0xA0 and keeps its Latin-1 character.
    if ((in[i] & 0xE0) != 0x80) continue;
    // text.data() is taken only once a byte needs patching, so pure Latin-1 input never detaches
    // the string; index i matches byte i because Latin-1 gives one QChar per byte.
    if (!out) out = text.data();
    out[i] = QChar(kHigh[in[i] - 0x80]);
  }
  return text;
}

QByteArray EncodeWindows1252(QStringView text) {
  QByteArray bytes(text.size(), Qt::Uninitialized);
  char* out = bytes.data();
  for (qsizetype i = 0; i < text.size(); ++i) out[i] = EncodeChar(text[i].unicode());
  return bytes;
}

QStringList SplitTextLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines << text.mid(start, i - start);
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // A line end at the very end adds no empty line: "a\r\nb\n" gives "a", "b", while "a\n\nb" gives
  // "a", "", "b"; an empty text gives no lines.
  if (start < n) lines << text.mid(start);
  return lines;
}

// Example with ',' and keepEmpty: `"x""y" , z,` gives `x"y`, `z` and a final empty item from the
// trailing comma; without keepEmpty only the first two.
QStringList SplitDelimited(const QString& text, QChar delimiter, bool keepEmpty) {
  QStringList items;
  const qsizetype n = text.size();
  qsizetype i = 0;
  bool afterDelimiter = false;
  for (;;) {
    while (i < n && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i >= n) {
      if (afterDelimiter && keepEmpty) items << QString();
      break;
    }
    QString item;
    if (text[i] == u'"') {
      ++i;
      while (i < n) {
        if (text[i] == u'"') {
          if (i + 1 < n && text[i + 1] == u'"') {
            item += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      while (i < n && text[i] != delimiter) ++i;
      if (item == QStringLiteral("\"")) item.clear();
    } else {
      qsizetype end = text.indexOf(delimiter, i);
      if (end < 0) end = n;
      item = text.mid(i, end - i).trimmed();
      i = end;
    }
    if (!item.isEmpty() || keepEmpty) items << item;
    if (i >= n) break;
    ++i;
    afterDelimiter = true;
  }
  return items;
}

QStringList SplitCommaText(const QString& text) {
  QStringList items;
  const qsizetype n = text.size();
  const auto blank = [&](qsizetype i) { return i < n && text[i].unicode() <= u' ' && text[i].unicode() != 0; };
  qsizetype i = 0;
  while (blank(i)) ++i;
  while (i < n) {
    QString item;
    // Example: `a b,"c,d"` gives "a", "b" and "c,d", since an unquoted item also ends at a blank;
    // an unclosed quote runs to the end of the text.
    if (text[i] == u'"') {
      for (++i; i < n; ++i) {
        if (text[i] != u'"') {
          item += text[i];
        } else if (i + 1 < n && text[i + 1] == u'"') {
          item += u'"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
    } else {
      const qsizetype start = i;
      while (i < n && text[i].unicode() > u' ' && text[i] != u',') ++i;
      item = text.mid(start, i - start);
    }
    items << item;
    while (blank(i)) ++i;
    if (i < n && text[i] == u',') {
      // A comma with nothing after it adds the empty last item here, because the loop ends before
      // another item could be read.
      if (i + 1 == n) items << QString();
      do ++i;
      while (blank(i));
    } else if (i < n && text[i].unicode() == 0) {
      ++i;  // a NUL ends nothing and starts nothing
    }
  }
  return items;
}

QString JoinCommaText(const QStringList& items) {
  QStringList out;
  for (const QString& item : items) {
    const bool quote = item.isEmpty() || std::any_of(item.begin(), item.end(), [](QChar c) {
                         return c.unicode() <= u' ' || c == u',' || c == u'"';
                       });
    // Example: ["a b", "", "c"] gives `"a b","",c`, and `say "hi"` becomes `"say ""hi"""`.
    out << (quote ? u'"' + QString(item).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"' : item);
  }
  return out.join(u',');
}
