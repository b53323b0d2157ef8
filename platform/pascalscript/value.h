#pragma once
// Runtime values of the interpreter. Scalars live inline; strings, arrays,
// records and sets are reference-counted heap objects. Records and static
// arrays have value semantics: they are cloned when stored from a shared
// value, while dynamic arrays are shared references.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pascalscript {

struct Type;
class LazyArraySource;

enum class ObjKind : uint8_t { String, Array, Record, Set };

struct Obj {
  int32_t rc = 1;               // -1: immortal (constant shared by a compiled program)
  ObjKind kind;
  bool valueSemantics = false;  // records and static arrays copy on assignment
  explicit Obj(ObjKind k) noexcept : kind(k) {}
};

void destroyObj(Obj* o) noexcept;

inline void retainObj(Obj* o) noexcept {
  if (o->rc >= 0) ++o->rc;
}
inline void releaseObj(Obj* o) noexcept {
  if (o->rc > 0 && --o->rc == 0) destroyObj(o);
}

enum class VKind : uint8_t { Scalar, Object, Ref };

// One slot: an ordinal (int64), a float, an object pointer (may be null:
// empty string, empty array, empty set) or a reference to another slot.
struct Value {
  union {
    int64_t i;
    double f;
    Obj* o;
    Value* ref;
  };
  VKind kind = VKind::Scalar;

  Value() noexcept : i(0) {}
  static Value ofInt(int64_t v) noexcept {
    Value r;
    r.i = v;
    return r;
  }
  static Value ofFloat(double v) noexcept {
    Value r;
    r.f = v;
    return r;
  }
  // Takes over one reference of o (o may be null).
  static Value adopt(Obj* obj) noexcept {
    Value r;
    r.kind = VKind::Object;
    r.o = obj;
    return r;
  }
  static Value ofRef(Value* target) noexcept {
    Value r;
    r.kind = VKind::Ref;
    r.ref = target;
    return r;
  }
  static Value nullObj() noexcept { return adopt(nullptr); }

  Value(const Value& v) noexcept : i(v.i), kind(v.kind) {
    if (kind == VKind::Object && o) retainObj(o);
  }
  Value(Value&& v) noexcept : i(v.i), kind(v.kind) {
    v.kind = VKind::Scalar;
    v.i = 0;
  }
  Value& operator=(const Value& v) noexcept {
    if (this != &v) {
      if (v.kind == VKind::Object && v.o) retainObj(v.o);
      clear();
      i = v.i;
      kind = v.kind;
    }
    return *this;
  }
  Value& operator=(Value&& v) noexcept {
    if (this != &v) {
      clear();
      i = v.i;
      kind = v.kind;
      v.kind = VKind::Scalar;
      v.i = 0;
    }
    return *this;
  }
  ~Value() { clear(); }

  // Drops an object reference; the slot becomes scalar 0.
  void clear() noexcept {
    if (kind == VKind::Object && o) releaseObj(o);
    kind = VKind::Scalar;
    i = 0;
  }
  bool isObj() const noexcept { return kind == VKind::Object; }
};

// Bytes held by script strings, records and arrays in the whole process. A
// charge past the budget throws std::bad_alloc, which ends the run (sandbox).
extern std::atomic<int64_t> g_heapBytes;
constexpr int64_t kMaxHeapBytes = int64_t(1) << 30;
constexpr size_t kMaxStringLength = size_t(1) << 25;

// The limit of the run going on on this thread: what its script data may
// grow by (charges less refunds made on this thread while it runs), on top
// of the process-wide budget. Null outside a run.
struct RunHeap {
  int64_t used = 0;
  int64_t limit = kMaxHeapBytes;
};
extern thread_local RunHeap* t_runHeap;

void chargeHeap(int64_t bytes);
inline void refundHeap(int64_t bytes) noexcept {
  g_heapBytes.fetch_sub(bytes, std::memory_order_relaxed);
  if (RunHeap* h = t_runHeap) h->used -= bytes;
}
inline bool heapAllows(int64_t bytes) noexcept {
  const RunHeap* h = t_runHeap;
  return g_heapBytes.load(std::memory_order_relaxed) + bytes <= kMaxHeapBytes && (!h || h->used + bytes <= h->limit);
}

