/*
 * Lists the airspace files offered online in a three-column list and lets the user choose which to
 * download, then shows one progress bar per row while a download object installs them. Per-row
 * state lives in the dialog, not in the items: FOffered holds each name and its check, and
 * FPercent holds its progress, both indexed by the row order SetFiles creates. The row delegate
 * reads that state through RowChecked and RowPercent, so every state change repaints the whole
 * viewport. Yes gets a download object from the shared factory and starts it. The object reports
 * back through the progress and done events handled in event(). While a download object exists,
 * toggling and select-all are ignored, and No asks before cancelling.
 */
#include "mapviews/as_dl_dlg.h"

#include <algorithm>
#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "core/url_container.h"

namespace {

// Function-local static, so the factory exists on first use. It starts empty until
// SetAirspaceDownloadFactory fills it, and an empty factory makes ButtonYesClick report an error
// instead of downloading.
TAirspaceDownloadFactory& Factory() {
  static TAirspaceDownloadFactory factory;
  return factory;
}

// Pixel width of both date columns. SizeColumns gives the first column whatever is left.
constexpr int kDateColumn = 80;
// Role under which SetFiles stores each item's position in the offered list.
constexpr int kRowIndexRole = Qt::UserRole;

// Every row drawn by the dialog: progress bar, check square, captions.
class TAsRowDelegate : public QStyledItemDelegate {
 public:
  // The delegate has no state of its own; it asks the dialog for each row's check and percent.
  // Because the dialog is its Qt parent, it is deleted with the dialog.
  explicit TAsRowDelegate(TAsDlDlg* dialog) : QStyledItemDelegate(dialog), FDialog(dialog) {}
  // Column 0 draws a green bar starting 15 px in, whose width is the row's share of the rest. For
  // example, a 215 px cell at 50 % gets a 100 px bar. On top come an 11 px square crossed when
  // checked, and the caption followed by " (n%)". The other columns draw plain text.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    const QRect r = option.rect;
    p->save();
    p->fillRect(r, Qt::white);
    if (index.column() == 0) {
      const int percent = FDialog->RowPercent(row);
      if (percent > 0)
        p->fillRect(QRect(r.left() + 15, r.top() + 1, (r.width() - 15) * percent / 100, r.height() - 2),
                    QColor(0, 200, 0));
      const QRect box(r.left() + 2, r.top() + 2, 11, 11);
      p->setPen(Qt::black);
      p->drawRect(box);
      if (FDialog->RowChecked(row)) {
        p->drawLine(box.topLeft(), box.bottomRight());
        p->drawLine(box.topRight(), box.bottomLeft());
      }
      QString caption = index.data().toString();
      const QString suffix = percent > 0 ? QStringLiteral(" (%1%)").arg(percent) : QString();
      // Room for the caption: 25 px for the square and margins, plus 40 px kept free for the
      // percent suffix while it shows. For example, a 200 px cell at 30 % leaves 135 px.
      const int room = r.width() - 25 - (percent > 0 ? 40 : 0);
      const QFontMetrics fm(option.font);
      if (fm.horizontalAdvance(caption) > room) {
        while (!caption.isEmpty() && fm.horizontalAdvance(caption + QStringLiteral("...")) > room) caption.chop(1);
        caption += QStringLiteral("...");
      }
      p->drawText(r.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, caption + suffix);
    } else {
      p->setPen(Qt::black);
      p->drawText(r.adjusted(5, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    }
    p->restore();
  }

 private:
  TAsDlDlg* FDialog;
};

}  // namespace

// Only later Yes clicks see the new factory, because ButtonYesClick reads it at click time.
void SetAirspaceDownloadFactory(TAirspaceDownloadFactory factory) { Factory() = std::move(factory); }

// Separators and ".." are rejected before the pattern is tried. The pattern then requires a
// non-empty area, an underscore, four-two-two digits with dashes, and ".qzb" at the end.
bool IsOfferedAirspaceName(const QString& name) {
  if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1String("..")))
    return false;
  static const QRegularExpression pattern(QStringLiteral("^.+_\\d{4}-\\d{2}-\\d{2}\\.qzb$"));
  return pattern.match(name).hasMatch();
}

