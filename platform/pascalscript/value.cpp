/*
 * Implements the heap objects behind Value: budget accounting, destruction, lazy host-backed
 * arrays, deep copies for value semantics, default values and SetLength. Objects charge their
 * bytes through chargeHeap when created or grown and refund them in their destructors; objects
 * under construction sit in a holding Value, so a std::bad_alloc thrown midway releases the
 * partial object.
 */
#include "pascalscript/value.h"

#include "pascalscript/interpreter.h"
#include "pascalscript/types.h"

namespace pascalscript {

std::atomic<int64_t> g_heapBytes{0};
thread_local RunHeap* t_runHeap = nullptr;

// Adds first and rolls back on failure, so the process-wide check sees concurrent charges; e.g.
// with used 900 and limit 1000, charging 200 undoes the add and throws, leaving used at 900.
void chargeHeap(int64_t bytes) {
  if (bytes <= 0) return;
  RunHeap* h = t_runHeap;
  if (g_heapBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes > kMaxHeapBytes ||
      (h && h->used + bytes > h->limit)) {
    g_heapBytes.fetch_sub(bytes, std::memory_order_relaxed);
    throw std::bad_alloc();
  }
  if (h) h->used += bytes;
}

// Obj has no virtual destructor, so the cast selects the concrete destructor that refunds the
// charge.
void destroyObj(Obj* o) noexcept {
  switch (o->kind) {
    case ObjKind::String:
      delete static_cast<StrObj*>(o);
      break;
    case ObjKind::Array:
      delete static_cast<ArrObj*>(o);
      break;
    case ObjKind::Record:
      delete static_cast<RecObj*>(o);
      break;
    case ObjKind::Set:
      delete static_cast<SetObj*>(o);
      break;
  }
}

ArrObj::~ArrObj() { refundHeap(charged); }

void ArrObj::chargeFor(size_t n) {
  int64_t want = int64_t(n * sizeof(Value));
  if (want > charged)
    chargeHeap(want - charged);
  else
    refundHeap(charged - want);
  charged = want;
}

const Value& ArrObj::get(size_t index) {
  if (!lazy) return elems[index];
  // Only one produced element is kept, so the returned reference changes when another index is
  // read; cacheIndex is cleared before fill so a throwing fill leaves no stale hit.
  if (cacheIndex != int64_t(index)) {
    cacheIndex = -1;
    cache = defaultValue(elemType);
    lazy->fill(index, ValueRef(&cache, elemType));
    cacheIndex = int64_t(index);
  }
  return cache;
}

void ArrObj::materialize() {
  if (!lazy) return;
  // The lazy state is cleared before charging, so length() reports elems from here on; each
  // element starts as the default and the source fills it in place.
  std::shared_ptr<LazyArraySource> src = std::move(lazy);
  size_t n = lazyLength;
  lazy.reset();
  lazyLength = 0;
  cacheIndex = -1;
  cache.clear();
  elems.clear();
  chargeFor(n);
  elems.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    elems.push_back(defaultValue(elemType));
    src->fill(k, ValueRef(&elems.back(), elemType));
  }
}

std::string_view strOf(const Value& v) noexcept {
  if (v.kind != VKind::Object || !v.o) return {};
  return static_cast<const StrObj*>(v.o)->s;
}

Value makeString(std::string s) {
  if (s.empty()) return Value::nullObj();
  return Value::adopt(new StrObj(std::move(s)));
}

Value makeImmortalString(std::string s) {
  if (s.empty()) return Value::nullObj();
  auto* o = new StrObj(std::move(s));
  // An rc of -1 makes retainObj and releaseObj skip the object, so it is never destroyed and its
  // charge stays.
  o->rc = -1;
  return Value::adopt(o);
}

namespace {
Value cloneElement(const Value& v) {
  // Strings, dynamic arrays and sets are shared by reference count; records and static arrays are
  // deep-copied.
  if (v.kind == VKind::Object && v.o && v.o->valueSemantics) return Value::adopt(cloneObj(v.o));
  return v;
}
}  // namespace

