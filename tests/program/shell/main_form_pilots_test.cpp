// The personal pilot list in the main window: the connection wizard's pilot
// button opens the pilot selection and takes the picked pilot's fields.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "../core/data_root.h"
#include "competitionviews/pilot_editor.h"
#include "competitionviews/pilot_list_frame.h"
#include "core/cthread.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "devices/igc_signature.h"
#include "flightviews/prop_dialog.h"
#include "options/connection_wizard.h"
#include "pump_until.h"
#include "shell/main_form.h"

// A main window over a private data folder; the program's list is made anew.
class MainFormPilots : public ::testing::Test {
 protected:
  // The program's pilot list is freed before and after each test, so no test sees another's
  // pilots. Posted events run after the first free.
  MainFormPilots() {
    FreePilotList();
    QCoreApplication::sendPostedEvents();
  }
  ~MainFormPilots() override { FreePilotList(); }
  // The data root is declared before the window, so the window is built over the private folder.
  TTestDataRoot root;
  TSettingValues settings;
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
  TMainForm form{settings};
};

TEST_F(MainFormPilots, TheWizardsPilotButtonPicksFromThePersonalList) {
  // Constructing the window installs the picker; without it, the wizard's pilot button has nothing
  // to call.
  ASSERT_TRUE(TWizardDialog::PilotPicker()) << "installed with the file commands";
  ASSERT_TRUE(TPropDialog::Hooks().SelectPilot) << "the flight properties' \"Pilots ...\"";
  ASSERT_TRUE(TPropDialog::Hooks().PilotList);
  // The flight properties hook returns the same list object the program uses, not a copy.
  EXPECT_EQ(TPropDialog::Hooks().PilotList(), &GetPilotList());

  auto p = std::make_unique<TPilotGlider>();
  p->GivenName = QStringLiteral("Ann");
  p->LastName = QStringLiteral("Berg");
  p->Glider->ModelType = QStringLiteral("LS8");
  p->Glider->Registration = QStringLiteral("D-1234");
  p->Glider->CompId = QStringLiteral("AB");
  p->Glider->CompClass = QStringLiteral("Standard");
  GetPilotList().AddUnique(std::move(p));

  QPushButton button(&form);
  // The picker runs the selection dialog modally and blocks, so the choice is scheduled with a
  // zero-delay timer that runs inside the dialog's own loop. It finds the dialog as the active
  // modal widget, optionally selects row 0 and accepts.
  const auto pick = [&](bool chooseRow) {
    QTimer::singleShot(0, &form, [chooseRow] {
      auto* sel = qobject_cast<TPilotSel*>(QApplication::activeModalWidget());
      ASSERT_NE(sel, nullptr);
      if (chooseRow)
        sel->FrmPilotList->PltList->selectionModel()->select(
            sel->FrmPilotList->PltList->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
      sel->accept();
    });
    TDeclarationFields f;
    const bool picked = TWizardDialog::PilotPicker()(&button, f);
    return std::make_pair(picked, f);
  };
  // Accepting with no row selected returns false and leaves the fields empty.
  const auto [none, unchanged] = pick(false);
  EXPECT_FALSE(none) << "OK without a row changes nothing";
  EXPECT_TRUE(unchanged.Name.isEmpty());

  // The pilot's last name fills Name, and the glider's model, competition id and class fill
  // GliderType, CompetitionId and Class.
  const auto [picked, f] = pick(true);
  ASSERT_TRUE(picked);
  EXPECT_EQ(f.GivenName, QStringLiteral("Ann"));
  EXPECT_EQ(f.Name, QStringLiteral("Berg"));
  EXPECT_EQ(f.GliderType, QStringLiteral("LS8"));
  EXPECT_EQ(f.Registration, QStringLiteral("D-1234"));
  EXPECT_EQ(f.CompetitionId, QStringLiteral("AB"));
  EXPECT_EQ(f.Class, QStringLiteral("Standard"));
}

TEST_F(MainFormPilots, FlightPilotsOpensThePilotsDialogOverTheProgramList) {
  auto* action = form.findChild<QAction*>(QStringLiteral("Pilots"));
  ASSERT_NE(action, nullptr);
  // The command works without any open flight window.
  EXPECT_TRUE(action->isEnabled()) << "needs no flight window";
  GetPilotList();
  auto p = std::make_unique<TPilotGlider>();
  p->LastName = QStringLiteral("Berg");
  GetPilotList().AddUnique(std::move(p));
  int rows = -1;
  // Triggering the action blocks in the modal dialog, so the timer reads the row count from inside
  // that dialog; rows is set by the time trigger returns.
  QTimer::singleShot(0, &form, [&rows] {
    auto* dialog = qobject_cast<TPilotDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    rows = dialog->FrmPilotList->PltList->model()->rowCount();
    dialog->accept();
  });
  action->trigger();
  EXPECT_EQ(rows, 1);
}

TEST_F(MainFormPilots, PilotsEditOpensThePilotEditorAndOkChangesTheListEntry) {
  // The service links point at loopback and are cleared at the end, so later tests do not inherit
  // them.
  SetPilotServiceLinks({QStringLiteral("http://127.0.0.1:1/"), QStringLiteral("http://127.0.0.1:1/%s")});
  auto p = std::make_unique<TPilotGlider>();
  p->LastName = QStringLiteral("Berg");
  GetPilotList().AddUnique(std::move(p));
  bool editButton = false;
  QString editorTitle;
  // The outer timer runs inside the pilots dialog. Before EditSelected opens the editor modally,
  // it schedules an inner timer, which then runs inside the editor's loop, renames the pilot and
  // presses OK. Only after the editor closes is the pilots dialog accepted.
  QTimer::singleShot(0, &form, [&] {
    auto* dialog = qobject_cast<TPilotDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    auto* edit = dialog->findChild<QPushButton*>(QStringLiteral("BtnEdit"));
    // The edit button must be visible within the pilots dialog.
    editButton = edit && edit->isVisibleTo(dialog);
    dialog->FrmPilotList->PltList->setCurrentIndex(dialog->FrmPilotList->PltList->model()->index(0, 0));
    QTimer::singleShot(0, &form, [&] {
      auto* editor = qobject_cast<TPilotEdtDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(editor, nullptr);
      editorTitle = editor->windowTitle();
      editor->SurnameEdit->setText(QStringLiteral("Bergman"));
      editor->OkBtnClick();
    });
    dialog->EditSelected();
    dialog->accept();
  });
  form.findChild<QAction*>(QStringLiteral("Pilots"))->trigger();
  EXPECT_TRUE(editButton);
  EXPECT_EQ(editorTitle, QStringLiteral("Pilot Editor"));
  ASSERT_EQ(GetPilotList().Count(), 1);
  EXPECT_EQ(GetPilotList().GetPilot(0)->LastName, QStringLiteral("Bergman"));
  // The test waits until no anonymous thread is still running, so none is left when the links are
  // reset and the list freed.
  EXPECT_TRUE(PumpUntil([] { return TCThread::LiveAnonymousThreads() == 0; }));
  SetPilotServiceLinks({});
}
