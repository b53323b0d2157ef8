// Contestant lists exchanged with other programs: the pilot CSV file and the
// FS competition XML of hang-gliding and paragliding scoring.
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <map>

#include "competition/contest.h"
#include "competition/contestant.h"
#include "competition/list_values.h"
#include "core/ansi_text.h"
#include "core/countries.h"
#include "core/units.h"
#include "core/xml_writer.h"
#include "planning/planning_text.h"

// The column names and their order match the values that WriteCsvRows writes, and ReadCsvRow
// recognises each of these names; id_contestant is the crew number that ImportCsv groups rows by.
const QString TContestantList::CsvHeader = QStringLiteral(
    "first_name,last_name,birth_date,nationality,civl_id,igc_id,email,phone,club,team,sponsors,aircraft_model,"
    "contestant_number,aircraft_registration,handicap,pure_glider,flight_recorders,tag,not_competing,status,"
    "live_track_id,id_contestant");

namespace {

// Empty when the serial does not give a valid date, so the birth_date column stays empty rather
// than holding a wrong date.
QString IsoDate(TDateTime serial) {
  const QDate d = SerialToDateTime(serial, Qt::UTC).date();
  return d.isValid() ? QString::asprintf("%.4d-%.2d-%.2d", d.year(), d.month(), d.day()) : QString();
}

// yyyy-mm-dd, optionally followed by a time "hh:nn:ss" (the FS form).
bool ParseIsoDate(const QString& text, TDateTime& serial) {
  // Only the first ten characters are taken as yyyy-MM-dd; after them may come nothing, a time
  // "hh:nn:ss" or "Thh:nn:ss", and other text after those eight time characters is not checked.
  const QString t = text.trimmed();
  const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return false;
  const QString rest = t.mid(10).trimmed();
  if (!rest.isEmpty()) {
    QString time = rest.startsWith(QLatin1Char('T')) ? rest.mid(1) : rest;
    // The time is only validated, never used: the serial is always midnight of the date, so a time
    // of 10:30:00 still yields the day's midnight.
    if (!QTime::fromString(time.left(8), QStringLiteral("HH:mm:ss")).isValid()) return false;
  }
  serial = DateTimeToSerial(QDateTime(d, QTime(0, 0)));
  return true;
}

// Text of the file: a byte-order mark chooses UTF-8 or UTF-16, otherwise
// the bytes are Windows-1252.
QString DecodeCsv(const QByteArray& bytes) {
  // encodingForData gives a value only when it recognises the bytes; without one the text is taken
  // as Windows-1252.
  if (const auto encoding = QStringConverter::encodingForData(bytes)) {
    QStringDecoder decoder(*encoding);
    return decoder.decode(bytes);
  }
  return DecodeWindows1252(bytes);
}

QByteArray EncodeCsv(const QString& text) {
  // A round trip through Windows-1252 shows whether every character fits; one character missing
  // from that code page, such as "Ł", makes the whole file UTF-8 with a byte-order mark.
  const QByteArray ansi = EncodeWindows1252(text);
  if (DecodeWindows1252(ansi) == text) return ansi;
  QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::WriteBom);
  return encoder.encode(text);
}

// --- A small element tree of an FS document

struct TNode {
  QString Name;
  QXmlStreamAttributes Attributes;
  std::vector<std::unique_ptr<TNode>> Children;

  // Attribute values are trimmed, so padding around a name, code or id in the file does not
  // matter.
  QString Attribute(const QString& name) const { return Attributes.value(name).toString().trimmed(); }
  // The first child of that exact name (case-sensitive); later ones of the same name are not
  // reached.
  const TNode* FirstChild(const QString& name) const {
    for (const auto& c : Children)
      if (c->Name == name) return c.get();
    return nullptr;
  }
};

// The document's root element; nullptr with the reader's message when the
// text is no well-formed XML. DTDs are skipped, entities never resolved
// from outside.
std::unique_ptr<TNode> ReadTree(QIODevice& device, QString& error) {
  QXmlStreamReader reader(&device);
  std::unique_ptr<TNode> root;
  // The stack of elements still open: a start element becomes a child of the innermost open one,
  // and an end element pops it.
  std::vector<TNode*> open;
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        auto node = std::make_unique<TNode>();
        node->Name = reader.name().toString();
        node->Attributes = reader.attributes();
        TNode* raw = node.get();
        // Nothing open means this is the outermost element, which becomes the root.
        if (open.empty()) {
          root = std::move(node);
        } else {
          open.back()->Children.push_back(std::move(node));
        }
        open.push_back(raw);
        break;
      }
      case QXmlStreamReader::EndElement:
        if (!open.empty()) open.pop_back();
        break;
      default:
        break;
    }
  }
  // A reader error discards whatever was built and reports the message with its line.
  if (reader.hasError()) {
    error = QStringLiteral("%1 (line %2)").arg(reader.errorString()).arg(reader.lineNumber());
    return nullptr;
  }
  // A document without any element but without a reader error gets this message instead.
  if (!root) error = QStringLiteral("No XML document");
  return root;
}

