/*
 * Tests flight validation by copying fake validation modules and fake DOS programs into the
 * validation folder, registering their SHA-256 hashes as known, and checking the code
 * ValidateFlightFile returns: 1 for OK, 2 for invalid, 3 for not checked. The fakes append lines
 * to the file named by VOLANTIS_FAKE_VALI_LOG, and Calls reads that log back, so a test can see
 * which module or program ran and with what arguments. SetUp writes a small IGC flight before
 * every test, and TearDown clears the variable and restores the program timeout that one test
 * lowers. DosValidation also puts a fake dosbox script ahead of the rest of PATH.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "../core/data_root.h"
#include "core/image_utils.h"
#include "core/prompt.h"
#include "core/text_utils.h"
#include "flights/igc_validation.h"

namespace {

class Validation : public testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(GetValiDir());
    // The fake modules and the fake dosbox script both append to this file, so one log shows every
    // call made during a test.
    qputenv("VOLANTIS_FAKE_VALI_LOG", (Work + "/calls.txt").toLocal8Bit());
    // The fake module's validate line ends with this A record, which lets a test tell which file
    // it was handed.
    WriteFileBytes(Flight, "AXXX001\r\nB1000004630000N01500000EA0050000500\r\nGABC\r\n");
  }
  void TearDown() override {
    qunsetenv("VOLANTIS_FAKE_VALI_LOG");
    // The timeout is global and AHangingProgramIsKilled sets it to 500 ms, so it is put back here
    // for the tests that follow.
    SetValiProgramTimeoutMs(100000);
  }
  // A fake module of a kind under a name in the validation folder.
  void Install(const char* kind, const QString& name, bool known = true) {
    const QString target = GetValiDir() + u'/' + name;
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(QStringLiteral(FAKE_VALI_DIR "/fake_vali_%1.so").arg(kind), target)) << name.toStdString();
    // Registering the hash is what makes the module loadable; with known = false it stays unlisted
    // and is refused.
    if (known) TValidationTrust::Program().AddKnownHash(TValidationTrust::FileSha256Hex(target));
  }
  QStringList Calls() const {
    QFile f(Work + "/calls.txt");
    // When no fake ran, the log does not exist and the list is empty.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  // The result argument starts at 0 on every call, because a nonzero value makes
  // ValidateFlightFile return at once without validating (see the last step of the first test).
  uint8_t Validate(const QString& file, const QString& code, bool dos = false, std::vector<int>* percents = nullptr) {
    uint8_t result = 0;
    return ValidateFlightFile(file, code, dos, [percents](int p, const QString&) {
      if (percents) percents->push_back(p);
    }, result);
  }

  TTestDataRoot Root;
  QString Work = Root.Sibling(QStringLiteral("work"));
  QString Flight = Work + "/f.igc";
};

}  // namespace

TEST_F(Validation, ModulesAreTriedFromNineDownAndTheFirstLoadableDecides) {
  // The "novalidate" fakes do not count as loadable and leave no line in the log, so the search
  // goes on past LXN9 and LXN3 to the unnumbered module.
  Install("novalidate", "IGC-LXN9.so");
  Install("novalidate", "IGC-LXN3.so");
  Install("ok", "IGC-LXN.so");
  std::vector<int> percents;
  EXPECT_EQ(Validate(Flight, "FIL", false, &percents), 1);
  EXPECT_EQ(Calls(), (QStringList{"ok init 0 -1", "ok validate " + Flight + " AXXX001"}));
  // With only three modules installed there are still twelve progress reports, falling by ten per
  // step from 110 to 0.
  EXPECT_EQ(percents, (std::vector<int>{110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 0}));
  EXPECT_EQ(ValidationResultName(1), "OK");

  // A loadable module that says "invalid" decides; the later one is not asked.
  QFile::remove(Work + "/calls.txt");
  // LXN2 is reached before the unnumbered module, so its "invalid" (2) is final and "ok" is never
  // initialised.
  Install("bad", "IGC-LXN2.so");
  EXPECT_EQ(Validate(Flight, "SDI"), 2);
  EXPECT_EQ(Calls(), (QStringList{"bad init 0 -1", "bad validate " + Flight + " AXXX001"}));

  // A flight validated once is not validated again.
  QFile::remove(Work + "/calls.txt");
  uint8_t done = 1;
  // done = 1 already marks the flight as validated, so it returns 1 and nothing is loaded, even
  // with DOS programs allowed.
  EXPECT_EQ(ValidateFlightFile(Flight, "LXN", true, {}, done), 1);
  EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(Validation, UnknownModulesNeverLoad) {
  Install("unlisted", "IGC-LXN.so", false);
  TScriptedPrompt prompt({mrYes});
  TPromptScope scope(&prompt);
  // The scripted yes is not used here: without the last argument nobody is asked, and the unlisted
  // module is refused with 3.
  EXPECT_EQ(Validate(Flight, "LXN"), 3);
  EXPECT_TRUE(Calls().isEmpty());
  EXPECT_EQ(ValidationResultName(3), "Not checked.");
  // The user may approve it once when asked; the server never asks.
  uint8_t result = 0;
  // The extra true argument allows the question; the one scripted yes approves the module, it
  // loads and returns 1.
  EXPECT_EQ(ValidateFlightFile(Flight, "LXN", false, {}, result, true), 1);
  ASSERT_EQ(prompt.Questions.size(), 1u);
  EXPECT_TRUE(prompt.Questions[0].contains("IGC-LXN.so"));
}

TEST_F(Validation, MessagesOfTheModuleAreCapturedAndLogged) {
  Install("message", "IGC-GCS.so");
  TScriptedPrompt prompt;
  TPromptScope scope(&prompt);
  EXPECT_EQ(Validate(Flight, "GCS"), 1);
  EXPECT_TRUE(prompt.Messages.empty());
  EXPECT_TRUE(TTestDataRoot::ReadLog("integrity.log").contains((Flight + " returns: Signature checked by the fake").toLocal8Bit()));

  // A module whose message box is its own: the user is told, work goes on.
  Install("ownbox", "IGC-XYZ.so");
  EXPECT_EQ(Validate(Flight, "XYZ"), 1);
  // This module's message box is turned into one prompt message, and the result is still 1.
  EXPECT_EQ(prompt.Messages, (std::vector<QString>{"Patch [MessageBoxA] failed!"}));
}

TEST_F(Validation, AnIgcxIsCheckedThroughATemporaryCopy) {
  Install("ok", "IGC-LXN.so");
  const QString igcx = Work + "/trip.igcx";
  // The container holds an empty first archive followed by an archive that holds the flight; the
  // module has to see the inner file's A record.
  WriteFileBytes(igcx, ZipListToStream({}) + ZipListToStream({{"trip.igc", "AFIL042\r\nB1000004630000N01500000EA0050000500\r\n"}}));
  EXPECT_EQ(Validate(igcx, "LXN"), 1);
  const QStringList calls = Calls();
  ASSERT_EQ(calls.size(), 2);
  // The third word up to the one before last is the path, so a path that contains spaces is still
  // read whole.
  const QString copy = calls[1].section(u' ', 2, -2);
  EXPECT_TRUE(copy.endsWith("/trip.igc")) << copy.toStdString();
  EXPECT_TRUE(calls[1].endsWith(" AFIL042"));
  // The temporary copy is removed once the check is done.
  EXPECT_FALSE(QFileInfo::exists(copy));

  // A damaged container decides nothing.
  WriteFileBytes(igcx, "not a zip");
  EXPECT_EQ(Validate(igcx, "LXN"), 3);
}

// The DOS programs run under a fake DOSBox on the PATH that records its
// arguments and acts as FAKE_DOSBOX_MODE says.
class DosValidation : public Validation {
 protected:
  void SetUp() override {
    Validation::SetUp();
    const QString bin = Root.Sibling("bin");
    QFile script(bin + "/dosbox");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes each argument on its own line, takes the mounted folder from the second
    // argument by stripping "mount c ", and writes the result file that FAKE_DOSBOX_MODE asks for;
    // "hang" sleeps for 30 s instead.
    script.write("#!/bin/sh\n"
                 "for a in \"$@\"; do echo \"$a\" >> \"$VOLANTIS_FAKE_VALI_LOG\"; done\n"
                 "dir=${2#mount c }\n"
                 "case \"$FAKE_DOSBOX_MODE\" in\n"
                 "  cam-ok) printf 'CAI validation\\r\\nLog Data Integrity Check ... OK\\r\\n' > \"$dir/EXITSCRN.TXT\" ;;\n"
                 "  zan-ok) printf '0\\r\\n' > \"$dir/EXITCODE.TXT\" ;;\n"
                 "  hang) exec sleep 30 ;;\n"
                 "esac\n");
    script.close();
    // Without the owner's execute bit the PATH lookup would not run the script.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    FOldPath = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ":" + FOldPath);
    for (const char* name : {"EXITCODE.EXE", "VALI-ZAN.exe", "VALI-CAM.exe"}) {
      const QString path = GetValiDir() + u'/' + name;
      // Each fake program is registered by hash, so the trust check accepts it just as it accepts
      // the modules.
      WriteFileBytes(path, QByteArray("MZ dos program ") + name);
      TValidationTrust::Program().AddKnownHash(TValidationTrust::FileSha256Hex(path));
    }
  }
  void TearDown() override {
    qputenv("PATH", FOldPath);
    qunsetenv("FAKE_DOSBOX_MODE");
    Validation::TearDown();
  }
  QByteArray FOldPath;
};

TEST_F(DosValidation, ProgramsRunUnderDosBox) {
  QString vali = GetValiDir();
  // The mount argument is expected without a trailing slash.
  if (vali.endsWith(u'/')) vali.chop(1);
  // The script writes no EXITCODE.TXT here, ReadExitCodeFile gives 100, and 100 counts as invalid.
  EXPECT_EQ(Validate(Flight, "ZAN", true), 2) << "no EXITCODE.TXT reads as 100";
  EXPECT_EQ(Calls(), (QStringList{"-c", "mount c " + vali, "-c", "c:", "-c", "cycles=max", "-c",
                                  "EXITCODE.EXE VALI-ZAN.exe VALI-FLT.IGC > EXITSCRN.TXT", "-c", "type EXITSCRN.TXT",
                                  "-c", "exit"}));
  EXPECT_TRUE(TTestDataRoot::ReadLog("integrity.log").contains("VALI-ZAN.exe VALI-FLT.IGC returns:100"));

  qputenv("FAKE_DOSBOX_MODE", "zan-ok");
  EXPECT_EQ(Validate(Flight, "ZAN", true), 1);
  qputenv("FAKE_DOSBOX_MODE", "cam-ok");
  // For CAM the verdict comes from the screen text in EXITSCRN.TXT and not from an exit code.
  EXPECT_EQ(Validate(Flight, "CAM", true), 1);
  // Without DOS programs, or for a code without one, nothing runs.
  EXPECT_EQ(Validate(Flight, "CAM", false), 3);
  // LXN has neither a DOS program nor an installed module, so nothing runs and the result is 3.
  EXPECT_EQ(Validate(Flight, "LXN", true), 3);
}

TEST_F(DosValidation, AHangingProgramIsKilled) {
  qputenv("FAKE_DOSBOX_MODE", "hang");
  SetValiProgramTimeoutMs(500);
  // The 30 s sleep outlasts the 500 ms timeout, so the program is killed and nothing is decided.
  EXPECT_EQ(Validate(Flight, "ZAN", true), 3);
}

TEST(ExitCodeFile, FirstNumberOr100) {
  TTestDataRoot root;
  const QString file = root.Sibling("x") + "/EXITCODE.TXT";
  EXPECT_EQ(ReadExitCodeFile(file), 100);
  // Lines without a number are skipped; "  65 " is the first with one, so the later "1" is
  // ignored.
  WriteFileBytes(file, "text\r\n  65 \r\n1\r\n");
  EXPECT_EQ(ReadExitCodeFile(file), 65);
  WriteFileBytes(file, "none\r\n");
  EXPECT_EQ(ReadExitCodeFile(file), 100);
}
