// "IGC Ranking list IDs": one row per pilot of a competition; looks every
// row without an id up in the ranking list in the background, lets the user
// type or pick ids and on OK writes them into the pilots.
#pragma once

#include <QColor>
#include <QDialog>
#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "competition/rank_list_search.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TContestantList;
class TPilot;
class TPopupSearchForm;

class TPilotRefDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TPilotRefDialog(QWidget* parent = nullptr);
  ~TPilotRefDialog() override;

  // One row per pilot of every contestant, in contestant and crew order.
  void SetContestants(const TContestantList& contestants);
  // Starts the background lookup of every row without an id.
  void Reference();
  // Required mode: OK only while every row holds a positive whole number.
  void SetRequired(bool required);
  bool Looking() const noexcept { return FLooking; }

  void BtnFindClick();
  void BtnSubmitClick();
  void BtnCancelClick();
  // A pick from a row's result list (index into that list).
  void PickResult(int row, int index);

  int RowCount() const noexcept { return static_cast<int>(FRows.size()); }
  QLabel* RowLabel(int row) const;
  QLineEdit* RowEdit(int row) const;
  TPopupSearchForm* RowPopup(int row) const;
  // Whether the row's label shows "found".
  bool RowFound(int row) const;

  static const QColor FoundColor;
  static const QColor MissingColor;

  QPushButton *BtnCancel, *BtnSubmit, *BtnFind;
  QProgressBar* Progress;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void reject() override;

 private:
  struct TRow {
    QLabel* Label = nullptr;
    QLineEdit* Edit = nullptr;
    TPopupSearchForm* Popup = nullptr;
    TPilot* Pilot = nullptr;
    int State = -1;  // 1 found, 0 missing, -1 neither (black)
    QString LastSent;
    std::vector<TRankListPilot> Results;
  };

  void AddRow(TPilot* pilot);
  void SetRowState(TRow& row, int state);
  void SetEditText(TRow& row, const QString& text, bool prompt);
  void ApplyRequiredRule();
  void EditChanged(int row, const QString& text);
  void UpdateRow(int row, std::vector<TRankListPilot> results);
  void FillPopup(TRow& row, std::vector<TRankListPilot> results);
  void ShowPopup(TRow& row);
  void LookupDone();
  int RowOf(const QObject* edit) const;

  std::vector<TRow> FRows;
  QScrollArea* FScroll;
  QVBoxLayout* FRowsLayout;
  bool FRequired = false;
  bool FLooking = false;
  std::shared_ptr<std::atomic<bool>> FStop;
  std::shared_ptr<TPilotRefDialog*> FSelf;
};

// The dialog over the contestants with the lookup started, shown modally;
// required: ids must be given before OK. True after OK.
bool LookUpRankingIds(QWidget* parent, const TContestantList& contestants, bool required);
