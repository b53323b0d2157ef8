// The published Hashids algorithm (the form of the account service's ids):
// encoding of non-negative numbers and the decoding that checks its input by
// encoding the result again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cloud {

class CHashids {
 public:
  static constexpr const char* kDefaultAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";

  // An alphabet of fewer than 16 distinct characters leaves the coder
  // unusable (IsValid false: encode gives "", decode nothing).
  CHashids(std::string_view salt, int32_t minLength, std::string_view alphabet = kDefaultAlphabet);

  bool IsValid() const noexcept { return FValid; }
  std::string Encode(const std::vector<uint64_t>& numbers) const;
  // The numbers of a valid hash id; empty for anything else (unknown
  // characters, numbers beyond 64 bits, a text that is not the encoding of
  // what it decodes to).
  std::vector<uint64_t> Decode(std::string_view hashid) const;

 private:
  std::string FSalt;
  std::string FAlphabet;
  std::string FSeparators;
  std::string FGuards;
  size_t FMinLength;
  bool FValid = false;
};

}  // namespace cloud
