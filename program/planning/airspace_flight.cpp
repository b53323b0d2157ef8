// A flight's track against the shown airspaces: the airspace bits of the
// fixes with the entries and exits as text, and the list of airspaces
// crossed with their vertical profiles for the graph.
#include <QCoreApplication>
#include <algorithm>

#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_container.h"
#include "planning/airspace_container.h"

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("Airspace", text); }

constexpr int kShortStayS = 5;  // stays of this many seconds or less are not listed

// A closed outline holds no point outside its box: the quick test first.
int Contains(const TAirspaceItem& item, double ground, double offset, double altitude, float lon, float lat) {
  const TLoLaRect& b = item.Box;
  if (lon < b.l || lon > b.r || lat < b.b || lat > b.t) return ahOutside;
  return item.ContainsPoint(ground, offset, altitude, lon, lat);
}

}  // namespace

std::vector<TAirspaceItem*> TAirspaceContainer::Candidates(const TFlight& flight) {
  const TLoLaRect box{static_cast<float>(flight.MinFix().lo), static_cast<float>(flight.MaxFix().la),
                      static_cast<float>(flight.MaxFix().lo), static_cast<float>(flight.MinFix().la)};
  const uint32_t kinds = Styles.ShownKinds();
  const double hideAbove = Styles.HideAbove();
  std::vector<TAirspaceItem*> list;
  for (int i = 0; i < Count(); ++i) {
    TAirspaceItem* item = Item(i);
    if (!item->IsInFilter(kinds) || !item->Active || !LoLaRectsOverlap(item->Box, box) || !(item->Lower < hideAbove))
      continue;
    item->Hit = false;
    item->EntryIndex = -1;
    if (std::find(Excluded.begin(), Excluded.end(), item) == Excluded.end()) list.push_back(item);
  }
  return list;
}

void TAirspaceContainer::ListFlightInfringements(TFlight& flight, QStringList* lines, std::vector<int>* objects) {
  if (lines) lines->clear();
  if (objects) objects->clear();
  const std::vector<TAirspaceItem*> candidates = Candidates(flight);
  const double correction = flight.ElevationCorrection();
  const auto add = [&](const QString& text, int object) {
    if (!lines) return;
    lines->append(text);
    if (objects) objects->push_back(object);
  };
  const auto describe = [](const char* format, const TAirspaceItem& item, const TFix& fix) -> QString {
    return SecToTimeStr(fix.tsec, QStringLiteral("hh:nn:ss")) + QStringLiteral(": ") +
           Tr(format)
               .arg(item.GetClassCaption(), item.Name,
                    FormatAltitude(QStringLiteral("%.0f"), true, false, fix.aa));
  };
  const int first = std::max(flight.TakeOffIndex(), 0);
  const int last = std::min(flight.LandingIndex(), flight.Count() - 1);
  for (int f = first; f <= last; ++f) {
    TFix& fix = flight.Fix(f);
    fix.status.Exclude(fsAir1);
    fix.status.Exclude(fsAir2);
    fix.status.Exclude(fsAir3);
    const float lon = static_cast<float>(fix.lo), lat = static_cast<float>(fix.la);
    bool inGliderSector = false;
    for (const TAirspaceItem* c : candidates)
      if (c->GliderSector && Contains(*c, fix.gnd, correction, fix.aa, lon, lat) == ahInside) {
        inGliderSector = true;
        break;
      }
    for (TAirspaceItem* c : candidates) {
      if (c->GliderSector) continue;
      const int r = Contains(*c, fix.gnd, correction, fix.aa, lon, lat);
      if (r != ahOutside && !inGliderSector) {
        if (c->EntryIndex < 0) {
          c->EntryIndex = f;
          c->Hit = true;
          if (f > flight.TakeOffIndex()) add(describe("Entering %1 %2 at %3.", *c, fix), 1);
        }
        fix.status.Include(r == ahInside ? fsAir1 : r == ahUncertain ? fsAir2 : fsAir3);
      } else if (c->EntryIndex >= 0) {
        c->EntryIndex = -1;
        if (c->Hit) {
          add(describe("Leaving %1 %2 at %3.", *c, fix), 2);
          add(QString(), 0);
        }
        c->Hit = false;
      }
    }
  }
}

void TAirspaceContainer::BuildFlightAirspaceList(const TFlight& flight, TAsList& list) {
  list.Clear();
  const std::vector<TAirspaceItem*> candidates = Candidates(flight);
  const int n = flight.Count();
  const double correction = flight.ElevationCorrection();
  const auto ground = [&flight](int j) {
    const float g = flight.Fix(j).gnd;
    return g == NoValue ? static_cast<double>(flight.TakeOff().aa) : static_cast<double>(g);
  };
  const auto level = [correction](uint8_t kind, double m) {
    return kind == lkFlightLevel && correction != NoValue ? m + correction : m;
  };
  const auto append = [&](const TAirspaceItem& item, int e, int i) {
    auto entry = std::make_unique<TAsListItem>();
    entry->Style = AirspaceStyleIndex(item.AsType, item.AsClass);
    const TFix& fe = flight.Fix(e);
    const TFix& fi = flight.Fix(i);
    entry->EntryTime = fe.tsec;
    entry->ExitTime = fi.tsec;
    auto& p = entry->Profile;
    if (item.LowerKind == lkGround) {
      for (int j = e; j <= i; ++j) p.emplace_back(flight.Fix(j).tsec, ground(j) + item.Lower);
    } else {
      const double y = level(item.LowerKind, item.Lower);
      p.emplace_back(fe.tsec, y);
      p.emplace_back(fi.tsec, y);
    }
    if (item.UpperKind == lkGround) {
      for (int j = i; j >= e; --j) p.emplace_back(flight.Fix(j).tsec, ground(j) + item.Upper);
    } else {
      const double y = level(item.UpperKind, item.Upper);
      p.emplace_back(fi.tsec, y);
      p.emplace_back(fe.tsec, y);
    }
    p.push_back(p.front());
    list.Add(std::move(entry));
  };
  for (int i = 0; i < n; ++i) {
    const TFix& fix = flight.Fix(i);
    const float lon = static_cast<float>(fix.lo), lat = static_cast<float>(fix.la);
    for (TAirspaceItem* c : candidates) {
      const bool inside = Contains(*c, NoValue, NoValue, kAirspaceNoAltitude, lon, lat) != ahOutside;
      if (inside && i != n - 1) {
        if (c->EntryIndex < 0) c->EntryIndex = i;
        else if (!c->Hit && fix.tsec - flight.Fix(c->EntryIndex).tsec > kShortStayS) c->Hit = true;
      } else if (c->EntryIndex >= 0) {
        if (c->Hit || i == n - 1) append(*c, c->EntryIndex, i);
        c->EntryIndex = -1;
        c->Hit = false;
      }
    }
  }
  list.Sort();
}
