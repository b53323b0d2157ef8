// The competition window's pilot commands: adding a contestant through the
// editor, editing the selected day row's or pilot row's contestant.
#include <gtest/gtest.h>

#include <QDir>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>

#include "../competition/competition_fixture.h"
#include "competition/contest.h"
#include "competition/contestant.h"
#include "competitionviews/contest_win.h"
#include "core/app_paths.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "small_competition.h"

namespace {

// Each test gets its own data root, a prompt that answers mrOk, and a window held by a QPointer.
// Win is null once the window is gone, so the delete in TearDown does nothing.
struct ContestWindowPilots : ::testing::Test {
  TModelScope Model;
  TScriptedPrompt Prompt{{}, mrOk};
  TPromptScope PromptScope{&Prompt};
  TSettingValues Settings;
  QTemporaryDir Root;
  QPointer<TContestWin> Win;
  // Each contestant handed to the editor hook, in call order.
  std::vector<TContestant*> Edited;
  // The hook's answer: true stands for OK in the editor, false for Cancel.
  bool Answer = true;

  TContestWin& Open() {
    SetDataRootOverride(Root.path());
    QDir().mkpath(GetLogsDir());
    const QString path = Root.filePath(QStringLiteral("open.qzcx"));
    EXPECT_TRUE(WriteSmallCompetition(path));
    Win = new TContestWin(Settings);
    Win->LoadFromFile(path, 5);
    // The hook stands in for the pilot editor. It renames the first pilot "Zeh" so the test can
    // see the edit in the list, and returns Answer.
    Win->OnEditPilot = [this](TContestWin&, TContestant& c) {
      Edited.push_back(&c);
      c.FirstPilot()->LastName = QStringLiteral("Zeh");
      return Answer;
    };
    return *Win;
  }
  void TearDown() override {
    delete Win.data();
    SetDataRootOverride(QString());
  }
};

TEST_F(ContestWindowPilots, AddedPilotsJoinTheClassOnlyAfterOk) {
  TContestWin& w = Open();
  ASSERT_EQ(w.Contest()->Contestants().Count(), 3);
  // A cancelled editor adds no one. After an OK the new contestant is the fourth, at index 3, and
  // its glider class is the class name "Club".
  Answer = false;
  w.AddPilot();
  EXPECT_EQ(w.Contest()->Contestants().Count(), 3);
  Answer = true;
  w.AddPilot();
  ASSERT_EQ(Edited.size(), 2u);
  ASSERT_EQ(w.Contest()->Contestants().Count(), 4);
  EXPECT_EQ(w.PilotModel().rowCount(), 4);
  const TContestant* added = Edited.back();
  EXPECT_EQ(added->Glider->CompClass, QStringLiteral("Club"));
  EXPECT_EQ(w.Contest()->Contestants().IndexOf(added), 3);
}

TEST_F(ContestWindowPilots, EditTakesTheSelectedRowOfTheShownPage) {
  TContestWin& w = Open();
  w.SetView(kContestDayView);
  // Nothing is selected yet, so the hook must not be called.
  w.EditSelectedPilot();
  EXPECT_TRUE(Edited.empty()) << "no selection: nothing";
  w.DayList()->selectionModel()->select(w.DayModel().index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w.EditSelectedPilot();
  ASSERT_EQ(Edited.size(), 1u);
  // On the day page, the selected day row's entry gives the contestant.
  EXPECT_EQ(Edited[0], w.DayEntry(1)->contestant);

  w.SetView(kContestPilotView);
  w.EntryList()->selectionModel()->select(w.PilotModel().index(2, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w.EditSelectedPilot();
  ASSERT_EQ(Edited.size(), 2u);
  // On the pilot page, the selected pilot row gives the contestant, and the row's cells show the
  // name the hook wrote.
  EXPECT_EQ(Edited[1], w.PilotAt(2));
  QStringList cells;
  for (int c = 0; c < w.PilotModel().columnCount(); ++c)
    cells << w.PilotModel().data(w.PilotModel().index(2, c), Qt::DisplayRole).toString();
  EXPECT_TRUE(cells.contains(QStringLiteral("Zeh"))) << "the row shows the edit";
}

}  // namespace
