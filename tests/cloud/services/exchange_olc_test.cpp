// The OLC pre-upload: its description document, the package, the signed
// form as the service sees it, and what a failed file step does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/applog.h"
#include "exchange_test_util.h"
#include "log_folder.h"
#include "services/exchange.h"

#define WRITE_FAULTS_SCOPE_ONLY
#include "write_faults.h"

using namespace cloud;
using namespace service_test;

namespace {

std::string SlurpFile(const std::filesystem::path& path) { return service_test::Slurp(path.string()); }

// The entry names of a zip file in their order, as the zip tool lists them.
std::string ZipEntries(const std::string& zip) {
  FILE* pipe = popen(("unzip -Z1 '" + zip + "'").c_str(), "r");
  if (!pipe) return "no unzip";
  std::string names;
  char line[512];
  while (fgets(line, sizeof line, pipe)) names += line;
  pclose(pipe);
  return names;
}

std::string Unzipped(const std::string& zip, const std::string& entry) {
  FILE* pipe = popen(("unzip -p '" + zip + "' '" + entry + "'").c_str(), "r");
  if (!pipe) return {};
  std::string bytes;
  char block[4096];
  size_t n;
  while ((n = fread(block, 1, sizeof block, pipe)) > 0) bytes.append(block, n);
  pclose(pipe);
  return bytes;
}

struct OlcFixture : ExchangeFixture {
  OlcFixture() : ExchangeFixture("olc", false) {}

  std::filesystem::path dir;
  std::string igcText = "AXXX001\r\nHFDTE120726\r\nHFPLTPILOTINCHARGE:Ada Glide\r\n"
                        "B1200004700000N00800000EA0010000100\r\n";

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("volantis-olc-" + std::to_string(::getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "D:2026-07-12 Kirchberg.igc", std::ios::binary) << igcText;
    Server().SetHandler([](const HttpRequest&) { return HttpResponse::Status(200, "Thank you"); });
    Field("form_login_pilot", "ada_glide");
    Field("flight_type", "G");
    Field("upload_software_version", "7.44");
    Field("igc_path", (dir / "D:2026-07-12 Kirchberg.igc").string());
    Field("xml_path", (dir / "pre.xml").string());
    Field("zip_path", (dir / "package.zip").string());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    ExchangeFixture::TearDown();
  }
  bool Upload() { return CExchange::UploadToOLC(fields, result); }
  // The client date of the document written last.
  std::string ClientDate() const {
    const std::string xml = SlurpFile(dir / "pre.xml");
    const size_t a = xml.find("<uploadClientDate>") + 18;
    return xml.substr(a, xml.find('<', a) - a);
  }
};

}  // namespace

TEST(OlcDocument, TheDescriptionByteForByte) {
  const auto path = std::filesystem::temp_directory_path() / ("volantis-olc-doc-" + std::to_string(::getpid()) + ".xml");
  ASSERT_TRUE(WriteOlcPreUploadXml(CString(path.string()), CString("2026-07-12.igc"), CString("ada_glide"),
                                   CString("G"), CString("7.44"), CString("2026-07-12T18:04:05Z"),
                                   CString("https://olc.example:8443")));
  EXPECT_EQ(SlurpFile(path),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<olcFlightPreUpload xmlns=\"http://olc.example:8443/olcFlightPreUpload.xsd\" "
            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
            "    <flight xmlns=\"\">\n"
            "        <pilot>\n"
            "            <firstName/>\n"
            "            <sirName/>\n"
            "            <loginName>ada_glide</loginName>\n"
            "        </pilot>\n"
            "        <igcFileName>/2026-07-12.igc</igcFileName>\n"
            "        <flightType>G</flightType>\n"
            "        <xsdRevision>2.1.4</xsdRevision>\n"
            "        <flightFormDefaults/>\n"
            "        <uploadSoftware>volantis</uploadSoftware>\n"
            "        <uploadSoftwareVersion>7.44</uploadSoftwareVersion>\n"
            "        <uploadClientDate>2026-07-12T18:04:05Z</uploadClientDate>\n"
            "    </flight>\n"
            "</olcFlightPreUpload>\n");
  std::filesystem::remove(path);
  EXPECT_EQ(OlcSignature(CString("a.igc"), CString("2026-07-12T18:04:05Z"), CString("Olc-Key7")),
            Sha1Hex(CString("/a.igc2026-07-12T18:04:05ZvolantisOlc-Key7")));
}

