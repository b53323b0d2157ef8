// The library's collections: growable pointer arrays (plain, owning, counted),
// the string list with its comma-separated text form, and the string table.
// None of them locks: one thread at a time unless the owner locks.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/cstring.h"
#include "core/nbase.h"

namespace cloud {

// Growable array of untyped pointers; it does not own what they point to.
// An array without storage gets exactly the size asked for; a full one grows
// by the grow-by step or, when that is 0, by count / 8 clamped to 4..1024
// slots, so large arrays grow geometrically.
class CVoidArray : public CNBase {
 public:
  CVoidArray() noexcept = default;
  ~CVoidArray() override;

  int32_t GetSize() const noexcept { return FCount; }
  int32_t GetCapacity() const noexcept { return FCapacity; }
  // Slots added per growth; 0 = automatic (see above).
  void SetGrowBy(int32_t step) noexcept { FGrowBy = step < 0 ? 0 : step; }

  // New slots are null; n <= 0 frees the storage; shrinking lowers the count
  // (owning arrays free the dropped items).
  void SetSize(int32_t n);
  // Appends; returns the new item's index.
  int32_t Add(void* item);
  // Moves the items from index on up by one; an index at or beyond the count
  // grows the array to index + 1 (the gap is null). A negative index counts as 0.
  void InsertAt(int32_t index, void* item);
  // Null outside 0..count-1.
  void* GetAt(int32_t index) const noexcept {
    return index >= 0 && index < FCount ? FItems[index] : nullptr;
  }
  // Replaces the item, freeing the old one in owning arrays; an index at or
  // beyond the count grows the array; a negative index is ignored.
  void SetAt(int32_t index, void* item);
  // Removes count items from index on and closes the gap; the range is cut
  // to the array.
  void RemoveAt(int32_t index, int32_t count = 1) noexcept;
  // Frees every item (owning arrays) and the storage: count and capacity 0.
  void RemoveAll() noexcept;
  // Index of the first slot holding item, or -1.
  int32_t IndexOf(const void* item) const noexcept;

 protected:
  // Called once for every item the array drops; owning arrays delete or
  // release it. Destructors of owning arrays call RemoveAll themselves.
  virtual void FreeItem(void* item) noexcept {}

 private:
  void Grow(int32_t n);

  void** FItems = nullptr;
  int32_t FCount = 0;
  int32_t FCapacity = 0;
  int32_t FGrowBy = 0;  // 0 = automatic
};

// Array that owns heap objects of type T: removing an item deletes it.
template <class T>
class CPtrArray : public CVoidArray {
 public:
  CPtrArray() noexcept = default;
  ~CPtrArray() override { RemoveAll(); }

  // Takes ownership of item, also when the array cannot grow (then it is
  // deleted and the exception passed on).
  int32_t Add(T* item) {
    try {
      return CVoidArray::Add(item);
    } catch (...) {
      delete item;
      throw;
    }
  }
  void InsertAt(int32_t index, T* item) {
    try {
      CVoidArray::InsertAt(index, item);
    } catch (...) {
      delete item;
      throw;
    }
  }
  void SetAt(int32_t index, T* item) {
    if (index < 0) {
      delete item;
      return;
    }
    try {
      CVoidArray::SetAt(index, item);
    } catch (...) {
      delete item;
      throw;
    }
  }
  T* GetAt(int32_t index) const noexcept { return static_cast<T*>(CVoidArray::GetAt(index)); }

 protected:
  void FreeItem(void* item) noexcept override { delete static_cast<T*>(item); }
};

// Array of counted items (CNRef records, or CNBase objects): it holds one
// reference to each item and releases it when the item is removed.
template <class T>
class CItfArray : public CVoidArray {
 public:
  CItfArray() noexcept = default;
  ~CItfArray() override { RemoveAll(); }

  // Adopts the caller's reference, also when the array cannot grow (then the
  // reference is released and the exception passed on).
  int32_t Add(T* item) {
    try {
      return CVoidArray::Add(item);
    } catch (...) {
      if (item) item->Release();
      throw;
    }
  }
  void InsertAt(int32_t index, T* item) {
    try {
      CVoidArray::InsertAt(index, item);
    } catch (...) {
      if (item) item->Release();
      throw;
    }
  }
  void SetAt(int32_t index, T* item) {
    if (index < 0) {
      if (item) item->Release();
      return;
    }
    try {
      CVoidArray::SetAt(index, item);
    } catch (...) {
      if (item) item->Release();
      throw;
    }
  }
  // Borrowed: valid while the array holds the item.
  T* GetAt(int32_t index) const noexcept { return static_cast<T*>(CVoidArray::GetAt(index)); }
  // With one reference added for the caller (null stays null).
  T* GetAddRef(int32_t index) const noexcept {
    T* item = GetAt(index);
    if (item) item->AddRef();
    return item;
  }

 protected:
  void FreeItem(void* item) noexcept override {
    if (item) static_cast<T*>(item)->Release();
  }
};

// List of strings with one untyped object pointer per string (not owned).
// Unsorted lists keep insertion order; sorted lists stay ordered by
// CompareNoCase and never hold two equal strings.
class CStringList : public CNBase {
 public:
  // duplicatePolicy (sorted lists): what Add does with a string already
  // present: 1 returns its index, 2 throws CNExcept{8}, anything else
  // CNExcept{16}.
  explicit CStringList(bool unsorted = true, int32_t duplicatePolicy = 0) noexcept
      : FUnsorted(unsorted), FDuplicatePolicy(duplicatePolicy) {}
  ~CStringList() override;

