/*
 * Builds four small dialogs for waypoints and tasks. The home dialog keeps the chosen waypoint and
 * a preview extent in metres. PreviewNumbers turns these into a transform centred on that
 * waypoint, and the active map window draws the preview with it. OK hands the choice to the
 * waypoint container and the settings. The wizard shows countries and styles as checkable items
 * and pre-ticks countries from the locale through LanguageNumbers and CountryPreset. Its getters
 * read back bounds, country codes and style bits. The two task dialogs wrap a route list frame:
 * one ends with a Yes or Yes-to-all result, the other hands out the focused task.
 */
#include "mapviews/wp_small_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/distance.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "mapviews/list_frames.h"
#include "mapviews/map_form.h"
#include "mapviews/point_edit_dlg.h"
#include "planning/planning_settings.h"
#include "planning/route.h"
#include "planning/waypoint.h"
#include "planning/wp_container.h"
#include "widgets/paint_picture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kScaleFactor = 250817914.16689513;  // ppi to the 1:n denominator per pixel/rad

// The wizard's country codes, in list order.
const char* const kWizardCountryCodes[] = {
    "AC", "AD", "AE", "AF", "AL", "AM", "AO", "AQ", "AR", "AS", "AT", "AU", "AZ", "BA", "BB", "BD",
    "BE", "BF", "BG", "BH", "BO", "BR", "BS", "BT", "BW", "BY", "BZ", "CA", "CF", "CH", "CI", "CK",
    "CL", "CM", "CN", "CO", "CR", "CU", "CY", "CZ", "DE", "DK", "DM", "DO", "DZ", "EC", "EE", "EG",
    "EH", "ER", "ES", "ET", "FI", "FJ", "FK", "FO", "FR", "GA", "GD", "GE", "GF", "GG", "GH", "GI",
    "GL", "GM", "GN", "GP", "GQ", "GR", "GT", "GU", "GW", "GY", "HK", "HN", "HR", "HT", "HU", "ID",
    "IE", "IL", "IM", "IN", "IQ", "IR", "IS", "IT", "JM", "JO", "JP", "KE", "KG", "KH", "KI", "KM",
    "KP", "KR", "KW", "KZ", "LB", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD",
    "ME", "MG", "MK", "ML", "MM", "MN", "MQ", "MR", "MT", "MU", "MV", "MW", "MX", "MY", "MZ", "NA",
    "NC", "NE", "NF", "NG", "NI", "NL", "NO", "NP", "NZ", "OM", "PA", "PE", "PG", "PH", "PK", "PL",
    "PR", "PT", "PW", "PY", "QA", "RO", "RS", "RU", "RW", "SA", "SC", "SD", "SE", "SG", "SI", "SK",
    "SL", "SM", "SN", "SO", "SR", "SV", "SY", "SZ", "TD", "TG", "TH", "TJ", "TM", "TN", "TO", "TP",
    "TR", "TT", "TW", "TZ", "UA", "UG", "UK", "US", "UY", "UZ", "VE", "VN", "WS", "YE", "ZA", "ZM",
    "ZW",
};

// Finds the entry whose first two characters are the code and returns the text from index 3, past
// the code and its separator. ME and RS get fixed names only when no entry carries them. Any other
// unknown code gives an empty name, so its list item is just "XX ".
QString CountryName(const QString& code) {
  for (const QString& e : WpCountryEntries())
    if (e.left(2) == code) return e.mid(3);
  if (code == u"ME") return QStringLiteral("Montenegro");
  if (code == u"RS") return QStringLiteral("Serbia");
  return {};
}

}  // namespace

// --- Home

