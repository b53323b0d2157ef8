// "Resize large images", asked before a flight with photos is saved as .igcx.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "core/prompt.h"
#include "core/setting.h"
#include "flights/igcx_writer.h"
#include "flightviews/res_pic_dlg.h"

namespace {

// Collects the item texts in index order, so a combo's presets compare with one QStringList
// equality.
QStringList Items(const QComboBox* c) {
  QStringList items;
  for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
  return items;
}

// Runs Ask, and once the dialog shows sets the width text and clicks a button.
int AskAndClick(const char* button, const QString& width, int& w, int& h) {
  // Ask blocks in the dialog's modal loop, so typing the width and clicking are queued with a zero
  // delay and run only once that loop is up. Only a visible TResPicDlg is touched, and the button
  // is found by its object name, such as "BtnResize", not by its caption.
  QTimer::singleShot(0, [button, width] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dlg = qobject_cast<TResPicDlg*>(top);
      if (!dlg || !dlg->isVisible()) continue;
      dlg->ComboWidth()->setCurrentText(width);
      dlg->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
  });
  // Ask reports the answer as an mr code and writes the chosen sizes back through w and h, which
  // Cancel leaves as they were.
  return TResPicDlg::Ask(w, h);
}

}  // namespace

TEST(ResPicDlg, LooksAsTheUserExpects) {
  TResPicDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Resize large images");
  EXPECT_EQ(dlg.findChild<QGroupBox*>()->title(), "Dimensions");
  QStringList labels;
  for (const QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
  EXPECT_EQ(labels, (QStringList{"Max &Width:", "Max &Height:"}));
  EXPECT_EQ(Items(dlg.ComboWidth()), (QStringList{"1600", "1400", "1280", "1024", "800", "640"}));
  EXPECT_EQ(Items(dlg.ComboHeight()), (QStringList{"1200", "1050", "960", "768", "600", "480"}));
  EXPECT_TRUE(dlg.ComboWidth()->isEditable());
  QStringList buttons;
  for (const QPushButton* b : dlg.findChildren<QPushButton*>()) buttons << b->text();
  EXPECT_EQ(buttons, (QStringList{"Resize", "Do not resize", "Cancel"}));
}

TEST(ResPicDlg, ButtonsAnswerYesNoCancel) {
  struct TCase {
    const char* button;
    int result;
    int width;  // after the answer
  } cases[] = {{"BtnResize", mrYes, 800}, {"BtnKeep", mrNo, 800}, {"BtnCancel", mrCancel, 640}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.button);
    int w = 640, h = 480;
    EXPECT_EQ(AskAndClick(c.button, "800", w, h), c.result);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, 480);
  }
  // Not a number counts as 0 (no limit).
  int w = 640, h = 480;
  EXPECT_EQ(AskAndClick("BtnResize", "wide", w, h), mrYes);
  EXPECT_EQ(w, 0);
}

TEST(ResPicDlg, InstalledAsTheWritersQuestionItKeepsTheSizes) {
  TSettingValues settings;
  // Install makes the dialog the writer's resize question, bound to these settings, so calling
  // IgcxResizeQuestion() opens it.
  TResPicDlg::Install(settings, nullptr);
  int w = 640, h = 480;
  QTimer::singleShot(0, [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<TResPicDlg*>(top); dlg && dlg->isVisible()) {
        dlg->ComboWidth()->setCurrentText("1024");
        dlg->findChild<QPushButton*>("BtnCancel")->click();
      }
  });
  EXPECT_EQ(IgcxResizeQuestion()(w, h), mrCancel);
  EXPECT_EQ(settings.IgcXImageWidth, 640) << "Cancel keeps the settings";
  QTimer::singleShot(0, [] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* dlg = qobject_cast<TResPicDlg*>(top); dlg && dlg->isVisible()) {
        dlg->ComboWidth()->setCurrentText("1024");
        dlg->findChild<QPushButton*>("BtnResize")->click();
      }
  });
  EXPECT_EQ(IgcxResizeQuestion()(w, h), mrYes);
  // Resize stores the typed 1024 and the untouched height 480 in the settings.
  EXPECT_EQ(settings.IgcXImageWidth, 1024);
  EXPECT_EQ(settings.IgcXImageHeight, 480);
  // Resets the writer's question, so no later test opens a dialog tied to this test's local
  // settings.
  SetIgcxResizeQuestion({});
}
