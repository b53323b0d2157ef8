#include <gtest/gtest.h>

#include "core/export_util.h"
#include "log_folder.h"

using namespace cloud;

TEST(ExportGuard, RefusesNullAndLowAddresses) {
  TestLogFolder logs;
  int object = 0;
  EXPECT_FALSE(GuardObjectArg("Host_CCloud_Login", nullptr));
  EXPECT_FALSE(GuardObjectArg("Host_CWxContainer_SetNow", reinterpret_cast<void*>(0x1234)));
  EXPECT_FALSE(GuardObjectArg("Host_CWxContainer_SetNow", reinterpret_cast<void*>(0xFFFF)));
  EXPECT_TRUE(GuardObjectArg("Host_CCloud_Login", reinterpret_cast<void*>(0x10000)));
  EXPECT_TRUE(GuardObjectArg("Host_CCloud_Login", &object));
  const std::string log = logs.Read("orphan.log");
  EXPECT_NE(log.find("] Host_CCloud_Login: arg1 rejected (NULL or low addr)\r\n"), std::string::npos);
  EXPECT_NE(log.find("] Host_CWxContainer_SetNow: arg1 rejected (NULL or low addr)\r\n"), std::string::npos);
  size_t lines = 0;
  for (char c : log) lines += c == '\n';
  EXPECT_EQ(lines, 3u);
}

TEST(ExportText, InOutTextIsAlwaysReplaced) {
  char* slot = nullptr;  // a null text reads as ""
  {
    InOutText t(&slot);
    EXPECT_TRUE(t.value().IsEmpty());
  }
  ASSERT_NE(slot, nullptr);
  EXPECT_STREQ(slot, "");
  {
    InOutText t(&slot);
    EXPECT_TRUE(t.value().IsEmpty());  // read on entry
    t.value() += "err";
  }
  // The old copy was freed (the leak checker of the sanitizer build holds
  // that) and the slot holds a heap copy of the final value.
  ASSERT_NE(slot, nullptr);
  EXPECT_STREQ(slot, "err");
  {
    InOutText t(&slot);
    EXPECT_STREQ(t.value().c_str(), "err");
  }
  EXPECT_STREQ(slot, "err");  // unchanged values come back too
  std::free(slot);
}
