// A class as documents: the legacy competition text and the class XML (the
// HTML page is made from that XML elsewhere).
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <cmath>

#include "competition/competition_hooks.h"
#include "competition/contest.h"
#include "core/ansi_text.h"
#include "core/app_error.h"
#include "core/coordinates.h"
#include "core/save_file.h"
#include "core/units.h"
#include "core/xml_writer.h"
#include "planning/planning_text.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Contest", text); }

// The locale's short date with a four-digit year, as the day sections are headed.
QString ShortDateText(TDateTime serial) {
  const QDate date = SerialToDateTime(serial, Qt::UTC).date();
  QString pattern = QLocale().dateFormat(QLocale::ShortFormat);
  if (!pattern.contains(QLatin1String("yyyy"))) pattern.replace(QLatin1String("yy"), QLatin1String("yyyy"));
  return QLocale().toString(date, pattern);
}

QString WholeDay(TDateTime serial) { return QString::number(static_cast<int64_t>(std::trunc(serial))); }

// Sorts a list for a write and puts its previous sort back afterwards.
template <class List>
class TSortedForWrite {
 public:
  explicit TSortedForWrite(List& list, int direction) : FList(list), FColumn(list.SortColumn()), FDirection(direction) {}
  ~TSortedForWrite() { FList.SortBy(FColumn, FDirection); }
  TSortedForWrite(const TSortedForWrite&) = delete;
  TSortedForWrite& operator=(const TSortedForWrite&) = delete;

 private:
  List& FList;
  int FColumn, FDirection;
};

// The day's entry list under the contestant list's sorting interface.
struct TDayEntries {
  TContestDay& day;
  int SortColumn() const { return day.SortColumn(); }
  void SortBy(int column, int direction) { day.SortEntries(column, direction); }
};

}  // namespace

void TScoringScripts::WriteXml(TXMLStream& strm) const {
  strm.BeginSection(QStringLiteral("scripts"));
  for (int i = 0; i < Count(); ++i) {
    QString section = QStringLiteral("script");
    TXMLStream::AddAttribute(QStringLiteral("sid"), QString::number(i + 1), section);
    strm.WriteData(section, GetScript(i)->Lines.join(QLatin1String("\r\n")));
  }
  strm.EndSection(true);
}

QString TContest::CompetitionFolder(const QString& fallback) const {
  const QString file = GetFileName();
  return file.isEmpty() ? fallback : QFileInfo(file).absolutePath();
}

void TContest::WriteLegacyText(QStringList& lines) {
  lines.clear();
  const QString saving = Tr("Saving contest ...");
  const auto progress = [&](uint8_t percent, const QString& text) {
    if (OnProgress) OnProgress(this, percent, text);
  };
  const auto flag = [](bool value) { return BoolToText(value); };

  progress(10, saving);
  lines << QStringLiteral("[Options]");
  const QString name = GetName(), site = GetLocationName();
  const TDateTime from = GetStartDate(), to = GetEndDate();
  if (!name.isEmpty()) lines << QStringLiteral("Title=") + name;
  if (!site.isEmpty()) lines << QStringLiteral("Site=") + site;
  if (!Period.isEmpty() && (from == 0 || to == 0)) lines << QStringLiteral("Period=") + Period;
  if (from != 0) lines << QStringLiteral("PeriodFrom=") + WholeDay(from);
  if (to != 0) lines << QStringLiteral("PeriodTo=") + WholeDay(to);
  if (!ClassName.isEmpty())
    lines << QStringLiteral("Class=") + ClassName << QStringLiteral("ClassIndex=") + QString::number(ClassIndex);
  lines << QStringLiteral("AvtoSaveFlight=") + flag(AvtoSaveFlight)
        << QStringLiteral("AvtoPublishTime=") + QString::number(AvtoPublishTime)
        << FormatAltitude(QStringLiteral("TakeoffAlt=%.0f"), true, false, static_cast<float>(TakeoffAlt))
        << QStringLiteral("TaskPicWidth=") + QString::number(TaskPicWidth)
        << QStringLiteral("TaskPicHeight=") + QString::number(TaskPicHeight)
        << QStringLiteral("TaskPicCompression=") + QString::number(TaskPicCompression)
        << QStringLiteral("TaskPicBorder=") + QString::number(TaskPicBorder);
  if (!Logo.isEmpty()) lines << QStringLiteral("Logo=") + Logo;
  lines << QStringLiteral("UtcOffset=") + QString::number(UtcOffset) << QStringLiteral("NeedLegs=") + flag(NeedLegs)
        << QStringLiteral("StrictName=") + flag(StrictName) << QStringLiteral("UseBinFiles=") + flag(UseBinFiles)
        << QStringLiteral("TaskFromIGC=") + flag(TaskFromIGC)
        << QStringLiteral("CommentPrefix=") + QString::number(CommentPrefix) << QString();

  lines << QStringLiteral("[Warnings]") << FWarnings->GetText(QStringLiteral("\r")).split(QLatin1Char('\r'))
        << QString();

  progress(20, saving);
  lines << QStringLiteral("[SearchPath]") << SearchPaths << QString();

  progress(30, saving);
  lines << QStringLiteral("[Pilots]");
  {
    TSortedForWrite<TContestantList> restore(FContestants, TContestantList::SortDirection());
    FContestants.SortBy(1, 1);
    QStringList pilots;
    FContestants.GetLegacyLines(pilots);
    lines << pilots << QString();
  }

  progress(35, saving);
  if (!TotalScript.isEmpty()) lines << QStringLiteral("[TotalScript]") << TotalScript << QString();

  progress(40, saving);
  for (int i = 0; i < Scripts.Count(); ++i)
    lines << QStringLiteral("[Script%1]").arg(i) << Scripts.GetScript(i)->Lines << QString();

  progress(50, saving);
  lines << QStringLiteral("[Starts]");
  for (int i = 0; i < StartPoints.Count(); ++i) {
    const TTaskPoint* p = StartPoints.GetStart(i);
    lines << FormatLatDDMM(p->Lat, false, false) + FormatLonDDDMM(p->Lon, false, false) + p->Name;
  }
  lines << QString();

  const int n = Count();
  for (int i = 0; i < n; ++i) {
    progress(static_cast<uint8_t>(60 + i * 50 / n), saving);
    TContestDay& day = *GetDay(i);
    lines << QStringLiteral("[Day_") + ShortDateText(day.GetDate()) + QLatin1Char(']');
    TDayEntries entries{day};
    TSortedForWrite<TDayEntries> restore(entries, TContestDay::SortDirection());
    day.SortEntries(1, 1);
    QStringList dayLines;
    day.WriteLegacyText(dayLines);
    lines << dayLines << QString();
  }
  progress(0, QString());
}

