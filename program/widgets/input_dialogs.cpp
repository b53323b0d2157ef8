/*
 * Builds and runs small modal dialogs. The choice dialog is laid out by hand in dialog units of
 * its own font and read back through the combo box's object name. DetailsMessageDlg reuses the
 * shared message box and only relabels its OK button.
 */
#include "widgets/input_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <memory>

#include "widgets/control_helpers.h"
#include "widgets/message_dialogs.h"

namespace {

// Without a primary screen the widget keeps its position.
void CentreOnScreen(QWidget& w) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  w.move(area.center() - QPoint(w.width() / 2, w.height() / 2));
}

}  // namespace

QDialog* CreateInputComboDialog(const QString& caption, const QString& prompt, const QStringList& items,
                                QWidget* parent) {
  auto* dialog = new QDialog(parent);
  dialog->setWindowTitle(caption);
  // All geometry below is in dialog units converted through the font's average character size, so
  // the layout scales with the font.
  const QSize du = GetAveCharSize(dialog->fontMetrics());
  auto x = [du](int units) { return DialogUnitsToPixelsX(units, du); };
  auto y = [du](int units) { return DialogUnitsToPixelsY(units, du); };

  auto* label = new QLabel(prompt, dialog);
  label->setWordWrap(true);
  // The prompt is no wider than its natural width or 164 units; its height is what word wrapping
  // needs at that width.
  const int labelWidth = std::min(label->sizeHint().width(), x(164));
  label->setGeometry(x(8), y(8), labelWidth, label->heightForWidth(labelWidth));

  auto* combo = new QComboBox(dialog);
  combo->setObjectName(QStringLiteral("ComboBox"));
  combo->addItems(items);
  if (!items.isEmpty()) combo->setCurrentIndex(0);
  combo->setGeometry(x(8), label->geometry().bottom() + 1 + 5, x(164), combo->sizeHint().height());

  // The combo box sits 5 pixels under the label and the buttons 15 pixels under the combo box. The
  // fixed height ends 13 pixels below the buttons.
  const int buttonTop = combo->geometry().bottom() + 1 + 15;
  const int buttonWidth = x(50), buttonHeight = y(14);
  auto* ok = new QPushButton(QApplication::translate("InputDialogs", "OK"), dialog);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  ok->setGeometry(x(38), buttonTop, buttonWidth, buttonHeight);
  auto* cancel = new QPushButton(QApplication::translate("InputDialogs", "Cancel"), dialog);
  cancel->setObjectName(QStringLiteral("CancelButton"));
  cancel->setGeometry(x(92), buttonTop, buttonWidth, buttonHeight);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

  dialog->setFixedSize(x(180), buttonTop + buttonHeight + 13);
  return dialog;
}

QString InputComboQuery(const QString& caption, const QString& prompt, const QStringList& items) {
  // The dialog has no parent and is owned here, so it is deleted on every return path.
  std::unique_ptr<QDialog> dialog(CreateInputComboDialog(caption, prompt, items));
  CentreOnScreen(*dialog);
  if (dialog->exec() != QDialog::Accepted) return {};
  // The combo box is found by the object name set when the dialog was built.
  return dialog->findChild<QComboBox*>(QStringLiteral("ComboBox"))->currentText();
}

int DetailsMessageDlg(const QString& message, TPromptKind kind) {
  std::unique_ptr<QMessageBox> box(CreateMessageDlg(MessageDlgTitle(kind), message, kind, pbOk | pbClose));
  // The Ok button is relabelled, so choosing Details still maps to mrOk through MessageDlgResult.
  box->button(QMessageBox::Ok)->setText(QApplication::translate("InputDialogs", "Details"));
  box->exec();
  return MessageDlgResult(*box);
}