// Takes the 10 characters after "<area>_" and reads year, month and day from fixed positions; the
// dashes are not checked. The result is an invalid date when the text is short, a part is not a
// number, or QDate rejects the values.
QDate AirspaceFileDate(const QString& fileName, const QString& area) {
  const QString text = fileName.mid(area.size() + 1, 10);
  if (text.size() != 10) return {};
  bool y = false, m = false, d = false;
  const QDate date(text.left(4).toInt(&y), text.mid(5, 2).toInt(&m), text.mid(8, 2).toInt(&d));
  return y && m && d ? date : QDate();
}

// The select-all box starts checked here, but SetFiles sets its real state from the rows. Clicking
// an item toggles its row, so the rows need no QTreeWidget check state.
TAsDlDlg::TAsDlDlg(TAirspaceContainer* container, QWidget* parent) : QDialog(parent), FContainer(container) {
  setWindowTitle(tr("Airspace Update"));
  setObjectName(QStringLiteral("AsDlDlg"));
  setMinimumSize(300, 274);
  setMaximumSize(1000, 650);
  resize(480, 320);
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel(tr("There are new versions of airspace files available. Do you want to update?"), this));
  FSelectAllCheckBox = new QCheckBox(tr("Select all airspace files"), this);
  FSelectAllCheckBox->setObjectName(QStringLiteral("SelectAllCheckBox"));
  FSelectAllCheckBox->setChecked(true);
  top->addWidget(FSelectAllCheckBox);
  FAsListView = new QTreeWidget(this);
  FAsListView->setObjectName(QStringLiteral("AsListView"));
  FAsListView->setColumnCount(3);
  FAsListView->setHeaderLabels({tr("Area / Country"), tr("Version date"), tr("Last modified")});
  FAsListView->setRootIsDecorated(false);
  FAsListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FAsListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FAsListView->setItemDelegate(new TAsRowDelegate(this));
  FAsListView->header()->setStretchLastSection(false);
  top->addWidget(FAsListView);
  FDontShowCheckBox = new QCheckBox(tr("&Don't show this message again"), this);
  FDontShowCheckBox->setObjectName(QStringLiteral("DontShowCheckBox"));
  top->addWidget(FDontShowCheckBox);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  FButtonYes = new QPushButton(tr("Yes"), this);
  FButtonYes->setObjectName(QStringLiteral("ButtonYes"));
  FButtonNo = new QPushButton(tr("No"), this);
  FButtonNo->setObjectName(QStringLiteral("ButtonNo"));
  buttons->addWidget(FButtonYes);
  buttons->addWidget(FButtonNo);
  top->addLayout(buttons);
  connect(FButtonYes, &QPushButton::clicked, this, &TAsDlDlg::ButtonYesClick);
  connect(FButtonNo, &QPushButton::clicked, this, &TAsDlDlg::ButtonNoClick);
  // Connected to clicked, which only user clicks emit, so UpdateSelectAll setting the state from
  // code does not loop back here.
  connect(FSelectAllCheckBox, &QCheckBox::clicked, this, [this] { SelectAllCheckBoxClick(); });
  connect(FAsListView, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    ToggleRow(FAsListView->indexOfTopLevelItem(item));
  });
}

// Stops a running download before the dialog, which is its event receiver, goes away.
TAsDlDlg::~TAsDlDlg() {
  if (FThread) FThread->Terminate();
}

