/*
 * Persists the program-wide page settings in the QSettings group "PageSet" and checks loaded
 * numbers before they are used. Load reads each key through small readers that change a field only
 * when the stored value parses as the expected kind, so a missing or mistyped key keeps the
 * default or earlier value. Save writes the same keys back: flag words and margins as
 * little-endian byte arrays, and column lists as one character per column. The column codec maps a
 * column value to its position in kAlphabet and back, and the Safe accessors clamp values that an
 * edited store could make unusable.
 */
#include "options/page_settings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace {

// A column value is its position in this string, so only values 0..35 have a character; cnNone and
// anything higher cannot be encoded.
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Reads of one stored value; false (and the target untouched) when it is
// missing or not of the expected kind.
bool ReadInt(const QSettings& s, const char* name, int& target) {
  // Numbers are parsed from the trimmed text, so " 42 " reads as 42 and "4x" fails; a byte array
  // is refused because binary values are kept under other keys.
  const QVariant v = s.value(QLatin1String(name));
  if (!v.isValid() || v.typeId() == QMetaType::QByteArray) return false;
  bool ok = false;
  const int value = v.toString().trimmed().toInt(&ok);
  if (ok) target = value;
  return ok;
}

// A real bool is taken as it is. Any other value must read "true", "false", "1" or "0", in any
// case and with surrounding spaces allowed, so "yes" or a missing key returns false.
bool ReadBool(const QSettings& s, const char* name, bool& target) {
  const QVariant v = s.value(QLatin1String(name));
  if (v.typeId() == QMetaType::Bool) {
    target = v.toBool();
    return true;
  }
  const QString text = v.toString().trimmed().toLower();
  if (text == QLatin1String("true") || text == QLatin1String("1")) target = true;
  else if (text == QLatin1String("false") || text == QLatin1String("0")) target = false;
  else return false;
  return true;
}

bool ReadFloat(const QSettings& s, const char* name, float& target) {
  const QVariant v = s.value(QLatin1String(name));
  if (!v.isValid() || v.typeId() == QMetaType::QByteArray) return false;
  bool ok = false;
  const double value = v.toString().trimmed().toDouble(&ok);
  // A parse that gives infinity or NaN leaves the target unchanged.
  if (ok && std::isfinite(value)) target = static_cast<float>(value);
  return ok;
}

// Binary values: exactly the expected number of little-endian bytes.
QByteArray ReadBinary(const QSettings& s, const char* name, int size) {
  const QVariant v = s.value(QLatin1String(name));
  // A value that is not a byte array, or a byte array of another length, yields an empty array,
  // which callers treat as missing.
  if (v.typeId() != QMetaType::QByteArray) return {};
  const QByteArray bytes = v.toByteArray();
  return bytes.size() == size ? bytes : QByteArray();
}

bool ReadWord(const QSettings& s, const char* name, uint16_t& target) {
  const QByteArray b = ReadBinary(s, name, 2);
  if (b.isEmpty()) return false;
  // For example, the bytes 07 00 give 7.
  target = qFromLittleEndian<uint16_t>(b.constData());
  return true;
}

// Inverse of ReadWord: 7 becomes the bytes 07 00.
QByteArray Word(uint16_t value) {
  QByteArray b(2, '\0');
  qToLittleEndian(value, b.data());
  return b;
}

QString ReadString(const QSettings& s, const char* name) {
  const QVariant v = s.value(QLatin1String(name));
  // A byte array reads as an empty string, so binary data never turns into text; a missing key
  // also yields an empty string.
  return v.typeId() == QMetaType::QByteArray ? QString() : v.toString();
}

}  // namespace

QString EncodeColumns(const TCnPrintSet& columns) {
  QString text;
  // Values without a character, such as cnNone, are dropped, so an unknown column read in
  // disappears at the next save. For example, {cnRank, cnCid, cnName, cnCountry} gives "021F".
  for (uint8_t c : columns)
    if (c < sizeof(kAlphabet) - 1) text += QLatin1Char(kAlphabet[c]);
  return text;
}

TCnPrintSet DecodeColumns(const QString& text) {
  TCnPrintSet columns;
  const QLatin1String alphabet(kAlphabet);
  for (QChar ch : text) {
    // The match is case-sensitive, so lowercase letters are unknown. Each unknown character
    // becomes cnNone in its own place, which keeps the list as long as the text.
    const qsizetype at = alphabet.indexOf(ch, 0, Qt::CaseSensitive);
    columns.push_back(at < 0 ? uint8_t(cnNone) : static_cast<uint8_t>(at));
  }
  return columns;
}

QString PrintKindCaption(int bit) {
  static const char* const captions[] = {"Route",          "Statistics",    "Barogram",         "Gps altitude",
                                         "Vertical speed", "Netto vertical speed", "Task speed", "Ground speed",
                                         "True airspeed",  "Fix accuracy",  "Engine noise level", "Task",
                                         "Results"};
  // The captions are indexed by bit, so they must stay in TPrintKindBit order. A negative bit or
  // one above pkResults gives an empty string.
  if (bit < 0 || bit > pkResults) return {};
  return QCoreApplication::translate("TPrintProcessor", captions[bit]);
}