  // Byte-wise comparison after folding ASCII letters: <0, 0, >0.
  static int32_t CompareNoCase(std::string_view a, std::string_view b) noexcept;

  int32_t GetSize() const noexcept { return FStrings.GetSize(); }
  // The null string for an index outside the list or an entry never written.
  const CString& GetAt(int32_t index) const noexcept;
  void* GetObjAt(int32_t index) const noexcept { return FObjects.GetAt(index); }
  // Ignored outside 0..count-1.
  void SetObjAt(int32_t index, void* object) noexcept;

  bool IsUnsorted() const noexcept { return FUnsorted; }
  int32_t GetDuplicatePolicy() const noexcept { return FDuplicatePolicy; }
  // true: Combine quotes only items that need it; false: every item.
  void SetQuoteWhenNeeded(bool onlyWhenNeeded) noexcept { FQuoteWhenNeeded = onlyWhenNeeded; }
  void SetQuoteChar(char quote) noexcept { FQuote = quote; }
  void SetSeparator(char separator) noexcept { FSeparator = separator; }
  char GetQuoteChar() const noexcept { return FQuote; }
  char GetSeparator() const noexcept { return FSeparator; }

  // Adds a copy of text with its object; returns its index (see the policy).
  int32_t Add(const CString& text, void* object = nullptr);
  // Sorted lists only (else CNExcept{2}): true with the index of an equal
  // string, or false with the index where text would be inserted.
  bool Find(const CString& text, int32_t& index) const;
  // Linear search ignoring case; -1 when absent.
  int32_t IndexOf(const CString& text) const noexcept;
  // Replaces string and object; an index at or beyond the count grows the
  // list; a negative index is ignored.
  void SetAt(int32_t index, const CString& text, void* object = nullptr);
  // Inserts, moving later entries up; an index beyond the count grows the list.
  void InsertAt(int32_t index, const CString& text, void* object = nullptr);
  // Adds every string of other (objects null), one Add each.
  void Append(const CStringList& other);
  // n <= 0 empties the list; otherwise both arrays get n entries (new ones
  // hold no string and a null object).
  void SetCount(int32_t n);
  void RemoveAt(int32_t index) noexcept;
  // Deletes every string; the objects are not touched.
  void RemoveAll() noexcept;

  // Reads the separated text form into the list and returns the item count.
  // reserve 0 empties the list first; otherwise the list keeps at least
  // reserve entries and this text's items overwrite them from index 0 on
  // (reusing their buffers), entries behind the last item keep what they
  // held, and overwritten entries lose their object. text must not point
  // into this list's own strings.
  int32_t Split(const char* text, int32_t reserve = 0);
  // The separated text form; an empty list gives two quote characters.
  CString Combine() const;

 private:
  CString& EntryForWrite(int32_t index);
  void AppendEntry(CString* text, void* object);
  void InsertEntry(int32_t index, CString* text, void* object);

  CPtrArray<CString> FStrings;
  CVoidArray FObjects;  // parallel to FStrings, not owned
  bool FUnsorted;
  int32_t FDuplicatePolicy;
  bool FQuoteWhenNeeded = true;
  char FQuote = '"';
  char FSeparator = ',';
};

// Table of string values by string key, in two parallel string lists.
// Keys are compared ignoring case; a table that is not case-sensitive also
// stores its keys lower-cased.
class CHashList : public CNBase {
 public:
  explicit CHashList(bool caseSensitive = true, bool unsorted = true, int32_t duplicatePolicy = 0) noexcept
      : FCaseSensitive(caseSensitive), FKeys(unsorted, duplicatePolicy), FValues(true, 0) {}
  ~CHashList() override;

  int32_t GetSize() const noexcept { return FKeys.GetSize(); }
  // Returns the key's index. Unsorted tables and sorted ones with policy 0
  // add the key (sorted, policy 0: an existing key throws CNExcept{16});
  // sorted tables with another policy replace the value of an existing key.
  int32_t Add(const CString& key, const CString& value);
  // The value of the first matching key, or the empty string.
  CString GetValue(const CString& key) const;
  // Index of the first matching key, or -1.
  int32_t IndexOfKey(const CString& key) const;
  // The null string outside 0..count-1.
  const CString& GetKey(int32_t index) const noexcept { return FKeys.GetAt(index); }
  const CString& GetValueAt(int32_t index) const noexcept { return FValues.GetAt(index); }
  // The keys in entry order (borrowed).
  const CStringList& Keys() const noexcept { return FKeys; }
  void RemoveAt(int32_t index) noexcept;
  void RemoveAll() noexcept;

 protected:
  // Hooks for tables that keep more per entry, called after the change.
  virtual void EntryInserted(int32_t index) {}
  virtual void EntryRemoved(int32_t index) noexcept {}
  virtual void EntriesCleared() noexcept {}

 private:
  bool FCaseSensitive;
  CStringList FKeys;
  CStringList FValues;  // item i is the value of key i
};

// Hash list with a selection flag per entry (the choices of a form field).
class CExHashList : public CHashList {
 public:
  using CHashList::CHashList;

  // Ignored outside 0..count-1.
  void SetSelected(int32_t index, bool selected) noexcept;
  // false outside 0..count-1.
  bool GetSelected(int32_t index) const noexcept;
  // The first selected entry after start (start + 1 .. count - 1), or -1.
  int32_t GetNextSelectedIndex(int32_t start = -1) const noexcept;

 protected:
  void EntryInserted(int32_t index) override;
  void EntryRemoved(int32_t index) noexcept override;
  void EntriesCleared() noexcept override;

 private:
  std::vector<uint8_t> FSelected;  // parallel to the entries; 1 = selected
};

}  // namespace cloud
