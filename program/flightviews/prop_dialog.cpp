/*
 * Edits a flight's properties in a tabbed dialog: header and pilot data, elevation and QNH, polar,
 * declared task, photos, 3D symbol and the raw log. The constructor builds the pages, and then
 * Fill copies the flight into the widgets and into working copies (FTask, FPolar and the FWorking
 * photo list), so the flight is only touched when OK is pressed. done sends an accepted result to
 * Apply. Apply writes back what differs from the values Fill recorded as shown, recalculates once
 * and posts change messages to FTarget. Switching tabs calls PageLeft and then PageShown, so each
 * task frame saves into FTask and reloads from it. Hooks lets the program supply the pilot and
 * polar lists, the file pickers and URL opening.
 */
#include "flightviews/prop_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "competition/pilot_list.h"
#include "core/app_error.h"
#include "core/atmosphere.h"
#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/file_types.h"
#include "core/main_messages.h"
#include "core/setting.h"
#include "core/text_utils.h"
#include "core/unit_settings.h"
#include "core/units.h"
#include "flights/flight.h"
#include "flights/flight_loader.h"
#include "flights/polar.h"
#include "flightviews/flight_view_props.h"
#include "flightviews/polar_sel.h"
#include "mapviews/map_form.h"
#include "mapviews/oz_set_frame.h"
#include "mapviews/route_edit_frame.h"
#include "mapviews/start_points_frame.h"
#include "mapviews/task_set_frame.h"
#include "planning/declared_task.h"
#include "planning/task.h"
#include "planning/task_context.h"

namespace {

// The open dialog. The constructor sets it, and the destructor clears it only if it still points
// at that dialog. Current returns it.
TPropDialog* gCurrent = nullptr;
// Side in pixels of the icons in the photo list.
constexpr int kThumb = 64;

QString Tr(const char* text) { return QCoreApplication::translate("TPropDialog", text); }

// The altitude unit factor passed to StrToDistance when a typed elevation is read.
double AltFactor() { return UnitSettings().UnitVal.aa; }

// A number as the QNH field holds it: "." or the user's separator.
bool ReadQnh(const QString& text, double& value) { return TryTextToFloat(FromDisplayNumber(text.trimmed()), value); }

// Two decimals, converted to the displayed decimal separator so ReadQnh can read the text back.
QString QnhText(double hpa) { return ToDisplayNumber(FormatValue(QStringLiteral("%.2f"), hpa)); }

// nullptr when the flight's declared task is not a TDeclaredTask; every caller then skips the task
// work.
TDeclaredTask* Declared(TFlight& flight) { return dynamic_cast<TDeclaredTask*>(&flight.DeclaredTask()); }

}  // namespace

// --- Rules ---------------------------------------------------------------------

void SplitPilotName(const QString& pilot, QString& firstNames, QString& lastName) {
  const QString text = pilot.trimmed();
  // The last blank splits given names from the last name. Without a blank, the last of the other
  // listed separators is used.
  qsizetype at = text.lastIndexOf(u' ');
  if (at < 0)
    for (const QChar c : QStringLiteral("_ \\/,.")) at = std::max(at, text.lastIndexOf(c));
  // With no separator at all, at stays -1: the given names are empty and the whole text becomes
  // the last name. For example, "a b_c" splits at the blank into "a" and "b_c" before
  // capitalizing.
  firstNames = at < 0 ? QString() : CapitalizeWords(text.left(at).trimmed());
  // At -1, mid(0) takes the whole text. The last name is cut to 255 characters.
  lastName = CapitalizeWords(text.mid(at + 1).left(255).trimmed());
}

QString CameraOffsetText(const QString& offsetText) {
  bool ok = false;
  const int offset = offsetText.trimmed().toInt(&ok);
  // Text that is not a whole number, or a zero, means no shift.
  if (!ok || offset == 0) return Tr("In-flight photos will not be shifted.");
  const int a = std::abs(offset);
  QString amount;
  // The amount is given in the largest fitting units. For example, -3725 gives a = 3725, which is
  // 1 h (3725/3600), 2 min (62 % 60) and 5 s, shifted backward.
  if (a < 60)
    amount = QString::number(a) + Tr("s.");
  else if (a < 3600)
    amount = QString::number(a / 60) + Tr("min ") + QString::number(a % 60) + Tr("s.");
  else
    amount = QString::number(a / 3600) + Tr("h ") + QString::number(a / 60 % 60) + Tr("min ") +
             QString::number(a % 60) + Tr("s.");
  return Tr("In-flight photos will be shifted ") + (offset < 0 ? Tr("backward for: ") : Tr("forward for: ")) + amount;
}

double QnhForElevation(double takeOffAltM, double altOffsetM, double elevationM) noexcept {
  // The pressure at the recorded take-off altitude less the applied offset, minus the pressure at
  // the chosen elevation, plus standard pressure. When the elevation equals takeOffAltM -
  // altOffsetM, the result is exactly 1013.25.
  return AltitudeToPressure(takeOffAltM - altOffsetM) - AltitudeToPressure(elevationM) + 1013.25;
}

double ElevationForQnh(double takeOffAltM, double altOffsetM, double qnhHpa) noexcept {
  // Solves the relation used by QnhForElevation for the elevation, given a QNH.
  return PressureToAltitude(AltitudeToPressure(takeOffAltM - altOffsetM) - qnhHpa + 1013.25);
}

void RestoreTaskFromLines(TTask& task, const QStringList& lines) {
  static const QLatin1String tag("LVOLANTIS");
  // The task is emptied first, so a restore replaces the task rather than appending to it.
  task.Clear();
  try {
    for (const QString& line : lines) {
      // Skipping empty lines keeps line[0] valid.
      if (line.isEmpty()) continue;
      // The record type is the first character, compared without regard to case. C lines go to the
      // task reader as they are.
      const QChar first = line[0].toUpper();
      if (first == u'C') {
        task.ReadIGCLine(line, QString());
      } else if (first == u'L') {
        const qsizetype at = line.indexOf(tag);
        // An L line without the tag is ignored.
        if (at < 0) continue;
        // The text after the tag and its one blank.
        const QString rest = line.mid(at + tag.size() + 1);
        // The checks run on a trimmed upper-case copy, so they match regardless of case.
        const QString upper = rest.trimmed().toUpper();
        // The flight's own lines of the same tag are no task lines.
        if (upper.startsWith(QLatin1String("SOARINGBEGIN=")) || upper.startsWith(QLatin1String("SOARINGEND=")) ||
            upper.startsWith(QLatin1String("PUREGLIDER=")) || upper.contains(QLatin1String("SOURCE=")))
          continue;
        // Only the remainder after the tag is read, with "VOL" as the second argument where C
        // lines pass an empty string.
        task.ReadIGCLine(rest, QStringLiteral("VOL"));
      }
    }
  } catch (const EAppError&) {
    // What was read so far stays.
  }
  // As the log's reader leaves it: zones the lines did not give get their defaults.
  const TTaskContext ctx = TTaskContext::Current();
  // Also runs after a read error, on whatever was read.
  task.Recalc(ctx);
  // Defaults go only to zones that are still unknown, and the task is then recalculated with them.
  if (task.HasUnknownZones()) {
    task.ApplyDefaultZones();
    task.Recalc(ctx);
  }
}

// --- Dialog ----------------------------------------------------------------------

TPropDialog::THooks& TPropDialog::Hooks() {
  // A single static set shared by every dialog. An empty hook hides its pilot button, or falls
  // back to the Qt file dialogs and QDesktopServices.
  static THooks hooks;
  return hooks;
}

