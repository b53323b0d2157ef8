// The JSON record exports as the program sees them: through the C header only.
// Reference counts are read back with AddRef/Release pairs; the sanitizer
// build reports any record freed twice or never.
#include <gtest/gtest.h>

#include <string>

#include "cloud/cloud.h"

namespace {

std::string Take(char* text) {
  EXPECT_NE(text, nullptr);
  std::string copy = text ? text : "";
  Host_NStr_Free(text);
  return copy;
}

// The current count of a record, without changing it.
int32_t Count(HostObj record) {
  Host_CNRef_AddRef(record);
  return Host_CNRef_Release(record);
}

HostObj Facet(const char* name) { return Host_new_CJsonFacet(name, 2); }

}  // namespace

TEST(JsonRecordExports, TextFieldsNullAndEmpty) {
  HostObj account = Host_new_CJAccount();
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(Count(account), 1);
  EXPECT_EQ(Host_CJAccount_Upcast(account), account);
  EXPECT_EQ(Take(Host_CJAccount_Email_get(account)), "");  // never set reads as ""
  Host_CJAccount_Email_set(account, "pilot@example.test");
  EXPECT_EQ(Take(Host_CJAccount_Email_get(account)), "pilot@example.test");
  Host_CJAccount_Email_set(account, nullptr);
  EXPECT_EQ(Take(Host_CJAccount_Email_get(account)), "");
  Host_CJAccount_Email_set(nullptr, "ignored");

  // The base's fields through the base's exports.
  HostObj base = Host_CJAccount_Upcast(account);
  Host_CJsonBase_Id_set(base, "a-1");
  EXPECT_EQ(Take(Host_CJsonBase_Id_get(base)), "a-1");
  EXPECT_EQ(Host_CJsonBase_Created_get(base), -16384.0);
  EXPECT_EQ(Host_CJsonBase_Updated_get(base), -16384.0);
  HostObj links = Host_CJsonBase_Links_get(base);
  EXPECT_EQ(Host_CJsonBase_Links_get(base), links);  // borrowed: the same every time
  EXPECT_EQ(Host_CJLinks_GetRel(links, "self"), nullptr);
  Host_delete_CJAccount(account);

  // A competition's own 64-bit Id and the base's text Id are two fields.
  HostObj comp = Host_new_CJCompInfo();
  Host_CJCompInfo_Id_set(comp, 77);
  Host_CJsonBase_Id_set(comp, "c-77");
  EXPECT_EQ(Host_CJCompInfo_Id_get(comp), 77);
  EXPECT_EQ(Take(Host_CJsonBase_Id_get(comp)), "c-77");
  Host_CJCompInfo_Featured_set(comp, 9);
  EXPECT_EQ(Host_CJCompInfo_Featured_get(comp), 1);
  EXPECT_EQ(Host_CJCompInfo_Archived_get(comp), 0);
  Host_delete_CJCompInfo(comp);

  HostObj cls = Host_new_CJCompClassInfo();
  EXPECT_EQ(Host_CJCompClassInfo_ID_get(cls), -1);
  EXPECT_EQ(Host_CJCompClassInfo_UploadVersion_get(cls), -1);
  Host_delete_CJCompClassInfo(cls);
}

