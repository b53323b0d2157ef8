/*
 * The weather panel and the colour legend beside the waypoints-and-tasks map. The panel is a
 * scroll area of provider, hour, layer, wind-level, class and transparency controls bound to
 * FConfig. UpdateWeatherControls copies the configuration into the controls while FControlsReady
 * is false, then runs TMTrackChange once. TMTrackChange writes every control back into FConfig and
 * calls the optional callbacks OnRefreshMaps, OnLegendChanged and OnPlanCalculate. The weather
 * container and manager come from the single WxServices record and may be null, and every method
 * here tests them before use. Hour steps, day jumps and automatic downloads all start from the
 * hour slider's value.
 */
#include "mapviews/wx_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/number_utils.h"
#include "core/setting.h"
#include "mapviews/wx_services.h"

namespace {

// Interval of the wind animation timer: each tick calls OnWindTick, 20 times a second.
constexpr int kWindTimerMs = 50;
// Areas probed by AreaOf and AutoDownload, indices 0 to 13.
constexpr int kAreaCount = 14;
// Metres per second to feet per minute (1 m/s = 196.85 ft/min); the legend shows wave values in
// these units.
constexpr double kMpsToFpm = 196.850394;
// Hour slider maximum without a container (hours 0 to 71), and the base from which UpdateTimeLabel
// subtracts the container's hour.
constexpr int kDefaultTrackMax = 71;

// Translates in the "TWpTaskWin" context, so the panel's texts share their translations with the
// window.
QString Tr(const char* text) { return QCoreApplication::translate("TWpTaskWin", text); }

// Checks the button of an exclusive group, or none.
void CheckOnly(QButtonGroup* group, QAbstractButton* button) {
  // An exclusive group will not uncheck its checked button, so exclusivity is switched off while
  // all are cleared and then restored.
  if (button) {
    button->setChecked(true);
    return;
  }
  group->setExclusive(false);
  for (QAbstractButton* b : group->buttons()) b->setChecked(false);
  group->setExclusive(true);
}

// Fractional part of the day times 24, floored. The 1e-9 keeps a product such as 11.9999999 from
// losing an hour, and % 24 folds a result of exactly 24 back to 0. Example: 2.75 days gives 0.75 *
// 24 = 18. A non-finite input gives 0.
int HourOf(double days) {
  if (!std::isfinite(days)) return 0;
  return static_cast<int>(std::floor((days - std::floor(days)) * 24 + 1e-9)) % 24;
}

// Bits 16 to 23 become red, 8 to 15 green and 0 to 7 blue, so 0x0000FF gives pure blue.
QColor FromBgrSwapped(uint32_t c) {
  // The container's colours are exchanged in red and blue before use.
  return QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

}  // namespace

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped at file scope. LoadProvider
// calls it once, before the first logo is loaded.
static void InitMapViewResources() { Q_INIT_RESOURCE(mapviews_resources); }

// One services record for the whole program, created on first use. Its Container and Manager
// pointers may be null.
TWxServices& WxServices() noexcept {
  static TWxServices services;
  return services;
}

// Cuts the caption from the character before the first '[' (normally a space) and appends a space
// and the unit. Repeated calls therefore replace the unit rather than stack it. Example:
// "Convection height [x100m]" with "[x100ft]" gives "Convection height [x100ft]". A caption
// without '[' just gains " unit".
QString CaptionWithUnit(const QString& caption, const QString& unit) {
  QString text = caption;
  if (const qsizetype at = text.indexOf(QLatin1Char('[')); at >= 0) text = text.left(std::max<qsizetype>(at - 1, 0));
  return text + QLatin1Char(' ') + unit;
}

// When a '%' is already present, the caption is cut at its last '(' together with a preceding
// space. " (n%)" is then added only for 0 to 99. Example: "Wind [kts] (40%)" with 100 or -1
// returns "Wind [kts]".
QString CaptionWithProgress(const QString& caption, int percent) {
  QString text = caption;
  if (text.contains(QLatin1Char('%'))) {
    const qsizetype at = text.lastIndexOf(QLatin1Char('('));
    if (at >= 0) text = text.left(at > 0 && text.at(at - 1) == QLatin1Char(' ') ? at - 1 : at);
  }
  if (percent >= 0 && percent <= 99) text += QStringLiteral(" (%1%)").arg(percent);
  return text;
}

// Draws the title on the bottom text line and a colour bar between one line below the top and two
// lines above the bottom. Each pixel row of the bar is a short line in the container's colour for
// that row's value, with grey labels at steps from CalcGridStep.
void DrawPfdLegend(QPainter& canvas, const QRect& rect, const TCWxConfig& config, const IWxContainer* container) {
  const int l = rect.left(), t = rect.top(), r = rect.right() + 1, b = rect.bottom() + 1;
  const bool pfd = config.DrawPfd;
  // Display factor: 1 for PFD, fpm per m/s for waves. Colours are looked up with value / f, back
  // in the container's units.
  const double f = pfd ? 1 : kMpsToFpm;
  const QString title = pfd ? Tr("Pfd [km]") : Tr("Wave [fpm]");
  canvas.save();
  const QFontMetricsF fm(canvas.font());
  const double h = fm.height();
  const double s = fm.horizontalAdvance(QLatin1Char(' '));
  canvas.setPen(Qt::black);
  canvas.drawText(QPointF(l, b - h + fm.ascent()), title);
  double minimum = 0, maximum = 0;
  // Without a container the range stays unknown, and only the title is drawn.
  const bool known = container && container->GetSchemeDetails(config, minimum, maximum);
  minimum *= f;
  maximum *= f;
  // Bar height in pixels: the rect height less three text lines.
  const double n = b - t - 3 * h;
  // A legend too short for its bar, or a flat scheme, shows only its title.
  if (!known || !(n > 0) || !(maximum > minimum)) {
    canvas.restore();
    return;
  }
  const double labelWidth = std::max(fm.horizontalAdvance(QString::asprintf("%.0f ", maximum)),
                                     fm.horizontalAdvance(QString::asprintf("%.0f ", minimum)));
  // Bar width: four space widths at most, shrunk so the labels and two spaces still fit, and never
  // below 1 pixel.
  const int e = std::max(1, static_cast<int>(std::min(4 * s, r - l - labelWidth - 2 * s)));
  // Value per pixel. Example: range 0 to 500 over 250 pixels gives v = 2.
  const double v = (maximum - minimum) / n;
  const double labelStep = CalcGridStep(canvas, 1, 1 / v);
  for (int y = static_cast<int>(std::lround(t + h)); y <= static_cast<int>(std::lround(b - 2 * h)); ++y) {
    // The row two text lines above the bottom holds the minimum, and each pixel higher adds v.
    // With v = 2, ten pixels up gives minimum + 20.
    const double value = std::round((b - y - 2 * h) * v + minimum);
    const uint32_t c = pfd ? container->GetPfdColor(config, value / f) : container->GetWaveColor(config, value / f);
    canvas.setPen(FromBgrSwapped(c));
    canvas.drawLine(l, y, l + e, y);
  }
  if (labelStep > 0) {
    canvas.setPen(Qt::gray);
    // Labels start at the largest step multiple not above the maximum and go down to the minimum.
    // Example: maximum 500 with step 100 gives 500, 400 … 0. The guard caps the loop at 10000
    // labels.
    double value = std::floor(maximum / labelStep) * labelStep;
    for (int guard = 0; value >= minimum && guard < 10000; ++guard, value -= labelStep) {
      // Inverse of the row mapping: the label's height above the rect bottom. The text is centred
      // vertically on its tick.
      const int yy = static_cast<int>(std::lround((value - minimum) / v + 2 * h));
      canvas.drawText(QPointF(l + 2 * s + e, b - yy - h / 2 + fm.ascent()), QString::asprintf("%.0f", value));
      canvas.drawLine(QPointF(l, b - yy), QPointF(l + e + s, b - yy));
    }
  }
  canvas.restore();
}

TPfdLegend::TPfdLegend(const TCWxConfig& config, QWidget* parent) : QWidget(parent), FConfig(config) {
  setObjectName(QStringLiteral("TMPFDLegend"));
  // Fixed width, so the map beside it keeps the rest of the space.
  setFixedWidth(70);
  setAutoFillBackground(true);
}

void TPfdLegend::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Inset 4 pixels from the left and drawn with the current container, which may be null (title
  // only).
  DrawPfdLegend(p, QRect(4, 0, width() - 4, height()), FConfig, WxServices().Container);
}

// --- Panel

TWxPanel::TWxPanel(TSettingValues& settings, QWidget* parent)
    : QScrollArea(parent), FSettings(settings), FConfig(settings.WxConfig) {
  // A fixed 210-pixel column that scrolls only vertically.
  setObjectName(QStringLiteral("TMScrollBox"));
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFixedWidth(210);
  FTMPanel = new QWidget(this);
  FTMPanel->setObjectName(QStringLiteral("TMPanel"));
  auto* col = new QVBoxLayout(FTMPanel);
  col->setContentsMargins(4, 4, 4, 4);
  const auto radio = [](const QString& text, const char* name, QWidget* parent) {
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
  };

  FTMPickPanel = new QWidget(FTMPanel);
  FTMPickPanel->setObjectName(QStringLiteral("TMPickPanel"));
  auto* pick = new QVBoxLayout(FTMPickPanel);
  pick->setContentsMargins(0, 0, 0, 0);
  pick->addWidget(new QLabel(Tr("Weather provider"), FTMPickPanel));
  FImageLogo = new QLabel(FTMPickPanel);
  FImageLogo->setObjectName(QStringLiteral("ImageLogo"));
  FImageLogo->setCursor(Qt::PointingHandCursor);
  // A QLabel has no click signal, so the panel filters the logo's mouse release (see eventFilter).
  FImageLogo->installEventFilter(this);
  pick->addWidget(FImageLogo);
  FRadioTopMeteo = radio(Tr("Top Meteo"), "RadioTopMeteo", FTMPickPanel);
  FRadioSkySight = radio(Tr("SkySight"), "RadioSkySight", FTMPickPanel);
  // The provider radios are kept out of the write-back loop below and go to RadioProviderClick
  // instead.
  auto* providers = new QButtonGroup(this);
  providers->addButton(FRadioTopMeteo);
  providers->addButton(FRadioSkySight);
  pick->addWidget(FRadioTopMeteo);
  pick->addWidget(FRadioSkySight);
  col->addWidget(FTMPickPanel);

  FTMLblNameTime = new QLabel(Tr("Local time"), FTMPanel);
  FTMLblNameTime->setObjectName(QStringLiteral("TMLblNameTime"));
  FTMLblTime = new QLabel(FTMPanel);
  FTMLblTime->setObjectName(QStringLiteral("TMLblTime"));
  FTMLblTime->setWordWrap(true);
  col->addWidget(FTMLblNameTime);
  col->addWidget(FTMLblTime);
  FTMTrack = new QSlider(Qt::Horizontal, FTMPanel);
  FTMTrack->setObjectName(QStringLiteral("TMTrack"));
  FTMTrack->setRange(0, kDefaultTrackMax);
  FTMTrack->setTickPosition(QSlider::TicksBelow);
  col->addWidget(FTMTrack);
  auto* steps = new QHBoxLayout;
  // Tool buttons are skipped by the write-back loop and connected one by one at the end of the
  // constructor.
  const auto step = [&](const char* name, const QString& hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(FTMPanel);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(icon));
    steps->addWidget(b);
    return b;
  };
  FTMBtnJmpBack = step("TMBtnJmpBack", Tr("Previous day"), QStyle::SP_MediaSkipBackward);
  FTMBtnBack = step("TMBtnBack", Tr("Previous hour"), QStyle::SP_MediaSeekBackward);
  FTMBtnForward = step("TMBtnForward", Tr("Next hour"), QStyle::SP_MediaSeekForward);
  FTMBtnJmpForward = step("TMBtnJmpForward", Tr("Next day"), QStyle::SP_MediaSkipForward);
  col->addLayout(steps);

