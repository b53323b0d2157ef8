// The flight-exchange wrappers and the cloud search and share-configuration
// members against the real library: a refused XContest claim served by a
// loopback server hands its form back through owning control wrappers, the
// value lists, and the failures that need no service.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "binding/cloud_client.h"
#include "binding/exchange.h"
#include "binding/json_arrays.h"
#include "binding/json_records.h"
#include "binding/streams.h"
#include "loopback_http_server.h"

namespace {

// The library's service settings file, pointed at by the environment while
// this lives: every service at a closed port, the exchanges as given.
class TServiceSettings {
 public:
  explicit TServiceSettings(const std::string& exchanges = "") {
    FPath = FDir.filePath(QStringLiteral("services.xml"));
    QFile file(FPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string closed = "https://127.0.0.1:1";
    file.write(("<?xml version=\"1.0\"?><cloud><services><account>" + closed + "/acct</account><flights>" + closed +
                "/fl</flights><xcontest_key>k-1</xcontest_key><xcontest_secret>s-2</xcontest_secret>" + exchanges +
                "</services></cloud>")
                   .c_str());
    file.close();
    ::setenv("VOLANTIS_CLOUD_CONFIG", FPath.toUtf8().constData(), 1);
  }
  ~TServiceSettings() { ::unsetenv("VOLANTIS_CLOUD_CONFIG"); }

 private:
  QTemporaryDir FDir;
  QString FPath;
};

std::unique_ptr<TCStreamMemory> StreamWith(const QByteArray& bytes) {
  auto stream = std::make_unique<TCStreamMemory>();
  stream->SetContentPtr(bytes.constData(), static_cast<int32_t>(bytes.size()));
  return stream;
}

QByteArray Content(const TCStreamBase& stream) {
  int32_t size = 0;
  const void* data = stream.GetContentPtr(size);
  return QByteArray(static_cast<const char*>(data), size);
}

const char kClaimForm[] =
    R"({"success":false,"form":{"controls":{)"
    R"("flight[glider]":{"label":"Glider","name":"glider","type":"type_choose_one",)"
    R"("options":[{"text":"LS8","value":"11","selected":false},{"text":"LS4","value":"12","selected":true},)"
    R"({"text":"ASG","value":"13"}]},)"
    R"("flight[date]":{"label":"Date","name":"date","type":"TYPE_TEXT","messages":[{"label":"Date missing"}]}}}})";

}  // namespace

// The claim is refused with a form of two fields: each control comes out as
// an owning wrapper with its fields and borrowed choices; freeing those
// wrappers leaves the form's controls in place.
TEST(ExchangeWrappers, ARefusedClaimHandsItsFormBackThroughOwningControls) {
  loopback::LoopbackHttpServer server;
  server.SetHandler([](const loopback::HttpRequest& r) {
    if (r.path.find("/api/gate/ticket/") != std::string::npos)
      return loopback::HttpResponse::Status(200, R"({"ticket":"T-1"})");
    if (r.body.find("login[username]") != std::string::npos)
      return loopback::HttpResponse::Status(200, R"({"success":true,"authTicket":"A-1"})");
    return loopback::HttpResponse::Status(200, kClaimForm);
  });
  std::string address = server.Url("");
  if (!address.empty() && address.back() == '/') address.pop_back();
  TServiceSettings settings("<xcontest>" + address + "</xcontest>");

  TCHashList fields;
  fields.Add(QStringLiteral("login[username]"), QStringLiteral("ada"));
  fields.Add(QStringLiteral("login[password]"), QStringLiteral("Pilot-Pass-9Wq"));
  fields.Add(QStringLiteral("flight[glider]"), QStringLiteral("LS4"));
  const auto flight = StreamWith("AXXX001\r\nHFDTE120726\r\nB1200004700000N00800000EA0010000100\r\n");
  TCExControls form;
  EXPECT_FALSE(TCExchange::UploadToXContest(&fields, flight.get(), &form));
  EXPECT_EQ(server.RequestCount(), 3u);
  EXPECT_EQ(fields.GetSize(), 1) << "signed in: the sign-in fields are gone";
  ASSERT_EQ(form.GetSize(), 2);

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::unique_ptr<TCExControl> glider = form.GetControl(0);
    std::unique_ptr<TCExControl> date = form.GetControl(1);
    ASSERT_TRUE(glider && date);
    EXPECT_TRUE(glider->OwnCObjPtr());
    EXPECT_EQ(glider->GetName(), "flight[glider]");
    EXPECT_EQ(glider->Get_Label(), "Glider");
    EXPECT_EQ(glider->GetNameId(), "glider");
    EXPECT_EQ(glider->Get_Type(), 2);
    EXPECT_EQ(glider->GetCode(), 1);
    std::unique_ptr<TCExHashList> choices = glider->GetOptions();
    ASSERT_TRUE(choices);
    EXPECT_FALSE(choices->OwnCObjPtr());
    ASSERT_EQ(choices->GetSize(), 3);
    EXPECT_EQ(choices->GetKey(1), "LS4");
    EXPECT_EQ(choices->GetValue(1), "12");
    EXPECT_EQ(choices->GetValue(QStringLiteral("ASG")), "13");
    EXPECT_FALSE(choices->GetSelected(0));
    EXPECT_TRUE(choices->GetSelected(1));
    EXPECT_FALSE(choices->GetSelected(7));
    EXPECT_EQ(choices->GetNextSelectedIndex(), 1);
    EXPECT_EQ(date->Get_Type(), 0);
    EXPECT_EQ(date->GetErrors(), "Date missing");
    std::unique_ptr<TCExHashList> none = date->GetOptions();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetNextSelectedIndex(), -1);
  }
  EXPECT_EQ(form.GetSize(), 2);
  EXPECT_FALSE(form.GetControl(2));
  EXPECT_FALSE(form.GetControl(-1));
}

