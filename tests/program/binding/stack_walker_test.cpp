// Call stacks through the library, as the crash handler takes them.
#include <gtest/gtest.h>
#include <signal.h>

#include "binding/stack_walker.h"

namespace {

QString gCrashStack;

void CaptureOnSignal(int, siginfo_t*, void* context) {
  TStackWalker walker;
  QString symbols;
  walker.GetCallstack(symbols, nullptr, context, gCrashStack);
}

}  // namespace

TEST(StackBinding, TheCallstackNamesTheCallingTest) {
  TStackWalker walker;
  QString pdbLocation = QStringLiteral("/opt/volantis/symbols");
  QString stack = QStringLiteral("overwritten");
  ASSERT_TRUE(walker.GetCallstack(pdbLocation, nullptr, nullptr, stack));
  EXPECT_EQ(pdbLocation, QStringLiteral("/opt/volantis/symbols")) << "in/out texts come back in order";
  EXPECT_TRUE(stack.startsWith(QLatin1String("#00 "))) << stack.toStdString();
  EXPECT_TRUE(stack.contains(QLatin1String("StackBinding_TheCallstackNamesTheCallingTest_Test::TestBody")))
      << stack.toStdString();
  EXPECT_TRUE(stack.contains(QLatin1String("TStackWalker::GetCallstack"))) << stack.toStdString();
}

TEST(StackBinding, TheCrashTestEndsInsideTheLibrary) {
  TStackWalker walker;
  EXPECT_EQ(walker.DummyAccessViolation(-1), 1);  // no crash asked for

  // With a handler that returns, the raised violation comes back as 0 and
  // the handler's stack shows the library's frames under ours.
  struct sigaction handler {}, previous{};
  handler.sa_sigaction = CaptureOnSignal;
  handler.sa_flags = SA_SIGINFO;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGSEGV, &handler, &previous), 0);
  gCrashStack.clear();
  const int32_t result = walker.DummyAccessViolation(5);
  sigaction(SIGSEGV, &previous, nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(gCrashStack.contains(QLatin1String("libcloud.so"))) << gCrashStack.toStdString();
  EXPECT_TRUE(gCrashStack.contains(QLatin1String("StackBinding_TheCrashTestEndsInsideTheLibrary_Test::TestBody")))
      << gCrashStack.toStdString();
}
