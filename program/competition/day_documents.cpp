// A day and its entries as result documents: the day XML (alone or inside
// the class document) and the day's lines of the legacy competition text.
#include <QFileInfo>
#include <cmath>

#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/list_values.h"
#include "core/ansi_text.h"
#include "core/app_paths.h"
#include "core/data_packages.h"
#include "core/rounding.h"
#include "core/units.h"
#include "core/xml_writer.h"
#include "planning/task.h"

namespace {

// One character per start index in GetResultRecord, digits and then letters, so index 10 is
// written as 'A' and 35 as 'Z'.
const char StartDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Upper-case MD5 of a file; empty when it cannot be read.
QString UpperMd5(const QString& path) { return path.isEmpty() ? QString() : FileMd5(path).toUpper(); }

// Formats one double with a printf-style format, as the QNH and the "W" value lines need; "WE%.1f"
// with 12.34 gives "WE12.3".
QString PrintF(const char* format, double value) { return QString::asprintf(format, value); }

// The lines of a multi-line text joined by line feeds (the XML writer's form).
QString TextOfLines(const QStringList& lines) { return lines.join(QLatin1Char('\n')); }

}  // namespace

// --- Entry

void TcdEntry::WriteLegsXml(TXMLStream& strm, const QString& name, const std::vector<TcdLeg>& legs) {
  // No section is written for an empty leg list, so a reader finds the section absent rather than
  // empty.
  if (legs.empty()) return;
  strm.BeginSection(name);
  for (const TcdLeg& leg : legs) {
    strm.BeginSection(QStringLiteral("leg"));
    strm.WriteDouble(QStringLiteral("dis"), leg.Distance);
    // Course is held in radians and written in degrees, so M_PI/2 is written as 90.
    strm.WriteDouble(QStringLiteral("crs"), leg.Course * 180 / M_PI);
    // Leg times are rounded to the nearest whole second before being written as a time of day.
    strm.WriteTimeSec(QStringLiteral("start"), static_cast<int>(RoundToInt64(leg.Start)));
    strm.WriteTimeSec(QStringLiteral("finish"), static_cast<int>(RoundToInt64(leg.Finish)));
    strm.EndSection(false);
  }
  strm.EndSection(false);
}