TWpHomeDialog::TWpHomeDialog(TWpContainer& wps, TSettingValues& settings, std::function<TMapForm*()> activeMap,
                             QWidget* parent)
    : QDialog(parent), FWps(wps), FSettings(settings), FActiveMap(std::move(activeMap)), FExtent(settings.ZoomFactor) {
  setWindowTitle(tr("Home"));
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(tr("&Home waypoint:"), this));
  FWpHomeBox = new QComboBox(this);
  FWpHomeBox->setObjectName(QStringLiteral("WpHomeBox"));
  FWpHomeBox->setEditable(true);
  FWpHomeBox->setInsertPolicy(QComboBox::NoInsert);
  row->addWidget(FWpHomeBox, 1);
  auto* zoomIn = new QPushButton(QStringLiteral("+"), this);
  zoomIn->setToolTip(tr("Zoom In"));
  auto* zoomOut = new QPushButton(QStringLiteral("-"), this);
  zoomOut->setToolTip(tr("Zoom Out"));
  row->addWidget(zoomIn);
  row->addWidget(zoomOut);
  top->addLayout(row);
  FHomePb = new TPaintPic(this);
  FHomePb->setObjectName(QStringLiteral("HomePb"));
  FHomePb->setMinimumSize(300, 220);
  FHomePb->OnPaint = [this](TPaintPic* pic) { HomePbPaint(pic); };
  top->addWidget(FHomePb, 1);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  top->addWidget(box);

  // The box starts on the waypoint named as home in the planning settings. When none is found,
  // index −1 leaves the box blank.
  FChosen = FWps.FindByName(PlanningSettings().WpHomeName);
  for (int i = 0; i < FWps.Count(); ++i) FWpHomeBox->addItem(FWps.GetWp(i)->Name);
  FWpHomeBox->setCurrentIndex(FChosen ? FWpHomeBox->findText(FChosen->Name, Qt::MatchExactly) : -1);
  // The box is editable, so currentTextChanged fires on every keystroke. FLastIndex lets
  // WpHomeBoxChange redraw the preview only when the matched item really changes.
  FLastIndex = FWpHomeBox->currentIndex();
  connect(FWpHomeBox, &QComboBox::currentTextChanged, this, [this] { WpHomeBoxChange(); });
  connect(zoomIn, &QPushButton::clicked, this, &TWpHomeDialog::ZoomInBtnClick);
  connect(zoomOut, &QPushButton::clicked, this, &TWpHomeDialog::ZoomOutBtnClick);
  connect(box, &QDialogButtonBox::accepted, this, &TWpHomeDialog::OkBtnClick);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TWpHomeDialog::WpHomeBoxChange() {
  FChosen = FWps.FindByName(FWpHomeBox->currentText());
  if (FWpHomeBox->currentIndex() != FLastIndex) FHomePb->Renew();
  FLastIndex = FWpHomeBox->currentIndex();
}

// FExtent metres fill the preview's height: FExtent / EarthRadiusM radians of latitude span h
// pixels, and Ky is negative because screen y grows downwards. Ny puts the chosen latitude at h/2
// and Nx the longitude at w/2. Kx is shrunk by cos(lat) so east–west distances keep the same
// pixels per metre. Without a chosen waypoint or with a non-positive extent, the default numbers
// are returned, and HomePbPaint skips them through Valid.
TMapTransformNumbers TWpHomeDialog::PreviewNumbers(QSize size) const {
  TMapTransformNumbers n;
  if (!FChosen || FExtent <= 0) return n;
  const double h = size.height(), w = size.width();
  n.Ky = -h * EarthRadiusM / FExtent;
  n.Ny = h / 2 - n.Ky * FChosen->Lat;
  n.Kx = -std::cos(FChosen->Lat) * n.Ky;
  n.Nx = w / 2 - n.Kx * FChosen->Lon;
  return n;
}

void TWpHomeDialog::HomePbPaint(TPaintPic* pic) {
  QPainter& canvas = *pic->Canvas();
  const QRect rect(QPoint(0, 0), pic->size());
  // The window colour is painted first, so the preview stays blank when there is no map window or
  // no valid transform.
  canvas.fillRect(rect, palette().color(QPalette::Window));
  TMapForm* map = FActiveMap ? FActiveMap() : nullptr;
  const TMapTransformNumbers view = PreviewNumbers(rect.size());
  if (!map || !view.Valid()) return;
  // Without a screen the logical resolution falls back to 96. The scale passed on depends on it
  // and on |Ky|, so zooming the preview changes the map's level of detail.
  const int ppi = pic->screen() ? static_cast<int>(pic->screen()->logicalDotsPerInch()) : 96;
  // The window draws with this preview's own transform; its own view stays.
  map->DoDraw(canvas, rect, 1, static_cast<int>(std::lround(ppi * kScaleFactor / std::fabs(view.Ky))),
              FSettings.DrawRouteV3, view);
}

