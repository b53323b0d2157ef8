/*
 * Holds the competition database schema as one constant text and derives from it, on first use,
 * the table list and each column's kind and nullability, plus the word vocabularies of the
 * enumerated text columns and the lookups between words and model values. Tables() parses the text
 * with two regular expressions into a per-table map that RPColumnKind, RPColumnNotNull and
 * RPColumns read, while RPTableNames makes its own lighter pass over the same lines. Both parsers
 * depend on the text's layout: one statement per line, columns separated by ", ", each column
 * ending in NOT NULL or DEFAULT NULL, and the PRIMARY KEY clause last. The function-local statics
 * are built once, on the first call, as the language guarantees.
 */
#include "competition/rp_schema.h"

#include <QHash>
#include <QRegularExpression>
#include <array>

namespace {

// Byte for byte what the scoring service's databases are made of.
const char SchemaText[] =
    "CREATE TABLE task (id_task BIGINT NOT NULL, ref_warning BIGINT DEFAULT NULL, "
    "ref_class BIGINT DEFAULT NULL, ref_script BIGINT DEFAULT NULL, task_date DATE NOT NULL, "
    "task_number SMALLINT NOT NULL, result_status VARCHAR(16) NOT NULL, "
    "takeoff_altitude DOUBLE PRECISION NOT NULL, qnh DOUBLE PRECISION DEFAULT NULL, "
    "notes CLOB DEFAULT NULL, info CLOB DEFAULT NULL, footnote VARCHAR(255) DEFAULT NULL, "
    "tag VARCHAR(255) DEFAULT NULL, task_type VARCHAR(17) NOT NULL, task_value INTEGER DEFAULT NULL, "
    "task_name VARCHAR(255) DEFAULT NULL, task_distance DOUBLE PRECISION DEFAULT NULL, "
    "task_distance_min DOUBLE PRECISION DEFAULT NULL, task_distance_max DOUBLE PRECISION DEFAULT NULL, "
    "task_duration INTEGER DEFAULT NULL, no_start DATETIME DEFAULT NULL, "
    "start_on_entry BOOLEAN NOT NULL, distance_calculation VARCHAR(16) NOT NULL, "
    "uncompleted_calculation VARCHAR(16) NOT NULL, distance_tolerance DOUBLE PRECISION NOT NULL, "
    "altitude_tolerance DOUBLE PRECISION NOT NULL, min_altitude DOUBLE PRECISION NOT NULL, "
    "multiple_starts BOOLEAN NOT NULL, random_waypoints BOOLEAN DEFAULT NULL, "
    "max_points INTEGER DEFAULT NULL, start_points INTEGER DEFAULT NULL, "
    "end_points INTEGER DEFAULT NULL, bonus DOUBLE PRECISION DEFAULT NULL, "
    "excluded_airspaces CLOB DEFAULT NULL, task_version INTEGER NOT NULL, "
    "start_time_interval INTEGER DEFAULT NULL, start_time_interval_count INTEGER DEFAULT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_task));\n"
    "CREATE TABLE task_point (id_task_point BIGINT NOT NULL, ref_task BIGINT DEFAULT NULL, "
    "ref_point BIGINT DEFAULT NULL, point_index SMALLINT NOT NULL, multiple_start BOOLEAN NOT NULL, "
    "PRIMARY KEY(id_task_point));\n"
    "CREATE TABLE point (id_point BIGINT NOT NULL, name VARCHAR(255) NOT NULL, "
    "latitude DOUBLE PRECISION NOT NULL, longitude DOUBLE PRECISION NOT NULL, "
    "type VARCHAR(16) NOT NULL, elevation DOUBLE PRECISION NOT NULL, "
    "distance DOUBLE PRECISION NOT NULL, course_in DOUBLE PRECISION NOT NULL, "
    "course_out DOUBLE PRECISION NOT NULL, oz_type VARCHAR(16) NOT NULL, "
    "oz_max_altitude DOUBLE PRECISION DEFAULT NULL, oz_radius1 INTEGER NOT NULL, "
    "oz_radius2 INTEGER DEFAULT NULL, oz_angle1 DOUBLE PRECISION NOT NULL, "
    "oz_angle2 DOUBLE PRECISION DEFAULT NULL, oz_angle12 DOUBLE PRECISION DEFAULT NULL, "
    "oz_move BOOLEAN NOT NULL, oz_line BOOLEAN NOT NULL, oz_reduce BOOLEAN NOT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_point));\n"
    "CREATE TABLE leg (id_leg BIGINT NOT NULL, ref_result BIGINT DEFAULT NULL, "
    "leg_index INTEGER NOT NULL, start DATETIME NOT NULL, finish DATETIME NOT NULL, "
    "course DOUBLE PRECISION NOT NULL, distance DOUBLE PRECISION NOT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_leg));\n"
    "CREATE TABLE aircraft_type (id_aircraft_type INTEGER NOT NULL, category VARCHAR(16) NOT NULL, "
    "type VARCHAR(20) NOT NULL, created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, "
    "PRIMARY KEY(id_aircraft_type));\n"
    "CREATE TABLE leg_timeout (id_leg_timeout BIGINT NOT NULL, ref_result BIGINT DEFAULT NULL, "
    "leg_index INTEGER NOT NULL, start DATETIME NOT NULL, finish DATETIME NOT NULL, "
    "course DOUBLE PRECISION NOT NULL, distance DOUBLE PRECISION NOT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, "
    "PRIMARY KEY(id_leg_timeout));\n"
    "CREATE TABLE contestant (id_contestant BIGINT NOT NULL, ref_class BIGINT DEFAULT NULL, "
    "version INTEGER NOT NULL, name VARCHAR(255) NOT NULL, club VARCHAR(255) DEFAULT NULL, "
    "team VARCHAR(255) DEFAULT NULL, aircraft_model VARCHAR(255) NOT NULL, "
    "contestant_number VARCHAR(8) DEFAULT NULL, aircraft_registration VARCHAR(32) DEFAULT NULL, "
    "handicap DOUBLE PRECISION DEFAULT NULL, pure_glider BOOLEAN NOT NULL, "
    "flight_recorders CLOB DEFAULT NULL, tag VARCHAR(255) DEFAULT NULL, "
    "not_competing BOOLEAN NOT NULL, status VARCHAR(19) DEFAULT NULL, sponsors CLOB DEFAULT NULL, "
    "cloud_id CLOB DEFAULT NULL, live_track_id VARCHAR(32) DEFAULT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_contestant));\n"
    "CREATE TABLE contestant2category (ref_contestant BIGINT NOT NULL, "
    "ref_contestant_category BIGINT NOT NULL, PRIMARY KEY(ref_contestant, ref_contestant_category));\n"
    "CREATE TABLE class (id_class BIGINT NOT NULL, ref_warning BIGINT DEFAULT NULL, "
    "ref_aircraft_type INTEGER DEFAULT NULL, ref_contest BIGINT DEFAULT NULL, "
    "name VARCHAR(128) DEFAULT NULL, takeoff_altitude DOUBLE PRECISION NOT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_class));\n"
    "CREATE TABLE class_start (ref_class BIGINT NOT NULL, ref_point BIGINT NOT NULL, "
    "PRIMARY KEY(ref_class, ref_point));\n"
    "CREATE TABLE script (id_script BIGINT NOT NULL, ref_class BIGINT DEFAULT NULL, "
    "name VARCHAR(255) NOT NULL, category VARCHAR(16) NOT NULL, content CLOB NOT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_script));\n"
    "CREATE TABLE class_meta (id_class_meta BIGINT NOT NULL, ref_class BIGINT DEFAULT NULL, "
    "\"key\" VARCHAR(255) NOT NULL, value CLOB NOT NULL, PRIMARY KEY(id_class_meta));\n"
    "CREATE TABLE task_changelog (id_task_changelog BIGINT NOT NULL, ref_task BIGINT DEFAULT NULL, "
    "version INTEGER NOT NULL, notes CLOB NOT NULL, created_at DATETIME DEFAULT NULL, "
    "updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_task_changelog));\n"
    "CREATE TABLE result (id_result BIGINT NOT NULL, ref_contestant BIGINT DEFAULT NULL, "
    "ref_task BIGINT DEFAULT NULL, igc_file VARCHAR(255) DEFAULT NULL, "
    "igc_hash VARCHAR(48) DEFAULT NULL, igc_public_show BOOLEAN NOT NULL, "
    "points DOUBLE PRECISION DEFAULT NULL, points_total DOUBLE PRECISION DEFAULT NULL, "
    "rank SMALLINT DEFAULT NULL, rank_total SMALLINT DEFAULT NULL, takeoff DATETIME DEFAULT NULL, "
    "soaring_begin DATETIME DEFAULT NULL, soaring_end DATETIME DEFAULT NULL, "
    "landing DATETIME DEFAULT NULL, penalty DOUBLE PRECISION DEFAULT NULL, "
    "calculated_finish DATETIME DEFAULT NULL, calculated_distance DOUBLE PRECISION DEFAULT NULL, "
    "calculated_speed DOUBLE PRECISION DEFAULT NULL, calculated_start DATETIME DEFAULT NULL, "
    "timeout_finish DATETIME DEFAULT NULL, timeout_distance DOUBLE PRECISION DEFAULT NULL, "
    "timeout_speed DOUBLE PRECISION DEFAULT NULL, timeout_start DATETIME DEFAULT NULL, "
    "scored_finish DATETIME DEFAULT NULL, scored_distance DOUBLE PRECISION DEFAULT NULL, "
    "scored_speed DOUBLE PRECISION DEFAULT NULL, scored_start DATETIME DEFAULT NULL, "
    "status_evaluated BOOLEAN NOT NULL, status_airspace_violation BOOLEAN NOT NULL, "
    "status_high_enl BOOLEAN NOT NULL, status_manual BOOLEAN NOT NULL, "
    "status_turnpoint_missed BOOLEAN NOT NULL, status_fixed_points BOOLEAN NOT NULL, "
    "w_integrity VARCHAR(16) DEFAULT NULL, w_high_enl BOOLEAN NOT NULL, w_no_enl BOOLEAN NOT NULL, "
    "w_gps_fix_rate BOOLEAN NOT NULL, w_max_altitude BOOLEAN NOT NULL, "
    "w_finish_altitude BOOLEAN NOT NULL, w_finish_altitude_value DOUBLE PRECISION DEFAULT NULL, "
    "w_start_altitude BOOLEAN NOT NULL, w_start_altitude_value DOUBLE PRECISION DEFAULT NULL, "
    "w_max_ground_speed BOOLEAN NOT NULL, w_max_ground_speed_value DOUBLE PRECISION DEFAULT NULL, "
    "w_altitude_timeout BOOLEAN NOT NULL, w_takeoff_altitude BOOLEAN NOT NULL, "
    "w_altitude_correction DOUBLE PRECISION DEFAULT NULL, w_waypoint CLOB DEFAULT NULL, "
    "w_airspace CLOB DEFAULT NULL, w_user CLOB DEFAULT NULL, comment CLOB DEFAULT NULL, "
    "tag VARCHAR(255) DEFAULT NULL, ext_params CLOB DEFAULT NULL, created_at DATETIME DEFAULT NULL, "
    "updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_result));\n"
    "CREATE TABLE result_start (ref_result BIGINT NOT NULL, ref_task_point BIGINT NOT NULL, "
    "PRIMARY KEY(ref_result, ref_task_point));\n"
    "CREATE TABLE task_image (id_task_image BIGINT NOT NULL, ref_task BIGINT DEFAULT NULL, "
    "name VARCHAR(255) NOT NULL, hash VARCHAR(48) NOT NULL, created_at DATETIME DEFAULT NULL, "
    "updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_task_image));\n"
    "CREATE TABLE contest_file (id_contest_file BIGINT NOT NULL, ref_contest BIGINT DEFAULT NULL, "
    "ref_contest_file BIGINT DEFAULT NULL, name VARCHAR(255) NOT NULL, hash VARCHAR(48) NOT NULL, "
    "size INTEGER NOT NULL, active BOOLEAN NOT NULL, format VARCHAR(32) NOT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, "
    "PRIMARY KEY(id_contest_file));\n"
    "CREATE TABLE pilot (id_pilot BIGINT NOT NULL, ref_contestant BIGINT DEFAULT NULL, "
    "version INTEGER NOT NULL, first_name VARCHAR(255) NOT NULL, last_name VARCHAR(255) NOT NULL, "
    "birth_date DATETIME DEFAULT NULL, email VARCHAR(255) DEFAULT NULL, "
    "nationality VARCHAR(2) DEFAULT NULL, civl_id INTEGER DEFAULT NULL, igc_id INTEGER DEFAULT NULL, "
    "phone VARCHAR(64) DEFAULT NULL, created_at DATETIME DEFAULT NULL, "
    "updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_pilot));\n"
    "CREATE TABLE contestant_category (id_contestant_category BIGINT NOT NULL, "
    "ref_contest BIGINT DEFAULT NULL, name VARCHAR(255) NOT NULL, created_at DATETIME DEFAULT NULL, "
    "updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_contestant_category));\n"
    "CREATE TABLE location (id_location BIGINT NOT NULL, country VARCHAR(2) NOT NULL, "
    "continent VARCHAR(2) NOT NULL, state VARCHAR(8) DEFAULT NULL, code VARCHAR(4) DEFAULT NULL, "
    "name VARCHAR(255) NOT NULL, time_zone VARCHAR(64) NOT NULL, latitude DOUBLE PRECISION NOT NULL, "
    "longitude DOUBLE PRECISION NOT NULL, altitude DOUBLE PRECISION NOT NULL, "
    "runway_direction INTEGER DEFAULT NULL, runway_length INTEGER DEFAULT NULL, "
    "runway_width INTEGER DEFAULT NULL, frequency DOUBLE PRECISION DEFAULT NULL, "
    "runway_type VARCHAR(16) DEFAULT NULL, description CLOB DEFAULT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_location));\n"
    "CREATE TABLE contest (id_contest BIGINT NOT NULL, ref_location BIGINT DEFAULT NULL, "
    "name VARCHAR(255) NOT NULL, start_date DATE NOT NULL, end_date DATE NOT NULL, "
    "domain VARCHAR(255) DEFAULT NULL, country VARCHAR(2) NOT NULL, time_zone VARCHAR(64) NOT NULL, "
    "category VARCHAR(16) NOT NULL, live_track_type VARCHAR(16) NOT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_contest));\n"
    "CREATE TABLE warning (id_warning BIGINT NOT NULL, airspace_violation BOOLEAN NOT NULL, "
    "failed_validation BOOLEAN NOT NULL, high_enl INTEGER NOT NULL, "
    "max_altitude DOUBLE PRECISION NOT NULL, min_finish_altitude DOUBLE PRECISION NOT NULL, "
    "max_finish_altitude DOUBLE PRECISION NOT NULL, altitude_timeout INTEGER NOT NULL, "
    "start_altitude DOUBLE PRECISION NOT NULL, start_ground_speed DOUBLE PRECISION NOT NULL, "
    "gps_fix_rate INTEGER NOT NULL, altitude_correction DOUBLE PRECISION NOT NULL, "
    "created_at DATETIME DEFAULT NULL, updated_at DATETIME DEFAULT NULL, PRIMARY KEY(id_warning));\n";

// The parsed columns of one table. Names keeps schema order for RPColumns; Kinds and NotNull are
// keyed by the same unquoted name and filled together with Names, so every name in Names has an
// entry in both hashes.
struct TTableColumns {
  QStringList Names;
  QHash<QString, TRPColumnKind> Kinds;
  QHash<QString, bool> NotNull;
};

// Matches the declared type exactly as the column pattern captured it, so "DOUBLE PRECISION"
// arrives whole. Any other text falls through to Text: "VARCHAR(16)" gives Text, and so would an
// unlisted type such as "INT".
TRPColumnKind KindOfType(const QString& declared) {
  if (declared == QLatin1String("BIGINT")) return TRPColumnKind::Int64;
  if (declared == QLatin1String("INTEGER")) return TRPColumnKind::Int32;
  if (declared == QLatin1String("SMALLINT")) return TRPColumnKind::Int16;
  if (declared == QLatin1String("DOUBLE PRECISION")) return TRPColumnKind::Double;
  if (declared == QLatin1String("BOOLEAN")) return TRPColumnKind::Bool;
  if (declared == QLatin1String("DATE")) return TRPColumnKind::Date;
  if (declared == QLatin1String("DATETIME")) return TRPColumnKind::DateTime;
  return TRPColumnKind::Text;  // VARCHAR(n), CLOB
}

// The schema read once into its tables and columns.
const QHash<QString, TTableColumns>& Tables() {
  // Parsed once into this static; later calls return the same map without touching the text again.
  static const QHash<QString, TTableColumns> tables = [] {
    QHash<QString, TTableColumns> result;
    // Captures the table name and everything between the opening parenthesis and ", PRIMARY KEY(".
    // Because of this, the key clause, including a two-column key such as class_start's, never
    // reaches the column split. A line that does not have this shape is skipped.
    static const QRegularExpression statement(QStringLiteral("^CREATE TABLE (\\w+) \\((.*), PRIMARY KEY\\(.*\\)\\);$"));
    // The quotes are optional, so the quoted "key" column is stored as key. The type capture is
    // whatever lies between the name and the final nullability clause: "takeoff_altitude DOUBLE
    // PRECISION NOT NULL" gives name takeoff_altitude, type DOUBLE PRECISION and NOT NULL.
    static const QRegularExpression column(QStringLiteral("^\"?(\\w+)\"? (.+) (NOT NULL|DEFAULT NULL)$"));
    // The text ends with a line feed, so the split would yield a trailing empty piece;
    // SkipEmptyParts drops it.
    for (const QString& line : QString::fromLatin1(SchemaText).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      const QRegularExpressionMatch m = statement.match(line);
      if (!m.hasMatch()) continue;
      TTableColumns& table = result[m.captured(1)];
      // Splitting at ", " is enough because no declared type in the text contains a comma.
      for (const QString& item : m.captured(2).split(QStringLiteral(", "))) {
        const QRegularExpressionMatch c = column.match(item);
        // A definition with neither NOT NULL nor DEFAULT NULL would not match and would be left
        // out of Names, Kinds and NotNull alike.
        if (!c.hasMatch()) continue;
        table.Names.append(c.captured(1));
        table.Kinds.insert(c.captured(1), KindOfType(c.captured(2)));
        // Only the literal NOT NULL gives true; DEFAULT NULL gives false.
        table.NotNull.insert(c.captured(1), c.captured(3) == QLatin1String("NOT NULL"));
      }
    }
    return result;
  }();
  return tables;
}

// Each table pairs the word stored in the database with the model's value. A word's value is
// looked up only within its own table, so "start" is 0 for point types and 4 for zone types
// without conflict.
constexpr TRPWord CategoryWords[] = {{"any", 0}, {"glider", 1}, {"hang_glider", 2}, {"paraglider", 3}};
constexpr TRPWord LiveTrackWords[] = {{"none", 0}, {"ogn", 1}, {"flymaster", 2}};
constexpr TRPWord ResultStatusWords[] = {{"cancelled", 0}, {"preliminary", 1}, {"unofficial", 2},
                                         {"official", 3},  {"practice", 4},    {"no_task", 5}};
constexpr TRPWord TaskTypeWords[] = {{"unknown", 0},        {"straight_distance", 1}, {"broken_leg", 2},
                                     {"out_and_return", 3}, {"polygon", 4},           {"assigned_area", 5},
                                     {"random_order", 6},   {"triangle", 7},          {"fai_triangle", 8},
                                     {"unknown_triangle", 9}};
// The values skip 3. RPTextOf(RPPointTypeWords, 3) finds no word, so it returns the vocabulary's
// Missing word "point".
constexpr TRPWord PointTypeWords[] = {{"start", 0},  {"point", 1},   {"finish", 2},
                                      {"marker", 4}, {"takeoff", 5}, {"landing", 6}};
constexpr TRPWord ZoneTypeWords[] = {{"fixed", 0}, {"symmetric", 1}, {"next", 2},
                                     {"previous", 3}, {"start", 4}, {"unknown", 5}};
// The w_integrity column is DEFAULT NULL. Its vocabulary still gives "unknown" for a value without
// a word, so such a value is written as that word and not as NULL.
constexpr TRPWord IntegrityWords[] = {{"unknown", 0}, {"ok", 1}, {"bad", 2}, {"not_approved", 3}};

}  // namespace

