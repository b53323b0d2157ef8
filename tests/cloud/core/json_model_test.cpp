/*
 * Checks the JSON record classes: the values each kind starts with, the reference counts kept by
 * AddRef, Release and the owning setters, the case-blind name sort of a config array, rel lookup
 * in a link list, and the helpers that copy into embedded hash and string lists. Each test builds
 * its objects, drives them through the calls under test, then releases what it took, checking
 * where it matters that the last Release returns zero.
 */
#include "core/json_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/streams.h"

using namespace cloud;

namespace {

// Heap-allocates a named config whose initial reference goes to the receiver; in the sort test the
// array's Add takes it over.
CJShareConfig* Config(const char* name) {
  auto* c = new CJShareConfig();
  c->Name = name;
  return c;
}

// Joins the names in array order, each followed by a space, so five items give five words and a
// trailing space; every item must be a config.
std::string Names(const CJsonConfigArray& array) {
  std::string out;
  for (int32_t i = 0; i < array.GetSize(); ++i)
    out += std::string(static_cast<CJShareConfig*>(array.GetAt(i))->Name.view()) + " ";
  return out;
}

}  // namespace

TEST(JsonModel, ConstructionValues) {
  CJsonBase* base = new CJFlight();
  EXPECT_EQ(base->RefCount(), 1);
  EXPECT_TRUE(base->Id.IsNull());
  EXPECT_EQ(base->Created, kJsonNoDate);
  auto* flight = static_cast<CJFlight*>(base);
  EXPECT_TRUE(flight->Name.IsNull());
  EXPECT_FALSE(flight->MetaFlight.Pilot.IsNull());  // the metadata texts are empty
  base->Release();

  CJCompClassInfo cls;
  EXPECT_EQ(cls.ID, -1);
  EXPECT_EQ(cls.UploadVersion, -1);
  EXPECT_TRUE(cls.Lock.IsNull());
  // Unlike the flight's Name, the class info's Name starts as an empty text rather than null.
  EXPECT_FALSE(cls.Name.IsNull());
  CJTopMeteoQuery query;
  EXPECT_EQ(query.Status, kJsonNoValue);
  CJFlightInfo info;
  EXPECT_EQ(info.Download, 1);
  EXPECT_EQ(info.Stream(), nullptr);
  CJsonFacet facet(CString("year"), 1);
  EXPECT_TRUE(facet.From.IsNull());
  EXPECT_EQ(facet.Count, 0);
}

TEST(JsonModel, SortByNameIgnoresCaseAndKeepsEveryReference) {
  auto* array = new CJsonConfigArray();
  std::vector<CJShareConfig*> items;
  for (const char* name : {"delta", "Alpha", "charlie", "bravo", "alpha2"}) {
    CJShareConfig* c = Config(name);
    c->AddRef();  // the test keeps one too
    items.push_back(c);
    // Add adopts the reference from Config without adding one, so with the test's AddRef each item
    // holds exactly two.
    array->Add(c);
  }
  array->DoSortByName();
  EXPECT_EQ(Names(*array), "Alpha alpha2 bravo charlie delta ");
  array->DoSortByName();  // already sorted: every item stays where it is
  EXPECT_EQ(Names(*array), "Alpha alpha2 bravo charlie delta ");
  for (CJShareConfig* c : items) EXPECT_EQ(c->RefCount(), 2);
  array->Release();
  // Once the array has dropped its share, each item's last Release returns 0, showing the sort
  // neither leaked nor lost a reference.
  for (CJShareConfig* c : items) EXPECT_EQ(c->Release(), 0);

  CJsonConfigArray empty;
  empty.DoSortByName();
  EXPECT_EQ(empty.GetSize(), 0);
}

TEST(JsonModel, LinksByRelIgnoringCase) {
  CJLinks links;
  for (const char* rel : {"next", "Self", "self"}) {
    auto* link = new CJLink();
    link->Rel = rel;
    links.Add(link);
  }
  // The match ignores case, so "SELF" finds "Self" at index 1 before "self" at index 2.
  CJLink* found = links.GetRel(CString("SELF"));
  ASSERT_EQ(found, links.GetAt(1));  // the first match
  EXPECT_EQ(found->RefCount(), 2);   // one for the caller
  found->Release();
  EXPECT_EQ(links.GetRel(CString("prev")), nullptr);
}

TEST(JsonModel, OwnedMembersCountTheirReferences) {
  auto* result = new CJsonSearchResult();
  auto* facets = new CJsonFacetArray();
  // The setter adds a reference: the array is now held by both the test and the result.
  result->SetFacets(facets);
  EXPECT_EQ(facets->RefCount(), 2);
  result->SetFacets(facets);  // the same array again stays alive
  EXPECT_EQ(facets->RefCount(), 2);
  result->SetItems(nullptr);
  EXPECT_EQ(result->Items(), nullptr);
  // Releasing the result drops its hold on the facets, leaving the test's reference as the last.
  result->Release();
  EXPECT_EQ(facets->Release(), 0);

  auto* info = new CJFlightInfo();
  auto* stream = new CStreamMemory();
  info->SetStream(stream);
  // Setting the same stream again adds no second hold, so the count stays at 2.
  info->SetStream(stream);
  EXPECT_EQ(stream->RefCount(), 2);
  info->Release();
  EXPECT_EQ(stream->Release(), 0);
}

TEST(JsonModel, EmbeddedListsReceiveCopies) {
  CJShareConfig config;
  auto* source = new CHashList();
  source->Add(CString("k"), CString("v"));
  config.hlData.Add(CString("old"), CString("x"));
  // The copy replaces the target's entries, so "old" is gone and only "k" remains after the source
  // is released.
  CopyHashListEntries(config.hlData, *source);
  source->Release();
  ASSERT_EQ(config.hlData.GetSize(), 1);
  EXPECT_EQ(config.hlData.GetValue(CString("k")), "v");
  CopyHashListEntries(config.hlData, config.hlData);  // itself: unchanged
  EXPECT_EQ(config.hlData.GetSize(), 1);

  CJTopMeteoQuery query;
  CStringList regions;
  regions.SetSeparator(';');
  regions.Add(CString("alps"));
  regions.Add(CString("jura"));
  CopyStringListEntries(query.UserRegions, regions);
  // Clearing the source afterwards leaves the copied two entries in place.
  regions.RemoveAll();
  ASSERT_EQ(query.UserRegions.GetSize(), 2);
  EXPECT_EQ(query.UserRegions.Combine(), "alps;jura");
}