void TWpHomeDialog::ZoomInBtnClick() {
  // 0.8 and 1.25 undo each other, so one zoom in and one zoom out return the same extent. The
  // extent is also written to ZoomFactor, which seeds FExtent the next time the dialog opens.
  FExtent *= 0.8;
  FSettings.ZoomFactor = FExtent;
  FHomePb->Renew();
}

void TWpHomeDialog::ZoomOutBtnClick() {
  FExtent *= 1.25;
  FSettings.ZoomFactor = FExtent;
  FHomePb->Renew();
}

void TWpHomeDialog::RenewSmallMap() { FHomePb->Renew(); }

void TWpHomeDialog::OkBtnClick() {
  // The box is looked up again because its typed text may differ from the last item. Text that
  // names no waypoint leaves FChosen null, and the home is then cleared.
  FChosen = FWps.FindByName(FWpHomeBox->currentText());
  // Nothing is written and OnHomeChanged is not called when the choice equals the current home.
  // Either way the dialog is accepted.
  if (FChosen != FWps.Home()) {
    FWps.SetHome(FChosen);
    if (!FChosen) PlanningSettings().WpHomeName.clear();
    // The settings copy is taken from the planning settings after SetHome, so both hold the same
    // name.
    FSettings.WpHomeName = PlanningSettings().WpHomeName;
    if (OnHomeChanged) OnHomeChanged(FChosen);
  }
  accept();
}

// --- Wizard

std::pair<int, int> TWpWizard::LanguageNumbers(const QLocale& locale) {
  struct TLang {
    QLocale::Language Language;
    int Number;
  };
  static const TLang kLanguages[] = {
      {QLocale::Czech, 5},      {QLocale::Danish, 6},     {QLocale::German, 7},     {QLocale::Greek, 8},
      {QLocale::English, 9},    {QLocale::Spanish, 10},   {QLocale::Finnish, 11},   {QLocale::French, 12},
      {QLocale::Hungarian, 14}, {QLocale::Italian, 16},   {QLocale::Japanese, 17},  {QLocale::Dutch, 19},
      {QLocale::NorwegianBokmal, 20}, {QLocale::NorwegianNynorsk, 20}, {QLocale::Polish, 21},
      {QLocale::Portuguese, 22}, {QLocale::Croatian, 26}, {QLocale::Slovak, 27},    {QLocale::Swedish, 29},
      {QLocale::Turkish, 31},   {QLocale::Slovenian, 36}, {QLocale::Estonian, 37},  {QLocale::Latvian, 38},
      {QLocale::Lithuanian, 39}};
  // A language missing from the table gives 0, which CountryPreset answers with an empty preset.
  // Both Norwegian variants share 20.
  int language = 0;
  for (const TLang& l : kLanguages)
    if (l.Language == locale.language()) language = l.Number;
  // Only 7, 12 and 16 have territory variants. Every other language, and any unlisted territory,
  // stays at sub 1.
  int sub = 1;
  const QLocale::Territory t = locale.territory();
  if (language == 7) {
    sub = t == QLocale::Switzerland ? 2 : t == QLocale::Austria ? 3 : t == QLocale::Luxembourg ? 4
        : t == QLocale::Liechtenstein ? 5 : 1;
  } else if (language == 12) {
    sub = t == QLocale::Belgium ? 2 : t == QLocale::Canada ? 3 : t == QLocale::Switzerland ? 4
        : t == QLocale::Luxembourg ? 5 : 1;
  } else if (language == 16) {
    sub = t == QLocale::Switzerland ? 2 : 1;
  }
  return {language, sub};
}

