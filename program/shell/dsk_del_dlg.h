// Window > Desktops > Delete: the saved desktops in a list; Delete takes the
// selected ones out and closes, Escape closes with nothing removed. The
// names left in the list are the new desktop list.
#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;

class TDskDelDlg final : public QDialog {
  Q_OBJECT
 public:
  TDskDelDlg(const QStringList& names, QWidget* parent = nullptr);
  // The names left in the list.
  QStringList Names() const;
  QListWidget* DskList() const noexcept { return FList; }
  QPushButton* DeleteBtn() const noexcept { return FDelete; }
  void DeleteBtnClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QListWidget* FList;
  QPushButton* FDelete;
};