TPropDialog* TPropDialog::Current() noexcept { return gCurrent; }

void TPropDialog::RenewSmallMap() {
  if (FFrmOzSet) FFrmOzSet->RepaintZone();
}

// FTarget falls back to the owner's top-level window, or to nullptr, in which case Post sends
// nothing.
TPropDialog::TPropDialog(TFlight& flight, TSettingValues& settings, QWidget* owner, int page, QObject* target)
    : QDialog(owner),
      FFlight(flight),
      FSettings(settings),
      FOwner(owner),
      FTarget(target ? target : (owner ? owner->window() : nullptr)),
      FTask(std::make_unique<TTask>()),
      FPolar(std::make_unique<TPolar>()) {
  setObjectName(QStringLiteral("PropDialog"));
  setWindowTitle(Tr("Flight Properties"));
  // Set before the pages are built and filled, so Current already returns this dialog during both
  // steps.
  gCurrent = this;
  FPageControl = new QTabWidget(this);
  FPageControl->setObjectName(QStringLiteral("PageControl"));
  // The build order fixes the tab indices: Flight 0, Task 1, Observation zone 2, Task options 3,
  // Start points 4, Photos 5, Misc 6. The page argument indexes into these.
  BuildFlightPage();
  BuildTaskPages();
  BuildPhotosPage();
  BuildMiscPage();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPageControl, 1);
  layout->addWidget(buttons);
  resize(700, 560);

  try {
    // Fill runs after every page exists, because it writes into their widgets and frames.
    Fill();
  } catch (const std::exception&) {
    // Whatever could not be filled stays empty; the page still opens.
  }
  // An out-of-range page is clamped; for example, 9 opens Misc (6) and -1 opens Flight.
  QWidget* first = FPageControl->widget(std::clamp(page, 0, FPageControl->count() - 1));
  FPageControl->setCurrentWidget(first);
  // FActivePage is set and PageShown is called by hand, because the currentChanged connection
  // below does not exist yet when setCurrentWidget runs.
  FActivePage = first;
  PageShown(first);
  connect(FPageControl, &QTabWidget::currentChanged, this, [this](int index) {
    QWidget* next = FPageControl->widget(index);
    // A change to the page that is already tracked does nothing.
    if (next == FActivePage) return;
    // The old page saves into FTask before the new page loads from it.
    PageLeft(FActivePage);
    FActivePage = next;
    PageShown(next);
  });
}

TPropDialog::~TPropDialog() {
  if (gCurrent == this) gCurrent = nullptr;
  // The working list lets go of the photos it shares with the flight; the
  // removed ones go with the last list that holds them.
  if (FWorking) {
    // Thumbnail work is halted before the list lets go of its photos.
    FWorking->StopThumbnails();
    FWorking->Clear();
  }
}

void TPropDialog::BuildFlightPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("FlightSheet"));
  auto* grid = new QGridLayout(page);
  FSpinTimeOffset = new QDoubleSpinBox;
  FSpinTimeOffset->setObjectName(QStringLiteral("SpinTimeOffset"));
  // Hours from -14 to 14 in half-hour steps. Fill and Apply convert between hours and the flight's
  // seconds.
  FSpinTimeOffset->setRange(-14, 14);
  FSpinTimeOffset->setDecimals(2);
  FSpinTimeOffset->setSingleStep(0.5);
  FComboAlt = new QComboBox;
  FComboAlt->setObjectName(QStringLiteral("ComboAlt"));
  // Editable so any elevation can be typed. NoInsert keeps typed text out of the items, which hold
  // only the presets.
  FComboAlt->setEditable(true);
  FComboAlt->setInsertPolicy(QComboBox::NoInsert);
  FEditQnh = new QLineEdit;
  FEditQnh->setObjectName(QStringLiteral("EditQnh"));
  Fbtnlink = new QToolButton;
  Fbtnlink->setObjectName(QStringLiteral("btnlink"));
  // When checked, leaving the elevation or QNH field no longer recomputes the other one.
  Fbtnlink->setCheckable(true);
  Fbtnlink->setText(Tr("Link"));
  Fbtnlink->setToolTip(Tr("Keep elevation and QNH apart"));
  // Focus leaving these fields is caught in eventFilter, where elevation and QNH update each
  // other.
  FComboAlt->installEventFilter(this);
  FComboAlt->lineEdit()->installEventFilter(this);
  FEditQnh->installEventFilter(this);
  // A picked preset records its index, so Apply uses that preset's exact stored metres.
  connect(FComboAlt, &QComboBox::activated, this, [this](int index) { FAltItem = index; });
  int row = 0;
  grid->addWidget(new QLabel(Tr("UTC offset [h]:")), row, 0);
  grid->addWidget(FSpinTimeOffset, row++, 1);
  grid->addWidget(new QLabel(Tr("Elevation:")), row, 0);
  grid->addWidget(FComboAlt, row, 1);
  grid->addWidget(Fbtnlink, row++, 2, 2, 1);
  grid->addWidget(new QLabel(Tr("QNH [hPa]:")), row, 0);
  grid->addWidget(FEditQnh, row++, 1);
  // Five recorder labels, each spanning four columns, whose texts are set in Fill.
  const std::pair<QLabel**, const char*> labels[] = {{&FLabelRecorder, "LabelRecorder"},
                                                      {&FLabelManufacturer, "LabelManufacturer"},
                                                      {&FLabelGps, "LabelGps"},
                                                      {&FLabelIRecord, "LabelIRecord"},
                                                      {&FLabelJRecord, "LabelJRecord"}};
  for (const auto& [label, name] : labels) {
    *label = new QLabel;
    (*label)->setObjectName(QString::fromLatin1(name));
    grid->addWidget(*label, row++, 0, 1, 4);
  }
  // Adds a labelled line edit in the next row, with its focus-out watched. Leaving the pilot,
  // glider, registration or ID field reruns CheckPilot.
  const auto edit = [&](QLineEdit*& field, const char* name, const QString& caption) {
    field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    field->installEventFilter(this);
    grid->addWidget(new QLabel(caption), row, 0);
    grid->addWidget(field, row++, 1);
  };
  edit(FEditPilot, "EditPilot", Tr("Pilot:"));
  FBtnPilots = new QPushButton(Tr("Pilots ..."));
  FBtnPilots->setObjectName(QStringLiteral("BtnPilots"));
  FBtnAddPilot = new QPushButton(Tr("Add pilot"));
  FBtnAddPilot->setObjectName(QStringLiteral("BtnAddPilot"));
  // row - 1 puts both buttons on the pilot row that edit has just added.
  grid->addWidget(FBtnPilots, row - 1, 2);
  grid->addWidget(FBtnAddPilot, row - 1, 3);
  // Shown when the program's pilot list is there to pick from and add to.
  FBtnPilots->setVisible(static_cast<bool>(Hooks().SelectPilot));
  FBtnAddPilot->setVisible(static_cast<bool>(Hooks().PilotList));
  // CheckPilot fills this record from the fields, and BtnAddPilotClick hands it to the pilot list.
  FPilotRec = std::make_unique<TPilotGlider>();
  connect(FBtnPilots, &QPushButton::clicked, this, &TPropDialog::BtnPilotsClick);
  connect(FBtnAddPilot, &QPushButton::clicked, this, &TPropDialog::BtnAddPilotClick);
  edit(FEditGlider, "EditGlider", Tr("Glider type:"));
  FBtnPolars = new QPushButton(Tr("Polars ..."));
  FBtnPolars->setObjectName(QStringLiteral("BtnPolars"));
  grid->addWidget(FBtnPolars, row - 1, 2);
  connect(FBtnPolars, &QPushButton::clicked, this, &TPropDialog::BtnPolarsClick);
  edit(FEditReg, "EditReg", Tr("Registration:"));
  edit(FEditID, "EditID", Tr("Competition ID:"));
  FComboClass = new QComboBox;
  FComboClass->setObjectName(QStringLiteral("ComboClass"));
  FComboClass->setEditable(true);
  FComboClass->installEventFilter(this);
  QStringList classes;
  FillGliderClassNames(classes);
  FComboClass->addItems(classes);
  grid->addWidget(new QLabel(Tr("Class:")), row, 0);
  grid->addWidget(FComboClass, row++, 1);
  FLabelPolar = new QLabel;
  FLabelPolar->setObjectName(QStringLiteral("LabelPolar"));
  FLabelPolarData = new QLabel;
  FLabelPolarData->setObjectName(QStringLiteral("LabelPolarData"));
  grid->addWidget(FLabelPolar, row++, 0, 1, 3);
  grid->addWidget(FLabelPolarData, row++, 0, 1, 3);
  FEditSoarBegin = new QLineEdit;
  FEditSoarBegin->setObjectName(QStringLiteral("EditSoarBegin"));
  FEditSoarEnd = new QLineEdit;
  FEditSoarEnd->setObjectName(QStringLiteral("EditSoarEnd"));
  grid->addWidget(new QLabel(Tr("Soaring begin:")), row, 0);
  grid->addWidget(FEditSoarBegin, row++, 1);
  grid->addWidget(new QLabel(Tr("Soaring end:")), row, 0);
  grid->addWidget(FEditSoarEnd, row++, 1);
  FCheckPureGlider = new QCheckBox(Tr("Pure glider"));
  FCheckPureGlider->setObjectName(QStringLiteral("CheckPureGlider"));
  grid->addWidget(FCheckPureGlider, row++, 0, 1, 2);
  // The row after the last one stretches, so the fields stay at the top.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  FPageControl->addTab(page, Tr("Flight"));
}

