/*
 * Provides the competition window: it holds one loaded competition database and a current class,
 * and shows that class's current day and its pilot list through two table models that read
 * straight from the window. It also draws the day's task on the map page. Loading replaces the
 * database and then picks a class; LoadClass sorts it, selects its last day and restarts the lock
 * check. Saving writes a container with the classes' upload versions and may then publish.
 * Per-class credentials, guarded by a mutex, decide between editable and read-only, and so drive
 * caption notes and the enabled buttons of competition dialogs. LockContest waits for the class
 * lock held by the publish thread.
 */
#include "competitionviews/contest_win.h"

#include <QDropEvent>
#include <QMimeData>

#include "mapviews/wp_task_win.h"
#include "planning/route.h"
#include "widgets/drag_formats.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "binding/json_records.h"
#include "competition/change_text.h"
#include "competition/contest.h"
#include "competitionviews/pilot_editor.h"
#include "competitionviews/pilot_ref_dialog.h"
#include "competition/rp_service.h"
#include "competitionviews/comp_diff_dialog.h"
#include "competitionviews/contest_lock_check.h"
#include "competitionviews/contest_publish_dialog.h"
#include "competitionviews/day_rows.h"
#include "core/log_writer.h"
#include "core/prompt.h"
#include "core/save_file.h"
#include "core/units.h"
#include "mapviews/task_drawing.h"
#include "planning/task.h"
#include "widgets/crash_submit_form.h"
#include "widgets/drag_formats.h"
#include "widgets/main_window.h"

namespace {

const QString kLog = QStringLiteral("rp2.log");

QString Tr(const char* text) { return QCoreApplication::translate("TContestWin", text); }

// Colours are stored as 0x00BBGGRR; for example, 0x000080FF gives red 255, green 128, blue 0.
QColor FromBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A guarded pointer, so once the window is destroyed, ContestWin() returns null even if nobody
// cleared it.
QPointer<TContestWin>& GlobalContestWin() {
  static QPointer<TContestWin> window;
  return window;
}

// The main window's command of that name (the context menu shows them).
QAction* MainAction(const char* name) {
  // The action is looked up by object name on each call; a name with no matching action gives
  // null, and the caller skips it.
  QWidget* main = MainWindow().Window();
  return main ? main->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

QString Elapsed(const QElapsedTimer& t) { return QStringLiteral("elapsed=%1ms").arg(t.elapsed()); }

}  // namespace

TContestWin* ContestWin() noexcept { return GlobalContestWin().data(); }
void SetContestWin(TContestWin* window) noexcept { GlobalContestWin() = window; }

// --- Models

int TDayListModel::rowCount(const QModelIndex& parent) const {
  // There are no rows until a class is fully loaded, so the views never read a class while it is
  // being set up.
  if (parent.isValid() || !FWindow.ClassLoaded()) return 0;
  const TContestDay* day = FWindow.CurrentContestDay();
  return day ? day->Count() : 0;
}

int TDayListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(Columns.size());
}

QVariant TDayListModel::data(const QModelIndex& index, int role) const {
  const TcdEntry* e = FWindow.DayEntry(index.row());
  if (!e || index.column() < 0 || index.column() >= columnCount()) return {};
  // Columns maps each shown column to its row in kDayColumns; hidden designed columns are simply
  // absent from the list.
  const int designed = Columns[static_cast<size_t>(index.column())];
  if (role == Qt::DisplayRole) {
    const TContest* c = FWindow.Contest();
    // Cell text depends on whether the class flies hang gliders or paragliders.
    return DayCellText(*e, designed, c && c->IsHangOrParaglider());
  }
  // Only designed column 1 is tinted, and only for entries whose flight is missing.
  if (role == Qt::BackgroundRole && designed == 1 && FlightMissing(*e)) return FromBgr(MissingFlightColor());
  return {};
}

QVariant TDayListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  if (role == Qt::DisplayRole) return Tr(kDayColumns[Columns[static_cast<size_t>(section)]].Caption);
  return {};
}

Qt::ItemFlags TDayListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Only rows that hold an entry can be dragged.
  if (FWindow.DayEntry(index.row())) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList TDayListModel::mimeTypes() const { return {QString::fromLatin1(kDayRowsFormat)}; }

QMimeData* TDayListModel::mimeData(const QModelIndexList& indexes) const {
  // Only the format travels: the receiver asks the source window for its
  // selected rows, so nothing from outside this program is ever read.
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kDayRowsFormat), QByteArray::number(indexes.size()));
  return data;
}

void TDayListModel::SetColumns(std::vector<int> columns) {
  // The reset wraps the swap, so views re-read the column count and headers.
  beginResetModel();
  Columns = std::move(columns);
  endResetModel();
}

// These models hold no data of their own. The window changes the class first, then calls Reset so
// the views query everything again.
void TDayListModel::Reset() {
  beginResetModel();
  endResetModel();
}

int TPilotListModel::rowCount(const QModelIndex& parent) const {
  const TContest* c = FWindow.Contest();
  return parent.isValid() || !c ? 0 : c->Contestants().Count();
}

int TPilotListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kPilotColumnCount; }

QVariant TPilotListModel::data(const QModelIndex& index, int role) const {
  const TContestant* c = FWindow.PilotAt(index.row());
  if (!c || role != Qt::DisplayRole) return {};
  return PilotCellText(*c, index.column());
}

QVariant TPilotListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  const QStringList captions = PilotColumnCaptions();
  // A section beyond the caption list gets an empty header.
  return section >= 0 && section < captions.size() ? captions[section] : QVariant();
}

void TPilotListModel::Reset() {
  beginResetModel();
  endResetModel();
}

// --- Window

TContestWin::TContestWin(TSettingValues& settings, QWidget* parent)
    : TMapForm(settings, parent), FDatabase(std::make_unique<TRPDB>()) {
  setObjectName(QStringLiteral("TContestWin"));
  // An empty class owned by the window keeps FContest pointing at a class, both before any
  // database is loaded and while one is being replaced.
  FEmptyContest = std::make_unique<TContest>();
  FContest = FEmptyContest.get();
  BuildPages();
  FOnNamedZoom = [this](const QString& text, bool& asDistance) { FitTask(text, asDistance); };
  FCompetitionOpen = [] { return true; };
  SetView(kContestPilotView);
  FLockCheck = std::make_unique<TContestLockCheck>(*this);
}

TContestWin::~TContestWin() {
  // The check may wait on a question: it is answered, then joined.
  FLockCheck->Stop();
  if (ContestWin() == this) SetContestWin(nullptr);
  if (CurrentContestWin() == this) SetCurrentContestWin(nullptr);
}

