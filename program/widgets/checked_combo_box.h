// A combo-like panel whose drop-down is a check list: its text is the
// comma-separated list of the checked items (at most 255 characters).
#pragma once

#include <QFrame>
#include <QStringList>
#include <functional>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;
class TCheckedComboDropForm;

enum TQuoteStyle { qsNone, qsSingle, qsDouble };

class TCheckedComboBox : public QFrame {
  Q_OBJECT
 public:
  explicit TCheckedComboBox(QWidget* parent = nullptr);
  ~TCheckedComboBox() override;

  const QStringList& Items() const noexcept { return FItems; }
  // Copies the items; every check and the text are cleared.
  void SetItems(const QStringList& items);
  QString CapSelectAll, CapDeSelectAll;
  QString EmptyValue() const { return FEmptyValue; }
  void SetEmptyValue(const QString& value);
  QColor NotFocusColor;
  bool Sorted() const noexcept { return FSorted; }
  void SetSorted(bool sorted);
  int Columns() const noexcept { return FColumns; }
  void SetColumns(int columns);
  // Visible lines of the list; only 6 to 10 are taken.
  int DropDownLines() const noexcept { return FDropDownLines; }
  void SetDropDownLines(int lines);
  bool SortDisplay = false;
  TQuoteStyle QuoteStyle = qsNone;
  QString Version() const { return QStringLiteral("1.7"); }
  void SetVersion(const QString&) {}

  bool SetChecked(int index, bool checked);
  bool GetChecked(int index) const;
  // Unchecks everything and empties the text.
  void Clear();
  // The checked items joined by "," as they were checked.
  const QString& CheckedText() const noexcept { return FCheckedText; }
  int CheckedCount() const noexcept { return FCheckedCount; }
  // What the edit shows.
  QString Text() const;

  std::function<void(QObject*)> OnChange, OnCloseUp, OnEnter, OnExit, OnClick;

  // Parts (for tests and the gallery).
  QLineEdit* Edit() const noexcept { return FEdit; }
  QToolButton* DropButton() const noexcept { return FButton; }
  QWidget* DropForm() const;
  QListWidget* CheckList() const noexcept { return FList; }
  bool DroppedDown() const;
  void DropDown();
  void SelectAll();
  void DeselectAll();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  friend class TCheckedComboDropForm;
  bool AddText(const QString& item);
  bool RemoveText(const QString& item);
  void ItemChanged(QListWidgetItem* item);
  // Ticks or clears every line without reporting each one.
  void SetAllChecked(bool checked);
  void UpdateDisplay();
  void Layout();
  void FillList();
  void Closed();

  QStringList FItems;
  QString FEmptyValue;
  bool FSorted = false;
  int FColumns = 0;
  int FDropDownLines = 6;
  QString FCheckedText;
  int FCheckedCount = 0;
  QLineEdit* FEdit;
  QToolButton* FButton;
  TCheckedComboDropForm* FForm = nullptr;
  QListWidget* FList = nullptr;
  bool FUpdating = false;
};
