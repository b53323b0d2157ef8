/*
 * Searches folders for flight logs on a worker thread and lists the matches in a sortable tree for
 * opening. SearchClick gathers the criteria into a query and starts a thread that runs
 * TFlightSearch over the find cache. Each hit and folder name is posted back to the dialog's
 * thread as a queued call, tagged with the run number FRun. Finished joins the thread and restores
 * the buttons. The criteria are loaded from the "Find" settings group when the dialog is built and
 * saved in done.
 */
#include "flightviews/flight_find_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "core/vector_state.h"

namespace {

// Stored dates are day numbers counted from this date. For example, day 2 is 1900-01-01.
const QDate kDayZero(1899, 12, 30);

// The fractional part is dropped by flooring, so day 2.75 also gives 1900-01-01.
QDate DayToDate(double day) { return kDayZero.addDays(static_cast<qint64>(std::floor(day))); }
double DateToDay(const QDate& d) { return static_cast<double>(kDayZero.daysTo(d)); }

// Formats seconds as a time of day, wrapping into one day first, so negative values wrap too. For
// example, -60 becomes 86340, shown as 23:59:00, and 90061 becomes 3661, shown as 01:01:01.
QString Hms(int tsec) {
  const int s = ((tsec % 86400) + 86400) % 86400;
  return QStringLiteral("%1:%2:%3")
      .arg(s / 3600, 2, 10, QChar(u'0'))
      .arg(s / 60 % 60, 2, 10, QChar(u'0'))
      .arg(s % 60, 2, 10, QChar(u'0'));
}

constexpr int kEntryRole = Qt::UserRole + 1;  // file name of the row's entry
constexpr int kPositionRole = Qt::UserRole + 2;
constexpr int kKeyRole = Qt::UserRole + 3;  // the column's sort key

// Sorts by the key of the column (numbers as numbers, texts ignoring case).
class TFindRow final : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Compares by the sort column's kKeyRole value, using column 0 when the row has no tree. Text
  // keys compare without case, and every other key compares as a double.
  bool operator<(const QTreeWidgetItem& other) const override {
    const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant a = data(c, kKeyRole), b = other.data(c, kKeyRole);
    if (a.typeId() == QMetaType::QString) return a.toString().compare(b.toString(), Qt::CaseInsensitive) < 0;
    return a.toDouble() < b.toDouble();
  }
};

}  // namespace

