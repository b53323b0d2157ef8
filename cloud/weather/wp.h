// A waypoint of the library's planning model: a labelled point with the
// attributes of a waypoint-file line. A new waypoint is cleared.
#pragma once

#include <cstdint>

#include "core/containers.h"
#include "core/cstring.h"
#include "weather/base_point.h"
#include "weather/thrd_itf_array.h"

namespace cloud {

// A waypoint style number: 1..17 stay, anything else is 0.
int32_t QzpStyle(int32_t style) noexcept;

struct CQzpColumns;  // wp_container.h

class CWp : public CBasePoint {
 public:
  CWp() = default;  // cleared
  ~CWp() override;

  // The point cleared, the texts empty, style 0, runway values and read
  // marker -16384, no pictures.
  void Clear() override;
  // The point part; when the label is a waypoint, also its texts, style,
  // runway values, read marker and a copy of its picture list. Any other
  // label leaves this waypoint's own fields as they are.
  void CopyFrom(INLabel* label) override;
  virtual void CopyFromWp(CWp* source) { CopyFrom(source); }
  // Same place: latitude, longitude and elevation each within 1e-8 (rad,
  // rad, m). Names and the other fields are not compared.
  virtual bool IsEqual(const CWp& other) const noexcept;

  void SetStyle(int32_t style) noexcept { Style = QzpStyle(style); }
  int32_t GetStyle() const noexcept { return Style; }
  // Clears this waypoint and fills it from one waypoint-file line split
  // with items (dropFirst: item 0, a POINT=n word, is removed first) by the
  // header's column map (qzp_reader.h). error is set when the latitude or
  // longitude did not parse or lies out of range, else cleared.
  void ParseLine(bool dropFirst, const CString& line, CStringList& items, const CQzpColumns& columns,
                 int16_t& error);
  // Replaces the picture list by the names of a comma-separated text.
  void SetPics(const char* text);
  // Owned by the waypoint; null when there are none.
  const CStringList* GetPics() const noexcept { return FPics; }

  CString Country;
  CString Code;         // short name
  CString Description;  // line breaks as CR LF
  CString Frequency;    // as written in the file
  CString UserData;
  double RunwayDirection = kGeoNoValue;  // rad
  double RunwayLength = kGeoNoValue;     // m
  double RunwayWidth = kGeoNoValue;      // m
  int32_t ReadMarker = -16384;           // 0 for a waypoint read from a file

 private:
  void DropPics() noexcept;

  int32_t Style = 0;
  CStringList* FPics = nullptr;
};

// Waypoint arrays copy with CopyFromWp.
template <>
struct CThrdItemOps<CWp> {
  static CWp* Copy(CWp& source) {
    CHeldRef<CWp> copy(new CWp());
    copy->CopyFromWp(&source);
    return copy.Detach();
  }
  static bool Equal(CWp& a, CWp& b) { return a.IsEqual(b); }
};

}  // namespace cloud
