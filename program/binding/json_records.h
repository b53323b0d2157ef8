// Wrappers of the service records of the library's JSON model: bags of
// Get/Set pairs over the records' data members. Texts cross as UTF-8;
// date-times are days since 1899-12-30, -16384 meaning no value.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "binding/hash_list.h"
#include "binding/json_base.h"
#include "binding/streams.h"
#include "binding/string_list.h"
#include "binding/wrapper.h"

// Flight metadata (deleted, not counted).
class TCJMetadata : public TCWrapper {
 public:
  TCJMetadata(HostObj cObj, bool ownObj) noexcept : TCWrapper(ownObj), FCJMetadataPtr(cObj) {}
  ~TCJMetadata() override;

  HostObj GetCObjPtr() const noexcept { return FCJMetadataPtr; }

  double GetUpdatedAt() const noexcept;
  void SetUpdatedAt(double value) noexcept;

 private:
  HostObj FCJMetadataPtr;
};

class TCJMetaFlight : public TCJMetadata {
 public:
  TCJMetaFlight(HostObj cObj, bool ownObj) noexcept;
  ~TCJMetaFlight() override;

  HostObj GetCObjPtr() const noexcept { return FCJMetaFlightPtr; }

  double GetFlightDate() const noexcept;
  void SetFlightDate(double value) noexcept;
  QString GetPilot() const;
  void SetPilot(const QString& value);
  QString GetCopilot() const;
  void SetCopilot(const QString& value);
  QString GetGlider() const;
  void SetGlider(const QString& value);
  QString GetRegistration() const;
  void SetRegistration(const QString& value);
  QString GetCompetitionNumber() const;
  void SetCompetitionNumber(const QString& value);
  double GetTakeoffTime() const noexcept;
  void SetTakeoffTime(double value) noexcept;
  QString GetTakeoffLocationName() const;
  void SetTakeoffLocationName(const QString& value);
  double GetLandingTime() const noexcept;
  void SetLandingTime(double value) noexcept;
  QString GetLandingLocationName() const;
  void SetLandingLocationName(const QString& value);
  int32_t GetTimeZone() const noexcept;
  void SetTimeZone(int32_t value) noexcept;
  int32_t GetDuration() const noexcept;
  void SetDuration(int32_t value) noexcept;
  int32_t GetFileSize() const noexcept;
  void SetFileSize(int32_t value) noexcept;
  QString GetAutoComment() const;
  void SetAutoComment(const QString& value);
  int32_t GetDistance() const noexcept;
  void SetDistance(int32_t value) noexcept;

 private:
  HostObj FCJMetaFlightPtr;
};

class TCJFlight : public TCJsonBase {
 public:
  // A new flight record that this wrapper owns.
  TCJFlight();
  TCJFlight(HostObj cObj, bool ownObj) noexcept;
  ~TCJFlight() override;

  HostObj GetCObjPtr() const noexcept { return FCJFlightPtr; }

  QString GetName() const;
  void SetName(const QString& value);
  // The record's own metadata, borrowed: valid while the record lives.
  std::unique_ptr<TCJMetaFlight> GetMetaFlight() const;

 private:
  HostObj FCJFlightPtr;
};

class TCJAccount : public TCJsonBase {
 public:
  TCJAccount();
  TCJAccount(HostObj cObj, bool ownObj) noexcept;
  ~TCJAccount() override;

  HostObj GetCObjPtr() const noexcept { return FCJAccountPtr; }

  QString GetAccountId() const;
  void SetAccountId(const QString& value);
  QString GetFirstName() const;
  void SetFirstName(const QString& value);
  QString GetLastName() const;
  void SetLastName(const QString& value);
  QString GetEmail() const;
  void SetEmail(const QString& value);
  QString GetPassword() const;
  void SetPassword(const QString& value);

 private:
  HostObj FCJAccountPtr;
};

class TCJShareConfig : public TCJsonBase {
 public:
  TCJShareConfig(HostObj cObj, bool ownObj) noexcept;
  ~TCJShareConfig() override;

  HostObj GetCObjPtr() const noexcept { return FCJShareConfigPtr; }

  QString GetPlugin() const;
  void SetPlugin(const QString& value);
  int64_t GetVersion() const noexcept;
  void SetVersion(int64_t value) noexcept;
  int64_t GetVersionApi() const noexcept;
  void SetVersionApi(int64_t value) noexcept;
  QString GetConfig() const;
  void SetConfig(const QString& value);
  QString GetUsername() const;
  void SetUsername(const QString& value);
  QString GetPassword() const;
  void SetPassword(const QString& value);
  QString GetName() const;
  void SetName(const QString& value);

 private:
  HostObj FCJShareConfigPtr;
};

