/*
 * Builds the modal window around one provider's account frame, with the frame filling the upper
 * panel and a right-aligned row holding the reload and close buttons. Close accepts the dialog.
 */
#include "services/top_meteo_form.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TTopMeteoForm::TTopMeteoForm(TWxFrameEnv env, int provider, QWidget* parent) : QDialog(parent), FEnv(env) {
  setObjectName(QStringLiteral("TopMeteoForm"));
  auto* root = new QVBoxLayout(this);
  auto* panelMain = new QWidget(this);
  panelMain->setObjectName(QStringLiteral("PanelMain"));
  auto* main = new QVBoxLayout(panelMain);
  main->setContentsMargins(0, 0, 0, 0);
  FFrame = new TFrameTopMeteo(std::move(env), panelMain);
  FFrame->setObjectName(QStringLiteral("Frame"));
  main->addWidget(FFrame);
  root->addWidget(panelMain);

  auto* panelButtons = new QWidget(this);
  panelButtons->setObjectName(QStringLiteral("PanelButtons"));
  auto* buttons = new QHBoxLayout(panelButtons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch(1);
  FButtonRecalc = new QPushButton(tr("Reload"), panelButtons);
  FButtonRecalc->setObjectName(QStringLiteral("ButtonRecalc"));
  FButtonClose = new QPushButton(tr("Close"), panelButtons);
  FButtonClose->setObjectName(QStringLiteral("ButtonClose"));
  buttons->addWidget(FButtonRecalc);
  buttons->addWidget(FButtonClose);
  root->addWidget(panelButtons);
  connect(FButtonRecalc, &QPushButton::clicked, this, [this] { ButtonRecalcClick(); });
  connect(FButtonClose, &QPushButton::clicked, this, &QDialog::accept);

  // FrameCreate runs only after the buttons exist, because the frame keeps the reload button and
  // disables it while any continent row is loading.
  FFrame->FrameCreate(this, provider, FButtonRecalc);
  setWindowTitle(WeatherProviderName(provider));
}

void TTopMeteoForm::ButtonRecalcClick() {
  if (FEnv.RemoveForecastTiles) FEnv.RemoveForecastTiles();
  // The continuation is empty, so nothing runs after the load ends.
  if (FEnv.Wx) FEnv.Wx->DoLoad(GetProvider(), {});
}
