// Wrappers of the library's flight-exchange uploads and their form model:
// the stateless upload facade (CExchange), the controls an upload appends
// its outcome or its form to (CExControls of CExControl), a control's
// choices (CExHashList) and the fixed value lists of the choice fields
// (CEHLConsts). Uploads run on the calling thread (the upload view calls
// them from a background job); what they read from the fields and write into
// the controls is the library's.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "binding/counted.h"
#include "binding/hash_list.h"

class TCStreamBase;

class TCExControl;

// The choices of a control: choice text -> value, with a selected flag.
class TCExHashList : public TCHashList {
 public:
  TCExHashList(HostObj cObj, bool ownObj) noexcept;
  ~TCExHashList() override;

  HostObj GetCObjPtr() const noexcept { return FCExHashListPtr; }

  // Whether choice idx is selected; false outside the list.
  bool GetSelected(int32_t idx) const noexcept;
  // The first selected choice, -1 when none is.
  int32_t GetNextSelectedIndex() const noexcept;

 private:
  HostObj FCExHashListPtr;
};

// One field of an upload form, or an upload's outcome (Errors the message,
// Code the outcome number).
class TCExControl : public TCNRef {
 public:
  // A new control (empty texts, type 6 "other"), owned by this wrapper.
  TCExControl();
  TCExControl(HostObj cObj, bool ownObj) noexcept;
  ~TCExControl() override;

  HostObj GetCObjPtr() const noexcept { return FCExControlPtr; }

  QString GetName() const;
  void SetName(const QString& value);
  QString Get_Label() const;
  void Set_Label(const QString& value);
  QString GetNameId() const;
  void SetNameId(const QString& value);
  // 0 text, 1 logical, 2 choose one, 3 choose more, 4 text or choose one,
  // 5 file, 6 any other.
  int32_t Get_Type() const noexcept;
  void Set_Type(int32_t value) noexcept;
  QString GetErrors() const;
  void SetErrors(const QString& value);
  int32_t GetCode() const noexcept;
  void SetCode(int32_t value) noexcept;
  // The control's choices, borrowed: valid while the control lives.
  std::unique_ptr<TCExHashList> GetOptions() const;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCExControlPtr;
};

// The controls an upload appended, in order.
class TCExControls : public TCNBase {
 public:
  // A new, empty list owned by this wrapper.
  TCExControls();
  TCExControls(HostObj cObj, bool ownObj) noexcept;
  ~TCExControls() override;

  HostObj GetCObjPtr() const noexcept { return FCExControlsPtr; }

  int32_t GetSize() const noexcept;
  // Control i with a reference of its own (an owning wrapper; the list keeps
  // the control); nil outside the list.
  std::unique_ptr<TCExControl> GetControl(int32_t i) const;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCExControlsPtr;
};

// One of the exchanges' fixed value lists: key = the label shown, value =
// the code the form sends.
class TCEHLConsts : public TCHashList {
 public:
  // A new, empty list owned by this wrapper.
  TCEHLConsts();
  TCEHLConsts(HostObj cObj, bool ownObj) noexcept;
  ~TCEHLConsts() override;

  HostObj GetCObjPtr() const noexcept { return FCEHLConstsPtr; }

  // Empties the list and fills it with list eConstKind (0..6); another kind
  // leaves it empty.
  void Init(int32_t eConstKind) noexcept;

 private:
  HostObj FCEHLConstsPtr;
};

// The upload facade. Its object is empty; the uploads are class-level.
class TCExchange : public TCWrapper {
 public:
  TCExchange();
  TCExchange(HostObj cObj, bool ownObj) noexcept;
  ~TCExchange() override;

  HostObj GetCObjPtr() const noexcept { return FCExchangePtr; }

  // Each sends the flight log strm with the form values hl and appends its
  // outcome (or the form still to answer) to ctrls; false at once, sending
  // nothing, when hl or ctrls is nil. UploadToOLC reads the flight from the
  // files the values name, not from strm.
  static bool UploadToXCGlobe(const TCHashList* hl, const TCStreamBase* strm, const TCExControls* ctrls);
  static bool UploadToXContest(const TCHashList* hl, const TCStreamBase* strm, const TCExControls* ctrls);
  static bool UploadToOLC(const TCHashList* hl, const TCStreamBase* strm, const TCExControls* ctrls);
  static bool UploadToDHVXC(const TCHashList* hl, const TCStreamBase* strm, const TCExControls* ctrls);

 private:
  HostObj FCExchangePtr;
};

// The address of the OLC claim page after a pre-upload, with three "%s" for
// the login name, the upload's client date and the flight type, in that
// order (a constant text of the library).
QString OlcClaimUrlFormat();
