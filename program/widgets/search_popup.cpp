/*
 * Filters a copied master list of entries by the text typed into an attached line edit and shows
 * the matches in a frameless tool-tip window under that edit, with the matching part drawn in bold
 * by a custom delegate. Attach hooks the edit's textChanged signal and installs this form as the
 * edit's event filter; each text change refills the list through Fill and reopens it through
 * ShowBelow. Every list item stores its index into FEntries under Qt::UserRole, so a filtered row
 * still maps back to its entry. Enter or a click ends in PickSelected, which calls the pick
 * callback, writes the entry's text into the edit with FSilent set, then hides the form and
 * refills the full list.
 */
#include "widgets/search_popup.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The cap applies only to the part after a match; text without a match is drawn whole.
constexpr int kMaxTailChars = 255;  // characters drawn after the match

// Draws an entry with the part that matches the search text in bold.
class TSearchEntryDelegate : public QStyledItemDelegate {
 public:
  // The form is not owned; SearchText and ItemHeight are read from it on every paint and size
  // query.
  TSearchEntryDelegate(const TPopupSearchForm* form, QObject* parent) : QStyledItemDelegate(parent), FForm(form) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), FForm->ItemHeight());
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    painter->save();
    const bool selected = opt.state & QStyle::State_Selected;
    if (selected) painter->fillRect(opt.rect, opt.palette.highlight());
    painter->setPen(selected ? opt.palette.highlightedText().color() : opt.palette.text().color());
    const QString text = index.data(Qt::DisplayRole).toString();
    const QString search = FForm->SearchText().trimmed();
    // Only the first case-insensitive occurrence of the trimmed search text is bolded; e.g. text
    // "Grand Prix" and search "pri" give pos 6, drawn as "Grand " plain, "Pri" bold, "x" plain.
    const qsizetype pos = search.isEmpty() ? -1 : text.indexOf(search, 0, Qt::CaseInsensitive);
    QRect r = opt.rect;
    // Draws one piece at r's left edge, then moves that edge right by the piece's width in its own
    // font, so the plain, bold and plain pieces sit side by side.
    const auto part = [&](const QString& s, const QFont& f) {
      painter->setFont(f);
      painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, s);
      r.setLeft(r.left() + QFontMetrics(f).horizontalAdvance(s));
    };
    QFont bold = opt.font;
    bold.setBold(true);
    if (pos < 0) {
      part(text, opt.font);
    } else {
      part(text.left(pos), opt.font);
      part(text.mid(pos, search.size()), bold);
      // One extra pixel after the bold piece.
      r.setLeft(r.left() + 1);
      part(text.mid(pos + search.size(), kMaxTailChars), opt.font);
    }
    if (opt.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      focus.initFrom(opt.widget);
      focus.rect = opt.rect;
      focus.backgroundColor = opt.palette.highlight().color();
      opt.widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, opt.widget);
    }
    painter->restore();
  }

 private:
  const TPopupSearchForm* FForm;
};

}  // namespace

TPopupSearchForm::TPopupSearchForm(QWidget* parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
  // Shown without taking the focus from the edit the user types in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  FList = new QListWidget(this);
  FList->setFrameShape(QFrame::NoFrame);
  // The list never takes focus, so typing stays in the edit and arrow keys reach the list only
  // through eventFilter.
  FList->setFocusPolicy(Qt::NoFocus);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setUniformItemSizes(true);
  // The delegate is parented to the list and is deleted with it.
  FList->setItemDelegate(new TSearchEntryDelegate(this, FList));
  layout->addWidget(FList);
  // Row height is taken once from the frame's font, with a floor of 13 pixels.
  FItemHeight = std::max(13, fontMetrics().height());
  // A click selects the row first (single selection), so PickSelected finds it; without a callback
  // a click does nothing.
  connect(FList, &QListWidget::itemClicked, this, [this] {
    if (FOnPick) PickSelected();
  });
}

TPopupSearchForm::~TPopupSearchForm() {
  // FEdit is a QPointer, so an edit already destroyed is skipped here.
  if (FEdit) FEdit->removeEventFilter(this);
}

void TPopupSearchForm::Attach(QLineEdit* edit, const QList<TSearchEntry>* entries, TPickEvent onPick) {
  // A previous edit loses both the filter and every signal connection to this form before the new
  // one is hooked.
  if (FEdit) {
    FEdit->removeEventFilter(this);
    disconnect(FEdit, nullptr, this, nullptr);
  }
  FOnPick = std::move(onPick);
  FEdit = edit;
  // A null entries pointer keeps the current master list.
  if (entries) FEntries = *entries;
  FAttached = true;
  if (edit) {
    connect(edit, &QLineEdit::textChanged, this, &TPopupSearchForm::EditChanged);
    edit->installEventFilter(this);
  }
  // Attaching fills and sizes the list but does not show it; it opens on the first text change.
  Fill(QString());
  AdjustSize(edit ? edit->width() : width());
}

