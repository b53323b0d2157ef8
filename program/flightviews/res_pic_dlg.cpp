#include "flightviews/res_pic_dlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/prompt.h"
#include "core/setting.h"
#include "flights/igcx_writer.h"

TResPicDlg::TResPicDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ResPicDlg"));
  setWindowTitle(tr("Resize large images"));
  auto* group = new QGroupBox(tr("Dimensions"), this);
  auto* form = new QFormLayout(group);
  FComboWidth = new QComboBox(group);
  FComboWidth->setObjectName(QStringLiteral("ComboWidth"));
  FComboWidth->setEditable(true);
  FComboWidth->addItems({QStringLiteral("1600"), QStringLiteral("1400"), QStringLiteral("1280"),
                         QStringLiteral("1024"), QStringLiteral("800"), QStringLiteral("640")});
  FComboHeight = new QComboBox(group);
  FComboHeight->setObjectName(QStringLiteral("ComboHeight"));
  FComboHeight->setEditable(true);
  FComboHeight->addItems({QStringLiteral("1200"), QStringLiteral("1050"), QStringLiteral("960"),
                          QStringLiteral("768"), QStringLiteral("600"), QStringLiteral("480")});
  auto* widthLabel = new QLabel(tr("Max &Width:"), group);
  widthLabel->setBuddy(FComboWidth);
  auto* heightLabel = new QLabel(tr("Max &Height:"), group);
  heightLabel->setBuddy(FComboHeight);
  form->addRow(widthLabel, FComboWidth);
  form->addRow(heightLabel, FComboHeight);

  auto* buttons = new QHBoxLayout;
  const std::pair<QString, int> kinds[] = {{tr("Resize"), mrYes}, {tr("Do not resize"), mrNo}, {tr("Cancel"), mrCancel}};
  for (const auto& [text, result] : kinds) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(result == mrYes ? QStringLiteral("BtnResize")
                                     : result == mrNo ? QStringLiteral("BtnKeep") : QStringLiteral("BtnCancel"));
    if (result == mrYes) b->setDefault(true);
    connect(b, &QPushButton::clicked, this, [this, r = result] { done(r); });
    buttons->addWidget(b);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
}

int TResPicDlg::MaxWidth() const { return FComboWidth->currentText().trimmed().toInt(); }
int TResPicDlg::MaxHeight() const { return FComboHeight->currentText().trimmed().toInt(); }

int TResPicDlg::Ask(int& maxWidth, int& maxHeight, QWidget* parent) {
  TResPicDlg dlg(parent);
  dlg.FComboWidth->setCurrentText(QString::number(maxWidth));
  dlg.FComboHeight->setCurrentText(QString::number(maxHeight));
  const int result = dlg.exec();
  if (result != mrYes && result != mrNo) return mrCancel;
  maxWidth = dlg.MaxWidth();
  maxHeight = dlg.MaxHeight();
  return result;
}

void TResPicDlg::Install(TSettingValues& settings, QWidget* parent) {
  QPointer<QWidget> owner(parent);
  SetIgcxResizeQuestion([&settings, owner](int& maxWidth, int& maxHeight) {
    const int result = Ask(maxWidth, maxHeight, owner.data());
    if (result != mrCancel) {
      settings.IgcXImageWidth = maxWidth;
      settings.IgcXImageHeight = maxHeight;
    }
    return result;
  });
}
