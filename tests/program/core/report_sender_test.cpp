// The mail settings of problem reports and the refusal of plain http.
#include "core/report_sender.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportSettings, UrlPortAndPlainHttp) {
  QStringList said;
  const auto log = [&](const QString& line) { said << line; };
  const QByteArray base = R"("port":"25","username":"u","password":"p","from":"f@x","to":["t@x"],"logs":[])";
  auto parsed = ParseReportMailSettings("{\"url\":\"mail.host\"," + base + "}", log);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->Url, "smtp://mail.host:25");
  EXPECT_FALSE(parsed->Screenshot);
  EXPECT_EQ(ParseReportMailSettings("{\"url\":\"SMTP://mail.host\"," + base + "}", log)->Url, "SMTP://mail.host:25");
  EXPECT_FALSE(ParseReportMailSettings("{\"url\":5," + base + "}", log).has_value());
  EXPECT_EQ(said.value(0), "Exception while parsing json field url: not a string");
  // The account never travels over plain http.
  TReportInput input;
  input.MetaUrl = "http://127.0.0.1:1/info.dat";
  input.Log = log;
  EXPECT_EQ(SendReport(input), -1);
  EXPECT_TRUE(said.contains("Failed to recieve sending info (-1)"));
}

}  // namespace