void TContestWin::BuildPages() {
  FTabDay = new QWidget(PageControl);
  FTabDay->setObjectName(QStringLiteral("TabDay"));
  auto* dayLayout = new QVBoxLayout(FTabDay);
  dayLayout->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(Qt::Vertical, FTabDay);
  dayLayout->addWidget(split);
  auto* upper = new QWidget(split);
  upper->setObjectName(QStringLiteral("PanelUpper"));
  // The window filters this panel's events to take task drops, and below, the labels' events to
  // take double clicks.
  upper->installEventFilter(this);
  // A task dragged from a waypoints-and-tasks window becomes the day's task.
  upper->setAcceptDrops(true);
  auto* upperLayout = new QVBoxLayout(upper);
  upperLayout->setContentsMargins(4, 4, 4, 4);
  upperLayout->setSpacing(1);
  // The header never shrinks below its lines (they would overlap).
  upperLayout->setSizeConstraint(QLayout::SetMinimumSize);
  const char* names[6] = {"LabelTitle", "LabelTask", "Label1", "Label2", "Label3", "Label4"};
  for (int i = 0; i < 6; ++i) {
    FLabels[i] = new QLabel(upper);
    FLabels[i]->setObjectName(QString::fromLatin1(names[i]));
    FLabels[i]->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FLabels[i]->setTextFormat(Qt::PlainText);
    // A double click on any label opens the day properties; eventFilter matches object names that
    // start with "Label".
    FLabels[i]->installEventFilter(this);
    upperLayout->addWidget(FLabels[i]);
  }
  FLabels[0]->setWordWrap(true);
  QFont bold = FLabels[0]->font();
  bold.setBold(true);
  bold.setPixelSize(13);
  FLabels[0]->setFont(bold);

  FDayModel = new TDayListModel(*this);
  FDayModel->Columns = DayColumnsShown(true);
  FLvDay = new QTableView(split);
  FLvDay->setObjectName(QStringLiteral("LvDay"));
  FPilotModel = new TPilotListModel(*this);
  FTabPilots = new QWidget(PageControl);
  FTabPilots->setObjectName(QStringLiteral("TabPilots"));
  auto* pilotLayout = new QVBoxLayout(FTabPilots);
  pilotLayout->setContentsMargins(0, 0, 0, 0);
  FEntryList = new QTableView(FTabPilots);
  FEntryList->setObjectName(QStringLiteral("EntryList"));
  pilotLayout->addWidget(FEntryList);
  // Each model is parented to its view, so it is deleted with that view.
  FDayModel->setParent(FLvDay);
  FPilotModel->setParent(FEntryList);
  FLvDay->setModel(FDayModel);
  FEntryList->setModel(FPilotModel);
  for (QTableView* v : {FLvDay, FEntryList}) {
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setShowGrid(true);
    v->verticalHeader()->hide();
    // Rows are one text line plus 4 px high.
    v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 4);
    v->horizontalHeader()->setSortIndicatorShown(true);
    v->horizontalHeader()->setSectionsClickable(true);
    v->horizontalHeader()->setHighlightSections(false);
    v->installEventFilter(this);
  }
  FLvDay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FLvDay->setDragEnabled(true);
  FLvDay->setDragDropMode(QAbstractItemView::DragOnly);
  FLvDay->horizontalHeader()->setStretchLastSection(true);
  FEntryList->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  connect(FLvDay->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { DayColumnClick(c); });
  connect(FEntryList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { PilotColumnClick(c); });
  connect(FLvDay->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { DaySelectionChanged(); });
  // Double click on a day row: with Shift it edits the pilot, with Ctrl it opens the selected
  // flights, and otherwise it edits the entry.
  connect(FLvDay, &QTableView::doubleClicked, this, [this] {
    const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
    if (keys & Qt::ShiftModifier)
      EditSelectedPilot();
    else if (keys & Qt::ControlModifier)
      ViewSelectedFlights();
    else
      EditEntry();
  });
  connect(FEntryList, &QTableView::doubleClicked, this, [this] { EditSelectedPilot(); });

  FMemoWarnings = new QPlainTextEdit(split);
  FMemoWarnings->setObjectName(QStringLiteral("MemoWarnings"));
  FMemoWarnings->setReadOnly(true);
  // The header keeps its size, the day list takes any extra height and the warnings memo stays
  // small. The header cannot be collapsed.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setStretchFactor(2, 0);
  split->setCollapsible(0, false);
  // Starting heights are the header's own hint, then 400 and 60; the splitter scales these to the
  // real height.
  split->setSizes({upper->sizeHint().height(), 400, 60});
  PageControl->addWidget(FTabDay);
  PageControl->addWidget(FTabPilots);

  FPanelTest = new QWidget(this);
  FPanelTest->setObjectName(QStringLiteral("PanelTest"));
  FPanelTest->setAutoFillBackground(true);
  QPalette pal = FPanelTest->palette();
  pal.setColor(QPalette::Window, QColor(236, 196, 195));
  FPanelTest->setPalette(pal);
  auto* testLayout = new QVBoxLayout(FPanelTest);
  testLayout->setContentsMargins(7, 4, 7, 4);
  auto* testLabel = new QLabel(
      Tr("Warning: you are in Ridgepost Test Mode. It behaves exactly the same as the live Ridgepost except a) Uploads "
         "are ignored and b) you always receive the same flight for download"),
      FPanelTest);
  testLabel->setObjectName(QStringLiteral("LabelTest"));
  testLabel->setWordWrap(true);
  QPalette lp = testLabel->palette();
  lp.setColor(QPalette::WindowText, QColor(128, 0, 0));
  testLabel->setPalette(lp);
  testLayout->addWidget(testLabel);
  // The test-mode banner goes above the window's other content and stays hidden until
  // SetTestMode(true).
  if (auto* l = qobject_cast<QVBoxLayout*>(layout())) l->insertWidget(0, FPanelTest);
  FPanelTest->hide();

  // The competition items of the context menu, after the map's own.
  ChildPopup->addSeparator();
  // This action is only created here; ChildPopupPopup adds it at each opening and shows it on the
  // day view only.
  FViewFlightItem = new QAction(Tr("&View flight"), this);
  FViewFlightItem->setObjectName(QStringLiteral("PopupViewFlightItem"));
  connect(FViewFlightItem, &QAction::triggered, this, [this] { ViewSelectedFlights(); });
}

void TContestWin::ChildPopupPopup() {
  TMapForm::ChildPopupPopup();
  // The items added at the last opening are removed first, so they do not pile up.
  for (QAction* a : FPopupItems) ChildPopup->removeAction(a);
  FPopupItems.clear();
  // The main window's actions, renewed at each opening (they live there).
  const char* groups[2][5] = {{"ActionCnEntryProp", "ActionCnDayProp", "ActionCnAddDay", nullptr, nullptr},
                              {"ActionCnEditPilot", "ActionCnAddPilot", "ActionCnExportPilots", "ActionCnImportPilots",
                               nullptr}};
  for (auto& group : groups) {
    for (const char* const* name = group; *name; ++name)
      if (QAction* a = MainAction(*name)) FPopupItems << a;
    QAction* sep = new QAction(ChildPopup);
    sep->setSeparator(true);
    FPopupItems << sep;
  }
  FPopupItems << FViewFlightItem;
  ChildPopup->addActions(FPopupItems);
  FViewFlightItem->setVisible(FViewCode == kContestDayView);
}

// --- Files