TFltFindDialog::TFltFindDialog(TFindCache& cache, QSettings& store, std::vector<TPlace> places,
                               const QString& homeName, const QString& flightFolder, QWidget* parent)
    : QDialog(parent), FCache(cache), FStore(store), FPlaces(std::move(places)) {
  setObjectName(QStringLiteral("FltFindDialog"));
  setWindowTitle(tr("Search for flights"));
  auto* grid = new QGridLayout;
  FPath = new QLineEdit(this);
  auto* pathLabel = new QLabel(tr("Search &path:"), this);
  pathLabel->setBuddy(FPath);
  auto* browse = new QToolButton(this);
  browse->setText(QStringLiteral("..."));
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(this, tr("Search &path:"), FPath->text());
    if (!dir.isEmpty()) FPath->setText(dir);
  });
  FSubfolders = new QCheckBox(tr("include su&bfolders"), this);
  FPilotOn = new QCheckBox(tr("Pilot name"), this);
  FPilot = new QLineEdit(this);
  FDateOn = new QCheckBox(tr("Date between"), this);
  FDateFrom = new QDateEdit(this);
  FDateTo = new QDateEdit(this);
  FDateFrom->setCalendarPopup(true);
  FDateTo->setCalendarPopup(true);
  FTakeOffOn = new QCheckBox(tr("Takeoff near:"), this);
  FTakeOff = new QComboBox(this);
  FTakeOff->setEditable(true);
  // With NoInsert, typing a name that is not in the list does not add a new item.
  FTakeOff->setInsertPolicy(QComboBox::NoInsert);
  FTakeOff->completer()->setCompletionMode(QCompleter::InlineCompletion);
  FTakeOff->completer()->setCaseSensitivity(Qt::CaseInsensitive);
  FOpenSingle = new QCheckBox(tr("Open flights in single window"), this);
  grid->addWidget(pathLabel, 0, 0);
  grid->addWidget(FPath, 0, 1, 1, 2);
  grid->addWidget(browse, 0, 3);
  grid->addWidget(FSubfolders, 1, 1);
  grid->addWidget(FPilotOn, 2, 0);
  grid->addWidget(FPilot, 2, 1, 1, 2);
  grid->addWidget(FDateOn, 3, 0);
  grid->addWidget(FDateFrom, 3, 1);
  grid->addWidget(FDateTo, 3, 2);
  grid->addWidget(FTakeOffOn, 4, 0);
  grid->addWidget(FTakeOff, 4, 1, 1, 2);

  FList = new QTreeWidget(this);
  FList->setObjectName(QStringLiteral("ResultList"));
  FList->setRootIsDecorated(false);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setHeaderLabels({tr("Date"), tr("Pilot"), tr("Take off"), tr("Landing"), tr("Duration"), tr("File")});
  FList->setSortingEnabled(true);
  FList->sortByColumn(0, Qt::AscendingOrder);
  FStatus = new QLabel(this);
  FSearchBtn = new QPushButton(tr("&Search"), this);
  FOpenBtn = new QPushButton(tr("Open selected flights"), this);
  FOpenBtn->setEnabled(false);
  auto* close = new QPushButton(tr("Close"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FOpenSingle);
  buttons->addStretch();
  buttons->addWidget(FSearchBtn);
  buttons->addWidget(FOpenBtn);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(FList, 1);
  layout->addWidget(FStatus);
  layout->addLayout(buttons);
  connect(FSearchBtn, &QPushButton::clicked, this, &TFltFindDialog::SearchClick);
  connect(FOpenBtn, &QPushButton::clicked, this, [this] {
    if (!FList->selectedItems().isEmpty()) accept();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });

  for (const TPlace& p : FPlaces) FTakeOff->addItem(p.Name);
  // The stored folder is loaded first, so flightFolder is used only when nothing was stored.
  LoadStore();
  if (FPath->text().isEmpty()) FPath->setText(flightFolder);
  const QString wanted = FStore.value(QStringLiteral("Find/FindTakeOffName")).toString();
  // The stored take-off name is tried first, then homeName. If neither matches, index -1 clears
  // the box and switches the take-off criterion off.
  int index = wanted.isEmpty() ? -1 : FTakeOff->findText(wanted, Qt::MatchFixedString);
  if (index < 0) index = FTakeOff->findText(homeName, Qt::MatchFixedString);
  FTakeOff->setCurrentIndex(index);
  if (index < 0) FTakeOffOn->setChecked(false);
  if (FPlaces.empty()) {
    FTakeOffOn->setEnabled(false);
    FTakeOff->setEnabled(false);
  }
  // Editing a criterion switches it on.
  connect(FPilot, &QLineEdit::textEdited, this, [this] { FPilotOn->setChecked(true); });
  // These handlers are connected only after the stored values are loaded, so setup does not switch
  // criteria on. Edited take-off text counts only when the combo has focus.
  connect(FDateFrom, &QDateEdit::userDateChanged, this, [this] { FDateOn->setChecked(true); });
  connect(FDateTo, &QDateEdit::userDateChanged, this, [this] { FDateOn->setChecked(true); });
  connect(FTakeOff, &QComboBox::activated, this, [this] { FTakeOffOn->setChecked(true); });
  connect(FTakeOff, &QComboBox::editTextChanged, this, [this] {
    if (FTakeOff->hasFocus()) FTakeOffOn->setChecked(true);
  });
  resize(720, 480);
  // The minimum size is taken from the size hint after all widgets are added.
  setMinimumSize(sizeHint());
}

// The worker captures this, so the destructor must join it before the members go away.
TFltFindDialog::~TFltFindDialog() { StopSearch(); }

void TFltFindDialog::LoadStore() {
  FStore.beginGroup(QStringLiteral("Find"));
  FPath->setText(FStore.value(QStringLiteral("FindFolder")).toString());
  FPilotOn->setChecked(FStore.value(QStringLiteral("FindPilot"), false).toBool());
  FPilot->setText(FStore.value(QStringLiteral("FindPilotText")).toString());
  FDateOn->setChecked(FStore.value(QStringLiteral("FindDate"), false).toBool());
  // A stored 0 means no date, and it falls back to today for the end and 365 days back for the
  // start.
  const int from = FStore.value(QStringLiteral("FindDateFrom"), 0).toInt();
  const int to = FStore.value(QStringLiteral("FindDateTo"), 0).toInt();
  FTakeOffOn->setChecked(FStore.value(QStringLiteral("FindTakeOff"), false).toBool());
  FSubfolders->setChecked(FStore.value(QStringLiteral("FindSubfolder"), false).toBool());
  FOpenSingle->setChecked(FStore.value(QStringLiteral("FindOpenSingle"), false).toBool());
  FStore.endGroup();
  const QDate today = QDate::currentDate();
  FDateTo->setDate(to == 0 ? today : DayToDate(to));
  FDateFrom->setDate(from == 0 ? today.addDays(-365) : DayToDate(from));
}

