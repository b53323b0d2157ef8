#include "core/containers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace cloud;

namespace {

std::vector<std::string> Items(const CStringList& list, int32_t count) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < count; ++i) items.emplace_back(list.GetAt(i).view());
  return items;
}

std::vector<std::string> Items(const CStringList& list) { return Items(list, list.GetSize()); }

// Counts live instances, so ownership mistakes show as numbers, not only as
// sanitizer reports.
struct Tracked {
  static inline int live = 0;
  Tracked() { ++live; }
  ~Tracked() { --live; }
};

struct TrackedRecord : CNRef {
  static inline int live = 0;
  TrackedRecord() { ++live; }
  ~TrackedRecord() override { --live; }
};

}  // namespace

// ---------------- CVoidArray ----------------

TEST(CVoidArray, CapacitySteps) {
  struct Case {
    int32_t first;   // SetSize on an empty array
    int32_t growBy;  // then SetGrowBy
    int32_t second;  // then SetSize
    int32_t capacity;
  };
  const Case cases[] = {
      {0, 0, 5, 5},              // no storage yet: exactly what is asked
      {100, 0, 101, 112},        // full: count / 8
      {1, 0, 2, 5},              // at least 4 slots a step
      {16000, 0, 16001, 17024},  // at most 1024 slots a step
      {8, 0, 300, 300},          // a larger request wins over the step
      {3, 10, 4, 13},            // explicit grow-by
      {100, 0, 50, 100},         // shrinking keeps the storage
      {100, 0, 0, 0},            // 0 frees it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " -> " << c.second);
    CVoidArray a;
    a.SetSize(c.first);
    a.SetGrowBy(c.growBy);
    a.SetSize(c.second);
    EXPECT_EQ(a.GetSize(), c.second);
    EXPECT_EQ(a.GetCapacity(), c.capacity);
    for (int32_t i = 0; i < c.second; ++i) ASSERT_EQ(a.GetAt(i), nullptr);
  }
}

TEST(CVoidArray, InsertRemoveAndRegrowNullsOldSlots) {
  int v[4] = {};
  CVoidArray a;
  a.Add(&v[0]);
  a.Add(&v[2]);
  a.InsertAt(1, &v[1]);
  a.InsertAt(5, &v[3]);  // beyond the count: null gap
  ASSERT_EQ(a.GetSize(), 6);
  EXPECT_EQ(a.GetAt(0), &v[0]);
  EXPECT_EQ(a.GetAt(1), &v[1]);
  EXPECT_EQ(a.GetAt(2), &v[2]);
  EXPECT_EQ(a.GetAt(3), nullptr);
  EXPECT_EQ(a.GetAt(5), &v[3]);
  EXPECT_EQ(a.GetAt(6), nullptr);  // outside: null, not a stray read
  EXPECT_EQ(a.GetAt(-1), nullptr);

  a.RemoveAt(1, 2);
  ASSERT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a.GetAt(1), nullptr);
  EXPECT_EQ(a.GetAt(3), &v[3]);
  EXPECT_EQ(a.IndexOf(&v[3]), 3);

  a.SetSize(1);
  a.SetSize(4);  // slots dropped by the shrink come back null
  EXPECT_EQ(a.GetAt(3), nullptr);
}

TEST(CPtrArray, DeletesWhatItDrops) {
  Tracked::live = 0;
  {
    CPtrArray<Tracked> a;
    for (int i = 0; i < 6; ++i) a.Add(new Tracked);
    a.RemoveAt(0);
    EXPECT_EQ(Tracked::live, 5);
    a.RemoveAt(1, 2);
    EXPECT_EQ(Tracked::live, 3);
    a.SetAt(0, new Tracked);  // the replaced item is deleted
    EXPECT_EQ(Tracked::live, 3);
    a.SetSize(1);
    EXPECT_EQ(Tracked::live, 1);
    a.Add(new Tracked);
  }
  EXPECT_EQ(Tracked::live, 0);

  CPtrArray<Tracked> b;
  b.Add(new Tracked);
  b.RemoveAll();
  EXPECT_EQ(Tracked::live, 0);
  EXPECT_EQ(b.GetCapacity(), 0);
}

