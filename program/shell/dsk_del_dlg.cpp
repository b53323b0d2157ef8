/*
 * Lists the saved desktop names for multiple selection. The Delete button or the Delete key
 * removes the selected rows, and Escape only closes. Callers read Names() after exec() whatever
 * the result, so the rows left become the new list.
 */
#include "shell/dsk_del_dlg.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TDskDelDlg::TDskDelDlg(const QStringList& names, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DskDelDlg"));
  setWindowTitle(tr("Delete Desktop"));
  resize(246, 227);
  auto* layout = new QVBoxLayout(this);
  FList = new QListWidget(this);
  FList->setObjectName(QStringLiteral("DskList"));
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->addItems(names);
  FList->installEventFilter(this);
  layout->addWidget(FList);
  FDelete = new QPushButton(tr("Delete"), this);
  FDelete->setObjectName(QStringLiteral("DeleteBtn"));
  FDelete->setDefault(true);
  layout->addWidget(FDelete, 0, Qt::AlignRight);
  connect(FDelete, &QPushButton::clicked, this, &TDskDelDlg::DeleteBtnClick);
}

void TDskDelDlg::DeleteBtnClick() {
  // Rows are taken from the last one back, so removing a row never shifts the index of a row still
  // to be checked.
  for (int i = FList->count() - 1; i >= 0; --i)
    if (FList->item(i)->isSelected()) delete FList->takeItem(i);
  // The dialog closes with reject even after deleting: the outcome lives in the remaining rows,
  // not in the dialog result.
  reject();
}

bool TDskDelDlg::eventFilter(QObject* watched, QEvent* e) {
  // The filter is on the list, so Delete and Escape are handled while the list has focus, before
  // the list itself sees them.
  if (watched == FList && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Delete) {
      DeleteBtnClick();
      return true;
    }
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

QStringList TDskDelDlg::Names() const {
  QStringList left;
  for (int i = 0; i < FList->count(); ++i) left << FList->item(i)->text();
  return left;
}
