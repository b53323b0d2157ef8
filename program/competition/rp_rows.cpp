#include "competition/rp_rows.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdio>

#include "binding/sqlite_database.h"
#include "binding/sqlite_statement.h"
#include "competition/rp_db_util.h"
#include "competition/rp_schema.h"
#include "core/owned_results.h"

namespace {

constexpr double NoValue = -16384;

QString Column(const char* column) { return QString::fromLatin1(column); }

void AppendError(QString& errors, const QString& text) {
  if (text.isEmpty()) return;
  if (!errors.isEmpty()) errors += QLatin1Char('\n');
  errors += text;
}

// "No value" in a column that may not be NULL, so that the row is stored and
// reads back as none: a blank text, the number -16384, false, the date of
// -16384.
void BindNoValue(TCSQLiteStatement& st, int32_t index, TRPColumnKind kind) {
  switch (kind) {
    case TRPColumnKind::Text: st.SetParamString(index, QStringLiteral(" ")); break;
    case TRPColumnKind::Double: st.SetParamReal(index, NoValue); break;
    case TRPColumnKind::Bool: st.SetParamInt64(index, 0); break;
    case TRPColumnKind::Date: st.SetParamString(index, QString::fromLatin1(FormatServiceDate(NoValue))); break;
    case TRPColumnKind::DateTime: st.SetParamString(index, QString::fromLatin1(FormatServiceDateTime(NoValue))); break;
    default: st.SetParamInt64(index, -16384); break;
  }
}

}  // namespace

std::unique_ptr<TCSQLiteStatement> RPSelect(TCSQLiteDatabase& db, const QString& sql,
                                            std::initializer_list<int64_t> values, QString& errors) {
  std::unique_ptr<TCSQLiteStatement> statement = QueryOwned(&db, sql, errors);
  if (!statement) return nullptr;
  int32_t index = 1;
  for (const int64_t v : values) statement->SetParamInt64(index++, v);
  statement->Execute();
  return statement;
}

bool RPStatementOk(TCSQLiteStatement& statement, QString& errors) {
  if (!statement.HasErrors()) return true;
  AppendError(errors, statement.GetErrors());
  return false;
}

QString RPDateText(TDateTime serial, bool withTime) {
  if (!std::isfinite(serial) || serial < -693593 || serial >= 2958466) return {};
  constexpr int64_t MsPerDay = 86400000;
  // As the day serials are read elsewhere: the day by truncation, the time
  // from the fraction's magnitude, rounded to milliseconds.
  int64_t days = static_cast<int64_t>(std::trunc(serial));
  int64_t ms = std::llround(std::fabs(serial - static_cast<double>(days)) * MsPerDay);
  if (ms >= MsPerDay) {
    ms -= MsPerDay;
    days += serial < 0 ? -1 : 1;
  }
  // The civil date by eras of 400 years counted from 0000-03-01, which is
  // 693899 days before 1899-12-30.
  const int64_t z = days + 693899;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  char text[32];
  const int secs = static_cast<int>(ms / 1000);
  const int n = withTime ? std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                                         secs / 3600, secs / 60 % 60, secs % 60)
                         : std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return QString::fromLatin1(text, n);
}

// --- Reading

int64_t TRPRowReader::Int(const char* column) {
  const QString name = Column(column);
  switch (RPColumnKind(FTable, name)) {
    case TRPColumnKind::Int16: return FSt.FieldAsInt16(name);
    case TRPColumnKind::Int32: return FSt.FieldAsInt32(name);
    default: return FSt.FieldAsInt64(name);
  }
}

double TRPRowReader::Num(const char* column) { return FSt.FieldAsDouble(Column(column)); }

double TRPRowReader::NumOr(const char* column, double def) {
  const double v = Num(column);
  return v == NoValue ? def : v;
}

bool TRPRowReader::Bool(const char* column) { return FSt.FieldAsBool(Column(column)); }

QString TRPRowReader::Text(const char* column) {
  const QString name = Column(column);
  QString text = FSt.FieldAsString(name);
  // The blank that stands for an empty text where NULL is not allowed.
  if (text == QLatin1String(" ") && RPColumnNotNull(FTable, name)) text.clear();
  return text;
}

