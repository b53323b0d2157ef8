// The cloud flight search: the query of one page of the account's flights
// (free text and picked facet values), the readers of the search reply, and
// the condensed, display-ready copy of the reply's facets that the cloud
// panel shows as its filter bar.
//
// Readers take outside bytes: they keep what they could read and never fail
// the search.
#pragma once

#include <cstdint>

#include "core/cstring.h"
#include "core/json_model.h"

namespace cloud {

class CStreamBase;

enum : int32_t { kFacetRange = 0, kFacetHistogram = 1, kFacetTerms = 2 };

// The filter text with every search operator escaped by a backslash.
CString EscapeSearchText(const CString& text);
// The filter expression of the free text and the picked facets (not yet
// URL-encoded): "text:<escaped>,name:value,...".
CString SearchExpression(const CString& filter, const CJsonFacetArray* facets);
// The query of page (1-based) with the URL-encoded expression, from "?"
// on: "?page=3&q=...&facets=1&mine=1".
CString SearchQuery(int32_t page, const CString& encodedExpression);
// url joined with query: its "?" becomes "&" when url holds one already.
CString JoinUrlQuery(const CString& url, const CString& query);

// The flights of a reply into items (paging figures too); items is emptied
// first. False when the reply is no JSON.
bool ReadFlightPage(CStreamBase* reply, CJsonArray& items);
// The facet groups of a reply into facets (emptied first). False when the
// reply is no JSON.
bool ReadFacets(CStreamBase* reply, CJsonFacetArray& facets);

// Condenses facets (dropped: unidentified states, zero counts, groups of one
// value; years newest first) and fills grouped with at most three facets a
// group; both get their display names.
void GroupFacets(CJsonFacetArray& facets, CJsonFacetArray& grouped);
// The split points p1, p2 (first < p1 < p2 <= last) that cut the run
// first..last into thirds of about equal counts.
void SplitFacetThirds(const CJsonFacetArray& facets, int32_t first, int32_t last, int32_t& p1, int32_t& p2);
// Display names of the facets of group name, values divided by divisor.
void FormatFacetNames(CJsonFacetArray& facets, const char* name, const char* unit, int64_t divisor);

}  // namespace cloud