QString TWpWizard::CountryPreset(int language, int sub) {
  switch (language) {
    case 5: return QStringLiteral("CZ,AT,DE,PL,SK");
    case 6: return QStringLiteral("DK,DE");
    case 7: {
      static const char* const kGerman[] = {"DE,CH,FR,LU,BE,NL,PL,CZ,AT", "CH,IT,FR,DE,AT,LI",
                                            "AT,SI,IT,CH,LI,DE,CZ,SK,HU", "LU,FR,BE,DE,NL", "LI,CH,DE,AT,IT"};
      // sub picks a row 1..5. Any other value gives an empty preset, and so does a language
      // without a case here, such as 9.
      return sub >= 1 && sub <= 5 ? QLatin1String(kGerman[sub - 1]) : QString();
    }
    case 8: return QStringLiteral("GR,AL,MK,BG,TR");
    case 10: return QStringLiteral("ES,MA,PT,FR,AD");
    case 11: return QStringLiteral("FI");
    case 12: {
      static const char* const kFrench[] = {"FR,AD,BE,DE,CH,IT,LU", "BE,FR,NL,DE,LU", "CA,US", "CH,IT,FR,DE,AT,LI",
                                            "LU,FR,BE,DE,NL"};
      return sub >= 1 && sub <= 5 ? QLatin1String(kFrench[sub - 1]) : QString();
    }
    case 14: return QStringLiteral("HU,HR,SI,AT,SK,RO,YU");
    case 16: return sub == 1 ? QStringLiteral("IT,FR,CH,AT,SI") : sub == 2 ? QStringLiteral("CH,IT,FR,DE,AT,LI") : QString();
    case 17: return QStringLiteral("JP");
    case 19: return QStringLiteral("NL,BE,DE");
    case 20: return QStringLiteral("NO,SE");
    case 21: return QStringLiteral("PL,DE,CZ,SK,RU,LT");
    case 22: return QStringLiteral("PT,ES");
    case 26: return QStringLiteral("HR,SI,AT,HU,YU,BA");
    case 27: return QStringLiteral("SK,HU,AT,CZ,PL");
    case 29: return QStringLiteral("SE,NO");
    case 31: return QStringLiteral("TR,GR");
    case 36: return QStringLiteral("SI,AT,IT,HU,HR");
    case 37: return QStringLiteral("EE,LV,RU");
    case 38: return QStringLiteral("LV,EE,RU,LT");
    case 39: return QStringLiteral("LT,RU,PL,LV");
    default: return {};
  }
}