void TFltFindDialog::SaveStore() {
  FStore.beginGroup(QStringLiteral("Find"));
  FStore.setValue(QStringLiteral("FindFolder"), FPath->text());
  FStore.setValue(QStringLiteral("FindPilot"), FPilotOn->isChecked());
  FStore.setValue(QStringLiteral("FindPilotText"), FPilot->text());
  FStore.setValue(QStringLiteral("FindDate"), FDateOn->isChecked());
  // Dates are stored as whole day numbers, the inverse of DayToDate.
  FStore.setValue(QStringLiteral("FindDateFrom"), static_cast<int>(DateToDay(FDateFrom->date())));
  FStore.setValue(QStringLiteral("FindDateTo"), static_cast<int>(DateToDay(FDateTo->date())));
  FStore.setValue(QStringLiteral("FindTakeOff"), FTakeOffOn->isChecked());
  FStore.setValue(QStringLiteral("FindTakeOffName"), FTakeOff->currentText());
  FStore.setValue(QStringLiteral("FindSubfolder"), FSubfolders->isChecked());
  FStore.setValue(QStringLiteral("FindOpenSingle"), FOpenSingle->isChecked());
  FStore.endGroup();
}

void TFltFindDialog::SearchClick() {
  // While a scan runs, the button acts as Stop and only clears the flag. The row count and button
  // texts are reset later in Finished, once the worker has returned.
  if (FSearching.load()) {
    FSearching = false;  // the worker stops before its next directory entry
    return;
  }
  // This joins any previous worker that has ended but was never joined. Assigning a new thread to
  // a joinable std::thread would call std::terminate.
  StopSearch();
  FList->clear();
  TFlightSearchQuery q;
  q.Path = FPath->text();
  q.Subfolders = FSubfolders->isChecked();
  q.PilotText = FPilot->text();
  // Empty pilot text switches the pilot criterion off, both in the query and in the check box.
  if (q.PilotText.isEmpty()) FPilotOn->setChecked(false);
  q.PilotOn = FPilotOn->isChecked();
  q.DateOn = FDateOn->isChecked();
  q.DateFrom = DateToDay(FDateFrom->date());
  q.DateTo = DateToDay(FDateTo->date());
  // A take-off text that names no waypoint filters nothing.
  q.TakeOffOn = false;
  // Only a case-insensitive exact match of a waypoint name sets the coordinates, and the first
  // match wins.
  if (FTakeOffOn->isChecked())
    for (const TPlace& p : FPlaces)
      if (p.Name.compare(FTakeOff->currentText(), Qt::CaseInsensitive) == 0) {
        q.TakeOffOn = true;
        q.TakeOffLat = p.Lat;
        q.TakeOffLon = p.Lon;
        break;
      }
  FSearching = true;
  FSearchBtn->setText(tr("&Stop"));
  FOpenBtn->setEnabled(false);
  // Sorting stays off while rows arrive, so they are appended unsorted. Finished turns it back on.
  FList->setSortingEnabled(false);
  // Each run gets a new number. Queued calls from an older run compare unequal and are dropped, so
  // late rows never reach a cleared list.
  const int run = ++FRun;
  FWorker = std::thread([this, q, run, reader = FReader] {
    ClearUpperVectorState();  // the dialog's thread has painted
    TFlightSearch search(FCache);
    if (reader) search.SetReader(reader);
    search.Run(
        q, FSearching,
        [this, run](const TFindCacheItem& entry) {
          // Rows are added on the dialog's thread, not on the worker.
          QMetaObject::invokeMethod(this, [this, run, entry] { if (run == FRun) AddRow(entry); },
                                    Qt::QueuedConnection);
        },
        [this, run](const QString& folder) {
          QMetaObject::invokeMethod(this, [this, run, folder] { if (run == FRun && FSearching) FStatus->setText(folder); },
                                    Qt::QueuedConnection);
        });
    // A cleared flag here means the scan was stopped rather than completed, whether by Stop or by
    // StopSearch.
    const bool stopped = !FSearching.load();
    QMetaObject::invokeMethod(this, [this, run, stopped] { Finished(run, stopped); }, Qt::QueuedConnection);
  });
}