void TPropDialog::BuildTaskPages() {
  auto* taskPage = new QWidget;
  taskPage->setObjectName(QStringLiteral("TaskSheet"));
  // The route editor sits inside taskPage, and PageShown recognises that tab through FRouteEdit's
  // parent widget.
  FRouteEdit = new TRouteEditFrame;
  FRouteEdit->setObjectName(QStringLiteral("RouteEdit"));
  FMapEditBtn = new QPushButton(Tr("&Map Edit"));
  FMapEditBtn->setObjectName(QStringLiteral("MapEditBtn"));
  FRestoreBtn = new QPushButton(Tr("&Restore"));
  FRestoreBtn->setObjectName(QStringLiteral("RestoreBtn"));
  connect(FMapEditBtn, &QPushButton::clicked, this, &TPropDialog::MapEditBtnClick);
  connect(FRestoreBtn, &QPushButton::clicked, this, &TPropDialog::RestoreBtnClick);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FMapEditBtn);
  buttons->addWidget(FRestoreBtn);
  buttons->addStretch(1);
  auto* taskLayout = new QVBoxLayout(taskPage);
  taskLayout->addWidget(FRouteEdit, 1);
  taskLayout->addLayout(buttons);
  FPageControl->addTab(taskPage, Tr("Task"));
  // The zone, options and start frames are tabs themselves, so PageLeft and PageShown compare them
  // directly.
  FFrmOzSet = new TFrameOzSet(FSettings);
  FFrmOzSet->setObjectName(QStringLiteral("FrmOzSet"));
  FFrmOzSet->setObjectName(QStringLiteral("OzSheet"));
  FPageControl->addTab(FFrmOzSet, Tr("Observation zone"));
  FMiscFrame = new TTaskSet;
  FMiscFrame->setObjectName(QStringLiteral("MiscFrame"));
  FMiscFrame->setObjectName(QStringLiteral("TaskOptSheet"));
  FPageControl->addTab(FMiscFrame, Tr("Task options"));
  FFrmStarts = new TFrmStartPoints;
  FFrmStarts->setObjectName(QStringLiteral("FrmStarts"));
  FFrmStarts->setObjectName(QStringLiteral("StartsSheet"));
  FPageControl->addTab(FFrmStarts, Tr("Start points"));
}

void TPropDialog::BuildPhotosPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("PhotosSheet"));
  FFilesList = new QListWidget;
  FFilesList->setObjectName(QStringLiteral("FilesList"));
  FFilesList->setIconSize(QSize(kThumb, kThumb));
  // Extended selection lets one Remove take several photos.
  FFilesList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FFilesList->installEventFilter(this);
  connect(FFilesList, &QListWidget::itemSelectionChanged, this, &TPropDialog::FilesListChange);
  connect(FFilesList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // List rows match FWorking indices because FillPhotoList adds one item per photo, in order. An
    // empty pointer ends the handler.
    const TFlightPicPtr pic = FWorking->At(FFilesList->row(item));
    if (!pic) return;
    // The part of the file name before the first ';' is the photo's path.
    const QUrl url = QUrl::fromLocalFile(FlightPicPath(pic->FileName.section(u';', 0, 0)));
    if (Hooks().OpenUrl) Hooks().OpenUrl(url); else QDesktopServices::openUrl(url);
  });
  FButtonAdd = new QPushButton(Tr("Add files ..."));
  FButtonAdd->setObjectName(QStringLiteral("ButtonAdd"));
  FSpdButtonAddFolder = new QPushButton(Tr("Add folder ..."));
  FSpdButtonAddFolder->setObjectName(QStringLiteral("SpdButtonAddFolder"));
  FButtonRemove = new QPushButton(Tr("Remove"));
  FButtonRemove->setObjectName(QStringLiteral("ButtonRemove"));
  connect(FButtonAdd, &QPushButton::clicked, this, &TPropDialog::ButtonAddClick);
  connect(FSpdButtonAddFolder, &QPushButton::clicked, this, &TPropDialog::SpdButtonAddFolderClick);
  connect(FButtonRemove, &QPushButton::clicked, this, &TPropDialog::ButtonRemoveClick);
  FLabelExif = new QLabel;
  FLabelExif->setObjectName(QStringLiteral("LabelExif"));
  FLabelExif->setWordWrap(true);
  FLabelExif->setFixedWidth(240);
  FLabelExif->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  FProgressImage = new QLabel;
  FProgressImage->setObjectName(QStringLiteral("ProgressImage"));
  FProgressImage->setFixedSize(48, 48);
  FCheckAdvanced = new QCheckBox(Tr("Advanced settings"));
  FCheckAdvanced->setObjectName(QStringLiteral("CheckAdvanced"));
  connect(FCheckAdvanced, &QCheckBox::toggled, this, &TPropDialog::CheckAdvancedClick);
  FGroupCalibration = new QGroupBox(Tr("Calibration"));
  FGroupCalibration->setObjectName(QStringLiteral("GroupCalibration"));
  FEditCameraOffset = new QLineEdit;
  FEditCameraOffset->setObjectName(QStringLiteral("EditCameraOffset"));
  FLabelCameraOffset = new QLabel;
  FLabelCameraOffset->setObjectName(QStringLiteral("LabelCameraOffset"));
  connect(FEditCameraOffset, &QLineEdit::textChanged, this, &TPropDialog::EditCameraOffsetChange);
  FComboBinding = new QComboBox;
  FComboBinding->setObjectName(QStringLiteral("ComboBinding"));
  FComboBinding->addItems({Tr("Use GPS data"), Tr("Use EXIF Date and Time")});
  FLabelBinding = new QLabel(Tr("When GPS data is present"));
  FLabelBinding->setObjectName(QStringLiteral("LabelBinding"));
  auto* calib = new QFormLayout(FGroupCalibration);
  calib->addRow(Tr("Camera time offset [s]:"), FEditCameraOffset);
  calib->addRow(FLabelCameraOffset);
  calib->addRow(FLabelBinding, FComboBinding);
  auto* side = new QVBoxLayout;
  side->addWidget(FButtonAdd);
  side->addWidget(FSpdButtonAddFolder);
  side->addWidget(FButtonRemove);
  side->addWidget(FProgressImage, 0, Qt::AlignHCenter);
  side->addWidget(FLabelExif, 1);
  auto* top = new QHBoxLayout;
  top->addWidget(FFilesList, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(top, 1);
  layout->addWidget(FCheckAdvanced);
  layout->addWidget(FGroupCalibration);
  // Called once so the calibration widgets start out disabled, matching the unchecked box.
  CheckAdvancedClick();
  FPageControl->addTab(page, Tr("Photos"));
}

