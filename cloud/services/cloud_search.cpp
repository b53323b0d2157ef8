// The cloud client's flight search, its reply readers and the facet grouping.
#include "services/cloud_search.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "core/json_tree.h"
#include "core/streams.h"
#include "services/cloud_client.h"
#include "services/cloud_records.h"
#include "services/rpost.h"

namespace cloud {

namespace {

bool IsSet(const CString& text) noexcept { return !text.IsEmpty(); }

// An integer member: a JSON number (a real is truncated).
bool NumberMember(yajl_val object, const char* key, int64_t& value) {
  yajl_val node = JsonTreeFind(object, key);
  return node && YAJL_IS_NUMBER(node) && JsonTreeGetInt64(node, value);
}

CString Decimal(int64_t value) { return CString::Formatted("%lld", static_cast<long long>(value)); }

// A facet text as an integer (0 when it is none).
int64_t FacetNumber(const CString& text) noexcept {
  int64_t value = 0;
  const std::string_view v = text.view();
  std::from_chars(v.data(), v.data() + v.size(), value);
  return value;
}

// The facets of an array while they are reordered and thinned out: each
// entry holds one reference.
class FacetList {
 public:
  explicit FacetList(CJsonFacetArray& array) : FArray(array) {
    FItems.reserve(static_cast<size_t>(array.GetSize()));
    for (int32_t i = 0; i < array.GetSize(); ++i) FItems.push_back(array.GetAddRef(i));
  }
  ~FacetList() {
    for (CJsonFacet* f : FItems)
      if (f) f->Release();
  }
  FacetList(const FacetList&) = delete;
  FacetList& operator=(const FacetList&) = delete;

  std::vector<CJsonFacet*>& Items() noexcept { return FItems; }
  // Writes the list back into its array (the list is empty afterwards).
  void Store() {
    FArray.RemoveAll();
    for (CJsonFacet*& f : FItems) {
      CJsonFacet* item = f;
      f = nullptr;
      FArray.Add(item);
    }
    FItems.clear();
  }
  // Drops the entries from..to-1 that keep(f) refuses.
  template <class Keep>
  size_t RemoveIf(size_t from, size_t to, Keep keep) {
    size_t out = from;
    for (size_t i = from; i < to; ++i) {
      if (keep(FItems[i])) {
        FItems[out++] = FItems[i];
      } else if (FItems[i]) {
        FItems[i]->Release();
      }
    }
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(out), FItems.begin() + static_cast<std::ptrdiff_t>(to));
    return out;  // the new end of the range
  }

 private:
  CJsonFacetArray& FArray;
  std::vector<CJsonFacet*> FItems;
};

const CString& NameOf(const CJsonFacet* f) {
  static const CString none;
  return f ? f->Name : none;
}

// End (one past) of the run that starts at first.
size_t RunEnd(const std::vector<CJsonFacet*>& items, size_t first) {
  size_t end = first + 1;
  while (end < items.size() && NameOf(items[end]) == NameOf(items[first])) ++end;
  return end;
}

// First and last index of the first run named name; false when none.
bool FindRun(const std::vector<CJsonFacet*>& items, const char* name, size_t& first, size_t& end) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i] || !(items[i]->Name == name)) continue;
    first = i;
    end = RunEnd(items, i);
    return true;
  }
  return false;
}

// "…/…/ZZ/…": a state the service could not identify.
bool IsUnknownState(const CString& from) {
  const std::string_view v = from.view();
  const size_t a = v.find('/');
  if (a == std::string_view::npos) return false;
  const size_t b = v.find('/', a + 1);
  if (b == std::string_view::npos) return false;
  const size_t c = v.find('/', b + 1);
  return v.substr(b + 1, c == std::string_view::npos ? std::string_view::npos : c - b - 1) == "ZZ";
}

