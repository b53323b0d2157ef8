// Keeps a window's position, size and maximised state in the settings store:
// restored when asked, written back when the keeper goes.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class QSettings;
class QWidget;

// The stored placement: 20 bytes, little-endian.
struct TFormData {
  uint8_t Maximized = 0;                  // 1 when the window was maximised
  std::array<uint8_t, 3> Alignment{};     // written back as read
  int32_t Top = 0, Left = 0, Height = 0, Width = 0;  // pixels

  static constexpr int kSize = 20;
  QByteArray ToBytes() const;
  // False (and nothing changed) unless bytes holds exactly kSize bytes.
  bool FromBytes(const QByteArray& bytes);
};

// The placement rules on their own: fills data's rectangle for a window
// restored with (haveValue) or without a stored value, inside an area of
// referenceSize pixels.
struct TRegFormRules {
  bool Centered = false;
  bool Scaled = false;
  float ScaleWidth = 0.5f, ScaleHeight = 0.5f;
  // currentSize: the window's size before, kept when not Scaled.
  void Place(TFormData& data, bool haveValue, QSize referenceSize, QSize currentSize) const;
};

class TRegForm : public QObject {
  Q_OBJECT
 public:
  // form: the window kept (it owns the keeper). store: the settings store,
  // the program's default one when null (not owned).
  explicit TRegForm(QWidget* form, QSettings* store = nullptr);
  // Writes the placement when the form was restored.
  ~TRegForm() override;

  // Restores the placement from the value under key (a registry-style path
  // below the program's root, "\Software\Pelmora\Volantis" being the root
  // itself) and remembers the key for saving. A stored value of the wrong
  // kind or longer than 20 bytes raises EAppError; a shorter one counts as
  // none.
  void Restore(const QString& key);
  // Writes the placement now (the destructor does it too).
  void Save();

  TFormData FormData;
  QWidget* ParentForm() const noexcept { return FParentForm; }
  const QString& RegKeyName() const noexcept { return FRegKeyName; }
  // The value's name; empty means the form's object name.
  QString Caption;
  TRegFormRules Rules;
  // The area the window is kept in, pixels; by default the primary screen,
  // or the MDI area for a window inside one. Tests set their own.
  std::function<QSize()> ReferenceSize;

 private:
  QWidget* Target() const;
  QString ValueName() const;
  QString GroupOf() const;
  QSize DefaultReferenceSize() const;

  QWidget* FParentForm;
  QSettings* FStore;
  QString FRegKeyName;
  bool FSaved = false;
};
