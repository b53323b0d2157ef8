#include "planning/planning_text.h"

#include <charconv>
#include <string>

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

QString BoolToText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString FormatOneDecimal(double value) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  if (r.ec != std::errc()) return QStringLiteral("0");
  std::string s(buf, r.ptr);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return QString::fromLatin1(s);
}

void SplitKeyValue(const QString& item, QString& key, QString& value) {
  const qsizetype eq = item.indexOf(u'=');
  if (eq < 0) {
    key.clear();
    value = item.left(255);
    return;
  }
  key = item.left(eq);
  value = item.mid(eq + 1, 255);
}
