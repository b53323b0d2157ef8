// The zone enumerations, the named default-zone schemes and their storage.
// A scheme is one 160-byte record (start, turnpoint and finish defaults) kept
// byte for byte in the settings store.
#pragma once

#include <QByteArray>
#include <QString>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// How a zone's direction a12 is obtained. One byte; stored values outside the
// list are kept as they are.
enum TObsZoneStyle : uint8_t { ozFixed, ozSymmetric, ozNext, ozPrev, ozStart, ozUnknown };
// The zone's place in the timed section.
enum TObsZoneSpeedStyle : uint8_t { ssStart, ssPoint, ssFinish, ssUnknown };

// Translated display names; "Unknown" / "None" for other values.
QString ObsZoneStyleName(TObsZoneStyle style);
QString SpeedStyleName(TObsZoneSpeedStyle style);

// Task-point roles, the index of every array of a scheme.
enum TZoneRole : int { zrStart = 0, zrPoint = 1, zrFinish = 2 };

// The stored record, little-endian, laid out exactly as kept in the store.
// Booleans are bytes 0/1; padding and Dummy are kept so that a record read
// and written again is byte for byte the same.
struct TObsZoneScheme {
  TObsZoneStyle style[3] = {ozUnknown, ozUnknown, ozUnknown};
  uint8_t Pad3 = 0;
  int32_t r1[3] = {};  // metres
  int32_t r2[3] = {};  // metres
  uint8_t Pad28[4] = {};
  double a1[3] = {};      // radians
  double a2[3] = {};      // radians
  double a12[3] = {};     // radians
  float MaxAlt[3] = {};   // metres
  uint8_t LineOnly[3] = {};
  uint8_t MovePnt[3] = {};
  uint8_t Dummy[32] = {};
  uint8_t ReduceDist[3] = {};
  uint8_t Shortest[3] = {};  // kept only, read by no zone operation

  static constexpr int Size = 160;

  // All bytes zero (every style ozFixed).
  static TObsZoneScheme Cleared() noexcept;
  // A cleared record with the bytes of data over it; a shorter value (an
  // older version) leaves the later fields 0, a longer one is cut.
  static TObsZoneScheme Decode(const QByteArray& data) noexcept;
  QByteArray Encode() const;
  bool operator==(const TObsZoneScheme& rhs) const noexcept;
};

static_assert(std::endian::native == std::endian::little, "the record image is little-endian");
static_assert(sizeof(TObsZoneScheme) == TObsZoneScheme::Size);
static_assert(offsetof(TObsZoneScheme, r1) == 4 && offsetof(TObsZoneScheme, r2) == 16 &&
              offsetof(TObsZoneScheme, a1) == 32 && offsetof(TObsZoneScheme, a2) == 56 &&
              offsetof(TObsZoneScheme, a12) == 80 && offsetof(TObsZoneScheme, MaxAlt) == 104 &&
              offsetof(TObsZoneScheme, LineOnly) == 116 && offsetof(TObsZoneScheme, MovePnt) == 119 &&
              offsetof(TObsZoneScheme, Dummy) == 122 && offsetof(TObsZoneScheme, ReduceDist) == 154 &&
              offsetof(TObsZoneScheme, Shortest) == 157);

// The five schemes a fresh store offers, by their untranslated names:
// "FAI sectors", "500m cylinder", "FAI sectors with start/finish line",
// "500m cylinder with start/finish line", "CIVL - Paragliding & Hang gliding".
std::vector<std::pair<QString, TObsZoneScheme>> BuiltInObsZoneSchemes();
// The program's built-in default zones: FAI sectors of 3000 m.
TObsZoneScheme DefaultObsZoneScheme();

// Where the schemes are kept: one binary value per scheme, named by the
// scheme's name.
class IObsZoneSchemeStore {
 public:
  virtual ~IObsZoneSchemeStore() = default;
  // False when the store has never held schemes; else every stored value.
  virtual bool ReadSchemes(std::vector<std::pair<QString, QByteArray>>& values) = 0;
  // Replaces all stored schemes by these values.
  virtual void WriteSchemes(const std::vector<std::pair<QString, QByteArray>>& values) = 0;
};

// Named schemes sorted by name without regard to case; a name that differs
// from a present one only in case is the same scheme.
class TObsZoneSchemes {
 public:
  TObsZoneSchemes() = default;
  TObsZoneSchemes(const TObsZoneSchemes&) = delete;
  TObsZoneSchemes& operator=(const TObsZoneSchemes&) = delete;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  const QString& Name(int index) const { return FItems.at(static_cast<size_t>(index)).first; }
  // The record at index; nullptr outside the list.
  TObsZoneScheme* GetScheme(int index) noexcept;
  const TObsZoneScheme* GetScheme(int index) const noexcept;

  // Stores a copy under name and returns its index; a name already present
  // keeps its scheme and gives its index.
  int AddScheme(const QString& name, const TObsZoneScheme& scheme);
  // Index of a record equal byte for byte (the last such), -1 when none.
  int IndexOfScheme(const TObsZoneScheme& scheme) const noexcept;
  int IndexOfName(const QString& name) const noexcept;
  void Delete(int index);
  void Clear() noexcept { FItems.clear(); }

  // Empties the list and fills it from the store, or with the built-in
  // schemes (translated names) when the store has none yet.
  void Load(IObsZoneSchemeStore& store);
  void Save(IObsZoneSchemeStore& store) const;

 private:
  // Sorted position of name: first is the index, second whether it is present.
  std::pair<int, bool> Find(const QString& name) const noexcept;

  std::vector<std::pair<QString, std::unique_ptr<TObsZoneScheme>>> FItems;
};