bool TContestWin::LoadFromFile(const QString& path, int64_t classId) {
  QElapsedTimer clock;
  clock.start();
  WriteLogValues(kLog, QStringLiteral("LoadFromFile ENTER"),
                 {QStringLiteral("file=") + path, QStringLiteral("classId=") + QString::number(classId)});
  bool ok = true;
  QString errors;
  const QString ext = QFileInfo(path).suffix().toLower();
  // .qzc files are refused outright. The refusal is logged and handled like any other failed load.
  if (ext == QLatin1String("qzc")) {
    WriteLogValues(kLog, QStringLiteral("LoadFromFile: .qzc format not supported"), {});
    ok = false;
  } else {
    // The current class is switched to the empty one and both views are emptied before the old
    // database is freed, so nothing still points into it.
    if (FContest && FContest != FEmptyContest.get()) FContest = FEmptyContest.get();
    FClassLoaded = false;
    FDayModel->Reset();
    FPilotModel->Reset();
    FDatabase = std::make_unique<TRPDB>();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      WriteLogValues(kLog, QStringLiteral("LoadFromFile stream EXCEPTION"),
                     {QStringLiteral("class=EFOpenError"), QStringLiteral("msg=") + file.errorString(),
                      QStringLiteral("file=") + path});
      errors = file.errorString();
      ok = false;
    } else {
      // The absolute name is kept for later saving, the task images and the download folder.
      FDatabase->FFileName = QFileInfo(path).absoluteFilePath();
      try {
        // An exception during parsing becomes a failed load, logged with its type name.
        ok = FDatabase->LoadFromQZCX(file, errors, true);
      } catch (const std::exception& e) {
        WriteLogValues(kLog, QStringLiteral("LoadFromFile stream EXCEPTION"),
                       {QStringLiteral("class=") + QString::fromLatin1(typeid(e).name()),
                        QStringLiteral("msg=") + QString::fromUtf8(e.what()), QStringLiteral("file=") + path});
        ok = false;
      }
      WriteLogValues(kLog, QStringLiteral("LoadFromQZCX returned"),
                     {QStringLiteral("ok=") + (ok ? QStringLiteral("True") : QStringLiteral("False")),
                      QStringLiteral("errors=") + errors, Elapsed(clock)});
      // A database that parses but holds no class still counts as a failure.
      if (ok && FDatabase->ClassCount() == 0) {
        errors += Tr("The competition has no class.");
        ok = false;
      }
    }
  }
  if (ok) {
    WriteLogValues(kLog, QStringLiteral("LoadFromFile calling LoadClass"),
                   {QStringLiteral("classId=") + QString::number(classId), Elapsed(clock)});
    // An unknown class id loads the first class, because ClassIndexById falls back to 0.
    LoadClass(ClassIndexById(classId));
  } else {
    WriteLogValues(kLog, QStringLiteral("LoadFromFile FAILED"), {QStringLiteral("errors=") + errors, Elapsed(clock)});
    // On failure, the problem report is shown, the window closes itself, and false is returned.
    ShowLoadProblem();
    close();
  }
  WriteLogValues(kLog, QStringLiteral("LoadFromFile EXIT"), {Elapsed(clock)});
  return ok;
}

// Same order as in LoadFromFile: detach the current class, then replace the database, then load
// the class.
void TContestWin::ShowDatabase(std::unique_ptr<TRPDB> database, int64_t classId) {
  FContest = FEmptyContest.get();
  FClassLoaded = false;
  FDatabase = std::move(database);
  LoadClass(ClassIndexById(classId));
}

// Returns how many pictures were written. An empty folder means the competition's own folder, and
// if that is empty too, nothing is saved.
int TContestWin::SaveDayTaskImage(const QString& folder) {
  if (!FContest) return 0;
  const QString target = folder.isEmpty() ? FDatabase->CompetitionFolder() : folder;
  if (target.isEmpty()) return 0;
  const int active = FContest->GetActiveDay();
  int saved = 0;
  for (int i = 0; i < FContest->Count(); ++i) {
    TContestDay* day = FContest->GetDay(i);
    TTask& task = day->StoredTask();
    // Days whose task has fewer than two points, or whose bounds have no height or width, get no
    // picture.
    if (task.Count() < 2) continue;
    double south = 0, north = 0, east = 0, west = 0;
    task.GetBounds(south, north, east, west);
    if (north <= south || east <= west) continue;
    // DoDraw draws the current day's task: each day is current while drawn.
    FContest->AssignActiveDay(i);
    QImage picture;
    const bool drawn = RenderToBitmap(picture, QSize(FContest->TaskPicWidth, FContest->TaskPicHeight),
                                      FContest->TaskPicBorder, 0, 0, north, east, south, west);
    // The original active day is restored even when drawing failed.
    FContest->AssignActiveDay(active);
    if (!drawn) continue;
    const QString name = day->GetTaskImageName();
    const QString path = QDir(target).filePath(name);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSaveFile file(path);
    // The JPEG is encoded to memory first, so the bytes written are exactly the bytes hashed.
    // QSaveFile replaces the file only on commit, so a failed write leaves any earlier picture in
    // place.
    if (!picture.save(&buffer, "JPG", FContest->TaskPicCompression) || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !CommitWhole(file)) {
      WriteLogValues(kLog, QStringLiteral("SaveDayTaskImage FAILED"),
                     {QStringLiteral("file=") + path, QStringLiteral("err=") + file.errorString()});
      file.cancelWriting();
      continue;
    }
    // The MD5 of the written bytes, as hex, is stored in the task's record for that picture.
    const QString hash = DigestToHex(QCryptographicHash::hash(bytes, QCryptographicHash::Md5));
    // Records are matched by file name: an existing one is updated, and a new one is appended
    // otherwise.
    auto image = std::find_if(task.Images.begin(), task.Images.end(),
                              [&](const TTaskImage& m) { return m.FileName == name; });
    if (image == task.Images.end()) {
      task.Images.push_back({});
      image = task.Images.end() - 1;
      image->FileName = name;
    }
    image->Hash = hash;
    ++saved;
  }
  return saved;
}

void TContestWin::ShowLoadProblem() {
  const QString caption = Tr("Volantis Competition encountered problems");
  const QString text = Tr("Please send us this bugreport. It will help us understand and fix the issue.");
  // When set, the hook replaces the crash-report form.
  if (OnLoadProblem) {
    OnLoadProblem(caption, text);
    return;
  }
  TCrashSubmitForm form(MainWindow().Window(), MainWindow().Window());
  form.setWindowTitle(caption);
  form.SetReportText(text);
  form.exec();
}

// Versions are read back from the file on disk; an unreadable file, or one without versions,
// changes nothing.
void TContestWin::ApplyUploadVersions() {
  QFile file(FDatabase->FFileName);
  if (!file.open(QIODevice::ReadOnly)) return;
  TClassInfoList list;
  int64_t openId = -1;
  bool test = false;
  if (TRPService::ReadUploadVersions(list, file.readAll(), openId, test)) ApplyUploadVersions(list);
}

// Each class in the database whose id is in the list takes that entry's upload version; listed ids
// that match no class are ignored.
void TContestWin::ApplyUploadVersions(const TClassInfoList& list) {
  for (const auto& info : list)
    for (int i = 0; i < FDatabase->ClassCount(); ++i)
      if (TContest* c = FDatabase->GetClass(i); c->Header.Id == info->GetID()) c->UploadVersion = info->GetUploadVersion();
}

bool TContestWin::WriteContainer(const QString& target) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QString errors;
  // The whole database is serialized to memory before anything touches the target file.
  if (!FDatabase->SaveToStream(buffer, errors, false, nullptr, -16384, true)) {
    WriteLogValues(kLog, QStringLiteral("SaveContestFile FAILED"), {QStringLiteral("errors=") + errors});
    return false;
  }
  QByteArray bytes = buffer.data();
  // The class list is a convenience for the service: without it the
  // container stays as written.
  try {
    const TClassInfoList list = TRPService::DBClasses2LClasses(*FDatabase);
    if (!list.empty()) {
      QByteArray withList = bytes;
      // The list is written into a copy, so a failed write leaves the plain container. The test
      // flag and the current class id go with it, with -1 when there is no current class.
      if (TRPService::WriteUploadVersions(list, withList, FTestMode, FContest ? FContest->Header.Id : -1))
        bytes = std::move(withList);
    }
  } catch (const std::exception& e) {
    WriteLogValues(kLog, QStringLiteral("WriteUploadVersions EXCEPTION"), {QString::fromUtf8(e.what())});
  }
  QSaveFile file(target);
  // The file is replaced only on a full write and commit; any failure cancels it and leaves the
  // existing file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !CommitWhole(file)) {
    WriteLogValues(kLog, QStringLiteral("SaveContestFile FAILED"),
                   {QStringLiteral("path=") + target, QStringLiteral("err=") + file.errorString()});
    file.cancelWriting();
    return false;
  }
  return true;
}

