// The container exports as the program sees them: through the C header only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cloud/cloud.h"

namespace {

// Copies a text result and frees it the way the program must.
std::string Take(char* text) {
  EXPECT_NE(text, nullptr);
  std::string copy = text ? text : "";
  Host_NStr_Free(text);
  return copy;
}

}  // namespace

TEST(StringListExports, SplitCombineAndRemoveAll) {
  HostObj list = Host_new_CStringList();
  ASSERT_NE(list, nullptr);
  Host_CStringList_Add(list, "stale");
  EXPECT_EQ(Host_CStringList_Split(list, " a ,\"b,c\" ,\"d\"\"e\""), 3);  // replaces, never appends
  ASSERT_EQ(Host_CStringList_GetSize(list), 3);
  EXPECT_EQ(Take(Host_CStringList_GetAt(list, 0)), "a");
  EXPECT_EQ(Take(Host_CStringList_GetAt(list, 1)), "b,c");
  EXPECT_EQ(Take(Host_CStringList_GetAt(list, 2)), "d\"e");
  EXPECT_EQ(Take(Host_CStringList_GetAt(list, 3)), "");  // outside the list: empty, no crash
  EXPECT_EQ(Take(Host_CStringList_Combine(list)), "a,\"b,c\",\"d\"\"e\"");

  EXPECT_EQ(Host_CStringList_Add(list, nullptr), 3);  // null text is the empty string
  Host_CStringList_RemoveAll(list);
  EXPECT_EQ(Host_CStringList_GetSize(list), 0);
  EXPECT_EQ(Take(Host_CStringList_Combine(list)), "\"\"");
  Host_delete_CStringList(list);
}

TEST(StringListExports, ReleaseObjDropsThePointersAndKeepsTheStrings) {
  HostObj list = Host_new_CStringList();
  Host_CStringList_Add(list, "plain");
  int onStack = 7;  // pointers of any kind: the list frees none of them
  void* onHeap = std::malloc(16);
  ASSERT_EQ(Host_CStringList_AddWithObj(list, "one", &onStack), 1);
  ASSERT_EQ(Host_CStringList_AddWithObj(list, "two", onHeap), 2);
  EXPECT_EQ(Host_CStringList_GetObjAt(list, 1), &onStack);

  Host_CStringList_ReleaseObj(list);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Host_CStringList_GetObjAt(list, i), nullptr);
  EXPECT_EQ(onStack, 7);
  std::free(onHeap);  // still the caller's (the sanitizer build reports a double free otherwise)
  EXPECT_EQ(Host_CStringList_GetSize(list), 3);
  Host_CStringList_ReleaseObj(list);  // nothing stored now: changes nothing
  EXPECT_EQ(Take(Host_CStringList_GetAt(list, 2)), "two");
  Host_delete_CStringList(list);
}

TEST(HashListExports, KeysAndValues) {
  HostObj map = Host_new_CHashList();
  EXPECT_EQ(Host_CHashList_Add(map, "Key", "1"), 0);
  EXPECT_EQ(Host_CHashList_Add(map, "other", "2"), 1);
  EXPECT_EQ(Take(Host_CHashList_GetValue__SWIG_0(map, "KEY")), "1");  // found in any case
  EXPECT_EQ(Take(Host_CHashList_GetKey(map, 0)), "Key");               // stored as given
  EXPECT_EQ(Take(Host_CHashList_GetValue__SWIG_1(map, 1)), "2");
  EXPECT_EQ(Take(Host_CHashList_GetValue__SWIG_0(map, "absent")), "");
  EXPECT_EQ(Host_CHashList_Upcast(map), map);

  EXPECT_EQ(Host_CNBase_AddRef(map), 2);
  Host_delete_CHashList(map);  // drops one reference only
  EXPECT_EQ(Host_CHashList_GetSize(map), 2);
  Host_CHashList_RemoveAll(map);
  EXPECT_EQ(Host_CHashList_GetSize(map), 0);
  Host_delete_CHashList(map);
}

TEST(ExHashListExports, Selection) {
  HostObj map = Host_new_CExHashList();
  HostObj base = Host_CExHashList_Upcast(map);
  for (const char* key : {"a", "b", "c"}) Host_CHashList_Add(base, key, key);
  EXPECT_EQ(Host_CExHashList_GetNextSelectedIndex__SWIG_1(map), -1);
  Host_CExHashList_SetSelected(map, 1, 1);
  Host_CExHashList_SetSelected(map, 2, 7);  // any non-zero byte is true
  EXPECT_EQ(Host_CExHashList_GetSelected(map, 2), 1);
  EXPECT_EQ(Host_CExHashList_GetSelected(map, 0), 0);
  EXPECT_EQ(Host_CExHashList_GetNextSelectedIndex__SWIG_1(map), 1);
  EXPECT_EQ(Host_CExHashList_GetNextSelectedIndex__SWIG_0(map, 1), 2);
  EXPECT_EQ(Host_CExHashList_GetNextSelectedIndex__SWIG_0(map, 2), -1);  // start at the last index
  Host_CExHashList_SetSelected(map, 2, 0);
  EXPECT_EQ(Host_CExHashList_GetNextSelectedIndex__SWIG_0(map, 1), -1);
  Host_delete_CExHashList(map);
}

TEST(VoidArrayExports, CreateAndDelete) {
  HostObj array = Host_new_CVoidArray();
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(Host_CVoidArray_GetSize(array), 0);
  Host_delete_CVoidArray(array);
  Host_delete_CVoidArray(nullptr);
}

TEST(ContainerExports, NullObjectGivesFailureResults) {
  EXPECT_EQ(Host_CStringList_GetSize(nullptr), 0);
  EXPECT_EQ(Host_CStringList_Add(nullptr, "x"), -1);
  EXPECT_EQ(Take(Host_CStringList_GetAt(nullptr, 0)), "");
  EXPECT_EQ(Host_CHashList_Add(nullptr, "k", "v"), -1);
  EXPECT_EQ(Take(Host_CHashList_GetValue__SWIG_0(nullptr, "k")), "");
  EXPECT_EQ(Host_CExHashList_GetSelected(nullptr, 0), 0);
  Host_delete_CStringList(nullptr);
  Host_delete_CHashList(nullptr);
}
