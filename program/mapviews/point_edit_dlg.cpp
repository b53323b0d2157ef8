#include "mapviews/point_edit_dlg.h"

#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QUrl>
#include <QWheelEvent>
#include <cmath>

#include "core/coordinates.h"
#include "core/display_numbers.h"
#include "core/input_mask.h"
#include "core/file_types.h"
#include "core/image_utils.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/text_utils.h"
#include "core/unit_settings.h"
#include "core/units.h"
#include "mapviews/waypoint_painter.h"
#include "planning/pics_dir.h"
#include "planning/waypoint.h"
#include "widgets/g_button.h"

namespace {

// A clipboard with a sheet on it, 16 pixels; the top-left colour is the
// see-through one of the graphic button.
QImage PasteGlyph() {
  QImage glyph(16, 16, QImage::Format_RGB32);
  glyph.fill(QColor(255, 0, 255));
  QPainter p(&glyph);
  p.setPen(QColor(90, 60, 20));
  p.setBrush(QColor(176, 126, 62));
  p.drawRect(2, 2, 10, 12);
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(5, 1, 4, 2);
  p.setPen(QColor(110, 110, 110));
  p.setBrush(Qt::white);
  p.drawRect(7, 6, 7, 9);
  for (int y = 8; y <= 13; y += 2) p.drawLine(9, y, 12, y);
  return glyph;
}

// The editor's country list: two-letter code, a blank, the English name.
const char* const kCountryEntries[] = {
    "-- Unknown", "AR Argentina", "AU Australia", "AT Austria",
    "BE Belgium", "BA Bosnia and Herzegovina", "BR Brazil", "BG Bulgaria",
    "CA Canada", "CL Chile", "CN China", "HR Croatia",
    "CZ Czech Republic", "DK Denmark", "EE Estonia", "FI Finland",
    "FR France", "DE Germany", "GR Greece", "HU Hungary",
    "IE Ireland", "IT Italy", "JP Japan", "LV Latvia",
    "LT Lithuania", "LU Luxembourg", "MK Macedonia", "MX Mexico",
    "MA Morocco", "NA Namibia", "NL Netherlands", "NZ New Zealand",
    "NO Norway", "PL Poland", "PT Portugal", "RO Romania",
    "RU Russian Federation", "SK Slovak Republic", "SI Slovenia", "ES Spain",
    "SE Sweden", "CH Switzerland", "TR Turkey", "UK United Kingdom",
    "US United States", "YU Yugoslavia", "AF Afghanistan", "AL Albania",
    "DZ Algeria", "AS American Samoa", "AD Andorra", "AO Angola",
    "AQ Antarctica", "AM Armenia", "AC Ascension Island", "AZ Azerbaijan",
    "BS Bahamas", "BH Bahrain", "BD Bangladesh", "BB Barbados",
    "BZ Belize", "BT Bhutan", "BY Bielarus", "BO Bolivia",
    "BW Botswana", "BF Burkina Faso", "KH Cambodia", "CM Cameroon",
    "CF Central African Republic", "TD Chad", "CO Colombia", "KM Comoros",
    "CK Cook Islands", "CR Costa Rica", "CI Cote d'Ivoire", "CU Cuba",
    "CY Cyprus", "DM Dominica", "DO Dominican Republic", "TP East Timor",
    "EC Ecuador", "EG Egypt", "SV El Salvador", "GQ Equatorial Guinea",
    "ER Eritrea", "ET Ethiopia", "FK Falkland Islands (Malvina)", "FO Faroe Islands",
    "FJ Fiji", "GF French Guiana", "GA Gabon", "GM Gambia",
    "GE Georgia", "GH Ghana", "GI Gibraltar", "GL Greenland",
    "GD Grenada", "GP Guadeloupe", "GU Guam", "GT Guatemala",
    "GG Guernsey", "GN Guinea", "GW Guinea-Bissau", "GY Guyana",
    "HT Haiti", "HN Honduras", "HK Hong Kong", "IS Iceland",
    "IN India", "ID Indonesia", "IR Iran", "IQ Iraq",
    "IM Isle of Man", "IL Israel", "JM Jamaica", "JO Jordan",
    "KZ Kazakhstan", "KE Kenya", "KI Kiribati", "KW Kuwait",
    "KG Kyrgyzstan", "LB Lebanon", "LS Lesotho", "LR Liberia",
    "LY Libya", "LI Liechtenstein", "MG Madagascar", "MW Malawi",
    "MY Malaysia", "MV Maldives", "ML Mali", "MT Malta",
    "MQ Martinique", "MR Mauritania", "MU Mauritius", "MD Moldova",
    "MC Monaco", "MN Mongolia", "MZ Mozambique", "MM Myanmar",
    "NP Nepal", "NC New Caledonia", "NI Nicaragua", "NE Niger",
    "NG Nigeria", "NF Norfolk Island", "KP North Korea", "OM Oman",
    "PK Pakistan", "PW Palau", "PA Panama", "PG Papua New Guinea",
    "PY Paraguay", "PE Peru", "PH Philippines", "PR Puerto Rico",
    "QA Qatar", "RW Rwanda", "SM San Marino", "SA Saudi Arabia",
    "SN Senegal", "SC Seychelles", "SL Sierra Leone", "SG Singapore",
    "SO Somalia", "ZA South Africa", "KR South Korea", "LK Sri Lanka",
    "SD Sudan", "SR Suriname", "SZ Swaziland", "SY Syria",
    "TW Taiwan", "TJ Tajikistan", "TZ Tanzania", "TH Thailand",
    "TG Togo", "TO Tonga", "TT Trinidad and Tobago", "TN Tunisia",
    "TM Turkmenistan", "UG Uganda", "UA Ukraine", "AE United Arab Emirates",
    "UY Uruguay", "UZ Uzbekistan", "VE Venezuela", "VN Vietnam",
    "EH Western Sahara", "WS Western Samoa", "YE Yemen", "ZM Zambia",
    "ZW Zimbabwe",
};

constexpr int kNdbFormat = 9;
constexpr int kDescLine = 16;
constexpr int kDescShown = 1040;
constexpr double kPi = 3.14159265358979323846;
int GLastCountry = -1;

QByteArray Md5(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Md5); }