bool TContestWin::SaveContestFile() {
  const QFileInfo fi(FDatabase->FFileName);
  // The file is always saved with a .qzcx suffix beside the loaded file; for example, "a.qzc" is
  // saved as "a.qzcx".
  return SaveContainerTo(fi.absolutePath() + u'/' + fi.completeBaseName() + QStringLiteral(".qzcx"));
}

bool TContestWin::SaveContainerTo(const QString& path) {
  // Task pictures are prepared first, so the container carries the current ones.
  if (FContest) FContest->PrepareTaskImages();
  const bool ok = WriteContainer(path);
  if (!ok) PromptTell(TPromptKind::Error, Tr("The competition could not be saved to %1.").arg(path));
  return ok;
}

void TContestWin::SaveAs() {
  const QFileInfo fi(FDatabase->FFileName);
  QString chosen;
  if (OnSaveAsName) {
    // When set, the hook replaces the file dialog. An empty answer saves nothing, but the base
    // SaveAs below still runs.
    chosen = OnSaveAsName(fi.completeBaseName(), FSettings.LastUsedFolder);
  } else {
    chosen = QFileDialog::getSaveFileName(this, Tr("Save contest as"),
                                          QDir(FSettings.LastUsedFolder).filePath(fi.completeBaseName()),
                                          Tr("QZCX Contest File (*.qzcx)"));
  }
  if (!chosen.isEmpty()) {
    const QFileInfo target(chosen);
    FSettings.LastUsedFolder = target.absolutePath();
    // The suffix is forced: choosing "x.txt" saves "x.qzcx" in the same folder.
    SaveContainerTo(target.absolutePath() + u'/' + target.completeBaseName() + QStringLiteral(".qzcx"));
    UpdateCaption();
  }
  TMapForm::SaveAs();
}

QString TContestWin::SaveQuestionText(const QString& savedText, const QString& currentText) const {
  QString section, key;
  DescribeFirstChange(savedText, currentText, section, key);
  // The "%s" placeholders are replaced by plain text replacement, not by arg().
  QString text = Tr("Changes were made in '%s'").replace(QStringLiteral("%s"), section);
  if (!key.isEmpty()) text += Tr(" ('%s' was modified)").replace(QStringLiteral("%s"), key);
  text += QStringLiteral(".\n") + Tr("Do you want to save the changes to %s and upload to Ridgepost?")
                                      .replace(QStringLiteral("%s"), QFileInfo(FDatabase->FFileName).completeBaseName());
  return text;
}

// Returns an mr code. wholeCompetition compares the database's saved and current change texts;
// otherwise the current class's texts are compared.
int TContestWin::QuerySaveChanges(bool closing, bool cancelAllowed, bool& cancelled, bool wholeCompetition) {
  cancelled = false;
  const QString saved = wholeCompetition ? FDatabase->FSavedChangeText : FContest->SavedChangeText;
  const QString current = wholeCompetition ? FDatabase->FChangeText : FContest->ChangeText;
  const QString text = SaveQuestionText(saved, current);
  int result = mrNone;
  if (OnAskSave) {
    result = OnAskSave(text, cancelAllowed);
  } else {
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Yes | QMessageBox::No, this);
    QPushButton* details = box.addButton(Tr("Details"), QMessageBox::ActionRole);
    if (cancelAllowed) box.addButton(QMessageBox::Cancel);
    box.exec();
    // Details maps to mrIgnore, and dismissing the box without Yes or No counts as Cancel.
    if (box.clickedButton() == details) result = mrIgnore;
    else if (box.clickedButton() == box.button(QMessageBox::Yes)) result = mrYes;
    else if (box.clickedButton() == box.button(QMessageBox::No)) result = mrNo;
    else result = mrCancel;
  }
  if (result == mrIgnore) {  // Details
    if (OnCompare) {
      OnCompare(saved, current);
    } else {
      TCompDiffDialog dialog(this);
      dialog.SetOldText(saved);
      dialog.SetNewText(current);
      dialog.Compare();
      dialog.exec();
    }
    // During a close, Details cancels this close and queues a new one, which will ask again once
    // the diff is seen. Otherwise the question is asked again at once.
    if (closing) {
      cancelled = true;
      QMetaObject::invokeMethod(this, [w = QPointer<TContestWin>(this)] { if (w) w->close(); }, Qt::QueuedConnection);
      return result;
    }
    return QuerySaveChanges(closing, cancelAllowed, cancelled, wholeCompetition);
  }
  if (result == mrYes) {
    // Yes saves only a .qzcx database, and then publishes unless only a local save was asked for;
    // other file types are neither saved nor published.
    if (FDatabase->FFileName.endsWith(QLatin1String(".qzcx"), Qt::CaseInsensitive)) {
      SaveContestFile();
      if (!FSaveLocalOnly) Publish();
    }
  } else if (result != mrNo) {
    cancelled = true;
    if (QWidget* main = MainWindow().Window()) {
      main->raise();
      main->activateWindow();
    }
  }
  return result;
}

// Asks about the current class only, with Cancel offered; returns false only if the user
// cancelled.
bool TContestWin::QuerySaveChanges() {
  bool cancelled = false;
  QuerySaveChanges(false, true, cancelled, false);
  return !cancelled;
}

bool TContestWin::QuerySaveBeforeReplace(bool localOnly) {
  // No question without credentials or without changes, because there is nothing this user could
  // upload.
  if (!HasCredentials() || !FContest || !FContest->CompetitionChanged()) return true;
  // The local-only flag holds just for this one question.
  FSaveLocalOnly = localOnly;
  bool cancelled = false;
  QuerySaveChanges(false, true, cancelled, true);
  FSaveLocalOnly = false;
  return !cancelled;
}

void TContestWin::CloseUnasked() {
  // FClosing is set first, so closeEvent skips the save question.
  FClosing = true;
  close();
}

void TContestWin::closeEvent(QCloseEvent* e) {
  // The question is asked only when credentials are held and the competition changed. An exception
  // thrown while asking lets the close go ahead.
  if (!FClosing && HasCredentials() && FContest && FContest->CompetitionChanged()) {
    bool cancelled = false;
    try {
      QuerySaveChanges(true, true, cancelled, true);
    } catch (const std::exception& ex) {
      WriteLogValues(kLog, QStringLiteral("QuerySaveChanges EXCEPTION"), {QString::fromUtf8(ex.what())});
      cancelled = false;
    }
    if (cancelled) {
      e->ignore();
      return;
    }
  }
  // From here the close is final; a LockContest wait still running sees FClosing and ends.
  FClosing = true;
  if (ContestWin() == this) SetContestWin(nullptr);
  if (CurrentContestWin() == this) SetCurrentContestWin(nullptr);
  if (OnClosed) OnClosed(*this);
  TMapForm::closeEvent(e);
}

// --- Classes, days and views

int TContestWin::ClassIndexById(int64_t id) const {
  // An id that matches no class gives index 0, the first class.
  for (int i = 0; i < FDatabase->ClassCount(); ++i)
    if (FDatabase->GetClass(i)->Header.Id == id) return i;
  return 0;
}

// The index of the current class, or 0 when the database does not hold it (as with the empty
// class).
int TContestWin::ClassIndexById() const {
  for (int i = 0; i < FDatabase->ClassCount(); ++i)
    if (FDatabase->GetClass(i) == FContest) return i;
  return 0;
}

