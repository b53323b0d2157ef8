// The form model of the flight-exchange uploads: one control per form field
// (its name, label, type, messages and choices), the controls an upload
// returns, and the fixed value lists of the exchanges' choice fields.
#pragma once

#include <cstdint>

#include "core/containers.h"
#include "core/cstring.h"
#include "core/nbase.h"

namespace cloud {

// Type codes of a control.
enum : int32_t {
  kExTypeText = 0,
  kExTypeLogical = 1,
  kExTypeChooseOne = 2,
  kExTypeChooseMore = 3,
  kExTypeTextChooseOne = 4,
  kExTypeFile = 5,
  kExTypeOther = 6,
};

// One control of an upload form, or an upload's outcome (Errors holds the
// message, Code the outcome number). Counted record, one reference at birth.
class CExControl : public CNRef {
 public:
  // "TYPE_TEXT" 0 ... "TYPE_FILE" 5 ignoring case; any other text 6.
  static int32_t TypeFromName(const CString& name) noexcept;

  CString Name;
  CString Label;
  CString NameId;
  int32_t Type = kExTypeOther;
  CString Errors;
  CExHashList Options;  // choice text -> value, with the selected flag
  int32_t Code = 0;     // set by whoever appends the control
};

// The controls an upload appends to; holds one reference to each.
class CExControls : public CItfArray<CExControl> {
 public:
  // A new control with that message and outcome, appended.
  void AddOutcome(const CString& errors, int32_t code);
};

// The value lists of the exchanges' choice fields (list ids below).
enum : int32_t {
  kConstDhvClass = 0,
  kConstDhvCertification = 1,
  kConstDhvStart = 2,
  kConstDhvBrand = 3,
  kConstXcGlobeGliderType = 4,
  kConstOlcGliderType = 5,
  kConstXContestFaiClass = 6,
};

// One value list at a time: key = the label the host shows, value = the
// code the form sends; in list order, letter case kept, nothing merged.
class CEHLConsts : public CHashList {
 public:
  CEHLConsts() noexcept : CHashList(true, true, 0) {}

  // Empties the list, then adds the rows of list kind (none for an unknown
  // kind).
  void Init(int32_t kind);
  // Index of the first entry whose code equals code byte for byte, its label
  // in label; -1 (label untouched) when none.
  int32_t GetKeyFromValue(const CString& code, CString& label) const;
};

}  // namespace cloud
