// The weather link's session with the cloud account over the library's
// cloud client.
#include "binding/cloud_client.h"
#include "binding/hash_list.h"
#include "binding/string_list.h"
#include "binding/cloud_secrets.h"
#include "binding/json_records.h"
#include "core/http_utils.h"
#include "services/top_meteo.h"

namespace {

class TLibraryCloudAccount final : public IWxCloudAccount {
 public:
  // Builds the library client with one set of secrets and then passes on the proxy settings when
  // GetProxySettings reports any; a port text that is no number becomes port 0.
  TLibraryCloudAccount() {
    // The client keeps its own reference to the secrets.
    const std::unique_ptr<TICloudSecrets> secrets = TICloudSecrets::CreateNew();
    FCloud = std::make_unique<TCCloud>(true, QString(), secrets.get());
    QString address, port, user, password;
    if (GetProxySettings(address, port, user, password)) {
      bool ok = false;
      const int portNumber = port.toInt(&ok);
      FCloud->SetProxyData(QString(), address, ok ? portNumber : 0, user, password);
    }
  }
  bool Login(const QString& email, const QString& password) override {
    int64_t serial = 0;
    int32_t code = 0;
    QString errors;
    // The serial, code and error text of the library call are dropped, so callers see only success
    // or failure.
    return FCloud->Login(email, password, serial, code, errors);
  }
  bool GetMe(QString& first, QString& last, QString& id) override {
    int32_t code = 0;
    QString errors;
    // Fills FAccount, the record LinkIntegrations later passes to the library; on failure first,
    // last and id are left untouched.
    if (!FCloud->GetMe(&FAccount, code, errors)) return false;
    first = FAccount.GetFirstName();
    last = FAccount.GetLastName();
    id = FAccount.GetAccountId();
    return true;
  }
  // Links the provider key as a weather integration of the account GetMe last read, with empty
  // JSON data.
  bool LinkIntegrations(const QString& providerKey, const QString& userName) override {
    TCJIntegrationQuery query;
    query.SetProvider(providerKey);
    query.SetIntType(QStringLiteral("weather"));
    query.SetUsername(userName);
    query.SetData(QStringLiteral("{}"));
    int32_t code = 0;
    QString errors;
    return FCloud->LinkIntegrations(&FAccount, &query, code, errors);
  }
  bool GetAccessRecord(int provider, TTopMeteoQuery& record) override {
    // Only provider 0 (the topmeteo integration) and 1 (skysight) have records; any other gives
    // false and leaves the record unchanged.
    if (provider != 0 && provider != 1) return false;
    TCJTopMeteoQuery query;
    int32_t code = 0;
    QString errors;
    if (!FCloud->GetIntegration(provider == 0 ? QStringLiteral("topmeteo") : QStringLiteral("skysight"), &query, code,
                                errors))
      return false;
    record.Username = query.GetUsername();
    record.Status = query.GetStatus();
    record.LastUpdated = query.GetLastUpdated();
    record.RootUri = query.GetRootUri();
    record.LastError = query.GetLastError();
    // The library's lists turn into the program's joined texts; a missing list gives an empty one,
    // which JoinList writes as "\"\"", the record's default.
    QStringList regions;
    if (const std::unique_ptr<TCStringList> list = query.GetUserRegions())
      for (int32_t i = 0; i < list->GetSize(); ++i) regions << list->GetAt(i);
    record.UserRegions = JoinList(regions);
    QList<QPair<QString, QString>> passwords;
    if (const std::unique_ptr<TCHashList> list = query.GetPasswords())
      for (int32_t i = 0; i < list->GetSize(); ++i) passwords.append({list->GetKey(i), list->GetValue(i)});
    record.Passwords = JoinPasswords(passwords);
    return true;
  }

 private:
  // The library client, made once per account object; every call goes through it.
  std::unique_ptr<TCCloud> FCloud;
  TCJAccount FAccount;
};

}  // namespace

std::unique_ptr<IWxCloudAccount> NewLibraryCloudAccount() { return std::make_unique<TLibraryCloudAccount>(); }
