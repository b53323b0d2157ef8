/*
 * A read-only line edit and a drop button form a combo-like panel whose pop-up is a check list,
 * and the edit shows the checked items as one comma-separated text. The user's ticks arrive
 * through ItemChanged. Ticks made by code go through SetChecked, SelectAll, DeselectAll and Clear.
 * Each of these keeps FCheckedText, FCheckedCount and the list's check marks in step before
 * UpdateDisplay rewrites the edit. FUpdating is set around every check change made by code, so
 * ItemChanged ignores it. Each hide of the pop-up ends in Closed, which raises OnCloseUp unless
 * FUpdating is set.
 */
#include "widgets/checked_combo_box.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "widgets/control_helpers.h"

namespace {
constexpr int kMaxText = 255;  // characters of the checked text
constexpr int kButtonWidth = 16;
}  // namespace

// The drop-down: closes on any click outside it; a click on the drop button
// only closes it (the click is not handed on, so the list does not reopen).
class TCheckedComboDropForm final : public QFrame {
 public:
  // Qt::Popup makes the frame a top-level pop-up that Qt closes when the mouse is pressed outside
  // it.
  explicit TCheckedComboDropForm(TCheckedComboBox* box) : QFrame(box, Qt::Popup), FBox(box) {
    setFrameStyle(QFrame::NoFrame);
    setObjectName(QStringLiteral("DropForm"));
  }

 protected:
  // For a pop-up, presses outside it also arrive here, and the base class closes it.
  // WA_NoMouseReplay is set only when the press lies on the box's drop button. That press is then
  // not passed on to the button, which would run DropDown again and reopen the list. Presses
  // elsewhere are replayed as usual.
  void mousePressEvent(QMouseEvent* e) override {
    const QPoint global = e->globalPosition().toPoint();
    const QRect button(FBox->FButton->mapToGlobal(QPoint(0, 0)), FBox->FButton->size());
    setAttribute(Qt::WA_NoMouseReplay, button.contains(global));
    QFrame::mousePressEvent(e);
  }
  // An outside click, Escape in the list and deletion all hide the pop-up, and each of them
  // reports here.
  void hideEvent(QHideEvent* e) override {
    QFrame::hideEvent(e);
    FBox->Closed();
  }

 private:
  TCheckedComboBox* FBox;
};

TCheckedComboBox::TCheckedComboBox(QWidget* parent)
    : QFrame(parent),
      CapSelectAll(tr("&Select All")),
      CapDeSelectAll(tr("&DeSelect All")),
      NotFocusColor(Qt::white),
      FEmptyValue(tr("<none>")),
      FEdit(new QLineEdit(this)),
      FButton(new QToolButton(this)) {
  // The drop button's icon is a resource of the widgets library and must be registered before the
  // QIcon below is made.
  InitWidgetResources();
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setFocusPolicy(Qt::StrongFocus);
  FEdit->setObjectName(QStringLiteral("Edit"));
  FEdit->setReadOnly(true);
  FEdit->setFrame(false);
  // Only the frame takes keyboard focus (StrongFocus above), so its own focusInEvent and
  // focusOutEvent alone recolour the edit.
  FEdit->setFocusPolicy(Qt::NoFocus);
  FButton->setObjectName(QStringLiteral("DropButton"));
  FButton->setIcon(QIcon(QStringLiteral(":/widgets/BTNCHECKPOPUP")));
  FButton->setFocusPolicy(Qt::NoFocus);
  connect(FButton, &QToolButton::clicked, this, &TCheckedComboBox::DropDown);

  FForm = new TCheckedComboDropForm(this);
  auto* layout = new QVBoxLayout(FForm);
  layout->setContentsMargins(0, 0, 0, 0);
  FList = new QListWidget(FForm);
  // Two pixels of border on each side: the lines fill the rest exactly.
  FList->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  FList->setLineWidth(2);
  FList->setObjectName(QStringLiteral("CheckList"));
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter lets eventFilter see Escape in the list before the list handles it.
  FList->installEventFilter(this);
  layout->addWidget(FList);
  connect(FList, &QListWidget::itemChanged, this, &TCheckedComboBox::ItemChanged);
  // The menu uses CapSelectAll and CapDeSelectAll as they are when it opens; exec blocks until an
  // action is chosen or the menu closes.
  connect(FList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(FList);
    connect(menu.addAction(CapSelectAll), &QAction::triggered, this, &TCheckedComboBox::SelectAll);
    connect(menu.addAction(CapDeSelectAll), &QAction::triggered, this, &TCheckedComboBox::DeselectAll);
    menu.exec(FList->viewport()->mapToGlobal(at));
  });
  // With nothing checked yet, UpdateDisplay shows FEmptyValue.
  resize(121, 24);
  UpdateDisplay();
}

TCheckedComboBox::~TCheckedComboBox() {
  // The drop-down goes first, without reporting its close.
  FUpdating = true;
  delete FForm;
  FForm = nullptr;
}

