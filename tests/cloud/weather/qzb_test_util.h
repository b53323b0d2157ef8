// The shared .qzb fixtures (tests/data/qzb, written by make_fixtures.py) as
// library streams.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "core/streams.h"
#include "weather/thrd_itf_array.h"

namespace qzbtest {

inline std::string FixtureBytes(const char* name) {
  std::ifstream in(std::string(VOLANTIS_SOURCE_DIR "/tests/data/qzb/") + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A memory stream holding the bytes, positioned at its start.
inline cloud::CHeldRef<cloud::CStreamMemory> StreamOf(const std::string& bytes) {
  cloud::CHeldRef<cloud::CStreamMemory> stream(new cloud::CStreamMemory());
  stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
  stream->Seek(0, 0, nullptr);
  return stream;
}

inline std::string Content(cloud::CStreamMemory& stream) {
  void* p = nullptr;
  int32_t n = 0;
  stream.GetContentPtr(&p, &n);
  return std::string(static_cast<const char*>(p), static_cast<size_t>(n));
}

}  // namespace qzbtest
