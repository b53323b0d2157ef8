#include "core/crypto.h"

#include <openssl/core_names.h>
#include <openssl/params.h>

#include <cstdlib>
#include <new>

#include "core/conversions.h"
#include "core/streams.h"

namespace cloud {

// ---- CHmac ----

CHmac::~CHmac() {
  EVP_MAC_CTX_free(FContext);
  std::free(FDigest);
}

bool CHmac::Compute(const CString& key, const CString& data, const EVP_MD* md) {
  if (!md) return false;
  if (!FContext) {
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac) return false;
    FContext = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);  // the context keeps its own reference
    if (!FContext) return false;
  }
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(EVP_MD_get0_name(md)), 0),
      OSSL_PARAM_construct_end(),
  };
  // A non-null pointer with length 0 is an empty key; null would mean "keep
  // the previous key".
  static const unsigned char kNoKey[1] = {0};
  const auto* keyBytes = key.Size() > 0 ? reinterpret_cast<const unsigned char*>(key.c_str()) : kNoKey;
  if (EVP_MAC_init(FContext, keyBytes, static_cast<size_t>(key.Size()), params) != 1) return false;
  if (EVP_MAC_update(FContext, reinterpret_cast<const unsigned char*>(data.c_str()), static_cast<size_t>(data.Size())) != 1)
    return false;
  std::free(FDigest);
  FDigestLen = 0;
  const size_t size = EVP_MAC_CTX_get_mac_size(FContext);
  FDigest = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!FDigest) return false;
  size_t produced = 0;
  const bool ok = EVP_MAC_final(FContext, FDigest, &produced, size) == 1;
  FDigestLen = ok ? static_cast<int32_t>(produced) : 0;
  return ok;
}

CString CHmac::GetBase64() const {
  CString text;
  Base64Encode(FDigest, FDigestLen, text);
  return text;
}

// ---- CCipher ----

CCipher::~CCipher() {
  EVP_CIPHER_CTX_free(FContext);
  FreeOutput();
}

void CCipher::FreeOutput() noexcept {
  std::free(FOutput);
  FOutput = nullptr;
  FOutputSize = FOutputLen = 0;
}

bool CCipher::Decrypt(const uint8_t* iv, const uint8_t* key, const uint8_t* input, int32_t inputLen,
                      const EVP_CIPHER* cipher) {
  FreeOutput();
  if (!cipher || !key || inputLen < 0 || (!input && inputLen > 0)) return false;
  if (!FContext) {
    FContext = EVP_CIPHER_CTX_new();
    if (!FContext) return false;
  }
  // Block modes may hand back up to one block more than the input in a step.
  const int block = EVP_CIPHER_get_block_size(cipher);
  FOutputSize = inputLen + (block > 0 ? block : 1);
  FOutput = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(FOutputSize)));
  if (!FOutput) {
    FOutputSize = 0;
    return false;
  }
  static const unsigned char kNoInput[1] = {0};
  int updated = 0, finished = 0;
  const bool ok = EVP_DecryptInit_ex(FContext, cipher, nullptr, key, iv) == 1 &&
                  EVP_DecryptUpdate(FContext, FOutput, &updated, input ? input : kNoInput, inputLen) == 1 &&
                  EVP_DecryptFinal_ex(FContext, FOutput + updated, &finished) == 1;
  FOutputLen = ok ? updated + finished : 0;
  return ok;
}

// ---- SHA-256 ----

uint8_t* Sha256OfStream(CStreamBase* stream, uint8_t out[32]) {
  if (!stream || !out) return nullptr;
  void* block = nullptr;
  int32_t length = 0;
  CStreamBase* holder = GetStreamBuffer(stream, &block, &length);
  if (!holder) return nullptr;
  static const unsigned char kEmpty[1] = {0};
  unsigned int produced = 0;
  const bool ok = EVP_Digest(length > 0 ? block : kEmpty, static_cast<size_t>(length), out, &produced, EVP_sha256(),
                             nullptr) == 1;
  holder->Release();
  return ok ? out : nullptr;
}

}  // namespace cloud