  FTMDisplayLabel = new QLabel(Tr("Display"), FTMPanel);
  FTMDisplayLabel->setObjectName(QStringLiteral("TMDisplayLabel"));
  col->addWidget(FTMDisplayLabel);
  FTMCheckBoxWind = new QCheckBox(Tr("Wind flags"), FTMPanel);
  FTMCheckBoxWind->setObjectName(QStringLiteral("TMCheckBoxWind"));
  FTMCheckboxWindAni = new QCheckBox(Tr("Wind animation"), FTMPanel);
  FTMCheckboxWindAni->setObjectName(QStringLiteral("TMCheckboxWindAni"));
  FTMCheckBoxHeight = new QCheckBox(Tr("Convection height"), FTMPanel);
  FTMCheckBoxHeight->setObjectName(QStringLiteral("TMCheckBoxHeight"));
  FTMCheckBoxPfd = radio(Tr("Pot. flight distance"), "TMCheckBoxPfd", FTMPanel);
  FTMCheckBoxWaves = radio(Tr("Waves"), "TMCheckBoxWaves", FTMPanel);
  // An exclusive group, so at most one of the two layers is drawn. CheckOnly can clear both.
  FPfdGroup = new QButtonGroup(this);
  FPfdGroup->addButton(FTMCheckBoxPfd);
  FPfdGroup->addButton(FTMCheckBoxWaves);
  for (QWidget* w : std::initializer_list<QWidget*>{FTMCheckBoxWind, FTMCheckboxWindAni, FTMCheckBoxHeight, FTMCheckBoxPfd,
                                                     FTMCheckBoxWaves})
    col->addWidget(w);

