// The check-box questions, the text box and the list choice answered alike
// by the scripted prompt and by the program's dialogs (clicked by the test).
#include "widgets/dialog_prompt.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/prompt.h"
#include "modal_answer.h"

namespace {

// What the user does with the next question.
struct TUserAnswer {
  // One of the mr result codes; the dialog driver clicks Yes only for mrYes and No for anything
  // else.
  int button = mrNone;
  // Whether the user ticks the box that stops the question from being asked again.
  bool tick = false;
  std::optional<QString> text;  // typed or picked; none = Cancel
};

// Lets each parameterised test run unchanged against the scripted prompt and the real dialogs;
// Next must be called before the question it answers.
class IDriver {
 public:
  virtual ~IDriver() = default;
  virtual IPrompt& Prompt() = 0;
  virtual void Next(const TUserAnswer& answer) = 0;
  // Questions, text boxes and choices that came up so far.
  virtual int Shown() const = 0;
};

class TScriptDriver final : public IDriver {
 public:
  IPrompt& Prompt() override { return FPrompt; }
  // Queues every part of the answer, whatever kind of question comes next.
  void Next(const TUserAnswer& a) override {
    FPrompt.Push(a.button);
    FPrompt.PushTick(a.tick);
    if (a.text)
      FPrompt.PushText(*a.text);
    else
      FPrompt.PushCancel();
  }
  // Counts the questions and captions the scripted prompt recorded.
  int Shown() const override { return int(FPrompt.Questions.size() + FPrompt.Captions.size()); }

 private:
  TScriptedPrompt FPrompt;
};

class TDialogDriver final : public IDriver {
 public:
  IPrompt& Prompt() override { return FPrompt; }
  void Next(const TUserAnswer& a) override {
    // The TModalAnswer acts on the next modal widget; FAnswers keeps each one alive for the whole
    // test.
    FAnswers.push_back(std::make_unique<TModalAnswer>([this, a](QWidget* modal) {
      ++FShown;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // The check box is looked up by its object name; it is ticked only when the answer asks
        // for it.
        auto* check = box->findChild<QCheckBox*>(QStringLiteral("__DSA_CheckBox"));
        if (check && a.tick) check->setChecked(true);
        box->button(a.button == mrYes ? QMessageBox::Yes : QMessageBox::No)->click();
      } else if (auto* input = qobject_cast<QInputDialog*>(modal)) {
        // With no text the dialog is cancelled, so PromptInputQuery must return false.
        if (!a.text) return input->reject();
        input->findChild<QLineEdit*>()->setText(*a.text);
        input->accept();
      } else if (auto* combo = modal->findChild<QComboBox*>(QStringLiteral("ComboBox"))) {
        if (!a.text) return modal->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
        combo->setCurrentText(*a.text);
        modal->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
      } else {
        // Any other modal widget fails the test without being closed.
        ADD_FAILURE() << "an unknown dialog came up";
      }
    }));
  }
  int Shown() const override { return FShown; }

 private:
  TDialogPrompt FPrompt;
  std::vector<std::unique_ptr<TModalAnswer>> FAnswers;
  int FShown = 0;
};

class PromptQuestions : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The parameter true selects the real dialogs, false the script.
    if (GetParam())
      driver = std::make_unique<TDialogDriver>();
    else
      driver = std::make_unique<TScriptDriver>();
  }
  std::unique_ptr<IDriver> driver;
};

TEST_P(PromptQuestions, SuppressedQuestionGivesTheDefaultUnasked) {
  const TPromptScope scope(&driver->Prompt());
  bool show = false;
  // show == false means the box was ticked before: each call returns its given default (mrNo, then
  // mrYes) and shows nothing.
  EXPECT_EQ(PromptAskDontShow(TPromptKind::Confirmation, "q", pbYes | pbNo, mrNo, show), mrNo);
  EXPECT_EQ(PromptAskRepeat(TPromptKind::Confirmation, "q", pbYes | pbNo, mrYes, show), mrYes);
  EXPECT_FALSE(show);
  EXPECT_EQ(driver->Shown(), 0);
}

TEST_P(PromptQuestions, TickedBoxSuppressesAndRepeats) {
  const TPromptScope scope(&driver->Prompt());
  const struct {
    bool repeat;
    bool tick;
    int button;
  } cases[] = {{false, true, mrYes}, {false, false, mrNo}, {true, true, mrNo}, {true, false, mrYes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repeat * 10 + c.tick);
    const int before = driver->Shown();
    auto ask = c.repeat ? PromptAskRepeat : PromptAskDontShow;
    bool show = true;
    driver->Next({c.button, c.tick, std::nullopt});
    // The default mrCancel matches no answer, so the result must come from the user.
    const int first = ask(TPromptKind::Confirmation, "Overwrite a.igc?", pbYes | pbNo, mrCancel, show);
    EXPECT_EQ(first, c.button);
    // Ticking the box turns show off for the next call.
    EXPECT_EQ(show, !c.tick);
    EXPECT_EQ(driver->Shown(), before + 1);
    // The following file: a ticked box answers as before, unasked.
    if (c.tick) {
      // The default passed is the first answer, so a suppressed question returns what the user
      // chose before.
      EXPECT_EQ(ask(TPromptKind::Confirmation, "Overwrite b.igc?", pbYes | pbNo, first, show), first);
      EXPECT_EQ(driver->Shown(), before + 1);
    }
  }
}