struct StrObj : Obj {
  std::string s;
  int64_t charged = 0;
  explicit StrObj(std::string v) : Obj(ObjKind::String), s(std::move(v)) {
    chargeHeap(int64_t(s.size()));
    charged = int64_t(s.size());
  }
  ~StrObj() { refundHeap(charged); }
  // After changing s in place.
  void recharge() {
    int64_t now = int64_t(s.size());
    if (now > charged) chargeHeap(now - charged);
    else refundHeap(charged - now);
    charged = now;
  }
};

struct RecObj : Obj {
  const Type* type;
  std::vector<Value> fields;
  int64_t charged = 0;
  // The host's identity of the record (0 none): copied with the record, never
  // seen by the script, so the host finds its own element after a reorder.
  uint64_t hostId = 0;
  RecObj(const Type* t, size_t nFields) : Obj(ObjKind::Record), type(t) {
    valueSemantics = true;
    chargeHeap(int64_t(nFields * sizeof(Value)));
    charged = int64_t(nFields * sizeof(Value));
    fields.reserve(nFields);
  }
  ~RecObj() { refundHeap(charged); }
};

struct SetObj : Obj {
  uint64_t bits[4] = {0, 0, 0, 0};  // ordinals 0..255
  SetObj() noexcept : Obj(ObjKind::Set) {}
  bool has(int64_t v) const noexcept { return v >= 0 && v < 256 && (bits[v >> 6] >> (v & 63)) & 1; }
  void add(int64_t v) noexcept { bits[v >> 6] |= uint64_t(1) << (v & 63); }
  void remove(int64_t v) noexcept { bits[v >> 6] &= ~(uint64_t(1) << (v & 63)); }
  bool empty() const noexcept { return !(bits[0] | bits[1] | bits[2] | bits[3]); }
};

// Dynamic and static arrays. A dynamic array may be backed by a host source
// whose elements are produced on demand until the script writes to it.
struct ArrObj : Obj {
  const Type* elemType;
  std::vector<Value> elems;
  std::shared_ptr<LazyArraySource> lazy;
  size_t lazyLength = 0;
  int64_t cacheIndex = -1;  // last element produced by the lazy source
  Value cache;

  int64_t charged = 0;

  explicit ArrObj(const Type* elem) : Obj(ObjKind::Array), elemType(elem) {}
  ~ArrObj();
  size_t length() const noexcept { return lazy ? lazyLength : elems.size(); }
  // Element for reading; lazy arrays produce it without materialising.
  const Value& get(size_t index);
  // Turns a lazy array into an ordinary one (before any write).
  void materialize();
  // Charges the heap budget for n elements; call before growing, after shrinking.
  void chargeFor(size_t n);
};

// Helpers on values.
std::string_view strOf(const Value& v) noexcept;
Value makeString(std::string s);
Value makeImmortalString(std::string s);
// A deep copy of a record or static array (dynamic arrays inside are shared).
Obj* cloneObj(const Obj* o);
// Prepares a value to be stored: clones a record or static array unless this
// value holds its only reference.
inline void ownValue(Value& v) {
  if (v.kind == VKind::Object && v.o && v.o->valueSemantics && v.o->rc != 1) {
    Obj* c = cloneObj(v.o);
    v = Value::adopt(c);
  }
}
// The default value of a type: 0, empty, or a fresh record / static array.
Value defaultValue(const Type* t);
// A unique copy of a dynamic array with newLen elements (new ones default).
ArrObj* resizedCopy(ArrObj* src, const Type* elemType, size_t newLen);
// SetLength of a dynamic array slot: resizes in place when unshared, else copies.
void resizeDynArray(Value& slot, const Type* elemType, size_t newLen);

}  // namespace pascalscript