class TCJIntegrationQuery : public TCJsonBase {
 public:
  TCJIntegrationQuery();
  TCJIntegrationQuery(HostObj cObj, bool ownObj) noexcept;
  ~TCJIntegrationQuery() override;

  HostObj GetCObjPtr() const noexcept { return FCJIntegrationQueryPtr; }

  QString GetIntType() const;
  void SetIntType(const QString& value);
  QString GetProvider() const;
  void SetProvider(const QString& value);
  QString GetUsername() const;
  void SetUsername(const QString& value);
  QString GetData() const;
  void SetData(const QString& value);

 private:
  HostObj FCJIntegrationQueryPtr;
};

class TCJTopMeteoQuery : public TCJsonBase {
 public:
  TCJTopMeteoQuery();
  TCJTopMeteoQuery(HostObj cObj, bool ownObj) noexcept;
  ~TCJTopMeteoQuery() override;

  HostObj GetCObjPtr() const noexcept { return FCJTopMeteoQueryPtr; }

  QString GetUsername() const;
  void SetUsername(const QString& value);
  int32_t GetStatus() const noexcept;
  void SetStatus(int32_t value) noexcept;
  // The record's own lists, borrowed: valid while the record lives.
  std::unique_ptr<TCStringList> GetUserRegions() const;
  // The record copies the given list's entries.
  void SetUserRegions(const TCStringList* value) noexcept;
  double GetLastUpdated() const noexcept;
  void SetLastUpdated(double value) noexcept;
  std::unique_ptr<TCHashList> GetPasswords() const;
  void SetPasswords(const TCHashList* value) noexcept;
  QString GetRootUri() const;
  void SetRootUri(const QString& value);
  QString GetLastError() const;
  void SetLastError(const QString& value);

 private:
  HostObj FCJTopMeteoQueryPtr;
};

class TCJCompClassInfo : public TCJsonBase {
 public:
  TCJCompClassInfo();
  TCJCompClassInfo(HostObj cObj, bool ownObj) noexcept;
  ~TCJCompClassInfo() override;

  HostObj GetCObjPtr() const noexcept { return FCJCompClassInfoPtr; }

  int64_t GetID() const noexcept;
  void SetID(int64_t value) noexcept;
  QString GetName() const;
  void SetName(const QString& value);
  int64_t GetUploadVersion() const noexcept;
  void SetUploadVersion(int64_t value) noexcept;
  QString GetLock() const;
  void SetLock(const QString& value);
  int64_t GetLockId() const noexcept;
  void SetLockId(int64_t value) noexcept;
  QString GetLockFirstName() const;
  void SetLockFirstName(const QString& value);
  QString GetLockLastName() const;
  void SetLockLastName(const QString& value);

 private:
  HostObj FCJCompClassInfoPtr;
};

class TCJCompInfo : public TCJsonBase {
 public:
  TCJCompInfo(HostObj cObj, bool ownObj) noexcept;
  ~TCJCompInfo() override;

  HostObj GetCObjPtr() const noexcept { return FCJCompInfoPtr; }

  QString GetName() const;
  void SetName(const QString& value);
  double GetStartDate() const noexcept;
  void SetStartDate(double value) noexcept;
  double GetEndDate() const noexcept;
  void SetEndDate(double value) noexcept;
  bool GetFeatured() const noexcept;
  void SetFeatured(bool value) noexcept;
  bool GetArchived() const noexcept;
  void SetArchived(bool value) noexcept;
  QString GetTimeZone() const;
  void SetTimeZone(const QString& value);
  QString GetCountry() const;
  void SetCountry(const QString& value);
  QString GetCategory() const;
  void SetCategory(const QString& value);
  int64_t GetId() const noexcept;
  void SetId(int64_t value) noexcept;

 private:
  HostObj FCJCompInfoPtr;
};

class TCJCompFileDiff : public TCJsonBase {
 public:
  TCJCompFileDiff();
  TCJCompFileDiff(HostObj cObj, bool ownObj) noexcept;
  ~TCJCompFileDiff() override;

  HostObj GetCObjPtr() const noexcept { return FCJCompFileDiffPtr; }

  int64_t GetID() const noexcept;
  void SetID(int64_t value) noexcept;
  int32_t Get_Type() const noexcept;
  void Set_Type(int32_t value) noexcept;

 private:
  HostObj FCJCompFileDiffPtr;
};

class TCJFlightInfo : public TCJsonBase {
 public:
  TCJFlightInfo(HostObj cObj, bool ownObj) noexcept;
  ~TCJFlightInfo() override;

  HostObj GetCObjPtr() const noexcept { return FCJFlightInfoPtr; }

  QString GetName() const;
  void SetName(const QString& value);
  // The record's stream, borrowed; nil when it has none.
  std::unique_ptr<TCStreamBase> GetStream() const;

 private:
  HostObj FCJFlightInfoPtr;
};
