// Competition result pages: the day's task sheet, the day's results or the
// overall results and pilot list, with the fixed "Powered by" footer.
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include "competition/cd_entry.h"
#include "competition/contest.h"
#include "competition/contest_day.h"
#include "competition/contestant.h"
#include "competition/pilot.h"
#include "core/date_utils.h"
#include "core/setting.h"
#include "core/units.h"
#include "options/print_drawing.h"
#include "options/print_processor.h"
#include "planning/task.h"

using namespace print_drawing;

namespace {

// Item codes at or above this count, or below zero, get a width of 0 from ContestColumnWidth. The
// header switch below handles exactly this many codes.
constexpr int kContestItems = 21;

// Captions beginning "_t_" are catalogue keys whose text drops that mark.
QString TrKey(const char* key) {
  // The mark is dropped only when the translated text still begins with it. For example,
  // "_t_Start" left untranslated prints as "Start".
  const QString text = Tr(key);
  return text.startsWith(QLatin1String("_t_")) ? text.mid(3) : text;
}

// A negative time means none was recorded, and it gives an empty cell. Other values are rounded to
// the nearest second, so 3599.6 prints as the time for 3600.
QString TimeText(double sec) {
  return sec < 0 ? QString() : SecToTimeStr(static_cast<int>(std::lrint(sec)), QStringLiteral("hh:nn:ss"));
}

// Turns a serial day value into the locale's short date.
QString ShortDate(TDateTime day) { return QLocale().toString(SerialToDateTime(day).date(), QLocale::ShortFormat); }

// At most two decimals, none shown when zero ("2.5", "3").
QString PenaltyText(double penalty) {
  // Trace: 2.50 becomes "2.5". For 3.00, "3.00" becomes "3.0", then "3.", and the trailing point
  // is chopped to give "3". The point check stops "10." from ever losing the zero of "10".
  QString text = QLocale().toString(penalty, 'f', 2);
  // Qt returns the decimal point as a string, so its first character is used for the comparisons.
  const QChar point = QLocale().decimalPoint().front();
  while (text.endsWith(QLatin1Char('0')) && text.contains(point)) text.chop(1);
  if (text.endsWith(point)) text.chop(1);
  return text;
}

// The full line height of the font, used as the unit for rows and bands on contest pages.
int TextHeight(const QFont& font) { return QFontMetrics(font).height(); }

}  // namespace

// Every header except the two rank columns starts with a blank, which keeps the text off the left
// cell border. The day's points and the total both read "Points". An unknown item gives an empty
// header.
QString TPrintProcessor::ContestHeaderText(int item) {
  const QString blank(QLatin1Char(' '));
  switch (item) {
    case cnRank: return QStringLiteral("#");
    case cnName: return blank + Tr("Pilot");
    case cnCid: return blank + Tr("CN");
    case cnReg: return blank + Tr("Reg.");
    case cnHcap: return blank + Tr("Hcap");
    case cnTakeOff: return blank + TrKey("_t_Take off");
    case cnLanding: return blank + TrKey("_t_Landing");
    case cnStart: return blank + TrKey("_t_Start");
    case cnFinish: return blank + TrKey("_t_Finish");
    case cnDuration: return blank + Tr("Duration");
    case cnSpeed: return blank + Tr("Speed");
    case cnDis: return blank + Tr("Dis.");
    case cnPenalty: return blank + Tr("Penalty");
    case cnPoints: return blank + Tr("Points");
    case cnTotal: return blank + Tr("Points");
    case cnCountry: return blank + Tr("Country");
    case cnGtype: return blank + Tr("Glider");
    case cnRankTotal: return QStringLiteral("##");
    case cnFrID: return blank + Tr("FR");
    case cnBirth: return blank + Tr("DOB");
    case cnCCl: return blank + Tr("CCL");
    default: return {};
  }
}

