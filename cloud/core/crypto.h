// Small OpenSSL wrappers: HMAC with its Base64 text, block decryption, and
// the SHA-256 digest of a whole stream.
#pragma once

#include <openssl/evp.h>

#include <cstdint>

#include "core/cstring.h"

namespace cloud {

class CStreamBase;

// Keyed message digest; keeps the last digest.
class CHmac {
 public:
  CHmac() noexcept = default;
  ~CHmac();
  CHmac(const CHmac&) = delete;
  CHmac& operator=(const CHmac&) = delete;

  // key and data are taken as bytes (no terminator); md is the digest kind
  // (callers pass EVP_sha256()). A failure before the finishing step keeps
  // the previous digest.
  bool Compute(const CString& key, const CString& data, const EVP_MD* md);
  // The last digest in Base64.
  CString GetBase64() const;

  const uint8_t* Digest() const noexcept { return FDigest; }
  int32_t DigestLength() const noexcept { return FDigestLen; }

 private:
  EVP_MAC_CTX* FContext = nullptr;
  uint8_t* FDigest = nullptr;
  int32_t FDigestLen = 0;
};

// Symmetric decryption of one byte block.
class CCipher {
 public:
  CCipher() noexcept = default;
  ~CCipher();
  CCipher(const CCipher&) = delete;
  CCipher& operator=(const CCipher&) = delete;

  // Decrypts input with cipher, key and initialisation vector. The output
  // holds the bytes produced by the update and final steps. False on any
  // failure, padding and length errors included.
  bool Decrypt(const uint8_t* iv, const uint8_t* key, const uint8_t* input, int32_t inputLen,
               const EVP_CIPHER* cipher);

  const uint8_t* Output() const noexcept { return FOutput; }
  int32_t OutputLength() const noexcept { return FOutputLen; }

 private:
  void FreeOutput() noexcept;

  EVP_CIPHER_CTX* FContext = nullptr;
  uint8_t* FOutput = nullptr;
  int32_t FOutputSize = 0;  // bytes allocated
  int32_t FOutputLen = 0;   // bytes produced
};

// SHA-256 of the stream's whole content (the stream is rewound); writes the
// 32 bytes to out and returns it, or null when the stream is null or cannot
// give its content.
uint8_t* Sha256OfStream(CStreamBase* stream, uint8_t out[32]);

}  // namespace cloud
