// The locked item arrays with their waypoint and airspace instances, and
// the waypoint model.
#include "weather/thrd_itf_array.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/threads.h"
#include "weather/airspace_container.h"
#include "weather/wp.h"

using namespace cloud;

namespace {

CWp* NewWp(const char* name, double lat, double lon, double elevation = 0) {
  auto* wp = new CWp();
  wp->Name = name;
  wp->Latitude = lat;
  wp->Longitude = lon;
  wp->Elevation = elevation;
  return wp;
}

// An array with raw slots for the null-slot cases.
class CTestWps : public CThrdItfArray<CWp> {};

}  // namespace

TEST(ThrdItfArray, CopySkipsNullSlotsAndASelfCopyEmpties) {
  CHeldRef<CTestWps> source(new CTestWps());
  source->Add(NewWp("A", 0.1, 0.2));
  source->Add(nullptr);
  source->Add(NewWp("C", 0.3, 0.4));
  source->Add(nullptr);
  ASSERT_EQ(source->GetSize(), 4);

  CHeldRef<CTestWps> copy(new CTestWps());
  copy->Add(NewWp("old", 0, 0));
  copy->CopyFrom(*source.Get());
  ASSERT_EQ(copy->GetSize(), 2);
  CHeldRef<CWp> first(copy->GetAddRef(0)), second(copy->GetAddRef(1));
  EXPECT_EQ(first->Name, "A");
  EXPECT_EQ(second->Name, "C");
  CHeldRef<CWp> original(source->GetAddRef(0));
  EXPECT_NE(first.Get(), original.Get()) << "a copy, not the same item";

  copy->CopyFrom(*copy.Get());
  EXPECT_EQ(copy->GetSize(), 0);
}

TEST(ThrdItfArray, EqualityCountsFirstThenItems) {
  CHeldRef<CTestWps> a(new CTestWps()), b(new CTestWps());
  EXPECT_TRUE(a->IsEqual(*b.Get()));
  a->Add(NewWp("A", 0.1, 0.2));
  EXPECT_FALSE(a->IsEqual(*b.Get()));
  b->Add(NewWp("other name", 0.1, 0.2));
  EXPECT_TRUE(a->IsEqual(*b.Get())) << "names are not compared";
  a->Add(NewWp("B", 0.3, 0.4));
  b->Add(NewWp("B", 0.3, 0.4 + 1e-6));
  EXPECT_FALSE(a->IsEqual(*b.Get()));
  a->Add(nullptr);
  b->Add(NewWp("C", 0, 0));
  EXPECT_FALSE(a->IsEqual(*b.Get()));
}

TEST(ThrdItfArray, ChangeCounterAndChangedFlag) {
  CHeldRef<CTestWps> a(new CTestWps());
  EXPECT_EQ(a->ChangeCount(), 1);
  a->Add(NewWp("A", 0, 0));
  a->Add(NewWp("B", 0, 0));
  a->RemoveAll();
  EXPECT_EQ(a->ChangeCount(), 4);
  EXPECT_EQ(a->GetChanged(), 0);
  a->SetChanged(1);
  EXPECT_EQ(a->GetChanged(), 1);
}

// Airspace items neither copy nor compare: the library's exception 16 as
// soon as an item is met; empty containers pass.
TEST(ThrdItfArray, AirspaceArraysRaiseSixteenOnItems) {
  CHeldRef<CAirspaceContainer> a(new CAirspaceContainer()), b(new CAirspaceContainer());
  EXPECT_TRUE(a->IsEqual(*b.Get()));
  a->CopyFrom(*b.Get());
  a->Add(new CAirspaceItem());
  b->Add(new CAirspaceItem());
  try {
    a->IsEqual(*b.Get());
    ADD_FAILURE() << "no exception";
  } catch (const CNExcept& e) {
    EXPECT_EQ(e.code, 16);
  }
  try {
    b->CopyFrom(*a.Get());
    ADD_FAILURE() << "no exception";
  } catch (const CNExcept& e) {
    EXPECT_EQ(e.code, 16);
  }
  EXPECT_EQ(b->GetSize(), 0) << "the copy cleared first";
  // Different counts answer without looking at an item.
  b->Add(new CAirspaceItem());
  b->Add(new CAirspaceItem());
  EXPECT_FALSE(a->IsEqual(*b.Get()));

  // Clearing the changed flag clears the file entries' changes too.
  for (int i = 0; i < 2; ++i) a->Files().Add(new CAirspaceFile{CString("f"), 1});
  a->SetChanged(1);
  EXPECT_EQ(a->Files().GetAt(0)->Changed, 1);
  a->SetChanged(0);
  EXPECT_EQ(a->GetChanged(), 0);
  EXPECT_EQ(a->Files().GetAt(0)->Changed, 0);
  EXPECT_EQ(a->Files().GetAt(1)->Changed, 0);
}