  FTMExPanel = new QWidget(FTMPanel);
  FTMExPanel->setObjectName(QStringLiteral("TMExPanel"));
  auto* ex = new QVBoxLayout(FTMExPanel);
  ex->setContentsMargins(0, 0, 0, 0);
  FTMWindPanel = new QWidget(FTMExPanel);
  FTMWindPanel->setObjectName(QStringLiteral("TMWindPanel"));
  auto* wind = new QVBoxLayout(FTMWindPanel);
  wind->setContentsMargins(0, 0, 0, 0);
  FLabel5 = new QLabel(Tr("Wind [kts]"), FTMWindPanel);
  FLabel5->setObjectName(QStringLiteral("Label5"));
  wind->addWidget(FLabel5);
  FWindGroup = new QButtonGroup(this);
  const char* windNames[5] = {"TMRadioWind500Agl", "TMRadioWind5000ftAMSL", "TMRadioWindFL65", "TMRadioWindFL85",
                              "TMRadioWindFL130"};
  // Wind levels get group ids 2 to 6, which are the values stored in WindType. LoadProvider sets
  // their texts for the chosen provider.
  for (int i = 0; i < 5; ++i) {
    TMRadioWind[i] = radio(QString(), windNames[i], FTMWindPanel);
    FWindGroup->addButton(TMRadioWind[i], i + 2);
    wind->addWidget(TMRadioWind[i]);
  }
  ex->addWidget(FTMWindPanel);
  FTMHgtPanel = new QWidget(FTMExPanel);
  FTMHgtPanel->setObjectName(QStringLiteral("TMHgtPanel"));
  auto* hgt = new QVBoxLayout(FTMHgtPanel);
  hgt->setContentsMargins(0, 0, 0, 0);
  hgt->addWidget(new QLabel(Tr("Convection height [x100m]"), FTMHgtPanel));
  FTMRadioHgtHourly = radio(Tr("Hourly"), "TMRadioHgtHourly", FTMHgtPanel);
  FTMRadioHgtDailyMax = radio(Tr("Daily maximum"), "TMRadioHgtDailyMax", FTMHgtPanel);
  auto* heights = new QButtonGroup(this);
  heights->addButton(FTMRadioHgtHourly);
  heights->addButton(FTMRadioHgtDailyMax);
  hgt->addWidget(FTMRadioHgtHourly);
  hgt->addWidget(FTMRadioHgtDailyMax);
  // Starts hidden, and TMTrackChange keeps it hidden.
  FTMHgtPanel->hide();
  ex->addWidget(FTMHgtPanel);
  FTMPFDPanel = new QWidget(FTMExPanel);
  FTMPFDPanel->setObjectName(QStringLiteral("TMPFDPanel"));
  auto* pfd = new QVBoxLayout(FTMPFDPanel);
  pfd->setContentsMargins(0, 0, 0, 0);
  FLabel2 = new QLabel(Tr("Pot. flight distance for"), FTMPFDPanel);
  FLabel2->setObjectName(QStringLiteral("Label2"));
  pfd->addWidget(FLabel2);
  FTMRadioPfd18 = radio(Tr("18m class"), "TMRadioPfd18", FTMPFDPanel);
  FTMRadioPfdStd = radio(Tr("Std. class"), "TMRadioPfdStd", FTMPFDPanel);
  FTMRadioPfdHg = radio(Tr("Hang glider"), "TMRadioPfdHg", FTMPFDPanel);
  FTMRadioPfdPara = radio(Tr("Paraglider"), "TMRadioPfdPara", FTMPFDPanel);
  FClassGroup = new QButtonGroup(this);
  // Class ids 18 to 21 in the order 18m, Std, Hg, Para. PfdType stores these ids, and AutoDownload
  // passes PfdType - 18, that is 0 to 3.
  int code = 18;
  for (QRadioButton* b : {FTMRadioPfd18, FTMRadioPfdStd, FTMRadioPfdHg, FTMRadioPfdPara}) {
    FClassGroup->addButton(b, code++);
    pfd->addWidget(b);
  }
  pfd->addWidget(new QLabel(Tr("Transparency"), FTMPFDPanel));
  FTMPFDTrack = new QSlider(Qt::Horizontal, FTMPFDPanel);
  FTMPFDTrack->setObjectName(QStringLiteral("TMPFDTrack"));
  FTMPFDTrack->setRange(0, 100);
  pfd->addWidget(FTMPFDTrack);
  ex->addWidget(FTMPFDPanel);
  // Hidden until TMTrackChange finds the wind or PFD sub-panel shown.
  FTMExPanel->hide();
  col->addWidget(FTMExPanel);
  col->addStretch(1);
  setWidget(FTMPanel);