// These are columns that depend only on the contestant. If the glider or first pilot is missing,
// the cell is empty. A negative overall rank prints as "HC", and other ranks get a leading blank.
// A birth date of 0 counts as unset.
QString TPrintProcessor::ContestantCellText(const TContestant& c, int item) {
  const TPilot* pilot = c.FirstPilot();
  const TGlider* glider = c.Glider.get();
  switch (item) {
    case cnName: return c.GetName();
    case cnCid: return glider ? glider->CompId : QString();
    case cnReg: return glider ? glider->Registration : QString();
    case cnHcap: return glider ? QString::number(glider->Handicap, 'g') : QString();
    case cnTotal: return c.GetTotalText();
    case cnCountry: return pilot ? pilot->Country : QString();
    case cnGtype: return glider ? glider->ModelType : QString();
    case cnRankTotal: return c.rank_total < 0 ? QStringLiteral("HC") : QLatin1Char(' ') + QString::number(c.rank_total);
    case cnFrID: return c.GetRecorders();
    case cnBirth: return pilot && pilot->BirthDate != 0 ? ShortDate(pilot->BirthDate) : QString();
    case cnCCl: return glider ? glider->CompClass : QString();
    default: return {};
  }
}

// The day-entry columns come first. Every other item falls through to the entry's contestant, or
// to an empty cell when there is none.
QString TPrintProcessor::EntryCellText(const TcdEntry& e, int item) const {
  switch (item) {
    case cnRank: return e.GetRankText();
    case cnTakeOff: return TimeText(e.takeoff);
    case cnLanding: return TimeText(e.landing);
    case cnStart: return TimeText(e.scored_start);
    case cnFinish: return TimeText(e.scored_finish);
    case cnDuration:
      // The duration is empty unless both the scored start and the scored finish exist.
      if (e.scored_start < 0 || e.scored_finish < 0) return {};
      // Across midnight: a finish before the start is on the next day.
      return TimeText(std::fmod(std::lrint(e.scored_finish) - std::lrint(e.scored_start) + 86400.0, 86400.0));
    // Both times are rounded before subtracting. A start of 86000 and a finish of 400 gives 400 −
    // 86000 + 86400 = 800 s. A start of 36000 and a finish of 43200 gives 93600 mod 86400 = 7200
    // s.
    case cnSpeed: return e.GetScoredSpeedText();
    case cnDis: return e.GetScoredDistanceText();
    case cnPenalty: return e.penalty > 0 ? PenaltyText(e.penalty) : QString();
    case cnPoints: return e.GetPointsText();
    default: return e.contestant ? ContestantCellText(*e.contestant, item) : QString();
  }
}

// The day column set is used only when a day is chosen and the pilots page is not. Overall results
// and the pilot list share the total set.
const TCnPrintSet& TPrintProcessor::ContestColumns() const {
  const bool day = ContestSource.Day && !ContestSource.PilotsPage;
  return day ? FPage.ContestDaySet : FPage.ContestTotalSet;
}

