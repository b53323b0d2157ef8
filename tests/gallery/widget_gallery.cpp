// Test tool (never installed): one window showing each shared control of the
// shell, for a look under a real display. Arguments: "grid" opens the grid's
// pick list, "ellipsis" an editor with its button, "checked" the checked
// combo box's list.
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/checked_combo_box.h"
#include "widgets/control_helpers.h"
#include "widgets/enh_combo_box.h"
#include "widgets/enh_string_grid.h"
#include "widgets/fat_scroll_bar.h"
#include "widgets/g_button.h"
#include "widgets/line_width_combo_box.h"

namespace {

// The image is ARGB32 but the fill is an opaque magenta, not a transparent background. The circle
// spans 2.5 to 13.5, so it and its pen stay inside the 16 px square.
QImage Glyph() {
  QImage g(16, 16, QImage::Format_ARGB32);
  g.fill(QColor(255, 0, 255));
  QPainter p(&g);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(40, 120, 200));
  p.setPen(QColor(20, 60, 120));
  p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  return g;
}

// The layout is parented to the box, so the content ends up owned by the box. The box has no
// parent until the caller adds it to a layout.
QGroupBox* Box(const QString& title, QWidget* content) {
  auto* box = new QGroupBox(title);
  auto* l = new QVBoxLayout(box);
  l->addWidget(content);
  return box;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  QWidget window;
  window.setWindowTitle(QStringLiteral("Shell controls"));
  // Every widget below is created with new and reparented through these layouts to the
  // stack-allocated window, so they are freed when main returns.
  auto* grid = new QGridLayout(&window);

  auto* sg = new TEnhStringGrid;
  sg->SetColCount(4);
  sg->SetRowCount(6);
  const char* titles[] = {"", "Point", "Town", "Note"};
  // Column 0 holds row numbers and has no title, so the loop starts at 1 and titles[0] is never
  // read.
  for (int c = 1; c < 4; ++c) sg->Columns().Items(c).Title().SetCaption(QString::fromLatin1(titles[c]));
  for (int r = 1; r < 6; ++r) sg->SetCells(0, r, QString::number(r));
  sg->SetCells(1, 1, "Start");
  sg->SetCells(2, 1, "Berlin");
  sg->SetCells(1, 2, "TP 1");
  // The Town column offers a fixed pick list, and LimitToList confines its entries to that list;
  // the "grid" argument opens this list.
  sg->Columns().Items(2).PickList() = QStringList({"Berlin", "Bern", "Bonn", "Bremen", "Essen"});
  sg->Columns().Items(2).LimitToList = true;
  // The Note column gets the ellipsis button that the "ellipsis" argument brings up in its editor.
  sg->Columns().Items(3).SetButtonStyle(cbsEllipsis);
  sg->Columns().Items(1).SetAlignment(TAlignment::taCenter);
  sg->Columns().Items(1).SetColor(QColor(255, 250, 220));
  sg->DataGridOptions = dgoAppendRow | dgoInsertRow | dgoDeleteRow;
  sg->setMinimumSize(330, 150);
  // The grid spans rows 0 and 1 of column 0, beside the combo boxes (row 0) and the scroll bars
  // (row 1) in column 1.
  grid->addWidget(Box(QStringLiteral("TEnhStringGrid"), sg), 0, 0, 2, 1);

  auto* combos = new QWidget;
  auto* cl = new QVBoxLayout(combos);
  auto* flat = new TEnhComboBox;
  flat->addItems({"Flat combo box", "Two"});
  auto* hot = new TEnhComboBox;
  hot->addItems({"Flat, hot border", "Two"});
  hot->SetAlwaysShowBorder(true);
  auto* plain = new TEnhComboBox;
  plain->addItems({"Not flat", "Two"});
  plain->SetFlat(false);
  auto* checked = new TCheckedComboBox;
  checked->SetItems({"Club", "Standard", "15 m", "18 m", "Open", "Two-seater"});
  // Indices count from 0, so "Standard" and "Open" start checked.
  checked->SetChecked(1, true);
  checked->SetChecked(4, true);
  checked->resize(200, 24);
  checked->setMinimumSize(200, 24);
  auto* lines = new TLineWidthComboBox;
  lines->SetLineWidth(3);
  // Each element is cast to QWidget* so the braced list has a single element type for the range
  // loop.
  for (QWidget* w : {static_cast<QWidget*>(flat), static_cast<QWidget*>(hot), static_cast<QWidget*>(plain),
                     static_cast<QWidget*>(checked), static_cast<QWidget*>(lines)})
    cl->addWidget(w);
  grid->addWidget(Box(QStringLiteral("Combo boxes"), combos), 0, 1);

  auto* bars = new QWidget;
  auto* bl = new QHBoxLayout(bars);
  auto* h = new TFatScrollBar;
  h->SetMax(10);
  h->SetPosition(4);
  h->setFixedSize(220, 18);
  auto* v = new TFatScrollBar;
  v->SetKind(Qt::Vertical);
  v->setFixedSize(18, 120);
  v->SetPosition(70);
  bl->addWidget(h);
  bl->addWidget(v);
  grid->addWidget(Box(QStringLiteral("TFatScrollBar"), bars), 1, 1);

  auto* buttons = new QWidget;
  auto* gl = new QHBoxLayout(buttons);
  // Each entry sets one button's caption, glyph layout, enabled state and allowDown. The "Down"
  // entry is also shown pressed, because SetDown gets the same flag.
  const struct {
    const char* caption;
    TButtonLayout layout;
    bool enabled, allowDown;
  } kinds[] = {{"Normal", TButtonLayout::blGlyphLeft, true, false},
               {"Glyph\nabove\nthree lines", TButtonLayout::blGlyphTop, true, false},
               {"Down", TButtonLayout::blGlyphRight, true, true},
               {"Disabled", TButtonLayout::blGlyphLeft, false, false}};
  for (const auto& k : kinds) {
    auto* b = new TGButton;
    b->SetGlyph(Glyph());
    // The caption is split at each newline into a list of lines, so the second entry shows three
    // lines.
    b->SetText(QString::fromLatin1(k.caption).split(u'\n'));
    b->SetLayout(k.layout);
    b->SetAllowDown(k.allowDown);
    b->SetDown(k.allowDown);
    b->setEnabled(k.enabled);
    // The glyph-above button needs 80 px of height for its glyph plus three text lines; the others
    // use 40.
    b->setFixedSize(96, k.layout == TButtonLayout::blGlyphTop ? 80 : 40);
    gl->addWidget(b);
  }
  grid->addWidget(Box(QStringLiteral("TGButton"), buttons), 2, 0);

  auto* loading = new QWidget;
  auto* ll = new QHBoxLayout(loading);
  auto* colour = new QLabel;
  auto* grey = new QLabel;
  auto* disabled = new QPushButton(QStringLiteral("Waiting"));
  ll->addWidget(colour);
  ll->addWidget(grey);
  ll->addWidget(disabled);
  // The coloured animation gets the push button in its list; the grey one gets an empty list and
  // false.
  StartLoadingAnimation(colour, {disabled}, true);
  StartLoadingAnimation(grey, {}, false);
  grid->addWidget(Box(QStringLiteral("Loading animation"), loading), 2, 1);

  window.move(0, 0);
  window.show();
  // Each argument starts its own 300 ms timer, so the window is shown and laid out before a popup
  // opens. More than one argument may be given. The raw widget pointers stay valid because the
  // widgets live until exec returns.
  if (args.contains(QStringLiteral("grid")))
    QTimer::singleShot(300, [sg] {
      sg->setFocus();
      // Row 1, column 2 is the Town cell holding "Berlin". The editor must exist before its list
      // can drop down, and InplaceEditor may return null.
      sg->SetRow(1);
      sg->SetCol(2);
      sg->ShowEditor();
      if (TEnhStringGridInplaceEdit* e = sg->InplaceEditor()) e->DropDown();
    });
  if (args.contains(QStringLiteral("ellipsis")))
    QTimer::singleShot(300, [sg] {
      sg->setFocus();
      // Row 2, column 3 is the empty Note cell, whose editor carries the ellipsis button.
      sg->SetRow(2);
      sg->SetCol(3);
      sg->ShowEditor();
    });
  if (args.contains(QStringLiteral("checked"))) QTimer::singleShot(300, [checked] { checked->DropDown(); });
  return QApplication::exec();
}