TWpWizard::TWpWizard(TSettingValues& settings, bool import, const QLocale& locale, QWidget* parent)
    : QDialog(parent), FSettings(settings) {
  setWindowTitle(tr("Waypoint Wizard"));
  auto* top = new QGridLayout(this);
  FLabelTop = new QLabel(this);
  FLabelTop->setObjectName(QStringLiteral("LabelTop"));
  FLabelTop->setWordWrap(true);
  top->addWidget(FLabelTop, 0, 0, 1, 2);
  // Every list item is checkable by the user and starts unticked. Presets and the default styles
  // are ticked afterwards.
  const auto checkList = [this](QListWidget*& list, const QStringList& items) {
    list = new QListWidget(this);
    for (const QString& text : items) {
      auto* item = new QListWidgetItem(text, list);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  };
  QStringList countries;
  for (const char* code : kWizardCountryCodes)
    countries << QLatin1String(code) + QLatin1Char(' ') + CountryName(QLatin1String(code));
  checkList(FCheckCountry, countries);
  checkList(FCheckStyle, WpStyleTexts());
  FCheckCountry->setObjectName(QStringLiteral("CheckCountry"));
  FCheckStyle->setObjectName(QStringLiteral("CheckStyle"));
  // Styles 2 to 5 start ticked, so GetStyles gives 60 (bits 2..5) if the user changes nothing.
  for (const int style : {2, 3, 4, 5}) FCheckStyle->item(style)->setCheckState(Qt::Checked);
  auto* countryBox = new QVBoxLayout;
  countryBox->addWidget(FCheckCountry);
  auto* countryButtons = new QHBoxLayout;
  auto* all = new QPushButton(tr("&Select All"), this);
  auto* none = new QPushButton(tr("&Unselect All"), this);
  countryButtons->addWidget(all);
  countryButtons->addWidget(none);
  countryBox->addLayout(countryButtons);
  top->addLayout(countryBox, 1, 0);
  auto* styleBox = new QVBoxLayout;
  styleBox->addWidget(FCheckStyle);
  auto* styleButtons = new QHBoxLayout;
  auto* allStyles = new QPushButton(tr("Select &All"), this);
  auto* noStyles = new QPushButton(tr("U&nselect All"), this);
  styleButtons->addWidget(allStyles);
  styleButtons->addWidget(noStyles);
  styleBox->addLayout(styleButtons);
  auto* bounds = new QFormLayout;
  const auto edit = [this, bounds](QLineEdit*& e, const char* name, const QString& caption, const QString& text) {
    e = new QLineEdit(text, this);
    e->setObjectName(QString::fromLatin1(name));
    bounds->addRow(caption, e);
  };
  // The edits start at the whole world, ±π longitude and ±π/2 latitude, written in display form.
  // These are also the fallbacks GetBounds uses.
  edit(FLeftEdit, "LeftEdit", tr("Min.Longitude:"), ToDisplayNumber(LonToStr(-kPi)));
  edit(FRightEdit, "RightEdit", tr("Max.Longitude:"), ToDisplayNumber(LonToStr(kPi)));
  edit(FTopEdit, "TopEdit", tr("Max.Latitude:"), ToDisplayNumber(LatToStr(kPi / 2)));
  edit(FBottomEdit, "BottomEdit", tr("Min.Latitude:"), ToDisplayNumber(LatToStr(-kPi / 2)));
  styleBox->addLayout(bounds);
  top->addLayout(styleBox, 1, 1);
  FCheckDontShow = new QCheckBox(tr("Dont't show this dialog again"), this);
  FCheckDontShow->setObjectName(QStringLiteral("CheckDontShow"));
  top->addWidget(FCheckDontShow, 2, 0);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  box->addButton(tr("Import"), QDialogButtonBox::AcceptRole);
  top->addWidget(box, 2, 1);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(all, &QPushButton::clicked, this, [this] { SelectCountries(true); });
  connect(none, &QPushButton::clicked, this, [this] { SelectCountries(false); });
  connect(allStyles, &QPushButton::clicked, this, [this] { SelectStyles(true); });
  connect(noStyles, &QPushButton::clicked, this, [this] { SelectStyles(false); });

  // In import mode there is no preset and no "don't show" choice. Otherwise the locale's preset
  // countries are ticked.
  if (import) {
    FCheckDontShow->hide();
    FLabelTop->setText(tr("Select appropriate import options below. "));
  } else {
    FLabelTop->setText(tr("Waypoint database is empty. If you wish you can import") + QLatin1Char('\n') +
                      tr(" waypoints from Volantis waypoint database. ") +
                      tr("Select appropriate import options below. "));
    const auto [language, sub] = LanguageNumbers(locale);
    // SkipEmptyParts makes an empty preset tick nothing. A code in the preset that has no item in
    // the list is ignored.
    const QStringList preset = CountryPreset(language, sub).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < FCheckCountry->count(); ++i)
      if (preset.contains(FCheckCountry->item(i)->text().left(2))) FCheckCountry->item(i)->setCheckState(Qt::Checked);
  }
}

// The setting is written on every close, accepted or not. In import mode the hidden box stays
// unticked, so closing sets WpWizEnable to true.
TWpWizard::~TWpWizard() { FSettings.WpWizEnable = !FCheckDontShow->isChecked(); }