void TContestWin::LoadClass(int index) {
  WriteLogValues(kLog, QStringLiteral("LoadClass ENTER"),
                 {QStringLiteral("idx=") + QString::number(index),
                  QStringLiteral("totalClasses=") + QString::number(FDatabase->ClassCount())});
  // GetClass gives null for a bad index, and the current class is then left unchanged.
  TContest* contest = FDatabase->GetClass(index);
  if (!contest) {
    WriteLogValues(kLog, QStringLiteral("LoadClass EXIT: invalid index"), {QStringLiteral("idx=") + QString::number(index)});
    return;
  }
  FContest = contest;
  WriteLogValues(kLog, QStringLiteral("LoadClass class loaded"),
                 {QStringLiteral("classId=") + QString::number(contest->Header.Id),
                  QStringLiteral("contestants=") + QString::number(contest->Contestants().Count())});
  FContest->SortDays();
  // Pilots are sorted ascending by key 1, and the header arrow is placed on the column that shows
  // that key.
  FContest->Contestants().SortBy(1, 1);
  FPilotSortDir = 1;
  FPilotModel->Reset();
  FEntryList->horizontalHeader()->setSortIndicator(PilotColumnOfSortKey(1), Qt::AscendingOrder);
  // The active day is cleared because SetCurrentDay ignores an index that is already active; this
  // makes selecting the last day always happen. Script errors stay hidden while it does.
  FContest->AssignActiveDay(-1);
  FContest->ShowScriptErrors = false;
  SetCurrentDay(FContest->Count() - 1);
  FContest->ShowScriptErrors = true;
  UpdateCaption();
  SetDayColumns();
  // The flag is set only now; until here, the day model reports no rows.
  FClassLoaded = true;
  RefreshView();
  // A new class is checked at once, its questions asked again.
  FLockCheck->ResetCheckCount();
  FLockCheck->CheckNow();
}

void TContestWin::SetDayColumns() {
  // The shown columns depend on the class type. A designed width of 0 or less keeps the view's
  // current width.
  FDayModel->SetColumns(DayColumnsShown(FContest && FContest->IsHangOrParaglider()));
  for (size_t i = 0; i < FDayModel->Columns.size(); ++i) {
    const int w = kDayColumns[FDayModel->Columns[i]].Width;
    if (w > 0) FLvDay->setColumnWidth(static_cast<int>(i), w);
  }
}

void TContestWin::SetView(uint8_t view) {
  TMapForm::SetView(view);
  FViewCode = view;
  if (view == kMapView) {
    PageControl->setCurrentWidget(PageRoute);
    // The first look at the map shows the day's task.
    if (!FMapShown && CurrentContestDay() && CurrentContestDay()->GetTask().Count() > 1) {
      FMapShown = true;
      SetZoomText(QCoreApplication::translate("TMainForm", "Fit Task"));
    }
  } else if (view == kContestDayView) {
    PageControl->setCurrentWidget(FTabDay);
  } else if (view == kContestPilotView) {
    PageControl->setCurrentWidget(FTabPilots);
    if (FContest) {
      // The pilot view clears the active day and sorts pilots by key 12, descending.
      FContest->SetActiveDay(-1);
      FContest->Contestants().SortBy(12, -1);
      FPilotSortDir = -1;
      FEntryList->horizontalHeader()->setSortIndicator(PilotColumnOfSortKey(12), Qt::DescendingOrder);
      FPilotModel->Reset();
    }
  }
}

TContestDay* TContestWin::CurrentContestDay() const {
  if (!FContest) return nullptr;
  return FContest->GetDay(FContest->GetActiveDay());
}

int TContestWin::CurrentDay() const { return FContest ? FContest->GetActiveDay() : -1; }

void TContestWin::SetCurrentDay(int index) {
  // An out-of-range index, or the day already active, changes nothing, not even the view.
  if (!FContest || index < 0 || index >= FContest->Count() || index == FContest->GetActiveDay()) return;
  SetView(kContestDayView);
  FContest->SetActiveDay(index);
  TContestDay* day = FContest->GetDay(index);
  // A newly selected day always sorts by key 7, descending. The header arrow goes to the shown
  // column whose tag matches the day's sort column, or to none (-1).
  day->SortEntries(7, -1);
  FDaySortDir = -1;
  FDaySortColumn = -1;
  for (size_t i = 0; i < FDayModel->Columns.size(); ++i)
    if (kDayColumns[FDayModel->Columns[i]].Tag == day->SortColumn()) FDaySortColumn = static_cast<int>(i);
  FLvDay->horizontalHeader()->setSortIndicator(FDaySortColumn, Qt::DescendingOrder);
  RefreshView();
}

void TContestWin::RefreshView() {
  TContestDay* day = CurrentContestDay();
  if (day) {
    // The day is re-sorted with its own column and the shared direction before the model resets.
    day->SortEntries(day->SortColumn(), TContestDay::SortDirection());
    FDayModel->Reset();
    const TTask& task = day->GetTask();
    FLabels[0]->setText(QLocale().toString(SerialToDateTime(day->GetDate()).date(), QLocale::ShortFormat) +
                        QStringLiteral(" - ") + day->GetStatusText() + QStringLiteral(" - ") + task.TypeText +
                        QStringLiteral(" - ") + day->GetScriptName());
    QString taskLine = QStringLiteral("(");
    // The task time is shown only when it is positive.
    if (task.Setting.TaskTime > 0)
      taskLine += SecToTimeStr(static_cast<int>(task.Setting.TaskTime), QStringLiteral("hh:nn")) + QStringLiteral(", ");
    taskLine += task.GetDistanceText() + QStringLiteral(") - ") + task.GetRouteText();
    FLabels[1]->setText(taskLine);
    // Up to four info lines are shown, and unused labels are cleared.
    for (int i = 0; i < 4; ++i) FLabels[2 + i]->setText(i < day->info.size() ? day->info[i] : QString());
    RtePB->PostRedraw();
  }
  // The pilot model is reset even when there is no current day.
  FPilotModel->Reset();
}

void TContestWin::UpdateCaption() {
  if (!FContest) return;
  QString caption = QFileInfo(FDatabase->FFileName).completeBaseName();
  if (!FContest->ClassName.isEmpty()) caption += QStringLiteral(" - ") + FContest->ClassName;
  QString note;
  // With credentials on a non-archived class, the note is "(Auto evaluate)" or nothing. Otherwise
  // it is the offline or the read-only note.
  if (HasCredentials() && !FArchived)
    note = FAutoEvaluate ? Tr("(Auto evaluate)") : QString();
  else
    note = FOffline ? Tr("(Offline mode)") : Tr("(read-only)");
  if (!note.isEmpty()) caption += u' ' + note;
  setWindowTitle(caption);
}

void TContestWin::Reload() {
  // The hook is copied before the call, so the call still runs if the hook is replaced during it.
  if (const auto reload = OnReload) reload(*this);
}

void TContestWin::StartWorker(bool checkConnection) { FLockCheck->Start(checkConnection); }

void TContestWin::ApplyAccessMode() {
  UpdateCaption();
  ApplyAccessMode(nullptr);
}

void TContestWin::ApplyAccessMode(QWidget* form) {
  const auto is = [](const QWidget* w, const char* name) {
    return w->inherits(name) || w->objectName() == QLatin1String(name);
  };
  // With no form given, the active top window is used, but only if it is one of the listed
  // competition dialogs, matched by class name or object name.
  if (!form) {
    QWidget* active = QApplication::activeWindow();
    if (!active) return;
    bool ours = false;
    for (const char* name : {"TContestPropDlg", "TDayPropDlg", "TCnEntryDlg", "TWpTaskWin", "TPilotEdtDlg"})
      ours = ours || is(active, name);
    if (!ours) return;
    form = active;
  }
  const bool holds = HasCredentials();
  // Editable with held credentials on a non-archived class, or in offline mode.
  bool readOnly = !((holds && !FArchived) || FOffline);
  // Task windows get only a caption note: read-only unless the class is locked at the service.
  if (is(form, "TWpTaskWin") || is(form, "TTaskOptions")) {
    SetCaptionNote(*form, FContest && FContest->ServiceLocked ? QString() : Tr("(read-only)"));
    return;
  }
  // The pilot editor on an archived class is editable with credentials or in offline mode.
  if (is(form, "TPilotEdtDlg") && FArchived) readOnly = !holds && !FOffline;
  for (const char* name : {"OkBtn", "ButtonReeval", "BtnReset", "BtnCalc"})
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>(QString::fromLatin1(name))) b->setEnabled(!readOnly);
  SetCaptionNote(*form, readOnly ? Tr("(read-only)") : FOffline ? Tr("(Offline mode)") : QString());
}