TEST(JsonRecordExports, FacetArrayReferences) {
  HostObj array = Host_new_CJsonFacetArray();
  HostObj facets[3] = {Facet("a"), Facet("b"), Facet("c")};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Host_CJsonFacetArray_AddFacet(array, facets[i]), i);
    EXPECT_EQ(Count(facets[i]), 2);  // the array's and ours
    Host_delete_CJsonFacet(facets[i]);
  }

  // Past the end: the array grows to index + 1, the gap null.
  HostObj last = Facet("z");
  Host_CJsonFacetArray_InsertFacet(array, 5, last);
  ASSERT_EQ(Host_CJsonFacetArray_GetSize(array), 6);
  EXPECT_EQ(Host_CJsonFacetArray_GetFacet(array, 3), nullptr);
  EXPECT_EQ(Host_CJsonFacetArray_GetFacet(array, 4), nullptr);
  HostObj got = Host_CJsonFacetArray_GetFacet(array, 5);
  EXPECT_EQ(got, last);
  EXPECT_EQ(Count(last), 3);  // ours, the array's, the getter's
  Host_delete_CJsonFacet(got);

  // Inside: the later elements move up.
  Host_CJsonFacetArray_InsertFacet(array, 0, last);
  EXPECT_EQ(Host_CJsonFacetArray_GetSize(array), 7);
  HostObj first = Host_CJsonFacetArray_GetFacet(array, 1);
  EXPECT_EQ(Take(Host_CJsonFacet_Name_get(first)), "a");
  Host_delete_CJsonFacet(first);
  Host_delete_CJsonFacet(last);  // the array holds it twice now

  // A facet put over itself stays alive although the array held the only
  // reference to it.
  HostObj held = Host_CJsonFacetArray_GetFacet(array, 1);
  Host_delete_CJsonFacet(held);  // back to the array's one reference
  Host_CJsonFacetArray_SetFacet(array, 1, held);
  EXPECT_EQ(Count(held), 1);
  EXPECT_EQ(Take(Host_CJsonFacet_Name_get(held)), "a");

  // Replacing releases the old facet.
  HostObj replacement = Facet("r");
  Host_CJsonFacetArray_SetFacet(array, 2, replacement);
  EXPECT_EQ(Count(replacement), 2);
  Host_delete_CJsonFacet(replacement);

  Host_CJsonFacetArray_RemoveAt(array, 0);
  EXPECT_EQ(Host_CJsonFacetArray_GetSize(array), 6);
  Host_CJsonFacetArray_RemoveAll(array);
  EXPECT_EQ(Host_CJsonFacetArray_GetSize(array), 0);
  Host_delete_CJsonFacetArray(array);
}

TEST(JsonRecordExports, FacetFields) {
  HostObj facet = Host_new_CJsonFacet("duration", 0);
  EXPECT_EQ(Take(Host_CJsonFacet_Name_get(facet)), "duration");
  EXPECT_EQ(Host_CJsonFacet__Type_get(facet), 0);
  EXPECT_EQ(Host_CJsonFacet_Count_get(facet), 0);
  EXPECT_EQ(Take(Host_CJsonFacet_From_get(facet)), "");
  Host_CJsonFacet_From_set(facet, "7200");
  Host_CJsonFacet__To_set(facet, "10800");
  Host_CJsonFacet_FriendlyName_set(facet, "2h - 3h");
  Host_CJsonFacet_Count_set(facet, 12);
  Host_CJsonFacet__Type_set(facet, 1);

  HostObj copy = Host_new_CJsonFacet(nullptr, 2);
  Host_CJsonFacet_CopyFrom(copy, facet);
  EXPECT_EQ(Take(Host_CJsonFacet_Name_get(copy)), "duration");
  EXPECT_EQ(Take(Host_CJsonFacet__To_get(copy)), "10800");
  EXPECT_EQ(Take(Host_CJsonFacet_FriendlyName_get(copy)), "2h - 3h");
  EXPECT_EQ(Host_CJsonFacet_Count_get(copy), 12);
  EXPECT_EQ(Host_CJsonFacet__Type_get(copy), 1);
  Host_delete_CJsonFacet(copy);
  Host_delete_CJsonFacet(facet);
}

TEST(JsonRecordExports, RecordArrayOwnsItsRecords) {
  HostObj array = Host_new_CJsonArray();
  EXPECT_EQ(Host_CJsonArray_TotalCount_get(array), -16384);
  EXPECT_EQ(Host_CJsonArray_Pages_get(array), -16384);
  HostObj diffs[3];
  for (int i = 0; i < 3; ++i) {
    diffs[i] = Host_new_CJCompFileDiff();
    Host_CJCompFileDiff_ID_set(diffs[i], 100 + i);
    Host_CJsonArray_AddCompFileDiff(array, diffs[i]);  // takes over our reference
    EXPECT_EQ(Count(diffs[i]), 1);
  }
  EXPECT_EQ(Host_CJsonArray_GetSize(array), 3);

  // Every typed getter returns the element unchanged, with a reference.
  HostObj asInfo = Host_CJsonArray_GetCompInfo(array, 1);
  EXPECT_EQ(asInfo, diffs[1]);
  EXPECT_EQ(Count(diffs[1]), 2);
  Host_delete_CJCompInfo(asInfo);
  HostObj diff = Host_CJsonArray_GetCompFileDiff(array, 2);
  EXPECT_EQ(Host_CJCompFileDiff_ID_get(diff), 102);
  EXPECT_EQ(Host_CJCompFileDiff__Type_get(diff), 0);
  Host_delete_CJCompFileDiff(diff);

  // Released once, the array releases each record exactly once.
  Host_delete_CJsonArray(array);
}