// Stored, these defaults encode as "021FG789BACD".
TCnPrintSet TPageSettings::DefaultDayColumns() {
  return {cnRank, cnCid, cnName, cnCountry, cnGtype, cnStart, cnFinish, cnDuration, cnDis, cnSpeed, cnPenalty, cnPoints};
}

// Stored, these defaults encode as "H21FGE".
TCnPrintSet TPageSettings::DefaultTotalColumns() { return {cnRankTotal, cnCid, cnName, cnCountry, cnGtype, cnTotal}; }

void TPageSettings::Load(QSettings& store) {
  // Every key below is relative to this group, and the endGroup call at the end must pair with it.
  store.beginGroup(QStringLiteral("PageSet"));
  ReadInt(store, "Orientation", Orientation);
  ReadBool(store, "Header", Header);
  ReadBool(store, "Footer", Footer);
  ReadFloat(store, "RouteOverlap", RouteStep);
  ReadBool(store, "RouteFit", RouteFit);
  ReadBool(store, "RouteSel", RouteSel);
  int scale = RouteScale;
  if (ReadInt(store, "RouteScale", scale)) RouteScale = scale;
  ReadInt(store, "GraphRows", GraphRows);
  ReadBool(store, "GraphSel", GraphSel);
  ReadWord(store, "PrintSet", PrintSet);
  // The margins are replaced only when all 16 bytes are present: four little-endian int32 values
  // in the order left, top, right, bottom. Any other length keeps all four.
  if (const QByteArray m = ReadBinary(store, "Margins", 16); !m.isEmpty())
    for (int i = 0; i < 4; ++i) Margins[static_cast<size_t>(i)] = qFromLittleEndian<int32_t>(m.constData() + 4 * i);
  ReadWord(store, "WpListSet", WpListSet);
  const QString note = ReadString(store, "TaskNote");
  // Empty text gives an empty list rather than one empty line. Save joins the lines with CRLF, so
  // splitting on '\n' leaves a '\r' that the loop below removes.
  TaskNote = note.isEmpty() ? QStringList() : note.split(QLatin1Char('\n'));
  for (QString& line : TaskNote)
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  HeaderRight = ReadString(store, "HeaderRight");
  FooterLeft = ReadString(store, "FooterLeft");
  FooterRight = ReadString(store, "FooterRight");
  ReadWord(store, "TaskOpt", TaskOpt);
  // An empty or missing string keeps the default columns.
  if (const QString day = ReadString(store, "ContestDaySet"); !day.isEmpty()) ContestDaySet = DecodeColumns(day);
  if (const QString total = ReadString(store, "ContestTotalSet1"); !total.isEmpty())
    ContestTotalSet = DecodeColumns(total);
  store.endGroup();
}

void TPageSettings::Save(QSettings& store) const {
  // Each value is overwritten in place: a crash half-way keeps the rest.
  store.beginGroup(QStringLiteral("PageSet"));
  store.setValue(QStringLiteral("Orientation"), Orientation);
  store.setValue(QStringLiteral("Header"), Header);
  store.setValue(QStringLiteral("Footer"), Footer);
  // The float is widened to double for storage, and ReadFloat narrows it again.
  store.setValue(QStringLiteral("RouteOverlap"), static_cast<double>(RouteStep));
  store.setValue(QStringLiteral("RouteFit"), RouteFit);
  store.setValue(QStringLiteral("RouteSel"), RouteSel);
  store.setValue(QStringLiteral("RouteScale"), RouteScale);
  store.setValue(QStringLiteral("GraphRows"), GraphRows);
  store.setValue(QStringLiteral("GraphSel"), GraphSel);
  store.setValue(QStringLiteral("PrintSet"), Word(PrintSet));
  // This uses the same 16-byte layout that Load expects.
  QByteArray margins(16, '\0');
  for (int i = 0; i < 4; ++i) qToLittleEndian(Margins[static_cast<size_t>(i)], margins.data() + 4 * i);
  store.setValue(QStringLiteral("Margins"), margins);
  store.setValue(QStringLiteral("WpListSet"), Word(WpListSet));
  store.setValue(QStringLiteral("TaskOpt"), Word(TaskOpt));
  // ContestPrintSet has no key, so it is never written.
  store.setValue(QStringLiteral("TaskNote"), TaskNote.join(QStringLiteral("\r\n")));
  store.setValue(QStringLiteral("HeaderRight"), HeaderRight);
  store.setValue(QStringLiteral("FooterLeft"), FooterLeft);
  store.setValue(QStringLiteral("FooterRight"), FooterRight);
  store.setValue(QStringLiteral("ContestDaySet"), EncodeColumns(ContestDaySet));
  store.setValue(QStringLiteral("ContestTotalSet1"), EncodeColumns(ContestTotalSet));
  store.endGroup();
  // Flushes the written values to the backing store at once.
  store.sync();
}

double TPageSettings::SafeRouteStep() const noexcept {
  // The page setup offers 0.5..1; an edited store could hold anything.
  if (!std::isfinite(RouteStep)) return 0.95;
  return std::clamp(static_cast<double>(RouteStep), 0.5, 1.0);
}

// For example, 0 gives 1 and 5 gives 4.
int TPageSettings::SafeGraphRows() const noexcept { return std::clamp(GraphRows, 1, 4); }
