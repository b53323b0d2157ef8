/*
 * Describes the script language's static types and answers questions about them: evaluation
 * category, ordinal range, display name, identity for assignment, slot count and SizeOf. Built-in
 * types are function-local singletons, so every caller gets the same pointer and sameType's
 * pointer check settles them at once; composite types point to their element and field types, and
 * the size functions recurse through those.
 */
#include "pascalscript/types.h"

#include <algorithm>
#include <limits>

namespace pascalscript {

// Changes only ASCII A..Z; bytes of 0x80 and above pass unchanged.
std::string lowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return r;
}

Cat Type::cat() const noexcept {
  switch (kind) {
    case TypeKind::Integer:
    case TypeKind::Int64:
    case TypeKind::Boolean:
    case TypeKind::Char:
    case TypeKind::Enum:
      return Cat::Ord;
    case TypeKind::Double:
      return Cat::Float;
    case TypeKind::Void:
      return Cat::None;
    // String, Record, both array kinds, Set, Nil and EmptySet land here.
    default:
      return Cat::Managed;
  }
}

bool Type::isOrdinal() const noexcept { return cat() == Cat::Ord; }

// Compares against Field::key, so the name is lower-cased the same way; the first match wins if
// two fields share a key.
int Type::fieldIndex(std::string_view n) const {
  std::string key = lowerAscii(n);
  for (size_t k = 0; k < fields.size(); ++k)
    if (fields[k].key == key) return int(k);
  return -1;
}

int64_t Type::ordLow() const noexcept {
  switch (kind) {
    // The built-in Int64 keeps lo and hi at 0, so its range comes from the type limits instead.
    case TypeKind::Int64:
      return std::numeric_limits<int64_t>::min();
    case TypeKind::Integer:
    case TypeKind::Enum:
    case TypeKind::Char:
    case TypeKind::Boolean:
      return lo;
    // Double, String and composite kinds report the range 0..0.
    default:
      return 0;
  }
}

int64_t Type::ordHigh() const noexcept {
  switch (kind) {
    case TypeKind::Int64:
      return std::numeric_limits<int64_t>::max();
    case TypeKind::Integer:
    case TypeKind::Enum:
    case TypeKind::Char:
    case TypeKind::Boolean:
      return hi;
    default:
      return 0;
  }
}

// Anonymous types are named from their structure, recursing into elements: e.g. an anonymous
// array[1..3] of Integer gives "array[1..3] of Integer" and an Integer subrange 0..9 gives "0..9".
std::string Type::displayName() const {
  if (!name.empty()) return name;
  switch (kind) {
    case TypeKind::DynArray:
      return "array of " + elem->displayName();
    case TypeKind::StaticArray:
      return "array[" + std::to_string(lo) + ".." + std::to_string(hi) + "] of " + elem->displayName();
    case TypeKind::Set:
      return "set of " + elem->displayName();
    case TypeKind::Record:
      return "record";
    case TypeKind::Integer:
      return std::to_string(lo) + ".." + std::to_string(hi);
    case TypeKind::Enum:
      return "enumeration";
    case TypeKind::Nil:
      return "nil";
    case TypeKind::EmptySet:
      return "set";
    default:
      return "?";
  }
}

namespace {
Type makeBasic(TypeKind k, const char* name, int64_t lo, int64_t hi) {
  Type t;
  t.kind = k;
  t.name = name;
  t.lo = lo;
  t.hi = hi;
  return t;
}
}  // namespace