// The value of the custom attribute of that name among the leading
// FsCustomAttribute children of FsCustomAttributes.
QString CustomAttribute(const TNode& participant, const QString& name) {
  const TNode* list = participant.FirstChild(QStringLiteral("FsCustomAttributes"));
  if (!list) return {};
  for (const auto& c : list->Children) {
    // The loop stops at the first child of another name, so an FsCustomAttribute after it is not
    // seen; names are compared case-sensitively.
    if (c->Name != QLatin1String("FsCustomAttribute")) break;
    if (c->Attribute(QStringLiteral("name")) == name) return c->Attribute(QStringLiteral("value"));
  }
  return {};
}

}  // namespace

// --- CSV

void TContestant::WriteCsvRows(QStringList& lines, int crew) const {
  // All recorders become one value; the commas inside it stay in one column because every value is
  // quoted, and ReadCsvRow splits it again at the commas. Quote characters are removed from it.
  QString recorders = Recorders.join(QLatin1Char(','));
  recorders.remove(QLatin1Char('"'));
  for (const auto& p : Pilots) {
    // One row per pilot: the contestant's club, glider, recorders and other values repeat on each
    // pilot's row of a crew, and the crew number ties them together.
    const QStringList values{p->GivenName,
                             p->LastName,
                             p->BirthDate != 0 ? IsoDate(p->BirthDate) : QString(),
                             p->Country,
                             QString::number(p->CivlId),
                             QString::number(p->IgcRankingListId),
                             p->Email,
                             p->Phone,
                             club,
                             team,
                             sponsors,
                             Glider->ModelType,
                             Glider->CompId,
                             Glider->Registration,
                             ShortestDecimal(Glider->Handicap),
                             BoolToText(Glider->PureGlider),
                             recorders,
                             tag,
                             BoolToText(not_competing),
                             status,
                             live_track_id,
                             QString::number(crew)};
    // A line break inside a value would end the row early.
    QStringList quoted;
    // Each line break is replaced by one space before the value is quoted.
    for (const QString& v : values) quoted << QuotedText(SplitTextLines(v).join(QLatin1Char(' ')));
    lines << quoted.join(QLatin1Char(','));
  }
}

bool TContestant::ReadCsvRow(const QStringList& values, const QStringList& header, QString& error) {
  // The check comes before any value is taken, so a row with too few or too many values changes
  // nothing.
  if (values.size() != header.size()) {
    error = QStringLiteral("%1 fields instead of %2").arg(values.size()).arg(header.size());
    return false;
  }
  // A row describes one pilot; only the first pilot is filled, and ImportCsv moves the pilots of
  // further crew rows into the crew's contestant.
  TPilot& p = *FirstPilot();
  for (qsizetype i = 0; i < header.size(); ++i) {
    // Column names are trimmed and lower-cased, so "First_Name" matches; an unknown name falls
    // through the chain below and is ignored.
    const QString column = header[i].trimmed().toLower();
    const QString v = values[i].trimmed();
    int64_t number = 0;
    double real = 0;
    TDateTime date = 0;
    // Takes the value only when it reads as a base-10 int; otherwise the member keeps what it
    // held.
    const auto int32 = [&](int64_t& target) {
      bool ok = false;
      const int value = v.toInt(&ok, 10);
      if (ok) target = value;
    };
    // birth_date takes exactly ten characters of yyyy-MM-dd (a date with a time is refused),
    // nationality only a two-letter code; other values of those columns leave the members
    // unchanged.
    if (column == QLatin1String("first_name")) p.GivenName = v;
    else if (column == QLatin1String("last_name")) p.LastName = v;
    else if (column == QLatin1String("birth_date")) { if (ParseIsoDate(v.left(10), date) && v.size() == 10) p.BirthDate = date; }
    else if (column == QLatin1String("nationality")) { if (v.size() == 2) p.Country = v; }
    else if (column == QLatin1String("civl_id")) int32(p.CivlId);
    else if (column == QLatin1String("igc_id")) int32(p.IgcRankingListId);
    else if (column == QLatin1String("email")) p.Email = v;
    else if (column == QLatin1String("phone")) p.Phone = v;
    else if (column == QLatin1String("club")) club = v;
    else if (column == QLatin1String("team")) team = v;
    else if (column == QLatin1String("sponsors")) sponsors = v;
    else if (column == QLatin1String("aircraft_model")) Glider->ModelType = v;
    else if (column == QLatin1String("contestant_number")) Glider->CompId = v;
    else if (column == QLatin1String("aircraft_registration")) Glider->Registration = v;
    else if (column == QLatin1String("handicap")) { if (TryTextToFloat(v, real)) Glider->Handicap = real; }
    else if (column == QLatin1String("pure_glider")) Glider->PureGlider = TextToBool(v);
    else if (column == QLatin1String("flight_recorders")) Recorders = SplitCommaText(v);
    else if (column == QLatin1String("tag")) tag = v;
    else if (column == QLatin1String("not_competing")) not_competing = TextToBool(v);
    else if (column == QLatin1String("status")) status = v;
    else if (column == QLatin1String("live_track_id")) live_track_id = v;
    else if (column == QLatin1String("id_contestant")) { if (TryTextToInt(v, number)) cid = static_cast<int32_t>(number); }
  }
  // Applied before the name checks, so a model type is filled even on a row that then fails.
  if (Glider->ModelType.isEmpty()) Glider->ModelType = QStringLiteral("Default");
  // Checked after the whole row, so a missing first_name column and an empty value give the same
  // error.
  if (p.GivenName.isEmpty()) {
    error = QStringLiteral("Field first_name missing");
    return false;
  }
  if (p.LastName.isEmpty()) {
    error = QStringLiteral("Field last_name missing");
    return false;
  }
  return true;
}

