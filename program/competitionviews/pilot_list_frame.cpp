/*
 * Keeps one program-wide pilot list, created and loaded from the pilots file on first request and
 * saved or freed on demand, and shows pilot lists in a flat table. The table model reads each cell
 * from the bound list whenever it is drawn, so after any change to the list the frame must call
 * RefreshList to reset the model. The frame sorts on header clicks and carries the selection
 * across by pilot identity, finds rows by last-name prefix for type-ahead, and copies the selected
 * rows on Ctrl+C or Ctrl+Insert. Two dialogs embed the frame: one picks a single pilot, the other
 * edits, adds and removes pilots through an editor the caller supplies.
 */
#include "competitionviews/pilot_list_frame.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "core/app_paths.h"
#include "core/date_utils.h"
#include "core/log_writer.h"

namespace {

// Function-local static holder for the shared list. It stays null until GetPilotList creates it,
// which lets PilotListCreated and SavePilotListIfCreated tell "never used" apart from "empty".
std::unique_ptr<TPilotList>& GlobalList() {
  static std::unique_ptr<TPilotList> list;
  return list;
}

// The sort key of each column, in column order.
constexpr int kColumnKeys[] = {pskGivenName, pskLastName, pskBirthDate, pskCountry, pskGliderModel,
                               pskHandicap,  pskRegistration, pskCompId, pskClass};
// Must equal the length of kColumnKeys, of the header captions and of the cases in the model's
// data switch.
constexpr int kColumnCount = 9;

// Reverse of kColumnKeys: the column that sorts by the key, or -1 when no column uses that key.
int ColumnOfKey(int key) {
  for (int c = 0; c < kColumnCount; ++c)
    if (kColumnKeys[c] == key) return c;
  return -1;
}

QString BirthText(const TPilotGlider& p) {
  // A serial date of 0 means the pilot has no birth date, so the cell is left empty rather than
  // showing the serial epoch.
  if (p.BirthDate == 0) return {};
  return QLocale().toString(SerialToDateTime(p.BirthDate).date(), QLocale::ShortFormat);
}

QString HandicapText(double h) { return QLocale().toString(h, 'g', QLocale::FloatingPointShortest); }

}  // namespace

TPilotList& GetPilotList() {
  auto& list = GlobalList();
  if (!list) {
    list = std::make_unique<TPilotList>();
    // Loaded once per run; later calls return the same object until FreePilotList.
    list->LoadFromFile(GetPilotsFilePath());
    list->Sort(pskLastName, 1);
  }
  return *list;
}

bool PilotListCreated() { return GlobalList() != nullptr; }

bool SavePilotListIfCreated(QString* error) {
  auto& list = GlobalList();
  // Nothing to write when the list was never created during this run, which counts as success.
  if (!list) return true;
  // Sorted before writing so the file is always in ascending last-name order, whatever the user
  // sorted on screen.
  list->Sort(pskLastName, 1);
  const QString path = GetPilotsFilePath();
  // Creates the folder of the file first, since SaveToFile is handed a path whose directory may
  // not exist yet.
  QDir().mkpath(QFileInfo(path).absolutePath());
  return list->SaveToFile(path, error);
}

// After this, the next GetPilotList loads the list from the file again.
void FreePilotList() { GlobalList().reset(); }

// --- The rows: one per entry of the bound list, read when drawn.

class TPersonalPilotModel final : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  // Not owned; set by TFrmPilotList::SetPilotList and left null while the frame has no list, which
  // makes the table empty.
  TPilotList* List = nullptr;

  // A flat table: valid parents have no children.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() || !List ? 0 : List->Count(); }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kColumnCount; }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    static const char* const captions[] = {"Given name",  "fName",        "Birth date", "Country/Club", "Glider type",
                                           "HCap",        "Registration", "CN",         "Class"};
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
    // Translated in TFrmPilotList's context so the captions share that class's translations.
    return TFrmPilotList::tr(captions[section]);
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || !List) return {};
    // A null pilot yields an empty cell instead of a crash.
    const TPilotGlider* p = List->GetPilot(index.row());
    if (!p) return {};
    switch (index.column()) {
      case 0: return p->GivenName;
      case 1: return p->LastName;
      case 2: return BirthText(*p);
      case 3: return p->Country;
      case 4: return p->Glider->ModelType;
      case 5: return HandicapText(p->Glider->Handicap);
      case 6: return p->Glider->Registration;
      case 7: return p->Glider->CompId;
      case 8: return p->Glider->CompClass;
      default: return {};
    }
  }
  // An empty reset makes the view drop its cached rows, selection included, and read every row
  // again from List.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
};