TEST(ExchangeWrappers, NilFormsSendNothing) {
  loopback::LoopbackHttpServer server;
  std::string address = server.Url("");
  if (!address.empty() && address.back() == '/') address.pop_back();
  TServiceSettings settings("<xcontest>" + address + "</xcontest><xcglobe>" + address + "</xcglobe><dhvxc>" +
                            address + "</dhvxc><olc>" + address + "</olc>");
  TCHashList fields;
  TCExControls form;
  const auto flight = StreamWith("AXXX001\r\n");
  using Upload = bool (*)(const TCHashList*, const TCStreamBase*, const TCExControls*);
  for (const Upload upload : {&TCExchange::UploadToXCGlobe, &TCExchange::UploadToXContest, &TCExchange::UploadToOLC,
                              &TCExchange::UploadToDHVXC}) {
    EXPECT_FALSE(upload(&fields, flight.get(), nullptr));
    EXPECT_FALSE(upload(nullptr, flight.get(), &form));
  }
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_EQ(form.GetSize(), 0);

  // A closed flight is refused by XC Globe before anything is sent.
  EXPECT_FALSE(TCExchange::UploadToXCGlobe(&fields, nullptr, &form));
  ASSERT_EQ(form.GetSize(), 1);
  EXPECT_EQ(form.GetControl(0)->GetErrors(), "Stream error");
  EXPECT_EQ(form.GetControl(0)->GetCode(), -3);
  EXPECT_EQ(server.RequestCount(), 0u);

  TCExchange facade;  // an empty object the uploads do not need
  EXPECT_TRUE(facade.OwnCObjPtr());
}

TEST(ExchangeWrappers, ControlsAndValueLists) {
  TCExControl control;
  EXPECT_EQ(control.Get_Type(), 6);
  EXPECT_EQ(control.GetName(), "");
  control.Set_Label(QStringLiteral("Höhe"));
  control.Set_Type(5);
  control.SetCode(-9);
  EXPECT_EQ(control.Get_Label(), QStringLiteral("Höhe"));
  EXPECT_EQ(control.Get_Type(), 5);
  EXPECT_EQ(control.GetCode(), -9);
  EXPECT_EQ(control.GetOptions()->GetSize(), 0);

  TCEHLConsts consts;
  consts.Init(1);
  ASSERT_GT(consts.GetSize(), 4);
  EXPECT_EQ(consts.GetValue(4), "16");
  EXPECT_EQ(consts.GetKey(4), "LFT 3");
  const int32_t size = consts.GetSize();
  consts.Init(1);
  EXPECT_EQ(consts.GetSize(), size) << "filled anew, not doubled";
  consts.Init(5);
  EXPECT_EQ(consts.GetValue(QStringLiteral("Glider")), "G");
  consts.Init(7);
  EXPECT_EQ(consts.GetSize(), 0);
}

