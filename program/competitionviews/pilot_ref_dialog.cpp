/*
 * Shows one row per contestant pilot, each a name label with an ID edit, and fills the edits with
 * IGC Ranking list IDs looked up online. Lookups run on worker threads and post their results back
 * through the main-thread call queue. A shared stop flag lets a running lookup end early, and a
 * weak pointer to the dialog makes late results be dropped once the dialog is gone. Each row keeps
 * a state (-1 unknown, 0 missing, 1 found) that colours its label, together with its last search
 * results for a drop-down list. Only OK writes the edited IDs back into the pilots.
 */
#include "competitionviews/pilot_ref_dialog.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include "binding/web_request.h"
#include "competition/contestant.h"
#include "competitionviews/pilot_editor.h"
#include "core/call_queue.h"
#include "core/cthread.h"
#include "core/http_utils.h"
#include "widgets/search_popup.h"

namespace {

// Fixed pixel width of each row's ID edit.
constexpr int kEditWidth = 160;

// Example: "42" is true; "0", "-5", "12a" and "" are false.
bool IsPositiveInteger(const QString& text) {
  bool ok = false;
  const qlonglong v = text.toLongLong(&ok);
  return ok && v > 0;
}

QString ResultText(const TRankListPilot& p) {
  // Example: id 42 with names First and Last gives "42 - First Last".
  return QStringLiteral("%1 - %2 %3").arg(p.PilotId).arg(p.FirstName, p.Surname);
}

// One row's search on a worker: the results (none on failure).
std::vector<TRankListPilot> Search(TCWebRequest& request, const QString& base, const QString& text, bool fullName) {
  // Runs on a worker thread with the request it is given; an empty vector covers both no match and
  // a failed request.
  std::vector<TRankListPilot> results;
  SearchRankList(&request, base, text, fullName, results);
  return results;
}

}  // namespace

// Label colour for state 1; MissingColor is used for state 0 and black for -1.
const QColor TPilotRefDialog::FoundColor(0, 127, 0);
const QColor TPilotRefDialog::MissingColor(128, 0, 0);

// FStop is shared with the workers so the flag outlives the dialog. FSelf is the only strong owner
// of the self pointer, so the weak copies held by workers expire when the dialog is destroyed.
TPilotRefDialog::TPilotRefDialog(QWidget* parent)
    : QDialog(parent), FStop(std::make_shared<std::atomic<bool>>(false)), FSelf(std::make_shared<TPilotRefDialog*>(this)) {
  setObjectName(QStringLiteral("PilotRefDialog"));
  setWindowTitle(tr("IGC Ranking list IDs"));
  auto* root = new QVBoxLayout(this);
  auto* group = new QGroupBox(tr("Pilots"), this);
  auto* groupLayout = new QVBoxLayout(group);
  FScroll = new QScrollArea(group);
  FScroll->setWidgetResizable(true);
  auto* inner = new QWidget(FScroll);
  FRowsLayout = new QVBoxLayout(inner);
  FRowsLayout->setContentsMargins(20, 2, 4, 2);
  FRowsLayout->setSpacing(1);
  // The trailing stretch keeps the rows packed at the top; AddRow inserts each row before it.
  FRowsLayout->addStretch(1);
  FScroll->setWidget(inner);
  groupLayout->addWidget(FScroll);
  root->addWidget(group, 1);

  auto* bottom = new QHBoxLayout;
  Progress = new QProgressBar(this);
  Progress->setObjectName(QStringLiteral("Progress"));
  // A 0..1 range at 0 shows an empty bar; Reference switches it to 0..0, the busy indicator.
  Progress->setRange(0, 1);
  Progress->setValue(0);
  Progress->setTextVisible(false);
  Progress->setMaximumWidth(120);
  bottom->addWidget(Progress);
  bottom->addStretch(1);
  const auto button = [&](const QString& text, const char* name) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    bottom->addWidget(b);
    return b;
  };
  BtnFind = button(tr("Find online"), "BtnFind");
  BtnCancel = button(tr("Cancel"), "BtnCancel");
  BtnSubmit = button(tr("OK"), "BtnSubmit");
  root->addLayout(bottom);
  connect(BtnFind, &QPushButton::clicked, this, &TPilotRefDialog::BtnFindClick);
  connect(BtnSubmit, &QPushButton::clicked, this, &TPilotRefDialog::BtnSubmitClick);
  connect(BtnCancel, &QPushButton::clicked, this, &TPilotRefDialog::BtnCancelClick);
  resize(520, 420);
}

// Tells any worker still running to stop, since its posted results can no longer reach the dialog.
TPilotRefDialog::~TPilotRefDialog() { FStop->store(true); }