TEST_F(OlcFixture, ThePackageIsSignedAndPosted) {
  ASSERT_TRUE(Upload());
  ASSERT_EQ(result->GetSize(), 1);
  const std::string date = ClientDate();
  EXPECT_EQ(Control(0)->Name, date.c_str());
  EXPECT_EQ(date.size(), 20u);

  const std::string zip = (dir / "package.zip").string();
  EXPECT_EQ(ZipEntries(zip), "2026-07-12 Kirchberg.igc\npre.xml\n");
  EXPECT_EQ(Unzipped(zip, "2026-07-12 Kirchberg.igc"), igcText);
  const std::string xml = SlurpFile(dir / "pre.xml");
  EXPECT_EQ(Unzipped(zip, "pre.xml"), xml);
  EXPECT_NE(xml.find("<igcFileName>/2026-07-12 Kirchberg.igc</igcFileName>"), std::string::npos);
  EXPECT_NE(xml.find("<loginName>ada_glide</loginName>"), std::string::npos);

  const HttpRequest post = Server().Requests().back();
  EXPECT_EQ(post.path, Path("/olc-3.0/secure/preUpload.html"));
  const std::vector<FormPart> parts = FormParts(post);
  EXPECT_EQ(PartNames(parts), "loginPilot;key;zipFile;");
  EXPECT_EQ(FindPart(parts, "loginPilot")->content, "ada_glide");
  EXPECT_EQ(FindPart(parts, "key")->content,
            Sha1Hex(CString("/2026-07-12 Kirchberg.igc" + date + "volantis" + kTestOlcKey)).c_str());
  const FormPart* file = FindPart(parts, "zipFile");
  EXPECT_EQ(file->fileName, "package.zip");
  EXPECT_EQ(file->contentType, "TYPE_FILE");
  EXPECT_EQ(file->content, SlurpFile(dir / "package.zip"));
  // The files stay for the host.
  EXPECT_TRUE(std::filesystem::exists(dir / "pre.xml"));
}

TEST_F(OlcFixture, OnlyTwoHundredIsSuccess) {
  Server().SetHandler([](const HttpRequest&) { return HttpResponse::Status(201, "Created, but not claimed"); });
  fields->RemoveAt(0);  // an absent login is an empty one
  EXPECT_FALSE(Upload());
  ASSERT_EQ(result->GetSize(), 1);
  EXPECT_EQ(Control(0)->Errors, "Created, but not claimed");
  EXPECT_EQ(Control(0)->Code, 201);
  const std::vector<FormPart> parts = FormParts(Server().Requests().back());
  EXPECT_EQ(FindPart(parts, "loginPilot")->content, "");
  EXPECT_NE(SlurpFile(dir / "pre.xml").find("<loginName/>"), std::string::npos);

  Server().SetHandler([](const HttpRequest&) { return HttpResponse::Status(500, "down"); });
  result->RemoveAll();
  EXPECT_FALSE(Upload());
  EXPECT_EQ(Control(0)->Code, 500);
  EXPECT_EQ(Control(0)->Errors, "down");
}

TEST_F(OlcFixture, AFailedFileStepPostsNothing) {
  // The flight file is missing.
  std::filesystem::remove(dir / "D:2026-07-12 Kirchberg.igc");
  EXPECT_FALSE(Upload());
  ASSERT_EQ(result->GetSize(), 1);
  EXPECT_EQ(Control(0)->Errors, ("Error reading file " + (dir / "D:2026-07-12 Kirchberg.igc").string()).c_str());
  EXPECT_EQ(Control(0)->Code, 0);

  // The disk is full.
  std::ofstream(dir / "D:2026-07-12 Kirchberg.igc", std::ios::binary) << igcText;
  result->RemoveAll();
  {
    write_faults::TScope full(write_faults::TFault::DiskFull, dir.string());
    EXPECT_FALSE(Upload());
  }
  EXPECT_EQ(Control(0)->Errors, ("Error writing file " + (dir / "pre.xml").string()).c_str());
  EXPECT_EQ(Control(0)->Code, 0);

  // A folder that cannot take the package.
  fields->RemoveAll();
  Field("igc_path", (dir / "D:2026-07-12 Kirchberg.igc").string());
  Field("xml_path", (dir / "pre.xml").string());
  Field("zip_path", (dir / "no-such-folder" / "package.zip").string());
  result->RemoveAll();
  EXPECT_FALSE(Upload());
  EXPECT_EQ(Control(0)->Errors, ("Error writing file " + (dir / "no-such-folder" / "package.zip").string()).c_str());
  EXPECT_EQ(Server().RequestCount(), 0u);
}

TEST_F(OlcFixture, NoClientKeyInTheLogs) {
  TestLogFolder log;
  CAppLog::SetLevel(4);
  TrafficLogFile traffic;
  ASSERT_TRUE(Upload());
  const std::string logs = traffic.Content() + log.Read("rp2.log");
  EXPECT_NE(logs.find("CExchange::UploadToOLC END ret=1"), std::string::npos);
  EXPECT_NE(logs.find("preUpload.html"), std::string::npos);
  EXPECT_EQ(logs.find(kTestOlcKey), std::string::npos);
}

TEST(OlcClaimPage, AFormatOfLoginDateAndFlightType) {
  const std::string format = OlcClaimUrlFormat();
  EXPECT_EQ(format.rfind("https://", 0), 0u);
  const std::string tail = "/olc-3.0/secure/preupload.html?nextPage=smartClaim&loginName=%s&uploadClientDate=%s&flightType=%s";
  EXPECT_EQ(format.substr(format.size() - tail.size()), tail);
}
