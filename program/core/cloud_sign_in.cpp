#include "core/cloud_sign_in.h"

#include <QSettings>

#include "core/scrambler.h"

namespace {
const QString kGroup = QStringLiteral("Cloud");
const QString kEmail = QStringLiteral("LastEmail");
const QString kPassword = QStringLiteral("LastPassword");
}  // namespace

TCloudSignIn ReadCloudSignIn(QSettings& store) {
  store.beginGroup(kGroup);
  TCloudSignIn signIn;
  signIn.Email = store.value(kEmail).toString();
  const QByteArray scrambled = store.value(kPassword).toString().toLatin1();
  store.endGroup();
  if (!signIn.Email.isEmpty())
    signIn.Password = QString::fromUtf8(DecryptStr(scrambled, TScramblerKeyUse::StoredPassword));
  return signIn;
}

void WriteCloudSignIn(QSettings& store, const TCloudSignIn& signIn) {
  store.beginGroup(kGroup);
  if (signIn.IsEmpty()) {
    store.remove(kEmail);
    store.remove(kPassword);
  } else {
    store.setValue(kEmail, signIn.Email);
    store.setValue(kPassword,
                   QString::fromLatin1(EncryptStr(signIn.Password.toUtf8(), TScramblerKeyUse::StoredPassword)));
  }
  store.endGroup();
  store.sync();
}