void TPropDialog::BuildMiscPage() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("MiscSheet"));
  FEditNmeaPort = new QLineEdit;
  FEditNmeaPort->setObjectName(QStringLiteral("EditNmeaPort"));
  FComboGlider = new QComboBox;
  FComboGlider->setObjectName(QStringLiteral("ComboGlider"));
  // The index is stored as props.Symbol3D. Index 4, "Custom ...", enables the symbol file fields.
  FComboGlider->addItems({Tr("Autoselect"), Tr("Glider"), Tr("Hangglider"), Tr("Paraglider"), Tr("Custom ..."),
                         Tr("None")});
  connect(FComboGlider, &QComboBox::currentIndexChanged, this, &TPropDialog::ComboGliderChange);
  FLabelSymFile = new QLabel(Tr("Symbol file:"));
  FLabelSymFile->setObjectName(QStringLiteral("LabelSymFile"));
  FEditSymFile = new QLineEdit;
  FEditSymFile->setObjectName(QStringLiteral("EditSymFile"));
  FBtnSymFile = new QToolButton;
  FBtnSymFile->setObjectName(QStringLiteral("BtnSymFile"));
  FBtnSymFile->setText(QStringLiteral("..."));
  connect(FBtnSymFile, &QToolButton::clicked, this, &TPropDialog::BtnSymFileClick);
  FGroupSource = new QGroupBox(Tr("Source"));
  FGroupSource->setObjectName(QStringLiteral("GroupSource"));
  FSource = new QPlainTextEdit;
  FSource->setObjectName(QStringLiteral("Source"));
  // Read-only until Ctrl+F9 toggles it in eventFilter. An edited log replaces the flight on OK.
  FSource->setReadOnly(true);
  FSource->setLineWrapMode(QPlainTextEdit::NoWrap);
  FSource->installEventFilter(this);
  auto* sourceLayout = new QVBoxLayout(FGroupSource);
  sourceLayout->addWidget(FSource);
  auto* symRow = new QHBoxLayout;
  symRow->addWidget(FEditSymFile, 1);
  symRow->addWidget(FBtnSymFile);
  auto* form = new QFormLayout;
  form->addRow(Tr("NMEA output interface:"), FEditNmeaPort);
  form->addRow(Tr("3D view symbol:"), FComboGlider);
  form->addRow(FLabelSymFile, symRow);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(FGroupSource, 1);
  FPageControl->addTab(page, Tr("Misc"));
}

void TPropDialog::Fill() {
  TFlight& f = FFlight;
  // 1. The photo lists, the time masks, the working task, the port.
  FWorking = std::make_unique<TFlightPics>(f);
  FRemoved = std::make_unique<TFlightPics>(f);
  if (auto* pics = dynamic_cast<TFlightPics*>(&f.Photos())) FWorking->SetTimeOffset(pics->TimeOffset());
  // The time mask in Qt's notation (hh:nn:ss, blanks allowed).
  FEditSoarBegin->setInputMask(QStringLiteral("99:99:99"));
  FEditSoarEnd->setInputMask(QStringLiteral("99:99:99"));
  // FTask is a copy of the declared task. The frames edit the copy, and Apply writes it back only
  // if it differs.
  if (TDeclaredTask* declared = Declared(f)) FTask->Assign(&declared->Task(), TTaskContext::Current());
  FEditNmeaPort->setText(FlightNmeaPort(f));
  // 2. Recorder labels.
  const TFlightHeader& h = f.Header();
  FLabelRecorder->setText(Tr("Flight Recorder: %1,  Serial.Nr: %2").arg(h.RecorderType).arg(h.Serial));
  FLabelManufacturer->setText(Tr("Manufacturer: %1").arg(h.MakerName));
  FLabelGps->setText(Tr("GPS engine: %1,  Geodetic Datum: %2").arg(h.GpsReceiver, h.Datum));
  FLabelIRecord->setText(Tr("Additional data: %1").arg(ExtensionCodesToText(f.BExtensions())));
  FLabelJRecord->setText(Tr("Additional record: %1").arg(ExtensionCodesToText(f.KExtensions())));
  // 3. Pilot and glider, UTC offset.
  FEditPilot->setText(CapitalizeWords(h.Pilot));
  FEditGlider->setText(h.GliderType);
  FEditReg->setText(h.GliderId);
  FEditID->setText(h.CompetitionId);
  FComboClass->setCurrentText(h.CompetitionClass);
  // TimeZone is in seconds; for example, 7200 shows as 2.00.
  FSpinTimeOffset->setValue(f.TimeZone() / 3600.0);
  // 4.-5. QNH and elevation.
  FillElevation();
  // 6. Polar.
  FPolar->Assign(f.Polar());
  ShowPolar();
  // 7. 3D symbol.
  const TFlightViewProps& props = FlightViewProps(f);
  // Symbol3D 6 stands for the program's glider style setting. Values outside 0 to 5 fall back to
  // index 0, Autoselect.
  int kind = props.Symbol3D == 6 ? FSettings.V3D_GliderStyle : props.Symbol3D;
  if (kind < 0 || kind > 5) kind = 0;
  FComboGlider->setCurrentIndex(kind);
  // An empty symbol file shows the setting's file instead.
  FEditSymFile->setText(props.SymbolFile3D.isEmpty() ? FSettings.V3d_GliderFileNew : props.SymbolFile3D);
  // The shown values let Apply tell whether the user changed the symbol.
  FShownSymbol = FComboGlider->currentIndex();
  FShownSymFile = FEditSymFile->text();
  // Sets the file fields' enabled state for the index just chosen.
  ComboGliderChange();
  // 8. Pure glider, soaring window.
  FCheckPureGlider->setChecked(h.PureGlider);
  try {
    const int b = f.GetSoaringBegin(), e = f.GetSoaringEnd();
    // Times show only when both indices are valid fixes; otherwise the masked fields stay empty.
    if (b >= 0 && b < f.Count() && e >= 0 && e < f.Count()) {
      FEditSoarBegin->setText(SecToTimeStr(f.Fix(b).tsec, QStringLiteral("hh:nn:ss")));
      FEditSoarEnd->setText(SecToTimeStr(f.Fix(e).tsec, QStringLiteral("hh:nn:ss")));
    }
  } catch (const std::exception&) {
    FEditSoarBegin->clear();
    FEditSoarEnd->clear();
  }
  // The shown texts are read back through the mask, so Apply compares them with the user's text in
  // the same form.
  FEditSoarBegin->setProperty("shown", FEditSoarBegin->text());
  FEditSoarEnd->setProperty("shown", FEditSoarEnd->text());
  // 9. Task frames, source, pilot record.
  FFrmOzSet->LoadTask(FTask.get(), 0);
  FMiscFrame->LoadTask(FTask.get());
  FFrmStarts->LoadSetting(&FTask->Setting);
  FFrmStarts->LoadStarts(&FTask->Starts);
  FRouteEdit->SetTask(FTask.get(), true);
  FGroupSource->setTitle(Tr("Source"));
  FSource->setPlainText(f.Lines().join(u'\n'));
  // Cleared after loading, so only the user's edits mark the log as modified, which Apply checks.
  FSource->document()->setModified(false);
  CheckPilot();
  // 10. Photos.
  if (auto* pics = dynamic_cast<TFlightPics*>(&f.Photos())) {
    // The flight's list is locked while its photo pointers are copied, so both lists hold the same
    // photo objects.
    QMutexLocker lock(&pics->Lock());
    for (const TFlightPicPtr& p : pics->Items()) FWorking->Append(p);
    FEditCameraOffset->setText(QString::number(pics->TimeOffset()));
  } else {
    FEditCameraOffset->setText(QStringLiteral("0"));
  }
  // A stored binding outside 0 to 1 is clamped to the two combo entries.
  FComboBinding->setCurrentIndex(std::clamp<int>(FSettings.PhotoBinding, 0, 1));
  EditCameraOffsetChange();
  FillPhotoList();
  // Thumbnails start only after the list items exist.
  FWorking->StartThumbnails();
}

