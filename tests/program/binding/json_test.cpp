// JSON record wrappers: which results own and which borrow, checked against
// the records' own reference counts, and that every accessor reaches its
// own member.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "binding/hash_list.h"
#include "binding/json_arrays.h"
#include "binding/json_records.h"
#include "binding/string_list.h"

namespace {

int32_t RecordCount(HostObj record) {
  const int32_t count = Host_CNRef_AddRef(record) - 1;
  Host_CNRef_Release(record);
  return count;
}

int32_t ObjectCount(HostObj object) {
  const int32_t count = Host_CNBase_AddRef(object) - 1;
  Host_CNBase_Release(object);
  return count;
}

struct TTextMember {
  const char* name;
  std::function<void(const QString&)> set;
  std::function<QString()> get;
};

// Gives each member its own value, then reads all back: an accessor wired
// to another member's export shows up as a crossed value.
void ExpectMembersKeepTheirOwnValues(const std::vector<TTextMember>& members) {
  for (size_t i = 0; i < members.size(); ++i)
    members[i].set(QString::fromUtf8("%1 · ü%2").arg(QLatin1String(members[i].name)).arg(i));
  for (size_t i = 0; i < members.size(); ++i)
    EXPECT_EQ(members[i].get(), QString::fromUtf8("%1 · ü%2").arg(QLatin1String(members[i].name)).arg(i))
        << members[i].name;
}

}  // namespace

TEST(JsonBinding, ArrayItemsComeOwnedAndAddedRecordsChangeHands) {
  TCJsonArray array;
  HostObj flight = Host_new_CJFlight();
  Host_CNRef_AddRef(flight);  // the test's own reference
  Host_CJsonArray_AddCompFileDiff(array.GetCObjPtr(), flight);  // the array takes one
  ASSERT_EQ(array.GetSize(), 1);
  EXPECT_EQ(RecordCount(flight), 2);
  {
    auto asset = array.GetAsset(0);
    ASSERT_NE(asset, nullptr);
    EXPECT_TRUE(asset->OwnCObjPtr()) << "the library added a reference for the caller";
    EXPECT_EQ(RecordCount(flight), 3);
  }
  EXPECT_EQ(RecordCount(flight), 2) << "the asset's reference went with its wrapper";
  Host_CNRef_Release(flight);

  // An owning record hands its reference to the array and goes on borrowing;
  // a borrowing one has a reference added for the array.
  TCJCompFileDiff owned;
  owned.SetID(7);
  array.AddCompFileDiff(owned);
  EXPECT_FALSE(owned.OwnCObjPtr());
  EXPECT_EQ(RecordCount(owned.GetCObjPtr()), 1);
  HostObj raw = Host_new_CJCompFileDiff();
  {
    TCJCompFileDiff borrowed(raw, false);
    array.AddCompFileDiff(borrowed);
  }
  EXPECT_EQ(RecordCount(raw), 2);
  Host_CNRef_Release(raw);
  ASSERT_EQ(array.GetSize(), 3);
  EXPECT_EQ(array.GetCompFileDiff(1)->GetID(), 7);
  EXPECT_EQ(owned.GetID(), 7) << "still usable while the array lives";
}