// By reference, only the contestant's cid goes into the entry's attribute (0 without a
// contestant), and the contestant's own data is left to another part of the document; otherwise
// the whole contestant is written inside the entry. The md5 comes from the caller.
void TcdEntry::WriteXml(TXMLStream& strm, bool byReference, const QString& md5) const {
  if (byReference) {
    QString section = QStringLiteral("entry");
    TXMLStream::AddAttribute(QStringLiteral("contestant"), QString::number(contestant ? contestant->cid : 0), section);
    strm.BeginSection(section);
  } else {
    strm.BeginSection(QStringLiteral("entry"));
    if (contestant) contestant->WriteXml(strm, false);
  }
  // The digest describes the file as exported; the stored hash belongs to
  // the scoring service and stays as it is.
  strm.WriteFile(QStringLiteral("igc_file"), FIgcFile, md5);
  strm.WriteInteger(QStringLiteral("status"), status);
  // A start list is written only when two or more starts were chosen, so a single start leaves no
  // section.
  if (chosen_starts.size() >= 2) {
    strm.BeginSection(QStringLiteral("starts"));
    for (int32_t s : chosen_starts) strm.WriteInteger(QStringLiteral("id"), s);
    strm.EndSection(false);
  }

  strm.BeginSection(QStringLiteral("warnings"));
  // The integrity warning appears only when validation failed and the result is bad or not
  // approved: "bad" for the first, "notapp" for the second.
  if (w_failed_validation && (integrity == inBad || integrity == inNotApproved))
    strm.WriteString(QStringLiteral("integrity"), integrity == inBad ? QStringLiteral("bad") : QStringLiteral("notapp"),
                     false);
  const struct {
    const char* name;
    uint8_t flag;
  } flags[] = {{"highenl", w_high_enl},        {"noenl", w_no_enl},
               {"fixrate", w_gps_fix_rate},    {"highalt", w_max_altitude},
               {"finalt", w_finish_altitude},  {"startalt", w_start_altitude},
               {"maxgps", w_max_ground_speed}, {"alttime", w_altitude_timeout},
               {"takeoff", w_takeoff_altitude}};
  // Each warning flag is written as 1 only when set, so cleared flags leave no element at all.
  for (const auto& f : flags)
    if (f.flag) strm.WriteInteger(QLatin1String(f.name), 1);
  // NoValue marks a correction that was never measured.
  if (w_altitude_correction != NoValue) strm.WriteDouble(QStringLiteral("altcorr"), w_altitude_correction);
  strm.WriteStrings(QStringLiteral("wpts"), w_waypoint, false);
  strm.WriteStrings(QStringLiteral("airspace"), w_airspace, false);
  strm.WriteStrings(QStringLiteral("user"), w_user, false);
  strm.EndSection(true);

  // A negative time means the moment was not reached, so it is left out; a takeoff of -1 writes
  // nothing.
  const auto timeOfDay = [&](const char* name, double tsec) {
    if (tsec >= 0) strm.WriteTimeSec(QLatin1String(name), static_cast<int>(RoundToInt64(tsec)));
  };
  timeOfDay("takeoff", takeoff);
  timeOfDay("soarbgn", soaring_begin);
  timeOfDay("scored_start", scored_start);
  timeOfDay("scored_finish", scored_finish);
  // Both ends are truncated to whole seconds and the difference is wrapped over midnight: start
  // 86000 and finish 400 give (400 - 86000) % 86400 = -85600, then +86400 = 800 seconds.
  if (scored_finish >= 0) {
    const int64_t duration = static_cast<int64_t>(std::trunc(scored_finish)) - static_cast<int64_t>(std::trunc(scored_start));
    strm.WriteTimeSec(QStringLiteral("scored_duration"), static_cast<int>((duration % 86400 + 86400) % 86400));
  }
  timeOfDay("calc_start", calculated_start);
  timeOfDay("calc_finish", calculated_finish);
  timeOfDay("timeout_start", timeout_start);
  timeOfDay("timeout_finish", timeout_finish);
  timeOfDay("soarend", soaring_end);
  timeOfDay("photo", Phototime);
  timeOfDay("landing", landing);

  // Zero speeds and distances are left out rather than written as 0.
  const auto nonZero = [&](const char* name, double value) {
    if (value != 0) strm.WriteDouble(QLatin1String(name), value);
  };
  nonZero("scored_speed", scored_speed);
  nonZero("scored_distance", scored_distance);
  nonZero("calc_speed", calculated_speed);
  nonZero("calc_distance", calculated_distance);
  nonZero("timeout_speed", timeout_speed);
  nonZero("timeout_distance", timeout_distance);

  strm.WriteDouble(QStringLiteral("points"), points);
  // The running total comes from the contestant; without one, 0 is written.
  strm.WriteDouble(QStringLiteral("total"), contestant ? contestant->points_total : 0);
  // The penalty is written only when positive.
  if (penalty > 0) strm.WriteDouble(QStringLiteral("penalty"), penalty);
  strm.WriteString(QStringLiteral("str_points"), GetPointsText(), false);
  strm.WriteString(QStringLiteral("str_total"), contestant ? contestant->GetTotalText() : QString(), false);
  strm.WriteString(QStringLiteral("str_rank"), GetRankText(), false);
  strm.WriteInteger(QStringLiteral("rank"), rank);
  strm.WriteInteger(QStringLiteral("rank_total"), contestant ? contestant->rank_total : 0);

  // Once any of the three user fields is set, all three are written in order, empty ones included,
  // so a reader can tell them apart by position.
  if (!user_str1.isEmpty() || !user_str2.isEmpty() || !user_str3.isEmpty()) {
    strm.BeginSection(QStringLiteral("user_fields"));
    for (const QString* s : {&user_str1, &user_str2, &user_str3}) strm.WriteString(QStringLiteral("val"), *s, false);
    strm.EndSection(false);
  }
  strm.WriteStrings(QStringLiteral("comment"), FComment, false);
  WriteLegsXml(strm, QStringLiteral("legs"), legs);
  WriteLegsXml(strm, QStringLiteral("legs_timeout"), legs_timeout);
  strm.EndSection(false);
}