// The same bytes as the file: size first, then the digest.
bool SameFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.size() != bytes.size() || !f.open(QIODevice::ReadOnly)) return false;
  return Md5(f.readAll()) == Md5(bytes);
}

QString AltText(double metres) {
  if (IsNoValue(metres)) return QStringLiteral("---");
  return ToDisplayNumber(FormatAltitude(QStringLiteral("%.0f"), true, false, static_cast<float>(metres)));
}

double ReadAlt(const QString& text, double def) {
  return StrToDistanceDef(FromDisplayNumber(text), UnitSettings().UnitVal.aa, def);
}

}  // namespace

const QStringList& WpCountryEntries() {
  static const QStringList entries = [] {
    QStringList l;
    for (const char* e : kCountryEntries) l << QString::fromUtf8(e);
    return l;
  }();
  return entries;
}

QStringList WpStyleTexts() {
  QStringList names;
  for (int style = 0; style < WpStyleCount; ++style) names << WpStyleName(style);
  return names;
}

QString PictureCellName(double lonRad, double latRad) {
  const int column = static_cast<int>(std::floor(latRad * 180 / kPi * 2));
  const int row = static_cast<int>(std::floor(lonRad * 180 / kPi));
  return QString::asprintf("%c%3.3d%c%3.3d", column < 0 ? 'S' : 'N', std::abs(column), row < 0 ? 'W' : 'E',
                           std::abs(row));
}

int TPointEditDlg::LastCountry() { return GLastCountry; }
void TPointEditDlg::SetLastCountry(int index) { GLastCountry = index; }

TPointEditDlg::TPointEditDlg(TWp& wp, const TSettingValues& settings, QWidget* parent)
    : TPointEditDlg(wp, settings, false, parent) {}

TPointEditDlg* TPointEditDlg::CreateMulti(TWp& common, const TSettingValues& settings, QWidget* parent) {
  return new TPointEditDlg(common, settings, true, parent);
}