QStringList TRPRowReader::Lines(const char* column) {
  const QString text = Text(column);
  if (text.isEmpty()) return {};
  static const QRegularExpression Breaks(QStringLiteral("\r\n|\n|\r"));
  QStringList lines = text.split(Breaks);
  // A text ended by a line break holds no empty last line.
  if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

TDateTime TRPRowReader::Date(const char* column) { return ReadDateColumn(FSt, Column(column)); }

TDateTime TRPRowReader::DateTime(const char* column) { return ReadDateTimeColumn(FSt, Column(column)); }

void TRPRowReader::Skip(const char* column) {
  switch (RPColumnKind(FTable, Column(column))) {
    case TRPColumnKind::Double: Num(column); break;
    case TRPColumnKind::Bool: Bool(column); break;
    case TRPColumnKind::Text: Text(column); break;
    case TRPColumnKind::Date: Date(column); break;
    case TRPColumnKind::DateTime: DateTime(column); break;
    default: Int(column); break;
  }
}

void TRPRowReader::Header(TRecordHeader& header, const char* idColumn, const char* revisionColumn) {
  header.Id = Int(idColumn);
  header.Created = DateTime("created_at");
  header.Modified = DateTime("updated_at");
  header.Revision = revisionColumn ? static_cast<int32_t>(Int(revisionColumn)) : 1;
}

bool TRPRowReader::End(QString& errors) { return FSt.EndReadingRow(errors); }

// --- Writing

TRPRow& TRPRow::Null(const char* column) {
  FValues.emplace_back(column, std::monostate{});
  return *this;
}

TRPRow& TRPRow::Int(const char* column, int64_t value) {
  if (value == -16384) return Null(column);
  FValues.emplace_back(column, value);
  return *this;
}

TRPRow& TRPRow::Num(const char* column, double value) {
  if (value == NoValue) return Null(column);
  FValues.emplace_back(column, value);
  return *this;
}

TRPRow& TRPRow::Bool(const char* column, bool value) { return Int(column, value ? 1 : 0); }

TRPRow& TRPRow::Text(const char* column, const QString& value) {
  if (value.isEmpty()) return Null(column);
  FValues.emplace_back(column, value);
  return *this;
}

TRPRow& TRPRow::BlankText(const char* column, const QString& value) {
  return Text(column, value.isEmpty() ? QStringLiteral(" ") : value);
}

TRPRow& TRPRow::Lines(const char* column, const QStringList& lines) {
  return Text(column, lines.join(QStringLiteral("\r\n")));
}

TRPRow& TRPRow::Date(const char* column, TDateTime date) {
  if (date == 0 || date == NoValue) return Null(column);
  return Text(column, RPDateText(date, false));
}

TRPRow& TRPRow::DateTime(const char* column, TDateTime dateTime) {
  if (dateTime == 0 || dateTime == NoValue) return Null(column);
  return Text(column, RPDateText(dateTime, true));
}

TRPInserter::TRPInserter(TCSQLiteDatabase& db, QString& errors) : FDb(db), FErrors(errors) {}

TRPInserter::~TRPInserter() { qDeleteAll(FStatements); }

bool TRPInserter::Insert(const QString& table, const TRPRow& row) {
  QByteArray key = table.toLatin1();
  for (const auto& [column, value] : row.Values())
    key.append(reinterpret_cast<const char*>(&column), sizeof(column));
  TCSQLiteStatement* statement = FStatements.value(key);
  if (!statement) {
    QStringList quoted, marks;
    for (const auto& [column, value] : row.Values()) {
      quoted.append(QLatin1Char('"') + QLatin1String(column) + QLatin1Char('"'));
      marks.append(QStringLiteral("?"));
    }
    const QString sql = QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3);")
                            .arg(table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    QString errors;
    std::unique_ptr<TCSQLiteStatement> prepared = QueryOwned(&FDb, sql, errors);
    if (!prepared) {
      AppendError(FErrors, errors.isEmpty() ? FDb.GetLastError() : errors);
      return false;
    }
    statement = prepared.release();
    FStatements.insert(key, statement);
  }
  int32_t index = 1;
  for (const auto& [column, value] : row.Values()) {
    if (std::holds_alternative<std::monostate>(value)) {
      const QString name = Column(column);
      if (RPColumnNotNull(table, name))
        BindNoValue(*statement, index, RPColumnKind(table, name));
      else
        statement->SetParamNull(index);
    } else if (const auto* i = std::get_if<int64_t>(&value)) {
      statement->SetParamInt64(index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      statement->SetParamReal(index, *d);
    } else {
      statement->SetParamString(index, std::get<QString>(value));
    }
    ++index;
  }
  if (!statement->Execute() || statement->HasErrors()) {
    AppendError(FErrors, QStringLiteral("%1 (%2)").arg(statement->GetErrors(), table));
    return false;
  }
  return true;
}
