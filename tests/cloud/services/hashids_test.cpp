#include "services/hashids.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "services/cloud_records.h"

using namespace cloud;

namespace {

struct Vector {
  std::string salt, alphabet, hashid, numbers;
  int minLength = 0;
};

// Made by data/make_hashids_vectors.py with the reference library.
std::vector<Vector> ReadVectors() {
  std::vector<Vector> out;
  std::ifstream in(VOLANTIS_SOURCE_DIR "/tests/cloud/services/data/hashids_vectors.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    if (!line.empty() && line.back() == '\t') f.push_back("");
    if (f.size() != 5) continue;
    out.push_back({f[0], f[2], f[3], f[4], std::stoi(f[1])});
  }
  return out;
}

std::string Join(const std::vector<uint64_t>& numbers) {
  std::string s;
  for (size_t i = 0; i < numbers.size(); ++i) s += (i ? "," : "") + std::to_string(numbers[i]);
  return s;
}

}  // namespace

TEST(Hashids, MatchesTheReferenceLibrary) {
  const std::vector<Vector> vectors = ReadVectors();
  ASSERT_EQ(vectors.size(), 56u);
  for (const Vector& v : vectors) {
    const CHashids coder(v.salt, v.minLength, v.alphabet);
    ASSERT_TRUE(coder.IsValid());
    EXPECT_EQ(Join(coder.Decode(v.hashid)), v.numbers) << "salt '" << v.salt << "' id '" << v.hashid << "'";
    if (!v.numbers.empty()) {
      std::vector<uint64_t> numbers;
      std::stringstream ss(v.numbers);
      std::string n;
      while (std::getline(ss, n, ',')) numbers.push_back(std::stoull(n));
      EXPECT_EQ(coder.Encode(numbers), v.hashid);
    }
  }
}

TEST(Hashids, AccountIdsDecodeWithTheConfiguredSalt) {
  uint64_t id = 7;
  EXPECT_TRUE(DecodeAccountId(CString("4GO7"), CString("Volantis-cloud-salt!"), id));
  EXPECT_EQ(id, 12345u);
  id = 7;
  EXPECT_FALSE(DecodeAccountId(CString("4GO7"), CString("another salt"), id));
  EXPECT_FALSE(DecodeAccountId(CString(""), CString("Volantis-cloud-salt!"), id));
  EXPECT_FALSE(DecodeAccountId(CString("4G\xC3\xA9" "7"), CString("Volantis-cloud-salt!"), id));
  EXPECT_EQ(id, 7u);
  EXPECT_FALSE(CHashids("salt", 0, "abcdefghij").IsValid());  // too few characters
}