TEST(ThrdItfArray, GetAtLocksTheItemAndARefusedLockGivesAnEmptyHandle) {
  CHostThrd registration;  // this thread gets a table index of 10 or more
  ASSERT_GE(GetCurrentThreadIndex(), 10);
  CHeldRef<CTestWps> a(new CTestWps());
  a->Add(NewWp("A", 0, 0));
  CHeldRef<CWp> item(a->GetAddRef(0));
  const int32_t refs = item->RefCount();
  {
    CLockedItem<CWp> handle = a->GetAt(0);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->Name, "A");
    EXPECT_EQ(handle.LockType(), 1);
    EXPECT_EQ(handle.ThreadIndex(), GetCurrentThreadIndex());
    EXPECT_EQ(item->RefCount(), refs + 1);
    EXPECT_FALSE(item->TryLock(2, 3)) << "another index cannot take it exclusively";
  }
  EXPECT_EQ(item->RefCount(), refs);
  ASSERT_TRUE(item->TryLock(2, 3));  // released: now it can

  CLockedItem<CWp> refused = a->GetAt(0);
  EXPECT_FALSE(refused);
  EXPECT_FALSE(refused.OwnsReference());
  EXPECT_EQ(item->RefCount(), refs);
  refused.Release();
  EXPECT_EQ(item->RefCount(), refs);
  item->Unlock(2, 3);

  EXPECT_FALSE(a->GetAt(5)) << "outside the array";
}

// Host threads add, copy, compare and read one array at once; run under
// ThreadSanitizer too.
TEST(ThrdItfArray, ThreadsShareOneArray) {
  CHeldRef<CTestWps> shared(new CTestWps());
  for (int i = 0; i < 20; ++i) shared->Add(NewWp("P", 0.01 * i, 0.02 * i));
  std::atomic<int> granted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      CHostThrd registration;
      CHeldRef<CTestWps> mine(new CTestWps());
      for (int round = 0; round < 50; ++round) {
        if (t % 2 == 0) shared->Add(NewWp("Q", 0.5, 0.5));
        mine->CopyFrom(*shared.Get());
        mine->IsEqual(*shared.Get());
        const int32_t n = shared->GetSize();
        for (int32_t i = 0; i < n; i += 7) {
          CLockedItem<CWp> handle = shared->GetAt(i);
          if (handle) {
            ++granted;
            volatile double lat = handle->Latitude;
            (void)lat;
          }
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared->GetSize(), 20 + 4 * 50);
  EXPECT_GT(granted.load(), 0);
}

TEST(Waypoint, ClearedAtBirthStyleRuleAndCopies) {
  CHeldRef<CWp> wp(new CWp());
  EXPECT_EQ(wp->Latitude, -16384.0);
  EXPECT_EQ(wp->RunwayLength, -16384.0);
  EXPECT_EQ(wp->ReadMarker, -16384);
  EXPECT_EQ(wp->GetPics(), nullptr);
  for (int32_t style : {18, -1, 0}) {
    wp->SetStyle(style);
    EXPECT_EQ(wp->GetStyle(), 0) << style;
  }
  wp->SetStyle(17);
  EXPECT_EQ(wp->GetStyle(), 17);

  wp->Name = "Home";
  wp->Code = "HOME";
  wp->Latitude = 0.8;
  wp->Longitude = 0.1;
  wp->Elevation = 420;
  wp->SetPics("a.jpg,\"b,c.jpg\"");
  ASSERT_NE(wp->GetPics(), nullptr);
  EXPECT_EQ(wp->GetPics()->GetSize(), 2);

  CHeldRef<CWp> copy(new CWp());
  copy->CopyFromWp(wp.Get());
  EXPECT_EQ(copy->Code, "HOME");
  EXPECT_EQ(copy->GetStyle(), 17);
  ASSERT_NE(copy->GetPics(), nullptr);
  EXPECT_NE(copy->GetPics(), wp->GetPics()) << "its own list";
  EXPECT_EQ(copy->GetPics()->GetAt(1), "b,c.jpg");
  copy->CopyFromWp(copy.Get());  // a self-copy keeps everything
  ASSERT_NE(copy->GetPics(), nullptr);
  EXPECT_EQ(copy->GetPics()->GetSize(), 2);

  // From a label that is not a waypoint: only the point part.
  CHeldRef<CBasePoint> point(new CBasePoint());
  point->Name = "Plain";
  point->Latitude = 0.5;
  copy->CopyFrom(point.Get());
  EXPECT_EQ(copy->Name, "Plain");
  EXPECT_EQ(copy->Latitude, 0.5);
  EXPECT_EQ(copy->Code, "HOME");
  copy->CopyFrom(nullptr);
  EXPECT_EQ(copy->Latitude, -16384.0);
  EXPECT_EQ(copy->Name, "");

  // Equality is the place alone.
  CHeldRef<CWp> twin(new CWp());
  twin->CopyFromWp(wp.Get());
  twin->Name = "Elsewhere by name";
  EXPECT_TRUE(twin->IsEqual(*wp.Get()));
  twin->Elevation += 1e-6;
  EXPECT_FALSE(twin->IsEqual(*wp.Get()));

  wp->Clear();
  EXPECT_EQ(wp->GetPics(), nullptr);
  EXPECT_EQ(wp->Code, "");
  EXPECT_EQ(wp->GetStyle(), 0);
}