// Bounds-checked: a row out of range gives null.
QLabel* TPilotRefDialog::RowLabel(int row) const { return row >= 0 && row < RowCount() ? FRows[row].Label : nullptr; }
QLineEdit* TPilotRefDialog::RowEdit(int row) const { return row >= 0 && row < RowCount() ? FRows[row].Edit : nullptr; }
TPopupSearchForm* TPilotRefDialog::RowPopup(int row) const {
  return row >= 0 && row < RowCount() ? FRows[row].Popup : nullptr;
}
// Only state 1 counts as found.
bool TPilotRefDialog::RowFound(int row) const { return row >= 0 && row < RowCount() && FRows[row].State == 1; }

void TPilotRefDialog::SetContestants(const TContestantList& contestants) {
  for (int i = 0; i < contestants.Count(); ++i)
    if (const TContestant* c = contestants.GetContestant(i))
      for (const auto& pilot : c->Pilots) AddRow(pilot.get());
}

// Adds the label, the edit and a hidden drop-down list for one pilot. The row's index is its
// position in FRows at insertion, which the callbacks capture.
void TPilotRefDialog::AddRow(TPilot* pilot) {
  TRow row;
  row.Pilot = pilot;
  auto* line = new QWidget(FScroll->widget());
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  row.Label = new QLabel(QString(pilot->GivenName + QLatin1Char(' ') + pilot->LastName).trimmed(), line);
  row.Label->setObjectName(QStringLiteral("RowLabel%1").arg(FRows.size()));
  row.Edit = new QLineEdit(line);
  row.Edit->setObjectName(QStringLiteral("RowEdit%1").arg(FRows.size()));
  row.Edit->setFixedWidth(kEditWidth);
  layout->addWidget(row.Label, 1);
  layout->addWidget(row.Edit);
  row.Popup = new TPopupSearchForm(this);
  row.Popup->hide();
  const int index = static_cast<int>(FRows.size());
  // Starts with no entries; FillPopup attaches the search results later.
  row.Popup->Attach(nullptr, nullptr, [this, index](TPopupSearchForm* popup, const QVariant& object) {
    if (object.isValid()) PickResult(index, object.toInt());
    popup->hide();
  });
  QAction* drop = row.Edit->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  connect(drop, &QAction::triggered, this, [this, index] { ShowPopup(FRows[index]); });
  connect(row.Edit, &QLineEdit::textEdited, this, [this, index](const QString& text) { EditChanged(index, text); });
  row.Edit->installEventFilter(this);
  // Inserted before the trailing stretch, which is always the last layout item.
  FRowsLayout->insertWidget(FRowsLayout->count() - 1, line);
  FRows.push_back(std::move(row));
  TRow& added = FRows.back();
  SetRowState(added, -1);
  // An ID already stored is shown and marked found, so Reference skips this row.
  if (pilot->IgcRankingListId != 0) {
    SetEditText(added, QString::number(pilot->IgcRankingListId), false);
    SetRowState(added, 1);
  }
}

void TPilotRefDialog::SetRowState(TRow& row, int state) {
  row.State = state;
  QPalette p = row.Label->palette();
  // Black for state -1, the unknown state before any lookup.
  p.setColor(QPalette::WindowText, state == 1 ? FoundColor : state == 0 ? MissingColor : QColor(Qt::black));
  row.Label->setPalette(p);
}

void TPilotRefDialog::SetEditText(TRow& row, const QString& text, bool prompt) {
  row.Edit->setText(text);
  QPalette p = row.Edit->palette();
  // Prompt text is greyed and flagged, so a click can clear it and the OK step parses it to 0.
  p.setColor(QPalette::Text, prompt ? palette().color(QPalette::Mid) : palette().color(QPalette::WindowText));
  row.Edit->setPalette(p);
  row.Edit->setProperty("prompt", prompt);
}

void TPilotRefDialog::SetRequired(bool required) {
  FRequired = required;
  setWindowTitle(required ? tr("Please enter IGC Ranking list IDs") : tr("IGC Ranking list IDs"));
  ApplyRequiredRule();
}

void TPilotRefDialog::ApplyRequiredRule() {
  // Without the required rule the OK button is left alone here; LookupDone enables it.
  if (!FRequired) return;
  bool all = true;
  // Every edit must hold a positive integer, and a running lookup also keeps OK disabled.
  for (const TRow& row : FRows) all = all && IsPositiveInteger(row.Edit->text());
  BtnSubmit->setEnabled(all && !FLooking);
}

