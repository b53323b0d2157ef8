// The weather link's session with the cloud account over the library's
// cloud client. The client has no call that reads the account's access
// records back, so a link waits out its verification budget until one is
// added (GetAccessRecord answers false).
#include "binding/cloud_client.h"
#include "binding/cloud_secrets.h"
#include "binding/json_records.h"
#include "core/http_utils.h"
#include "services/top_meteo.h"

namespace {

class TLibraryCloudAccount final : public IWxCloudAccount {
 public:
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
    return FCloud->Login(email, password, serial, code, errors);
  }
  bool GetMe(QString& first, QString& last, QString& id) override {
    int32_t code = 0;
    QString errors;
    if (!FCloud->GetMe(&FAccount, code, errors)) return false;
    first = FAccount.GetFirstName();
    last = FAccount.GetLastName();
    id = FAccount.GetAccountId();
    return true;
  }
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
  bool GetAccessRecord(int, TTopMeteoQuery&) override { return false; }

 private:
  std::unique_ptr<TCCloud> FCloud;
  TCJAccount FAccount;
};

}  // namespace

std::unique_ptr<IWxCloudAccount> NewLibraryCloudAccount() { return std::make_unique<TLibraryCloudAccount>(); }
