// Small text helpers shared across the program: conversions and tests,
// similarity of names, base-36 numbers, NMEA checksum, e-mail check, the
// completeness check of downloaded flight logs and the translated vocabulary
// of airspace, glider classes and validation results.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// --- Texts

// The text as UTF-8 bytes; every text handed to the cloud library goes through it.
QByteArray StrToUtf8(const QString& text);
// True when every character of chars occurs in text (true for empty chars).
bool ContainsAllChars(const QString& chars, const QString& text);
// A plain ASCII name: blank, digits, letters and "_" kept, accented letters of
// code page 437 reduced to their base letter, everything else dropped;
// characters code page 437 lacks become "_".
QByteArray ToPlainAsciiName(const QString& text);
// Longer than limit: blanks removed, then the first limit*2/3 and the last
// limit - limit*2/3 characters.
QString AbbreviateText(const QString& text, int limit);
// Every part between separators, a trailing empty part included; appended to
// list when given. An empty separator gives the whole text as one part.
QStringList SplitByString(const QString& text, const QString& separator, QStringList* list = nullptr);
// The text with "/" appended unless it ends with one.
QString IncludeTrailingSlash(const QString& text);
// "a, b and c" (translated "and"), first letter upper-cased when lower-case ASCII.
QString JoinListWithAnd(const QStringList& items);
bool IsValidEmailAddress(const QString& text);
// "*" + XOR of the characters' low bytes as two lower-case hex digits + CR LF.
QString NmeaChecksumSuffix(const QString& body);
// Decimal byte values joined by ".".
QString ByteArrayToDotted(const QByteArray& bytes);

// Base 36 with digits 0-9A-Z, at least 3 characters; 0 and negatives give "000".
QString IntToBase36(int64_t value);
// 0..35, -1 when not an (upper-case) base-36 digit.
int Base36DigitValue(QChar c) noexcept;
// Lower-case letters count as upper-case; a non-digit counts as -1 at its place.
int64_t Base36ToInt(const QString& text) noexcept;

// Whether a flight log read from a recorder ends properly: walking back over
// non-empty lines, a security record ("G") comes before any fix ("B"); for
// logs starting with "ACAM" an "LBIN" line counts as the end too.
bool IsIgcLogComplete(const QStringList& lines);

// --- Similarity of names, 0..1 (1 for equal texts); letters compared exactly.

double EditDistanceSimilarity(const QString& a, const QString& b);
// Longest common subsequence of the characters both texts share, over the
// longer length; 0 for an empty text or lengths adding up to more than 49.
double CommonSubstringSimilarity(const QString& a, const QString& b);
// Shared three-character windows of the texts padded with two blanks.
double TrigramSimilarity(const QString& a, const QString& b);
double NormalizedEditSimilarity(const QString& a, const QString& b);
// Phonetic digits of an upper-case name ("ROBERT" gives "6163").
QString PhoneticCode(const QString& text);

// --- Translated vocabulary; the code is taken from its low 7 bits.

QString ValidationResultName(uint8_t code);
QString AirspaceClassName(uint8_t code);
QString AirspaceStyleName(uint8_t code);
QString AirspaceTypeName(uint8_t code);
QString GliderClassName(uint8_t code);
// Replaces the list by the 13 glider class names.
void FillGliderClassNames(QStringList& strings);

// Translates a text into the user-interface language with that code (1..20).
// Supplied by the language selection.
using TTranslateInLanguage = std::function<QString(int languageCode, const QString& text)>;
constexpr int UserInterfaceLanguageCount = 20;
// The text translated into each of the 20 languages in turn.
QStringList GetLanguageNames(const QString& text, const TTranslateInLanguage& translate);