void TPilotRefDialog::Reference() {
  if (FLooking) return;
  // Copies of what each worker step needs, so the worker never reads widgets or pilots.
  struct TJobRow {
    int Index;
    QString FullName, LastName;
  };
  std::vector<TJobRow> rows;
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].State != 1)
      rows.push_back({static_cast<int>(i), FRows[i].Label->text(), FRows[i].Pilot->LastName});
  FLooking = true;
  // Clears any stop left from an earlier lookup before the new one starts.
  FStop->store(false);
  Progress->setRange(0, 0);  // busy
  BtnFind->setEnabled(false);
  BtnSubmit->setEnabled(false);
  BtnCancel->setText(tr("Stop"));
  auto request = std::make_shared<TCWebRequest>();
  SetRequestProxy(*request);
  const std::weak_ptr<TPilotRefDialog*> guard = FSelf;
  const std::shared_ptr<std::atomic<bool>> stop = FStop;
  const QString base = PilotServiceLinks().RankList;
  TCThread::CreateAnonymousThread([guard, stop, request, base, rows = std::move(rows)] {
    TCallQueue* main = MainThreadCalls();
    for (const TJobRow& row : rows) {
      // Reading and resetting in one step ends the loop at the first stop request.
      if (stop->exchange(false)) break;
      auto results = std::make_shared<std::vector<TRankListPilot>>(Search(*request, base, row.FullName, true));
      // With no full-name match, searches again by last name alone; those results carry
      // FoundByFullName false, which UpdateRow treats as needing confirmation.
      if (results->empty()) *results = Search(*request, base, row.LastName, false);
      const int index = row.Index;
      // Without a main-thread queue the results are dropped.
      if (main)
        main->Post([guard, index, results] {
          if (const auto self = guard.lock()) (*self)->UpdateRow(index, std::move(*results));
        });
    }
    if (main)
      main->Post([guard, request] {
        // The request ends on the main thread, with or without a dialog.
        if (const auto self = guard.lock()) (*self)->LookupDone();
      });
  })->start();
}

// Restores the idle controls; OK is enabled first and then the required rule may disable it again.
void TPilotRefDialog::LookupDone() {
  FLooking = false;
  Progress->setRange(0, 1);
  BtnFind->setEnabled(true);
  BtnSubmit->setEnabled(true);
  ApplyRequiredRule();
  BtnCancel->setText(tr("Cancel"));
}

void TPilotRefDialog::FillPopup(TRow& row, std::vector<TRankListPilot> results) {
  QList<TSearchEntry> entries;
  for (size_t i = 0; i < results.size(); ++i) entries << TSearchEntry{ResultText(results[i]), static_cast<int>(i)};
  row.Results = std::move(results);
  // The index is derived from the row's address, so row must be an element of FRows.
  const int index = static_cast<int>(&row - FRows.data());
  // Replaces the entries and the callback of the row's list with the new results; each entry's
  // object is its position in Results.
  row.Popup->Attach(nullptr, &entries, [this, index](TPopupSearchForm* popup, const QVariant& object) {
    if (object.isValid()) PickResult(index, object.toInt());
    popup->hide();
  });
}

void TPilotRefDialog::ShowPopup(TRow& row) {
  // Nothing to show while the row has no results.
  if (row.Results.empty()) return;
  row.Popup->SetSearchText(QString());
  row.Popup->move(row.Edit->mapToGlobal(QPoint(0, row.Edit->height())));
  row.Popup->AdjustSize(row.Edit->width());
  row.Popup->show();
  row.Popup->raise();
}

void TPilotRefDialog::UpdateRow(int index, std::vector<TRankListPilot> results) {
  if (index < 0 || index >= RowCount()) return;
  TRow& row = FRows[index];
  if (results.empty()) {
    SetRowState(row, 0);
    return;
  }
  // These are read before FillPopup takes the results.
  const bool single = results.size() == 1;
  const bool byFullName = results.front().FoundByFullName;
  const int64_t id = results.front().PilotId;
  FillPopup(row, std::move(results));
  // Several matches: a prompt asks the user to choose; the row stays missing until a pick.
  if (!single) {
    SetEditText(row, tr("Pick one ..."), true);
    SetRowState(row, 0);
  } else if (byFullName) {
    SetEditText(row, QString::number(id), false);
    SetRowState(row, 1);
  } else {
    // A single match by last name only needs the user's confirmation from the list.
    SetEditText(row, tr("Confirm ..."), true);
    SetRowState(row, 0);
  }
}