  FWindTimer = new QTimer(this);
  FWindTimer->setInterval(kWindTimerMs);
  // The timer runs only while wind animation is checked.
  connect(FWindTimer, &QTimer::timeout, this, [this] {
    if (OnWindTick) OnWindTick();
  });

  // Every layer, level, class and height choice and both tracks write back.
  for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
    // findChildren is recursive, so every checkbox and every wind, height and class radio is
    // connected, whatever sub-panel it sits in.
    if (b == FRadioTopMeteo || b == FRadioSkySight || qobject_cast<QToolButton*>(b)) continue;
    connect(b, &QAbstractButton::clicked, this, &TWxPanel::TMTrackChange);
  }
  connect(FTMTrack, &QSlider::valueChanged, this, &TWxPanel::TMTrackChange);
  connect(FTMPFDTrack, &QSlider::valueChanged, this, &TWxPanel::TMTrackChange);
  // valueChanged updates the configuration and maps at each step, but the plan is recalculated
  // only when a drag ends.
  connect(FTMTrack, &QSlider::sliderReleased, this, [this] {
    if (OnPlanCalculate) OnPlanCalculate();
  });
  connect(FRadioTopMeteo, &QAbstractButton::clicked, this, &TWxPanel::RadioProviderClick);
  connect(FRadioSkySight, &QAbstractButton::clicked, this, &TWxPanel::RadioProviderClick);
  connect(FTMBtnBack, &QToolButton::clicked, this, [this] { StepHour(-1); });
  connect(FTMBtnForward, &QToolButton::clicked, this, [this] { StepHour(1); });
  connect(FTMBtnJmpBack, &QToolButton::clicked, this, [this] { JumpDay(false); });
  connect(FTMBtnJmpForward, &QToolButton::clicked, this, [this] { JumpDay(true); });
}

