// The personal pilot list on screen: the program-wide list, a frame that
// shows a pilot list with sorting, type-ahead and copying, and the small
// window that lets the user pick one pilot from it.
#pragma once

#include <QDialog>
#include <QString>
#include <QTreeView>
#include <QWidget>
#include <functional>

#include "competition/pilot_list.h"

class QAbstractTableModel;
class TPersonalPilotModel;

// The program-wide list: created and loaded from "pilots.txt" (sorted by
// last name) on first use.
TPilotList& GetPilotList();
// Whether the list was created during this run.
bool PilotListCreated();
// Sorts the list by last name and saves it, only when it was created; false
// with the reason in *error when the file could not be written.
bool SavePilotListIfCreated(QString* error = nullptr);
// Frees the program-wide list (at the program's end; tests).
void FreePilotList();

// The list view of the frame.
class TPilotListView : public QTreeView {
  Q_OBJECT
 public:
  explicit TPilotListView(QWidget* parent = nullptr) : QTreeView(parent) {}
  void keyboardSearch(const QString& search) override;
  std::function<int(const QString& text, int start)> FindRow;
};

class TFrmPilotList : public QWidget {
  Q_OBJECT
 public:
  explicit TFrmPilotList(QWidget* parent = nullptr);
  ~TFrmPilotList() override;

  // Binds the frame to a list (or none), sorted by last name.
  void SetPilotList(TPilotList* list);
  TPilotList* PilotList() const noexcept { return FList; }
  void RefreshList();

  // The first row from start on (wrapping to the top when asked) whose last
  // name begins with the text, case ignored; -1 after one round.
  int FindPilot(const QString& text, int start, bool wrap) const;
  // Sorts by the column's key in that direction, keeping the selected pilots
  // selected and the current one current.
  void SortByColumn(int column, int dir);
  // The selected rows in list order, one line each, TAB separated.
  QString SelectedText() const;
  // Puts the selected rows on the clipboard unless that text is there from
  // this frame already.
  void CopySelection();
  // The row of the current item, -1 for none.
  int CurrentRow() const;

  TPilotListView* PltList;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TPilotList* FList = nullptr;
  TPersonalPilotModel* FModel;
  QString FLastCopied;
};

// "Pilot list": picks one pilot of the program-wide list.
class TPilotSel : public QDialog {
  Q_OBJECT
 public:
  // list: the list shown (the program-wide one by default).
  explicit TPilotSel(QWidget* parent = nullptr, TPilotList* list = nullptr);

  // The pilot of the selected row, owned by the list; none without one.
  TPilotGlider* GetSelectedPilot() const;
  TFrmPilotList* FrmPilotList;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  // Enter and Escape reach the window before the list (key preview).
  bool eventFilter(QObject* watched, QEvent* e) override;
};

// "Pilots": the program-wide list with "&Edit", "A&dd" and "&Remove". The
// changes go into the list at once; it is written when the program ends.
class TPilotDialog : public QDialog {
  Q_OBJECT
 public:
  // Edits a pilot (false: cancelled); without it "&Edit" and "A&dd" are hidden.
  using TEditPilot = std::function<bool(QWidget* parent, TPilotGlider& pilot)>;
  explicit TPilotDialog(QWidget* parent = nullptr, TPilotList* list = nullptr, TEditPilot edit = {});

  void EditSelected();
  void AddPilot();
  // Removes every selected pilot, last first, without a question.
  void RemoveSelected();
  TFrmPilotList* FrmPilotList;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TEditPilot FEdit;
};

// Opens the pilot selection centred on the button; the picked pilot (owned by
// the program-wide list) or none.
TPilotGlider* PickPilot(QWidget* anchor);
