// Wrapper of the library's key/value text list (CHashList).
#pragma once

#include <QString>
#include <cstdint>

#include "binding/counted.h"

class TCHashList : public TCNBase {
 public:
  // A new, empty list that this wrapper owns.
  TCHashList();
  TCHashList(HostObj cObj, bool ownObj) noexcept;
  ~TCHashList() override;

  HostObj GetCObjPtr() const noexcept { return FCHashListPtr; }

  int32_t GetSize() const noexcept;
  // Appends a pair; returns its index.
  int32_t Add(const QString& newKey, const QString& newValue);
  // The value of a key, matched as the library matches keys; "" when absent.
  QString GetValue(const QString& key) const;
  // The value of pair i (0 to GetSize() - 1).
  QString GetValue(int32_t i) const;
  QString GetKey(int32_t i) const;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCHashListPtr;
};
