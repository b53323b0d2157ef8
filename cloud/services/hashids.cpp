#include "services/hashids.h"

#include <algorithm>
#include <cmath>

namespace cloud {

namespace {

constexpr double kRatioSeparators = 3.5;
constexpr double kRatioGuards = 12.0;

size_t CeilRatio(size_t dividend, double divisor) {
  return static_cast<size_t>(std::ceil(static_cast<double>(dividend) / divisor));
}

void Reorder(std::string& text, std::string_view salt) {
  if (salt.empty() || text.size() < 2) return;
  size_t index = 0;
  uint64_t sum = 0;
  for (size_t i = text.size() - 1; i > 0; --i) {
    const uint64_t value = static_cast<unsigned char>(salt[index]);
    sum += value;
    const size_t j = static_cast<size_t>((value + index + sum) % i);
    std::swap(text[i], text[j]);
    index = (index + 1) % salt.size();
  }
}

std::string Hash(uint64_t number, const std::string& alphabet) {
  std::string hashed;
  do {
    hashed.insert(hashed.begin(), alphabet[number % alphabet.size()]);
    number /= alphabet.size();
  } while (number != 0);
  return hashed;
}

bool Unhash(std::string_view hashed, const std::string& alphabet, uint64_t& number) {
  number = 0;
  for (char c : hashed) {
    const size_t position = alphabet.find(c);
    if (position == std::string::npos) return false;
    if (number > (UINT64_MAX - position) / alphabet.size()) return false;  // beyond 64 bits
    number = number * alphabet.size() + position;
  }
  return true;
}

std::vector<std::string_view> Split(std::string_view text, const std::string& splitters) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (splitters.find(text[i]) != std::string::npos) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

CHashids::CHashids(std::string_view salt, int32_t minLength, std::string_view alphabet)
    : FSalt(salt), FMinLength(minLength > 0 ? static_cast<size_t>(minLength) : 0) {
  for (char c : std::string_view("cfhistuCFHISTU"))
    if (alphabet.find(c) != std::string_view::npos) FSeparators += c;
  for (size_t i = 0; i < alphabet.size(); ++i) {
    const char c = alphabet[i];
    if (alphabet.find(c) == i && FSeparators.find(c) == std::string::npos) FAlphabet += c;
  }
  if (FAlphabet.size() + FSeparators.size() < 16) return;
  Reorder(FSeparators, FSalt);
  const size_t minSeparators = CeilRatio(FAlphabet.size(), kRatioSeparators);
  if (minSeparators > FSeparators.size()) {
    const size_t missing = minSeparators - FSeparators.size();
    FSeparators += FAlphabet.substr(0, missing);
    FAlphabet.erase(0, missing);
  }
  Reorder(FAlphabet, FSalt);
  const size_t guards = CeilRatio(FAlphabet.size(), kRatioGuards);
  if (FAlphabet.size() < 3) {
    FGuards = FSeparators.substr(0, guards);
    FSeparators.erase(0, guards);
  } else {
    FGuards = FAlphabet.substr(0, guards);
    FAlphabet.erase(0, guards);
  }
  FValid = !FAlphabet.empty() && !FSeparators.empty() && !FGuards.empty();
}

std::string CHashids::Encode(const std::vector<uint64_t>& numbers) const {
  if (!FValid || numbers.empty()) return {};
  std::string alphabet = FAlphabet;
  uint64_t valuesHash = 0;
  for (size_t i = 0; i < numbers.size(); ++i) valuesHash += numbers[i] % (i + 100);
  const char lottery = alphabet[valuesHash % alphabet.size()];
  std::string encoded(1, lottery);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const std::string salt = (std::string(1, lottery) + FSalt + alphabet).substr(0, alphabet.size());
    Reorder(alphabet, salt);
    const std::string last = Hash(numbers[i], alphabet);
    encoded += last;
    const uint64_t value = numbers[i] % (static_cast<unsigned char>(last[0]) + i);
    encoded += FSeparators[value % FSeparators.size()];
  }
  encoded.pop_back();
  if (encoded.size() >= FMinLength) return encoded;

  encoded.insert(encoded.begin(),
                 FGuards[(valuesHash + static_cast<unsigned char>(encoded[0])) % FGuards.size()]);
  if (encoded.size() < FMinLength)
    encoded += FGuards[(valuesHash + static_cast<unsigned char>(encoded[2])) % FGuards.size()];
  const size_t splitAt = alphabet.size() / 2;
  while (encoded.size() < FMinLength) {
    const std::string key = alphabet;
    Reorder(alphabet, key);
    encoded = alphabet.substr(splitAt) + encoded + alphabet.substr(0, splitAt);
    if (encoded.size() > FMinLength) encoded = encoded.substr((encoded.size() - FMinLength) / 2, FMinLength);
  }
  return encoded;
}

std::vector<uint64_t> CHashids::Decode(std::string_view hashid) const {
  std::vector<uint64_t> numbers;
  if (!FValid || hashid.empty()) return numbers;
  const std::vector<std::string_view> parts = Split(hashid, FGuards);
  std::string_view core = parts.size() >= 2 && parts.size() <= 3 ? parts[1] : parts[0];
  if (core.empty()) return numbers;
  const char lottery = core[0];
  core.remove_prefix(1);
  std::string alphabet = FAlphabet;
  for (std::string_view part : Split(core, FSeparators)) {
    const std::string salt = (std::string(1, lottery) + FSalt + alphabet).substr(0, alphabet.size());
    Reorder(alphabet, salt);
    uint64_t number = 0;
    if (!Unhash(part, alphabet, number)) return {};
    numbers.push_back(number);
  }
  if (Encode(numbers) != hashid) return {};
  return numbers;
}

}  // namespace cloud
