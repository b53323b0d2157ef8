// Questions and messages of engine code to the user. Engine code never opens
// a dialog: it asks the process-wide prompt, whose answers are the modal
// results the dialog would return. The views install a prompt built on Qt
// dialogs; tests and batch runs install scripted answers.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <optional>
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

  // A question with the check box "&Don't show this message again". When
  // show is false nothing is asked and def comes back; otherwise show
  // becomes false when the box was ticked. Without a dialog of its own a
  // prompt asks the plain question and leaves show as it is.
  virtual int AskDontShow(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) {
    return show ? Ask(kind, text, buttons) : def;
  }
  // The same with the box "Repeat this action for all following files";
  // callers pass the previous answer as def, so a ticked box answers the
  // following files alike.
  virtual int AskRepeat(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) {
    return show ? Ask(kind, text, buttons) : def;
  }
  // A text box under the caption and prompt, filled with text; true after
  // OK with text replaced, false on Cancel with text unchanged.
  virtual bool InputQuery(const QString& caption, const QString& prompt, QString& text) { return false; }
  // A choice from the items (the first preselected): the chosen item, or
  // an empty text after Cancel.
  virtual QString InputCombo(const QString& caption, const QString& prompt, const QStringList& items) { return {}; }
  // A question whose buttons carry captions of their own: captions[i]
  // labels the i-th button shown (an empty or missing one keeps the
  // standard text). Without a dialog of its own a prompt asks the plain
  // question.
  virtual int AskCaptions(TPromptKind kind, const QString& text, TPromptButtons buttons, const QStringList& captions) {
    return Ask(kind, text, buttons);
  }
};

// The process-wide prompt (main thread only); nullptr when none is installed.
IPrompt* CurrentPrompt() noexcept;
// Installs a prompt (not owned) and returns the previous one.
IPrompt* SetCurrentPrompt(IPrompt* prompt) noexcept;

// Asks the current prompt; without one every question is closed unanswered
// (mrNone) and messages go nowhere.
int PromptAsk(TPromptKind kind, const QString& text, TPromptButtons buttons);
void PromptTell(TPromptKind kind, const QString& text);
// The members above through the current prompt; without one nothing is
// asked: the questions give mrNone, the text box false, the choice "".
int PromptAskDontShow(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show);
int PromptAskRepeat(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show);
bool PromptInputQuery(const QString& caption, const QString& prompt, QString& text);
QString PromptInputCombo(const QString& caption, const QString& prompt, const QStringList& items);
int PromptAskCaptions(TPromptKind kind, const QString& text, TPromptButtons buttons, const QStringList& captions);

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
  // Whether the check box of the next question with one is ticked (not
  // ticked once the script is used up).
  void PushTick(bool ticked) { FTicks.push_back(ticked); }
  // What the user types into the next text box or picks in the next choice;
  // PushCancel cancels it instead. Used up, every further one is cancelled.
  void PushText(const QString& text) { FTexts.push_back(text); }
  void PushCancel() { FTexts.push_back(std::nullopt); }

  int Ask(TPromptKind kind, const QString& text, TPromptButtons buttons) override;
  void Tell(TPromptKind kind, const QString& text) override;
  int AskDontShow(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) override;
  int AskRepeat(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show) override;
  bool InputQuery(const QString& caption, const QString& prompt, QString& text) override;
  QString InputCombo(const QString& caption, const QString& prompt, const QStringList& items) override;
  int AskCaptions(TPromptKind kind, const QString& text, TPromptButtons buttons, const QStringList& captions) override;

  std::vector<QString> Questions;         // texts asked, in order
  std::vector<TPromptButtons> Buttons;    // the buttons of each question
  std::vector<QString> Messages;          // texts told, in order
  std::vector<QString> Captions;          // captions of the text boxes and choices, in order
  std::vector<QString> Prompts;           // prompts of the text boxes, in order
  std::vector<QStringList> ButtonCaptions;  // own button captions of each question (empty: standard)

 private:
  int AskWithBox(TPromptKind kind, const QString& text, TPromptButtons buttons, int def, bool& show);
  std::optional<QString> NextText();

  std::deque<int> FAnswers;
  std::deque<bool> FTicks;
  std::deque<std::optional<QString>> FTexts;
  int FFallback;
};
