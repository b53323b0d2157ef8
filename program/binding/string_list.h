// Wrapper of the library's text list (CStringList).
#pragma once

#include <QString>
#include <cstdint>

#include "binding/counted.h"

class TCStringList : public TCNBase {
 public:
  // A new, empty, unsorted list that this wrapper owns.
  TCStringList();
  TCStringList(HostObj cObj, bool ownObj) noexcept;
  ~TCStringList() override;

  HostObj GetCObjPtr() const noexcept { return FCStringListPtr; }

  int32_t GetSize() const noexcept;
  // Fills the list from a comma-separated text; returns the item count.
  int32_t Split(const QString& csText);
  // The items joined into one comma-separated text.
  QString Combine() const;
  // Appends; returns the new item's index.
  int32_t Add(const QString& str);
  // Item i (0 to GetSize() - 1).
  QString GetAt(int32_t i) const;
  // Appends a text with an opaque pointer the list neither owns nor reads.
  int32_t AddWithObj(const QString& str, void* pCObj);
  // The pointer given with item i, unchanged.
  void* GetObjAt(int32_t i) const noexcept;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCStringListPtr;
};
