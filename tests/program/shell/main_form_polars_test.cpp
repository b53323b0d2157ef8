// The main window's polar list: read from the user's file at start-up,
// serving the flights, edited from Tools → Polars and written at shutdown
// only after the editor was left with OK.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QTimer>

#include "../core/data_root.h"
#include "core/app_paths.h"
#include "core/setting.h"
#include "flights/flight_hooks.h"
#include "flights/polar.h"
#include "flightviews/polar_dialog.h"
#include "shell/command_modules.h"
#include "shell/main_form.h"

namespace {

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(MainFormPolars, LoadedServedEditedAndSaved) {
  TTestDataRoot root;
  const QString path = GetPolarFilePath();
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Mine,30,20,1.5,-2.5,1.5\r\n");
  }
  TSettingValues settings;
  {
    TMainForm form(settings);
    ASSERT_EQ(form.Commands().Flights->Polars()->Count(), 1);
    EXPECT_EQ(ProgramFlightServices().Polars, form.Commands().Flights->Polars());
    TPolar found;
    EXPECT_TRUE(ProgramFlightServices().Polars->FindByName(QStringLiteral("mine"), found));
    QAction* action = form.findChild<QAction*>(QStringLiteral("EditPolars"));
    ASSERT_NE(action, nullptr);
    // Cancel: nothing changes, nothing is written at shutdown.
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<TPolarDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->AddBtnClick();
      d->reject();
    });
    action->trigger();
    EXPECT_EQ(form.Commands().Flights->Polars()->Count(), 1);
  }
  EXPECT_EQ(ProgramFlightServices().Polars, TFlightServices::None().Polars);
  const QByteArray kept = Read(path);
  EXPECT_TRUE(kept.startsWith("Mine,"));
  {
    TMainForm form(settings);
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<TPolarDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      d->AddBtnClick();
      d->accept();
    });
    form.findChild<QAction*>(QStringLiteral("EditPolars"))->trigger();
    EXPECT_EQ(form.Commands().Flights->Polars()->Count(), 2);
  }
  EXPECT_EQ(Read(path).count("\r\n"), 2);
}

}  // namespace