void TPilotListView::keyboardSearch(const QString& search) {
  // Without a FindRow callback, or without a model, the standard item-text search of QTreeView
  // applies.
  if (!FindRow || !model()) return QTreeView::keyboardSearch(search);
  // Type-ahead by last name from the current row, wrapping once.
  const int start = currentIndex().isValid() ? currentIndex().row() : 0;
  // The search includes the start row itself, so typing further letters keeps the current pilot
  // while it still matches.
  const int row = FindRow(search, start);
  if (row < 0) return;
  const QModelIndex index = model()->index(row, 0);
  setCurrentIndex(index);
  scrollTo(index);
}

TFrmPilotList::TFrmPilotList(QWidget* parent) : QWidget(parent), FModel(new TPersonalPilotModel(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PltList = new TPilotListView(this);
  PltList->setObjectName(QStringLiteral("PltList"));
  PltList->setModel(FModel);
  PltList->setRootIsDecorated(false);
  PltList->setUniformRowHeights(true);
  PltList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  PltList->setSelectionBehavior(QAbstractItemView::SelectRows);
  PltList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  PltList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PltList->setAllColumnsShowFocus(true);
  PltList->header()->setSectionsClickable(true);
  PltList->header()->setSortIndicatorShown(true);
  PltList->header()->setSectionResizeMode(QHeaderView::Stretch);
  PltList->setAlternatingRowColors(true);
  // Type-ahead wraps to the top, so a match above the current row is still found.
  PltList->FindRow = [this](const QString& text, int start) { return FindPilot(text, start, true); };
  // The frame watches the view's key presses for the copy shortcut.
  PltList->installEventFilter(this);
  layout->addWidget(PltList);
  connect(PltList->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (!FList) return;
    QHeaderView* h = PltList->header();
    // The same column flips the direction; another one starts ascending.
    const bool same = h->sortIndicatorSection() == column;
    // Example: ascending by last name and column 1 clicked again gives -1 (descending); a further
    // click gives 1, and a click on any other column gives 1.
    const int dir = same && FList->SortKey() == kColumnKeys[column] && TPilotList::SortDir() > 0 ? -1 : 1;
    SortByColumn(column, dir);
  });
}

TFrmPilotList::~TFrmPilotList() = default;

void TFrmPilotList::SetPilotList(TPilotList* list) {
  FList = list;
  FModel->List = list;
  if (list) {
    // Binding re-sorts the bound list itself, not a copy, so every other user of the list sees it
    // in last-name order.
    list->Sort(pskLastName, 1);
    PltList->header()->setSortIndicator(ColumnOfKey(pskLastName), Qt::AscendingOrder);
  }
  RefreshList();
}

void TFrmPilotList::RefreshList() { FModel->Reset(); }

int TFrmPilotList::FindPilot(const QString& text, int start, bool wrap) const {
  if (!FList || FList->Count() == 0 || text.isEmpty()) return -1;
  const int n = FList->Count();
  // Clamps the start into the list, so -1 or a too-large start begins at the first or last row.
  const int first = std::clamp(start, 0, n - 1);
  const QString wanted = text.toUpper();
  // Visits each row at most once. Example: 5 rows, start 3 with wrap checks rows 3, 4, 0, 1, 2;
  // without wrap only 3 and 4.
  for (int step = 0, i = first; step < n; ++step) {
    // Upper-casing both sides makes the prefix test ignore case.
    if (FList->GetPilot(i)->LastName.toUpper().startsWith(wanted)) return i;
    if (++i == n) {
      if (!wrap) return -1;
      i = 0;
    }
  }
  return -1;
}