TWxPanel::~TWxPanel() = default;

bool TWxPanel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FImageLogo && e->type() == QEvent::MouseButtonRelease) {
    // The release is consumed even when no manager exists.
    if (IWxManager* m = WxServices().Manager) m->Show();
    return true;
  }
  return QScrollArea::eventFilter(watched, e);
}

bool TWxPanel::LegendWanted() const { return FConfig.DrawPfd || FConfig.DrawWaves; }

// Signals fired by setValue while loading reach TMTrackChange, which returns at once, so FConfig
// is not overwritten with half-loaded controls.
void TWxPanel::UpdateWeatherControls() {
  FControlsReady = false;
  const IWxContainer* wx = WxServices().Container;
  // A negative hour span from the container becomes 0. UpdateTimeLabel replaces this maximum
  // afterwards.
  FTMTrack->setMaximum(wx ? std::max(wx->GetHourSpan(), 0) : kDefaultTrackMax);
  FTMTrack->setValue(FConfig.Hour);
  FTMPFDTrack->setValue(FConfig.PfdTransparency);
  FTMCheckBoxWind->setChecked(FConfig.WindBarb);
  FTMCheckboxWindAni->setChecked(FConfig.WindAni);
  FTMCheckBoxHeight->setChecked(FConfig.DrawHeight);
  if (FConfig.DrawPfd)
    CheckOnly(FPfdGroup, FTMCheckBoxPfd);
  else if (FConfig.DrawWaves)
    CheckOnly(FPfdGroup, FTMCheckBoxWaves);
  else
    CheckOnly(FPfdGroup, nullptr);
  // One of the two is always chosen, and TopMeteo has no waves.
  if ((!FTMCheckBoxPfd->isChecked() && !FTMCheckBoxWaves->isChecked()) ||
      (FConfig.Provider == 0 && FTMCheckBoxWaves->isChecked())) {
    FConfig.DrawPfd = true;
    FConfig.DrawWaves = false;
    CheckOnly(FPfdGroup, FTMCheckBoxPfd);
  }
  // PfdType 13 to 16 maps to ids 18 to 21 by adding 5; example: 14 gives 19, Std class. Any value
  // without a button clears the class group.
  const int cls = FConfig.PfdType >= 13 && FConfig.PfdType <= 16 ? FConfig.PfdType + 5 : FConfig.PfdType;
  CheckOnly(FClassGroup, FClassGroup->button(cls));
  (FConfig.HeightType == 17 ? FTMRadioHgtDailyMax : FTMRadioHgtHourly)->setChecked(true);
  // A WindType outside 2 to 6 leaves no wind level checked.
  CheckOnly(FWindGroup, FWindGroup->button(FConfig.WindType));
  (FConfig.Provider == 1 ? FRadioSkySight : FRadioTopMeteo)->setChecked(true);
  // Everything is enabled first; then Waves is enabled only for provider 1.
  for (QWidget* w : FTMPanel->findChildren<QWidget*>()) w->setEnabled(true);
  FTMCheckBoxWaves->setEnabled(FConfig.Provider == 1);
  LoadProvider();
  // Ready again: one TMTrackChange writes the normalised state back and refreshes the maps.
  FControlsReady = true;
  TMTrackChange();
}

