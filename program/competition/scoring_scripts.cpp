/*
 * Keeps a list of scoring scripts in which each item records whether the list owns its script. Add
 * takes ownership, AddShared only refers to a script kept elsewhere, and Delete and Clear free
 * owned scripts only. Assign rebuilds the list from fresh owned copies, so it never shares scripts
 * with the source.
 */
#include "competition/scoring_scripts.h"

#include <algorithm>

#include <QCoreApplication>

#include "competition/competition_hooks.h"

TScoringScript::TScoringScript() : Created(ContestNow()), Modified(Created) {}

QString TScoringScript::GetName() const {
  if (Lines.isEmpty()) return {};
  // Skips the first eight characters and chop drops the last one: "Program Daily;" gives "Daily".
  QString name = Lines.first().mid(8, 1024);
  name.chop(1);
  if (IsBuiltIn()) name += QLatin1String(" (") + QCoreApplication::translate("ScoringScript", "default") + QLatin1Char(')');
  return name;
}

TScoringScripts::~TScoringScripts() { Clear(); }

TScoringScript* TScoringScripts::GetScript(int index) const noexcept {
  return index >= 0 && index < Count() ? FItems[static_cast<size_t>(index)].Script : nullptr;
}

int TScoringScripts::Add(std::unique_ptr<TScoringScript> script) {
  FItems.push_back({script.release(), true});
  return Count() - 1;
}

void TScoringScripts::SortByStoredName() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const TItem& a, const TItem& b) {
    return QString::compare(a.Script->StoredName, b.Script->StoredName, Qt::CaseSensitive) < 0;
  });
}

int TScoringScripts::AddShared(TScoringScript* script) {
  FItems.push_back({script, false});
  return Count() - 1;
}

void TScoringScripts::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  // The item is copied before erase, and its script is freed only after it has left the list.
  const TItem item = FItems[static_cast<size_t>(index)];
  FItems.erase(FItems.begin() + index);
  if (item.Owned) delete item.Script;
}

// Deleting from the end means no erase has to shift the items behind it.
void TScoringScripts::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

QString TScoringScripts::GetName(int index) const {
  const TScoringScript* script = GetScript(index);
  QString name = script && !script->Lines.isEmpty() ? script->GetName() : QString();
  // Positions count from one, so index 0 becomes "Script 1".
  if (name.isEmpty()) name = QStringLiteral("Script ") + QString::number(index + 1);
  return name.replace(QLatin1Char('_'), QLatin1Char(' '));
}

void TScoringScripts::Assign(const TScoringScripts& other) {
  // Without this check, Clear would free the source's own scripts before they were copied.
  if (&other == this) return;
  Clear();
  for (const TItem& item : other.FItems) {
    auto copy = std::make_unique<TScoringScript>();
    // StoredName is not copied, so the copies carry an empty one.
    copy->Lines = item.Script->Lines;
    copy->Id = item.Script->Id;
    copy->Category = item.Script->Category;
    copy->Created = item.Script->Created;
    copy->Modified = item.Script->Modified;
    Add(std::move(copy));
  }
}

int TScoringScripts::IndexOfId(int64_t id) const noexcept {
  // With duplicate ids, the first match wins.
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<size_t>(i)].Script->Id == id) return i;
  return -1;
}

int TScoringScripts::DefaultScriptIndex() const noexcept {
  const int index = IndexOfId(3);
  if (index >= 0) return index;
  // Falls back to the first script.
  return FItems.empty() ? -1 : 0;
}
