#include "shell/reg_form.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/app_error.h"
#include "core/binary_record.h"

namespace {

const QString kRootKey = QStringLiteral("\\Software\\Pelmora\\Volantis");

}  // namespace

QByteArray TFormData::ToBytes() const {
  QByteArray b(kSize, '\0');
  TRecordWriter w(b);
  w.Put<uint8_t>(0, Maximized);
  for (int i = 0; i < 3; ++i) w.Put<uint8_t>(1 + i, Alignment[i]);
  w.Put<int32_t>(4, Top);
  w.Put<int32_t>(8, Left);
  w.Put<int32_t>(12, Height);
  w.Put<int32_t>(16, Width);
  return b;
}

bool TFormData::FromBytes(const QByteArray& b) {
  if (b.size() != kSize) return false;
  const TRecordReader r(b);
  Maximized = r.U8(0);
  for (int i = 0; i < 3; ++i) Alignment[i] = r.U8(1 + i);
  Top = r.Get<int32_t>(4);
  Left = r.Get<int32_t>(8);
  Height = r.Get<int32_t>(12);
  Width = r.Get<int32_t>(16);
  return true;
}

void TRegFormRules::Place(TFormData& d, bool haveValue, QSize ref, QSize current) const {
  const int refW = ref.width(), refH = ref.height();
  if (!haveValue) {
    d.Maximized = 0;
    d.Width = current.width();
    d.Height = current.height();
    if (Scaled) {
      d.Width = int(std::lrint(refW * double(ScaleWidth)));
      d.Height = int(std::lrint(refH * double(ScaleHeight)));
    }
    if (Centered) {
      d.Left = (refW - d.Width) / 2;
      d.Top = (refH - d.Height) / 2;
    }
  }
  // At least half of the window stays inside the area.
  d.Width = std::min(refW, int(d.Width));
  d.Height = std::min(refH, int(d.Height));
  d.Left = std::max(0, int(d.Left));
  d.Left = std::min(int(d.Left), refW - d.Width / 2);
  d.Top = std::max(0, int(d.Top));
  d.Top = std::min(int(d.Top), refH - d.Height / 2);
}

TRegForm::TRegForm(QWidget* form, QSettings* store) : QObject(form), FParentForm(form), FStore(store) {}

TRegForm::~TRegForm() {
  if (!FSaved) Save();
}

QWidget* TRegForm::Target() const {
  // A window inside an MDI area is placed through its frame.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(FParentForm->parentWidget())) return sub;
  return FParentForm;
}

QString TRegForm::ValueName() const { return Caption.isEmpty() ? FParentForm->objectName() : Caption; }

QString TRegForm::GroupOf() const {
  QString key = FRegKeyName;
  if (key.startsWith(kRootKey, Qt::CaseInsensitive)) key = key.mid(kRootKey.size());
  key.replace(u'\\', u'/');
  while (key.startsWith(u'/')) key.remove(0, 1);
  return key;
}

QSize TRegForm::DefaultReferenceSize() const {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(FParentForm->parentWidget()))
    if (QMdiArea* area = sub->mdiArea()) return area->viewport()->size();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->size();
  return {};
}

void TRegForm::Restore(const QString& key) {
  FRegKeyName = key;
  FSaved = false;
  if (key.isEmpty()) return;
  const QSize ref = ReferenceSize ? ReferenceSize() : DefaultReferenceSize();
  std::unique_ptr<QSettings> own;
  QSettings* store = FStore;
  if (!store) store = (own = std::make_unique<QSettings>(QStringLiteral("Pelmora"), QStringLiteral("Volantis"))).get();
  const QString group = GroupOf();
  if (!group.isEmpty()) store->beginGroup(group);
  const QVariant value = store->value(ValueName());
  if (!group.isEmpty()) store->endGroup();
  bool have = false;
  if (value.isValid()) {
    if (value.typeId() != QMetaType::QByteArray || value.toByteArray().size() > TFormData::kSize)
      throw EAppError(QCoreApplication::translate("TRegForm", "Invalid data type for '%1'").arg(ValueName()));
    have = FormData.FromBytes(value.toByteArray());
  }
  QWidget* target = Target();
  Rules.Place(FormData, have, ref, target->size());
  target->setGeometry(FormData.Left, FormData.Top, FormData.Width, FormData.Height);
  target->setWindowState(FormData.Maximized == 1 ? (target->windowState() | Qt::WindowMaximized)
                                                  : (target->windowState() & ~Qt::WindowMaximized));
}

void TRegForm::Save() {
  FSaved = true;
  if (FRegKeyName.isEmpty() || !FParentForm) return;
  QWidget* target = Target();
  if (target->isMaximized()) {
    // The normal placement of the last restore or save stays.
    FormData.Maximized = 1;
  } else {
    FormData.Maximized = 0;
    const QRect g = target->geometry();
    FormData.Top = g.top();
    FormData.Left = g.left();
    FormData.Height = g.height();
    FormData.Width = g.width();
  }
  std::unique_ptr<QSettings> own;
  QSettings* store = FStore;
  if (!store) store = (own = std::make_unique<QSettings>(QStringLiteral("Pelmora"), QStringLiteral("Volantis"))).get();
  const QString group = GroupOf();
  if (!group.isEmpty()) store->beginGroup(group);
  store->setValue(ValueName(), FormData.ToBytes());
  if (!group.isEmpty()) store->endGroup();
}