// One line per leg: prefix, leg count, leg index, distance to two decimals, course in degrees to
// one decimal, then start and finish in whole seconds; for example
// "L,3,0,12345.68,90.0,36000,37200".
QString TcdEntry::GetLegsText(const std::vector<TcdLeg>& legs, const QString& prefix) {
  QStringList lines;
  const int n = static_cast<int>(legs.size());
  for (int i = 0; i < n; ++i) {
    const TcdLeg& leg = legs[static_cast<size_t>(i)];
    lines << prefix + QString::asprintf(",%d,%d,%.2f,%.1f,%.0f,%.0f", n, i, static_cast<double>(leg.Distance),
                                        leg.Course * 180 / M_PI, static_cast<double>(leg.Start),
                                        static_cast<double>(leg.Finish));
  }
  // The lines are joined by carriage returns, which GetResultRecord splits on again.
  return lines.join(QLatin1Char('\r'));
}

// The first line holds status, start characters, warning letters, sixteen numbers and nine text
// fields, each followed by a comma, the last one included; leg lines and prefixed warning text
// lines follow.
QStringList TcdEntry::GetResultRecord() const {
  QString starts;
  for (int32_t s : chosen_starts)
    if (s >= 0 && s < 36) starts += QLatin1Char(StartDigits[s]);
  QString letters;
  const struct {
    char letter;
    uint8_t flag;
  } warnings[] = {{'H', w_high_enl},         {'N', w_no_enl},         {'F', w_gps_fix_rate},
                  {'A', w_max_altitude},     {'W', w_finish_altitude}, {'S', w_start_altitude},
                  {'G', w_max_ground_speed}, {'T', w_altitude_timeout}, {'O', w_takeoff_altitude}};
  for (const auto& w : warnings)
    if (w.flag) letters += QLatin1Char(w.letter);
  // An integrity from inOk to inNotApproved adds the letter at its offset from inOk in "IJK"; any
  // other integrity adds no letter.
  if (integrity >= inOk && integrity <= inNotApproved) letters += QLatin1Char("IJK"[integrity - inOk]);

  QString line = QString::number(status) + QLatin1Char(',') + starts + QLatin1Char(',') + letters + QLatin1Char(',');
  // Every number is written in its shortest decimal form and followed by a comma.
  for (double v : {points, penalty, takeoff, landing, scored_start, scored_finish, scored_speed, scored_distance,
                   calculated_start, calculated_finish, calculated_speed, calculated_distance, timeout_start,
                   timeout_finish, timeout_speed, timeout_distance})
    line += ShortestDecimal(v) + QLatin1Char(',');
  for (const QString& v : {QuotedText(FIgcFile), QString::number(soaring_begin), QString::number(soaring_end),
                           ShortestDecimal(Phototime), PointString, user_str1, user_str2, user_str3, igc_hash})
    line += v + QLatin1Char(',');

  QStringList lines{line};
  const auto legLines = [&](const std::vector<TcdLeg>& list, const char* prefix) {
    // The leg text is split back at the carriage returns, so each leg becomes its own element of
    // the list.
    if (!list.empty()) lines << GetLegsText(list, QLatin1String(prefix)).split(QLatin1Char('\r'));
  };
  legLines(legs, "L");
  legLines(legs_timeout, "LT");
  const auto textLines = [&](const QString& text, const char* prefix) {
    // Each line of a multi-line text gets its own prefixed line, so a two-line comment gives two
    // "WC" lines.
    for (const QString& l : SplitTextLines(text)) lines << QLatin1String(prefix) + l;
  };
  textLines(FComment, "WC");
  textLines(w_waypoint, "WT");
  textLines(w_airspace, "WA");
  textLines(w_user, "WU");
  // The correction line is written only when it is set and not zero.
  if (w_altitude_correction != 0 && w_altitude_correction != NoValue) lines << PrintF("WE%.1f", w_altitude_correction);
  if (w_start_altitude_value > 0) lines << PrintF("WS%.1f", w_start_altitude_value);
  if (w_finish_altitude_value > 0) lines << PrintF("WF%.1f", w_finish_altitude_value);
  // Nonzero rather than positive here, because the evaluation stores -1 or -2 when no fix follows
  // a start.
  if (w_max_ground_speed_value != 0) lines << PrintF("WG%.1f", w_max_ground_speed_value);
  return lines;
}

