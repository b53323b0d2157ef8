/*
 * Keeps the contestants of a class. Each contestant owns its pilots (one from construction) and
 * its glider, and the list owns its contestants through unique_ptr. The list looks for duplicates
 * before adding and sorts by a display column with collation keys and pilot-name tie-breaks. It
 * writes itself as XML or as comma-separated legacy lines. SortBy stores its column and direction,
 * and WriteXml renumbers cid in list order and then sorts again with them.
 */
#include "competition/contestant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <optional>

#include "competition/list_values.h"
#include "core/xml_writer.h"

// Shared by every list: a SortBy on one list changes the stored direction for all of them.
std::atomic<int> TContestantList::FSortDirection{1};

namespace {

// An empty candidate field matches anything. The listed field gets no such treatment, so the test
// is one-sided.
bool EmptyOrSame(const QString& candidate, const QString& listed) {
  return candidate.isEmpty() || candidate.compare(listed, Qt::CaseInsensitive) == 0;
}

// The text key of a column; nullopt for a numeric one.
std::optional<QString> TextKey(const TContestant& c, int column) {
  // Columns 0, 1, 2, 5 to 8, 11 and 14 sort as text; nullopt sends the others to NumberKey.
  const TPilot& p = *c.FirstPilot();
  switch (column) {
    case 0: return p.GivenName;
    case 1: return p.LastName;
    case 2: return p.Country;
    case 5: return c.Glider->ModelType;
    case 6: return c.Glider->Registration;
    case 7: return c.Glider->CompId;
    case 8: return c.Glider->CompClass;
    case 11: return p.Email;
    case 14: return c.team;
    default: return std::nullopt;
  }
}

int64_t NumberKey(const TContestant& c, int column) {
  const TPilot& p = *c.FirstPilot();
  switch (column) {
    // Floating values go through Thousandths so every numeric column compares as int64_t. Columns
    // without a key give 0, so all their entries tie.
    case 3: return Thousandths(p.BirthDate);
    case 9: return Thousandths(c.Glider->Handicap);
    case 10: return p.IgcRankingListId;
    case 12: return Thousandths(c.points_total);
    default: return 0;
  }
}

// The sortable columns are 0 to 14, except 4 and 13.
bool IsSortColumn(int column) { return (column >= 0 && column <= 14) && column != 4 && column != 13; }

}  // namespace

// --- TContestant

TContestant::TContestant() : Glider(std::make_unique<TGlider>()) { Pilots.push_back(std::make_unique<TPilotGlider>()); }

QString TContestant::GetName() const {
  // Two or more pilots give last names only, "Berg & Lund" from the first two; one pilot gives
  // "Anna Berg".
  if (Pilots.size() >= 2) return Pilots[0]->LastName + QLatin1String(" & ") + Pilots[1]->LastName;
  const TPilot* p = FirstPilot();
  return p ? p->GivenName + QLatin1Char(' ') + p->LastName : QString();
}

QString TContestant::GetNameSample() const {
  // Same layout as GetName with 'M' in place of each space: "AnnaMBerg", "BergM&MLund".
  if (Pilots.size() >= 2) return Pilots[0]->LastName + QLatin1String("M&M") + Pilots[1]->LastName;
  const TPilot* p = FirstPilot();
  return p ? p->GivenName + QLatin1Char('M') + p->LastName : QString();
}

QString TContestant::GetRecorders() const {
  // Every recorder is followed by a comma, so {A, B} gives "A,B," and no recorders give an empty
  // text.
  QString text;
  for (const QString& r : Recorders) text += r + QLatin1Char(',');
  return text;
}

void TContestant::SetRecorders(const QString& text) {
  // Undoes GetRecorders: "A,B," splits into A, B and an empty last piece, which is dropped; an
  // empty text becomes an empty list. Empty pieces in the middle are kept.
  Recorders = text.split(QLatin1Char(','));
  if (!Recorders.isEmpty() && Recorders.last().isEmpty()) Recorders.removeLast();
}

// A non-empty TotalText takes precedence over the formatted points.
QString TContestant::GetTotalText() const { return TotalText.isEmpty() ? PointsText(points_total) : TotalText; }

void TContestant::WriteXml(TXMLStream& strm, bool withCid) const {
  QString section = QStringLiteral("contestant");
  // The cid attribute is written only when asked, as the list's WriteXml does after renumbering.
  if (withCid) TXMLStream::AddAttribute(QStringLiteral("cid"), QString::number(cid), section);
  strm.BeginSection(section);
  for (const auto& p : Pilots) p->WriteXml(strm);
  Glider->WriteXml(strm);
  strm.WriteStrings(QStringLiteral("flight_recorders"), Recorders.join(QLatin1Char('\n')), false);
  strm.WriteString(QStringLiteral("tag"), tag, false);
  strm.WriteBool(QStringLiteral("is_hc"), not_competing);
  strm.EndSection(false);
}

// --- TContestantList

TContestant* TContestantList::GetContestant(int index) const noexcept {
  // An out-of-range index gives nullptr instead of failing.
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].get() : nullptr;
}

int TContestantList::IndexOf(const TContestant* contestant) const noexcept {
  // Matches by pointer identity, not by content; gives -1 when the contestant is absent.
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)].get() == contestant) return i;
  return -1;
}

void TContestantList::Delete(int index) { Extract(index); }

// Ownership passes to the caller. An index out of range gives nullptr and leaves the list as it
// was.
std::unique_ptr<TContestant> TContestantList::Extract(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  std::unique_ptr<TContestant> taken = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  return taken;
}

void TContestantList::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