void TContestWin::SetTestMode(bool on) {
  FTestMode = on;
  FPanelTest->setVisible(on);
}

void TContestWin::SetOffline(bool on) {
  FOffline = on;
  UpdateCaption();
}

void TContestWin::SetAutoEvaluate(bool on) {
  FAutoEvaluate = on;
  UpdateCaption();
}

void TContestWin::SetDayTask(const TTask& task, int flag) {
  TContestDay* day = CurrentContestDay();
  // A task equal to the current one (by IsEqual) changes nothing. A non-zero flag is passed on as
  // true.
  if (!day || day->GetTask().IsEqual(&task, true, false)) return;
  day->SetTask(task, flag != 0);
  // The stored task is recalculated right after it changes, before the view is refreshed.
  day->StoredTask().Recalc(TTaskContext::Current());
  RefreshView();
}

void TContestWin::DoDraw(QPainter& canvas, const QRect& rect, uint8_t flag, int scale, const TRouteDrawRecord& layers,
                         const TMapTransformNumbers& view) {
  DrawMap(canvas, rect, scale, layers, view);
  if (flag != 0) DrawGrid(canvas, rect, layers, view);
  // Draws the map, then the grid when flag is set, then the current day's task. SaveDayTaskImage
  // makes each day current in turn to draw it here.
  if (const TContestDay* day = CurrentContestDay()) DrawTask(canvas, &day->GetTask(), rect, view, layers, false);
}

void TContestWin::RtePbPaint() {
  TMapForm::RtePbPaint();
  const TContestDay* day = CurrentContestDay();
  if (day && FView.Valid() && RtePB->Canvas()) {
    DrawTask(*RtePB->Canvas(), &day->GetTask(), RtePB->ClipPos(), FView, FSettings.DrawRouteV3, false);
    // Web routing of the shown day's task (not of the task pictures DoDraw makes).
    RouteTask(&day->GetTask());
    DrawRouting(*RtePB->Canvas(), FView);
  }
}

void TContestWin::FitTask(const QString& text, bool& asDistance) {
  const TContestDay* day = CurrentContestDay();
  // Acts only on the lowercase translated "Fit Task" text, and only for a task of two points or
  // more.
  if (text != QCoreApplication::translate("TMainForm", "Fit Task").toLower() || !day || day->GetTask().Count() < 2) return;
  double south = 0, north = 0, east = 0, west = 0;
  day->GetTask().GetBounds(south, north, east, west);
  const double dLat = north - south, dLon = east - west;
  // A zero span in either direction would leave nothing to scale to.
  if (dLat == 0 || dLon == 0) return;
  const QSize client = ClientSize();
  // A window with no client area would divide by zero in the aspect ratio.
  if (client.width() < 1 || client.height() < 1) return;
  FCenter.la = (north + south) / 2;
  FCenter.lo = (east + west) / 2;
  const double c = std::cos(FCenter.la);
  // The span is the longitude range that fits both directions with 10% margin. For a 800×400
  // client, dLon·c = 0.01 and dLat = 0.02, the span is max(0.011, 0.044) = 0.044, so Ky =
  // -800/0.044 ≈ -18182.
  const double span = std::max(dLon * c * 1.1, dLat * 1.1 * client.width() / client.height());
  FView.Ky = -client.width() / span;
  FView.Kx = -FView.Ky * c;
  // The zoom is set by scale, so the caller does not apply a distance.
  asDistance = false;
}

// --- Credentials

void TContestWin::SetCredentials(const QString& user, const QString& password, bool test, const QString& lastName,
                                 const QString& firstName, const QString& token, int64_t classId) {
  {
    // The credentials map is shared under the mutex. The lock ends before SetTestMode, which
    // touches widgets.
    QMutexLocker lock(&FCredentialsLock);
    // Credentials are keyed by class id; a second call for the same class overwrites the first.
    TRPCredentials& c = FCredentials[classId];
    c = {user, password, token, firstName, lastName};
  }
  SetTestMode(test);
}

TRPCredentials TContestWin::Credentials() const {
  QMutexLocker lock(&FCredentialsLock);
  // Only the current class's entry is read; a class with no entry gets empty credentials.
  if (!FContest) return {};
  const auto it = FCredentials.find(FContest->Header.Id);
  return it == FCredentials.end() ? TRPCredentials{} : it->second;
}

bool TContestWin::HasCredentials(QString& holder) const {
  QMutexLocker lock(&FCredentialsLock);
  if (!FContest) return false;
  const auto it = FCredentials.find(FContest->Header.Id);
  if (it == FCredentials.end()) return false;
  // The holder's name is filled in even when the answer is false, for example with a token but no
  // password.
  holder = QStringLiteral("%1 %2").arg(it->second.LockFirstName, it->second.LockLastName).trimmed();
  // Credentials count only when both the user name and the password are non-empty.
  return !it->second.User.isEmpty() && !it->second.Password.isEmpty();
}

bool TContestWin::HasCredentials() const {
  QString holder;
  return HasCredentials(holder);
}

// An archived class is always read-only; otherwise editing needs credentials unless the window is
// offline.
bool TContestWin::ReadOnly() const { return FArchived || (!HasCredentials() && !FOffline); }

// --- IContestWindow

QStringList TContestWin::Classes() const {
  QStringList names;
  for (int i = 0; i < FDatabase->ClassCount(); ++i) names << FDatabase->GetClass(i)->ClassName;
  return names;
}

std::vector<TContestDayItem> TContestWin::Days() const {
  std::vector<TContestDayItem> days;
  if (!FContest) return days;
  for (int i = 0; i < FContest->Count(); ++i) {
    const TContestDay* d = FContest->GetDay(i);
    days.push_back({QLocale().toString(SerialToDateTime(d->GetDate()).date(), QLocale::ShortFormat), d->GetTitle(),
                    d->GetStatus()});
  }
  return days;
}

bool TContestWin::LockContest() {
  // With no class there is nothing to lock, and the call succeeds.
  if (!FContest) return true;
  TContest* contest = FContest;
  // If the lock is free, it is taken without showing any box.
  if (contest->Lock.try_lock()) return true;
  // The publishing thread holds the class: a wait box with Cancel, the lock
  // tried again from a timer; the wait ends when the lock is taken, the user
  // cancels or the window closes.
  QPointer<TContestWin> self(this);
  auto* box = new QMessageBox(QMessageBox::Information, Tr("Uploading to Ridgepost"), Tr("Uploading data, please wait."),
                              QMessageBox::Cancel, this);
  box->setObjectName(QStringLiteral("LockWaitBox"));
  box->setWindowModality(Qt::WindowModal);
  box->setFixedHeight(150);
  QEventLoop loop;
  bool entered = false, cancelled = false;
  QTimer retry;
  retry.setInterval(50);
  // The lock is tried again every 50 ms. A destroyed or closing window ends the wait without the
  // lock.
  connect(&retry, &QTimer::timeout, &loop, [&] {
    if (!self || self->FClosing) {
      loop.quit();
    } else if (contest->Lock.try_lock()) {
      entered = true;
      loop.quit();
    }
  });
  // finished fires for Cancel and for closing the box; both count as cancelling.
  connect(box, &QMessageBox::finished, &loop, [&] {
    cancelled = true;
    loop.quit();
  });
  // Destroying the window during the wait ends the loop too.
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  box->show();
  retry.start();
  loop.exec();
  retry.stop();
  if (!self) return false;  // the window and its box are gone
  delete box;
  // A lock taken during the same wait as a cancel or a close is given back at once.
  if (entered && (cancelled || FClosing)) {
    contest->Lock.unlock();
    return false;
  }
  // After true the caller holds the class lock and must call UnlockContest.
  return entered && !FClosing;
}

