#include "shell/status_progress.h"

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <algorithm>

TWeatherProgress DecodeWeatherProgress(intptr_t wParam, intptr_t lParam) noexcept {
  const auto w = static_cast<uint32_t>(wParam);
  TWeatherProgress p;
  p.Percent = static_cast<int>(w & 0xFF);
  p.Area = static_cast<int>((w >> 8) & 0xFF);
  p.Day = static_cast<int>((w >> 16) & 0xFF);
  p.StepIndex = static_cast<int>((w >> 24) & 0xF);
  p.StepCount = static_cast<int>((w >> 28) & 0xF);
  if (p.StepCount == 0) p.StepCount = 1;
  p.Quarter = static_cast<int>(lParam);
  int step = p.Percent;
  switch (p.Quarter < 0 ? -p.Quarter : p.Quarter) {
    case 4: step = p.Percent / 4; break;
    case 3: step = p.Percent / 4 + 75; break;
    case 2: step = p.Percent / 4 + 50; break;
    case 1: step = p.Percent / 4 + 25; break;
    default: break;
  }
  p.Overall = step / p.StepCount + p.StepIndex * 100 / p.StepCount;
  return p;
}

intptr_t EncodeWeatherProgress(int percent, int area, int day, int stepIndex, int stepCount) noexcept {
  return static_cast<intptr_t>((static_cast<uint32_t>(percent) & 0xFF) | ((static_cast<uint32_t>(area) & 0xFF) << 8) |
                               ((static_cast<uint32_t>(day) & 0xFF) << 16) |
                               ((static_cast<uint32_t>(stepIndex) & 0xF) << 24) |
                               ((static_cast<uint32_t>(stepCount) & 0xF) << 28));
}

int WindProgressValue(int percent, intptr_t lParam) noexcept {
  switch (lParam) {
    case -6: return -1;
    case -5: return 100;
    case -4: return percent / 4;
    case -3: return percent / 4 + 75;
    case -2: return percent / 4 + 50;
    case -1: return percent / 4 + 25;
    default: return percent;
  }
}

TStatusPanels::TStatusPanels(QStatusBar* bar) {
  for (int i = 1; i <= 6; ++i) {
    if (i == 3 || i == 5 || i == 6) {
      FGauge[i] = new QProgressBar(bar);
      FGauge[i]->setObjectName(QStringLiteral("StatusGauge%1").arg(i));
      FGauge[i]->setRange(0, 100);
      FGauge[i]->setValue(0);
      FGauge[i]->setMaximumWidth(90);
      FGauge[i]->setTextVisible(false);
    }
    if (i != 3) {
      FText[i] = new QLabel(bar);
      FText[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
      bar->addPermanentWidget(FText[i]);
    }
    if (FGauge[i]) bar->addPermanentWidget(FGauge[i]);
  }
}

void TStatusPanels::SetText(int panel, const QString& text) {
  if (panel >= 1 && panel <= 6 && FText[panel]) FText[panel]->setText(text);
}

QString TStatusPanels::Text(int panel) const {
  return panel >= 1 && panel <= 6 && FText[panel] ? FText[panel]->text() : QString();
}

void TStatusPanels::SetGauge(int panel, int value) {
  if (panel >= 1 && panel <= 6 && FGauge[panel]) FGauge[panel]->setValue(std::min(value & 0xFF, 100));
}

int TStatusPanels::Gauge(int panel) const {
  return panel >= 1 && panel <= 6 && FGauge[panel] ? FGauge[panel]->value() : 0;
}