int TContestantList::FindDuplicate(const TContestant& c) const {
  // Birth dates compare by whole day, and a new day of 0 matches any listed date. A newcomer with
  // only last name "berg", every other field empty and day 0 matches the first listed "Berg".
  const TPilot& np = *c.FirstPilot();
  const int64_t newDay = static_cast<int64_t>(std::trunc(np.BirthDate));
  for (int i = 0; i < Count(); ++i) {
    const TContestant& l = *FItems[static_cast<size_t>(i)];
    const TPilot& lp = *l.FirstPilot();
    if (EmptyOrSame(np.GivenName, lp.GivenName) && EmptyOrSame(np.LastName, lp.LastName) &&
        EmptyOrSame(c.Glider->ModelType, l.Glider->ModelType) &&
        EmptyOrSame(c.Glider->Registration, l.Glider->Registration) &&
        EmptyOrSame(c.Glider->CompId, l.Glider->CompId) && EmptyOrSame(c.Glider->CompClass, l.Glider->CompClass) &&
        EmptyOrSame(np.Country, lp.Country) &&
        (newDay == 0 || newDay == static_cast<int64_t>(std::trunc(lp.BirthDate))))
      return i;
  }
  return -1;
}

int TContestantList::Add(std::unique_ptr<TContestant> contestant, bool* duplicate) {
  // On a duplicate, the list keeps its own entry and returns that index; the passed contestant is
  // destroyed with the parameter when Add returns.
  const int found = FindDuplicate(*contestant);
  if (duplicate) *duplicate = found >= 0;
  if (found >= 0) return found;
  return Append(std::move(contestant));
}

int TContestantList::Append(std::unique_ptr<TContestant> contestant) {
  FItems.push_back(std::move(contestant));
  return Count() - 1;
}

void TContestantList::SortBy(int column, int direction) {
  // Column and direction are stored even when the column cannot be sorted or there is nothing to
  // sort, so the re-sort in WriteXml uses them.
  FSortColumn = column;
  FSortDirection = SignOf(direction);
  if (!IsSortColumn(column) || FItems.size() < 2) return;
  const int dir = FSortDirection;
  const TNameOrder order;
  // Each contestant's keys combine the column key with collation keys of the first pilot's last
  // and given name.
  struct TKeys {
    std::optional<QCollatorSortKey> text;
    int64_t number;
    QCollatorSortKey last;
    QCollatorSortKey given;
  };
  SortByKeys(
      FItems,
      [&](const TContestant& c) {
        const TPilot& p = *c.FirstPilot();
        const std::optional<QString> text = TextKey(c, column);
        return TKeys{text ? std::optional(order.Key(*text)) : std::nullopt, NumberKey(c, column),
                     order.Key(p.LastName), order.Key(p.GivenName)};
      },
      [&](const TKeys& a, const TContestant&, const TKeys& b, const TContestant&) {
        // Only the column comparison follows dir; the tie-breaks are always ascending. Sorting
        // column 1 descending puts "Lund" before "Berg", yet two "Berg" entries stay in ascending
        // given-name order. Other columns break ties by last name only.
        int r = a.text ? SignOf(a.text->compare(*b.text)) : CompareValues(a.number, b.number);
        r *= dir;
        if (r == 0 && column == 1) r = SignOf(a.given.compare(b.given));
        if (r == 0) r = SignOf(a.last.compare(b.last));
        return r < 0;
      });
}

void TContestantList::WriteXml(TXMLStream& strm) {
  strm.BeginSection(QStringLiteral("contestants"));
  for (int i = 0; i < Count(); ++i) {
    // cid is rewritten as position + 1 before each write, so the numbers follow the current order.
    FItems[static_cast<size_t>(i)]->cid = i + 1;
    FItems[static_cast<size_t>(i)]->WriteXml(strm, true);
  }
  strm.EndSection(false);
  // After writing, the list is sorted again by the stored column and direction.
  SortBy(FSortColumn, FSortDirection);
}

void TContestantList::GetLegacyLines(QStringList& lines) const {
  lines.clear();
  for (const auto& item : FItems) {
    const TContestant& c = *item;
    const TPilot& p = *c.FirstPilot();
    const int64_t birthDay = static_cast<int64_t>(std::trunc(p.BirthDate));
    // flags adds 1 for a pure glider and 2 for not competing, so both together give 3.
    const int flags = (c.Glider->PureGlider ? 1 : 0) + (c.not_competing ? 2 : 0);
    const QStringList values{QuotedText(p.GivenName),
                             QuotedText(p.LastName),
                             birthDay != 0 ? QLatin1Char('*') + QString::number(birthDay) : QStringLiteral("*"),
                             QuotedText(c.GetRecorders()),
                             QuotedText(c.Glider->ModelType),
                             QuotedText(c.Glider->Registration),
                             QuotedText(c.Glider->CompId),
                             QuotedText(c.Glider->CompClass),
                             ShortestDecimal(c.Glider->Handicap),
                             QuotedText(p.Country),
                             ShortestDecimal(c.points_total),
                             QuotedText(p.Picture),
                             QString::number(flags),
                             QuotedText(c.TotalText),
                             QuotedText(c.tag),
                             QString::number(p.IgcRankingListId)};
    lines << values.join(QLatin1Char(','));
  }
}

bool TContestantList::AllPilotsHaveIgcIds() const {
  // Any pilot of any contestant with an id of 0 or less makes the result false; an empty list
  // gives true.
  for (const auto& c : FItems)
    for (const auto& p : c->Pilots)
      if (p->IgcRankingListId <= 0) return false;
  return true;
}