void TWxPanel::TMTrackChange() {
  if (!FControlsReady) return;
  // One slider sets the display, PFD and plan hours together.
  FConfig.Hour = FConfig.PfdHour = FConfig.PlanHour = FTMTrack->value();
  FConfig.PfdTransparency = FTMPFDTrack->value();
  FConfig.WindBarb = FTMCheckBoxWind->isChecked();
  FConfig.DrawWaves = FTMCheckBoxWaves->isChecked();
  FConfig.DrawPfd = FTMCheckBoxPfd->isChecked();
  FConfig.WindAni = FTMCheckboxWindAni->isChecked();
  if (FTMCheckBoxWind->isChecked() || FTMCheckboxWindAni->isChecked()) {
    // The maps are refreshed when animation is switched on or off, that is when the checkbox and
    // the timer's state differ.
    if (FTMCheckboxWindAni->isChecked() != FWindTimer->isActive() && OnRefreshMaps) OnRefreshMaps();
    if (FTMCheckboxWindAni->isChecked())
      FWindTimer->start();
    else
      FWindTimer->stop();
    // checkedId is -1 when no level is checked, so WindType is then kept.
    if (const int level = FWindGroup->checkedId(); level >= 2) FConfig.WindType = level;
  } else {
    FWindTimer->stop();
  }
  FConfig.DrawHeight = FTMCheckBoxHeight->isChecked();
  // 17 for the daily maximum and 12 for hourly, the same 17 that UpdateWeatherControls tests.
  if (FConfig.DrawHeight) FConfig.HeightType = FTMRadioHgtDailyMax->isChecked() ? 17 : 12;
  bool replan = false;
  if (FConfig.DrawPfd) {
    // The class is written back only while PFD is shown and a class is checked. A change sets
    // replan, so the plan is recalculated last.
    if (const int cls = FClassGroup->checkedId(); cls >= 18 && cls != FConfig.PfdType) {
      FConfig.PfdType = cls;
      replan = true;
    }
  }
  FTMPFDPanel->setVisible(FTMCheckBoxPfd->isChecked());
  FTMWindPanel->setVisible(FTMCheckBoxWind->isChecked() || FTMCheckboxWindAni->isChecked() ||
                          FTMCheckBoxWaves->isChecked());
  FTMHgtPanel->setVisible(false);
  // isHidden reflects only each panel's own hide state. isVisible would be false for every child
  // while the panel itself is not yet shown.
  FTMExPanel->setVisible(!FTMPFDPanel->isHidden() || !FTMWindPanel->isHidden());
  // Captions are rebuilt on every call. CaptionWithUnit replaces the old bracket, so the texts do
  // not grow, and the height unit follows HeightInFeet.
  FTMCheckBoxHeight->setText(CaptionWithUnit(FTMCheckBoxHeight->text(), FConfig.HeightInFeet ? QStringLiteral("[x100ft]")
                                                                                            : QStringLiteral("[x100m]")));
  FTMCheckBoxWind->setText(CaptionWithUnit(FTMCheckBoxWind->text(), QStringLiteral("[kts]")));
  FTMCheckBoxPfd->setText(CaptionWithUnit(FTMCheckBoxPfd->text(), QStringLiteral("[km]")));
  FTMCheckBoxWaves->setText(CaptionWithUnit(FTMCheckBoxWaves->text(), QStringLiteral("[fpm]")));
  UpdateTimeLabel();
  if (OnRefreshMaps) OnRefreshMaps();
  if (OnLegendChanged) OnLegendChanged();
  if (replan && OnPlanCalculate) OnPlanCalculate();
}

