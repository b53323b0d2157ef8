// The scoring scripts of a class: each a Pascal text with its database
// identity. Ids 1 to 0xFFFFF are the built-in scripts shipped with the
// program; the competition keeps them and every class's list only refers
// to them. Running the scripts is the scoring's business (IContestScoring).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/date_utils.h"

class TXMLStream;

class TScoringScript {
 public:
  // Created and updated now, category 1.
  TScoringScript();

  QStringList Lines;
  int64_t Id = 0;  // id_script
  QString StoredName;  // the name column as read (the list sorts by it)
  int32_t Category = 1;
  TDateTime Created = 0;
  TDateTime Modified = 0;

  bool IsBuiltIn() const noexcept { return Id >= 1 && Id <= 0xFFFFF; }
  // The first line after "Program " without its ";"; a built-in script
  // adds " (default)".
  QString GetName() const;
};

class TScoringScripts {
 public:
  TScoringScripts() = default;
  ~TScoringScripts();
  TScoringScripts(const TScoringScripts&) = delete;
  TScoringScripts& operator=(const TScoringScripts&) = delete;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // nullptr outside the list.
  TScoringScript* GetScript(int index) const noexcept;
  // A script of this list's own; returns its index.
  int Add(std::unique_ptr<TScoringScript> script);
  // A built-in script the competition keeps (not owned).
  int AddShared(TScoringScript* script);
  // Frees the list's own scripts; nothing outside the list.
  void Delete(int index);
  void Clear();
  // The script's name, "Script n" when it has none; "_" shown as blanks.
  QString GetName(int index) const;
  // Copies of every script (built-in ones too; the copies are this list's).
  void Assign(const TScoringScripts& other);
  int IndexOfId(int64_t id) const noexcept;
  // By the stored names, compared by character codes; equal names keep their order.
  void SortByStoredName();
  // The index of script 3; else 0, or -1 for an empty list.
  int DefaultScriptIndex() const noexcept;
  // "scripts" with one "script" (sid from 1) holding the text as CDATA.
  void WriteXml(TXMLStream& strm) const;

 private:
  struct TItem {
    TScoringScript* Script;
    bool Owned;
  };
  std::vector<TItem> FItems;
};
