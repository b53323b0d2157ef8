// The flight-exchange tests: one loopback server per exchange answering as
// that exchange does, the service settings pointed at it with test keys,
// the form fields, the result controls and a flight; and the parts of a
// multipart request as the server received them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/containers.h"
#include "core/streams.h"
#include "service_test_util.h"
#include "services/exchange.h"

namespace service_test {

// The test values of the exchanges' keys.
constexpr const char* kTestXContestKey = "0123456789ABCDEF-FEDCBA9876543210-0A1B2C3D4E5F6071";
constexpr const char* kTestXContestSecret = "00112233445566778899aabbccddeeff";
constexpr const char* kTestOlcKey = "Olc-Key7";

struct FormPart {
  std::string name, fileName, contentType, content;
};

// The parts of a multipart/form-data body.
inline std::vector<FormPart> FormParts(const HttpRequest& request) {
  std::vector<FormPart> parts;
  const std::string type = request.Header("Content-Type");
  const size_t at = type.find("boundary=");
  if (at == std::string::npos) return parts;
  const std::string boundary = "--" + type.substr(at + 9);
  const std::string& body = request.body;
  size_t pos = body.find(boundary);
  while (pos != std::string::npos) {
    pos += boundary.size();
    if (body.compare(pos, 2, "--") == 0) break;
    pos += 2;  // CR LF
    const size_t headEnd = body.find("\r\n\r\n", pos);
    const size_t next = body.find("\r\n" + boundary, headEnd);
    if (headEnd == std::string::npos || next == std::string::npos) break;
    FormPart part;
    const std::string head = body.substr(pos, headEnd - pos);
    auto quoted = [&](const char* key) {
      const size_t k = head.find(key);
      if (k == std::string::npos) return std::string();
      const size_t start = k + std::string(key).size();
      return head.substr(start, head.find('"', start) - start);
    };
    part.name = quoted(" name=\"");
    part.fileName = quoted("filename=\"");
    const size_t ct = head.find("Content-Type: ");
    if (ct != std::string::npos) part.contentType = head.substr(ct + 14, head.find("\r\n", ct) - ct - 14);
    part.content = body.substr(headEnd + 4, next - headEnd - 4);
    parts.push_back(part);
    pos = next + 2;
  }
  return parts;
}

inline std::string PartNames(const std::vector<FormPart>& parts) {
  std::string names;
  for (const FormPart& p : parts) names += p.name + ";";
  return names;
}

inline const FormPart* FindPart(const std::vector<FormPart>& parts, const std::string& name) {
  for (const FormPart& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

// An exchange's server (https unless plain) with requests recorded and a
// handler per test, the settings pointed at it, and the upload's objects.
class ExchangeFixture : public ::testing::Test {
 protected:
  // tag: the settings element of the exchange ("xcglobe", "dhvxc", ...).
  ExchangeFixture(const char* tag, bool plain) {
    if (plain) {
      FPlain = std::make_unique<loopback::LoopbackHttpServer>();
    } else {
      FTls = std::make_unique<TlsServer>();
    }
    const std::string base = Server().Url("");
    const std::string address = base.substr(0, base.size() - (base.back() == '/' ? 1 : 0)) + "/" + tag;
    FConfig = std::make_unique<ServiceConfigFile>(
        "https://127.0.0.1:1", std::string("<") + tag + ">" + address + "</" + tag + ">" +
                                   "<xcontest_key>" + kTestXContestKey + "</xcontest_key><xcontest_secret>" +
                                   kTestXContestSecret + "</xcontest_secret><olc_key>" + kTestOlcKey + "</olc_key>");
    FPrefix = "/" + std::string(tag);
  }
  void TearDown() override {
    fields->Release();
    result->Release();
    flight->Release();
  }

  loopback::LoopbackHttpServer& Server() { return FPlain ? *FPlain : FTls->Server(); }
  // Path of the exchange below its address.
  std::string Path(const std::string& rest) const { return FPrefix + rest; }
  void Field(const char* name, const std::string& value) { fields->Add(cloud::CString(name), cloud::CString(value)); }
  std::string Fields() const {
    std::string out;
    for (int32_t i = 0; i < fields->GetSize(); ++i) out += std::string(fields->GetKey(i).c_str()) + ";";
    return out;
  }
  cloud::CExControl* Control(int32_t i) const { return result->GetAt(i); }

  cloud::CHashList* fields = new cloud::CHashList();
  cloud::CExControls* result = new cloud::CExControls();
  cloud::CStreamMemory* flight = MemoryWith("AXXX001\r\nHFDTE120726\r\nB1200004700000N00800000EA0010000100\r\n");

 private:
  std::unique_ptr<loopback::LoopbackHttpServer> FPlain;
  std::unique_ptr<TlsServer> FTls;
  std::unique_ptr<ServiceConfigFile> FConfig;
  std::string FPrefix;
};

}  // namespace service_test