void TContestWin::UnlockContest() {
  // This unlocks the current class's lock, so the class must not change between LockContest and
  // this call.
  if (FContest) FContest->Lock.unlock();
}

bool TContestWin::ClassChanged() const { return FContest && FContest->ClassChanged(); }

bool TContestWin::EditCurrentDay() {
  TContestDay* day = CurrentContestDay();
  // With no edit hook, the edit counts as failed and nothing refreshes.
  if (!day || !OnEditDay || !OnEditDay(*this, *day)) return false;
  RefreshView();
  return true;
}

void TContestWin::NewDay() {
  if (!FContest) return;
  TContestDay* day = FContest->NewDay();
  // The index is looked up again; a day that is not found stops here.
  const int index = FContest->IndexOfDay(day);
  if (index < 0) return;
  SetCurrentDay(index);
  FDayModel->Reset();
  if (!OnEditDay) return;  // no dialog to cancel: the new day stays
  const bool ok = EditCurrentDay();
  // The dialog may have moved the day (its date): it is found again.
  FContest->AssignActiveDay(-1);
  // The active day is cleared first so SetCurrentDay re-selects the day even at the same index.
  SetCurrentDay(FContest->IndexOfDay(day));
  // A cancelled dialog removes the new day again.
  if (!ok) DeleteCurrentDay();
}

void TContestWin::DeleteCurrentDay() {
  // Works only from the day view, on the active day.
  if (FViewCode != kContestDayView || !FContest) return;
  FContest->DeleteDay(CurrentContestDay());
  const int active = FContest->GetActiveDay();
  FContest->AssignActiveDay(-1);
  if (FContest->Count() == 0)
    SetView(kContestPilotView);
  else
    SetCurrentDay(std::max(active - 1, 0));
  FDayModel->Reset();
}

void TContestWin::DeleteSelectedPilots() {
  if (!FContest) return;
  if (FViewCode == kContestDayView) {
    const QModelIndexList rows = FLvDay->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    // In the day view only the first selected row's pilot is deleted.
    if (TcdEntry* e = DayEntry(rows.first().row())) FContest->DeleteContestant(e->contestant);
    FLvDay->clearSelection();
    RefreshView();
  } else if (FViewCode == kContestPilotView) {
    // In the pilot view every selected pilot is deleted. The pointers are gathered first because
    // deleting shifts rows.
    std::vector<TContestant*> chosen;
    for (const QModelIndex& i : FEntryList->selectionModel()->selectedRows())
      if (TContestant* c = PilotAt(i.row())) chosen.push_back(c);
    FEntryList->clearSelection();
    for (TContestant* c : chosen) FContest->DeleteContestant(c);
  }
  FPilotModel->Reset();
  FDayModel->Reset();
}

bool TContestWin::EditContestant(TContestant& contestant) {
  if (OnEditPilot) return OnEditPilot(*this, contestant);
  TPilotEdtDlg dialog(contestant, FContest, this, MainWindow().Window());
  return dialog.exec() == QDialog::Accepted;
}

void TContestWin::AddPilot() {
  if (!FContest || !FClassLoaded) return;
  auto contestant = std::make_unique<TContestant>();
  // The new pilot's glider class is preset to the class name.
  contestant->Glider->CompClass = FContest->ClassName;
  // If the edit is cancelled, the new contestant is discarded.
  if (!EditContestant(*contestant)) return;
  FContest->AddContestant(std::move(contestant));
  RefreshView();
  FPilotModel->Reset();
}

void TContestWin::EditSelectedPilot() {
  if (!FContest || !FClassLoaded) return;
  const auto selectedRow = [](const QTableView* list) {
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    // The first selected row, or -1 when nothing is selected, which gives no entry and no pilot.
    return rows.isEmpty() ? -1 : rows.first().row();
  };
  TContestant* contestant = nullptr;
  if (FViewCode == kContestDayView) {
    if (TcdEntry* e = DayEntry(selectedRow(FLvDay))) contestant = e->contestant;
  } else if (FViewCode == kContestPilotView) {
    contestant = PilotAt(selectedRow(FEntryList));
  }
  if (!contestant || !EditContestant(*contestant)) return;
  FPilotModel->Reset();
  RefreshView();
}

void TContestWin::FindRankingIds() {
  if (!FContest || !FClassLoaded) return;
  // The pilot list is refreshed only when the lookup reports a change.
  if (LookUpRankingIds(MainWindow().Window(), FContest->Contestants(), false)) FPilotModel->Reset();
}

void TContestWin::Publish() {
  if (OnPublish) {
    OnPublish(*this);
    return;
  }
  // Without a publish hook, the publish dialog runs modally here.
  TContestPublishDialog dialog(MainWindow().Window(), this);
  dialog.exec();
}

bool TContestWin::ExportPilots(QIODevice& out, bool fsXml) { return FContest && ExportPilotsFile(*FContest, out, fsXml); }

bool TContestWin::ImportPilots(const QString& path, bool fsXml, QString& error) {
  if (!FContest) return false;
  const bool ok = ImportPilotsFile(*FContest, path, fsXml, error);
  RefreshView();
  return ok;
}

bool TContestWin::SearchDayFlights() {
  TContestDay* day = CurrentContestDay();
  if (!day || !FContest) return false;
  const bool found = FContest->SearchDayFlights(day);
  // The view is refreshed only when flights were found.
  if (found) RefreshView();
  return found;
}

// --- Lists

TcdEntry* TContestWin::DayEntry(int row) const {
  // There are no entries until a class is loaded, which matches the day model's zero rows.
  if (!FClassLoaded) return nullptr;
  const TContestDay* day = CurrentContestDay();
  return day ? day->GetEntry(row) : nullptr;
}

TContestant* TContestWin::PilotAt(int row) const {
  return FContest ? FContest->Contestants().GetContestant(row) : nullptr;
}

QString TContestWin::LabelText(int index) const {
  return index >= 0 && index < 6 ? FLabels[index]->text() : QString();
}

QString TContestWin::MemoText() const { return FMemoWarnings->toPlainText(); }

void TContestWin::DaySelectionChanged() {
  FMemoWarnings->clear();
  const TcdEntry* e = DayEntry(FLvDay->currentIndex().row());
  const TContestDay* day = CurrentContestDay();
  if (!e || !day) return;
  QString text = WarningMemoText(*e, day->GetWarnings().HighEnl, day->GetWarnings().FixRate);
  // Carriage returns become line breaks, and one trailing line break is dropped.
  text.replace(u'\r', u'\n');
  if (text.endsWith(u'\n')) text.chop(1);
  FMemoWarnings->setPlainText(text);
}