TPointEditDlg::TPointEditDlg(TWp& wp, const TSettingValues& settings, bool multi, QWidget* parent)
    : QDialog(parent), FWp(wp), FSettings(settings), FMulti(multi) {
  setWindowTitle(tr("Waypoint Editor"));
  setObjectName(QStringLiteral("PointEditDlg"));
  auto* top = new QGridLayout(this);
  auto* fields = new QGridLayout;
  int row = 0;
  const auto add = [&](QWidget* w, const QString& caption, int column = 0) -> QLabel* {
    auto* label = new QLabel(caption, this);
    label->setBuddy(w);
    fields->addWidget(label, row, column);
    fields->addWidget(w, row, column + 1);
    return label;
  };
  const auto edit = [this](QLineEdit*& e, const char* name) {
    e = new QLineEdit(this);
    e->setObjectName(QLatin1String(name));
  };
  edit(FNameEdit, "NameEdit");
  edit(FCodeEdit, "CodeEdit");
  FCodeEdit->setMaxLength(8);
  edit(FElevEdit, "ElevEdit");
  edit(FLatEdit, "LatEdit");
  edit(FLonEdit, "LonEdit");
  edit(FLenEdit, "LenEdit");
  edit(FWidthEdit, "WidthEdit");
  edit(FFreqEdit, "FreqEdit");
  FCountryCombo = new QComboBox(this);
  FCountryCombo->setObjectName(QStringLiteral("CountryCombo"));
  FCountryCombo->addItems(WpCountryEntries());
  FCountryCombo->installEventFilter(this);
  FStyleCombo = new QComboBox(this);
  FStyleCombo->setObjectName(QStringLiteral("StyleCombo"));
  FStyleCombo->setMaxVisibleItems(20);
  FStyleCombo->addItems(WpStyleTexts());
  {
    // Each style shows its map symbol, as high as a row.
    const int side = FStyleCombo->fontMetrics().height();
    FStyleCombo->setIconSize(QSize(side, side));
    for (int style = 0; style < FStyleCombo->count(); ++style)
      FStyleCombo->setItemIcon(style, QIcon(QPixmap::fromImage(TWaypointPainter::StyleImage(style, 2 * side))));
  }
  FDirectionSpin = new QSpinBox(this);
  FDirectionSpin->setObjectName(QStringLiteral("DirectionSpin"));
  FDirectionSpin->setRange(0, 360);
  FDescMemo = new QPlainTextEdit(this);
  FDescMemo->setObjectName(QStringLiteral("DescMemo"));

  FNameLabels[0] = add(FNameEdit, tr("&Name:"));
  add(FCodeEdit, tr("&Code:"), 2);
  ++row;
  FNameLabels[1] = add(FLatEdit, tr("L&atitude:"));
  FNameLabels[2] = add(FLonEdit, tr("&Longitude:"), 2);
  ++row;
  add(FElevEdit, tr("&Elevation:"));
  add(FCountryCombo, tr("Coun&try:"), 2);
  ++row;
  add(FStyleCombo, tr("St&yle:"));
  FRunwayLabels << add(FDirectionSpin, tr("&Direction:"), 2);
  ++row;
  FRunwayLabels << add(FLenEdit, tr("Len&gth:"));
  FRunwayLabels << add(FWidthEdit, tr("Width:"), 2);
  ++row;
  FRunwayLabels << add(FFreqEdit, tr("&Frequency:"));
  ++row;
  add(FDescMemo, tr("De&scription:"));
  top->addLayout(fields, 0, 0);

  auto* images = new QGroupBox(tr("Images"), this);
  auto* imageLayout = new QGridLayout(images);
  FImage1 = new QLabel(images);
  FImage1->setObjectName(QStringLiteral("Image1"));
  FImage1->setFixedSize(240, 180);
  FImage1->setAlignment(Qt::AlignCenter);
  FImage1->setCursor(Qt::PointingHandCursor);
  FImage1->installEventFilter(this);
  FScrollBarWpPics = new QScrollBar(Qt::Horizontal, images);
  FScrollBarWpPics->setObjectName(QStringLiteral("ScrollBarWpPics"));
  FScrollBarWpPics->setRange(0, 0);
  FScrollBarWpPics->installEventFilter(this);
  FButtonAddWpPic = new QPushButton(tr("Add"), images);
  FButtonAddWpPic->setObjectName(QStringLiteral("ButtonAddWpPic"));
  FButtonRemoveWpPic = new QPushButton(tr("Remove"), images);
  FButtonRemoveWpPic->setObjectName(QStringLiteral("ButtonRemoveWpPic"));
  // The paste button: a graphic button with the clipboard's glyph.
  FGButton1 = new TGButton(images);
  FGButton1->setObjectName(QStringLiteral("GButton1"));
  FGButton1->SetGlyph(PasteGlyph());
  FGButton1->SetText({tr("Paste")});
  FGButton1->setMinimumSize(FButtonAddWpPic->sizeHint());
  FGButton1->setCursor(Qt::PointingHandCursor);
  imageLayout->addWidget(FImage1, 0, 0, 1, 3);
  imageLayout->addWidget(FScrollBarWpPics, 1, 0, 1, 3);
  imageLayout->addWidget(FButtonAddWpPic, 2, 0);
  imageLayout->addWidget(FButtonRemoveWpPic, 2, 1);
  imageLayout->addWidget(FGButton1, 2, 2);
  top->addWidget(images, 0, 1);
  images->setEnabled(!FMulti);

  FPicturePopup = new QMenu(this);

  FPicturePopup->setObjectName(QStringLiteral("PicturePopup"));
  QAction* open = FPicturePopup->addAction(tr("Open"));
  FPicturePopup->addSeparator();
  QAction* addItem = FPicturePopup->addAction(tr("Add"));
  QAction* removeItem = FPicturePopup->addAction(tr("Remove"));
  FPicturePopup->addSeparator();
  QAction* copy = FPicturePopup->addAction(tr("Copy"));
  QAction* paste = FPicturePopup->addAction(tr("Paste"));
  connect(open, &QAction::triggered, this, &TPointEditDlg::OpenItemClick);
  connect(addItem, &QAction::triggered, this, &TPointEditDlg::ButtonAddWpPicClick);
  connect(removeItem, &QAction::triggered, this, &TPointEditDlg::ButtonRemoveWpPicClick);
  connect(copy, &QAction::triggered, this, &TPointEditDlg::CopyItemClick);
  connect(paste, &QAction::triggered, this, &TPointEditDlg::PasteItemClick);
  connect(FPicturePopup, &QMenu::aboutToShow, this, [=, this] {
    const bool current = CurrentPicture() >= 0;
    open->setEnabled(current);
    removeItem->setEnabled(current);
    copy->setEnabled(current);
    paste->setEnabled(!QApplication::clipboard()->image().isNull());
  });

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  top->addWidget(box, 1, 0, 1, 2);
  connect(box, &QDialogButtonBox::accepted, this, &TPointEditDlg::OkBtnClick);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(FStyleCombo, &QComboBox::currentIndexChanged, this, [this] { StyleComboChange(); });
  connect(FNameEdit, &QLineEdit::editingFinished, this, [this] { NameEditExit(); });
  connect(FCountryCombo, &QComboBox::activated, this, [this] { FCountryChosen = true; });
  connect(FScrollBarWpPics, &QScrollBar::valueChanged, this, [this](int v) { ShowPicture(v); });
  connect(FButtonAddWpPic, &QPushButton::clicked, this, &TPointEditDlg::ButtonAddWpPicClick);
  connect(FButtonRemoveWpPic, &QPushButton::clicked, this, &TPointEditDlg::ButtonRemoveWpPicClick);
  FGButton1->OnClick = [this](TGButton*) { PasteItemClick(); };

  // The ILEC layout keeps descriptions in lines of 16 characters.
  FNdb = FSettings.WpFilterIndex == WpFileTypeToIndex(kNdbFormat);
  if (FNdb) {
    QFont fixed = FDescMemo->font();
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFamily(QStringLiteral("monospace"));
    FDescMemo->setFont(fixed);
    FDescMemo->setFixedWidth(QFontMetrics(fixed).horizontalAdvance(QString(kDescLine, QLatin1Char('M'))) + 8 +
                            2 * FDescMemo->frameWidth());
    FDescMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  }
  Load();
}