// This blocks until the scan returns, which happens after it sees the cleared flag.
void TFltFindDialog::StopSearch() {
  FSearching = false;
  if (FWorker.joinable()) FWorker.join();
}

void TFltFindDialog::WaitForSearch() {
  if (FWorker.joinable()) FWorker.join();
  // The worker's last rows and its Finished call are still queued, so they are delivered here
  // before returning.
  QCoreApplication::sendPostedEvents(this);
  QCoreApplication::processEvents();
}

void TFltFindDialog::AddRow(const TFindCacheItem& e) {
  auto* row = new TFindRow(FList);
  row->setData(0, kEntryRole, e.FileName);
  row->setData(0, kPositionRole, e.Position);
  row->setText(0, QLocale().toString(DayToDate(e.Date), QLocale::ShortFormat));
  row->setData(0, kKeyRole, e.Date);
  row->setText(1, e.Pilot);
  row->setData(1, kKeyRole, e.Pilot);
  row->setText(2, Hms(e.TakeOffTime));
  row->setData(2, kKeyRole, e.TakeOffTime);
  row->setText(3, Hms(e.LandingTime));
  row->setData(3, kKeyRole, e.LandingTime);
  // The duration is landing minus take-off. For example, 36000 and 41400 give 5400, shown as
  // 01:30:00.
  row->setText(4, Hms(e.LandingTime - e.TakeOffTime));
  row->setData(4, kKeyRole, e.LandingTime - e.TakeOffTime);
  // The shown name is elided in the middle to 150 pixels. The full name stays in the tooltip and
  // in the sort key, and CopyRows reads the key.
  row->setText(5, QFontMetrics(FList->font()).elidedText(e.FileName, Qt::ElideMiddle, 150));
  row->setToolTip(5, e.FileName);
  row->setData(5, kKeyRole, e.FileName);
}

void TFltFindDialog::Finished(int run, bool stopped) {
  // A call from a run that is no longer current changes nothing.
  if (run != FRun) return;
  // Finished is the worker's last post, so this join only waits for the thread to exit.
  if (FWorker.joinable()) FWorker.join();
  FSearching = false;
  QString text = tr("[%1 files found]").arg(FList->topLevelItemCount());
  if (stopped) text += QStringLiteral(" - ") + tr("search aborted");
  FStatus->setText(text);
  FSearchBtn->setText(tr("&Search"));
  // Open is enabled only when the scan found at least one row.
  FOpenBtn->setEnabled(FList->topLevelItemCount() > 0);
  FList->setSortingEnabled(true);
}

std::vector<TFltFindDialog::TChosen> TFltFindDialog::Selected() const {
  std::vector<TChosen> out;
  // The rows are read in the list's current sorted order.
  for (int i = 0; i < FList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = FList->topLevelItem(i);
    if (row->isSelected())
      out.push_back({row->data(0, kEntryRole).toString(), row->data(0, kPositionRole).toInt()});
  }
  return out;
}

bool TFltFindDialog::OpenSingle() const { return FOpenSingle->isChecked(); }

void TFltFindDialog::done(int result) {
  StopSearch();
  // Queued calls are delivered before saving and closing, so none run against a closed dialog.
  QCoreApplication::sendPostedEvents(this);
  SaveStore();
  QDialog::done(result);
}

void TFltFindDialog::keyPressEvent(QKeyEvent* e) {
  // Ctrl+C and Ctrl+Insert copy the selected rows. All other keys go to QDialog.
  if ((e->modifiers() & Qt::ControlModifier) && (e->key() == Qt::Key_C || e->key() == Qt::Key_Insert)) {
    CopyRows();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TFltFindDialog::CopyRows() {
  QString text;
  // The header line ends every column with a tab. Data rows put tabs only between columns, and
  // each line ends with CRLF.
  for (int c = 0; c < FList->columnCount(); ++c) text += FList->headerItem()->text(c) + u'\t';
  text += QStringLiteral("\r\n");
  for (int i = 0; i < FList->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = FList->topLevelItem(i);
    if (!row->isSelected()) continue;
    for (int c = 0; c < FList->columnCount(); ++c)
      text += (c == 5 ? row->data(5, kKeyRole).toString() : row->text(c)) + (c + 1 < FList->columnCount() ? QStringLiteral("\t") : QString());
    text += QStringLiteral("\r\n");
  }
  // Text identical to the last copy does not touch the clipboard again.
  if (text == FLastCopied) return;
  FLastCopied = text;
  QApplication::clipboard()->setText(text);
}
