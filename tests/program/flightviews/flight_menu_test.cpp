// "Select Flight": the rows of a dump's flights, the choice by OK or double
// click, and every way of closing without a choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "../core/data_root.h"
#include "../flights/memory_dump_fixture.h"
#include "modal_answer.h"
#include "core/prompt.h"
#include "flights/flight_container.h"
#include "flightviews/flight_menu.h"

namespace {

const std::vector<TListedFlight> kThree = {{"2019-07-31,10:00:00,10:00:20,00:00:20", 0},
                                           {"2019-07-31,11:00:00,11:00:20,00:00:20", 10},
                                           {"Unknown,12:00:00,12:00:20,00:00:20", 20}};

QString Lo4(const QString& dir, const QString& name, int flights) {
  using namespace dump_test;
  std::vector<TRec> recs;
  static const char* const times[][3] = {
      {"100000", "100010", "100020"}, {"110000", "110010", "110020"}, {"120000", "120010", "120020"}};
  for (int f = 0; f < flights; ++f) {
    const int at = 10 * f;
    recs.push_back({at, 0x81, 46.5f, 15.25f + f, 1000, times[f][0]});
    recs.push_back({at + 1, 0x83, 46.5f, 15.26f + f, 1100, times[f][1]});
    recs.push_back({at + 2, 0x83, 46.5f, 15.27f + f, 1200, times[f][2]});
    for (int i = 3; i < 10; ++i) recs.push_back({at + i, 60});
  }
  const QString path = dir + u'/' + name;
  WriteFileBytes(path, Dump(TDumpKind::Lo4, Lo4DumpSize, recs));
  return path;
}

}  // namespace

TEST(FlightMenu, RowsAndTheChoiceOfRowTwo) {
  TFlightMenu menu(kThree);
  QTreeWidget* list = menu.FltList();
  QStringList headers;
  for (int c = 0; c < list->columnCount(); ++c) headers << list->headerItem()->text(c);
  EXPECT_EQ(headers, QStringList({"Num.", "Date", "Takeoff", "Landing", "Duration"}));
  EXPECT_FALSE(list->header()->sectionsClickable());
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "1");
  EXPECT_EQ(list->topLevelItem(2)->text(0), "3");
  EXPECT_EQ(list->topLevelItem(2)->text(1), "Unknown");
  EXPECT_EQ(list->topLevelItem(1)->text(3), "11:00:20");

  // OK without a row does nothing.
  menu.show();
  menu.OkBtn()->click();
  EXPECT_TRUE(menu.isVisible());
  EXPECT_EQ(menu.Choice(), -1);
  list->setCurrentItem(list->topLevelItem(1));
  menu.OkBtn()->click();
  EXPECT_FALSE(menu.isVisible());
  EXPECT_EQ(menu.result(), QDialog::Accepted);
  EXPECT_EQ(menu.Choice(), 11);

  TFlightMenu twice(kThree);
  twice.show();
  twice.FltList()->setCurrentItem(twice.FltList()->topLevelItem(1));
  Q_EMIT twice.FltList()->itemDoubleClicked(twice.FltList()->topLevelItem(1), 0);
  EXPECT_EQ(twice.Choice(), 11);
}

TEST(FlightMenu, CancelEscapeAndTheCloseBoxChooseNothing) {
  TFlightMenuChooser chooser(nullptr);
  const std::function<void(QWidget*)> ways[] = {
      [](QWidget* w) { static_cast<TFlightMenu*>(w)->CancelBtn()->click(); },
      [](QWidget* w) {
        auto* m = static_cast<TFlightMenu*>(w);
        m->FltList()->setCurrentItem(m->FltList()->topLevelItem(0));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(m, &esc);
      },
      [](QWidget* w) {
        auto* m = static_cast<TFlightMenu*>(w);
        m->FltList()->setCurrentItem(m->FltList()->topLevelItem(0));
        m->close();
      },
  };
  for (const auto& way : ways) {
    TModalAnswer answer(way);
    EXPECT_EQ(chooser.ChooseFlight("x.lo4", kThree), -1);
  }
}

TEST(FlightMenu, TheContainerAsksAndOpensTheChosenFlight) {
  TTestDataRoot root;
  TScriptedPrompt prompt;
  TPromptScope scope(&prompt);
  const QString dir = root.Sibling("dumps");
  TFlightContainer container;
  container.SetOptions({false, false});
  TFlightMenuChooser chooser(nullptr);
  container.SetChooser(&chooser);
  {
    TModalAnswer answer([](QWidget* w) {
      auto* m = static_cast<TFlightMenu*>(w);
      m->FltList()->setCurrentItem(m->FltList()->topLevelItem(1));
      m->OkBtn()->click();
    });
    TFlight* flight = container.Open(Lo4(dir, "three.lo4", 3), -1);
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->FlightIndex(), 10);
  }
  {
    TModalAnswer answer([](QWidget* w) { static_cast<TFlightMenu*>(w)->CancelBtn()->click(); });
    EXPECT_EQ(container.Open(dir + "/three.lo4", -1), nullptr);
  }
  // One flight opens without asking.
  EXPECT_NE(container.Open(Lo4(dir, "one.lo4", 1), -1), nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