// --- Day

void TContestDay::WriteXml(TXMLStream& strm, int dayIndex, const QString& pictureFolder,
                           bool entriesByReference) const {
  // FClass may be null; every class value then falls back to empty text, date 0, class index -1
  // and comment prefix 1.
  const TContest* c = FClass;
  QString section = QStringLiteral("contest_day");
  // The day index attribute is written only for a day inside a larger document; SaveToXml passes
  // -1 for a day written alone.
  if (dayIndex >= 0) TXMLStream::AddAttribute(QStringLiteral("did"), QString::number(dayIndex), section);
  TXMLStream::AddAttribute(QStringLiteral("day_status"), QString::number(FStatus), section);
  strm.BeginSection(section);
  strm.WriteString(QStringLiteral("contest_name"), c ? c->GetName() : QString(), false);
  strm.WriteString(QStringLiteral("contest_site"), c ? c->GetLocationName() : QString(), false);
  strm.BeginSection(QStringLiteral("contest_period"));
  strm.WriteString(QStringLiteral("desc"), c ? c->Period : QString(), false);
  strm.WriteDate(QStringLiteral("from"), c ? c->GetStartDate() : 0, false);
  strm.WriteDate(QStringLiteral("to"), c ? c->GetEndDate() : 0, false);
  strm.EndSection(true);
  QString classSection = QStringLiteral("gliderclass");
  // The class index goes in as the gid attribute of the element that carries the class name.
  TXMLStream::AddAttribute(QStringLiteral("gid"), QString::number(c ? c->ClassIndex : -1), classSection);
  strm.WriteString(classSection, c ? c->ClassName : QString(), false);
  strm.WriteInteger(QStringLiteral("number"), GetDayNumber());
  strm.WriteString(QStringLiteral("number_str"), GetTitle(), false);
  strm.WriteDate(QStringLiteral("date"), FDate, false);
  strm.WriteString(QStringLiteral("datecode"), IgcDateCode(FDate), false);
  strm.WriteString(QStringLiteral("basename"), c ? QFileInfo(c->GetFileName()).completeBaseName() : QString(), false);
  QString scriptSection = QStringLiteral("script");
  TXMLStream::AddAttribute(QStringLiteral("id"), QString::number(FScriptIndex), scriptSection);
  strm.WriteString(scriptSection, GetScriptName(), false);
  strm.WriteString(QStringLiteral("result_type"), GetStatusText(), false);
  strm.WriteString(QStringLiteral("footnote"), footnote, false);
  strm.WriteString(QStringLiteral("tag"), FTag, false);
  strm.WriteInteger(QStringLiteral("style"), FStatus);
  strm.WriteDouble(QStringLiteral("takeoffalt"), FTakeoffAlt);
  strm.WriteDouble(QStringLiteral("qnh"), FQnh);
  strm.WriteInteger(QStringLiteral("commentprefix"), c ? c->CommentPrefix : 1);
  FWarnings.WriteXml(strm);
  strm.BeginSection(QStringLiteral("info"));
  // At most the first four info items are written, even when there are more.
  for (int i = 0; i < std::min<int>(4, static_cast<int>(info.size())); ++i)
    strm.WriteString(QStringLiteral("item"), info[i], false);
  strm.EndSection(true);
  strm.WriteStrings(QStringLiteral("notes"), TextOfLines(notes), false);
  const QString picture = GetTaskImageName();
  // The screenshot's digest is computed only when the picture exists in pictureFolder; otherwise
  // an empty digest is written next to the name.
  const QString picturePath = JoinPlainFileName(pictureFolder, picture);
  strm.WriteFile(QStringLiteral("screenshot"), picture,
                 QFileInfo::exists(picturePath) ? UpperMd5(picturePath) : QString());
  FTask->SaveToXMLStream(strm);
  if (!FEntries.empty()) {
    strm.BeginSection(QStringLiteral("entries"));
    for (const auto& e : FEntries) {
      // Each flight file is resolved the same way the evaluation resolves it and hashed as it lies
      // on disk now; a missing file gives an empty digest.
      const QString file = ExpandFlightFile(e->GetFlightFile());
      e->WriteXml(strm, entriesByReference, QFileInfo::exists(file) ? UpperMd5(file) : QString());
    }
    strm.EndSection(false);
  }
  strm.EndSection(false);
}

