// "Customize Columns": which columns of a report list are shown, in which
// order and how wide. OK applies the choice to the list's header; the dialog
// keeps nothing itself (the list's owner stores its layout).
#pragma once

#include <QDialog>
#include <vector>

class QHeaderView;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;

class TColSetDialog final : public QDialog {
  Q_OBJECT
 public:
  // A column's tag is its logical index in the header; defaults are the
  // designed widths by tag (may be empty).
  TColSetDialog(QWidget* owner, std::vector<int> defaults, QHeaderView* list);

  // The working width of each row in the list's order; 0 hidden.
  const std::vector<int>& Widths() const noexcept { return FWidths; }
  // The tag a row carries.
  int RowTag(int row) const;

  void ColumnListChange(QListWidgetItem* item);
  void BtnMoveUpClick();
  void BtnMoveDownClick();
  void BtnShowClick();
  void BtnHideClick();
  void BtnResetClick();
  void SpinSelWChange(int value);
  void BtnOkClick();

  // Width of a shown column that has neither a width nor a default.
  static constexpr int kFallbackWidth = 72;

 private:
  void Fill();
  void AddRow(int tag, int width, bool checked);
  void MoveRow(int from, int to);
  int DefaultWidth(int tag) const;
  QHeaderView* FList;
  std::vector<int> FDefaults;
  std::vector<int> FWidths;
  QListWidget* FColumnList = nullptr;
  QPushButton* FBtnMoveUp = nullptr;
  QPushButton* FBtnMoveDown = nullptr;
  QPushButton* FBtnShow = nullptr;
  QPushButton* FBtnHide = nullptr;
  QPushButton* FBtnReset = nullptr;
  QSpinBox* FSpinSelW = nullptr;
  QPushButton* FBtnOk = nullptr;
  QPushButton* FBtnCancel = nullptr;
};
