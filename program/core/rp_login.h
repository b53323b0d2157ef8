// The stored scoring-service login, one per server (production and test),
// in the settings group "Ridgepost". Only the welcome window writes it (after
// a sign-in and at each competition or class choice); the lock check, the
// welcome window and the competition dialogs read it. The password is kept
// scrambled (the stored-password key) and is never logged.
#pragma once

#include <QString>

class QSettings;

// What LoadRPLogin reads; texts as the scoring-service calls take them.
struct TRPLogin {
  QString User;
  QString Password;
  QString LastComp;   // competition id as decimal text; empty none
  QString AccountId;  // cloud account id; empty none
  QString LastClass;  // class id as decimal text; empty none
};

// The login of the test (true) or production server. True when both the
// user and the password are stored; the last competition, class and account
// id are read whenever they are stored. Creates nothing; without the group
// every out value stays empty.
bool LoadRPLogin(QSettings& store, QString& user, QString& password, QString& lastComp, bool test, QString& accountId,
                 QString& lastClass);
bool LoadRPLogin(QSettings& store, bool test, TRPLogin& login);
// Writes user and password always, the competition, account and class id
// only when non-empty (empty keeps the stored value). The other server's
// values are never touched. True when user and password are both non-empty.
bool SaveRPLogin(QSettings& store, const QString& user, const QString& password, const QString& lastComp, bool test,
                 const QString& accountId, const QString& lastClass);
