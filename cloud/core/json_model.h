// The JSON model: the records the online-service clients fill from their
// replies and the program reads and edits through the record exports.
//
// Records are counted (CNRef, created with one reference) unless noted. A text
// that is null means "not set": writers leave it out; -16384 does the same for
// numbers and dates (day serials from 1899-12-30). Embedded members (links,
// metadata, lists, points) live and die with their record.
#pragma once

#include <cstdint>

#include "core/containers.h"
#include "core/cstring.h"
#include "core/geo.h"
#include "core/nbase.h"

namespace cloud {

class CStreamBase;

constexpr int32_t kJsonNoValue = -16384;
constexpr double kJsonNoDate = -16384.0;

// One HAL link: its relation name and address.
class CJLink : public CNRef {
 public:
  CString Rel;
  CString Link;
};

// The links of a record; holds one reference to each.
class CJLinks : public CItfArray<CJLink> {
 public:
  // The first link whose Rel equals name ignoring letter case, with a
  // reference added for the caller; null when none.
  CJLink* GetRel(const CString& name) const noexcept;
};

class CJsonHal : public CNRef {
 public:
  CJLinks Links;
};

// Base of every service record: "id", "created_at", "updated_at", "_links".
class CJsonBase : public CJsonHal {
 public:
  CString Id = CString::Null();
  double Updated = kJsonNoDate;
  double Created = kJsonNoDate;
};

// Records of any CJsonBase class, with the paging figures of a list reply.
class CJsonArray : public CItfArray<CJsonHal> {
 public:
  int64_t TotalCount = kJsonNoValue;
  int64_t Pages = kJsonNoValue;
};

// Share configurations (CJShareConfig items).
class CJsonConfigArray : public CJsonArray {
 public:
  // Orders the items by Name ignoring ASCII letter case; equal names keep
  // no particular order.
  void DoSortByName();
};

// One search facet. Type: 0 range, 1 histogram, 2 terms.
class CJsonFacet : public CNRef {
 public:
  CJsonFacet(const CString& name, int32_t type) : Name(name), Type(type) {}

  void CopyFrom(const CJsonFacet& source);

  CString Name;
  int32_t Type;
  CString From = CString::Null();
  CString To = CString::Null();
  CString FriendlyName = CString::Null();
  int64_t Count = 0;
};

class CJsonFacetArray : public CItfArray<CJsonFacet> {};

// A flight search: its facets, their condensed form and the flights found.
// The three arrays are owned: the setters add a reference to the new array
// and release the old one (null is allowed and reads back as null).
class CJsonSearchResult : public CNRef {
 public:
  CJsonSearchResult();
  ~CJsonSearchResult() override;

  CJsonFacetArray* Facets() const noexcept { return FFacets; }
  CJsonFacetArray* GroupedFacets() const noexcept { return FGroupedFacets; }
  CJsonArray* Items() const noexcept { return FItems; }
  void SetFacets(CJsonFacetArray* facets) noexcept { Replace(FFacets, facets); }
  void SetGroupedFacets(CJsonFacetArray* facets) noexcept { Replace(FGroupedFacets, facets); }
  void SetItems(CJsonArray* items) noexcept { Replace(FItems, items); }

 private:
  template <class T>
  static void Replace(T*& slot, T* value) noexcept {
    if (value) value->AddRef();  // first: the old and new array may be the same
    if (slot) slot->Release();
    slot = value;
  }

  CJsonFacetArray* FFacets;
  CJsonFacetArray* FGroupedFacets;
  CJsonArray* FItems;
};

// Not counted: a plain class deleted through its virtual destructor.
class CJMetadata {
 public:
  virtual ~CJMetadata() = default;
  double UpdatedAt = 0.0;
};

// The metadata of a flight in the cloud account. Numbers start at 0 and
// texts empty; locations are (longitude, latitude).
class CJMetaFlight : public CJMetadata {
 public:
  double FlightDate = 0.0;
  CString Pilot, Copilot, Glider, Registration, CompetitionNumber;
  double TakeoffTime = 0.0;
  CLoLaPoint TakeoffLocation{};
  CString TakeoffLocationName;
  double LandingTime = 0.0;
  CLoLaPoint LandingLocation{};
  CString LandingLocationName;
  int32_t TimeZone = 0;
  CLoLaRect BoundingBox{};
  int32_t Duration = 0;  // seconds
  int32_t FileSize = 0;  // bytes
  CString AutoComment;
  int32_t Distance = 0;  // metres
};

class CJAccount : public CJsonBase {
 public:
  CString AccountId = CString::Null();
  CString FirstName = CString::Null();
  CString LastName = CString::Null();
  CString Email = CString::Null();
  CString Password = CString::Null();
};

// A flight of the cloud account: its file name, download address and metadata.
class CJFlight : public CJsonBase {
 public:
  CString Name = CString::Null();
  CString FileUrl = CString::Null();
  CJMetaFlight MetaFlight;
};

// A share configuration: the handler of one place the user sends flights
// to, its XML settings text (Config) and what that text decodes into.
class CJShareConfig : public CJsonBase {
 public:
  // Decodes Config into Username, Password and hlData (entries added in
  // document order). True only when "version_conf", "mail" and "pass" are
  // all there; a settings version above 1 (a newer program's) reads
  // nothing; a text that is no XML changes nothing.
  bool LoadConfigXml();

  CString Plugin;
  int64_t Version = 0;
  int64_t VersionApi = 0;
  CString Config, Username, Password, Name;
  CHashList hlData;
};

class CJIntegrationQuery : public CJsonBase {
 public:
  CString IntType, Provider, Username, Data;
};

// The account of a weather service: user, status, regions and passwords by key.
class CJTopMeteoQuery : public CJsonBase {
 public:
  CString Username;
  int32_t Status = kJsonNoValue;
  CStringList UserRegions;
  double LastUpdated = kJsonNoDate;
  CHashList Passwords;
  CString RootUri, LastError;
};

// A competition. Its own 64-bit Id hides the text Id of CJsonBase (the
// base's is reached through a CJsonBase reference).
class CJCompInfo : public CJsonBase {
 public:
  CString Name;
  double StartDate = 0.0;
  double EndDate = 0.0;
  int16_t Featured = 0;
  int16_t Archived = 0;
  CString TimeZone, Country, Category;
  int64_t Id = 0;
};

class CJCompClassInfo : public CJsonBase {
 public:
  int64_t ID = -1;
  CString Name;
  int64_t UploadVersion = -1;
  CString Lock = CString::Null();
  int64_t LockId = 0;
  CString LockFirstName, LockLastName;
};

class CJCompFileDiff : public CJsonBase {
 public:
  int64_t ID = -1;
  int32_t Type = 0;
};

// An uploaded competition flight: name, address, size, time and the stream
// its file is downloaded into. The stream is owned: SetStream adds a
// reference to the new one and releases the old; the record releases it
// when it goes.
class CJFlightInfo : public CJsonBase {
 public:
  ~CJFlightInfo() override;

  CStreamBase* Stream() const noexcept { return FStream; }
  void SetStream(CStreamBase* stream) noexcept;

  CString Name, FileUrl;
  int64_t Size = 0;  // bytes
  double UpdatedAt = 0.0;
  int16_t Download = 1;

 private:
  CStreamBase* FStream = nullptr;
};

// Replaces the entries of target by copies of those of source (a list may
// be given itself: nothing changes).
void CopyHashListEntries(CHashList& target, const CHashList& source);
void CopyStringListEntries(CStringList& target, const CStringList& source);

}  // namespace cloud
