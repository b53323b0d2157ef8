// The competition database file as the scoring service and this program
// share it: the schema text, the marks a reader checks, the declared type of
// every column (the readers and writers pick their accessors by it) and the
// vocabularies of the enumerated text columns.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>

// "qzcx" read as a big-endian 32-bit number.
constexpr int64_t RPApplicationId = 1903846264;
constexpr int64_t RPUserVersion = 3;

// The 22 CREATE TABLE statements, one a line, each ended by a line feed.
const QByteArray& RPSchemaText();
// The table names in schema order.
const QStringList& RPTableNames();

// How a column's value is held in the database.
enum class TRPColumnKind : uint8_t { None, Int16, Int32, Int64, Double, Bool, Text, Date, DateTime };
// The kind of a column by its declared type; None for a column the schema
// does not have. Names as in the schema ("key" without its quotes).
TRPColumnKind RPColumnKind(const QString& table, const QString& column);
// Whether the column is declared NOT NULL.
bool RPColumnNotNull(const QString& table, const QString& column);
// The columns of a table in schema order; empty for an unknown table.
QStringList RPColumns(const QString& table);

// An enumerated text column: its words with the model's values, the value
// any other text reads as, and the word written for a value without one
// (nullptr: NULL).
struct TRPWord {
  const char* Text;
  int Value;
};
struct TRPVocabulary {
  std::span<const TRPWord> Words;
  int Other;
  const char* Missing;
};
// Compared without regard to case.
int RPValueOf(const TRPVocabulary& vocabulary, const QString& text);
// The word, the Missing word, or empty (stored as NULL).
QString RPTextOf(const TRPVocabulary& vocabulary, int value);

extern const TRPVocabulary RPCategoryWords;       // contest, script: category
extern const TRPVocabulary RPLiveTrackWords;      // contest: live_track_type
extern const TRPVocabulary RPResultStatusWords;   // task: result_status
extern const TRPVocabulary RPTaskTypeWords;       // task: task_type
extern const TRPVocabulary RPPointTypeWords;      // point: type
extern const TRPVocabulary RPZoneTypeWords;       // point: oz_type
extern const TRPVocabulary RPIntegrityWords;      // result: w_integrity