QString TPropDialog::InitialAltText() const {
  // The take-off altitude with no decimals in the user's unit. Used whenever the elevation text
  // cannot be read.
  return ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), true, false, FTakeOffAlt));
}

void TPropDialog::FillElevation() {
  FTakeOffAlt = FFlight.TakeOff().aa;
  FAltOffset = FFlight.AppliedAltitudeOffset();
  const double e = FTakeOffAlt, o = FAltOffset;
  // The starting QNH for the recorded altitude itself. With no applied offset, this is 1013.25.
  FEditQnh->setText(QnhText(QnhForElevation(e, o, e)));
  FComboAlt->clear();
  const auto item = [&](const QString& name, double m) {
    // Each preset stores its metres times 1000 as an integer, so 312.4 m is stored as 312400 and
    // comes back as 312.4.
    FComboAlt->addItem(name + ToDisplayNumber(FormatAltitude(QStringLiteral(" (%.0f"), true, false, float(m))) + u')',
                      QVariant::fromValue<qlonglong>(std::llround(m * 1000)));
  };
  const TFix& t = FFlight.TakeOff();
  const IElevationSource* terrain = FFlight.Services().Terrain;
  // -16384 marks a missing ground value. Without terrain or without fixes, the QNH preset is left
  // out.
  const float ground = terrain && FFlight.Count() > 0 ? terrain->GetElevation(true, t.lo, t.la) : -16384.0f;
  if (ground != -16384.0f) item(QStringLiteral("QNH"), ground);
  item(QStringLiteral("QFE"), 0);
  // The altitude less the offset, so QnhForElevation(e, o, e - o) gives exactly 1013.25.
  item(QStringLiteral("QNE"), e - o);
  // No preset is selected. The text shows the take-off altitude instead.
  FComboAlt->setCurrentIndex(-1);
  FAltItem = -1;
  FComboAlt->setEditText(InitialAltText());
  // Recomputes QNH from that text (unless the link is checked), so both fields agree before the
  // shown texts are stored.
  ComboAltExit();
  FShownAltText = FComboAlt->currentText();
  FShownQnhText = FEditQnh->text();
}

double TPropDialog::GetChosenElevation() {
  const QString text = FComboAlt->currentText();
  // A text equal to a preset's label yields that preset's exact stored metres.
  for (int i = 0; i < FComboAlt->count(); ++i)
    if (FComboAlt->itemText(i) == text) {
      FAltItem = i;
      return FComboAlt->itemData(i).toLongLong() / 1000.0;
    }
  // Other text is parsed in the user's unit. NoValue throws, so callers can reset the field.
  const double m = StrToDistance(FromDisplayNumber(text), AltFactor());
  if (m == NoValue) throw EConvertError(Tr("Invalid elevation"));
  FAltItem = -1;
  // A typed value whose rounded metres equal a preset's selects that preset; for example, typing 0
  // matches QFE. The last match wins.
  for (int i = 0; i < FComboAlt->count(); ++i)
    if (std::llround(FComboAlt->itemData(i).toLongLong() / 1000.0) == std::llround(m)) FAltItem = i;
  return m;
}

void TPropDialog::ComboAltExit() {
  try {
    const double a = GetChosenElevation();
    // With the link checked, the QNH field is left as it is.
    if (!Fbtnlink->isChecked())
      FEditQnh->setText(QnhText(QnhForElevation(FTakeOffAlt, FAltOffset, a)));
  } catch (const std::exception&) {
    // Unreadable text is replaced by the take-off altitude with no preset; QNH is not recomputed
    // then.
    FAltItem = -1;
    FComboAlt->setEditText(InitialAltText());
  }
}

void TPropDialog::EditQnhExit() {
  double a = 0;
  try {
    // If the elevation text is unreadable, ComboAltExit resets it and it is read again.
    a = GetChosenElevation();
  } catch (const std::exception&) {
    ComboAltExit();
    a = GetChosenElevation();
  }
  if (Fbtnlink->isChecked()) return;
  double q = 0;
  // A positive, readable QNH rewrites the elevation text and drops the preset. Any other QNH text
  // is overwritten with the QNH for the current elevation.
  if (ReadQnh(FEditQnh->text(), q) && q > 0) {
    FAltItem = -1;
    const float elevation = float(ElevationForQnh(FTakeOffAlt, FAltOffset, q));
    FComboAlt->setEditText(ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), true, false, elevation)));
  } else {
    FEditQnh->setText(QnhText(QnhForElevation(FTakeOffAlt, FAltOffset, a)));
  }
}

void TPropDialog::ShowPolar() {
  FLabelPolar->setText(Tr("Polar") + QStringLiteral(": ") + FPolar->Name);
  // Minimum sink in the vario unit with two decimals, and best glide ratio with none.
  FLabelPolarData->setText(Tr("Wmin=%1,  L/D max=%2")
                              .arg(ToDisplayNumber(
                                       FormatVario(QStringLiteral("%.2f"), true, float(FPolar->GetMinSink()))),
                                   FormatValue(QStringLiteral("%.0f"), FPolar->GetMaxLD())));
}

void TPropDialog::CheckPilot() {
  QString first, last;
  SplitPilotName(FEditPilot->text(), first, last);
  // The tooltip shows the split, such as "Given / Last", or only the last name.
  FEditPilot->setToolTip(first.isEmpty() ? last : first + QStringLiteral(" / ") + last);
  FPilotRec->GivenName = first;
  FPilotRec->LastName = last;
  FPilotRec->Glider->ModelType = FEditGlider->text();
  FPilotRec->Glider->Registration = FEditReg->text();
  FPilotRec->Glider->CompId = FEditID->text();
  FPilotRec->Glider->CompClass = FComboClass->currentText();
  FPilotRec->Glider->PureGlider = FCheckPureGlider->isChecked();
  TPilotList* list = Hooks().PilotList ? Hooks().PilotList() : nullptr;
  // Add pilot is enabled only when a pilot list exists and reports this record as new.
  FBtnAddPilot->setEnabled(list && list->IsNewPilot(*FPilotRec));
}