QWidget* TCheckedComboBox::DropForm() const { return FForm; }
bool TCheckedComboBox::DroppedDown() const { return FForm && FForm->isVisible(); }

void TCheckedComboBox::SetItems(const QStringList& items) {
  FItems = items;
  if (FSorted) FItems.sort();
  FCheckedText.clear();
  FCheckedCount = 0;
  FillList();
  // No OnChange is raised for the new list.
  UpdateDisplay();
}

void TCheckedComboBox::FillList() {
  // New items are added to FList before their check state is set, so itemChanged fires; FUpdating
  // keeps those calls out of ItemChanged.
  FUpdating = true;
  FList->clear();
  for (const QString& s : FItems) {
    auto* item = new QListWidgetItem(s, FList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  FUpdating = false;
}

void TCheckedComboBox::SetEmptyValue(const QString& value) {
  FEmptyValue = value;
  UpdateDisplay();
  if (isVisible() && !hasFocus()) update();
}

void TCheckedComboBox::SetSorted(bool sorted) {
  // Turning sorting off keeps the current order; turning it on re-sorts through SetItems, which
  // also clears every check.
  if (sorted == FSorted) return;
  FSorted = sorted;
  if (sorted) SetItems(FItems);
}

void TCheckedComboBox::SetColumns(int columns) {
  // Negative counts become 0; 0 and 1 both give one column without wrapping.
  FColumns = std::max(0, columns);
  // Several columns: the items run down, then across.
  FList->setFlow(QListView::TopToBottom);
  FList->setWrapping(FColumns > 1);
  FList->setResizeMode(QListView::Adjust);
}

void TCheckedComboBox::SetDropDownLines(int lines) {
  if (lines >= 6 && lines <= 10) FDropDownLines = lines;
}

bool TCheckedComboBox::GetChecked(int index) const {
  // Out-of-range indexes read as unchecked.
  return index >= 0 && index < FList->count() && FList->item(index)->checkState() == Qt::Checked;
}

bool TCheckedComboBox::AddText(const QString& item) {
  // Example: with 250 characters checked, a 4-character item gives 4 + 250 + 1 = 255, which is
  // below 256, so it is taken and the text becomes 255 characters. A 5-character item gives 256
  // and is refused with a warning.
  if (item.size() + FCheckedText.size() + 1 >= kMaxText + 1) {
    PromptTell(TPromptKind::Warning, tr("There is no room for Selected"));
    return false;
  }
  // An item already in the text is not appended again, and the call still returns true.
  if (FCheckedText.isEmpty())
    FCheckedText = item;
  else if (!FCheckedText.split(u',').contains(item))
    FCheckedText += u',' + item;
  return true;
}

bool TCheckedComboBox::RemoveText(const QString& item) {
  // Wrapping in commas lets first, middle and last items be found alike. Removing "B" from "A,B,C"
  // finds ",B," at 2 in ",A,B,C,", removes ",B" to leave ",A,C,", and mid strips the outer commas
  // to give "A,C". An item that is not found leaves the text unchanged.
  QString wrapped = u',' + FCheckedText + u',';
  const qsizetype at = wrapped.indexOf(u',' + item + u',');
  if (at < 0) return false;
  wrapped.remove(at, item.size() + 1);
  FCheckedText = wrapped.mid(1, wrapped.size() - 2);
  return true;
}

void TCheckedComboBox::ItemChanged(QListWidgetItem* item) {
  if (FUpdating) return;
  if (item->checkState() == Qt::Checked) {
    if (!AddText(item->text())) {
      // Not taken: the list keeps showing what the text holds.
      FUpdating = true;
      // Under FUpdating this uncheck does not come back here as a removal.
      item->setCheckState(Qt::Unchecked);
      FUpdating = false;
      return;
    }
    ++FCheckedCount;
  } else {
    RemoveText(item->text());
    // The count never goes below 0.
    FCheckedCount = std::max(0, FCheckedCount - 1);
  }
  UpdateDisplay();
  if (OnChange) OnChange(this);
}

bool TCheckedComboBox::SetChecked(int index, bool checked) {
  // This returns false without raising OnChange when the index is out of range, the state is
  // unchanged, or the text refuses the change.
  if (index < 0 || index >= FList->count()) return false;
  QListWidgetItem* item = FList->item(index);
  const bool was = item->checkState() == Qt::Checked;
  if (checked == was) return false;
  // The text changes first, so a refused AddText leaves the check mark as it was.
  if (checked ? !AddText(item->text()) : !RemoveText(item->text())) return false;
  FCheckedCount += checked ? 1 : -1;
  // FUpdating stops ItemChanged from counting this change a second time.
  FUpdating = true;
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  FUpdating = false;
  UpdateDisplay();
  if (OnChange) OnChange(this);
  return true;
}

void TCheckedComboBox::SetAllChecked(bool checked) {
  FUpdating = true;
  for (int i = 0; i < FList->count(); ++i) FList->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  FUpdating = false;
}

void TCheckedComboBox::SelectAll() {
  SetAllChecked(true);
  // The text is rebuilt in list order, not appended item by item.
  FCheckedText = FItems.join(u',');
  FCheckedCount = int(FItems.size());
  UpdateDisplay();
  if (OnChange) OnChange(this);
}

void TCheckedComboBox::DeselectAll() {
  SetAllChecked(false);
  FCheckedText.clear();
  FCheckedCount = 0;
  UpdateDisplay();
  if (OnChange) OnChange(this);
}

void TCheckedComboBox::Clear() {
  // Like DeselectAll, but no OnChange is raised.
  SetAllChecked(false);
  FCheckedText.clear();
  FCheckedCount = 0;
  UpdateDisplay();
}

QString TCheckedComboBox::Text() const {
  if (FCheckedText.isEmpty()) return FEmptyValue;
  // Without SortDisplay the edit keeps the order of checking. With it, checked rows are shown in
  // list order: checking "C" then "A" in the list A,B,C shows "C,A" without it and "A,C" with it.
  if (!SortDisplay) return FCheckedText;
  QStringList shown;
  for (int i = 0; i < FList->count(); ++i)
    if (GetChecked(i)) shown << FList->item(i)->text();
  return shown.join(u',');
}

void TCheckedComboBox::UpdateDisplay() { FEdit->setText(Text()); }

void TCheckedComboBox::Layout() {
  const QRect c = contentsRect();
  const int h = c.height();
  // With the box's 1-pixel frame at 121 pixels wide, contentsRect is 119 wide from x = 1. The edit
  // gets 119 - 16 - 3 = 100, and the button starts at 1 + 100 + 1 = 102, inset one pixel at top
  // and bottom.
  FEdit->setGeometry(c.left(), c.top(), c.width() - kButtonWidth - 3, h);
  FButton->setGeometry(c.left() + FEdit->width() + 1, c.top() + 1, kButtonWidth, h - 2);
}

void TCheckedComboBox::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  Layout();
}

void TCheckedComboBox::changeEvent(QEvent* e) {
  QFrame::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    // The height follows the font.
    resize(width(), fontMetrics().height() + 8);
    Layout();
    update();
  }
}

