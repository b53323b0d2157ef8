// A drop-down list under a search edit: filters its entries by the typed
// text, shows the matching part in bold and hands back the picked entry.
#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class QLineEdit;
class QListWidget;

struct TSearchEntry {
  QString Text;
  QVariant Object;  // handed to the pick callback
};

class TPopupSearchForm : public QFrame {
  Q_OBJECT
 public:
  using TPickEvent = std::function<void(TPopupSearchForm* sender, const QVariant& object)>;

  explicit TPopupSearchForm(QWidget* parent = nullptr);
  ~TPopupSearchForm() override;

  // Hooks the edit's typing and keys; entries (copied when given) become the
  // master list and fill the list.
  void Attach(QLineEdit* edit, const QList<TSearchEntry>* entries, TPickEvent onPick);
  // Opens under the edit's bottom-left corner, highlighting searchText.
  void ShowBelow(const QString& searchText, QLineEdit* edit);
  // Sets the edit's text without filtering on it.
  void SetEditTextSilently(const QString& text, QLineEdit* edit);
  // Height for 3 to 10 entries of the master list, the given width.
  void AdjustSize(int width);
  // Row in the shown list, -1 for none.
  int GetSelectedIndex() const;
  // Object of the selected entry; invalid for none.
  QVariant GetSelectedObject() const;
  void SelectPrevious();
  void SelectNext();
  // The text shown in bold where entries contain it.
  void SetSearchText(const QString& text);
  QString SearchText() const { return FSearchText; }

  QListWidget* ListBox() const noexcept { return FList; }
  // Pixels per entry.
  int ItemHeight() const noexcept { return FItemHeight; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void EditChanged(const QString& text);
  // The list gets every entry whose text contains search, ignoring case (all for an empty one).
  void Fill(const QString& search);
  // Enter or a click: the selected entry goes to the callback and into the edit.
  void PickSelected();

  QListWidget* FList = nullptr;
  QList<TSearchEntry> FEntries;
  bool FAttached = false;
  QString FSearchText;
  QPointer<QLineEdit> FEdit;
  TPickEvent FOnPick;
  bool FSilent = false;
  int FItemHeight = 13;
};
