// The program's XML writer: builds a document line by line, keeps a stack of
// open elements for indentation and closing tags, and saves the lines in a
// chosen encoding. Task, waypoint, competition, KML and GPX writers use it.
#pragma once

#include <QString>
#include <QStringConverter>
#include <QStringList>

class QIODevice;

// Whether a date-time value is UTC (written with "Z") or local time (written
// without a zone suffix).
enum class TTimeKind { Local, Utc };

class TXMLStream {
 public:
  TXMLStream() = default;
  virtual ~TXMLStream() = default;

  // Stack of open elements: the text inside each opening tag (name and attributes).
  QStringList Sections;
  // The output lines.
  QStringList Strings;
  // Whether the saved bytes start with the encoding's byte-order mark.
  bool WithBom = true;

  // "&" "<" ">" "'" and the double quote as entities.
  static QString StringToXML(const QString& s);
  // Appends ` key="value"` (both escaped) to attributes.
  static void AddAttribute(const QString& key, const QString& value, QString& attributes);

  // Empties both lists and adds the XML declaration.
  void BeginDoc();
  // Opens an element; secName may carry attributes and is written as given.
  void BeginSection(const QString& secName);
  // Closes the innermost element. With closeUnclosed an element that received
  // no content is removed instead. Nothing happens when no element is open.
  void EndSection(bool closeUnclosed);
  // Closes every open element, dropping empty ones.
  void EndDoc();

  // <valName>escaped value</name>; nothing for an empty value unless write is
  // set or valName carries attributes.
  void WriteString(const QString& valName, const QString& value, bool write);
  // As WriteString with the value unescaped; an empty value written gives <valName/>.
  void WriteUnformattedString(const QString& valName, const QString& value, bool write);
  // The file name with "/" separators, with an md5 attribute when a digest is given.
  void WriteFile(const QString& valName, const QString& fileName, const QString& md5Digest);
  // The date part of a day serial as "dd.mm.yyyy"; nothing for day 0 unless write is set.
  void WriteDate(const QString& valName, double date, bool write);
  // "yyyy-mm-ddThh:nn:ss.000", followed by "Z" for UTC; nothing for 0 unless write is set.
  void WriteIsoDateTimeEx(const QString& valName, double date, bool write, TTimeKind kind);
  void WriteInteger(const QString& valName, int64_t i);
  // Up to 15 significant digits, "." as decimal separator.
  void WriteDouble(const QString& valName, double d);
  // Seconds of the day as "hh:nn:ss".
  void WriteTimeSec(const QString& valName, int sec);
  void WriteBool(const QString& valName, bool val);
  // One <item> per line of value inside <valName>; nothing for no lines.
  void WriteStrings(const QString& valName, const QString& value, bool write);
  // The value in a CDATA section, unchanged: a "]]>" inside is split across
  // two sections so that it cannot end the section early.
  void WriteData(const QString& valName, const QString& value);

  // All lines, each followed by CR LF, preceded by the encoding's byte-order
  // mark when it has one and WithBom is set. SaveToFile replaces the file only on success.
  bool SaveToFile(const QString& fileName, QStringConverter::Encoding encoding = QStringConverter::Utf8,
                  QString* error = nullptr) const;
  bool SaveToStream(QIODevice& stream, QStringConverter::Encoding encoding = QStringConverter::Utf8) const;
  // The bytes SaveToStream writes.
  QByteArray ToBytes(QStringConverter::Encoding encoding = QStringConverter::Utf8) const;

 protected:
  // The element name of a section text (attributes cut off).
  static QString NameOf(const QString& section);
  QString Indent(int blanks) const { return QString(blanks, QLatin1Char(' ')); }
  int Depth() const noexcept { return static_cast<int>(Sections.size()); }
};