TEST(JsonRecordExports, ConfigArraySortsByName) {
  HostObj array = Host_new_CJsonConfigArray();
  HostObj base = Host_CJsonConfigArray_Upcast(array);
  for (const char* name : {"weglide", "Alpha", "beta"}) {
    HostObj config = Host_new_CJShareConfig();
    EXPECT_EQ(Host_CJShareConfig_Version_get(config), 0);
    EXPECT_EQ(Take(Host_CJShareConfig_Plugin_get(config)), "");
    Host_CJShareConfig_Name_set(config, name);
    Host_CJsonArray_AddCompFileDiff(base, config);
  }
  Host_CJsonConfigArray_DoSortByName(array);
  std::string order;
  for (int32_t i = 0; i < Host_CJsonArray_GetSize(base); ++i) {
    HostObj config = Host_CJsonArray_GetShareConfig(base, i);
    order += Take(Host_CJShareConfig_Name_get(config)) + " ";
    Host_delete_CJShareConfig(config);
  }
  EXPECT_EQ(order, "Alpha beta weglide ");
  Host_delete_CJsonConfigArray(array);
}

TEST(JsonRecordExports, SearchResultArraysAreOwned) {
  HostObj result = Host_new_CJsonSearchResult();
  HostObj items = Host_CJsonSearchResult_Items_get(result);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(Host_CJsonArray_GetSize(items), 0);
  ASSERT_NE(Host_CJsonSearchResult_Facets_get(result), nullptr);
  ASSERT_NE(Host_CJsonSearchResult_GroupedFacets_get(result), nullptr);

  // The result counts the new array and releases the one it replaces.
  HostObj facets = Host_new_CJsonFacetArray();
  Host_CJsonSearchResult_Facets_set(result, facets);
  EXPECT_EQ(Host_CNBase_AddRef(facets), 3);
  Host_CNBase_Release(facets);
  Host_CJsonSearchResult_Facets_set(result, facets);  // the same again: still alive
  Host_delete_CJsonFacetArray(facets);
  EXPECT_EQ(Host_CJsonSearchResult_Facets_get(result), facets);
  EXPECT_EQ(Host_CJsonFacetArray_GetSize(facets), 0);
  Host_delete_CJsonSearchResult(result);  // frees all three arrays
}

TEST(JsonRecordExports, FlightAndItsMetadata) {
  HostObj flight = Host_new_CJFlight();
  HostObj meta = Host_CJFlight_GetMetaFlight(flight);
  EXPECT_EQ(Host_CJFlight_GetMetaFlight(flight), meta);
  EXPECT_EQ(Host_CJFlight_GetMetadata(flight), meta);
  EXPECT_EQ(Take(Host_CJMetaFlight_Pilot_get(meta)), "");
  Host_CJMetaFlight_Pilot_set(meta, "Zo\xC3\xAB");
  EXPECT_EQ(Take(Host_CJMetaFlight_Pilot_get(meta)), "Zo\xC3\xAB");
  Host_CJMetaFlight_Duration_set(meta, 3600);
  EXPECT_EQ(Host_CJMetaFlight_Duration_get(meta), 3600);
  Host_CJMetadata_UpdatedAt_set(meta, 45000.5);
  EXPECT_EQ(Host_CJMetadata_UpdatedAt_get(meta), 45000.5);
  // The inherited member through the flight metadata's own accessors: one field.
  EXPECT_EQ(Host_CJMetaFlight_UpdatedAt_get(meta), 45000.5);
  Host_CJMetaFlight_UpdatedAt_set(meta, 45001.25);
  EXPECT_EQ(Host_CJMetadata_UpdatedAt_get(meta), 45001.25);

  // Points and rectangles: borrowed on get, copied on set.
  HostObj takeoff = Host_CJMetaFlight_TakeoffLocation_get(meta);
  Host_CLoLaPoint_lo_set(takeoff, 0.25);
  EXPECT_EQ(Host_CLoLaPoint_lo_get(Host_CJMetaFlight_TakeoffLocation_get(meta)), 0.25);
  HostObj rect = Host_new_CLoLaRect();
  Host_CLoLaPoint_la_set(Host_CLoLaRect_rb_get(rect), -0.5);
  Host_CJMetaFlight_BoundingBox_set(meta, rect);
  Host_delete_CLoLaRect(rect);
  EXPECT_EQ(Host_CLoLaPoint_la_get(Host_CLoLaRect_rb_get(Host_CJMetaFlight_BoundingBox_get(meta))), -0.5);

  Host_CJFlight_Name_set(flight, "2024-06-01.igc");
  EXPECT_EQ(Take(Host_CJFlight_Name_get(flight)), "2024-06-01.igc");
  Host_delete_CJFlight(flight);

  // Stand-alone metadata objects are deleted, not released.
  HostObj alone = Host_new_CJMetaFlight();
  EXPECT_EQ(Host_CJMetaFlight_Upcast(alone), alone);
  EXPECT_EQ(Host_CJMetaFlight_FileSize_get(alone), 0);
  Host_delete_CJMetaFlight(alone);
  HostObj metadata = Host_new_CJMetadata();
  EXPECT_EQ(Host_CJMetadata_UpdatedAt_get(metadata), 0.0);
  Host_delete_CJMetadata(metadata);
  Host_delete_CJMetadata(nullptr);
}