TEST(CItfArray, HoldsOneReferencePerItem) {
  TrackedRecord::live = 0;
  TrackedRecord* kept = new TrackedRecord;
  {
    CItfArray<TrackedRecord> a;
    a.Add(new TrackedRecord);
    kept->AddRef();
    a.Add(kept);  // the array adopts the added reference
    a.Add(new TrackedRecord);
    EXPECT_EQ(TrackedRecord::live, 3);

    TrackedRecord* got = a.GetAddRef(2);
    EXPECT_EQ(got->RefCount(), 2);
    a.RemoveAt(2);
    EXPECT_EQ(TrackedRecord::live, 3);  // the caller still holds it
    EXPECT_EQ(got->Release(), 0);
    EXPECT_EQ(TrackedRecord::live, 2);
  }
  EXPECT_EQ(TrackedRecord::live, 1);
  EXPECT_EQ(kept->RefCount(), 1);
  kept->Release();
  EXPECT_EQ(TrackedRecord::live, 0);
}

// ---------------- CStringList: text form ----------------

TEST(CStringList, Split) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      {" a ,\"b,c\",\"d\"\"e\"", {"a", "b,c", "d\"e"}},
      {"a,,b", {"a", "", "b"}},
      {"", {}},
      {nullptr, {}},
      {"a,", {"a"}},
      {"  a  ,  b  ", {"a", "b"}},
      {"\r\n\ta,b\r\n", {"a", "b"}},            // control characters around the items
      {"a\tb", {"a", "b"}},                     // a control character ends an item
      {"\"a\" ,b", {"a", "b"}},                 // blanks behind a closing quote: no extra item
      {"\"a\"  ", {"a"}},
      {"\"a\" x,b", {"a", "x", "b"}},           // text behind a quoted item is its own item
      {"\"open", {"open"}},                     // no closing quote: to the end
      {"\"\",x", {"", "x"}},
      {"caf\xC3\xA9 au lait,\xE2\x82\xAC", {"caf\xC3\xA9 au lait", "\xE2\x82\xAC"}},  // high bytes are text
      {"x\"y,z", {"x\"y", "z"}},                // a quote inside an unquoted item stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    CStringList list;
    list.Add("stale");
    EXPECT_EQ(list.Split(c.text), static_cast<int32_t>(c.items.size()));
    EXPECT_EQ(Items(list), c.items);
  }
}

TEST(CStringList, CombineAndRoundTrip) {
  struct Case {
    std::vector<std::string> items;
    bool quoteWhenNeeded;
    const char* text;
    bool roundTrips;  // Split gives the items back
  };
  const Case cases[] = {
      {{"a", "b\"c", "x,y"}, true, "a,\"b\"\"c\",\"x,y\"", true},
      {{}, true, "\"\"", false},  // an empty list is two quotes...
      {{""}, true, "", false},    // ...one empty item the empty text
      {{"", ""}, true, ",", false},
      {{"a", "b"}, false, "\"a\",\"b\"", true},
      {{"two\nlines", "tab\there"}, true, "\"two\nlines\",\"tab\there\"", true},
      {{"caf\xC3\xA9", "x"}, true, "caf\xC3\xA9,x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CStringList list;
    list.SetQuoteWhenNeeded(c.quoteWhenNeeded);
    for (const std::string& s : c.items) list.Add(CString(s));
    const CString text = list.Combine();
    EXPECT_EQ(text.view(), c.text);
    if (c.roundTrips) {
      CStringList back;
      EXPECT_EQ(back.Split(text), static_cast<int32_t>(c.items.size()));
      EXPECT_EQ(Items(back), c.items);
    }
  }
}

TEST(CStringList, CombineHonoursQuoteAndSeparator) {
  CStringList list;
  list.SetQuoteChar('\'');
  list.SetSeparator(';');
  list.Add("a;b");
  list.Add("it's");
  list.Add("x,y");
  EXPECT_EQ(list.Combine().view(), "'a;b';'it''s';x,y");
  CStringList back;
  back.SetQuoteChar('\'');
  back.SetSeparator(';');
  EXPECT_EQ(back.Split(list.Combine()), 3);
  EXPECT_EQ(Items(back), Items(list));
}

TEST(CStringList, CombineSkipsEntriesNeverWritten) {
  CStringList list;
  list.SetAt(2, "c");  // entries 0 and 1 hold no string
  list.SetAt(0, "a");
  EXPECT_EQ(list.Combine().view(), "a,c");
}

// The reserve form: a reader that splits many lines into one list.
TEST(CStringList, SplitWithReserveOverwritesFromTheFrontAndKeepsTheTail) {
  CStringList list;
  int marker = 0;
  for (int i = 0; i < 25; ++i) list.Add(CString::Formatted("old%d", i), &marker);

  EXPECT_EQ(list.Split("x, \"y\" ,z", 20), 3);
  ASSERT_EQ(list.GetSize(), 25);
  EXPECT_EQ(Items(list, 3), (std::vector<std::string>{"x", "y", "z"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list.GetObjAt(i), nullptr);  // overwritten: object gone
  for (int i = 3; i < 25; ++i) {
    EXPECT_EQ(list.GetAt(i).view(), "old" + std::to_string(i));
    EXPECT_EQ(list.GetObjAt(i), &marker);
  }

  CStringList fresh;
  EXPECT_EQ(fresh.Split("p,q,r,s", 2), 4);  // more items than reserved: appended
  EXPECT_EQ(Items(fresh), (std::vector<std::string>{"p", "q", "r", "s"}));
  EXPECT_EQ(fresh.Split("t", 6), 1);
  EXPECT_EQ(fresh.GetSize(), 6);
  EXPECT_TRUE(fresh.GetAt(5).IsNull());  // grown, never written
  EXPECT_EQ(fresh.GetAt(1).view(), "q");
}

TEST(CStringList, SplitWithReserveReusesBuffersButNeverChangesACopy) {
  CStringList list;
  list.Split("alpha,bravo,charlie", 3);
  const char* buffer0 = list.GetAt(0).c_str();
  const CString held = list.GetAt(1);  // the caller keeps field 1

  list.Split("delta,echo,fox", 3);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"delta", "echo", "fox"}));
  EXPECT_EQ(list.GetAt(0).c_str(), buffer0);  // same length: written in place
  EXPECT_EQ(held.view(), "bravo");            // shared buffer: copied, not overwritten
  EXPECT_FALSE(held.SharesBufferWith(list.GetAt(1)));
}

