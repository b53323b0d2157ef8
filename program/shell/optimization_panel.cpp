/*
 * Builds the optimization panel's widgets and fills its results list, reporting user actions
 * through the std::function hooks the owner sets. Two pages in a stacked widget take turns.
 * BeginResults clears the hidden page, AddGroup and AddResult insert rows above its closing
 * stretch, and EndResults shows that page, drops the old rows and asks for width. FitResultLines
 * then shortens each radio's text to the scroll viewport, and runs again on every viewport resize,
 * while the whole line stays in the FullText property.
 */
#include "shell/optimization_panel.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TOptimizationPanel", text); }

}  // namespace

double OptScoreFactor(int index, const QString& indexText) noexcept {
  // A nonzero index wins: index 100 gives 0.1 / 100 = 0.001.
  if (index != 0) return 0.1 / index;
  bool ok = false;
  const int n = indexText.trimmed().toInt(&ok);
  // Index 0 reads the text: "95" gives 0.1 / 95, while "0" or "abc" fall back to 0.001.
  return ok && n != 0 ? 0.1 / n : 0.001;
}

QString OptResultName(int code) {
  // Codes -16 and -10 share one name; -6, -2, -1 and every code outside the cases give the empty
  // default.
  switch (code) {
    case -16:
    case -10:
      return Tr("OLC Flight");
    case -15:
      return QStringLiteral("SIS-AT");
    case -14:
      return QStringLiteral("FAI ") + Tr("Goal flight");
    case -13:
      return QStringLiteral("FAI ") + Tr("Triangle");
    case -12:
      return QStringLiteral("FAI ") + Tr("3 Turn Point Flight");
    case -11:
      return QStringLiteral("FAI ") + Tr("Out and return");
    case -9:
      return QStringLiteral("DMSt ") + Tr("Declared flight");
    case -8:
      return QStringLiteral("DMSt ") + Tr("3 Turn Point Flight");
    case -7:
      return QStringLiteral("DMSt FAI ") + Tr("Triangle");
    case -5:
      return QStringLiteral("OLC ") + Tr("3 Turn Point Flight");
    case -4:
      return QStringLiteral("OLC FAI ") + Tr("Triangle");
    case -3:
      return QStringLiteral("OLC ") + Tr("Triangle");
    default:
      return {};
  }
}

void TOptGroupLabel::mousePressEvent(QMouseEvent* e) {
  QLabel::mousePressEvent(e);
  // The base handler runs first; only a left press counts, and it is reported on press, not on
  // release.
  if (e->button() == Qt::LeftButton) Q_EMIT clicked();
}