void TPointEditDlg::Load() {
  const TWp& wp = FWp;
  FNameEdit->setText(wp.Name);
  FCodeEdit->setText(wp.Code);
  FLatEdit->setInputMask(ToInputMask(ToDisplayNumber(GetLatEditMask())));
  FLonEdit->setInputMask(ToInputMask(ToDisplayNumber(GetLonEditMask())));
  FLatEdit->setText(ToDisplayNumber(LatToStr(wp.Lat)));
  FLonEdit->setText(ToDisplayNumber(LonToStr(wp.Lon)));
  FFreqEdit->setText(wp.Freq);
  if (FNdb) {
    const QString desc = wp.Description.left(kDescShown);
    QStringList lines;
    for (qsizetype i = 0; i < desc.size(); i += kDescLine) lines << desc.mid(i, kDescLine);
    FDescMemo->setPlainText(lines.join(QLatin1Char('\n')));
  } else {
    FDescMemo->setPlainText(wp.Description);
  }
  const QString country = wp.Country.toUpper();
  FCountryCombo->setCurrentIndex(-1);
  if (!country.isEmpty()) {
    const QStringList& entries = WpCountryEntries();
    for (qsizetype i = 0; i < entries.size(); ++i)
      if (entries[i].left(2) == country) {
        FCountryCombo->setCurrentIndex(static_cast<int>(i));
        FCountryNotMatched = false;
        break;
      }
  }
  if (FMulti) {
    for (QWidget* w : std::initializer_list<QWidget*>{FNameEdit, FCodeEdit, FLatEdit, FLonEdit}) w->setEnabled(false);
    for (QLabel* l : FNameLabels)
      if (l) l->setEnabled(false);
    FElevEdit->setText(IsNoValue(wp.Elev) ? QString() : AltText(wp.Elev));
    FDirectionSpin->setValue(wp.RwDir >= 2 * kPi - 1e-9 ? 360 : static_cast<int>(std::lround(wp.RwDir * 180 / kPi)));
    FLenEdit->setText(wp.RwLen > 0 ? AltText(wp.RwLen) : QString());
    FWidthEdit->setText(wp.RwWidth > 0 ? AltText(wp.RwWidth) : QString());
    FStyleCombo->setCurrentIndex(-1);
  } else {
    FElevEdit->setText(AltText(wp.Elev));
    FLenEdit->setText(AltText(wp.RwLen));
    FWidthEdit->setText(AltText(wp.RwWidth));
    FDirectionSpin->setValue(static_cast<int>(std::lround(wp.RwDir * 180 / kPi)) % 361);
    FStyleCombo->setCurrentIndex(wp.Style < FStyleCombo->count() ? wp.Style : -1);
    FPics = wp.Pics.split(QLatin1Char(';'));
    if (FPics.size() == 1 && FPics.front().isEmpty()) FPics.clear();
    if (!FPics.isEmpty()) {
      FScrollBarWpPics->setRange(0, static_cast<int>(FPics.size()) - 1);
      FScrollBarWpPics->setValue(0);
      ShowPicture(0);
    }
  }
  StyleComboChange();
}