void TContestWin::MarkDayEntry(const TcdEntry* entry) {
  const TContestDay* day = CurrentContestDay();
  if (!day || !entry) return;
  for (int i = 0; i < day->Count(); ++i)
    if (day->GetEntry(i) == entry) {
      FLvDay->selectionModel()->setCurrentIndex(FDayModel->index(i, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      FLvDay->scrollTo(FDayModel->index(i, 0));
      return;
    }
}

void TContestWin::DayColumnClick(int column) {
  TContestDay* day = CurrentContestDay();
  if (!day || column < 0 || column >= static_cast<int>(FDayModel->Columns.size())) return;
  const int designed = FDayModel->Columns[static_cast<size_t>(column)];
  // Columns with a negative tag cannot be sorted; the arrow is put back on the current sort
  // column.
  if (kDayColumns[designed].Tag < 0) {
    FLvDay->horizontalHeader()->setSortIndicator(FDaySortColumn, FDaySortDir < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
    return;
  }
  // Clicking the same column flips the direction; another column starts in its own default
  // direction.
  FDaySortDir = column == FDaySortColumn ? -FDaySortDir : DayDefaultSortDir(designed, 1);
  FDaySortColumn = column;
  // The current row and the selection are kept as entry pointers, because sorting moves rows; they
  // are re-selected afterwards.
  const TcdEntry* selected = DayEntry(FLvDay->currentIndex().row());
  std::vector<const TcdEntry*> chosen;
  for (const QModelIndex& i : FLvDay->selectionModel()->selectedRows()) chosen.push_back(DayEntry(i.row()));
  day->SortEntries(kDayColumns[designed].Tag, FDaySortDir);
  FDayModel->Reset();
  FLvDay->horizontalHeader()->setSortIndicator(column, FDaySortDir < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
  MarkDayEntry(selected);
  for (int i = 0; i < day->Count(); ++i)
    if (std::find(chosen.begin(), chosen.end(), day->GetEntry(i)) != chosen.end())
      FLvDay->selectionModel()->select(FDayModel->index(i, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TContestWin::PilotColumnClick(int column) {
  if (!FContest) return;
  const int key = PilotColumnSortKey(column);
  if (key < 0) return;
  TContestantList& list = FContest->Contestants();
  // The same key flips the direction. Otherwise key 12 starts descending and every other key
  // ascending.
  FPilotSortDir = list.SortColumn() == key ? -FPilotSortDir : (key == 12 ? -1 : 1);
  const TContestant* selected = PilotAt(FEntryList->currentIndex().row());
  list.SortBy(key, FPilotSortDir);
  FPilotModel->Reset();
  FEntryList->horizontalHeader()->setSortIndicator(column, FPilotSortDir < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
  // The current pilot is found again after sorting; if it is missing, the selection is left as the
  // reset left it.
  const int row = list.IndexOf(selected);
  if (row >= 0)
    FEntryList->selectionModel()->setCurrentIndex(FPilotModel->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QStringList TContestWin::WriteSelectedFlights() {
  TContestDay* day = CurrentContestDay();
  if (!day) return {};
  QModelIndexList rows = FLvDay->selectionModel()->selectedRows();
  // Rows are sorted so the files come out in list order, not click order.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QStringList files;
  for (const QModelIndex& i : rows)
    if (TcdEntry* e = DayEntry(i.row())) {
      const QString path = day->WriteEntryFlight(*e);
      if (!path.isEmpty()) files << path;
    }
  return files;
}

int TContestWin::ViewSelectedFlights() {
  const QStringList files = WriteSelectedFlights();
  if (!files.isEmpty()) MainWindow().OpenFileList(files, false);
  // The flights are in memory now: no copy stays behind.
  for (const QString& f : files) QFile::remove(f);
  return static_cast<int>(files.size());
}

bool TContestWin::CopySelectedPilots() {
  QModelIndexList rows = FEntryList->selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QString text;
  for (const QModelIndex& i : rows)
    if (const TContestant* c = PilotAt(i.row())) text += PilotClipboardLine(*c);
  // If the text equals the last copy, the clipboard is left alone and false is returned.
  if (text == FClipboardText) return false;
  QApplication::clipboard()->setText(text);
  FClipboardText = text;
  return true;
}

int TContestWin::TypeAhead(const QString& text) {
  if (!FContest) return -1;
  std::vector<const TContestant*> rows;
  for (int i = 0; i < FContest->Contestants().Count(); ++i) rows.push_back(PilotAt(i));
  // The search starts at the current row, or at row 0 when there is none.
  const int start = std::max(FEntryList->currentIndex().row(), 0);
  const int found = FindPilotByPrefix(rows, text, start, true);
  if (found >= 0)
    FEntryList->selectionModel()->setCurrentIndex(FPilotModel->index(found, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return found;
}

// The waypoints-and-tasks window a task drag began in, with a selected task;
// the drag's own source object is the proof that it began in this program.
static TWpTaskWin* DayTaskDragSource(const QDropEvent* e) {
  bool tasks = false;
  TWpTaskWin* from = TWpTaskWin::DragSourceWindow(e->source(), tasks);
  // A drag needs a waypoints-and-tasks window as its source, a task selection there, and the task
  // format in its data.
  if (!from || !tasks || !e->mimeData()->hasFormat(QLatin1String(kTaskDragFormat))) return nullptr;
  return from->SelectedTaskIndex() >= 0 && from->RteContainer() ? from : nullptr;
}

bool TContestWin::DropDayTask(QDropEvent* e, bool drop) {
  // Only the lock holder or an offline organiser changes the day.
  TWpTaskWin* from = DayTaskDragSource(e);
  if (!from || !CurrentContestDay() || (ReadOnly() && !Offline())) return false;
  // For DragEnter and DragMove the method only answers whether a drop would be taken.
  if (!drop) return true;
  TTask task;
  // The selected task is copied out of the source window before the current day takes it.
  from->RteContainer()->GetTask(from->SelectedTaskIndex(), &task, false);
  SetDayTask(task, 1);
  return true;
}

bool TContestWin::eventFilter(QObject* watched, QEvent* e) {
  if (watched->objectName() == QLatin1String("PanelUpper") &&
      (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove || e->type() == QEvent::Drop)) {
    auto* d = static_cast<QDropEvent*>(e);
    // Every drag event on the header panel is consumed here, whether it is accepted or refused.
    if (DropDayTask(d, e->type() == QEvent::Drop))
      d->acceptProposedAction();
    else
      d->ignore();
    return true;
  }
  if (watched == FEntryList && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Ctrl+C and Ctrl+Insert copy the selected pilots as text.
    if ((k->modifiers() & Qt::ControlModifier) && (k->key() == Qt::Key_C || k->key() == Qt::Key_Insert)) {
      CopySelectedPilots();
      return true;
    }
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      EditSelectedPilot();
      return true;
    }
    // Typing looks for a last name (the list's own search would read the first column).
    const QString text = k->text();
    if (!text.isEmpty() && text[0].isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      static QElapsedTimer clock;
      if (!clock.isValid()) clock.start();
      const qint64 now = clock.elapsed();
      // Keys typed further apart than the platform's input interval start a new search. The clock
      // is static, so all windows share it.
      if (now - FTypedAt > QApplication::keyboardInputInterval()) FTyped.clear();
      FTypedAt = now;
      FTyped += text;
      TypeAhead(FTyped);
      return true;
    }
  }
  if (watched == FLvDay && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      EditEntry();
      return true;
    }
  }
  // A double click on any header label opens the day properties.
  if (e->type() == QEvent::MouseButtonDblClick && watched->objectName().startsWith(QLatin1String("Label"))) {
    EditDayProperties();
    return true;
  }
  return TMapForm::eventFilter(watched, e);
}

bool TContestWin::event(QEvent* e) {
  // The loaded-contest message only refreshes the day list and repaints it; everything else goes
  // to the base class.
  if (e->type() == MainMessageType(UM_CONTESTLOADED)) {
    FDayModel->Reset();
    FLvDay->viewport()->update();
    return true;
  }
  return TMapForm::event(e);
}