CJsonFacet* CopyOf(const CJsonFacet& f) {
  auto* copy = new CJsonFacet(f.Name, f.Type);
  copy->CopyFrom(f);
  return copy;
}

// Counts come from the server's reply: their sums stop at the ends of the range.
int64_t AddCount(int64_t sum, int64_t count) noexcept {
  int64_t result = 0;
  if (!__builtin_add_overflow(sum, count, &result)) return result;
  return count > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The display text of a facet for a merged name: its friendly name (or its
// From) before the first " - ".
CString BoundText(const CJsonFacet& f) {
  const CString& text = f.FriendlyName.IsEmpty() ? f.From : f.FriendlyName;
  const int32_t dash = text.Find(" - ");
  return dash >= 0 ? text.Left(dash) : text;
}

// One range facet over items[start..end) of the run first..last; start or
// end may be none (npos).
CJsonFacet* MergeFacetRange(const std::vector<CJsonFacet*>& items, size_t first, size_t last, size_t start,
                            size_t end) {
  constexpr size_t none = static_cast<size_t>(-1);
  auto* merged = new CJsonFacet(items[first]->Name, kFacetRange);
  const size_t from = start == none ? first : start;
  const size_t to = end == none ? last + 1 : end;
  for (size_t i = from; i < to; ++i) merged->Count = AddCount(merged->Count, items[i]->Count);
  CString lower, upper;
  if (start != none) {
    merged->From = items[start]->From;
    lower = BoundText(*items[start]);
  }
  if (end != none) {
    merged->To = items[end]->From;
    upper = BoundText(*items[end]);
  }
  if (start == none) merged->FriendlyName = "< " + upper;
  else if (end == none) merged->FriendlyName = "> " + lower;
  else merged->FriendlyName = lower + " - " + upper;
  return merged;
}

void SplitThirds(const std::vector<CJsonFacet*>& items, size_t first, size_t last, size_t& p1, size_t& p2) {
  int64_t total = 0;
  for (size_t i = first; i <= last; ++i) total = AddCount(total, items[i]->Count);
  const int64_t t1 = total / 3, t2 = total / 3 * 2 + total % 3 * 2 / 3;  // 2 * total / 3 without overflow
  constexpr size_t none = static_cast<size_t>(-1);
  p1 = p2 = none;
  int64_t sum = 0;
  for (size_t i = first; i < last; ++i) {
    if (p1 == none) {
      if (i > first && sum >= t1) p1 = i;
    } else if (i > p1 && sum >= t2) {
      p2 = i;
      break;
    }
    sum = AddCount(sum, items[i]->Count);
  }
  if (p1 == none || p2 == none) {
    p1 = first + (last - first) / 3;
    p2 = first + 2 * (last - first) / 3;
  }
}

// Appends the condensed copy of the run first..end-1 to grouped.
void GroupFacetRun(const std::vector<CJsonFacet*>& items, size_t first, size_t end, CJsonFacetArray& grouped) {
  const size_t count = end - first;
  if (count < 6 || items[first]->Name == "year") {
    const size_t n = count < 6 ? count : 3;
    for (size_t i = first; i < first + n; ++i) grouped.Add(CopyOf(*items[i]));
    return;
  }
  if (items[first]->Type == kFacetRange || items[first]->Type == kFacetHistogram) {
    constexpr size_t none = static_cast<size_t>(-1);
    size_t p1 = 0, p2 = 0;
    SplitThirds(items, first, end - 1, p1, p2);
    grouped.Add(MergeFacetRange(items, first, end - 1, none, p1));
    grouped.Add(MergeFacetRange(items, first, end - 1, p1, p2));
    grouped.Add(MergeFacetRange(items, first, end - 1, p2, none));
    return;
  }
  std::vector<CJsonFacet*> ordered(items.begin() + static_cast<std::ptrdiff_t>(first),
                                   items.begin() + static_cast<std::ptrdiff_t>(end));
  std::stable_sort(ordered.begin(), ordered.end(), [](const CJsonFacet* a, const CJsonFacet* b) {
    if (a->Count != b->Count) return a->Count > b->Count;
    return a->From.view() < b->From.view();
  });
  for (size_t i = 0; i < 3; ++i) grouped.Add(CopyOf(*ordered[i]));
}

}  // namespace

// ---- query ----

CString EscapeSearchText(const CString& text) {
  static const char* const kPairs[][2] = {
      {"\\", "\\\\"}, {"+", "\\+"}, {"-", "\\-"}, {"&&", "\\&&"}, {"||", "\\||"}, {"(", "\\("}, {")", "\\)"},
      {"[", "\\["},   {"]", "\\]"}, {"{", "\\{"}, {"}", "\\}"},   {"~", "\\~"},   {"\"", "\\\""}, {"^", "\\^"},
      {"*", "\\*"},   {"?", "\\?"}, {":", "\\:"}, {"!", "\\!"},   {"/", "\\/"}};
  CString out = text;
  for (const auto& pair : kPairs) out.Replace(pair[0], pair[1]);
  return out;
}

CString SearchExpression(const CString& filter, const CJsonFacetArray* facets) {
  CString expression;
  if (!filter.IsEmpty()) expression = "text:" + EscapeSearchText(filter);
  const int32_t n = facets ? facets->GetSize() : 0;
  for (int32_t i = 0; i < n; ++i) {
    const CJsonFacet* f = facets->GetAt(i);
    if (!f || f->Name.IsEmpty()) continue;
    CString value;
    if (f->Type == kFacetRange) {
      if (IsSet(f->From) && IsSet(f->To)) value = f->From + ".." + f->To;
      else if (IsSet(f->To)) value = "<" + f->To;
      else if (IsSet(f->From)) value = ">" + f->From;
    } else {
      value = f->From;
    }
    if (value.IsEmpty()) continue;
    if (!expression.IsEmpty()) expression += ",";
    expression += f->Name + ":" + EscapeSearchText(value);
  }
  return expression;
}

CString SearchQuery(int32_t page, const CString& encodedExpression) {
  CString query;
  auto piece = [&](const CString& text) {
    query += query.IsEmpty() ? "?" : "&";
    query += text;
  };
  if (page >= 2) piece(CString::Formatted("page=%d", page));
  if (!encodedExpression.IsEmpty()) piece("q=" + encodedExpression);
  piece(CString("facets=1&mine=1"));
  return query;
}

CString JoinUrlQuery(const CString& url, const CString& query) {
  if (url.Find('?') < 0 || query.IsEmpty() || query[0] != '?') return url + query;
  return url + "&" + query.Mid(1);
}

// ---- readers ----

bool ReadFlightPage(CStreamBase* reply, CJsonArray& items) {
  items.TotalCount = kJsonNoValue;
  items.Pages = kJsonNoValue;
  items.RemoveAll();
  if (!reply) return false;
  reply->Seek(0, 0, nullptr);
  JsonTreePtr tree = ParseJsonStream(reply);
  reply->Seek(0, 0, nullptr);
  if (!tree) return false;
  yajl_val root = tree->Root();
  if (YAJL_IS_OBJECT(root)) {
    int64_t value = 0;
    if (NumberMember(root, "total", value)) items.TotalCount = value;
    if (NumberMember(root, "pages", value)) items.Pages = value;
  }
  yajl_val source = root;
  yajl_val embedded = JsonTreeFind(root, "_embedded");
  yajl_val flights = embedded && YAJL_IS_OBJECT(embedded) ? JsonTreeFind(embedded, "rel:flights") : nullptr;
  if (flights && (YAJL_IS_ARRAY(flights) || YAJL_IS_OBJECT(flights))) source = flights;
  auto readOne = [&](yajl_val node) {
    if (!node || !YAJL_IS_OBJECT(node)) return;
    auto* flight = new CJFlight();
    if (ReadFlight(node, *flight)) {
      items.Add(flight);
    } else {
      flight->Release();
    }
  };
  if (YAJL_IS_ARRAY(source)) {
    for (size_t i = 0; i < JsonTreeArraySize(source); ++i) readOne(JsonTreeArrayAt(source, i));
  } else if (YAJL_IS_OBJECT(source)) {
    readOne(source);
  }
  return true;
}

namespace {

bool ReadFacetValue(yajl_val value, CJsonFacet& facet) {
  if (!value || !YAJL_IS_OBJECT(value)) return false;
  int64_t number = 0;
  switch (facet.Type) {
    case kFacetRange: {
      int64_t to = 0;
      if (!NumberMember(value, "From", number) || !NumberMember(value, "To", to)) return false;
      facet.From = Decimal(number);
      facet.To = Decimal(to);
      break;
    }
    case kFacetHistogram:
      if (!NumberMember(value, "Name", number)) return false;
      facet.From = Decimal(number);
      break;
    default:
      if (!JsonTreeGetString(value, "Name", facet.From)) return false;
      break;
  }
  return NumberMember(value, "Count", facet.Count);
}

}  // namespace

bool ReadFacets(CStreamBase* reply, CJsonFacetArray& facets) {
  facets.RemoveAll();
  if (!reply) return false;
  reply->Seek(0, 0, nullptr);
  JsonTreePtr tree = ParseJsonStream(reply);
  reply->Seek(0, 0, nullptr);
  if (!tree) return false;
  yajl_val groups = tree->Root();
  yajl_val embedded = JsonTreeFind(groups, "_embedded");
  yajl_val relation = embedded && YAJL_IS_OBJECT(embedded) ? JsonTreeFind(embedded, "rel:facets") : nullptr;
  if (relation && YAJL_IS_OBJECT(relation)) groups = relation;
  for (size_t g = 0; g < JsonTreeObjectSize(groups); ++g) {
    yajl_val group = JsonTreeValueAt(groups, g);
    if (!group || !YAJL_IS_OBJECT(group)) continue;
    CString kind;
    if (!JsonTreeGetString(group, "_type", kind)) continue;
    int32_t type;
    if (kind == "range") type = kFacetRange;
    else if (kind == "histogram") type = kFacetHistogram;
    else if (kind == "terms") type = kFacetTerms;
    else continue;
    const CString name = JsonTreeKeyAt(groups, g);
    yajl_val values = JsonTreeFind(group, "values");
    for (size_t i = 0; i < JsonTreeArraySize(values); ++i) {
      auto* facet = new CJsonFacet(name, type);
      if (!ReadFacetValue(JsonTreeArrayAt(values, i), *facet)) {
        facet->Release();
        break;  // the rest of this group goes with it
      }
      facets.Add(facet);
    }
  }
  return true;
}

// ---- grouping ----

void SplitFacetThirds(const CJsonFacetArray& facets, int32_t first, int32_t last, int32_t& p1, int32_t& p2) {
  std::vector<CJsonFacet*> items;
  for (int32_t i = 0; i < facets.GetSize(); ++i) items.push_back(facets.GetAt(i));
  size_t a = 0, b = 0;
  SplitThirds(items, static_cast<size_t>(first), static_cast<size_t>(last), a, b);
  p1 = static_cast<int32_t>(a);
  p2 = static_cast<int32_t>(b);
}

void FormatFacetNames(CJsonFacetArray& facets, const char* name, const char* unit, int64_t divisor) {
  for (int32_t i = 0; i < facets.GetSize(); ++i) {
    CJsonFacet* f = facets.GetAt(i);
    if (!f || !(f->Name == name)) continue;
    // The run of that name only: the first stretch.
    for (int32_t j = i; j < facets.GetSize(); ++j) {
      f = facets.GetAt(j);
      if (!f || !(f->Name == name)) return;
      const long long from = static_cast<long long>(FacetNumber(f->From) / divisor);
      const long long to = static_cast<long long>(FacetNumber(f->To) / divisor);
      if (f->Type == kFacetRange) {
        if (IsSet(f->From) && IsSet(f->To)) f->FriendlyName = CString::Formatted("%lld%s - %lld%s", from, unit, to, unit);
        else if (IsSet(f->To)) f->FriendlyName = CString::Formatted("< %lld%s", to, unit);
        else if (IsSet(f->From)) f->FriendlyName = CString::Formatted("> %lld%s", from, unit);
        else f->FriendlyName = "Unknown";
      } else {
        f->FriendlyName = CString::Formatted("%lld%s", from, unit);
      }
    }
    return;
  }
}

void GroupFacets(CJsonFacetArray& facets, CJsonFacetArray& grouped) {
  grouped.RemoveAll();
  FacetList list(facets);
  std::vector<CJsonFacet*>& items = list.Items();
  list.RemoveIf(0, items.size(), [](const CJsonFacet* f) { return f != nullptr; });

  // States the service could not place, unless the flights are all from one country.
  size_t first = 0, end = 0;
  const bool oneCountry = FindRun(items, "takeoff_country", first, end) && end - first == 1;
  if (!oneCountry && FindRun(items, "takeoff_state", first, end))
    list.RemoveIf(first, end, [](const CJsonFacet* f) { return !IsUnknownState(f->From); });

  // Empty values, and groups that offer a single choice.
  for (size_t run = 0; run < items.size();) {
    size_t runEnd = list.RemoveIf(run, RunEnd(items, run), [](const CJsonFacet* f) { return f->Count != 0; });
    if (runEnd - run == 1) runEnd = list.RemoveIf(run, runEnd, [](const CJsonFacet*) { return false; });
    run = runEnd;
  }

  if (FindRun(items, "year", first, end))
    std::stable_sort(items.begin() + static_cast<std::ptrdiff_t>(first),
                     items.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const CJsonFacet* a, const CJsonFacet* b) { return a->From.view() > b->From.view(); });

  for (size_t run = 0; run < items.size();) {
    const size_t runEnd = RunEnd(items, run);
    GroupFacetRun(items, run, runEnd, grouped);
    run = runEnd;
  }
  list.Store();

  static const struct {
    const char* name;
    const char* unit;
    int64_t divisor;
  } kNames[] = {{"duration", "h", 3600}, {"distance", "km", 1000}, {"fai_triangle", "km", 1000}};
  for (const auto& n : kNames) {
    FormatFacetNames(facets, n.name, n.unit, n.divisor);
    FormatFacetNames(grouped, n.name, n.unit, n.divisor);
  }
}

// ---- the search ----

CJsonSearchResult* CCloud::GetFlights(CJAccount* account, int32_t page, const CString& filter,
                                      const CJsonFacetArray* facets, int32_t& code, CString& errors) {
  code = 0;
  errors = "Unable to search for assets";
  if (!account) return nullptr;
  CJsonSearchResult* result = nullptr;
  Authorised(code, errors, false, [&](CWebRequest& web) {
    const CString expression = SearchExpression(filter, facets);
    const CString query = SearchQuery(page, expression.IsEmpty() ? CString() : web.Escape(expression));
    const CString url =
        JoinUrlQuery(CString::Formatted("%s%s/flights", FlightsAddress().c_str(), GetApiPrefix().c_str()), query);
    CReplyStream reply;
    const Step step = GetHalReply(web, url, code, errors, reply.stream);
    if (step != Step::kTrue) return step;
    result = new CJsonSearchResult();
    ReadFlightPage(reply.stream, *result->Items());
    ReadFacets(reply.stream, *result->Facets());
    GroupFacets(*result->Facets(), *result->GroupedFacets());
    return Step::kTrue;
  });
  return result;
}

}  // namespace cloud
