// Fields of binary records at byte offsets: little-endian unless the format
// says big-endian (GetBE/PutBE), floats as their IEEE bits. Every access is
// checked against the buffer. A read sees the buffer as if zeros followed
// it (a field cut by the end keeps the bytes it has) and marks the reader
// short; a write that does not fit whole changes nothing and returns false.
// A reader of a file takes its fields and asks Short() once, or tests Has()
// before a block it needs whole.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace binary_record {

// The unsigned integer of T's width, for integers, enums, float and double.
template <class T>
using TBits = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

template <class T>
concept Field = (std::is_arithmetic_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, bool> &&
                (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8) &&
                (!std::is_floating_point_v<T> || std::numeric_limits<T>::is_iec559);

// The field from its bytes; `have` of them are there, the rest count 0.
template <Field T>
T Decode(const char* p, size_t have, bool bigEndian) noexcept {
  uint64_t bits = 0;
  for (size_t i = 0; i < sizeof(T); ++i) {
    const size_t k = bigEndian ? i : sizeof(T) - 1 - i;
    bits = bits << 8 | (k < have ? static_cast<uint8_t>(p[k]) : 0u);
  }
  if constexpr (std::is_enum_v<T>)
    return static_cast<T>(static_cast<TBits<T>>(bits));
  else
    return std::bit_cast<T>(static_cast<TBits<T>>(bits));
}

template <Field T>
void Encode(char* p, T value, bool bigEndian) noexcept {
  uint64_t bits;
  if constexpr (std::is_enum_v<T>)
    bits = static_cast<TBits<T>>(value);
  else
    bits = std::bit_cast<TBits<T>>(value);
  for (size_t i = 0; i < sizeof(T); ++i, bits >>= 8)
    p[bigEndian ? sizeof(T) - 1 - i : i] = static_cast<char>(bits & 0xFF);
}

}  // namespace binary_record

class TRecordReader {
 public:
  TRecordReader() noexcept = default;
  explicit TRecordReader(QByteArrayView data) noexcept : FData(data) {}
  // A view of bytes that end with the statement would dangle.
  explicit TRecordReader(QByteArray&&) = delete;
  TRecordReader(const void* data, qsizetype size) noexcept
      : FData(static_cast<const char*>(data), data ? size : 0) {}
  // A fixed record kept as bytes (settings records).
  template <size_t N>
  explicit TRecordReader(const std::array<uint8_t, N>& record) noexcept
      : FData(reinterpret_cast<const char*>(record.data()), static_cast<qsizetype>(N)) {}

  qsizetype Size() const noexcept { return FData.size(); }
  // n bytes from `at` lie in the buffer.
  bool Has(qsizetype at, qsizetype n) const noexcept { return at >= 0 && n >= 0 && at <= FData.size() - n; }
  // Some field was asked beyond the end (or before the start).
  bool Short() const noexcept { return FShort; }

  template <binary_record::Field T>
  T Get(qsizetype at) const noexcept {
    return Read<T>(at, false);
  }
  template <binary_record::Field T>
  T GetBE(qsizetype at) const noexcept {
    return Read<T>(at, true);
  }
  uint8_t U8(qsizetype at) const noexcept { return Read<uint8_t>(at, false); }
  // Up to n bytes from `at`, fewer at the end of the buffer, none outside it.
  QByteArrayView Slice(qsizetype at, qsizetype n) const noexcept {
    if (at < 0 || at >= FData.size() || n <= 0) return {};
    return FData.sliced(at, std::min(n, FData.size() - at));
  }
  // The record of n bytes at `at`; empty and short when it does not fit whole.
  TRecordReader Record(qsizetype at, qsizetype n) const noexcept {
    if (Has(at, n)) return TRecordReader(FData.sliced(at, n));
    FShort = true;
    return {};
  }

 private:
  template <class T>
  T Read(qsizetype at, bool bigEndian) const noexcept {
    if (Has(at, sizeof(T))) return binary_record::Decode<T>(FData.data() + at, sizeof(T), bigEndian);
    FShort = true;
    if (at < 0 || at >= FData.size()) return T{};
    return binary_record::Decode<T>(FData.data() + at, static_cast<size_t>(FData.size() - at), bigEndian);
  }

  QByteArrayView FData;
  mutable bool FShort = false;
};

class TRecordWriter {
 public:
  // Writes into the bytes in place (they are detached once, here).
  explicit TRecordWriter(QByteArray& bytes) : FData(bytes.data()), FSize(bytes.size()) {}
  TRecordWriter(void* data, qsizetype size) noexcept : FData(static_cast<char*>(data)), FSize(data ? size : 0) {}
  template <size_t N>
  explicit TRecordWriter(std::array<uint8_t, N>& record) noexcept
      : FData(reinterpret_cast<char*>(record.data())), FSize(static_cast<qsizetype>(N)) {}

  qsizetype Size() const noexcept { return FSize; }
  bool Has(qsizetype at, qsizetype n) const noexcept { return at >= 0 && n >= 0 && at <= FSize - n; }

  template <binary_record::Field T>
  bool Put(qsizetype at, T value) noexcept {
    return Write(at, value, false);
  }
  template <binary_record::Field T>
  bool PutBE(qsizetype at, T value) noexcept {
    return Write(at, value, true);
  }
  // The bytes at `at`; false (nothing written) when they do not fit whole.
  bool PutBytes(qsizetype at, QByteArrayView bytes) noexcept {
    if (!Has(at, bytes.size())) return false;
    if (!bytes.isEmpty()) std::memcpy(FData + at, bytes.data(), static_cast<size_t>(bytes.size()));
    return true;
  }

 private:
  template <class T>
  bool Write(qsizetype at, T value, bool bigEndian) noexcept {
    if (!Has(at, sizeof(T))) return false;
    binary_record::Encode<T>(FData + at, value, bigEndian);
    return true;
  }

  char* FData;
  qsizetype FSize;
};
