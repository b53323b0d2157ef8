#include "core/scrambler.h"

#include <array>
#include <mutex>

namespace {

// Rolling-key update k = (c + k) * Multiplier + Addend (mod 2^16). These and
// the alphabet are part of the stored format: never change them.
constexpr uint16_t Multiplier = 52845;
constexpr uint16_t Addend = 22719;
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
static_assert(sizeof(Alphabet) == 65);

constexpr std::array<uint8_t, 256> MakeInverse() {
  std::array<uint8_t, 256> inv{};
  for (int i = 0; i < 64; ++i) inv[static_cast<uint8_t>(Alphabet[i])] = static_cast<uint8_t>(i);
  return inv;
}
constexpr std::array<uint8_t, 256> Inverse = MakeInverse();

inline uint16_t NextKey(uint8_t c, uint16_t k) noexcept {
  return static_cast<uint16_t>((static_cast<uint32_t>(c) + k) * Multiplier + Addend);
}

std::mutex KeysMutex;
TScramblerKeys Keys;

}  // namespace

uint16_t TScramblerKeys::For(TScramblerKeyUse use) const noexcept {
  switch (use) {
    case TScramblerKeyUse::StoredPassword: return StoredPassword;
    case TScramblerKeyUse::LogValue: return LogValue;
    case TScramblerKeyUse::ReportSettings: return ReportSettings;
    case TScramblerKeyUse::TileSourceUrl: return TileSourceUrl;
    case TScramblerKeyUse::FlightListCache: return FlightListCache;
  }
  return StoredPassword;
}

uint16_t ScramblerKey(TScramblerKeyUse use) {
  std::lock_guard lock(KeysMutex);
  return Keys.For(use);
}

void SetScramblerKeys(const TScramblerKeys& keys) {
  std::lock_guard lock(KeysMutex);
  Keys = keys;
}

QByteArray EncryptStr(const QByteArray& text, uint16_t key) {
  QByteArray rolled(text.size(), Qt::Uninitialized);
  uint16_t k = key;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint8_t>(static_cast<uint8_t>(text[i]) ^ (k >> 8));
    rolled[i] = static_cast<char>(c);
    k = NextKey(c, k);
  }

  QByteArray out;
  out.reserve((rolled.size() + 2) / 3 * 4);
  for (qsizetype i = 0; i < rolled.size(); i += 3) {
    const qsizetype n = std::min<qsizetype>(3, rolled.size() - i);
    uint32_t v = 0;
    for (qsizetype j = 0; j < n; ++j) v |= static_cast<uint32_t>(static_cast<uint8_t>(rolled[i + j])) << (8 * j);
    for (qsizetype d = 0; d <= n; ++d) out.append(Alphabet[(v >> (6 * d)) & 63]);
  }
  return out;
}

QByteArray DecryptStr(const QByteArray& text, uint16_t key) {
  QByteArray rolled;
  rolled.reserve(text.size() / 4 * 3 + 2);
  for (qsizetype i = 0; i < text.size(); i += 4) {
    const qsizetype n = std::min<qsizetype>(4, text.size() - i);
    uint32_t v = 0;
    for (qsizetype d = 0; d < n; ++d) v |= static_cast<uint32_t>(Inverse[static_cast<uint8_t>(text[i + d])]) << (6 * d);
    for (qsizetype j = 0; j < n - 1; ++j) rolled.append(static_cast<char>((v >> (8 * j)) & 0xFF));
  }

  uint16_t k = key;
  for (qsizetype i = 0; i < rolled.size(); ++i) {
    const auto c = static_cast<uint8_t>(rolled[i]);
    rolled[i] = static_cast<char>(c ^ (k >> 8));
    k = NextKey(c, k);
  }
  return rolled;
}