void TPopupSearchForm::EditChanged(const QString& text) {
  // Set only inside SetEditTextSilently, so a text written by code neither refilters nor reopens
  // the list.
  if (FSilent) return;
  const QString search = text.trimmed();
  Fill(search);
  ShowBelow(search, FEdit);
}

void TPopupSearchForm::Fill(const QString& search) {
  FList->clear();
  // Both sides are upper-cased for a case-insensitive containment test; an empty key lets every
  // entry through.
  const QString key = search.toUpper();
  for (qsizetype i = 0; i < FEntries.size(); ++i) {
    if (!key.isEmpty() && !FEntries[i].Text.toUpper().contains(key)) continue;
    auto* item = new QListWidgetItem(FEntries[i].Text, FList);
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
}

void TPopupSearchForm::ShowBelow(const QString& searchText, QLineEdit* edit) {
  SetSearchText(searchText);
  if (edit) {
    // The form is a top-level window, so the edit's bottom-left corner is mapped to global
    // coordinates.
    move(edit->mapToGlobal(QPoint(0, edit->height())));
    AdjustSize(edit->width());
  }
  show();
  raise();
}

void TPopupSearchForm::SetEditTextSilently(const QString& text, QLineEdit* edit) {
  if (!edit) return;
  FSilent = true;
  edit->setText(text);
  FSilent = false;
}

void TPopupSearchForm::AdjustSize(int width) {
  // While attached, the height follows the master list, not the shown rows, so the window keeps
  // its size while filtering; e.g. 25 entries at 16 pixels give n = 10 and a height of 165.
  const qsizetype count = FAttached ? FEntries.size() : FList->count();
  const int n = static_cast<int>(std::clamp<qsizetype>(count, 3, 10));
  resize(width, FItemHeight * n + 5);
}

int TPopupSearchForm::GetSelectedIndex() const {
  const QList<QListWidgetItem*> selected = FList->selectedItems();
  return selected.isEmpty() ? -1 : FList->row(selected.first());
}

QVariant TPopupSearchForm::GetSelectedObject() const {
  const int row = GetSelectedIndex();
  if (row < 0) return {};
  // The row's stored master index, checked against FEntries before use.
  const int i = FList->item(row)->data(Qt::UserRole).toInt();
  return i >= 0 && i < FEntries.size() ? FEntries[i].Object : QVariant();
}

void TPopupSearchForm::SelectPrevious() {
  const int row = GetSelectedIndex();
  if (row > 0) FList->setCurrentRow(row - 1);
}

void TPopupSearchForm::SelectNext() {
  const int row = GetSelectedIndex();
  // With nothing selected, Down selects the first shown row.
  if (row < 0) {
    if (FList->count() > 0) FList->setCurrentRow(0);
  } else if (row + 1 < FList->count()) {
    FList->setCurrentRow(row + 1);
  }
}

void TPopupSearchForm::SetSearchText(const QString& text) {
  FSearchText = text;
  // Repaints so the delegate redraws the bold parts for the new text.
  FList->viewport()->update();
}

void TPopupSearchForm::PickSelected() {
  const int row = GetSelectedIndex();
  if (row < 0 || row >= FList->count()) return;
  const QVariant index = FList->item(row)->data(Qt::UserRole);
  if (!index.isValid() || index.toInt() >= FEntries.size()) return;
  const TSearchEntry entry = FEntries[index.toInt()];  // the callback may attach other entries
  if (FOnPick) FOnPick(this, entry.Object);
  // Runs after the callback; FSilent keeps this write from reopening the list.
  SetEditTextSilently(entry.Text, FEdit);
  hide();
  // Restores the full list (and drops the selection) for the next opening.
  Fill(QString());
}

bool TPopupSearchForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched != FEdit) return QFrame::eventFilter(watched, e);
  if (e->type() == QEvent::FocusOut) {
    // Focus moving to another control closes the list; the window losing it does not.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) hide();
  } else if (e->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(e)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Enter with no selected row passes on to the edit.
        if (GetSelectedIndex() < 0) break;
        PickSelected();
        return true;
      case Qt::Key_Up:
        SelectPrevious();
        return true;
      case Qt::Key_Down:
        SelectNext();
        // Down also reopens the list, bolding the edit's untrimmed text.
        ShowBelow(FEdit->text(), FEdit);
        return true;
      case Qt::Key_Escape:
        // Escape is consumed only when it actually closes the list.
        if (!isVisible()) break;
        hide();
        return true;
      default:
        break;
    }
  }
  return QFrame::eventFilter(watched, e);
}
