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
  char* before = slot;
  {
    InOutText t(&slot);
    t.value() += "err";
  }
  EXPECT_NE(slot, before);  // the old copy was freed and replaced
  EXPECT_STREQ(slot, "err");
  std::free(slot);
}