TEST(JsonBinding, MembersOfARecordAreBorrowed) {
  TCJFlight flight;
  flight.SetName(QStringLiteral("Rund um den Ith"));
  {
    auto meta = flight.GetMetaFlight();
    ASSERT_NE(meta, nullptr);
    EXPECT_FALSE(meta->OwnCObjPtr());
    meta->SetPilot(QStringLiteral("Anna"));
    meta->SetDistance(512);
  }
  auto meta = flight.GetMetaFlight();
  EXPECT_EQ(meta->GetPilot(), QStringLiteral("Anna")) << "freeing the borrowed metadata left it intact";
  EXPECT_EQ(meta->GetDistance(), 512);
  EXPECT_EQ(flight.GetName(), QStringLiteral("Rund um den Ith"));
  EXPECT_EQ(RecordCount(flight.GetCObjPtr()), 1);

  TCJTopMeteoQuery query;
  TCStringList regions;
  regions.Add(QStringLiteral("Alps"));
  regions.Add(QStringLiteral("Jura"));
  query.SetUserRegions(&regions);
  regions.Add(QStringLiteral("later"));
  auto held = query.GetUserRegions();
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(held->OwnCObjPtr());
  EXPECT_EQ(held->GetSize(), 2) << "the record keeps a copy";
  EXPECT_EQ(held->GetAt(1), QStringLiteral("Jura"));
  TCHashList passwords;
  passwords.Add(QStringLiteral("de"), QStringLiteral("pw"));
  query.SetPasswords(&passwords);
  EXPECT_EQ(query.GetPasswords()->GetValue(QStringLiteral("de")), QStringLiteral("pw"));
}

TEST(JsonBinding, SearchResultsLendTheirArrays) {
  HostObj raw = Host_new_CJsonSearchResult();
  TCJsonSearchResult result(raw, true);
  {
    auto items = result.GetItems();
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->OwnCObjPtr());
    EXPECT_EQ(ObjectCount(items->GetCObjPtr()), 1) << "held by the result alone";
  }
  TCJsonFacetArray facets;
  Host_CJsonSearchResult_Facets_set(raw, facets.GetCObjPtr());
  EXPECT_EQ(ObjectCount(facets.GetCObjPtr()), 2);
  {
    auto lent = result.GetFacets();
    ASSERT_NE(lent, nullptr);
    EXPECT_FALSE(lent->OwnCObjPtr());
    EXPECT_EQ(lent->GetCObjPtr(), facets.GetCObjPtr());
  }
  EXPECT_EQ(ObjectCount(facets.GetCObjPtr()), 2);

  TCJsonFacet facet(QStringLiteral("glider"), 3);
  EXPECT_EQ(facets.AddFacet(&facet), 0);
  EXPECT_EQ(RecordCount(facet.GetCObjPtr()), 2) << "the array holds its own reference";
  auto again = facets.GetFacet(0);
  EXPECT_TRUE(again->OwnCObjPtr());
  EXPECT_EQ(again->Get_Type(), 3);
  EXPECT_EQ(again->GetName(), QStringLiteral("glider"));
  TCJsonFacet copy(QString(), 0);
  copy.CopyFrom(again.get());
  EXPECT_EQ(copy.GetName(), QStringLiteral("glider"));
  EXPECT_EQ(copy.Get_Type(), 3);
  copy.SetCount(42);
  EXPECT_EQ(copy.GetCount(), 42);
  EXPECT_EQ(facets.GetSize(), 1);
}

TEST(JsonBinding, RootWrapperOfARecordRefusesToOwnIt) {
  HostObj facet = Host_new_CJsonFacet("x", 1);
  {
    TCNRef root(facet, true);
    EXPECT_FALSE(root.OwnCObjPtr());
    EXPECT_EQ(root.AddRef(), 2);
  }
  EXPECT_EQ(Host_CNRef_Release(facet), 1);
  EXPECT_EQ(Host_CNRef_Release(facet), 0);
}