void TPropDialog::BtnPilotsClick() {
  const TPilotGlider* p = Hooks().SelectPilot ? Hooks().SelectPilot(FBtnPilots) : nullptr;
  if (!p) return;
  const QString name = QString(p->GivenName + QLatin1Char(' ') + p->LastName).trimmed();
  if (!name.isEmpty()) FEditPilot->setText(name);
  const auto take = [](QLineEdit* edit, const QString& value) {
    // Empty values in the picked record leave the fields unchanged. The pure glider box always
    // takes the record's value.
    if (!value.isEmpty()) edit->setText(value);
  };
  take(FEditGlider, p->Glider->ModelType);
  take(FEditReg, p->Glider->Registration);
  take(FEditID, p->Glider->CompId);
  if (!p->Glider->CompClass.isEmpty()) FComboClass->setCurrentText(p->Glider->CompClass);
  FCheckPureGlider->setChecked(p->Glider->PureGlider);
  // Refreshes FPilotRec and the Add button from the new field values.
  CheckPilot();
}

void TPropDialog::BtnAddPilotClick() {
  TPilotList* list = Hooks().PilotList ? Hooks().PilotList() : nullptr;
  if (!list) return;
  // The list takes ownership of the record. A fresh record is then filled from the fields, so the
  // button reflects the updated list.
  list->AddUnique(std::move(FPilotRec));
  FPilotRec = std::make_unique<TPilotGlider>();
  CheckPilot();
}

void TPropDialog::BtnPolarsClick() {
  TPolarList* list = Hooks().Polars ? Hooks().Polars() : nullptr;
  if (!list) return;
  // A modal pick. The chosen polar goes into FPolar, and the flight's polar changes only on OK.
  TPolarSel sel(list, this);
  if (sel.exec() != QDialog::Accepted) return;
  if (TPolar* p = sel.GetSelectedPolar()) {
    FPolar->Assign(*p);
    ShowPolar();
  }
}

void TPropDialog::ComboGliderChange() {
  // Index 4 is "Custom ...".
  const bool custom = FComboGlider->currentIndex() == 4;
  FLabelSymFile->setEnabled(custom);
  FEditSymFile->setEnabled(custom);
  FBtnSymFile->setEnabled(custom);
}

void TPropDialog::BtnSymFileClick() {
  const QString filter = Tr("All known formats") + QStringLiteral(" (*.qzg *.ddd *.3ds);;") +
                         Tr("QZG Volantis 3D object (*.qzg);;DDD ZUD 3d object (*.ddd);;3DS file (*.3ds);;") +
                         Tr("All files (*)");
  const QString name = QFileDialog::getOpenFileName(this, Tr("3D symbol"), FEditSymFile->text(), filter);
  if (!name.isEmpty()) FEditSymFile->setText(name);
}

void TPropDialog::RestoreBtnClick() {
  // Throws away the edited copy and reads the task again from the flight's log lines.
  RestoreTaskFromLines(*FTask, FFlight.Lines());
  FRouteEdit->SetTask(FTask.get(), false);
  FRouteEdit->RefreshGrid();
}

void TPropDialog::MapEditBtnClick() {
  QCoreApplication::processEvents();
  setResult(QDialog::Accepted);
  // With a map owner and a declared task, accept runs done and so Apply, which writes FTask back
  // before route editing starts on the flight's task.
  if (auto* map = qobject_cast<TMapForm*>(FOwner))
    if (TDeclaredTask* declared = Declared(FFlight)) {
      accept();
      map->StartRouteEdit(&declared->Task(), false, false);
      return;
    }
  // Otherwise the dialog only closes as accepted.
  accept();
}

void TPropDialog::ToggleSourceEditing() {
  FSource->setReadOnly(!FSource->isReadOnly());
  // The title shows "[Edit]" while the log is editable.
  FGroupSource->setTitle(FSource->isReadOnly() ? Tr("Source")
                                             : Tr("Source") + QStringLiteral(" - [") + Tr("Edit") + u']');
}

// --- Pages

void TPropDialog::PageLeft(QWidget* page) {
  // Stores the frame's edits into FTask. From the start frame, the starts and only the MultiStart
  // flag are copied.
  if (page == FFrmOzSet) {
    FFrmOzSet->SaveTask();
  } else if (page == FMiscFrame) {
    FMiscFrame->SaveTask();
  } else if (page == FFrmStarts) {
    FTask->Starts.Assign(FFrmStarts->Starts());
    FTask->Setting.MultiStart = FFrmStarts->Setting().MultiStart;
  }
}

void TPropDialog::PageShown(QWidget* page) {
  // Reloads the frame from FTask, so edits made on another tab show. The zone frame keeps its
  // current point.
  if (page == FRouteEdit->parentWidget()) {
    FRouteEdit->SetTask(FTask.get(), false);
    FRouteEdit->RefreshGrid();
  } else if (page == FFrmOzSet) {
    FFrmOzSet->LoadTask(FTask.get(), FFrmOzSet->PointIndex());
  } else if (page == FMiscFrame) {
    FMiscFrame->LoadTask(FTask.get());
  }
}

// --- Photos

void TPropDialog::FillPhotoList() {
  // One item per photo, in FWorking order. Photos whose thumbnail is not ready yet get no icon.
  FFilesList->clear();
  QMutexLocker lock(&FWorking->Lock());
  for (const TFlightPicPtr& p : FWorking->Items()) {
    auto* item = new QListWidgetItem(QFileInfo(p->FileName.section(u';', 0, 0)).fileName(), FFilesList);
    const QImage thumb = p->GetThumbnail();
    if (!thumb.isNull()) item->setIcon(QIcon(QPixmap::fromImage(thumb)));
  }
}

void TPropDialog::RefreshPhotoThumbs() {
  QMutexLocker lock(&FWorking->Lock());
  const auto& items = FWorking->Items();
  // Both bounds are checked because the list and the photo vector may differ in length.
  for (int i = 0; i < FFilesList->count() && i < static_cast<int>(items.size()); ++i) {
    const QImage thumb = items[static_cast<size_t>(i)]->GetThumbnail();
    FFilesList->item(i)->setIcon(thumb.isNull() ? QIcon() : QIcon(QPixmap::fromImage(thumb)));
  }
}