void TPilotRefDialog::EditChanged(int index, const QString& typed) {
  TRow& row = FRows[index];
  QString text = typed;
  // Spaces become %20 for the query only; the state test below uses the text as typed.
  text.replace(QLatin1Char(' '), QStringLiteral("%20"));
  SetRowState(row, IsPositiveInteger(typed) ? 1 : 0);
  ApplyRequiredRule();
  bool whole = false;
  text.toLongLong(&whole);
  // Searches once the text has 3 or more characters or is a whole number, and skips text equal to
  // the last query, case ignored. Example: "Mu" waits, "Mul" searches, "12" searches.
  if (!(text.size() >= 3 || whole) || text.compare(row.LastSent, Qt::CaseInsensitive) == 0) return;
  row.LastSent = text;
  auto request = std::make_shared<TCWebRequest>();
  SetRequestProxy(*request);
  const std::weak_ptr<TPilotRefDialog*> guard = FSelf;
  const QString base = PilotServiceLinks().RankList;
  TCThread::CreateAnonymousThread([guard, request, base, text, index] {
    auto results = std::make_shared<std::vector<TRankListPilot>>(Search(*request, base, text, true));
    if (TCallQueue* main = MainThreadCalls())
      main->Post([guard, request, text, index, results] {
        const auto self = guard.lock();
        if (!self) return;
        // The captured index stays valid because rows are only added, never removed.
        TRow& r = (*self)->FRows[index];
        if (r.LastSent != text) return;  // the user typed on
        (*self)->FillPopup(r, std::move(*results));
        // An empty answer hides any list still open from an earlier query.
        if (r.Results.empty())
          r.Popup->hide();
        else
          (*self)->ShowPopup(r);
      });
  })->start();
}

void TPilotRefDialog::PickResult(int index, int result) {
  if (index < 0 || index >= RowCount()) return;
  TRow& row = FRows[index];
  // Ignores a result number outside the row's current results.
  if (result < 0 || result >= static_cast<int>(row.Results.size())) return;
  SetEditText(row, QString::number(row.Results[result].PilotId), false);
  row.Popup->hide();
  SetRowState(row, 1);
  ApplyRequiredRule();
}

int TPilotRefDialog::RowOf(const QObject* edit) const {
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].Edit == edit) return static_cast<int>(i);
  return -1;
}

bool TPilotRefDialog::eventFilter(QObject* watched, QEvent* e) {
  // Only key and mouse presses on one of the row edits are handled; everything else passes
  // through.
  const int index = e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress ? RowOf(watched) : -1;
  if (index < 0) return QDialog::eventFilter(watched, e);
  TRow& row = FRows[index];
  if (e->type() == QEvent::MouseButtonPress) {
    // Clicking into prompt text clears it so the user can type an ID.
    if (row.Edit->property("prompt").toBool()) SetEditText(row, QString(), false);
    return QDialog::eventFilter(watched, e);
  }
  switch (static_cast<QKeyEvent*>(e)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      const QVariant object = row.Popup->GetSelectedObject();
      // Without a visible list and a selected entry, Enter falls through to the default handling.
      if (!row.Popup->isVisible() || !object.isValid()) break;
      PickResult(index, object.toInt());
      return true;
    }
    case Qt::Key_Up: row.Popup->SelectPrevious(); return true;
    case Qt::Key_Down:
      row.Popup->SelectNext();
      // Down also opens the list, which ShowPopup does only when there are results.
      ShowPopup(row);
      return true;
    default: break;
  }
  return QDialog::eventFilter(watched, e);
}

void TPilotRefDialog::BtnFindClick() {
  for (TRow& row : FRows) {
    if (row.State == 1) continue;
    // Rows not found are cleared and reset to unknown before the new lookup.
    SetEditText(row, QString(), false);
    SetRowState(row, -1);
  }
  ApplyRequiredRule();
  Reference();
}

void TPilotRefDialog::BtnSubmitClick() {
  for (TRow& row : FRows) {
    if (!row.Pilot) continue;
    bool ok = false;
    // Text that is not a number, such as a prompt or an empty edit, stores 0.
    const qlonglong id = row.Edit->text().trimmed().toLongLong(&ok);
    row.Pilot->IgcRankingListId = ok ? id : 0;
  }
  accept();
}

void TPilotRefDialog::BtnCancelClick() {
  // During a lookup the click only requests a stop; the dialog stays open and LookupDone restores
  // the buttons.
  BtnCancel->setText(tr("Cancel"));
  if (FLooking) {
    FStop->store(true);
    return;
  }
  QDialog::reject();
}

void TPilotRefDialog::reject() {
  // Escape or closing the window: a running lookup stops with the dialog.
  FStop->store(true);
  QDialog::reject();
}

bool LookUpRankingIds(QWidget* parent, const TContestantList& contestants, bool required) {
  TPilotRefDialog dialog(parent);
  dialog.SetContestants(contestants);
  if (required) dialog.SetRequired(true);
  // The lookup is started before the dialog is shown, so it runs while the dialog opens.
  dialog.Reference();
  return dialog.exec() == QDialog::Accepted;
}
