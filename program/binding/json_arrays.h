// Wrappers of the library's JSON arrays, facets and search results. Items
// taken out of an array come with a reference added for the caller: their
// wrappers own them. Arrays held by a search result are borrowed.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "binding/counted.h"
#include "binding/json_records.h"

class TCJsonArray : public TCNBase {
 public:
  // A new, empty array that this wrapper owns.
  TCJsonArray();
  TCJsonArray(HostObj cObj, bool ownObj) noexcept;
  ~TCJsonArray() override;

  HostObj GetCObjPtr() const noexcept { return FCJsonArrayPtr; }

  // Paging figures the service sent with the items.
  int64_t GetTotalCount() const noexcept;
  int64_t GetPages() const noexcept;
  int32_t GetSize() const noexcept;
  // Item i (0 to GetSize() - 1) as an owning wrapper, nil for a null item.
  std::unique_ptr<TCJFlight> GetAsset(int32_t i) const;
  std::unique_ptr<TCJShareConfig> GetShareConfig(int32_t i) const;
  std::unique_ptr<TCJCompClassInfo> GetCompClassInfo(int32_t i) const;
  std::unique_ptr<TCJCompInfo> GetCompInfo(int32_t i) const;
  std::unique_ptr<TCJCompFileDiff> GetCompFileDiff(int32_t i) const;
  std::unique_ptr<TCJFlightInfo> GetFlightInfo(int32_t i) const;
  // Appends the record; the array keeps one reference to it. An owning
  // wrapper hands its reference over and goes on borrowing; a borrowing one
  // has a reference added for the array. Either way the record stays usable
  // through the wrapper while the array lives.
  void AddCompFileDiff(TCJCompFileDiff& record) noexcept;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCJsonArrayPtr;
};

// The configurations array a cloud client returns.
class TCJsonConfigArray : public TCJsonArray {
 public:
  TCJsonConfigArray(HostObj cObj, bool ownObj) noexcept;
  ~TCJsonConfigArray() override;

  HostObj GetCObjPtr() const noexcept { return FCJsonConfigArrayPtr; }

 private:
  HostObj FCJsonConfigArrayPtr;
};

class TCJsonFacet : public TCNRef {
 public:
  // A new facet with a name and a type; this wrapper owns it.
  TCJsonFacet(const QString& name, int32_t ty);
  TCJsonFacet(HostObj cObj, bool ownObj) noexcept;
  ~TCJsonFacet() override;

  HostObj GetCObjPtr() const noexcept { return FCJsonFacetPtr; }

  QString GetName() const;
  void SetName(const QString& value);
  int32_t Get_Type() const noexcept;
  void Set_Type(int32_t value) noexcept;
  QString GetFrom() const;
  void SetFrom(const QString& value);
  QString Get_To() const;
  void Set_To(const QString& value);
  QString GetFriendlyName() const;
  void SetFriendlyName(const QString& value);
  int64_t GetCount() const noexcept;
  void SetCount(int64_t value) noexcept;
  // Copies every data member of src.
  void CopyFrom(const TCJsonFacet* src) noexcept;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCJsonFacetPtr;
};

class TCJsonFacetArray : public TCNBase {
 public:
  TCJsonFacetArray();
  TCJsonFacetArray(HostObj cObj, bool ownObj) noexcept;
  ~TCJsonFacetArray() override;

  HostObj GetCObjPtr() const noexcept { return FCJsonFacetArrayPtr; }

  int32_t GetSize() const noexcept;
  // Facet i as an owning wrapper, nil for a null item.
  std::unique_ptr<TCJsonFacet> GetFacet(int32_t i) const;
  // Appends the facet with a reference of the array's own; its index.
  int32_t AddFacet(const TCJsonFacet* facet) noexcept;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCJsonFacetArrayPtr;
};

class TCJsonSearchResult : public TCNRef {
 public:
  TCJsonSearchResult(HostObj cObj, bool ownObj) noexcept;
  ~TCJsonSearchResult() override;

  HostObj GetCObjPtr() const noexcept { return FCJsonSearchResultPtr; }

  // The result's own arrays, borrowed (nil when it has none): valid while
  // the result lives.
  std::unique_ptr<TCJsonFacetArray> GetFacets() const;
  std::unique_ptr<TCJsonArray> GetItems() const;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCJsonSearchResultPtr;
};