void TWxPanel::UpdateTimeLabel() {
  const IWxManager* manager = WxServices().Manager;
  // Empty without a manager.
  FTMLblTime->setText(manager ? manager->FormatForecastTime(FTMTrack->value(), true) : QString());
  const IWxContainer* wx = WxServices().Container;
  // The later maximum holds: what is left of the three days from the container's hour.
  FTMTrack->setMaximum(kDefaultTrackMax - (wx ? HourOf(wx->Now()) : 0));
}

// Moves the slider with write-back suppressed, so neither FConfig nor the callbacks are touched.
// The previous ready state is restored, so this also works during loading.
void TWxPanel::ShowHour(int hour) {
  const bool ready = FControlsReady;
  FControlsReady = false;
  FTMTrack->setValue(hour);
  UpdateTimeLabel();
  FControlsReady = ready;
}

void TWxPanel::LoadProvider() {
  // The initialiser of the local static runs exactly once, before the first logo is loaded.
  static const bool registered = (InitMapViewResources(), true);
  (void)registered;
  const bool sky = FConfig.Provider == 1;
  QPixmap logo(sky ? QStringLiteral(":/mapviews/SKYLOGO1") : QStringLiteral(":/mapviews/TMLOGO1"));
  // A missing resource leaves the previous pixmap in place.
  if (!logo.isNull()) FImageLogo->setPixmap(logo);
  // Row 0 holds the TopMeteo captions and row 1 the SkySight ones; each is translated when
  // applied.
  static const char* const kCaptions[2][5] = {
      {"~ 500m AGL", "~ 1500m (5000ft AMSL)", "~ 2000m (FL65)", "~ 2500m (FL85)", "~ 4000m (FL130)"},
      {"~ 500m / Convergence", "~ 1200m (4000ft AMSL)", "~ 2000m (FL60))", "~ 2500m (FL80)", "~ 4000m (FL140)"}};
  for (int i = 0; i < 5; ++i) TMRadioWind[i]->setText(Tr(kCaptions[sky ? 1 : 0][i]));
  // Under SkySight only the 18m and Std classes are offered.
  FTMRadioPfdHg->setVisible(!sky);
  FTMRadioPfdPara->setVisible(!sky);
}

void TWxPanel::RadioProviderClick() {
  // Provider 0 while TopMeteo is checked, 1 otherwise.
  FConfig.Provider = FRadioTopMeteo->isChecked() ? 0 : 1;
  FTMCheckBoxWaves->setEnabled(FConfig.Provider == 1);
  const bool hiddenClass = FTMRadioPfdHg->isChecked() || FTMRadioPfdPara->isChecked();
  LoadProvider();
  // A class hidden under SkySight falls back to the 18m class.
  if (FConfig.Provider == 1 && hiddenClass) FTMRadioPfd18->setChecked(true);
  if (OnRefreshMaps) OnRefreshMaps();
  if (OnPlanCalculate) OnPlanCalculate();
}