// Each vocabulary takes its word array as a span whose size comes from the array, then Other (the
// value for unknown text) and Missing (the word for a value without one). With
// RPResultStatusWords, RPValueOf("draft") gives 1, the value of "preliminary". With
// RPCategoryWords, RPTextOf(7) gives an empty text, because Missing is nullptr.
const TRPVocabulary RPCategoryWords{CategoryWords, 0, nullptr};
const TRPVocabulary RPLiveTrackWords{LiveTrackWords, 0, "none"};
const TRPVocabulary RPResultStatusWords{ResultStatusWords, 1, nullptr};
const TRPVocabulary RPTaskTypeWords{TaskTypeWords, 0, "unknown"};
const TRPVocabulary RPPointTypeWords{PointTypeWords, 1, "point"};
// Other is 5, the same value as "unknown", so any unrecognized zone type reads like the word
// "unknown" itself. The task type vocabulary does the same with 0.
const TRPVocabulary RPZoneTypeWords{ZoneTypeWords, 5, "unknown"};
const TRPVocabulary RPIntegrityWords{IntegrityWords, 0, "unknown"};

const QByteArray& RPSchemaText() {
  // sizeof counts the array's terminating NUL; subtracting one leaves only the statements and
  // their final line feed.
  static const QByteArray text(SchemaText, sizeof(SchemaText) - 1);
  return text;
}

