/*
 * Text helpers for the planning texts. FormatOneDecimal prints a fixed one-decimal number with
 * std::to_chars and then trims a trailing ".0". SplitKeyValue cuts an item at its first "=".
 */
#include "planning/planning_text.h"

#include <charconv>
#include <string>

QString BoolToText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

QString FormatOneDecimal(double value) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 1);
  if (r.ec != std::errc()) return QStringLiteral("0");
  std::string s(buf, r.ptr);
  // For example, 12.04 prints as "12.0" and is trimmed to "12", while 12.5 stays "12.5".
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  // A small negative value such as -0.04 prints as "-0.0", trims to "-0", and is shown as "0".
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