TEST(JsonRecordExports, EmbeddedListsKeepCopies) {
  HostObj query = Host_new_CJTopMeteoQuery();
  EXPECT_EQ(Host_CJTopMeteoQuery_Status_get(query), -16384);
  HostObj regions = Host_new_CStringList();
  Host_CStringList_Add(regions, "alps");
  Host_CStringList_Add(regions, "jura");
  Host_CJTopMeteoQuery_UserRegions_set(query, regions);
  Host_delete_CStringList(regions);  // released at once, as the program does
  HostObj own = Host_CJTopMeteoQuery_UserRegions_get(query);
  ASSERT_EQ(Host_CStringList_GetSize(own), 2);
  EXPECT_EQ(Take(Host_CStringList_GetAt(own, 1)), "jura");

  HostObj passwords = Host_new_CHashList();
  Host_CHashList_Add(passwords, "de", "secret");
  Host_CJTopMeteoQuery_Passwords_set(query, passwords);
  Host_CJTopMeteoQuery_Passwords_set(query, passwords);  // replaces, never appends
  Host_delete_CHashList(passwords);
  HostObj kept = Host_CJTopMeteoQuery_Passwords_get(query);
  EXPECT_EQ(Host_CHashList_GetSize(kept), 1);
  EXPECT_EQ(Take(Host_CHashList_GetValue__SWIG_0(kept, "de")), "secret");
  Host_CJTopMeteoQuery_Passwords_set(query, kept);  // its own list: unchanged
  EXPECT_EQ(Host_CHashList_GetSize(kept), 1);
  Host_delete_CJTopMeteoQuery(query);

  HostObj config = Host_new_CJShareConfig();
  HostObj data = Host_new_CHashList();
  Host_CHashList_Add(data, "k", "v");
  Host_CJShareConfig_hlData_set(config, data);
  Host_delete_CHashList(data);
  EXPECT_EQ(Take(Host_CHashList_GetKey(Host_CJShareConfig_hlData_get(config), 0)), "k");
  Host_delete_CJShareConfig(config);
}

TEST(JsonRecordExports, FlightInfoOwnsItsStream) {
  HostObj info = Host_new_CJFlightInfo();
  EXPECT_EQ(Host_CJFlightInfo_Stream_get(info), nullptr);
  HostObj stream = Host_new_CStreamMemory();
  Host_CJFlightInfo_Stream_set(info, stream);
  EXPECT_EQ(Host_CJFlightInfo_Stream_get(info), stream);
  EXPECT_EQ(Host_CNBase_AddRef(stream), 3);
  Host_CNBase_Release(stream);
  Host_delete_CStreamMemory(stream);  // the record keeps its own reference
  EXPECT_EQ(Host_CStreamBase_SetContentPtr(Host_CJFlightInfo_Stream_get(info), "igc", 3), 0);
  Host_delete_CJFlightInfo(info);  // releases the stream with it
}

TEST(JsonRecordExports, SmallRecords) {
  HostObj link = Host_new_CJLink();
  EXPECT_EQ(Take(Host_CJLink_Rel_get(link)), "");
  EXPECT_EQ(Take(Host_CJLink_Link_get(link)), "");
  Host_delete_CJLink(link);

  HostObj query = Host_new_CJIntegrationQuery();
  Host_CJIntegrationQuery_Provider_set(query, "xc");
  EXPECT_EQ(Take(Host_CJIntegrationQuery_Provider_get(query)), "xc");
  EXPECT_EQ(Take(Host_CJIntegrationQuery_Data_get(query)), "");
  Host_delete_CJIntegrationQuery(query);

  HostObj links = Host_new_CJLinks();
  EXPECT_EQ(Host_CJLinks_Upcast(links), links);
  Host_delete_CJLinks(links);
  HostObj base = Host_new_CJsonBase();
  Host_delete_CJsonBase(base);
}