// ---------------- CStringList: sorted lists ----------------

TEST(CStringList, DuplicatePolicies) {
  struct Case {
    int32_t policy;
    int32_t code;  // 0: no exception, Add answers the existing index
  };
  const Case cases[] = {{1, 0}, {2, 8}, {0, 16}, {5, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "policy " << c.policy);
    CStringList list(false, c.policy);
    list.Add("c");
    list.Add("abc");
    list.Add("B");
    ASSERT_EQ(Items(list), (std::vector<std::string>{"abc", "B", "c"}));
    if (c.code == 0) {
      EXPECT_EQ(list.Add("ABC"), 0);
      EXPECT_EQ(list.Add("b"), 1);
    } else {
      try {
        list.Add("Abc");
        ADD_FAILURE() << "no exception";
      } catch (const CNExcept& e) {
        EXPECT_EQ(e.code, c.code);
      }
    }
    EXPECT_EQ(Items(list), (std::vector<std::string>{"abc", "B", "c"}));  // nothing added
  }
}

TEST(CStringList, SortedOrderAndFind) {
  CStringList list(false, 1);
  int objects[5] = {};
  const char* words[] = {"delta", "Alpha", "charlie", "a_", "bravo"};
  for (int i = 0; i < 5; ++i) list.Add(words[i], &objects[i]);
  // ASCII folding to lower case: '_' sorts before the letters.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a_", "Alpha", "bravo", "charlie", "delta"}));
  EXPECT_EQ(list.GetObjAt(1), &objects[1]);  // objects move with their strings
  EXPECT_EQ(list.GetObjAt(4), &objects[0]);

  int32_t index = -1;
  EXPECT_TRUE(list.Find("CHARLIE", index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list.Find("c", index));
  EXPECT_EQ(index, 3);  // insertion point: first greater string
  EXPECT_FALSE(list.Find("zulu", index));
  EXPECT_EQ(index, 5);
  EXPECT_EQ(list.IndexOf("BRAVO"), 2);
  EXPECT_EQ(list.IndexOf("brav"), -1);

  CStringList unsorted;
  try {
    unsorted.Find("x", index);
    ADD_FAILURE() << "no exception";
  } catch (const CNExcept& e) {
    EXPECT_EQ(e.code, 2);
  }
}

// ---------------- CStringList: editing ----------------

TEST(CStringList, EditingKeepsStringsAndObjectsParallel) {
  int o[3] = {};
  CStringList list;
  list.Add("a", &o[0]);
  list.InsertAt(0, "first", &o[1]);
  list.SetAt(4, "far", &o[2]);  // beyond the count: grows
  ASSERT_EQ(list.GetSize(), 5);
  EXPECT_EQ(list.GetObjAt(0), &o[1]);
  EXPECT_EQ(list.GetObjAt(1), &o[0]);
  EXPECT_TRUE(list.GetAt(2).IsNull());
  EXPECT_EQ(list.GetObjAt(4), &o[2]);

  list.RemoveAt(0);
  EXPECT_EQ(list.GetAt(0).view(), "a");
  EXPECT_EQ(list.GetObjAt(0), &o[0]);

  list.Append(list);  // adding a list to itself doubles it
  EXPECT_EQ(list.GetSize(), 8);
  EXPECT_EQ(list.GetAt(4).view(), "a");
  EXPECT_EQ(list.GetObjAt(4), nullptr);

  list.SetCount(2);
  EXPECT_EQ(list.GetSize(), 2);
  EXPECT_EQ(list.GetObjAt(0), &o[0]);
  list.SetCount(3);
  EXPECT_EQ(list.GetObjAt(2), nullptr);
  EXPECT_TRUE(list.GetAt(2).IsNull());
  list.RemoveAll();
  EXPECT_EQ(list.GetSize(), 0);
  EXPECT_TRUE(list.GetAt(0).IsNull());
}

// ---------------- CHashList ----------------

TEST(CHashList, CaseRules) {
  struct Case {
    const char* name;
    bool caseSensitive;
    bool unsorted;
    int32_t policy;
    std::vector<std::pair<const char*, const char*>> adds;
    std::vector<std::string> keys;  // as stored, in order
    const char* lookup;
    const char* value;
  };
  const Case cases[] = {
      {"case-sensitive stores as given, finds any case", true, true, 0, {{"Key", "1"}}, {"Key"}, "KEY", "1"},
      {"not case-sensitive stores lower case", false, true, 0, {{"Key", "1"}}, {"key"}, "kEY", "1"},
      {"unsorted: equal keys pile up, first wins", true, true, 0, {{"k", "1"}, {"K", "2"}}, {"k", "K"}, "K", "1"},
      {"sorted, policy 1: value replaced", true, false, 1, {{"b", "1"}, {"a", "2"}, {"B", "3"}}, {"a", "b"}, "b", "3"},
      {"absent key: empty value", true, true, 0, {{"a", "1"}}, {"a"}, "b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CHashList map(c.caseSensitive, c.unsorted, c.policy);
    for (const auto& [k, v] : c.adds) map.Add(k, v);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < map.GetSize(); ++i) keys.emplace_back(map.GetKey(i).view());
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(map.GetValue(c.lookup).view(), c.value);
  }
}

TEST(CHashList, SortedKeysKeepTheirValues) {
  CHashList map(true, false, 0);
  EXPECT_EQ(map.Add("m", "1"), 0);
  EXPECT_EQ(map.Add("c", "2"), 0);
  EXPECT_EQ(map.Add("x", "3"), 2);
  EXPECT_EQ(map.GetValueAt(0).view(), "2");
  EXPECT_EQ(map.GetValueAt(1).view(), "1");
  try {
    map.Add("M", "4");
    ADD_FAILURE() << "no exception";
  } catch (const CNExcept& e) {
    EXPECT_EQ(e.code, 16);
  }
  EXPECT_EQ(map.GetSize(), 3);
  map.RemoveAt(0);
  EXPECT_EQ(map.GetValue("m").view(), "1");
  EXPECT_EQ(map.GetValue("c").view(), "");
}

TEST(CExHashList, SelectionFollowsItsEntry) {
  CExHashList map(true, false, 0);  // sorted: inserts move entries
  map.Add("b", "1");
  map.Add("d", "2");
  map.SetSelected(1, true);  // "d"
  map.SetSelected(7, true);  // outside: ignored
  map.Add("a", "0");         // "d" moves to index 2
  map.Add("c", "3");         // and to 3
  EXPECT_TRUE(map.GetSelected(3));
  EXPECT_FALSE(map.GetSelected(1));
  EXPECT_FALSE(map.GetSelected(7));
  EXPECT_EQ(map.GetNextSelectedIndex(), 3);
  EXPECT_EQ(map.GetNextSelectedIndex(3), -1);  // start at the last index
  map.SetSelected(0, true);
  EXPECT_EQ(map.GetNextSelectedIndex(), 0);
  EXPECT_EQ(map.GetNextSelectedIndex(0), 3);
  map.RemoveAt(1);
  EXPECT_EQ(map.GetNextSelectedIndex(0), 2);
  map.RemoveAll();
  EXPECT_EQ(map.GetNextSelectedIndex(), -1);
  EXPECT_EQ(map.GetNextSelectedIndex(INT32_MAX), -1);
}
