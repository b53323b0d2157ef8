// The default QLocale of the process for one scope: what the windows show
// under a user's locale, whatever the environment the tests run in.
#pragma once

#include <QLocale>

class TScopedLocale {
 public:
  explicit TScopedLocale(const QLocale& locale) : FOld(QLocale()) { QLocale::setDefault(locale); }
  ~TScopedLocale() { QLocale::setDefault(FOld); }
  TScopedLocale(const TScopedLocale&) = delete;
  TScopedLocale& operator=(const TScopedLocale&) = delete;

  static QLocale German() { return QLocale(QLocale::German, QLocale::Germany); }

 private:
  QLocale FOld;
};