// Gives every offered name a row, even an invalid one, so row index and offer index stay equal. An
// invalid row stays blank and can never be checked, while valid rows start checked. The area is
// the name without its 15-character "_YYYY-MM-DD.qzb" suffix. The installed date comes from the
// first known file whose name starts with "<area>_" and that still exists on disk; otherwise the
// column shows "Unknown".
void TAsDlDlg::SetFiles(const QStringList& offered, const std::vector<TAirspaceFile>& known) {
  FOffered.clear();
  FKnown = known;
  FAsListView->clear();
  const QLocale locale;
  const auto dateText = [&locale](const QDate& d) {
    return d.isValid() ? locale.toString(d, QLocale::ShortFormat) : tr("Unknown");
  };
  for (qsizetype i = 0; i < offered.size(); ++i) {
    const QString& name = offered[i];
    auto* item = new QTreeWidgetItem(FAsListView);
    item->setData(0, kRowIndexRole, static_cast<int>(i));
    // Names that could leave the airspace folder are never offered.
    const bool valid = IsOfferedAirspaceName(name);
    FOffered.push_back({name, valid});
    if (!valid) continue;
    const QString area = name.left(name.size() - 15);
    item->setText(0, area);
    item->setText(1, dateText(AirspaceFileDate(name, area)));
    QDate installed;
    for (const TAirspaceFile& f : FKnown) {
      const QString file = QFileInfo(f.Path).fileName();
      if (file.startsWith(area + QLatin1Char('_')) && QFileInfo::exists(f.Path)) {
        installed = AirspaceFileDate(file, area);
        break;
      }
    }
    item->setText(2, dateText(installed));
  }
  // Progress is reset to zero for every row, matching FOffered in size.
  FPercent.assign(FOffered.size(), 0);
  SizeColumns();
  UpdateSelectAll();
}

// Example: a 460 px viewport with six rows gives the first column 460 − 160 − 17 = 283 px. A
// negative remainder is raised to 40.
void TAsDlDlg::SizeColumns() {
  // With more than five rows the scroll bar takes room from the first column.
  const int width = FAsListView->viewport()->width() - 2 * kDateColumn - (FOffered.size() > 5 ? 17 : 0);
  FAsListView->setColumnWidth(0, std::max(width, 40));
  FAsListView->setColumnWidth(1, kDateColumn);
  FAsListView->setColumnWidth(2, kDateColumn);
}

void TAsDlDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  SizeColumns();
}

// Out-of-range rows read as unchecked and 0 %, since the delegate may ask for any row.
bool TAsDlDlg::RowChecked(int row) const {
  return row >= 0 && row < static_cast<int>(FOffered.size()) && FOffered[static_cast<size_t>(row)].Download;
}

int TAsDlDlg::RowPercent(int row) const {
  return row >= 0 && row < static_cast<int>(FPercent.size()) ? FPercent[static_cast<size_t>(row)] : 0;
}

// The same text the delegate draws, but without the "..." shortening.
QString TAsDlDlg::RowCaption(int row) const {
  const QTreeWidgetItem* item = FAsListView->topLevelItem(row);
  if (!item) return {};
  const int percent = RowPercent(row);
  return item->text(0) + (percent > 0 ? QStringLiteral(" (%1%)").arg(percent) : QString());
}

// Invalid names cannot be checked, and nothing changes once a download exists, so the offers
// passed to Start stay fixed.
void TAsDlDlg::ToggleRow(int row) {
  if (row < 0 || row >= static_cast<int>(FOffered.size()) || FThread) return;
  if (!IsOfferedAirspaceName(FOffered[static_cast<size_t>(row)].Name)) return;
  FOffered[static_cast<size_t>(row)].Download = !FOffered[static_cast<size_t>(row)].Download;
  FAsListView->viewport()->update();
  UpdateSelectAll();
}