// Writes the day alone as UTF-8 without a byte-order mark, with each entry's contestant written
// inside it; the result and the error text come from SaveToFile.
bool TContestDay::SaveToXml(const QString& fileName, const QString& pictureFolder, QString* error) const {
  TXMLStream strm;
  strm.WithBom = false;
  strm.BeginDoc();
  WriteXml(strm, -1, pictureFolder, false);
  strm.EndDoc();
  return strm.SaveToFile(fileName, QStringConverter::Utf8, error);
}

// The list is cleared first, so it holds only this day's lines afterwards.
void TContestDay::WriteLegacyText(QStringList& lines) const {
  lines.clear();
  // The day serial is read as a UTC date; an invalid date is written as eight zeros.
  const QDate date = SerialToDateTime(FDate, Qt::UTC).date();
  // Altitudes are rounded and zero-padded: a value of 0 or more to five digits, a negative one to
  // four digits after the sign, so 350.4 gives "00350" and -12 gives "-0012".
  const auto metres = [](double value) {
    const int64_t m = RoundToInt64(value);
    return value >= 0 ? QString::asprintf("%5.5lld", static_cast<long long>(m))
                      : QString::asprintf("%4.4lld", static_cast<long long>(m));
  };
  // The script index is written as three digits, or "-01" without a script, and the status as two
  // digits; script 7 with status 2 gives "00702".
  lines << QLatin1Char('D') + (date.isValid() ? date.toString(QStringLiteral("ddMMyyyy")) : QStringLiteral("00000000")) +
               (FScriptIndex < 0 ? QStringLiteral("-01") : QString::asprintf("%3.3d", FScriptIndex)) +
               QString::asprintf("%2.2d", FStatus) + metres(FTakeoffAlt) + metres(FWarnings.MaxAlt) +
               (TaskFromIGC ? QLatin1Char('1') : QLatin1Char('0'));
  // The QNH line is written only when a QNH is set.
  if (FQnh != NoValue) lines << PrintF("QNH%.2f", FQnh);
  lines << QStringLiteral("V,") + FWarnings.GetText(QStringLiteral(","));
  // Info items become I1 to I4, and empty ones are skipped; the footnote follows as I5 and the tag
  // as I6.
  for (int i = 0; i < std::min<int>(4, static_cast<int>(info.size())); ++i)
    if (!info[i].isEmpty()) lines << QStringLiteral("I%1").arg(i + 1) + info[i];
  if (!footnote.isEmpty()) lines << QStringLiteral("I5") + footnote;
  if (!FTag.isEmpty()) lines << QStringLiteral("I6") + FTag;
  FTask->SaveToIGCStrings(lines, false, QStringLiteral("C"), QStringLiteral("C"));
  for (const QString& line : notes) lines << QLatin1Char('X') + line;
  // Entry lines need the contestant's position in the class, so a day without a class ends after
  // its notes.
  if (!FClass) return;
  for (const auto& e : FEntries) {
    // An entry whose contestant is not in the class's list is skipped.
    const int index = FClass->Contestants().IndexOf(e->contestant);
    if (index < 0) continue;
    QStringList record = e->GetResultRecord();
    // Only the first record line gets the contestant's three-digit index, so position 4 gives
    // "E004," before the status; the leg and warning lines follow unchanged.
    record[0] = QString::asprintf("E%03d,", index) + record[0];
    lines << record;
  }
}
