#include "competition/rp_rows.h"

#include <QRegularExpression>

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
  FValues.emplace_back(Column(column), std::monostate{});
  return *this;
}

TRPRow& TRPRow::Int(const char* column, int64_t value) {
  if (value == -16384) return Null(column);
  FValues.emplace_back(Column(column), value);
  return *this;
}

TRPRow& TRPRow::Num(const char* column, double value) {
  if (value == NoValue) return Null(column);
  FValues.emplace_back(Column(column), value);
  return *this;
}

TRPRow& TRPRow::Bool(const char* column, bool value) { return Int(column, value ? 1 : 0); }

TRPRow& TRPRow::Text(const char* column, const QString& value) {
  if (value.isEmpty()) return Null(column);
  FValues.emplace_back(Column(column), value);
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
  return Text(column, QString::fromLatin1(FormatServiceDate(date)));
}

TRPRow& TRPRow::DateTime(const char* column, TDateTime dateTime) {
  if (dateTime == 0 || dateTime == NoValue) return Null(column);
  return Text(column, QString::fromLatin1(FormatServiceDateTime(dateTime)));
}

TRPInserter::TRPInserter(TCSQLiteDatabase& db, QString& errors) : FDb(db), FErrors(errors) {}

TRPInserter::~TRPInserter() { qDeleteAll(FStatements); }

bool TRPInserter::Insert(const QString& table, const TRPRow& row) {
  QStringList columns;
  for (const auto& [column, value] : row.Values()) columns.append(column);
  const QString key = table + QLatin1Char(':') + columns.join(QLatin1Char(','));
  TCSQLiteStatement* statement = FStatements.value(key);
  if (!statement) {
    QStringList quoted, marks;
    for (const QString& c : columns) {
      quoted.append(QLatin1Char('"') + c + QLatin1Char('"'));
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
      if (RPColumnNotNull(table, column))
        BindNoValue(*statement, index, RPColumnKind(table, column));
      else
        statement->SetParamNull(index);
    }
    else if (const auto* i = std::get_if<int64_t>(&value)) statement->SetParamInt64(index, *i);
    else if (const auto* d = std::get_if<double>(&value)) statement->SetParamReal(index, *d);
    else statement->SetParamString(index, std::get<QString>(value));
    ++index;
  }
  if (!statement->Execute() || statement->HasErrors()) {
    AppendError(FErrors, QStringLiteral("%1 (%2)").arg(statement->GetErrors(), table));
    return false;
  }
  return true;
}