TEST_P(PromptQuestions, TextBox) {
  const TPromptScope scope(&driver->Prompt());
  QString text = "old";
  // Cancel: the call returns false and leaves text unchanged.
  driver->Next({mrNone, false, std::nullopt});
  EXPECT_FALSE(PromptInputQuery("Name", "Pilot:", text));
  EXPECT_EQ(text, "old");
  driver->Next({mrNone, false, QStringLiteral("new")});
  EXPECT_TRUE(PromptInputQuery("Name", "Pilot:", text));
  EXPECT_EQ(text, "new");
  EXPECT_EQ(driver->Shown(), 2);
}

TEST_P(PromptQuestions, ListChoice) {
  const TPromptScope scope(&driver->Prompt());
  const QStringList towns{"Berlin", "Bern", "Bonn"};
  driver->Next({mrNone, false, QStringLiteral("Bern")});
  EXPECT_EQ(PromptInputCombo("Town", "Choose:", towns), "Bern");
  // Cancelling a list choice returns an empty string.
  driver->Next({mrNone, false, std::nullopt});
  EXPECT_EQ(PromptInputCombo("Town", "Choose:", towns), "");
  EXPECT_EQ(driver->Shown(), 2);
}

INSTANTIATE_TEST_SUITE_P(ScriptAndDialogs, PromptQuestions, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dialogs" : "Script"; });

TEST(PromptQuestions, WithoutAPromptNothingIsAsked) {
  // Without a prompt every question is answered negatively: mrNone, false with the text kept, and
  // an empty choice.
  const TPromptScope scope(nullptr);
  bool show = true;
  EXPECT_EQ(PromptAskDontShow(TPromptKind::Confirmation, "q", pbYes | pbNo, mrYes, show), mrNone);
  QString text = "kept";
  EXPECT_FALSE(PromptInputQuery("c", "p", text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(PromptInputCombo("c", "p", {"a"}), "");
}

// A prompt that knows only the two plain members still answers the others.
class TPlainPrompt final : public IPrompt {
 public:
  // Counts the call, then answers mrYes through the comma operator.
  int Ask(TPromptKind, const QString&, TPromptButtons) override { return ++asked, mrYes; }
  void Tell(TPromptKind, const QString&) override {}
  int asked = 0;
};

TEST(PromptQuestions, PlainPromptAsksThePlainQuestion) {
  TPlainPrompt plain;
  const TPromptScope scope(&plain);
  bool show = true;
  // With show true the question goes to Ask, so the result is its mrYes, not the default mrNo, and
  // show stays true.
  EXPECT_EQ(PromptAskDontShow(TPromptKind::Confirmation, "q", pbYes | pbNo, mrNo, show), mrYes);
  EXPECT_TRUE(show);
  show = false;
  // With show false the default mrNo comes back without calling Ask.
  EXPECT_EQ(PromptAskRepeat(TPromptKind::Confirmation, "q", pbYes | pbNo, mrNo, show), mrNo);
  EXPECT_EQ(plain.asked, 1);
  QString text;
  // TPlainPrompt overrides neither InputQuery nor InputCombo, so these run IPrompt's own versions.
  EXPECT_FALSE(plain.InputQuery("c", "p", text));
  EXPECT_EQ(plain.InputCombo("c", "p", {"a"}), "");
}

TEST(PromptQuestions, OwnButtonCaptionsLabelTheButtonsInOrder) {
  TDialogPrompt prompt;
  const TPromptScope scope(&prompt);
  QStringList seen;
  const TModalAnswer answer([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    // Reads the captions of Yes, No and Cancel in that order before answering No.
    for (const auto button : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) seen << box->button(button)->text();
    box->button(QMessageBox::No)->click();
  });
  // The two captions go to the first two buttons; Cancel gets none.
  EXPECT_EQ(PromptAskCaptions(TPromptKind::Error, "Newer online", pbYes | pbNo | pbCancel,
                              {QStringLiteral("Yes, reload"), QStringLiteral("Upload anyway")}),
            mrNo);
  ASSERT_EQ(seen.size(), 3);
  EXPECT_EQ(seen[0], QStringLiteral("Yes, reload"));
  EXPECT_EQ(seen[1], QStringLiteral("Upload anyway"));
  EXPECT_FALSE(seen[2].isEmpty()) << "no caption of its own keeps the standard text";
  // A prompt without own captions asks the plain question.
  TPlainPrompt plain;
  const TPromptScope plainScope(&plain);
  // The plain prompt ignores the captions and answers through Ask.
  EXPECT_EQ(PromptAskCaptions(TPromptKind::Error, "q", pbYes | pbNo, {QStringLiteral("A")}), mrYes);
  EXPECT_EQ(plain.asked, 1);
}

}  // namespace