// Kept separate from Tables() and does not call it, so asking for the names does not trigger the
// column parse. The names follow the order of the lines in the text.
const QStringList& RPTableNames() {
  static const QStringList names = [] {
    QStringList result;
    static const QRegularExpression statement(QStringLiteral("^CREATE TABLE (\\w+) "));
    for (const QString& line : QString::fromLatin1(SchemaText).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      result.append(statement.match(line).captured(1));
    return result;
  }();
  return names;
}

// constFind tells an unknown table apart from an unknown column, but both give None.
// RPColumnKind("class_meta", "key") gives Text, while "\"key\"" with its quotes gives None.
TRPColumnKind RPColumnKind(const QString& table, const QString& column) {
  const auto t = Tables().constFind(table);
  return t == Tables().constEnd() ? TRPColumnKind::None : t->Kinds.value(column, TRPColumnKind::None);
}

bool RPColumnNotNull(const QString& table, const QString& column) {
  // value() returns a default, empty TTableColumns for an unknown table, so an unknown table or
  // column gives false, the same answer as a DEFAULT NULL column.
  return Tables().value(table).NotNull.value(column, false);
}

// A copy of the table's column names; a default entry supplies an empty list for an unknown table.
QStringList RPColumns(const QString& table) { return Tables().value(table).Names; }

// A linear scan that ignores case, where the first matching word wins: "Official" gives 3 in the
// result statuses. Empty text matches no word and gives Other.
int RPValueOf(const TRPVocabulary& vocabulary, const QString& text) {
  for (const TRPWord& w : vocabulary.Words)
    if (text.compare(QLatin1String(w.Text), Qt::CaseInsensitive) == 0) return w.Value;
  return vocabulary.Other;
}

// Returns the first word with an equal value, else the Missing word, else an empty text. For
// example, RPTextOf(RPLiveTrackWords, 9) gives "none".
QString RPTextOf(const TRPVocabulary& vocabulary, int value) {
  for (const TRPWord& w : vocabulary.Words)
    if (w.Value == value) return QLatin1String(w.Text);
  return vocabulary.Missing ? QString::fromLatin1(vocabulary.Missing) : QString();
}