Obj* cloneObj(const Obj* o) {
  if (o->kind == ObjKind::Record) {
    auto* src = static_cast<const RecObj*>(o);
    auto* r = new RecObj(src->type, src->fields.size());
    Value hold = Value::adopt(r);
    r->hostId = src->hostId;
    for (const Value& f : src->fields) r->fields.push_back(cloneElement(f));
    // Setting the holder to scalar stops its destructor from releasing, so the single reference
    // passes to the caller; until then an exception frees the partial record.
    hold.kind = VKind::Scalar;  // hand the reference to the caller
    return r;
  }
  if (o->kind == ObjKind::Array) {
    auto* src = static_cast<const ArrObj*>(o);
    auto* a = new ArrObj(src->elemType);
    Value hold = Value::adopt(a);
    a->valueSemantics = src->valueSemantics;
    a->chargeFor(src->elems.size());
    a->elems.reserve(src->elems.size());
    for (const Value& e : src->elems) a->elems.push_back(cloneElement(e));
    hold.kind = VKind::Scalar;
    return a;
  }
  if (o->kind == ObjKind::Set) {
    auto* s = new SetObj();
    for (int k = 0; k < 4; ++k) s->bits[k] = static_cast<const SetObj*>(o)->bits[k];
    return s;
  }
  return new StrObj(static_cast<const StrObj*>(o)->s);
}

Value defaultValue(const Type* t) {
  switch (t->kind) {
    case TypeKind::Double:
      return Value::ofFloat(0.0);
    case TypeKind::String:
    case TypeKind::DynArray:
    case TypeKind::Set:
    case TypeKind::Nil:
    case TypeKind::EmptySet:
      return Value::nullObj();
    case TypeKind::Record: {
      auto* r = new RecObj(t, t->fields.size());
      Value v = Value::adopt(r);
      for (const Field& f : t->fields) r->fields.push_back(defaultValue(f.type));
      return v;
    }
    case TypeKind::StaticArray: {
      auto* a = new ArrObj(t->elem);
      Value v = Value::adopt(a);
      a->valueSemantics = true;
      size_t n = size_t(t->hi - t->lo + 1);
      a->chargeFor(n);
      a->elems.reserve(n);
      for (size_t k = 0; k < n; ++k) a->elems.push_back(defaultValue(t->elem));
      return v;
    }
    default:
      return Value::ofInt(0);
  }
}

ArrObj* resizedCopy(ArrObj* src, const Type* elemType, size_t newLen) {
  auto* a = new ArrObj(elemType);
  Value hold = Value::adopt(a);
  a->chargeFor(newLen);
  a->elems.reserve(newLen);
  // Reads through get, so a lazy source is copied without materialising it: length 5 to 3 keeps 3,
  // length 5 to 8 keeps 5 and adds 3 defaults, and a null source gives all defaults.
  size_t keep = src ? std::min(src->length(), newLen) : 0;
  for (size_t k = 0; k < keep; ++k) a->elems.push_back(cloneElement(src->get(k)));
  for (size_t k = keep; k < newLen; ++k) a->elems.push_back(defaultValue(elemType));
  hold.kind = VKind::Scalar;  // hand the reference to the caller
  return a;
}

void resizeDynArray(Value& slot, const Type* elemType, size_t newLen) {
  auto* arr = static_cast<ArrObj*>(slot.o);
  size_t old = arr ? arr->length() : 0;
  // Only an unshared, non-lazy array changes in place, shrinking before the refund and charging
  // before growth; shared or lazy arrays get a fresh copy so other holders keep the old contents,
  // and length 0 then gives the null object.
  if (arr && arr->rc == 1 && !arr->lazy) {
    if (newLen < old) {
      arr->elems.resize(newLen);
      arr->chargeFor(newLen);
    } else {
      arr->chargeFor(newLen);
      arr->elems.reserve(newLen);
      for (size_t k = old; k < newLen; ++k) arr->elems.push_back(defaultValue(elemType));
    }
  } else if (newLen == 0) {
    slot = Value::nullObj();
  } else {
    slot = Value::adopt(resizedCopy(arr, elemType, newLen));
  }
}

}  // namespace pascalscript
