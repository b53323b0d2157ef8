/*
 * Tests CAppLog through a TestLogFolder fixture: the line format, the folder used as a plain
 * prefix, the level and folder gates, recreation after deletion, and whole lines under concurrent
 * writers.
 */
#include "core/applog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "log_folder.h"

using namespace cloud;

TEST(AppLog, LineFormatAndPath) {
  TestLogFolder logs;
  CAppLog::Write("wx.log", "first");
  CAppLog::Write("wx.log", "second");
  const std::string text = logs.Read("wx.log");
  // regex_match needs the whole file to be exactly two lines, each a millisecond timestamp, a
  // bracketed thread id, the message and CRLF.
  const std::regex line(
      R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[tid=\d+\] first\r\n)"
      R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[tid=\d+\] second\r\n)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;

  // The folder is a plain prefix: no separator is added.
  const std::string noSlash = logs.Path().substr(0, logs.Path().size() - 1);
  CAppLog::SetLogFolder(noSlash.c_str());
  CAppLog::Write("x.log", "m");
  EXPECT_TRUE(std::filesystem::exists(noSlash + "x.log"));
  std::filesystem::remove(noSlash + "x.log");
}

TEST(AppLog, LevelAndFolderGateWriting) {
  TestLogFolder logs;
  // Level 1 writes nothing; level 2 writes.
  CAppLog::SetLevel(1);
  CAppLog::Write("a.log", "dropped");
  EXPECT_FALSE(std::filesystem::exists(logs.Path() + "a.log"));
  CAppLog::SetLevel(2);
  // An empty folder also stops writing, even at level 2.
  CAppLog::SetLogFolder("");
  CAppLog::Write("a.log", "dropped");
  EXPECT_FALSE(std::filesystem::exists(logs.Path() + "a.log"));
  CAppLog::SetLogFolder(logs.Path().c_str());
  CAppLog::Write("a.log", "kept");
  EXPECT_NE(logs.Read("a.log").find("kept"), std::string::npos);
}

TEST(AppLog, DeletedFileIsRecreated) {
  TestLogFolder logs;
  CAppLog::Write("r.log", "one");
  // The file is gone between writes; the next write must create it without the old line.
  std::filesystem::remove(logs.Path() + "r.log");
  CAppLog::Write("r.log", "two");
  const std::string text = logs.Read("r.log");
  EXPECT_EQ(text.find("one"), std::string::npos);
  EXPECT_NE(text.find("two"), std::string::npos);
}

TEST(AppLog, ThreadsNeverInterleaveWithinALine) {
  TestLogFolder logs;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) CAppLog::Write("m.log", CString::Formatted("thread %d line %d", t, i));
    });
  for (auto& th : threads) th.join();
  const std::string text = logs.Read("m.log");
  // Four threads of 50 lines give 200; a line broken by another thread's text would not match,
  // lowering the count.
  const std::regex line(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[tid=\d+\] thread \d line \d+\r\n)");
  int lines = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) ++lines;
  EXPECT_EQ(lines, 200);
}