namespace types {
// Void has an empty name, so displayName reports it as "?".
const Type* voidT() {
  static const Type t = makeBasic(TypeKind::Void, "", 0, 0);
  return &t;
}
const Type* integer() {
  static const Type t = makeBasic(TypeKind::Integer, "Integer", std::numeric_limits<int32_t>::min(),
                                  std::numeric_limits<int32_t>::max());
  return &t;
}
const Type* int64() {
  static const Type t = makeBasic(TypeKind::Int64, "Int64", 0, 0);
  return &t;
}
const Type* dbl() {
  static const Type t = makeBasic(TypeKind::Double, "Double", 0, 0);
  return &t;
}
const Type* boolean() {
  static const Type t = makeBasic(TypeKind::Boolean, "Boolean", 0, 1);
  return &t;
}
const Type* chr() {
  static const Type t = makeBasic(TypeKind::Char, "Char", 0, 255);
  return &t;
}
const Type* string() {
  static const Type t = makeBasic(TypeKind::String, "String", 0, 0);
  return &t;
}
const Type* nil() {
  static const Type t = makeBasic(TypeKind::Nil, "nil", 0, 0);
  return &t;
}
const Type* emptySet() {
  static const Type t = makeBasic(TypeKind::EmptySet, "set", 0, 0);
  return &t;
}
}  // namespace types

// Both pointers must be non-null. Integer subranges compare equal whatever their bounds, e.g.
// 1..10 and 0..5; sets need equal base kinds and, for enumerations, the same declaration.
bool sameType(const Type* a, const Type* b) noexcept {
  if (a == b) return true;
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case TypeKind::Integer:  // subranges of Integer share the representation
    case TypeKind::Int64:
    case TypeKind::Double:
    case TypeKind::Boolean:
    case TypeKind::Char:
    case TypeKind::String:
      return true;
    case TypeKind::DynArray:
      return sameType(a->elem, b->elem);
    case TypeKind::StaticArray:
      return a->lo == b->lo && a->hi == b->hi && sameType(a->elem, b->elem);
    case TypeKind::Set:
      return a->elem->kind == b->elem->kind &&
             (a->elem->kind != TypeKind::Enum || a->elem == b->elem);
    default:
      return false;  // records and enumerations: by declaration
  }
}

// Counts one cell for the record or array itself plus its parts: array[1..10] of Integer gives
// 10*1+1 = 11, and a record of an Integer and that array gives 1+1+11 = 13. Results above the
// limit come back as kMaxTypeCells+1.
int64_t valueCells(const Type* t) noexcept {
  switch (t->kind) {
    case TypeKind::Record: {
      int64_t n = 1;
      for (const Field& f : t->fields) n += valueCells(f.type);
      return std::min(n, kMaxTypeCells + 1);
    }
    case TypeKind::StaticArray: {
      int64_t per = valueCells(t->elem);
      int64_t cnt = t->hi - t->lo + 1;
      // Tests with a division before multiplying, so cnt * per cannot overflow int64.
      if (per > 0 && cnt > kMaxTypeCells / per) return kMaxTypeCells + 1;
      return cnt * per + 1;
    }
    default:
      return 1;
  }
}

// Integer subranges stay 4 bytes; only enumerations with hi below 256 shrink to 1. Records add
// field sizes without padding, e.g. Char plus Int64 gives 9; sets take 32 bytes, one bit for each
// ordinal 0..255.
int64_t sizeOfType(const Type* t) noexcept {
  switch (t->kind) {
    case TypeKind::Integer:
    case TypeKind::Enum:
      return t->kind == TypeKind::Enum && t->hi < 256 ? 1 : 4;
    case TypeKind::Int64:
    case TypeKind::Double:
      return 8;
    case TypeKind::Boolean:
    case TypeKind::Char:
      return 1;
    case TypeKind::String:
    case TypeKind::DynArray:
    case TypeKind::Nil:
      return 8;
    case TypeKind::Set:
    case TypeKind::EmptySet:
      return 32;
    case TypeKind::StaticArray:
      return (t->hi - t->lo + 1) * sizeOfType(t->elem);
    case TypeKind::Record: {
      int64_t n = 0;
      for (const Field& f : t->fields) n += sizeOfType(f.type);
      return n;
    }
    default:
      return 0;
  }
}

}  // namespace pascalscript
