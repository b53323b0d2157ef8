#include "core/xml_writer.h"

#include <QSaveFile>
#include <QStringEncoder>
#include <charconv>
#include <cmath>

#include "core/save_file.h"
#include "core/date_utils.h"

QString TXMLStream::StringToXML(const QString& s) {
  QString r = s;
  r.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  r.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  r.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  r.replace(QLatin1Char('\''), QLatin1String("&apos;"));
  r.replace(QLatin1Char('"'), QLatin1String("&quot;"));
  return r;
}

void TXMLStream::AddAttribute(const QString& key, const QString& value, QString& attributes) {
  attributes += QLatin1Char(' ') + StringToXML(key) + QLatin1String("=\"") + StringToXML(value) + QLatin1Char('"');
}

QString TXMLStream::NameOf(const QString& section) {
  const QString t = section.trimmed();
  const qsizetype blank = t.indexOf(QLatin1Char(' '));
  return blank < 0 ? t : t.left(blank);
}

void TXMLStream::BeginDoc() {
  Sections.clear();
  Strings.clear();
  Strings << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}

void TXMLStream::BeginSection(const QString& secName) {
  Sections << secName;
  Strings << Indent(2 * (Depth() - 1)) + QLatin1Char('<') + secName + QLatin1Char('>');
}

void TXMLStream::EndSection(bool closeUnclosed) {
  if (Sections.isEmpty()) return;
  const QString top = Sections.last();
  const QString indent = Indent(2 * (Depth() - 1));
  // Only the element's own opening line counts as "no content": a value line
  // that merely contains the same text must stay.
  if (closeUnclosed && !Strings.isEmpty() && Strings.last() == indent + QLatin1Char('<') + top + QLatin1Char('>')) {
    Strings.removeLast();
  } else {
    Strings << indent + QLatin1String("</") + NameOf(top) + QLatin1Char('>');
  }
  Sections.removeLast();
}

void TXMLStream::EndDoc() {
  while (!Sections.isEmpty()) EndSection(true);
}

void TXMLStream::WriteString(const QString& valName, const QString& value, bool write) {
  if (value.isEmpty() && !write && !valName.contains(QLatin1Char(' '))) return;
  Strings << Indent(2 * Depth()) + QLatin1Char('<') + valName + QLatin1Char('>') + StringToXML(value) +
                 QLatin1String("</") + NameOf(valName) + QLatin1Char('>');
}

void TXMLStream::WriteUnformattedString(const QString& valName, const QString& value, bool write) {
  if (value.isEmpty()) {
    if (write || valName.contains(QLatin1Char(' ')))
      Strings << Indent(2 * Depth()) + QLatin1Char('<') + valName + QLatin1String("/>");
    return;
  }
  Strings << Indent(2 * Depth()) + QLatin1Char('<') + valName + QLatin1Char('>') + value + QLatin1String("</") +
                 NameOf(valName) + QLatin1Char('>');
}

void TXMLStream::WriteFile(const QString& valName, const QString& fileName, const QString& md5Digest) {
  QString name = valName;
  if (!md5Digest.isEmpty()) name += QLatin1String(" md5=\"") + md5Digest + QLatin1Char('"');
  WriteString(name, QString(fileName).replace(QLatin1Char('\\'), QLatin1Char('/')), false);
}

void TXMLStream::WriteDate(const QString& valName, double date, bool write) {
  const double day = DateOf(date);
  if (!write && day == 0) return;
  const QDateTime dt = SerialToDateTime(day, Qt::UTC);
  WriteString(valName, dt.isValid() ? dt.date().toString(QStringLiteral("dd.MM.yyyy")) : QString(), write);
}

void TXMLStream::WriteIsoDateTimeEx(const QString& valName, double date, bool write, TTimeKind kind) {
  if (!write && date == 0) return;
  const QDateTime dt = SerialToDateTime(date, Qt::UTC);
  QString text;
  if (dt.isValid()) {
    text = dt.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') +
           dt.time().toString(QStringLiteral("HH:mm:ss")) + QLatin1String(".000");
    if (kind == TTimeKind::Utc) text += QLatin1Char('Z');
  }
  WriteString(valName, text, write);
}

void TXMLStream::WriteInteger(const QString& valName, int64_t i) { WriteString(valName, QString::number(i), false); }

void TXMLStream::WriteDouble(const QString& valName, double d) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  WriteString(valName, QString::fromLatin1(buf, r.ptr - buf), false);
}

void TXMLStream::WriteTimeSec(const QString& valName, int sec) {
  const int s = ((sec % 86400) + 86400) % 86400;
  WriteString(valName,
              QStringLiteral("%1:%2:%3")
                  .arg(s / 3600, 2, 10, QLatin1Char('0'))
                  .arg(s % 3600 / 60, 2, 10, QLatin1Char('0'))
                  .arg(s % 60, 2, 10, QLatin1Char('0')),
              false);
}

void TXMLStream::WriteBool(const QString& valName, bool val) { WriteInteger(valName, val ? 1 : 0); }

void TXMLStream::WriteStrings(const QString& valName, const QString& value, bool write) {
  QString text = value;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  if (value.isEmpty()) return;
  BeginSection(valName);
  for (const QString& line : text.split(QLatin1Char('\n'))) WriteString(QStringLiteral("item"), line, write);
  EndSection(true);
}

void TXMLStream::WriteData(const QString& valName, const QString& value) {
  if (value.isEmpty() && !valName.contains(QLatin1Char(' '))) return;
  QString data = value;
  data.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
  Strings << Indent(2 * Depth()) + QLatin1Char('<') + valName + QLatin1String("><![CDATA[\r\n") + data +
                 QLatin1String("\r\n]]></") + NameOf(valName) + QLatin1Char('>');
}

QByteArray TXMLStream::ToBytes(QStringConverter::Encoding encoding) const {
  QStringEncoder encoder(encoding, WithBom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
  QString text;
  for (const QString& line : Strings) text += line + QLatin1String("\r\n");
  return encoder.encode(text);
}

bool TXMLStream::SaveToStream(QIODevice& stream, QStringConverter::Encoding encoding) const {
  const QByteArray bytes = ToBytes(encoding);
  return stream.write(bytes) == bytes.size();
}

bool TXMLStream::SaveToFile(const QString& fileName, QStringConverter::Encoding encoding, QString* error) const {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || !SaveToStream(file, encoding) || !CommitWhole(file)) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}