void TPropDialog::ShowProgress(const QString& text, int percent) {
  FLabelExif->setText(text);
  const QSize size = FProgressImage->size();
  // Drawn at twice the label size and scaled down smoothly.
  QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
  image.fill(palette().color(QPalette::Button));
  if (percent > 0) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const int side = std::min(image.width(), image.height());
    const QRectF outer((image.width() - side) / 2.0, (image.height() - side) / 2.0, side, side);
    p.setBrush(QColor(192, 192, 192));
    // Qt angles are in sixteenths of a degree. The pie starts at twelve o'clock and a negative
    // span runs clockwise; for example, 25 percent sweeps -1440, a quarter turn.
    p.drawPie(outer, 90 * 16, -percent * 360 * 16 / 100);
    p.setBrush(palette().color(QPalette::Button));
    const double inner = side / 3.0;
    // A circle a third of the side across cuts out the middle, leaving a ring.
    p.drawEllipse(outer.center(), inner / 2, inner / 2);
  }
  FProgressImage->setPixmap(QPixmap::fromImage(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
  // Lets the label and ring repaint during the loading loop while user input stays queued.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TPropDialog::AddPhotoFiles(const QStringList& files) {
  // Thumbnail work stops while photos are added and restarts once they are sorted.
  FWorking->StopThumbnails();
  FWorking->Question.AskAboutPhotos = true;
  FWorking->Question.AddPhotosAnyway = false;
  try {
    int n = 0;
    for (const QString& file : files) {
      ++n;
      // Entries that are not files are skipped but still counted, so the percentage reaches 100;
      // with 4 files it reads 25, 50, 75, 100.
      if (!QFileInfo(file).isFile()) continue;
      FWorking->Add(file, true, false);
      // The folder of the last added file becomes the start folder of the next picker.
      FSettings.PicsFolder = QFileInfo(file).absolutePath();
      ShowProgress(Tr("Loading Picture:\r\n%1\r\nProgress: %2 / %3\r\n%4 percent done ...")
                       .arg(QFileInfo(file).fileName())
                       .arg(n)
                       .arg(files.size())
                       .arg(n * 100 / std::max<qsizetype>(files.size(), 1)),
                   n * 100 / int(std::max<qsizetype>(files.size(), 1)));
    }
  } catch (const std::exception&) {
    // The clean-up below still runs.
  }
  FWorking->Question.AskAboutPhotos = false;
  // Photos are ordered by fix and placed. Unlike the folder path, photos outside the flight are
  // kept.
  FWorking->SortByFix();
  FWorking->PlacePictures();
  FWorking->StartThumbnails();
  // Empty text and 0 percent clear the label and the ring.
  ShowProgress(QString(), 0);
  FillPhotoList();
}

void TPropDialog::AddPhotoFolder(const QString& folder) {
  FWorking->StopThumbnails();
  // Every file by name, including hidden and system files. Non-image files are filtered out in the
  // loop.
  const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  try {
    for (int n = 0; n < entries.size(); ++n) {
      const QString path = QDir(folder).filePath(entries[n]);
      if (IsImageFile(path) && QFileInfo(path).isFile()) FWorking->Add(path, true, false);
      // The label names the next entry and repeats the last one at the end. With 3 entries, after
      // n = 0 it shows entry 2 of 3 at 33 percent.
      const QString next = n + 1 < entries.size() ? entries[n + 1] : entries[n];
      ShowProgress(Tr("Loading Picture:\r\n%1\r\nProgress: %2 / %3\r\n%4 percent done ...")
                       .arg(next)
                       .arg(std::min<qsizetype>(n + 2, entries.size()))
                       .arg(entries.size())
                       .arg((n + 1) * 100 / entries.size()),
                   int((n + 1) * 100 / entries.size()));
    }
  } catch (const std::exception&) {
    // the pictures added so far stay; the clean-up below still runs
  }
  // Photos of a folder that lie outside the flight are not wanted.
  FWorking->RemoveUnplaced();
  FWorking->SortByFix();
  FWorking->StartThumbnails();
  ShowProgress(QString(), 0);
  FillPhotoList();
}

void TPropDialog::ButtonAddClick() {
  const QStringList files =
      Hooks().AskPhotoFiles ? Hooks().AskPhotoFiles(this, FSettings.PicsFolder)
                            : QFileDialog::getOpenFileNames(this, Tr("Add Photos"), FSettings.PicsFolder,
                                                            Tr("Images") + QStringLiteral(" (*.bmp *.jpg *.jpeg *.png)"));
  if (!files.isEmpty()) AddPhotoFiles(files);
}

void TPropDialog::SpdButtonAddFolderClick() {
  const QString folder =
      Hooks().AskPhotoFolder
          ? Hooks().AskPhotoFolder(this, FSettings.PicsFolder)
          : QFileDialog::getExistingDirectory(this, Tr("Please select a folder with pictures from this flight:"),
                                              FSettings.PicsFolder);
  if (!folder.isEmpty()) AddPhotoFolder(folder);
}

void TPropDialog::ButtonRemoveClick() {
  FWorking->StopThumbnails();
  int last = -1;
  {
    QMutexLocker lock(&FWorking->Lock());
    // Walking from the end keeps the indices of lower rows valid, so list rows and FWorking
    // indices stay aligned.
    for (int i = FFilesList->count() - 1; i >= 0; --i) {
      if (!FFilesList->item(i)->isSelected()) continue;
      delete FFilesList->takeItem(i);
      // The photo moves to FRemoved, which keeps it until the dialog closes.
      FRemoved->Append(FWorking->Take(i));
      last = i;
    }
  }
  // last is the lowest removed row. The photo that now sits there gets selected; for example,
  // removing rows 2 and 3 of 5 selects the former row 4. Removing the tail selects nothing.
  if (last >= 0 && last < FFilesList->count()) {
    FFilesList->setCurrentRow(last);
    FFilesList->item(last)->setSelected(true);
  }
  FWorking->StartThumbnails();
}

void TPropDialog::FilesListChange() {
  const int row = FFilesList->currentRow();
  // A row without a photo leaves the EXIF label unchanged.
  const TFlightPicPtr pic = FWorking->At(row);
  if (!pic) return;
  FLabelExif->setText(PhotoExifText(FlightPicPath(pic->FileName.section(u';', 0, 0))));
}

void TPropDialog::CheckAdvancedClick() {
  const bool on = FCheckAdvanced->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{FGroupCalibration, FEditCameraOffset, FLabelCameraOffset,
                                                    FComboBinding, FLabelBinding})
    w->setEnabled(on);
}

void TPropDialog::EditCameraOffsetChange() { FLabelCameraOffset->setText(CameraOffsetText(FEditCameraOffset->text())); }

// --- Keys and leaving fields

bool TPropDialog::eventFilter(QObject* watched, QEvent* e) {
  // Leaving a field commits it: elevation and QNH update each other, and the pilot fields refresh
  // FPilotRec.
  if (e->type() == QEvent::FocusOut) {
    if (watched == FComboAlt || watched == FComboAlt->lineEdit()) {
      ComboAltExit();
    } else if (watched == FEditQnh) {
      EditQnhExit();
    } else if (watched == FEditPilot || watched == FEditGlider || watched == FEditReg || watched == FEditID ||
               watched == FComboClass) {
      CheckPilot();
    }
  } else if (e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    // Ctrl+F9 in the source toggles editing. The key is consumed so the editor does not receive
    // it.
    if (watched == FSource && key->key() == Qt::Key_F9 && (key->modifiers() & Qt::ControlModifier)) {
      ToggleSourceEditing();
      return true;
    }
    // In the photo list, Insert adds, Delete removes and Ctrl+A selects all. Each key is consumed.
    if (watched == FFilesList) {
      if (key->key() == Qt::Key_Insert) {
        ButtonAddClick();
        return true;
      }
      if (key->key() == Qt::Key_Delete) {
        ButtonRemoveClick();
        return true;
      }
      if (key->key() == Qt::Key_A && (key->modifiers() & Qt::ControlModifier)) {
        FFilesList->selectAll();
        return true;
      }
    }
  }
  // Other events take the default path.
  return QDialog::eventFilter(watched, e);
}

// --- Closing

void TPropDialog::done(int result) {
  // Every close passes here, including Escape and the accept from MapEditBtnClick. Only an
  // accepted result is applied.
  if (result == QDialog::Accepted) {
    Apply();
  } else {
    // Photos removed in this opening go back to nobody but the flight.
    FRemoved->Clear();
  }
  QDialog::done(result);
}