// Widths are measured in the 8 pt printer font, in printable units. Fixed columns use an
// 'M'-padded sample. Data columns take the widest text over all contestants, but never less than
// their sample. The result is 0 unless a contest printout is active and the item is in range.
int TPrintProcessor::ContestColumnWidth(int item) const {
  const TContest* contest = ContestSource.Contest;
  if (Kind() != TPrintout::Contest || !contest || item < 0 || item >= kContestItems) return 0;
  const QFontMetrics fm(PrinterFont(8));
  const auto w = [&fm](const QString& text) { return fm.horizontalAdvance(text); };
  const QString M(QLatin1Char('M'));
  const TContestantList& list = contest->Contestants();
  // The widest of the sample and a text of every contestant.
  const auto widest = [&](const QString& sample, const std::function<QString(const TContestant&)>& text) {
    int best = w(sample);
    for (int i = 0; i < list.Count(); ++i)
      if (const TContestant* c = list.GetContestant(i)) best = std::max(best, w(text(*c)));
    return best;
  };
  const QString zeroTime = QStringLiteral("MM") + SecToTimeStr(0, QStringLiteral("hh:nn:ss"));
  switch (item) {
    case cnRank: return w(QStringLiteral("MMMM"));
    case cnName: return widest(QStringLiteral("MMMMMM"), [](const TContestant& c) -> QString { return c.GetNameSample(); });
    case cnCid: return w(QStringLiteral("MMMMM"));
    case cnReg: return w(QStringLiteral("MMM-MMMMM"));
    case cnHcap: return w(M + Tr("Hcap"));
    case cnTakeOff:
    case cnLanding:
    case cnStart:
    case cnFinish:
    case cnDuration: return w(zeroTime);
    // The speed and distance samples are formatted through the current units, so the width follows
    // the unit text.
    case cnSpeed: return w(QStringLiteral("MM") + FormatSpeed(QStringLiteral("%.1f"), true, 100));
    case cnDis: return w(QStringLiteral("MM") + FormatDistance(QStringLiteral("%.1f"), true, 1000000));
    case cnPenalty: return w(Tr("Penalty") + QStringLiteral("MM"));
    // Points are measured over the day's entries only when a day is set. Otherwise the sample
    // alone sets the width.
    case cnPoints: {
      int best = w(QStringLiteral("M0000M"));
      if (const TContestDay* day = ContestSource.Day)
        for (int i = 0; i < day->Count(); ++i) best = std::max(best, w(day->GetEntry(i)->GetPointsText() + M));
      return best;
    }
    case cnTotal: return widest(QStringLiteral("M00000M"), [&M](const TContestant& c) -> QString { return c.GetTotalText() + M; });
    case cnCountry:
      return widest(QStringLiteral("MMMMMM"), [&M](const TContestant& c) -> QString { return ContestantCellText(c, cnCountry) + M; });
    case cnGtype:
      return widest(QStringLiteral("MMMMMM"), [&M](const TContestant& c) -> QString { return ContestantCellText(c, cnGtype) + M; });
    case cnRankTotal: return w(QStringLiteral("MMMM"));
    case cnFrID: return widest(QString(), [&M](const TContestant& c) -> QString { return c.GetRecorders() + M; });
    case cnBirth: return w(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat) + QStringLiteral("MMM"));
    case cnCCl: return widest(QString(), [&M](const TContestant& c) -> QString { return ContestantCellText(c, cnCCl) + M; });
    default: return 0;
  }
}

// Row pitch is 1.25 lines of the 8 pt font, never below 1. Row positions and the rows-per-page
// estimate both use this pitch.
int TPrintProcessor::ContestRowHeight() const { return std::max(1, Round(TextHeight(PrinterFont(8)) * 1.25)); }

// This estimates how many table rows fit. It starts from the printable height and subtracts the
// header bands. A logo takes DpiY × 2000/2540, which is the same as the 0.7874 × DpiY height cap
// in DrawContestPage. After that come the title bands and, on day pages, 6.25 lines for the task
// block. For example, with 1000 units left and h8 = 20, this gives 1000·4/100 − 2 = 38 rows. The 2
// rows kept back include the header row. The result is never below 1.
int TPrintProcessor::ContestRowsPerPage() const {
  const TContest* contest = ContestSource.Contest;
  if (Kind() != TPrintout::Contest || !contest) return INT_MAX;
  const int h8 = std::max(1, TextHeight(PrinterFont(8))), h10 = TextHeight(PrinterFont(10)),
            h12 = TextHeight(PrinterFont(12));
  int a = FPrintable.height();
  if (FPage.Header) {
    if (!contest->Logo.isEmpty() && QFileInfo::exists(contest->Logo)) a -= FMetrics.DpiY * 2000 / 2540 + h8 / 2;
    a -= 3 * h12;
  }
  a -= h10 * 10 / 4;
  if (!ContestSource.PilotsPage) a -= h8 * 25 / 4;
  return std::max(1, a * 4 / (h8 * 5) - 2);
}

