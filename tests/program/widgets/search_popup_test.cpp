/*
 * Checks TPopupSearchForm attached to a line edit. Typing filters the entries by the trimmed text,
 * ignoring case, and keeps their order; arrow keys sent to the edit move the selection, and Return
 * or a click picks an entry. Picking passes the entry's object to the callback, puts its text into
 * the edit, hides the popup and refills the list. The fixture attaches five towns with ids 1 to 5
 * and collects the picked ids in Picked.
 */
#include "widgets/search_popup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

namespace {

class PopupSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Edit.resize(150, 20);
    for (const auto& [text, id] : std::vector<std::pair<QString, int>>{
             {"Bergen", 1}, {"Aachen", 2}, {"Berlin", 3}, {"Oberstdorf", 4}, {"Celle", 5}})
      Entries.append({text, id});
    // The callback receives each entry's object, here its int id.
    Popup.Attach(&Edit, &Entries, [this](TPopupSearchForm*, const QVariant& object) { Picked.push_back(object.toInt()); });
  }
  QStringList Shown() const {
    QStringList out;
    // Reads the texts of the rows the popup lists now.
    for (int i = 0; i < Popup.ListBox()->count(); ++i) out << Popup.ListBox()->item(i)->text();
    return out;
  }
  void Key(int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    // Keys go to the edit, not the popup; the popup has to act on them from there.
    QCoreApplication::sendEvent(&Edit, &e);
  }

  QLineEdit Edit;
  QList<TSearchEntry> Entries;
  TPopupSearchForm Popup;
  std::vector<int> Picked;
};

TEST_F(PopupSearchTest, TypingFiltersBySubstring) {
  EXPECT_EQ(Shown().size(), 5);
  const struct {
    const char* typed;
    QStringList shown;
  } cases[] = {
      {"ber", {"Bergen", "Berlin", "Oberstdorf"}},
      {"  BER ", {"Bergen", "Berlin", "Oberstdorf"}},
      {"lin", {"Berlin"}},
      {"e", {"Bergen", "Aachen", "Berlin", "Oberstdorf", "Celle"}},
      {"xyz", {}},
      {"", {"Bergen", "Aachen", "Berlin", "Oberstdorf", "Celle"}},
  };
  for (const auto& c : cases) {
    Edit.setText(QString::fromUtf8(c.typed));
    EXPECT_EQ(Shown(), c.shown) << c.typed;
    EXPECT_TRUE(Popup.isVisible());
    EXPECT_EQ(Popup.SearchText(), QString::fromUtf8(c.typed).trimmed());
    // The popup's height never drops below three rows, even with no matches.
    EXPECT_GE(Popup.height(), 3 * Popup.ItemHeight());  // an empty list still shows three rows
    EXPECT_EQ(Popup.width(), Edit.width());
  }
  Popup.ListBox()->grab();  // the entries draw with the match in bold
}

TEST_F(PopupSearchTest, KeysSelectAndEnterPicks) {
  Edit.setText("ber");
  // Typing selects nothing: Up from -1 stays at -1 and Down goes to 0.
  EXPECT_EQ(Popup.GetSelectedIndex(), -1);
  Key(Qt::Key_Up);
  EXPECT_EQ(Popup.GetSelectedIndex(), -1);
  Key(Qt::Key_Down);
  EXPECT_EQ(Popup.GetSelectedIndex(), 0);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);  // not past the last
  // Three matches, so the fourth Down stays on index 2.
  EXPECT_EQ(Popup.GetSelectedIndex(), 2);
  Key(Qt::Key_Up);
  // Up returns to index 1, Berlin, whose id is 3.
  EXPECT_EQ(Popup.GetSelectedObject().toInt(), 3);
  Key(Qt::Key_Return);
  EXPECT_EQ(Picked, std::vector<int>{3});
  EXPECT_EQ(Edit.text(), QStringLiteral("Berlin"));
  EXPECT_FALSE(Popup.isVisible());
  // Picking sets the edit's text, but the list is refilled with all entries, not filtered by it.
  EXPECT_EQ(Shown().size(), 5);  // refilled with all, not filtered by the picked text
}

TEST_F(PopupSearchTest, ClickingAnEntryPicksIt) {
  Edit.setText("e");
  // Under "e" all five match, so row 4 is Celle, id 5.
  Popup.ListBox()->setCurrentRow(4);
  Q_EMIT Popup.ListBox()->itemClicked(Popup.ListBox()->item(4));
  EXPECT_EQ(Picked, std::vector<int>{5});
  EXPECT_EQ(Edit.text(), QStringLiteral("Celle"));
}

TEST_F(PopupSearchTest, SilentTextAndSizes) {
  // Setting the text silently neither filters the list nor shows the popup.
  Popup.SetEditTextSilently("Aach", &Edit);
  EXPECT_EQ(Shown().size(), 5);
  EXPECT_FALSE(Popup.isVisible());
  const struct {
    int entries, rows;
  } cases[] = {{0, 3}, {1, 3}, {5, 5}, {10, 10}, {25, 10}};
  for (const auto& c : cases) {
    QList<TSearchEntry> list;
    for (int i = 0; i < c.entries; ++i) list.append({QString::number(i), i});
    Popup.Attach(&Edit, &list, nullptr);
    EXPECT_EQ(Popup.height(), Popup.ItemHeight() * c.rows + 5) << c.entries;
  }
}

}  // namespace