void TPropDialog::Post(int message, intptr_t wParam, intptr_t lParam) {
  // Sent as a posted main message, so it is handled after Apply returns.
  if (FTarget) PostMainMessage(FTarget, static_cast<TMainMessage>(message), wParam, lParam);
}

void TPropDialog::Apply() {
  TFlight& f = FFlight;
  // The focused field is left first, so an unreadable text is replaced as on
  // leaving it; texts left unreadable otherwise are replaced the same way,
  // so OK works on readable values only.
  QWidget* focus = QApplication::focusWidget();
  if (focus == FComboAlt || focus == FComboAlt->lineEdit()) ComboAltExit();
  if (focus == FEditQnh) EditQnhExit();
  double qnh = 0;
  if (!ReadQnh(FEditQnh->text(), qnh)) EditQnhExit();
  try {
    GetChosenElevation();
  } catch (const std::exception&) {
    ComboAltExit();
  }

  // 1. An edited log replaces everything else.
  if (FSource->document()->isModified()) {
    f.Lines().clear();
    const QStringList lines = FSource->toPlainText().split(u'\n');
    for (const QString& l : lines) f.Lines().append(l);
    try {
      f.ParseIgc(TFlightFlags::fromInt(0xFF));
    } catch (const EAppError& e) {
      QMessageBox::warning(this, windowTitle(), e.Message());
    }
    // Posted also after a parse error, once the error has been shown.
    Post(UM_FLIGHTCHANGED, reinterpret_cast<intptr_t>(&f));
    // Removed photos are let go here, because this path returns before the photo step.
    FRemoved->Clear();
    return;
  }
  bool changed = false;
  // 2. Port.
  TFlightViewProps& props = FlightViewProps(f);
  props.NmeaPort = FEditNmeaPort->text();
  // The port text is always stored, even when unchanged.
  props.HasNmeaPort = true;
  // 3. Soaring window.
  int begin = f.GetSoaringBegin(), end = f.GetSoaringEnd();
  const auto soaring = [&](QLineEdit* edit, int& index) {
    // Only a time the user changed moves the window.
    if (edit->text() == edit->property("shown").toString()) return;
    // An unreadable time (-1), or a time with no matching fix, leaves the index as it is.
    const int t = StrToTimeSecDef(edit->text(), -1);
    if (t < 0) return;
    const int fix = f.FindFixByTime(t);
    if (fix >= 0 && fix != index) {
      index = fix;
      changed = true;
    }
  };
  const int oldBegin = begin, oldEnd = end;
  soaring(FEditSoarBegin, begin);
  soaring(FEditSoarEnd, end);
  // A moved window is set and optimisation results are discarded. changed then triggers the
  // recalculation below.
  if (begin != oldBegin || end != oldEnd) {
    f.SetSoaringWindow(begin, end);
    f.Results().DiscardOptimisation();
  }
  // 4. Pure glider.
  if (FCheckPureGlider->isChecked() != f.Header().PureGlider) {
    // Toggling pure glider resets the soaring window to -1, -1, overriding a move made just above.
    f.SetSoaringWindow(-1, -1);
    f.Header().PureGlider = FCheckPureGlider->isChecked();
    f.Results().DiscardOptimisation();
    changed = true;
  }
  // 5. 3D symbol.
  if (FComboGlider->currentIndex() != FShownSymbol || FEditSymFile->text() != FShownSymFile) {
    // Posted, so the refresh runs after the props below are set.
    Post(UM_REFRESHFLIGHTS, reinterpret_cast<intptr_t>(&f), 64);
    // Only changed parts are stored. For example, an untouched default file shown by Fill leaves
    // the flight's SymbolFile3D empty, and Symbol3D 6 stays 6.
    if (FComboGlider->currentIndex() != FShownSymbol) props.Symbol3D = FComboGlider->currentIndex();
    if (FEditSymFile->text() != FShownSymFile) props.SymbolFile3D = FEditSymFile->text();
  }
  // 6. Polar.
  if (!TPolar::SamePolar(*FPolar, f.Polar())) {
    f.Polar().Assign(*FPolar);
    changed = true;
  }
  // 7. Elevation and QNH.
  if (FComboAlt->currentText() != FShownAltText || FEditQnh->text() != FShownQnhText) {
    // A preset uses its stored metres. Typed text is parsed, falling back to the take-off altitude
    // when unreadable.
    const double elevation =
        FAltItem >= 0 ? FComboAlt->itemData(FAltItem).toLongLong() / 1000.0
                      : StrToDistanceDef(FromDisplayNumber(FComboAlt->currentText()), AltFactor(), FTakeOffAlt);
    f.SetAltitudeOffset(float(elevation));
    ReadQnh(FEditQnh->text(), qnh);
    f.ApplyQnh(elevation, qnh);
    changed = true;
  }
  // 8. UTC offset.
  const int zone = static_cast<int>(std::lround(FSpinTimeOffset->value() * 3600));
  if (zone != f.TimeZone()) {
    f.SetTimeZone(zone);
    changed = true;
  }
  // 9. Recalculation and evaluation.
  TDeclaredTask* declared = Declared(f);
  if (changed) {
    // One recalculation covers all the changes, and the declared task is then evaluated again on
    // the new data.
    f.Recalculate(TFlightFlags::fromInt(253));
    if (declared) declared->Task().EvaluateFlight(&f, true, declared->Context());
    Post(UM_FLIGHTCHANGED, reinterpret_cast<intptr_t>(&f));
  }
  // 10.-11. The task.
  PageLeft(FPageControl->currentWidget());
  // Only a task that differs from the declared one is copied back and evaluated.
  if (declared && !FTask->IsEqual(&declared->Task(), true, true)) {
    declared->Task().Assign(FTask.get(), TTaskContext::Current());
    declared->Task().EvaluateFlight(&f, true, declared->Context());
    Post(UM_REFRESHMAPS);
  }
  // 12. Pilot and glider.
  f.Header().Pilot = FEditPilot->text();
  f.Header().GliderType = FEditGlider->text();
  f.Header().GliderId = FEditReg->text();
  f.Header().CompetitionId = FEditID->text();
  f.Header().CompetitionClass = FComboClass->currentText();
  // 13. Photos: the same objects go back to the flight.
  if (auto* pics = dynamic_cast<TFlightPics*>(&f.Photos())) {
    pics->StopThumbnails();
    // The flight's list takes the working photos. The old selection is kept in PrevSelected and
    // the selection resets to 0.
    pics->Assign(FWorking->Snapshot());
    pics->PrevSelected = pics->Selected;
    pics->Selected = 0;
    // A negative combo index is stored as 0.
    FSettings.PhotoBinding = static_cast<uint8_t>(std::max(FComboBinding->currentIndex(), 0));
    // The flight's settings are copied and replaced only when the binding differs.
    if (f.Settings().PhotoBinding != FSettings.PhotoBinding) {
      TFlightSettings s = f.Settings();
      s.PhotoBinding = FSettings.PhotoBinding;
      f.SetSettings(s);
    }
    bool ok = false;
    const int offset = FEditCameraOffset->text().trimmed().toInt(&ok);
    // An offset that does not parse leaves the flight's offset as it was.
    if (ok) pics->SetTimeOffset(offset);
    if (Hooks().PhotosChanged) Hooks().PhotosChanged();
    pics->StartThumbnails();
    Post(UM_REFRESHMAPS);
    Post(UM_PHOTOSCHANGED, 1);
  }
}