bool TContestantList::ExportCsv(QIODevice& stream) const {
  QStringList lines{CsvHeader};
  for (int i = 0; i < Count(); ++i) {
    const TContestant& c = *FItems[static_cast<size_t>(i)];
    // Example: the third contestant, a crew of two, writes both rows with id_contestant 3, which
    // ImportCsv joins into one crew again; a contestant of one pilot writes -1.
    c.WriteCsvRows(lines, c.Pilots.size() > 1 ? i + 1 : -1);
  }
  // Rows end with CR LF, the last one too.
  const QByteArray bytes = EncodeCsv(lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"));
  // A short write counts as failure.
  return stream.write(bytes) == bytes.size();
}

bool TContestantList::ImportCsv(QIODevice& stream, TContest& contest, QString& error) {
  const QStringList lines = SplitTextLines(DecodeCsv(stream.readAll()));
  // Fewer than two lines leaves the error untouched; ImportPilotsFile then reports that no pilots
  // were found.
  if (lines.size() < 2) return false;
  const QStringList header = SplitCommaText(lines[0]);
  // Crews are made of the rows of this file only: a crew number says
  // nothing about contestants the class had before.
  std::map<int32_t, TContestant*> crews;
  bool anyRow = false;
  for (qsizetype n = 1; n < lines.size(); ++n) {
    // Skipped lines still count, so n stays the line's position after the header.
    if (lines[n].trimmed().isEmpty()) continue;  // spreadsheets end files with empty rows
    anyRow = true;
    auto row = std::make_unique<TContestant>();
    // -1 stays the crew number when the row has no id_contestant column or its value is no number,
    // so such a row always becomes a contestant of its own.
    row->cid = -1;
    if (!row->ReadCsvRow(SplitCommaText(lines[n]), header, error)) {
      // n is 1 for the first line after the header; contestants added from earlier rows stay in
      // the class.
      error += QStringLiteral(" in line %1").arg(n);
      return false;
    }
    const int32_t crew = row->cid;
    if (crew >= 1) {
      // A later row of a known crew adds only the pilot's identity fields (names, birth date,
      // country, ids, e-mail) to the crew; its glider, club and other contestant values are
      // dropped with the row.
      if (const auto found = crews.find(crew); found != crews.end()) {
        const TPilot& from = *row->FirstPilot();
        auto pilot = std::make_unique<TPilot>();
        pilot->GivenName = from.GivenName;
        pilot->LastName = from.LastName;
        pilot->BirthDate = from.BirthDate;
        pilot->Country = from.Country;
        pilot->CivlId = from.CivlId;
        pilot->IgcRankingListId = from.IgcRankingListId;
        pilot->Email = from.Email;
        found->second->Pilots.push_back(std::move(pilot));
        continue;
      }
    }
    // AddContestant may return the index of a contestant already in the class; the crew then
    // continues there, and a negative index records no crew.
    const int index = contest.AddContestant(std::move(row));
    if (crew >= 1 && index >= 0) crews[crew] = contest.Contestants().GetContestant(index);
  }
  return anyRow;
}

// --- FS competition XML

void TContestant::WriteFsParticipants(TXMLStream& strm) const {
  // Each pilot of a crew becomes its own FsParticipant, each carrying the contestant's sponsor,
  // glider and team.
  for (const auto& p : Pilots) {
    QString section = QStringLiteral("FsParticipant");
    TXMLStream::AddAttribute(QStringLiteral("id"), QString::number(p->Header.Id), section);
    TXMLStream::AddAttribute(QStringLiteral("name"), p->GivenName + QLatin1Char(' ') + p->LastName, section);
    // The pilot's two-letter country is written as its three-letter code.
    TXMLStream::AddAttribute(QStringLiteral("nat_code_3166_a3"), CountryTable().Find(p->Country).Code3, section);
    if (p->BirthDate != 0 && p->BirthDate > -16384)
      TXMLStream::AddAttribute(QStringLiteral("birthday"), FormatIsoDate(p->BirthDate), section);
    TXMLStream::AddAttribute(QStringLiteral("sponsor"), sponsors, section);
    TXMLStream::AddAttribute(QStringLiteral("glider"), Glider->ModelType, section);
    // CIVLID is left out for a pilot without a positive id.
    if (p->CivlId > 0) TXMLStream::AddAttribute(QStringLiteral("CIVLID"), QString::number(p->CivlId), section);
    strm.BeginSection(section);
    // The team goes into the only FsCustomAttribute, named "Team", which ImportFsXml reads back
    // through CustomAttribute.
    strm.BeginSection(QStringLiteral("FsCustomAttributes"));
    QString custom = QStringLiteral("FsCustomAttribute");
    TXMLStream::AddAttribute(QStringLiteral("name"), QStringLiteral("Team"), custom);
    TXMLStream::AddAttribute(QStringLiteral("value"), team, custom);
    strm.WriteUnformattedString(custom, QString(), true);
    strm.EndSection(false);
    strm.EndSection(false);
  }
}

bool TContestantList::ExportFsXml(QIODevice& stream, const TContest* shown) const {
  TXMLStream strm;
  strm.WithBom = false;
  strm.BeginDoc();
  QString fs = QStringLiteral("Fs");
  TXMLStream::AddAttribute(QStringLiteral("version"), QStringLiteral("3.4"), fs);
  TXMLStream::AddAttribute(QStringLiteral("comment"), QStringLiteral("Exported from Volantis Competition 10.76"), fs);
  strm.BeginSection(fs);
  QString competition = QStringLiteral("FsCompetition");
  // Without a contest shown, FsCompetition is written without attributes.
  if (shown) {
    TXMLStream::AddAttribute(QStringLiteral("name"), shown->GetName(), competition);
    // Location, dates and UTC offset need the contest's database; without it only the name is
    // written.
    if (shown->Database()) {
      const TRPDB& db = *shown->Database();
      TXMLStream::AddAttribute(QStringLiteral("location"),
                               QStringLiteral("%1, %2").arg(db.FLocation.Name, CountryTable().Find(db.FLocation.Country).ShortName),
                               competition);
      TXMLStream::AddAttribute(QStringLiteral("from"), FormatIsoDate(db.FStartDate), competition);
      TXMLStream::AddAttribute(QStringLiteral("to"), FormatIsoDate(db.FEndDate), competition);
      TXMLStream::AddAttribute(QStringLiteral("utc_offset"), QString::number(shown->UtcOffset), competition);
    }
    // The discipline is "pg" for every hang or paraglider contest, written with its FTV factor;
    // other contests get neither attribute.
    if (shown->IsHangOrParaglider()) {
      TXMLStream::AddAttribute(QStringLiteral("discipline"), QStringLiteral("pg"), competition);
      TXMLStream::AddAttribute(QStringLiteral("ftv_factor"), ShortestDecimal(shown->FTV_Factor), competition);
    }
  }
  strm.BeginSection(competition);
  strm.BeginSection(QStringLiteral("FsParticipants"));
  for (const auto& c : FItems) c->WriteFsParticipants(strm);
  strm.EndDoc();
  return strm.SaveToStream(stream, QStringConverter::Utf8);
}

bool TContestantList::ImportFsXml(const QString& fileName, TContest& contest, QString& error) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("%1: %2").arg(fileName, file.errorString());
    return false;
  }
  // ReadTree has set the error when it returns nullptr.
  const std::unique_ptr<TNode> root = ReadTree(file, error);
  if (!root) return false;
  // The root's name is not checked; its first child must be FsCompetition, in any case.
  if (root->Children.empty() || root->Children.front()->Name.compare(QLatin1String("FsCompetition"), Qt::CaseInsensitive) != 0) {
    error = QStringLiteral("No FsCompetition element");
    return false;
  }
  const TNode* participants = root->Children.front()->FirstChild(QStringLiteral("FsParticipants"));
  // No FsParticipants returns false with the error empty, which ImportPilotsFile turns into its
  // "No pilots found" message.
  if (!participants) return false;
  bool taken = false;
  for (const auto& node : participants->Children) {
    if (node->Name != QLatin1String("FsParticipant")) continue;
    const TNode& n = *node;
    // The last word of the name is the last name, the words before it the given name: "A B C"
    // gives given "A B" and last "C"; a name of one word is skipped.
    QStringList parts = n.Attribute(QStringLiteral("name")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString last = parts.isEmpty() ? QString() : parts.takeLast();
    const QString given = parts.join(QLatin1Char(' ')).trimmed();
    if (given.isEmpty() || last.isEmpty()) continue;
    // A participant counts as taken once its name is usable, whatever its other attributes hold.
    taken = true;

    QString glider = n.Attribute(QStringLiteral("glider"));
    if (glider.isEmpty()) glider = QStringLiteral("Default");
    const QString civlText = n.Attribute(QStringLiteral("CIVLID"));
    int64_t civl = 0;
    const bool hasCivl = TryTextToInt(civlText, civl);
    // Pilots without a CIVL id (0) are never taken for one another.
    TContestant* c = nullptr;
    // The match compares the first pilot's CIVL id as decimal text with the attribute's text; no
    // CIVL id, or one of 0 or below, always makes a new contestant.
    for (int i = 0; i < contest.Contestants().Count() && hasCivl && civl > 0; ++i) {
      TContestant* listed = contest.Contestants().GetContestant(i);
      if (QString::number(listed->FirstPilot()->CivlId) == civlText) {
        c = listed;
        break;
      }
    }
    // The new contestant is owned here until AddContestant takes it after all fields are set.
    std::unique_ptr<TContestant> made;
    if (!c) {
      made = std::make_unique<TContestant>();
      c = made.get();
    }
    // A matched contestant's first pilot and glider are overwritten in place with the file's
    // values.
    TPilot& p = *c->FirstPilot();
    p.GivenName = given;
    p.LastName = last;
    p.Country = CountryTable().FindByCode3(n.Attribute(QStringLiteral("nat_code_3166_a3"))).Code2;
    TDateTime birth = 0;
    // An unreadable birthday keeps the birth date the pilot had.
    if (ParseIsoDate(n.Attribute(QStringLiteral("birthday")), birth)) p.BirthDate = birth;
    if (hasCivl) p.CivlId = civl;
    c->Glider->ModelType = glider;
    c->sponsors = n.Attribute(QStringLiteral("sponsor"));
    c->team = CustomAttribute(n, QStringLiteral("Team"));
    // The competition id is the first two letters of each name: given "Abcd" and last "Wxyz" give
    // "AbWx".
    c->Glider->CompId = given.left(2) + last.left(2);
    // The recorder id is appended, also to a contestant that already had recorders.
    c->Recorders << QStringLiteral("CIVLID") + QString::number(p.CivlId);
    // Only a new contestant goes through AddContestant and its duplicate check.
    if (made) contest.AddContestant(std::move(made));
  }
  return taken;
}

// --- The window's commands

bool ImportPilotsFile(TContest& contest, const QString& path, bool fsXml, QString& error) {
  // Cleared first so the check after the import tells whether a reader set its own message.
  error.clear();
  bool done = false;
  if (fsXml) {
    done = TContestantList::ImportFsXml(path, contest, error);
  } else {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("%1: %2").arg(path, file.errorString());
      return false;
    }
    done = TContestantList::ImportCsv(file, contest, error);
  }
  // A reader that failed without a message (no rows, no FsParticipants, no usable participant)
  // gets this translated one.
  if (!done && error.isEmpty())
    error = QCoreApplication::translate("Contest", "No pilots found in %1").arg(path);
  return done;
}

bool ExportPilotsFile(const TContest& contest, QIODevice& out, bool fsXml) {
  // The FS XML describes this contest in its FsCompetition attributes.
  return fsXml ? contest.Contestants().ExportFsXml(out, &contest) : contest.Contestants().ExportCsv(out);
}
