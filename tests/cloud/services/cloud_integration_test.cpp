// The account's access record of a weather integration, read back while a
// link waits for its verification.
#include <gtest/gtest.h>

#include "cloud_test_util.h"
#include "services/cloud_records.h"

using namespace cloud;
using namespace service_test;

namespace {

struct IntegrationFixture : CloudFixture {
  int32_t code = -7;
  CString errors;
  CJTopMeteoQuery* query = new CJTopMeteoQuery();
  void TearDown() override {
    query->Release();
    CloudFixture::TearDown();
  }
};

TEST_F(IntegrationFixture, TheRecordComesWithRegionsAndPasswords) {
  ASSERT_TRUE(SignIn());
  Route("GET /acct/v1/accounts/me/integrations/topmeteo?v=1", [](const HttpRequest& r) {
    if (r.Header("Authorization") != "Bearer tok-1") return Json(401, "{}");
    return Hal(200, R"({"username":"ann","status":0,"userRegions":["eu_all","WA",7],)"
                    R"("passwords":{"eu_all-tod":"abc","x":1},"rootUri":"https://products.example/",)"
                    R"("lastUpdated":"2024-06-01T12:00:00Z","lastError":""})");
  });
  ASSERT_TRUE(cloud->GetIntegration(CString("topmeteo"), query, code, errors));
  EXPECT_EQ(code, 200);
  EXPECT_EQ(query->Status, 0);
  EXPECT_EQ(query->Username, "ann");
  ASSERT_EQ(query->UserRegions.GetSize(), 2);
  EXPECT_EQ(query->UserRegions.GetAt(1), "WA");
  ASSERT_EQ(query->Passwords.GetSize(), 1);
  EXPECT_EQ(query->Passwords.GetValue(CString("eu_all-tod")), "abc");
  EXPECT_EQ(query->RootUri, "https://products.example/");
  EXPECT_GT(query->LastUpdated, 45000.0);
}

TEST_F(IntegrationFixture, ARecordWithoutStatusOrAnOddProviderFails) {
  ASSERT_TRUE(SignIn());
  Route("GET /acct/v1/accounts/me/integrations/skysight?v=1",
        [](const HttpRequest&) { return Hal(200, R"({"username":"ann"})"); });
  EXPECT_FALSE(cloud->GetIntegration(CString("skysight"), query, code, errors));
  EXPECT_FALSE(cloud->GetIntegration(CString("../me"), query, code, errors));
  EXPECT_EQ(Count("GET /acct/v1/accounts/me/integrations/skysight?v=1"), 1u);
}

}  // namespace