int TFrmPilotList::CurrentRow() const {
  const QModelIndex i = PltList->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void TFrmPilotList::SortByColumn(int column, int dir) {
  if (!FList || column < 0 || column >= kColumnCount) return;
  // Selection follows the pilots, not the rows.
  const TPilotGlider* current = FList->GetPilot(CurrentRow());
  std::vector<const TPilotGlider*> selected;
  for (const QModelIndex& i : PltList->selectionModel()->selectedRows()) selected.push_back(FList->GetPilot(i.row()));
  FList->Sort(kColumnKeys[column], dir);
  PltList->header()->setSortIndicator(column, dir < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
  // The reset clears the selection, so it is rebuilt below from the remembered pointers.
  RefreshList();
  QItemSelection sel;
  int currentRow = -1;
  for (int r = 0; r < FList->Count(); ++r) {
    const TPilotGlider* p = FList->GetPilot(r);
    if (std::find(selected.begin(), selected.end(), p) != selected.end())
      sel.select(FModel->index(r, 0), FModel->index(r, kColumnCount - 1));
    if (p == current) currentRow = r;
  }
  // NoUpdate moves the focus without touching the selection, which is set in one step afterwards.
  if (currentRow >= 0) PltList->selectionModel()->setCurrentIndex(FModel->index(currentRow, 0), QItemSelectionModel::NoUpdate);
  PltList->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
}

QString TFrmPilotList::SelectedText() const {
  if (!FList) return {};
  QList<int> rows;
  for (const QModelIndex& i : PltList->selectionModel()->selectedRows()) rows << i.row();
  // The selection model lists rows in the order they were selected; sorting puts the lines in list
  // order.
  std::sort(rows.begin(), rows.end());
  QString text;
  for (int r : rows) {
    const TPilotGlider* p = FList->GetPilot(r);
    if (!p) continue;
    const TGlider& g = *p->Glider;
    // Country is left out of the copied columns; fields are joined by TABs, with CRLF ending each
    // line.
    text += QStringList{p->GivenName, p->LastName, BirthText(*p), g.ModelType, HandicapText(g.Handicap),
                        g.Registration, g.CompId, g.CompClass}
                .join(QLatin1Char('\t')) +
            QStringLiteral("\r\n");
  }
  return text;
}

void TFrmPilotList::CopySelection() {
  const QString text = SelectedText();
  // Repeating the same copy from this frame does not rewrite the clipboard.
  if (text == FLastCopied) return;
  QApplication::clipboard()->setText(text);
  FLastCopied = text;
}

bool TFrmPilotList::eventFilter(QObject* watched, QEvent* e) {
  if (watched == PltList && e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(e);
    // Only Ctrl alone counts: Ctrl+Shift+C or Ctrl+Alt+C falls through to the default handling.
    if (k->modifiers() == Qt::ControlModifier && (k->key() == Qt::Key_C || k->key() == Qt::Key_Insert)) {
      CopySelection();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// --- Pilot selection

TPilotSel::TPilotSel(QWidget* parent, TPilotList* list) : QDialog(parent) {
  setObjectName(QStringLiteral("PilotSel"));
  setWindowTitle(tr("Pilot list"));
  // A tool window with only a title and a close button.
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FrmPilotList = new TFrmPilotList(this);
  FrmPilotList->setObjectName(QStringLiteral("FrmPilotList"));
  layout->addWidget(FrmPilotList);
  // Without a list argument the program-wide list is used, which creates and loads it if needed.
  FrmPilotList->SetPilotList(list ? list : &GetPilotList());
  // Lets this dialog see the view's Enter and Escape before the view itself handles them.
  FrmPilotList->PltList->installEventFilter(this);
  connect(FrmPilotList->PltList, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
  resize(760, 320);
}

TPilotGlider* TPilotSel::GetSelectedPilot() const {
  TPilotList* list = FrmPilotList->PilotList();
  if (!list) return nullptr;
  const QModelIndexList rows = FrmPilotList->PltList->selectionModel()->selectedRows();
  if (rows.isEmpty()) return nullptr;
  // The focused row when it is selected, else the first selected one.
  int row = rows.first().row();
  for (const QModelIndex& i : rows)
    if (i.row() == FrmPilotList->CurrentRow()) row = i.row();
  return list->GetPilot(row);
}

void TPilotSel::keyPressEvent(QKeyEvent* e) {
  // Handles keys reaching the dialog from its other widgets; keys on the list view are taken by
  // eventFilter first.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TPilotSel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FrmPilotList->PltList && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      accept();
      return true;
    }
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

TPilotGlider* PickPilot(QWidget* anchor) {
  // Parented to the anchor's top-level window, so the dialog stays on top of it.
  TPilotSel sel(anchor ? anchor->window() : nullptr);
  if (anchor) {
    const QPoint centre = anchor->mapToGlobal(anchor->rect().center());
    // Centres the dialog on the anchor: with the anchor centred at (500,300) and the 760x320 size
    // set in the constructor, the top-left corner goes to (120,140).
    sel.move(centre - QPoint(sel.width() / 2, sel.height() / 2));
  }
  if (sel.exec() != QDialog::Accepted) return nullptr;
  // Null when cancelled or when nothing is selected; the pointer stays owned by the list shown.
  return sel.GetSelectedPilot();
}

// --- "Pilots"

TPilotDialog::TPilotDialog(QWidget* parent, TPilotList* list, TEditPilot edit)
    : QDialog(parent), FEdit(std::move(edit)) {
  setObjectName(QStringLiteral("PilotDialog"));
  setWindowTitle(tr("Pilots"));
  auto* layout = new QVBoxLayout(this);
  FrmPilotList = new TFrmPilotList(this);
  FrmPilotList->setObjectName(QStringLiteral("FrmPilotList"));
  FrmPilotList->SetPilotList(list ? list : &GetPilotList());
  layout->addWidget(FrmPilotList);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // Adds an action-role button bound to a member. autoDefault is off so a focused button does not
  // take Enter for itself.
  const auto button = [&](const QString& text, const char* name, void (TPilotDialog::*run)()) {
    QPushButton* b = buttons->addButton(text, QDialogButtonBox::ActionRole);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, run);
  };
  // Edit and Add need the editor callback, so without one only Remove is offered.
  if (FEdit) {
    button(tr("&Edit"), "BtnEdit", &TPilotDialog::EditSelected);
    button(tr("A&dd"), "BtnAdd", &TPilotDialog::AddPilot);
  }
  button(tr("&Remove"), "BtnRemove", &TPilotDialog::RemoveSelected);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // A double-click edits the row instead of accepting the dialog.
  connect(FrmPilotList->PltList, &QAbstractItemView::doubleClicked, this, &TPilotDialog::EditSelected);
  FrmPilotList->PltList->installEventFilter(this);
  resize(800, 400);
}

void TPilotDialog::EditSelected() {
  TPilotList* list = FrmPilotList->PilotList();
  const QModelIndex current = FrmPilotList->PltList->currentIndex();
  // Acts on the focused row, not on the selection.
  TPilotGlider* p = list && current.isValid() ? list->GetPilot(current.row()) : nullptr;
  if (!FEdit || !p) return;
  // Rows are refreshed only when the editor reports the edit as confirmed.
  if (FEdit(this, *p)) FrmPilotList->RefreshList();
}

void TPilotDialog::AddPilot() {
  TPilotList* list = FrmPilotList->PilotList();
  if (!FEdit || !list) return;
  auto p = std::make_unique<TPilotGlider>();
  // If the editor is cancelled, the unique_ptr frees the new pilot and the list is not touched.
  if (!FEdit(this, *p)) return;
  // Ownership passes to the list through AddUnique.
  list->AddUnique(std::move(p));
  FrmPilotList->RefreshList();
}

void TPilotDialog::RemoveSelected() {
  TPilotList* list = FrmPilotList->PilotList();
  if (!list) return;
  QList<int> rows;
  for (const QModelIndex& i : FrmPilotList->PltList->selectionModel()->selectedRows()) rows << i.row();
  // Deleting from the bottom keeps the remaining row numbers valid. Example: rows 1 and 3 delete 3
  // first; deleting 1 first would shift the pilot of row 3 to row 2.
  std::sort(rows.begin(), rows.end(), std::greater<int>());
  for (int r : rows) list->DeletePilot(r);
  FrmPilotList->RefreshList();
}

bool TPilotDialog::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FrmPilotList->PltList && e->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(e);
    // Keypad Enter comes with KeypadModifier, so that modifier is accepted along with none.
    if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier) {
      switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: EditSelected(); return true;
        case Qt::Key_Insert: AddPilot(); return true;
        case Qt::Key_Delete: RemoveSelected(); return true;
        default: break;
      }
    }
  }
  return QDialog::eventFilter(watched, e);
}