TEST(ExchangeWrappers, TheOlcClaimAddressHasItsThreePlaces) {
  const QString format = OlcClaimUrlFormat();
  EXPECT_TRUE(format.startsWith(QStringLiteral("https://"))) << format.toStdString();
  EXPECT_TRUE(format.endsWith(QStringLiteral(
      "/olc-3.0/secure/preupload.html?nextPage=smartClaim&loginName=%s&uploadClientDate=%s&flightType=%s")))
      << format.toStdString();
}

// A search that fails comes back nil with its reason; so does every request
// for share configurations, whose service is retired.
TEST(CloudWrappers, FailedSearchesAndShareConfigsGiveNilWithTheirReason) {
  TServiceSettings settings;
  TCCloud cloud(true, QStringLiteral("tests"), nullptr);
  TCJAccount account;
  TCJsonFacetArray facets;
  int32_t code = 77;
  QString errors = QStringLiteral("before");
  EXPECT_FALSE(cloud.GetFlights(nullptr, 1, QString(), &facets, code, errors));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors, "Unable to search for assets");

  code = 77;
  errors = QStringLiteral("before");
  EXPECT_FALSE(cloud.GetFlights(&account, 2, QStringLiteral("a-b"), nullptr, code, errors));
  EXPECT_NE(code, 77);
  EXPECT_FALSE(errors.isEmpty());
  EXPECT_NE(errors, "before");

  code = 77;
  EXPECT_FALSE(cloud.GetShareConfigs(&account, code, errors));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors, "Legacy share-config endpoint (Ridgepost cloud) retired");
  EXPECT_FALSE(cloud.GetShareConfigs(nullptr, code, errors));
  EXPECT_EQ(errors, "Unable to read share configs");
}

// Share configurations saved by the library load back; the loaded array is
// new, handed out borrowed, and taken over by its reader.
TEST(CloudWrappers, ShareConfigurationsLoadAndSaveThroughStreams) {
  TCCloud cloud(true, QStringLiteral("tests"), nullptr);
  const auto saved = StreamWith(
      R"([{"plugin":"olc","version":3,"version_api":2,"name":"Club"},{"plugin":"xcontest","version":1,"version_api":1}])");
  std::unique_ptr<TCJsonConfigArray> configs = cloud.LoadShareConfigs(saved.get());
  ASSERT_TRUE(configs);
  EXPECT_FALSE(configs->OwnCObjPtr());
  EXPECT_TRUE(configs->SetOwnCObjPtr(true));
  ASSERT_EQ(configs->GetSize(), 2);
  EXPECT_EQ(configs->GetShareConfig(0)->GetPlugin(), "olc");
  EXPECT_EQ(configs->GetShareConfig(0)->GetVersion(), 3);

  TCStreamMemory written;
  ASSERT_TRUE(cloud.SaveShareConfig(configs.get(), &written));
  const QByteArray text = Content(written);
  EXPECT_TRUE(text.contains("\"plugin\": \"xcontest\"")) << text.constData();
  const auto again = StreamWith(text);
  std::unique_ptr<TCJsonConfigArray> reloaded = cloud.LoadShareConfigs(again.get());
  ASSERT_TRUE(reloaded);
  reloaded->SetOwnCObjPtr(true);
  EXPECT_EQ(reloaded->GetSize(), 2);
  EXPECT_EQ(reloaded->GetShareConfig(0)->GetName(), "Club");
  EXPECT_EQ(reloaded->GetShareConfig(1)->GetVersionApi(), 1);

  const auto garbage = StreamWith("not json");
  EXPECT_FALSE(cloud.LoadShareConfigs(garbage.get()));
  EXPECT_FALSE(cloud.SaveShareConfig(nullptr, &written));
}