bool TPointEditDlg::RunwayEnabled() const {
  const int s = FStyleCombo->currentIndex();
  return (s >= 2 && s <= 5) || s == 9 || s == 10;
}

void TPointEditDlg::StyleComboChange() {
  const bool on = RunwayEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{FDirectionSpin, FLenEdit, FWidthEdit, FFreqEdit}) w->setEnabled(on);
  for (QLabel* l : FRunwayLabels) l->setEnabled(on);
}

void TPointEditDlg::NameEditExit() {
  if (FCodeEdit->text().isEmpty()) FCodeEdit->setText(AbbreviateText(FNameEdit->text(), 8));
}

void TPointEditDlg::CountryComboEnter() {
  if (FCountryNotMatched && FCountryCombo->currentIndex() < 0 && GLastCountry >= 0)
    FCountryCombo->setCurrentIndex(GLastCountry);
  FCountryNotMatched = false;
}

QString TPointEditDlg::DescriptionText() const {
  QStringList lines = FDescMemo->toPlainText().split(QLatin1Char('\n'));
  // The ILEC lines are one text cut at 16 characters; elsewhere a line break is a word break.
  return FNdb ? lines.join(QString()) : lines.join(QLatin1Char(' '));
}

void TPointEditDlg::OkBtnClick() {
  if (!FMulti) {
    TWp& wp = FWp;
    wp.Name = FNameEdit->text().trimmed();
    wp.Code = FCodeEdit->text();
    const QString elev = FElevEdit->text().trimmed();
    // A cleared elevation is unknown, not 0 m; "---" keeps the unknown one.
    if (elev.isEmpty())
      wp.Elev = NoValue;
    else if (!elev.startsWith(QLatin1String("---")))
      wp.Elev = ReadAlt(elev, wp.Elev);
    wp.RwLen = ReadAlt(FLenEdit->text(), wp.RwLen);
    wp.RwWidth = ReadAlt(FWidthEdit->text(), wp.RwWidth);
    wp.RwDir = FDirectionSpin->value() * kPi / 180;
    wp.Freq = FFreqEdit->text();
    wp.Description = DescriptionText();
    // No style chosen keeps the one the waypoint had.
    if (FStyleCombo->currentIndex() >= 0) wp.Style = static_cast<uint8_t>(FStyleCombo->currentIndex());
    // A code the list lacks stays unless the user picked an entry.
    if (FCountryCombo->currentIndex() >= 0 && (!FCountryNotMatched || FCountryChosen))
      wp.Country = FCountryCombo->currentText().left(2);
    wp.Lat = StrToLatitudeDef(FromDisplayNumber(FLatEdit->text()), wp.Lat);
    wp.Lon = StrToLongitudeDef(FromDisplayNumber(FLonEdit->text()), wp.Lon);
    wp.Pics = FPics.join(QLatin1Char(';'));
  }
  if (FCountryCombo->currentIndex() >= 0) GLastCountry = FCountryCombo->currentIndex();
  accept();
}

