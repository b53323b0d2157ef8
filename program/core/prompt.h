// Questions and messages of engine code to the user. Engine code never opens
// a dialog: it asks the process-wide prompt, whose answers are the modal
// results the dialog would return. The views install a prompt built on Qt
// dialogs; tests and batch runs install scripted answers.
#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <vector>

// Modal results of dialogs and questions.
enum TModalResult : int {
  mrNone = 0,  // the dialog was closed without a button
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrClose = 8,
  mrHelp = 9,
  mrTryAgain = 10,
  mrContinue = 11,
  mrAll = 12,
  mrNoToAll = 13,
  mrYesToAll = 14,
};

// Buttons of a question, shown in this order.
enum TPromptButton : uint32_t {
  pbYes = 1u << 0,
  pbNo = 1u << 1,
  pbOk = 1u << 2,
  pbCancel = 1u << 3,
  pbAbort = 1u << 4,
  pbRetry = 1u << 5,
  pbIgnore = 1u << 6,
  pbAll = 1u << 7,
  pbNoToAll = 1u << 8,
  pbYesToAll = 1u << 9,
  pbHelp = 1u << 10,
  pbClose = 1u << 11,
};
using TPromptButtons = uint32_t;

// The icon and title kind of a question or message.
enum class TPromptKind : int { Warning, Error, Information, Confirmation, Custom };

class IPrompt {
 public:
  virtual ~IPrompt() = default;
  // Shows the translated text with the buttons and returns the modal result
  // of the button chosen, mrNone when the dialog was closed.
  virtual int Ask(TPromptKind kind, const QString& text, TPromptButtons buttons) = 0;
  // A message with an OK button only.
  virtual void Tell(TPromptKind kind, const QString& text) = 0;
};

// The process-wide prompt (main thread only); nullptr when none is installed.
IPrompt* CurrentPrompt() noexcept;
// Installs a prompt (not owned) and returns the previous one.
IPrompt* SetCurrentPrompt(IPrompt* prompt) noexcept;

// Asks the current prompt; without one every question is closed unanswered
// (mrNone) and messages go nowhere.
int PromptAsk(TPromptKind kind, const QString& text, TPromptButtons buttons);
void PromptTell(TPromptKind kind, const QString& text);

// Installs a prompt for the scope's life and restores the previous one.
class TPromptScope {
 public:
  explicit TPromptScope(IPrompt* prompt) noexcept : FPrevious(SetCurrentPrompt(prompt)) {}
  ~TPromptScope() { SetCurrentPrompt(FPrevious); }
  TPromptScope(const TPromptScope&) = delete;
  TPromptScope& operator=(const TPromptScope&) = delete;

 private:
  IPrompt* FPrevious;
};

// Answers from a script, in order; when the script is used up every further
// question gets the fallback. Records what was asked and told.
class TScriptedPrompt final : public IPrompt {
 public:
  explicit TScriptedPrompt(std::vector<int> answers = {}, int fallback = mrNone)
      : FAnswers(answers.begin(), answers.end()), FFallback(fallback) {}

  void Push(int answer) { FAnswers.push_back(answer); }
  int Ask(TPromptKind kind, const QString& text, TPromptButtons buttons) override;
  void Tell(TPromptKind kind, const QString& text) override;

  std::vector<QString> Questions;         // texts asked, in order
  std::vector<TPromptButtons> Buttons;    // the buttons of each question
  std::vector<QString> Messages;          // texts told, in order

 private:
  std::deque<int> FAnswers;
  int FFallback;
};