TEST(JsonBinding, EveryTextAccessorReachesItsOwnMember) {
  TCJMetaFlight meta(Host_new_CJMetaFlight(), true);
  TCJAccount account;
  TCJCompClassInfo classInfo;
  TCJCompInfo comp(Host_new_CJCompInfo(), true);
  TCJShareConfig share(Host_new_CJShareConfig(), true);
  TCJIntegrationQuery integration;
  TCJTopMeteoQuery topMeteo;
  TCJsonFacet facet(QString(), 0);
  TCJFlightInfo info(Host_new_CJFlightInfo(), true);
#define MEMBER(object, Name) \
  TTextMember { #object "." #Name, [&](const QString& v) { object.Set##Name(v); }, [&] { return object.Get##Name(); } }
  ExpectMembersKeepTheirOwnValues({
      MEMBER(meta, Pilot), MEMBER(meta, Copilot), MEMBER(meta, Glider), MEMBER(meta, Registration),
      MEMBER(meta, CompetitionNumber), MEMBER(meta, TakeoffLocationName), MEMBER(meta, LandingLocationName),
      MEMBER(meta, AutoComment), MEMBER(account, AccountId), MEMBER(account, FirstName), MEMBER(account, LastName),
      MEMBER(account, Email), MEMBER(account, Password), MEMBER(account, Id), MEMBER(classInfo, Name),
      MEMBER(classInfo, Lock), MEMBER(classInfo, LockFirstName), MEMBER(classInfo, LockLastName),
      MEMBER(comp, Name), MEMBER(comp, TimeZone), MEMBER(comp, Country), MEMBER(comp, Category),
      MEMBER(share, Plugin), MEMBER(share, Config), MEMBER(share, Username), MEMBER(share, Password),
      MEMBER(share, Name), MEMBER(integration, IntType), MEMBER(integration, Provider),
      MEMBER(integration, Username), MEMBER(integration, Data), MEMBER(topMeteo, Username),
      MEMBER(topMeteo, RootUri), MEMBER(topMeteo, LastError), MEMBER(facet, Name), MEMBER(facet, From),
      MEMBER(facet, _To), MEMBER(facet, FriendlyName), MEMBER(info, Name),
  });
#undef MEMBER

  // Numbers and truth values, each with a value of its own.
  meta.SetFlightDate(45000.25);
  meta.SetTakeoffTime(45000.5);
  meta.SetLandingTime(45000.75);
  meta.SetTimeZone(2);
  meta.SetDuration(3600);
  meta.SetFileSize(1024);
  meta.SetUpdatedAt(44000.0);
  EXPECT_EQ(meta.GetFlightDate(), 45000.25);
  EXPECT_EQ(meta.GetTakeoffTime(), 45000.5);
  EXPECT_EQ(meta.GetLandingTime(), 45000.75);
  EXPECT_EQ(meta.GetTimeZone(), 2);
  EXPECT_EQ(meta.GetDuration(), 3600);
  EXPECT_EQ(meta.GetFileSize(), 1024);
  EXPECT_EQ(meta.GetUpdatedAt(), 44000.0);
  comp.SetFeatured(true);
  comp.SetArchived(false);
  comp.SetId(9);
  comp.SetStartDate(1.5);
  comp.SetEndDate(2.5);
  EXPECT_TRUE(comp.GetFeatured());
  EXPECT_FALSE(comp.GetArchived());
  EXPECT_EQ(comp.GetId(), 9);
  EXPECT_EQ(comp.GetStartDate(), 1.5);
  EXPECT_EQ(comp.GetEndDate(), 2.5);
  classInfo.SetID(11);
  classInfo.SetUploadVersion(12);
  classInfo.SetLockId(13);
  EXPECT_EQ(classInfo.GetID(), 11);
  EXPECT_EQ(classInfo.GetUploadVersion(), 12);
  EXPECT_EQ(classInfo.GetLockId(), 13);
  share.SetVersion(3);
  share.SetVersionApi(4);
  EXPECT_EQ(share.GetVersion(), 3);
  EXPECT_EQ(share.GetVersionApi(), 4);
  topMeteo.SetStatus(5);
  topMeteo.SetLastUpdated(6.5);
  EXPECT_EQ(topMeteo.GetStatus(), 5);
  EXPECT_EQ(topMeteo.GetLastUpdated(), 6.5);
  EXPECT_EQ(info.GetStream(), nullptr);
  EXPECT_EQ(account.GetUpdated(), -16384.0) << "never read from a service: no value";
}
