#include "mapviews/picture_hints.h"

TPictureHintHooks& PictureHints() noexcept {
  static TPictureHintHooks hooks;
  return hooks;
}

QStringList PictureHintPages(const QString& list) {
  QStringList pages;
  for (const QString& name : list.split(u';', Qt::SkipEmptyParts))
    if (const QString trimmed = name.trimmed(); !trimmed.isEmpty()) pages << trimmed;
  return pages;
}