void TWxPanel::StepHour(int delta) {
  // The slider clamps to its range, and valueChanged runs TMTrackChange, which stores the hour
  // before the callbacks below.
  FTMTrack->setValue(FTMTrack->value() + delta);
  if (OnClearNightTiles) OnClearNightTiles();
  if (OnPlanCalculate) OnPlanCalculate();
}

// Returns the first area, from 0 up, that the container places the box on for the current
// provider. Returns 0 when none does or there is no container, so 0 is also the default.
int TWxPanel::AreaOf(double north, double east, double south, double west) const {
  const IWxContainer* wx = WxServices().Container;
  if (!wx) return 0;
  for (int a = 0; a < kAreaCount; ++a)
    if (wx->IsOnArea(FConfig.Provider, a, north, east, south, west)) return a;
  return 0;
}

void TWxPanel::JumpDay(bool forward) {
  const IWxContainer* wx = WxServices().Container;
  double n = 0, e = 0, s = 0, w = 0;
  // Without a ViewBox callback, or when it fails, area 0 is used.
  const int area = ViewBox && ViewBox(n, e, s, w) ? AreaOf(n, e, s, w) : 0;
  // The container's hour of day plus the slider position.
  const auto h = static_cast<int16_t>((wx ? HourOf(wx->Now()) : 0) + FTMTrack->value());
  const int o = wx ? wx->GetMidnightOffset(h, area) : 24;
  // Forward adds the offset, backward the offset less 48. Without a container o is 24, giving +24
  // or -24. Example: slider 10 and o 14 jump to 24 or to -24, which the slider clamps to 0.
  const int position = FTMTrack->value() + o + (forward ? 0 : -48);
  // A forward jump past the maximum is dropped; a backward one is clamped by the slider.
  if (!forward || position <= FTMTrack->maximum()) FTMTrack->setValue(position);
  if (OnClearNightTiles) OnClearNightTiles();
  if (OnPlanCalculate) OnPlanCalculate();
}

void TWxPanel::SetProgress(QLabel* label, int percent) {
  label->setText(CaptionWithProgress(label->text(), percent));
  QPalette palette = label->palette();
  // Blue while a download is in progress (0 to 99), black when it has failed or finished.
  palette.setColor(QPalette::WindowText, percent >= 0 && percent <= 99 ? Qt::blue : Qt::black);
  label->setPalette(palette);
}

void TWxPanel::SetWindProgress(int percent) { SetProgress(FLabel5, percent); }
void TWxPanel::SetDistanceProgress(int percent) { SetProgress(FLabel2, percent); }

void TWxPanel::AutoDownload(double north, double east, double south, double west) {
  IWxContainer* wx = WxServices().Container;
  IWxManager* manager = WxServices().Manager;
  // Runs only with both services present and automatic download set to 1.
  if (!wx || !manager || FSettings.WxAutoDownload != 1) return;
  const TCWxConfig& c = FConfig;
  // Nothing is fetched unless a wind, PFD or wave layer is on.
  if (!c.WindBarb && !c.WindAni && !c.DrawPfd && !c.DrawWaves) return;
  const int p = c.Provider;
  for (int a = 0; a < kAreaCount; ++a) {
    // Each enabled area that the box touches is checked on its own. Wind is fetched when wind or
    // waves are shown, PFD data for class PfdType - 18, and plan data whenever the manager reports
    // it needed.
    if (!manager->IsAreaEnabled(a) || !wx->IsOnArea(p, a, north, east, south, west)) continue;
    const int d = wx->GetDay(c);
    if ((c.WindBarb || c.WindAni || c.DrawWaves) && manager->NeedsWindDownload(p, a, c.WindType, d))
      manager->StartDownloadWind(p, a, c.WindType, d);
    if (manager->NeedsPfdDownload(p, a, c.PfdType - 18, d)) manager->StartDownloadPfd(p, a, c.PfdType - 18, d);
    if (manager->NeedsPlanDataDownload(p, a, d)) manager->StartDownloadPlanData(p, a, d);
  }
}

// The sub-panel's own hide state, as in TMTrackChange, independent of whether the panel is on
// screen.
bool TWxPanel::PfdPanelShown() const { return !FTMPFDPanel->isHidden(); }
