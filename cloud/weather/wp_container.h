// The waypoints of a waypoint and task file (.qzp text) with the task
// container its tasks are read into.
//
// Threads: a locked array (thrd_itf_array.h). LoadQzp holds the waypoint
// container's section for the whole read and the task container's section
// (taken second) for the task section; nothing else takes both.
#pragma once

#include <cstdint>

#include "core/containers.h"
#include "core/cstring.h"
#include "weather/rte.h"
#include "weather/thrd_itf_array.h"
#include "weather/wp.h"

namespace cloud {

class CStreamBase;

// The column codes of a waypoint file's header.
enum QzpField : int32_t {
  kQzpNone = 0,
  kQzpName = 1,
  kQzpCode = 2,
  kQzpCountry = 3,
  kQzpLatitude = 4,
  kQzpLongitude = 5,
  kQzpElevation = 6,
  kQzpStyle = 7,
  kQzpRunwayDirection = 8,
  kQzpRunwayLength = 9,
  kQzpRunwayWidth = 10,
  kQzpFrequency = 11,
  kQzpDescription = 12,
  kQzpUserData = 13,
  kQzpPictures = 14,
};

// The column map of a header line: the code of column 0..14 and the
// column of each code (-1 when none).
struct CQzpColumns {
  static constexpr int32_t kColumns = 15;
  int32_t fieldMap[kColumns];
  int32_t fieldIndex[kColumns];
};

// Fills the map from the header's first 15 columns (names trimmed and
// compared in lower case; a later column of one code wins).
void ParseQzpHeader(const CString& header, CStringList& items, CQzpColumns& columns);

// A file list entry; nothing in the library adds any.
struct CWpFile {
  CString Name;
  int32_t Value = 0;
};

class CWpContainer : public CThrdItfArray<CWp> {
 public:
  CWpContainer() noexcept = default;

  // Not owned; null: the task section of a file is not read.
  void SetRteContainer(CRteContainer* routes) noexcept { FRoutes = routes; }
  CRteContainer* GetRteContainer() const noexcept { return FRoutes; }

  // Appends the waypoints and, with a task container, the tasks of the
  // .qzp text of the stream (rest of the stream from its position). The
  // first line is always the header. Lines that do not parse are skipped;
  // value is set to 0. Always true, also for an empty or null stream.
  bool LoadQzp(CStreamBase* stream, int32_t& value);

  // The first waypoint (container order) of that name without regard to
  // ASCII case, with a reference for the caller; null when none.
  CWp* FindByName(const CString& name);

 private:
  CRteContainer* FRoutes = nullptr;
  CPtrArray<CWpFile> FFiles;
};

}  // namespace cloud