// Tristate is on only in the mixed case. A user click on a partial box therefore moves it to
// Checked, which selects all. An empty list counts as Unchecked. The blocker keeps the box's
// signals quiet while code sets it.
void TAsDlDlg::UpdateSelectAll() {
  int checked = 0;
  for (const TAsOffer& o : FOffered) checked += o.Download ? 1 : 0;
  const QSignalBlocker block(FSelectAllCheckBox);
  FSelectAllCheckBox->setTristate(checked > 0 && checked < static_cast<int>(FOffered.size()));
  FSelectAllCheckBox->setCheckState(checked == 0                                   ? Qt::Unchecked
                                   : checked == static_cast<int>(FOffered.size()) ? Qt::Checked
                                                                                  : Qt::PartiallyChecked);
}

// Any state other than Unchecked selects every valid row; invalid names always stay off.
void TAsDlDlg::SelectAllCheckBoxClick() {
  if (FThread) return;
  const bool on = FSelectAllCheckBox->checkState() != Qt::Unchecked;
  for (TAsOffer& o : FOffered) o.Download = on && IsOfferedAirspaceName(o.Name);
  FAsListView->viewport()->update();
  UpdateSelectAll();
}

// Yes cannot be pressed twice, and No becomes Cancel for the running download. Without a factory,
// or when it returns nothing, the user is told of errors and the dialog closes with mrNo.
// Otherwise the download receives the container, the known files, the offers with their checks,
// the base URL stored under "AIRSPACE", and this dialog as receiver.
void TAsDlDlg::ButtonYesClick() {
  if (FThread) return;
  FButtonYes->setText(tr("Finish"));
  FButtonYes->setEnabled(false);
  FButtonNo->setText(tr("Cancel"));
  const TAirspaceDownloadFactory& factory = Factory();
  FThread = factory ? factory() : nullptr;
  if (!FThread) {
    // No download available: nothing was installed.
    PromptTell(TPromptKind::Information, tr("Volantis encountered errors during airspace download."));
    done(mrNo);
    return;
  }
  FThread->Start(FContainer, FKnown, FOffered, TUrlContainer().GetValue(QStringLiteral("AIRSPACE")), this);
}

// Without a download, No simply closes the dialog. With one, the user must confirm; only a
// cancelled download calls OnComplete.
void TAsDlDlg::ButtonNoClick() {
  if (!FThread) {
    done(mrNo);
    return;
  }
  if (PromptAsk(TPromptKind::Warning, tr("Are you sure you want to cancel updating airspace data?"), pbYes | pbNo) !=
      mrYes)
    return;
  // The question runs its own event loop, so the done event may already have reset FThread and
  // closed the dialog.
  if (!FThread) return;  // the download ended while the question was open
  FThread->Terminate();
  FThread.reset();
  done(mrNo);
  if (OnComplete) OnComplete(this);
}

// Progress events carry the row in WParam and the percent in LParam, clamped to 0..100 (130
// becomes 100). Rows outside the list are ignored but the event is still consumed. The done event
// releases the download before the message, so Downloading() is already false, and closes with
// mrYes even when there were errors.
bool TAsDlDlg::event(QEvent* e) {
  if (e->type() == AsDlProgressEvent) {
    const auto* m = static_cast<TAsDlEvent*>(e);
    if (m->WParam >= 0 && m->WParam < static_cast<intptr_t>(FPercent.size())) {
      FPercent[static_cast<size_t>(m->WParam)] = static_cast<int>(std::clamp<intptr_t>(m->LParam, 0, 100));
      FAsListView->viewport()->update();
    }
    return true;
  }
  if (e->type() == AsDlDoneEvent) {
    const bool errors = static_cast<TAsDlEvent*>(e)->WParam != 0;
    FThread.reset();
    PromptTell(TPromptKind::Information, errors ? tr("Volantis encountered errors during airspace download.")
                                                : tr("Selected airspace data successfully downloaded."));
    done(mrYes);
    return true;
  }
  return QDialog::event(e);
}

// Read by the caller after the dialog has closed.
bool TAsDlDlg::DontShowAgain() const { return FDontShowCheckBox->isChecked(); }
