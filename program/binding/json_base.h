// Wrappers of the library's JSON/HAL base records: the link, the link list
// and the base record every service record derives from.
#pragma once

#include <QString>

#include "binding/counted.h"

class TCJLink : public TCNRef {
 public:
  TCJLink(HostObj cObj, bool ownObj) noexcept;
  ~TCJLink() override;

  HostObj GetCObjPtr() const noexcept { return FCJLinkPtr; }

  QString GetRel() const;
  QString GetLink() const;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCJLinkPtr;
};

class TCJLinks : public TCNBase {
 public:
  TCJLinks(HostObj cObj, bool ownObj) noexcept;
  ~TCJLinks() override;

  HostObj GetCObjPtr() const noexcept { return FCJLinksPtr; }

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCJLinksPtr;
};

class TCJsonBase : public TCNRef {
 public:
  TCJsonBase(HostObj cObj, bool ownObj) noexcept;
  ~TCJsonBase() override;

  HostObj GetCObjPtr() const noexcept { return FCJsonBasePtr; }

  QString GetId() const;
  void SetId(const QString& value);
  // Date-times (days since 1899-12-30); -16384 when the service sent none.
  double GetUpdated() const noexcept;
  double GetCreated() const noexcept;

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCJsonBasePtr;
};
