#include "core/rp_login.h"

#include <QSettings>

#include "core/scrambler.h"

namespace {

const QString kGroup = QStringLiteral("Ridgepost");

// The value name of the production server, or of the test server.
QString Name(const char* suffix, bool test) {
  return (test ? QStringLiteral("RPTest") : QStringLiteral("RP")) + QLatin1String(suffix);
}

}  // namespace

bool LoadRPLogin(QSettings& store, QString& user, QString& password, QString& lastComp, bool test, QString& accountId,
                 QString& lastClass) {
  user.clear();
  password.clear();
  lastComp.clear();
  accountId.clear();
  lastClass.clear();
  if (!store.childGroups().contains(kGroup)) return false;
  store.beginGroup(kGroup);
  const bool found = store.contains(Name("Username", test)) && store.contains(Name("Password", test));
  if (found) {
    user = store.value(Name("Username", test)).toString();
    const QByteArray scrambled = store.value(Name("Password", test)).toString().toLatin1();
    password = QString::fromUtf8(DecryptStr(scrambled, TScramblerKeyUse::StoredPassword));
  }
  lastComp = store.value(Name("LastComp", test)).toString();
  lastClass = store.value(Name("LastClass", test)).toString();
  accountId = store.value(Name("LastAccountId", test)).toString();
  store.endGroup();
  return found;
}

bool LoadRPLogin(QSettings& store, bool test, TRPLogin& login) {
  return LoadRPLogin(store, login.User, login.Password, login.LastComp, test, login.AccountId, login.LastClass);
}

bool SaveRPLogin(QSettings& store, const QString& user, const QString& password, const QString& lastComp, bool test,
                 const QString& accountId, const QString& lastClass) {
  store.beginGroup(kGroup);
  store.setValue(Name("Username", test), user);
  store.setValue(Name("Password", test),
                 QString::fromLatin1(EncryptStr(password.toUtf8(), TScramblerKeyUse::StoredPassword)));
  if (!lastComp.isEmpty()) store.setValue(Name("LastComp", test), lastComp);
  if (!lastClass.isEmpty()) store.setValue(Name("LastClass", test), lastClass);
  if (!accountId.isEmpty()) store.setValue(Name("LastAccountId", test), accountId);
  store.endGroup();
  store.sync();
  return !user.isEmpty() && !password.isEmpty();
}
