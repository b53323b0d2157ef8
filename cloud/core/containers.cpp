/*
 * Implements the pointer arrays, string list and string table declared in the header. CVoidArray
 * does all storage work and calls the virtual FreeItem for each item it drops; the owning and
 * counted subclasses override it. CStringList pairs an owning array of strings with a plain array
 * of object pointers and keeps the two the same length, rolling one back when the other fails to
 * grow. CHashList pairs two such lists the same way and calls its hooks after each change, which
 * CExHashList uses to keep one selection flag per entry in step.
 */
#include "core/containers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace cloud {

namespace {

// Bytes 1..31 count as control; NUL is excluded, so the skipping loops stop at the terminator
// instead of running past it.
inline bool IsControl(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 31;
}

// Folds only A..Z; bytes of 128 and above pass unchanged, so non-ASCII letters compare by raw
// byte.
inline unsigned char FoldAscii(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// key itself (shared) when it has no ASCII capital, else a lower-cased copy.
CString LowerAscii(const CString& key) {
  const std::string_view v = key.view();
  if (std::none_of(v.begin(), v.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) return key;
  std::string lower(v);
  for (char& c : lower) c = static_cast<char>(FoldAscii(c));
  return CString(lower);
}

// A function-local static shared by every out-of-range GetAt, so that GetAt can return a
// reference.
const CString& NullString() noexcept {
  static const CString null = CString::Null();
  return null;
}

}  // namespace

// ---------------- CVoidArray ----------------

CVoidArray::~CVoidArray() { std::free(FItems); }

void CVoidArray::Grow(int32_t n) {
  int64_t capacity = n;
  if (FItems) {
    // Example with grow-by 0: a full 800-slot array holding 800 items is asked for n = 801. The
    // step is clamp(100, 4, 1024) = 100, so the capacity becomes max(801, 900) = 900. The int64
    // sum keeps capacity plus step from overflowing before the cap at INT32_MAX.
    const int32_t step = FGrowBy ? FGrowBy : std::clamp(FCount / 8, 4, 1024);
    capacity = std::min<int64_t>(std::max<int64_t>(n, int64_t{FCapacity} + step), INT32_MAX);
  }
  // realloc leaves the old block in place when it fails, so FItems is replaced only after the
  // check and the array stays usable when bad_alloc is thrown.
  auto* items = static_cast<void**>(std::realloc(FItems, static_cast<size_t>(capacity) * sizeof(void*)));
  if (!items) throw std::bad_alloc();
  FItems = items;
  FCapacity = static_cast<int32_t>(capacity);
}

void CVoidArray::SetSize(int32_t n) {
  if (n <= 0) {
    RemoveAll();
    return;
  }
  if (n < FCount) {
    const int32_t old = FCount;
    // The count drops before the items are freed, so a FreeItem that looks at the array sees it
    // already shortened; the storage itself is kept.
    FCount = n;
    for (int32_t i = n; i < old; ++i) FreeItem(FItems[i]);
    return;
  }
  if (n > FCapacity) Grow(n);
  // Slots past the count may hold pointers left by an earlier shrink or uninitialized memory from
  // realloc, so they are zeroed.
  std::memset(FItems + FCount, 0, static_cast<size_t>(n - FCount) * sizeof(void*));
  FCount = n;
}

int32_t CVoidArray::Add(void* item) {
  const int32_t index = FCount;
  SetSize(FCount + 1);
  FItems[index] = item;
  return index;
}

void CVoidArray::InsertAt(int32_t index, void* item) {
  if (index < 0) index = 0;
  if (index < FCount) {
    SetSize(FCount + 1);
    // SetSize has already raised FCount, so FCount - 1 - index items move up; with count 3 and
    // index 1, slots 1 and 2 move into 2 and 3.
    std::memmove(FItems + index + 1, FItems + index, static_cast<size_t>(FCount - 1 - index) * sizeof(void*));
  } else {
    SetSize(index + 1);
  }
  FItems[index] = item;
}

void CVoidArray::SetAt(int32_t index, void* item) {
  if (index < 0) return;
  if (index >= FCount) SetSize(index + 1);
  void* old = FItems[index];
  FItems[index] = item;
  // Storing the pointer already held frees nothing, so setting an item again does not delete it.
  if (old && old != item) FreeItem(old);
}

void CVoidArray::RemoveAt(int32_t index, int32_t count) noexcept {
  if (index < 0 || index >= FCount || count <= 0) return;
  // With index 5 and count 10 in a 7-item array, only 2 items are removed.
  count = std::min(count, FCount - index);
  for (int32_t i = index; i < index + count; ++i) FreeItem(FItems[i]);
  std::memmove(FItems + index, FItems + index + count,
               static_cast<size_t>(FCount - index - count) * sizeof(void*));
  FCount -= count;
}

void CVoidArray::RemoveAll() noexcept {
  // Detached first: an item's destructor may look at the array.
  void** items = FItems;
  const int32_t count = FCount;
  FItems = nullptr;
  FCount = 0;
  FCapacity = 0;
  for (int32_t i = 0; i < count; ++i) FreeItem(items[i]);
  std::free(items);
}

int32_t CVoidArray::IndexOf(const void* item) const noexcept {
  for (int32_t i = 0; i < FCount; ++i) {
    if (FItems[i] == item) return i;
  }
  return -1;
}

// ---------------- CStringList ----------------

CStringList::~CStringList() = default;

int32_t CStringList::CompareNoCase(std::string_view a, std::string_view b) noexcept {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = FoldAscii(a[i]);
    const unsigned char cb = FoldAscii(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // On a common prefix the shorter string sorts first: "ab" before "AbC".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

const CString& CStringList::GetAt(int32_t index) const noexcept {
  const CString* s = FStrings.GetAt(index);
  // FStrings holds null both outside the list and in slots grown but never written, so both cases
  // return the shared null string.
  return s ? *s : NullString();
}

void CStringList::SetObjAt(int32_t index, void* object) noexcept {
  if (index >= 0 && index < GetSize()) FObjects.SetAt(index, object);
}

void CStringList::AppendEntry(CString* text, void* object) {
  const int32_t count = FObjects.GetSize();
  try {
    // The object goes in first; if that fails, FStrings never received text, so text is deleted
    // here to keep the ownership promise.
    FObjects.Add(object);
  } catch (...) {
    delete text;
    throw;
  }
  try {
    FStrings.Add(text);  // deletes text when it throws
  } catch (...) {
    // FStrings.Add failed after the object was appended; cutting FObjects back keeps both arrays
    // the same length.
    FObjects.SetSize(count);
    throw;
  }
}

void CStringList::InsertEntry(int32_t index, CString* text, void* object) {
  if (index < 0) index = 0;
  const int32_t count = FObjects.GetSize();
  try {
    FObjects.InsertAt(index, object);
  } catch (...) {
    delete text;
    throw;
  }
  try {
    FStrings.InsertAt(index, text);  // deletes text when it throws
  } catch (...) {
    // The undo must match how InsertAt grew the array. Inside the list one slot was opened, and it
    // is removed. At or past the end the array grew to index + 1, so it is cut back to the old
    // count, dropping the null gap.
    if (index < count) {
      FObjects.RemoveAt(index);
    } else {
      FObjects.SetSize(count);
    }
    throw;
  }
}

CString& CStringList::EntryForWrite(int32_t index) {
  // Growth goes through SetCount so that the object array grows together with the string array.
  if (index >= GetSize()) SetCount(index + 1);
  CString* s = FStrings.GetAt(index);
  if (!s) {
    s = new CString();
    FStrings.SetAt(index, s);  // in range: cannot throw
  }
  // Every write through this entry clears its object; SetAt sets the object again afterwards.
  FObjects.SetAt(index, nullptr);
  return *s;
}

int32_t CStringList::Add(const CString& text, void* object) {
  if (FUnsorted) {
    const int32_t index = GetSize();
    AppendEntry(new CString(text), object);
    return index;
  }
  int32_t index = 0;
  // Sorted lists insert at the index Find returns, which keeps the order; a string already present
  // is handled by the duplicate policy.
  if (Find(text, index)) {
    if (FDuplicatePolicy == 1) return index;
    throw CNExcept{FDuplicatePolicy == 2 ? 8 : 16};
  }
  InsertEntry(index, new CString(text), object);
  return index;
}

bool CStringList::Find(const CString& text, int32_t& index) const {
  if (FUnsorted) throw CNExcept{2};
  const std::string_view key = text.view();
  int32_t low = 0;
  int32_t high = GetSize() - 1;
  bool found = false;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const int32_t c = CompareNoCase(GetAt(mid).view(), key);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      // On a match the search continues to the left. Under policy 0 it keeps going, so index ends
      // at the first of the equal strings; other policies stop at once with low = mid.
      if (c == 0) {
        found = true;
        if (FDuplicatePolicy != 0) low = mid;
      }
    }
  }
  // When nothing matches, low is the first position whose string compares greater; for example "b"
  // in {"a","c"} gives 1.
  index = low;
  return found;
}

int32_t CStringList::IndexOf(const CString& text) const noexcept {
  const std::string_view key = text.view();
  for (int32_t i = 0; i < GetSize(); ++i) {
    // The search is linear and case-folded, so it works on sorted and unsorted lists alike.
    if (CompareNoCase(GetAt(i).view(), key) == 0) return i;
  }
  return -1;
}

void CStringList::SetAt(int32_t index, const CString& text, void* object) {
  if (index < 0) return;
  EntryForWrite(index) = text;
  FObjects.SetAt(index, object);
}

void CStringList::InsertAt(int32_t index, const CString& text, void* object) {
  InsertEntry(index, new CString(text), object);
}

void CStringList::Append(const CStringList& other) {
  if (&other == this) {
    // Adding to the list being read: take the strings first.
    std::vector<CString> copies;
    copies.reserve(static_cast<size_t>(GetSize()));
    for (int32_t i = 0; i < GetSize(); ++i) copies.push_back(GetAt(i));
    for (const CString& s : copies) Add(s);
    return;
  }
  for (int32_t i = 0; i < other.GetSize(); ++i) Add(other.GetAt(i));
}

void CStringList::SetCount(int32_t n) {
  if (n <= 0) {
    RemoveAll();
    return;
  }
  const int32_t count = GetSize();
  // Strings grow first; if the object array then fails, the strings are cut back, and the new null
  // slots free nothing.
  FStrings.SetSize(n);
  try {
    FObjects.SetSize(n);
  } catch (...) {
    FStrings.SetSize(count);
    throw;
  }
}

void CStringList::RemoveAt(int32_t index) noexcept {
  if (index < 0 || index >= GetSize()) return;
  FStrings.RemoveAt(index);
  FObjects.RemoveAt(index);
}

void CStringList::RemoveAll() noexcept {
  FStrings.RemoveAll();
  FObjects.RemoveAll();
}

int32_t CStringList::Split(const char* text, int32_t reserve) {
  // A reserve above 0 keeps the existing entries so their buffers can be reused; a list shorter
  // than reserve is padded first.
  if (reserve <= 0) {
    RemoveAll();
  } else if (GetSize() < reserve) {
    SetCount(reserve);
  }
  // Null text reads as empty and gives count 0.
  const char* p = text ? text : "";
  while (IsControl(*p)) ++p;
  int32_t count = 0;
  while (*p) {
    while (*p == ' ') ++p;
    if (*p == FQuote) {
      CString item = ReadQuotedItem(p, FQuote);
      EntryForWrite(count) = std::move(item);
      // Blanks between the closing quote and the separator are no item.
      while (*p == ' ' || IsControl(*p)) ++p;
    } else {
      const char* begin = p;
      while (*p && *p != FSeparator && !IsControl(*p)) ++p;
      const char* end = p;
      while (end > begin && end[-1] == ' ') --end;
      const auto length = static_cast<int32_t>(end - begin);
      // PrepareWrite keeps a reused entry's buffer when it is unshared and
      // large enough: no allocation per field when splitting many lines.
      char* dst = EntryForWrite(count).PrepareWrite(length);
      if (length > 0) std::memcpy(dst, begin, static_cast<size_t>(length));
      while (IsControl(*p)) ++p;
    }
    ++count;
    // A trailing separator is consumed with nothing after it, so "a," gives one item, while "a,,b"
    // gives three with an empty middle one.
    if (*p == FSeparator) {
      ++p;
      while (IsControl(*p)) ++p;
    }
  }
  return count;
}

CString CStringList::Combine() const {
  if (GetSize() == 0) {
    const char both[2] = {FQuote, FQuote};
    return CString(both, 2);
  }
  const char quote[2] = {FQuote, 0};
  const char doubled[3] = {FQuote, FQuote, 0};
  std::string out;
  bool any = false;
  for (int32_t i = 0; i < GetSize(); ++i) {
    const CString* s = FStrings.GetAt(i);
    // Entries never written are skipped without a separator, so a list holding only such entries
    // gives an empty string, not two quotes.
    if (!s) continue;
    const std::string_view v = s->view();
    const bool needsQuotes =
        !FQuoteWhenNeeded || std::any_of(v.begin(), v.end(), [this](char c) {
          return static_cast<unsigned char>(c) < 32 || c == FQuote || c == FSeparator;
        });
    if (needsQuotes) {
      out += QuoteString(*s, quote, doubled).view();
    } else {
      out += v;
    }
    out += FSeparator;
    any = true;
  }
  // Drops the separator written after the last item.
  if (any) out.pop_back();
  return CString(out);
}

// ---------------- CHashList ----------------

CHashList::~CHashList() = default;

int32_t CHashList::Add(const CString& key, const CString& value) {
  // Case-insensitive tables store their keys lower-cased; lookups fold case anyway, so this
  // changes only what GetKey returns.
  const CString storedKey = FCaseSensitive ? key : LowerAscii(key);
  int32_t index = 0;
  // Unsorted lists append, and sorted lists with policy 0 insert in order, throwing CNExcept{16}
  // on a duplicate. Under other policies an existing key has its value overwritten, and the call
  // returns without invoking EntryInserted.
  if (FKeys.IsUnsorted() || FKeys.GetDuplicatePolicy() == 0) {
    index = FKeys.Add(storedKey);
  } else if (FKeys.Find(storedKey, index)) {
    FValues.SetAt(index, value);
    return index;
  } else {
    FKeys.InsertAt(index, storedKey);
  }
  try {
    // FValues is unsorted, so InsertAt is positional and the value lands at the key's index,
    // keeping the two lists parallel.
    FValues.InsertAt(index, value);
  } catch (...) {
    FKeys.RemoveAt(index);
    throw;
  }
  try {
    // A throwing hook undoes both inserts, leaving the table as it was.
    EntryInserted(index);
  } catch (...) {
    FKeys.RemoveAt(index);
    FValues.RemoveAt(index);
    throw;
  }
  return index;
}

int32_t CHashList::IndexOfKey(const CString& key) const {
  // Keys compare ignoring case, so lower-casing the key first would not
  // change the result.
  if (FKeys.IsUnsorted()) return FKeys.IndexOf(key);
  int32_t index = 0;
  return FKeys.Find(key, index) ? index : -1;
}

CString CHashList::GetValue(const CString& key) const {
  const int32_t index = IndexOfKey(key);
  return index >= 0 ? GetValueAt(index) : CString();
}

void CHashList::RemoveAt(int32_t index) noexcept {
  if (index < 0 || index >= GetSize()) return;
  FKeys.RemoveAt(index);
  FValues.RemoveAt(index);
  // The hook runs after both lists have dropped the entry, so it sees the shifted indices.
  EntryRemoved(index);
}

void CHashList::RemoveAll() noexcept {
  FKeys.RemoveAll();
  FValues.RemoveAll();
  EntriesCleared();
}

// ---------------- CExHashList ----------------

void CExHashList::EntryInserted(int32_t index) {
  const auto at = static_cast<size_t>(index);
  // If the flags are shorter than the index, they are padded with unselected entries so the insert
  // position exists; a new entry always starts unselected.
  if (at > FSelected.size()) FSelected.resize(at);
  FSelected.insert(FSelected.begin() + index, uint8_t{0});
}

void CExHashList::EntryRemoved(int32_t index) noexcept {
  if (index >= 0 && static_cast<size_t>(index) < FSelected.size()) FSelected.erase(FSelected.begin() + index);
}

void CExHashList::EntriesCleared() noexcept { FSelected.clear(); }

void CExHashList::SetSelected(int32_t index, bool selected) noexcept {
  if (index >= 0 && static_cast<size_t>(index) < FSelected.size()) FSelected[static_cast<size_t>(index)] = selected ? 1 : 0;
}

bool CExHashList::GetSelected(int32_t index) const noexcept {
  return index >= 0 && static_cast<size_t>(index) < FSelected.size() && FSelected[static_cast<size_t>(index)] != 0;
}

int32_t CExHashList::GetNextSelectedIndex(int32_t start) const noexcept {
  // int64 keeps start = INT32_MAX from overflowing; start -1 scans from 0, and start 2 scans from
  // 3.
  const int64_t first = start < 0 ? 0 : int64_t{start} + 1;
  for (int64_t i = first; i < static_cast<int64_t>(FSelected.size()); ++i) {
    if (FSelected[static_cast<size_t>(i)]) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace cloud
