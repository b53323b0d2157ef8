// Competitions scored by their scripts for the tests: the script scoring
// installed with a scripted prompt, an error view that answers from a list
// and records what it was shown, and a clock that moves one minute per
// reading; a class in a temporary competition folder.
#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "competition/contest.h"
#include "competition/script_scoring.h"
#include "competition_fixture.h"
#include "core/prompt.h"

// Answers failed scripts in order: the lines to run again, or nullopt for
// Cancel (also once the answers are used up).
class TScriptedErrorView final : public IScriptErrorView {
 public:
  bool RunAgain(QStringList& lines, const TScriptErrorInfo& error) override {
    Shown.push_back(error);
    Scripts.push_back(lines);
    if (Answers.empty() || !Answers.front()) {
      if (!Answers.empty()) Answers.pop_front();
      return false;
    }
    lines = *Answers.front();
    Answers.pop_front();
    return true;
  }
  std::deque<std::optional<QStringList>> Answers;
  std::vector<TScriptErrorInfo> Shown;
  std::vector<QStringList> Scripts;
};

// The script scoring, the error view, a prompt and the clock for the scope.
class TScoringScope {
 public:
  TScoringScope() : FScoring(Scoring), FErrors(&Errors), FPrompt(&Prompt) {
    SetContestClock([this] { return 45474.5 + FTicks++ / 1440.0; });
  }
  ~TScoringScope() { SetContestClock(nullptr); }
  TScoringScope(const TScoringScope&) = delete;
  TScoringScope& operator=(const TScoringScope&) = delete;

  TScriptScoring Scoring;
  TScriptedErrorView Errors;
  TScriptedPrompt Prompt;

 private:
  TScriptScoringScope FScoring;
  TScriptErrorViewScope FErrors;
  TPromptScope FPrompt;
  int FTicks = 0;
};

// A competition in a temporary folder ("test.qzcx" there) with one class.
struct TScoredCompetition {
  TScoredCompetition() {
    db.FFileName = folder.filePath(QStringLiteral("test.qzcx"));
    contest = new TContest(&db);
  }
  // A script of the class's own; its index.
  int AddScript(const QStringList& lines) {
    auto s = std::make_unique<TScoringScript>();
    s->Lines = lines;
    return contest->Scripts.Add(std::move(s));
  }
  TContestant* AddContestant(const QString& last, const QString& compId) {
    const int i = contest->Contestants().Append(MakeContestant(QStringLiteral("Ann"), last, compId));
    return contest->Contestants().GetContestant(i);
  }
  QString Path(const QString& relative) const { return folder.filePath(relative); }

  QTemporaryDir folder;
  TRPDB db;
  TContest* contest = nullptr;  // owned by db
};
