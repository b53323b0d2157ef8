// The competition dialogs' tests: a competition window over a competition
// in memory, a scripted prompt, a private data folder, and finding the
// dialog's controls by their names.
#pragma once

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>
#include <memory>

#include "../competition/competition_fixture.h"
#include "competitionviews/contest_win.h"
#include "core/app_paths.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "small_competition.h"

struct TDialogFixture : ::testing::Test {
  TModelScope Model;
  TScriptedPrompt Prompt{{}, mrOk};
  TPromptScope PromptScope{&Prompt};
  TSettingValues Settings;
  QTemporaryDir Root;
  std::unique_ptr<TContestWin> Win;

  void SetUp() override { SetDataRootOverride(Root.path()); }
  void TearDown() override {
    Win.reset();
    SetDataRootOverride(QString());
  }
  // The window over the competition, at the class with that id; offline
  // (editable) unless asked otherwise.
  TContest& ShowCompetition(std::unique_ptr<TRPDB> db, int64_t classId, bool offline = true) {
    Win = std::make_unique<TContestWin>(Settings);
    Win->ShowDatabase(std::move(db), classId);
    Win->SetOffline(offline);
    return *Win->Contest();
  }
  template <class T>
  static T* Find(QWidget& dialog, const char* name) {
    T* w = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // Text typed into an edit, as the user types it.
  static void Type(QWidget& dialog, const char* name, const QString& text) {
    QLineEdit* e = Find<QLineEdit>(dialog, name);
    e->setText(text);
    Q_EMIT e->textEdited(text);
  }
};