void TContest::SaveToFile(const QString& fileName) {
  LastLegacySave = ContestNow();
  QStringList lines;
  WriteLegacyText(lines);
  QString text;
  for (const QString& line : lines) text += line + QLatin1String("\r\n");
  const QByteArray bytes = EncodeWindows1252(text);
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitWhole(file))
    throw EAppError(Tr("Cannot write %1: %2").arg(fileName, file.errorString()));
}

void TContest::WriteXml(TXMLStream& strm, const QString& pictureFolder) {
  strm.BeginSection(QStringLiteral("contest"));
  strm.WriteString(QStringLiteral("name"), GetName(), false);
  strm.WriteString(QStringLiteral("site"), GetLocationName(), false);
  QString classSection = QStringLiteral("gliderclass");
  TXMLStream::AddAttribute(QStringLiteral("gid"), QString::number(ClassIndex), classSection);
  strm.WriteString(classSection, ClassName, false);
  strm.WriteString(QStringLiteral("basename"), QFileInfo(GetFileName()).completeBaseName(), false);
  strm.WriteBool(QStringLiteral("avtosaveflight"), AvtoSaveFlight);
  strm.WriteInteger(QStringLiteral("avtopublishtime"), AvtoPublishTime);
  strm.WriteDouble(QStringLiteral("takeoffalt"), TakeoffAlt);
  strm.WriteInteger(QStringLiteral("taskpicwidth"), TaskPicWidth);
  strm.WriteInteger(QStringLiteral("taskpicheight"), TaskPicHeight);
  strm.WriteInteger(QStringLiteral("taskpiccompression"), TaskPicCompression);
  strm.WriteInteger(QStringLiteral("taskpicborder"), TaskPicBorder);
  strm.WriteString(QStringLiteral("logo"), Logo, false);
  strm.WriteBool(QStringLiteral("needlegs"), NeedLegs);
  strm.WriteBool(QStringLiteral("strictname"), StrictName);
  strm.WriteBool(QStringLiteral("usebinfile"), UseBinFiles);
  strm.WriteInteger(QStringLiteral("commentprefix"), CommentPrefix);
  strm.WriteStrings(QStringLiteral("searchpath"), SearchPaths.join(QLatin1Char('\n')), false);
  strm.BeginSection(QStringLiteral("period"));
  strm.WriteString(QStringLiteral("desc"), Period, false);
  strm.WriteDate(QStringLiteral("from"), GetStartDate(), false);
  strm.WriteDate(QStringLiteral("to"), GetEndDate(), false);
  strm.EndSection(true);
  FWarnings->WriteXml(strm);
  StartPoints.SaveToXMLStream(strm);
  Scripts.WriteXml(strm);
  FContestants.WriteXml(strm);

  // Each day carries the totals up to itself; the active day comes back
  // whatever happens on the way.
  struct TRestoreActive {
    TContest& contest;
    int active;
    ~TRestoreActive() { contest.SetActiveDay(active); }
  } restore{*this, FActiveDay};
  strm.BeginSection(QStringLiteral("contest_days"));
  for (int i = 0; i < Count(); ++i) {
    SetActiveDay(i);
    GetDay(i)->WriteXml(strm, i + 1, pictureFolder, true);
  }
  strm.EndSection(true);
  strm.EndSection(false);
}

bool TContest::SaveToXml(const QString& fileName, const QString& pictureFolder, QString* error) {
  TXMLStream strm;
  strm.WithBom = false;
  strm.BeginDoc();
  WriteXml(strm, pictureFolder);
  strm.EndDoc();
  return strm.SaveToFile(fileName, QStringConverter::Utf8, error);
}