void TPointEditDlg::ApplyTo(TWp& wp) const {
  if (FCountryCombo->currentIndex() >= 0) wp.Country = FCountryCombo->currentText().left(2);
  if (FStyleCombo->currentIndex() >= 0) wp.Style = static_cast<uint8_t>(FStyleCombo->currentIndex());
  if (const QString d = DescriptionText(); !d.trimmed().isEmpty()) wp.Description = d;
  if (!FFreqEdit->text().isEmpty()) wp.Freq = FFreqEdit->text();
  if (const QString e = FElevEdit->text().trimmed(); !e.isEmpty() && !e.startsWith(QLatin1String("---")))
    wp.Elev = ReadAlt(e, wp.Elev);
  if (!FLenEdit->text().trimmed().isEmpty()) wp.RwLen = ReadAlt(FLenEdit->text(), wp.RwLen);
  if (!FWidthEdit->text().trimmed().isEmpty()) wp.RwWidth = ReadAlt(FWidthEdit->text(), wp.RwWidth);
  if (FDirectionSpin->value() != 360) wp.RwDir = FDirectionSpin->value() * kPi / 180;
}

// --- Pictures

int TPointEditDlg::CurrentPicture() const {
  const int i = FScrollBarWpPics->value();
  return i >= 0 && i < FPics.size() ? i : -1;
}

void TPointEditDlg::ShowPicture(int index) {
  QImage area(FImage1->size(), QImage::Format_RGB32);
  area.fill(palette().color(QPalette::Window));
  if (index >= 0 && index < FPics.size()) {
    const QString path = QDir(PicsDir()).filePath(FPics[index]);
    // Names are relative to the pictures folder; others are not shown.
    if (!FPics[index].isEmpty() && !PictureToOpen(FPics[index], PicsDir()).isEmpty()) {
      const QImage picture = LoadGraphicFit(path, area.width(), area.height());
      if (!picture.isNull()) {
        QPainter p(&area);
        p.drawImage(std::max(0, area.width() / 2 - picture.width() / 2),
                    std::max(0, area.height() / 2 - picture.height() / 2), picture);
      }
    }
  }
  FImage1->setPixmap(QPixmap::fromImage(area));
}

void TPointEditDlg::AppendPicture(const QString& name) {
  FPics << name;
  FScrollBarWpPics->setRange(0, static_cast<int>(FPics.size()) - 1);
  FScrollBarWpPics->setValue(static_cast<int>(FPics.size()) - 1);
  ShowPicture(static_cast<int>(FPics.size()) - 1);
}

bool TPointEditDlg::AddPictureFile(const QString& fileName) {
  const QDir dir(PicsDir());
  if (!dir.mkpath(QStringLiteral("."))) return false;
  QImageReader reader(fileName);
  const QByteArray format = reader.format().isEmpty() ? QByteArray("jpg") : reader.format();
  QImage picture = reader.read();
  if (picture.isNull()) return false;
  if (picture.width() > 640 || picture.height() > 480)
    picture = picture.scaled(640, 480, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!picture.save(&buffer, format.constData())) return false;
  QString name = PictureCellName(FWp.Lon, FWp.Lat) + QLatin1Char('_') +
                 QFileInfo(fileName).fileName().replace(QLatin1Char(' '), QLatin1Char('_'));
  while (QFileInfo::exists(dir.filePath(name)) && !SameFile(dir.filePath(name), bytes))
    name = QStringLiteral("Copy of ") + name;
  if (!QFileInfo::exists(dir.filePath(name))) {
    QSaveFile out(dir.filePath(name));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
      PromptTell(TPromptKind::Error, tr("The picture could not be stored.") + QLatin1Char(' ') + out.errorString());
      return false;
    }
  }
  AppendPicture(name);
  return true;
}

