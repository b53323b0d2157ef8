#pragma once
// Static types of the script language.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pascalscript {

enum class TypeKind : uint8_t {
  Void,         // no value (procedures)
  Integer,      // 32-bit, wrapping; subranges keep lo/hi
  Int64,
  Double,       // Double, Extended, Single, Real
  Boolean,
  Char,         // one byte
  Enum,
  String,       // byte string, 1-based
  Record,
  DynArray,     // 0-based, shared reference
  StaticArray,  // array[lo..hi] of T, value semantics
  Set,          // set of an ordinal in 0..255
  Nil,          // the constant nil
  EmptySet,     // the constructor [] before it meets a set type
};

// How an expression of the type is evaluated.
enum class Cat : uint8_t { None, Ord, Float, Managed };

struct Type;

struct Field {
  std::string name;
  std::string key;  // lower-case name
  const Type* type;
};

struct Type {
  TypeKind kind = TypeKind::Void;
  std::string name;  // declared name, or empty for anonymous types
  int64_t lo = 0;    // ordinal bounds; static array index bounds
  int64_t hi = 0;
  const Type* elem = nullptr;       // array element; set base
  const Type* indexType = nullptr;  // static array index type
  std::vector<std::string> enumNames;
  std::vector<Field> fields;

  Cat cat() const noexcept;
  bool isOrdinal() const noexcept;
  bool isInteger() const noexcept { return kind == TypeKind::Integer || kind == TypeKind::Int64; }
  bool isFloat() const noexcept { return kind == TypeKind::Double; }
  bool isNumeric() const noexcept { return isInteger() || isFloat(); }
  bool isStringLike() const noexcept { return kind == TypeKind::String || kind == TypeKind::Char; }
  bool isArray() const noexcept { return kind == TypeKind::DynArray || kind == TypeKind::StaticArray; }
  // Index of a field by name (case-insensitive), or -1.
  int fieldIndex(std::string_view name) const;
  // Ordinal range of the type (Integer: 32-bit range).
  int64_t ordLow() const noexcept;
  int64_t ordHigh() const noexcept;
  std::string displayName() const;
};

// Built-in types shared by every program.
namespace types {
const Type* voidT();
const Type* integer();
const Type* int64();
const Type* dbl();
const Type* boolean();
const Type* chr();
const Type* string();
const Type* nil();
const Type* emptySet();
}  // namespace types

// Types are the same for assignment of var parameters and arrays.
bool sameType(const Type* a, const Type* b) noexcept;
// Slots a default value of the type occupies (records and static arrays
// count their parts); bounded by kMaxTypeCells for declared types.
int64_t valueCells(const Type* t) noexcept;
constexpr int64_t kMaxTypeCells = int64_t(1) << 20;
// SizeOf as a 64-bit native Pascal would report it.
int64_t sizeOfType(const Type* t) noexcept;

std::string lowerAscii(std::string_view s);

}  // namespace pascalscript