// Results pages come from a ceiling division of the rows by the rows per page. On a day, each
// entry with a comment adds a row, because comments print under the table. For example, 40 entries
// plus 5 comments with 38 rows per page gives 2 pages. The task sheet adds one page, but only for
// a day.
int TPrintProcessor::CountContestPages() {
  const TContest* contest = ContestSource.Contest;
  if (!contest) return 0;
  const TContestDay* day = ContestSource.PilotsPage ? nullptr : ContestSource.Day;
  const uint16_t set = FPage.ContestPrintSet;
  int count = 0;
  if (set & (1u << pkResults)) {
    int n = 0;
    if (day) {
      n = day->Count();
      for (int i = 0; i < day->Count(); ++i)
        if (!day->GetEntry(i)->GetComment().isEmpty()) ++n;
    } else {
      n = contest->Contestants().Count();
    }
    const int rows = ContestRowsPerPage();
    count = (n + rows - 1) / rows;
  }
  if (day && (set & (1u << pkTask))) ++count;
  return count;
}

// Pages are numbered from 1. The recorded state (row names, comments, title, table rectangle and
// column widths) is cleared first, then refilled for the page drawn, so it always describes the
// last drawn page.
void TPrintProcessor::DrawContestPage(QPainter& canvas, const QRect& rect, int page, const TRouteDrawRecord& layers,
                                      double yOff, double xOff, double scale) {
  const TContest* contest = ContestSource.Contest;
  if (!contest) return;
  TContestDay* day = ContestSource.PilotsPage ? nullptr : ContestSource.Day;
  const bool pilots = ContestSource.PilotsPage;
  const uint16_t set = FPage.ContestPrintSet;
  ContestRowNames.clear();
  ContestComments.clear();
  ContestTitle.clear();
  ContestTable = {};
  ContestWidths.clear();
  int q = page;
  if (day && (set & (1u << pkTask))) {
    // When the task sheet is selected it is page 1. The results pages follow it, so q is the
    // results page number.
    if (page == 1) {
      DrawTaskInfoPage(day->GetTask(), day->notes, layers, yOff, xOff, scale, rect, canvas, day->excluded_airspaces,
                       ContestSource.Map);
      return;
    }
    q = page - 1;
  }
  if (!(set & (1u << pkResults))) return;
  const int rows = ContestRowsPerPage();
  canvas.save();
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(Qt::black);

  // The footer, whatever the footer switch says.
  QFont font;
  // The footer scales with the preview scale like the rest of the page.
  ScaleFont(font, 8, scale);
  canvas.setFont(font);
  const int h = TextHeight(font);
  // The footer sits a quarter line below the bottom of the rectangle, outside the table area.
  const int fy = BottomOf(rect) + h / 4;
  const QIcon icon = QGuiApplication::windowIcon();
  // The application icon, if there is one, is drawn as a square 1.5 lines high, left of the
  // "Powered by" text.
  if (!icon.isNull()) canvas.drawPixmap(QRect(rect.left() + h / 10, fy, 3 * h / 2, 3 * h / 2), icon.pixmap(96, 96));
  TextOut(canvas, rect.left() + 17 * h / 10, fy, Tr("Powered by Volantis"));
  const QString pageText = PageText(page);
  TextOut(canvas, rect.left() + (rect.width() - canvas.fontMetrics().horizontalAdvance(pageText)) / 2, fy, pageText);
  // On a day page, the day's footnote takes the right-hand slot. Otherwise the slot shows the
  // current date and time.
  const QString right = day && !day->footnote.isEmpty()
                            ? day->footnote
                            : QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
  TextOut(canvas, RightOf(rect) - canvas.fontMetrics().horizontalAdvance(right), fy, right);

  int top = rect.top();
  if (FPage.Header && !contest->Logo.isEmpty() && QFileInfo::exists(contest->Logo)) {
    const QImage logo(contest->Logo);
    if (!logo.isNull()) {
      // The factor f caps the logo height at 0.7874 × DpiY and its width at the printable width,
      // whichever is tighter. It is then multiplied by the preview scale.
      const double f = std::min(FMetrics.DpiY * 0.7874015748031496 / logo.height(), double(FPrintable.width()) / logo.width());
      const int lw = Round(f * scale * logo.width()), lh = Round(f * scale * logo.height());
      canvas.drawImage(QRect(rect.left() + (rect.width() - lw) / 2, top, lw, lh), logo);
      top += lh + h / 2;
    }
  }
  const auto centred = [&canvas](const QRect& band, const QString& text) {
    canvas.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
  };
  if (FPage.Header) {
    ScaleFont(font, 12, scale);
    canvas.setFont(font);
    const int h12 = TextHeight(font);
    centred(QRect(rect.left(), top, rect.width(), 2 * h12), contest->GetName());
    top += 2 * h12;
    ScaleFont(font, 10, scale);
    canvas.setFont(font);
    const int h10 = TextHeight(font);
    centred(QRect(rect.left(), top, rect.width(), h10), contest->GetLocationName() + QStringLiteral(", ") +
                                                            ShortDate(contest->GetStartDate()) + QStringLiteral(" - ") +
                                                            ShortDate(contest->GetEndDate()));
    top += 2 * h10;
  }
  canvas.setPen(QPen(Qt::black, FThinPen));
  canvas.drawLine(rect.left(), BottomOf(rect), RightOf(rect), BottomOf(rect));
  canvas.setPen(Qt::black);
  ScaleFont(font, 10, scale);
  font.setBold(true);
  canvas.setFont(font);
  // Title bands are 1.25 lines of the 10 pt printer font. They are inset from each side by 1.5
  // times the printable area's left offset.
  int rh = Round(scale * Round(TextHeight(PrinterFont(10)) * 1.25));
  const int inset = Round(FPrintable.left() * 1.5 * scale);
  QRect band(rect.left() + inset, top, rect.width() - 2 * inset, rh);
  // Draws up to three texts in the current band: left-aligned, centred and right-aligned. Empty
  // texts are skipped.
  const auto line = [&canvas, &band](const QString& left, const QString& middle, const QString& right) {
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    if (!left.isEmpty()) canvas.drawText(band, flags | Qt::AlignLeft, left);
    if (!middle.isEmpty()) canvas.drawText(band, flags | Qt::AlignHCenter, middle);
    if (!right.isEmpty()) canvas.drawText(band, flags | Qt::AlignRight, right);
  };
  if (!pilots) {
    // Without a day and outside the pilots page there is no title or table to draw, so only the
    // footer and header remain.
    if (!day) {
      canvas.restore();
      return;
    }
    line(day->GetStatusText(), day->GetTitle() + QStringLiteral(" - ") + contest->ClassName, ShortDate(day->GetDate()));
    band.translate(0, rh);
    const TTask& task = day->GetTask();
    QString distance = task.GetDistanceText();
    // When the task has a set time of at least one second, that time is shown before the distance.
    if (task.Setting.TaskTime >= 1) distance = SecToTimeStr(task.Setting.TaskTime, QStringLiteral("hh:nn")) + QStringLiteral(", ") + distance;
    line(day->GetScriptName(), QString(), distance);
    canvas.drawLine(band.left(), band.top(), band.left() + band.width(), band.top());
    ScaleFont(font, 8, scale);
    font.setBold(false);
    canvas.setFont(font);
    const int previous = rh;
    rh = Round(scale * ContestRowHeight());
    band = QRect(band.left(), band.top() + previous, band.width(), rh);
    line(task.GetRouteText(), QString(), QString());
    // Four info lines are always reserved, and missing ones stay blank, so the table starts at the
    // same height on every day page.
    for (int i = 0; i < 4; ++i) {
      band.translate(0, rh);
      line(i < day->info.size() ? day->info[i] : QString(), QString(), QString());
    }
    top = band.top() + 2 * rh;
  } else {
    // "Overall results" is the title only when at least one day is valid and the total column is
    // selected. Otherwise the page is a plain pilot list.
    const bool totals = contest->CountValidDays() > 0 &&
                        std::find(FPage.ContestTotalSet.begin(), FPage.ContestTotalSet.end(), cnTotal) != FPage.ContestTotalSet.end();
    ContestTitle = totals ? Tr("Overall results after day %1").arg(contest->CountValidDays()) : Tr("Pilot list");
    line(QString(), ContestTitle, QString());
    band.translate(0, rh);
    font.setBold(false);
    canvas.setFont(font);
    line(QString(), contest->ClassName, QString());
    top = band.top() + 2 * rh;
  }

  // The table.
  ScaleFont(font, 8, scale);
  font.setBold(false);
  canvas.setFont(font);
  const TCnPrintSet& columns = ContestColumns();
  std::vector<int> widths;
  double sum = 0;
  for (uint8_t item : columns) {
    widths.push_back(ContestColumnWidth(item));
    sum += widths.back();
  }
  const double W = FPrintable.width();
  // Narrow tables widen to 90 % of the width; wide ones shrink to it.
  const double d = std::max(W > 0 ? sum / W : 1.0, 0.9);
  int total = 0;
  for (int& wi : widths) {
    wi = Round(wi / d);
    total += wi;
  }
  // The table is centred in the printable width, then converted to scaled canvas units.
  const int x0 = rect.left() + Round(scale * (W - total) / 2);
  const int rowH = ContestRowHeight();
  rh = Round(scale * rowH);
  for (int wi : widths) ContestWidths.push_back(Round(scale * wi));
  // The header colour comes from settings and is stored in BGR order. Odd rows get a lightened
  // tint of it.
  const QColor header = Bgr(static_cast<uint32_t>(FSettings.StatHeaderColor));
  const QColor tint = Lightened(header, 0.8);
  const auto row = [&](int y, const std::function<QString(int item)>& text, const QColor& fill) {
    int x = x0;
    for (size_t i = 0; i < columns.size(); ++i) {
      const int cw = ContestWidths[i];
      TextCell(canvas, QRect(x, y, cw, rh), text(columns[i]), fill);
      x += cw;
    }
  };
  // Rows are indexed from 0. For example, with 38 rows per page, results page 2 shows rows 38 to
  // 75, cut off at the last entry.
  const int first = (q - 1) * rows;
  const int n = day ? day->Count() : contest->Contestants().Count();
  const int last = std::min(first + rows - 1, n - 1);
  font.setBold(true);
  canvas.setFont(font);
  row(top, ContestHeaderText, header);
  font.setBold(false);
  canvas.setFont(font);
  int y = top;
  for (int e = first; e <= last; ++e) {
    // The header takes the first row slot, so row e sits (e − first + 1) row pitches below it.
    y = top + Round(scale * rowH * (e - first + 1));
    const QColor fill = e % 2 ? tint : QColor();
    if (day) {
      const TcdEntry* entry = day->GetEntry(e);
      row(y, [this, entry](int item) { return EntryCellText(*entry, item); }, fill);
      ContestRowNames << (entry->contestant ? entry->contestant->GetName() : QString());
    } else {
      const TContestant* c = contest->Contestants().GetContestant(e);
      row(y, [c](int item) { return ContestantCellText(*c, item); }, fill);
      ContestRowNames << c->GetName();
    }
  }
  // With no rows drawn, y stays at top, and the rectangle is still one row high.
  ContestTable = QRect(x0, top, Round(scale * total), std::max(rh, y + rh - top));
  // Comments print only on the last page, one row each, after the final table row. A CommentPrefix
  // of 1 adds the competition ID, 2 adds the pilot name, and any other value adds nothing.
  if (day && page == FPageCount) {
    for (int e = 0; e < day->Count(); ++e) {
      const TcdEntry* entry = day->GetEntry(e);
      if (entry->GetComment().isEmpty()) continue;
      QString prefix;
      if (contest->CommentPrefix == 1 && entry->contestant)
        prefix = ContestantCellText(*entry->contestant, cnCid) + QStringLiteral(" - ");
      else if (contest->CommentPrefix == 2 && entry->contestant)
        prefix = entry->contestant->GetName() + QStringLiteral(" - ");
      const QString text = prefix + entry->GetComment();
      y += rh;
      TextCell(canvas, QRect(x0, y, Round(scale * total), rh), text);
      ContestComments << text;
    }
  }
  canvas.restore();
}
