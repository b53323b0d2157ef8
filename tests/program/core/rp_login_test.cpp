/*
 * Checks saving and loading a sign-in (user, password and three remembered ids) in an INI
 * QSettings file in a temporary folder. A boolean argument selects one of two separate sets of
 * entries. Loading returns whether a usable login was found and clears fields it does not find;
 * saving keeps stored ids when given empty ones and does not store the password as typed.
 */
#include "core/rp_login.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TStore {
  QTemporaryDir dir;
  // Declared after the folder, so the folder exists when the store is built and outlives it on
  // destruction.
  QSettings store{dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat};
};

TEST(RPLogin, NoGroupGivesNothing) {
  TStore s;
  // Every field starts filled, so the check below proves loading clears all of them.
  TRPLogin login{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
  EXPECT_FALSE(LoadRPLogin(s.store, false, login));
  EXPECT_TRUE(login.User.isEmpty() && login.Password.isEmpty() && login.LastComp.isEmpty() &&
              login.AccountId.isEmpty() && login.LastClass.isEmpty());
  EXPECT_FALSE(s.store.childGroups().contains(QStringLiteral("Ridgepost"))) << "reading creates nothing";
}

TEST(RPLogin, AUserWithoutPasswordIsNoLoginButKeepsTheIds) {
  TStore s;
  s.store.setValue(QStringLiteral("Ridgepost/RPUsername"), QStringLiteral("org@example.org"));
  s.store.setValue(QStringLiteral("Ridgepost/RPLastComp"), QStringLiteral("77"));
  s.store.setValue(QStringLiteral("Ridgepost/RPLastClass"), QStringLiteral("9"));
  s.store.setValue(QStringLiteral("Ridgepost/RPLastAccountId"), QStringLiteral("a1"));
  TRPLogin login;
  // A user without a password is no login: User is cleared, but the ids are still loaded.
  EXPECT_FALSE(LoadRPLogin(s.store, false, login));
  EXPECT_TRUE(login.User.isEmpty());
  EXPECT_EQ(login.LastComp, QStringLiteral("77"));
  EXPECT_EQ(login.LastClass, QStringLiteral("9"));
  EXPECT_EQ(login.AccountId, QStringLiteral("a1"));
}

TEST(RPLogin, EmptyIdsKeepStoredValuesAndServersStayApart) {
  TStore s;
  EXPECT_TRUE(SaveRPLogin(s.store, QStringLiteral("prod@example.org"), QStringLiteral("Pw-Prod-1"), QStringLiteral("77"),
                          false, QStringLiteral("a1"), QStringLiteral("9")));
  EXPECT_TRUE(SaveRPLogin(s.store, QStringLiteral("test@example.org"), QStringLiteral("Pw-Test-2"), QString(), true,
                          QString(), QStringLiteral("5")));
  // A sign-in without a choice yet leaves the remembered ids.
  EXPECT_TRUE(SaveRPLogin(s.store, QStringLiteral("prod@example.org"), QStringLiteral("Pw-Prod-3"), QString(), false,
                          QString(), QString()));
  EXPECT_FALSE(SaveRPLogin(s.store, QStringLiteral("t2@example.org"), QString(), QString(), true, QString(), QString()))
      << "no password: saved, but no login";
  TRPLogin prod, test;
  EXPECT_TRUE(LoadRPLogin(s.store, false, prod));
  EXPECT_EQ(prod.User, QStringLiteral("prod@example.org"));
  EXPECT_EQ(prod.Password, QStringLiteral("Pw-Prod-3"));
  EXPECT_EQ(prod.LastComp, QStringLiteral("77"));
  EXPECT_EQ(prod.LastClass, QStringLiteral("9"));
  EXPECT_EQ(prod.AccountId, QStringLiteral("a1"));
  EXPECT_TRUE(LoadRPLogin(s.store, true, test));
  // The later save replaced the user of this set, and class 5 survives from the earlier save
  // because the later one passed an empty class.
  EXPECT_EQ(test.User, QStringLiteral("t2@example.org"));
  EXPECT_TRUE(test.Password.isEmpty());
  // Empty because this set never had a value stored.
  EXPECT_TRUE(test.LastComp.isEmpty());
  EXPECT_EQ(test.LastClass, QStringLiteral("5"));
  // The password never lies in the store as typed.
  s.store.sync();
  QFile file(s.dir.filePath(QStringLiteral("s.ini")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("Pw-Prod"));
}

}  // namespace
