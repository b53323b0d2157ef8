// Wrapper of the library's cloud account client (CCloud): sign-in, the
// account record and the account's flights. Every network operation returns
// false on failure with the HTTP status of its last exchange in code (0 when
// none) and the reason in csErrors; nothing throws but a progress object's
// own exception, raised after the call. Operations run on the calling
// thread; views call them from background jobs.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "binding/counted.h"

class TCJAccount;
class TCJFlight;
class TCJIntegrationQuery;
class TCJTopMeteoQuery;
class TCJsonConfigArray;
class TCJsonFacetArray;
class TCJsonSearchResult;
class TCStreamBase;
class THostProgress;
class TICloudSecrets;

class TCCloud : public TCNBase {
 public:
  // A new client of the production (true) or development service, owned by
  // this wrapper. The client adds its own reference to secrets (nil: sign-in
  // fails), so the caller may free the secrets wrapper right after.
  TCCloud(bool bProduction, const QString& csUserAgent, const TICloudSecrets* secrets);
  TCCloud(HostObj cObj, bool ownObj) noexcept;
  ~TCCloud() override;

  HostObj GetCObjPtr() const noexcept { return FCCloudPtr; }

  void SetProxyData(const QString& csProxyType, const QString& csProxy, int32_t iProxyPort,
                    const QString& csProxyUser, const QString& csProxyPwd);
  // Stores the credentials and signs in; iIGCSerial receives -1. A wrapper
  // without a client is refused by the library (one line in orphan.log),
  // csErrors then coming back as it went in.
  bool Login(const QString& csUser, const QString& csPassword, int64_t& iIGCSerial, int32_t& code,
             QString& csErrors);
  // Fills the account record (signs in with the stored credentials first).
  bool GetMe(const TCJAccount* account, int32_t& code, QString& csErrors);
  // The account's main sport into csSport.
  bool GetSport(const TCJAccount* account, QString& csSport, int32_t& code, QString& csErrors);
  bool LinkIntegrations(const TCJAccount* account, const TCJIntegrationQuery* iq, int32_t& code, QString& csErrors);
  // The account's access record of a weather integration ("topmeteo", "skysight").
  bool GetIntegration(const QString& csProvider, const TCJTopMeteoQuery* query, int32_t& code, QString& csErrors);
  // The flight file named by flight's Id into strm.
  bool DownloadFlight(const TCJFlight* flight, const TCStreamBase* strm, int32_t& code, QString& csErrors);
  bool DeleteFlight(const TCJFlight* flight, int32_t& code, QString& csErrors);
  // Uploads the flight file strm as csFileName; strmCloud (may be nil)
  // receives the cloud record after success. Progress reports bytes; an
  // answer of false cancels. A nil callback fails at once, sends nothing and
  // leaves csErrors as it was.
  bool UploadFlightProgress(const TCJFlight* flight, const QString& csFileName, const TCStreamBase* strm,
                            const TCStreamBase* strmCloud, int32_t& code, QString& csErrors, THostProgress* callback);

  // Page page (1-based) of the account's flights matching the free text
  // csFilter and the picked facets (nil: none), with the reply's facets
  // grouped for the filter bar; nil on failure.
  std::unique_ptr<TCJsonSearchResult> GetFlights(const TCJAccount* account, uint32_t page, const QString& csFilter,
                                                 const TCJsonFacetArray* facets, int32_t& code, QString& csErrors);
  // The service that delivered share configurations is retired: always nil
  // with code 0 and the reason in csErrors.
  std::unique_ptr<TCJsonConfigArray> GetShareConfigs(const TCJAccount* account, int32_t& code, QString& csErrors);
  // Share configurations read from a saved document, nil when it cannot be
  // read. The array is new but the wrapper borrows it: the caller takes it
  // over (SetOwnCObjPtr) or hands it to an owner of its own.
  std::unique_ptr<TCJsonConfigArray> LoadShareConfigs(const TCStreamBase* strm);
  // Writes the configurations as a document at the stream's position.
  bool SaveShareConfig(const TCJsonConfigArray* configs, const TCStreamBase* strm);

  // Base64 of the SHA-256 of the stream's whole content, "=" removed (43
  // characters); needs no client.
  static bool GetStreamHash(const TCStreamBase* strm, QString& csHash);
  // The library's version text.
  static QString GetVersionInfo();

 protected:
  const char* NonDisposingClass() const noexcept override { return nullptr; }

 private:
  HostObj FCCloudPtr;
};