TOptimizationPanel::TOptimizationPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("OptimizationPanel"));
  auto* top = new QVBoxLayout(this);
  auto* indexRow = new QHBoxLayout;
  auto* caption = new QLabel(Tr("Glider index:"), this);
  caption->setObjectName(QStringLiteral("TBXLabelItem2"));
  indexRow->addWidget(caption);
  FOptEditIndex = new QLineEdit(this);
  FOptEditIndex->setObjectName(QStringLiteral("OptEditIndex"));
  FOptEditIndex->setFixedWidth(45);
  indexRow->addWidget(FOptEditIndex);
  indexRow->addStretch(1);
  top->addLayout(indexRow);
  // editingFinished comes on Return or focus loss; text that is not a whole number is replaced by
  // the last accepted one.
  connect(FOptEditIndex, &QLineEdit::editingFinished, this, [this] { AcceptIndexText(FOptEditIndex->text()); });
  // Looping over pointers to the members lets both soaring links get the same link look and
  // cursor.
  for (TOptGroupLabel** link : {&FOptLinkSoarBgn, &FOptLinkSoarEnd}) {
    *link = new TOptGroupLabel(this);
    (*link)->setCursor(Qt::PointingHandCursor);
    (*link)->setStyleSheet(QStringLiteral("color: palette(link); text-decoration: underline;"));
    top->addWidget(*link);
  }
  FOptLinkSoarBgn->setObjectName(QStringLiteral("OptLinkSoarBgn"));
  FOptLinkSoarEnd->setObjectName(QStringLiteral("OptLinkSoarEnd"));
  auto* heading = new QLabel(Tr("Results of optimization"), this);
  heading->setObjectName(QStringLiteral("TBXLabel1"));
  top->addWidget(heading);
  auto* scroll = new QScrollArea(this);
  FScroll = scroll;
  scroll->setWidgetResizable(true);
  FPages = new QStackedWidget;
  // Two equal pages, each a margin box ending in a stretch, so rows inserted before the stretch
  // stay packed at the top.
  for (const char* name : {"PanelOpt", "PanelOpt1"}) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    page->setBackgroundRole(QPalette::Base);
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addStretch(1);
    FPages->addWidget(page);
  }
  scroll->setWidget(FPages);
  // The lines follow the list's width; no sideways scrolling.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Resizes of the viewport reach eventFilter, which shortens the lines again.
  scroll->viewport()->installEventFilter(this);
  top->addWidget(scroll, 1);
  auto* buttons = new QHBoxLayout;
  FBtnOptCopy = new QPushButton(Tr("&Copy"), this);
  FBtnOptCopy->setObjectName(QStringLiteral("BtnOptCopy"));
  FBtnOptClose = new QPushButton(Tr("&Close"), this);
  FBtnOptClose->setObjectName(QStringLiteral("BtnOptClose"));
  connect(FBtnOptCopy, &QPushButton::clicked, this, [this] {
    if (OnCopy) OnCopy();
  });
  connect(FBtnOptClose, &QPushButton::clicked, this, [this] {
    if (OnClose) OnClose();
  });
  for (TOptGroupLabel* link : {FOptLinkSoarBgn, FOptLinkSoarEnd})
    connect(link, &TOptGroupLabel::clicked, this, [this] {
      if (OnSoaringClick) OnSoaringClick();
    });
  buttons->addStretch(1);
  buttons->addWidget(FBtnOptCopy);
  buttons->addWidget(FBtnOptClose);
  top->addLayout(buttons);
  resize(250, 221);
}

bool TOptimizationPanel::AcceptIndexText(const QString& text) {
  bool ok = false;
  const int index = text.trimmed().toInt(&ok);
  if (!ok) {
    // The blocker keeps the restored text from emitting the box's signals.
    const QSignalBlocker block(FOptEditIndex);
    FOptEditIndex->setText(FAcceptedIndex);
    return false;
  }
  // The raw text is kept, so a later restore shows it as typed.
  FAcceptedIndex = text;
  if (OnIndexAccepted) OnIndexAccepted(index);
  return true;
}

QWidget* TOptimizationPanel::ShownList() const { return FPages->currentWidget(); }

