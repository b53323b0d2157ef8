#include "core/crypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/streams.h"

using namespace cloud;

namespace {

std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::string ToHex(const uint8_t* p, int32_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int32_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

CString Bytes(const std::vector<uint8_t>& v) {
  return CString(reinterpret_cast<const char*>(v.data()), static_cast<int32_t>(v.size()));
}

}  // namespace

TEST(Hmac, EmptyKeyAndMessage) {
  CHmac h;
  ASSERT_TRUE(h.Compute(CString(), CString(), EVP_sha256()));
  EXPECT_EQ(h.GetBase64(), "thNnmggU2ex3L5XXeMNfxf8Wl8STcVZTxscSFEKSxa0=");
}

TEST(Hmac, Rfc4231Sha256Vectors) {
  const std::string bigKey(262, 'a');  // 131 bytes of 0xaa as hex
  struct Case {
    std::string keyHex;
    std::string data;
    const char* mac;
  } cases[] = {
      {"0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"4a656665", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(40, 'a'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"0102030405060708090a0b0c0d0e0f10111213141516171819", std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {bigKey, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {bigKey,
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  CHmac h;  // one holder for all: each Compute starts afresh
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    ASSERT_TRUE(h.Compute(Bytes(Hex(c.keyHex)), CString(c.data), EVP_sha256()));
    ASSERT_EQ(h.DigestLength(), 32);
    EXPECT_EQ(ToHex(h.Digest(), h.DigestLength()), c.mac);
  }
}

TEST(Hmac, FailureKeepsThePreviousDigest) {
  CHmac h;
  ASSERT_TRUE(h.Compute(CString("k"), CString("m"), EVP_sha256()));
  const CString before = h.GetBase64();
  EXPECT_FALSE(h.Compute(CString("k"), CString("m"), nullptr));
  EXPECT_EQ(h.GetBase64(), before);
}

TEST(Cipher, Aes256Cfb128NistVectorDecrypts) {
  const auto key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
  const auto iv = Hex("000102030405060708090a0b0c0d0e0f");
  const auto cipherText = Hex(
      "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
      "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471");
  const std::string plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  CCipher c;
  ASSERT_TRUE(c.Decrypt(iv.data(), key.data(), cipherText.data(), static_cast<int32_t>(cipherText.size()),
                        EVP_aes_256_cfb128()));
  EXPECT_EQ(ToHex(c.Output(), c.OutputLength()), plain);
  // A partial block works in a stream mode.
  ASSERT_TRUE(c.Decrypt(iv.data(), key.data(), cipherText.data(), 5, EVP_aes_256_cfb128()));
  EXPECT_EQ(ToHex(c.Output(), c.OutputLength()), plain.substr(0, 10));
  ASSERT_TRUE(c.Decrypt(iv.data(), key.data(), nullptr, 0, EVP_aes_256_cfb128()));
  EXPECT_EQ(c.OutputLength(), 0);
}

TEST(Cipher, BlockModeErrorsFail) {
  const std::vector<uint8_t> key(32, 1), iv(16, 2), input(32, 3);
  CCipher c;
  // Random bytes almost never end in valid padding; a partial block never decrypts.
  EXPECT_FALSE(c.Decrypt(iv.data(), key.data(), input.data(), 32, EVP_aes_256_cbc()));
  EXPECT_EQ(c.OutputLength(), 0);
  EXPECT_FALSE(c.Decrypt(iv.data(), key.data(), input.data(), 17, EVP_aes_256_cbc()));
  EXPECT_FALSE(c.Decrypt(iv.data(), key.data(), input.data(), 16, nullptr));
}

TEST(Sha256, OfAStreamIsThatOfItsContent) {
  struct Case {
    std::string content;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const Case& c : cases) {
    auto* s = new CStreamMemory();
    if (!c.content.empty()) s->Write(c.content.data(), static_cast<int32_t>(c.content.size()), nullptr);
    // The position is at the end: the whole content is hashed all the same.
    uint8_t out[32];
    ASSERT_EQ(Sha256OfStream(s, out), out);
    EXPECT_EQ(ToHex(out, 32), c.digest);
    EXPECT_EQ(s->RefCount(), 1);
    s->Release();
  }
  // A stream without a block of its own (a buffer over a memory stream).
  auto* mem = new CStreamMemory();
  std::string big(100000, 'q');
  mem->Write(big.data(), static_cast<int32_t>(big.size()), nullptr);
  auto* buf = new CStreamBuffer();
  buf->SetSource(mem);
  uint8_t a[32], b[32];
  ASSERT_NE(Sha256OfStream(buf, a), nullptr);
  ASSERT_NE(Sha256OfStream(mem, b), nullptr);
  unsigned int n = 0;
  uint8_t direct[32];
  EVP_Digest(big.data(), big.size(), direct, &n, EVP_sha256(), nullptr);
  EXPECT_EQ(ToHex(a, 32), ToHex(direct, 32));
  EXPECT_EQ(ToHex(b, 32), ToHex(direct, 32));
  buf->Release();
  mem->Release();
  EXPECT_EQ(Sha256OfStream(nullptr, a), nullptr);
}
