/*
 * A combo box whose items are drawn as horizontal lines of width index + 1. The same static
 * DrawItem paints both the drop-down list, through the delegate, and the closed box, whose own
 * text is suppressed. FLineWidth follows the current index through the currentIndexChanged
 * connection.
 */
#include "widgets/line_width_combo_box.h"

#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>

namespace {

constexpr int kItemHeight = 17;

class TLineWidthDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Selected rows get the highlight brush as background, other rows the base brush.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    TLineWidthComboBox::DrawItem(*p, option.rect, index.row(),
                                 option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Every row is kItemHeight pixels high, whatever the text would need.
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }
};

}  // namespace

TLineWidthComboBox::TLineWidthComboBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new TLineWidthDelegate(this));
  resize(width(), 23);
  FillItems();
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    // An index of -1, such as after clear, leaves FLineWidth unchanged.
    if (index >= 0) FLineWidth = index + 1;
  });
}

void TLineWidthComboBox::FillItems() {
  // Signals are blocked so clearing and refilling cannot overwrite FLineWidth before it is
  // restored as the current index.
  const QSignalBlocker block(this);
  clear();
  for (int w = 1; w <= FMaxLineWidth; ++w) addItem(QStringLiteral("Ancho %1").arg(w));
  setCurrentIndex(FLineWidth - 1);
}

void TLineWidthComboBox::SetLineWidth(int width) {
  FLineWidth = width;
  setCurrentIndex(width - 1);
}

void TLineWidthComboBox::SetMaxLineWidth(int width) {
  if (width == FMaxLineWidth) return;
  FMaxLineWidth = width;
  FillItems();
}

// The white box is inset 4 pixels at the sides and 2 at top and bottom. The line is pen pixels
// thick (index + 1) with flat caps, inset 6 + pen at each end; for index 2, a 3-pixel line starts
// 9 pixels in.
void TLineWidthComboBox::DrawItem(QPainter& p, const QRect& r, int index, const QBrush& background) {
  p.save();
  p.fillRect(r, background);
  p.setPen(QPen(Qt::gray, 0));
  p.setBrush(QColor(Qt::white));
  p.drawRect(QRect(QPoint(r.left() + 4, r.top() + 2), QPoint(r.right() - 4, r.bottom() - 2)));
  const int pen = index + 1;
  p.setPen(QPen(Qt::gray, pen, Qt::SolidLine, Qt::FlatCap));
  const int y = r.top() + r.height() / 2;
  p.drawLine(r.left() + 6 + pen, y, r.right() - pen - 6, y);
  p.restore();
}

void TLineWidthComboBox::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  // The item text is cleared so the style draws only the frame and arrow; the line is then drawn
  // into the edit field.
  opt.currentText.clear();
  p.drawComplexControl(QStyle::CC_ComboBox, opt);
  if (currentIndex() >= 0) {
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    DrawItem(p, field, currentIndex(), palette().brush(QPalette::Base));
  }
}