void TWpWizard::SelectCountries(bool on) {
  for (int i = 0; i < FCheckCountry->count(); ++i) FCheckCountry->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TWpWizard::SelectStyles(bool on) {
  for (int i = 0; i < FCheckStyle->count(); ++i) FCheckStyle->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TWpWizard::GetBounds(double& west, double& east, double& north, double& south) const {
  // Each edge is read on its own. An unreadable edge takes its whole-world value while the others
  // keep what was typed.
  west = StrToLongitudeDef(FromDisplayNumber(FLeftEdit->text()), -kPi);
  east = StrToLongitudeDef(FromDisplayNumber(FRightEdit->text()), kPi);
  north = StrToLatitudeDef(FromDisplayNumber(FTopEdit->text()), kPi / 2);
  south = StrToLatitudeDef(FromDisplayNumber(FBottomEdit->text()), -kPi / 2);
}

QString TWpWizard::GetCountries() const {
  // Example: with AT and DE ticked the result is ",,AT,DE,", in list order, so every code is
  // enclosed by commas.
  QString text = QStringLiteral(",,");
  for (int i = 0; i < FCheckCountry->count(); ++i)
    if (FCheckCountry->item(i)->checkState() == Qt::Checked) text += FCheckCountry->item(i)->text().left(2) + QLatin1Char(',');
  return text;
}

uint32_t TWpWizard::GetStyles() const {
  uint32_t styles = 0;
  // Style items beyond 31 do not fit in the 32-bit mask and are left out.
  for (int i = 0; i < FCheckStyle->count() && i < 32; ++i)
    if (FCheckStyle->item(i)->checkState() == Qt::Checked) styles |= 1u << i;
  return styles;
}

// --- Assign task

TCopyTskDialog::TCopyTskDialog(TRteContainer* rtes, TSettingValues& settings, QWidget* parent)
    : QDialog(parent), FSettings(settings) {
  setWindowTitle(tr("Assign Task"));
  auto* top = new QVBoxLayout(this);
  FFrmRteList = new TFrameRteList(settings, this);
  FFrmRteList->setObjectName(QStringLiteral("FrmRteList"));
  FFrmRteList->SetContainer(rtes);
  top->addWidget(FFrmRteList, 1);
  FCheckCopyToAll = new QCheckBox(tr("Assign &task to all flights"), this);
  FCheckCopyToAll->setObjectName(QStringLiteral("CheckCopyToAll"));
  FCheckCopyToAll->setChecked(settings.AssignTaskAll);
  top->addWidget(FCheckCopyToAll);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  QPushButton* assign = box->addButton(tr("&Assign"), QDialogButtonBox::ActionRole);
  top->addWidget(box);
  connect(assign, &QPushButton::clicked, this, &TCopyTskDialog::AssignBtnClick);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // The choice is stored in the settings at once, so it is kept even when the dialog is cancelled.
  connect(FCheckCopyToAll, &QCheckBox::toggled, this, [this](bool on) { FSettings.AssignTaskAll = on; });
  connect(FFrmRteList->lv, &QTreeWidget::itemDoubleClicked, this, &TCopyTskDialog::AssignBtnClick);
  // Focusing and selecting the first row gives Assign a task to use without a click. An empty list
  // leaves no row chosen.
  if (FFrmRteList->lv->ItemCount() > 0) {
    FFrmRteList->lv->SetFocusedRow(0);
    FFrmRteList->lv->SelectRows([](int row) { return row == 0; });
  }
}

void TCopyTskDialog::AssignBtnClick() { done(FCheckCopyToAll->isChecked() ? mrYesToAll : mrYes); }

// --- Task chooser

TTaskSel::TTaskSel(TRteContainer* rtes, TSettingValues& settings, QWidget* parent) : QDialog(parent) {
  setWindowTitle(tr("Tasks"));
  setWindowFlag(Qt::Tool);
  auto* top = new QVBoxLayout(this);
  FFrmRtes = new TFrameRteList(settings, this);
  FFrmRtes->setObjectName(QStringLiteral("FrmRtes"));
  FFrmRtes->SetContainer(rtes);
  FFrmRtes->lv->setRootIsDecorated(false);
  top->addWidget(FFrmRtes);
  // Enter is OK and Escape Cancel (the dialog's own keys); a double click is OK.
  connect(FFrmRtes->lv, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
}

// The focused row is checked against the container's count, so a stale or missing focus returns
// false and leaves task untouched.
bool TTaskSel::GetSelectedTask(TTask* task, bool byCode) const {
  TRteContainer* rtes = FFrmRtes->Container();
  const int row = FFrmRtes->lv->FocusedRow();
  if (!rtes || !task || row < 0 || row >= rtes->Count()) return false;
  rtes->GetTask(row, task, byCode);
  return true;
}

int TCopyTskDialog::ChosenRow() const { return FFrmRteList->lv->FocusedRow(); }

void TCopyTskDialog::HideCopyToAll() {
  // Unticking before hiding makes AssignBtnClick end with plain Yes. The change also fires the
  // toggled handler, so a ticked AssignTaskAll setting becomes false.
  FCheckCopyToAll->setChecked(false);
  FCheckCopyToAll->hide();
}