void TOptimizationPanel::BeginResults() {
  // The page not shown is the one rebuilt: with page 0 shown, page 1 is filled.
  FBuilding = FPages->widget(FPages->currentIndex() == 0 ? 1 : 0);
  FBuildingLayout = static_cast<QVBoxLayout*>(FBuilding->layout());
  // The hidden page's rows can go at once; only the layout's stretch remains.
  for (QWidget* child : FBuilding->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
}

void TOptimizationPanel::AddGroup(int group, const QString& title) {
  auto* label = new TOptGroupLabel(title, FBuilding);
  label->setWordWrap(true);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setProperty("Tag", group);
  connect(label, &TOptGroupLabel::clicked, this, [this, group] {
    if (OnGroupClick) OnGroupClick(group);
  });
  // Inserting at count() - 1 puts the row above the stretch, which stays last.
  FBuildingLayout->insertWidget(FBuildingLayout->count() - 1, label);
}

QRadioButton* TOptimizationPanel::AddResult(int group, int index, const QString& text, bool checked) {
  auto* radio = new QRadioButton(text, FBuilding);
  radio->setToolTip(text);  // a line shortened to the panel's width shows whole here
  radio->setProperty("FullText", text);
  // Group and index share one tag: group 2, index 5 gives 2 * 65536 + 5 = 131077, which RadioByTag
  // matches and OnResultClick reports.
  const int tag = group * 65536 + index;
  radio->setProperty("Tag", tag);
  radio->setChecked(checked);
  connect(radio, &QRadioButton::clicked, this, [this, tag] {
    if (OnResultClick) OnResultClick(tag);
  });
  FBuildingLayout->insertWidget(FBuildingLayout->count() - 1, radio);
  return radio;
}

void TOptimizationPanel::EndResults() {
  if (!FBuilding) return;
  QWidget* old = FPages->currentWidget();
  FPages->setCurrentWidget(FBuilding);
  // deleteLater lets the old rows outlive the event that is running now.
  if (old != FBuilding)
    for (QWidget* child : old->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->deleteLater();
  // Room for the longest result line and a vertical scroll bar, as far as
  // the window allows (the owner decides); what is left over is shortened.
  const int list = std::min(FBuilding->sizeHint().width(), kMaxListWidth);
  // Adds both frame edges, a scroll bar and the panel's width outside the scroll area: list 300,
  // frame 1, bar 15 and 20 outside give 337.
  const int wanted = list + 2 * FScroll->frameWidth() + FScroll->verticalScrollBar()->sizeHint().width() +
                     (width() - FScroll->width());
  // Cleared before the callback, so building is over whatever the owner does.
  FBuilding = nullptr;
  // The owner is asked only when the panel must grow, never to shrink it.
  if (OnWidthWanted && wanted > width()) OnWidthWanted(wanted);
  FitResultLines();
}

QString TOptimizationPanel::ResultText(const QRadioButton* radio) {
  return radio ? radio->property("FullText").toString() : QString();
}

bool TOptimizationPanel::eventFilter(QObject* watched, QEvent* e) {
  // Only the viewport's resizes matter here; the event still passes on.
  if (watched == FScroll->viewport() && e->type() == QEvent::Resize) FitResultLines();
  return QWidget::eventFilter(watched, e);
}

void TOptimizationPanel::FitResultLines() {
  QWidget* list = ShownList();
  if (!list) return;
  const QMargins margins = list->layout()->contentsMargins();
  // Room is the viewport width less the page's side margins, 8 pixels each as set in the
  // constructor.
  const int room = FScroll->viewport()->width() - margins.left() - margins.right();
  for (QRadioButton* radio : list->findChildren<QRadioButton*>()) {
    QStyleOptionButton option;
    option.initFrom(radio);
    // The radio's indicator, its label gap and 4 pixels more are taken off the room.
    const int indicator = radio->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, radio) +
                          radio->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, radio) + 4;
    // The text is always shortened from FullText, so lines grow back when the panel widens; at
    // least 20 pixels are kept.
    radio->setText(radio->fontMetrics().elidedText(ResultText(radio), Qt::ElideRight, std::max(room - indicator, 20)));
  }
}

QRadioButton* TOptimizationPanel::RadioByTag(int tag) const {
  // Only the shown page is searched, so rows of a page still being built are not found.
  for (QRadioButton* radio : ShownList()->findChildren<QRadioButton*>())
    if (radio->property("Tag").toInt() == tag) return radio;
  return nullptr;
}

void TOptimizationPanel::SetIndex(int index) {
  FOptEditIndex->setText(QString::number(index));
  // Going through AcceptIndexText makes OnIndexAccepted fire just as for a typed index.
  AcceptIndexText(FOptEditIndex->text());
}

QString TOptimizationPanel::IndexText() const { return FOptEditIndex->text(); }

void TOptimizationPanel::SetSoaringTexts(const QString& begin, const QString& end) {
  FOptLinkSoarBgn->setText(begin);
  FOptLinkSoarEnd->setText(end);
}

void TOptimizationPanel::SetCopyEnabled(bool on) { FBtnOptCopy->setEnabled(on); }