void TPointEditDlg::ButtonAddWpPicClick() {
  QDir().mkpath(PicsDir());
  const QString name = AskPictureFile ? AskPictureFile()
                                      : QFileDialog::getOpenFileName(this, tr("Add"), QString(),
                                                                     tr("Images") + QStringLiteral(
                                                                         " (*.bmp *.jpg *.jpeg *.png)"));
  if (!name.isEmpty()) AddPictureFile(name);
}

void TPointEditDlg::PasteItemClick() {
  const QImage image = QApplication::clipboard()->image();
  if (image.isNull()) {
    PromptTell(TPromptKind::Information, tr("Not picture format!"));
    return;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPG");
  const QDir dir(PicsDir());
  dir.mkpath(QStringLiteral("."));
  // The same picture pasted again adds nothing and leaves no file behind.
  if (!FPics.isEmpty() && SameFile(dir.filePath(FPics.last()), bytes)) return;
  QTemporaryFile file(dir.filePath(QStringLiteral("IMG_XXXXXX.jpg")));
  file.setAutoRemove(false);
  if (!file.open()) {
    PromptTell(TPromptKind::Error, tr("GetTempFileName API failed. ") + file.errorString());
    return;
  }
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const QString error = file.errorString();
    file.close();
    file.remove();
    PromptTell(TPromptKind::Error, tr("The picture could not be stored.") + QLatin1Char(' ') + error);
    return;
  }
  file.close();
  AppendPicture(QFileInfo(file.fileName()).fileName());
}

void TPointEditDlg::ButtonRemoveWpPicClick() {
  const int i = CurrentPicture();
  if (i < 0) return;
  // The file stays: other waypoints may name it.
  FPics.removeAt(i);
  const int last = std::max(0, static_cast<int>(FPics.size()) - 1);
  const QSignalBlocker block(FScrollBarWpPics);
  FScrollBarWpPics->setRange(0, last);
  if (FScrollBarWpPics->value() > last) FScrollBarWpPics->setValue(last);
  ShowPicture(FPics.isEmpty() ? -1 : FScrollBarWpPics->value());
}

void TPointEditDlg::CopyItemClick() {
  const int i = CurrentPicture();
  if (i < 0) return;
  const QString path = PictureToOpen(FPics[i], PicsDir());
  const QImage image(path);
  if (!path.isEmpty() && !image.isNull()) QApplication::clipboard()->setImage(image);
}

void TPointEditDlg::OpenItemClick() {
  const int i = CurrentPicture();
  if (i < 0) return;
  const QString path = PictureToOpen(FPics[i], PicsDir());
  if (path.isEmpty()) return;
  const QUrl url = QUrl::fromLocalFile(path);
  if (OpenUrl)
    OpenUrl(url);
  else
    QDesktopServices::openUrl(url);
}

bool TPointEditDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FCountryCombo && e->type() == QEvent::FocusIn) CountryComboEnter();
  if ((watched == FImage1 || watched == FScrollBarWpPics) && e->type() == QEvent::Wheel && !FPics.isEmpty()) {
    const int step = static_cast<QWheelEvent*>(e)->angleDelta().y() < 0 ? 1 : -1;
    FScrollBarWpPics->setValue(std::clamp(FScrollBarWpPics->value() + step, 0, static_cast<int>(FPics.size()) - 1));
    return true;
  }
  if (watched == FImage1 && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::RightButton) {
      FPicturePopup->popup(me->globalPosition().toPoint());
      return true;
    }
    if (me->button() == Qt::LeftButton) {
      OpenItemClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

int TWpEditorService::EditWaypoint(TWp& wp) {
  TPointEditDlg dialog(wp, FSettings, FParent);
  return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
}

TWpEditorService::~TWpEditorService() {
  if (CurrentWpEditor() == this) SetCurrentWpEditor(nullptr);
}