void TCheckedComboBox::focusInEvent(QFocusEvent* e) {
  QFrame::focusInEvent(e);
  QPalette pal = FEdit->palette();
  pal.setColor(QPalette::Base, Qt::white);
  FEdit->setPalette(pal);
  if (OnEnter) OnEnter(this);
}

void TCheckedComboBox::focusOutEvent(QFocusEvent* e) {
  QFrame::focusOutEvent(e);
  QPalette pal = FEdit->palette();
  pal.setColor(QPalette::Base, NotFocusColor);
  FEdit->setPalette(pal);
  if (OnExit) OnExit(this);
}

void TCheckedComboBox::DropDown() {
  // While the list is open, calls do nothing and raise no OnClick.
  if (DroppedDown()) return;
  if (OnClick) OnClick(this);
  // With several columns the line count follows the items: 25 items in 3 columns give 25 / 3 + 1 =
  // 9 lines, and 100 items in 4 give 26, clamped to 10. The result replaces what SetDropDownLines
  // stored.
  if (FColumns > 1) FDropDownLines = std::clamp(int(FItems.size()) / FColumns + 1, 6, 10);
  FForm->setFont(font());
  // Row height comes from the first row, or from the font when the list is empty, and is never
  // below 1.
  const int itemHeight = std::max(1, FList->count() ? FList->sizeHintForRow(0) : fontMetrics().height());
  // The 4 pixels are the list's 2-pixel border above and below: 16-pixel rows and 6 lines give
  // 100.
  const int h = itemHeight * FDropDownLines + 4;
  QPoint at = mapToGlobal(QPoint(0, height()));
  // If the pop-up would end within 20 pixels of the screen's bottom, it opens above the box with
  // its bottom on the box's top.
  if (const QScreen* s = screen(); s && at.y() + h > s->geometry().bottom() - 20)
    at = mapToGlobal(QPoint(0, -h));
  FForm->setGeometry(QRect(at, QSize(width(), h)));
  FForm->show();
  // Focus in the list lets the keyboard toggle items and lets Escape reach eventFilter.
  FList->setFocus();
}

void TCheckedComboBox::Closed() {
  // OnCloseUp receives the pop-up itself as sender.
  if (!FUpdating && OnCloseUp) OnCloseUp(FForm);
}

bool TCheckedComboBox::eventFilter(QObject* object, QEvent* event) {
  if (object == FList && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // Hiding reports the close through Closed; returning true keeps the key from the list.
    FForm->hide();
    return true;
  }
  return QFrame::eventFilter(object, event);
}
