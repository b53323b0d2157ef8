// Random mutations of IGC text: the reader, the recalculation and the writer
// must survive truncated and garbage lines. Runs a few seconds; set
// VOLANTIS_FUZZ_SECONDS for a longer run by hand.
#include <gtest/gtest.h>

#include <QBuffer>
#include <chrono>
#include <random>

#include "core/app_error.h"
#include "igc_test_support.h"

using namespace flight_test;

namespace {

QByteArray SeedLog() {
  QStringList lines = {
      QStringLiteral("AXXXABC Test recorder"),
      QStringLiteral("HFDTE150719"),
      QStringLiteral("HFPLTPILOTINCHARGE:max muster"),
      QStringLiteral("HFTZNTIMEZONE:-3.5"),
      QStringLiteral("HFATS:101800"),
      QStringLiteral("HFELVELEVATION:450"),
      QStringLiteral("I053638FXA3941ENL4244WDI4547WVE4851RPM"),
      QStringLiteral("J020810HDT1113XYZ"),
      QStringLiteral("C150719120000150719000000000102"),
      QStringLiteral("LXXXRECORDER NOTE"),
      QStringLiteral("LQZ::HPPLTPILOT:Old Name"),
      QStringLiteral("LVOLANTIS SoaringBegin=5"),
      QStringLiteral("LVOLANTIS SoaringEnd=150"),
      QStringLiteral("LXMQZ::W:09010240"),
  };
  // The five Fly calls cover 20 + 60 + 60 + 60 + 20 = 220 seconds from 86000 s; with the default
  // Interval of 1 each second becomes one B record.
  TTrackWriter w(86000, 46.5, 15.0, 500);  // across midnight
  int n = 0;
  w.Extension = [&](int t) {
    return QStringLiteral("035%1090036%2")
        .arg(t % 40 < 20 ? 900 : 20, 3, 10, QLatin1Char('0'))
        .arg(n++ % 9000, 4, 10, QLatin1Char('0'));
  };
  w.Fly(20, 0, 90, 0);
  w.Fly(60, 30, 90, 2);
  w.Fly(60, 22, 0, 1.5, 12);
  w.Fly(60, 35, 200, -1);
  w.Fly(20, 0, 0, 0);
  for (int i = 0; i < w.Lines.size(); ++i) {
    lines.append(w.Lines[i]);
    // Fixes 0, 25, 50 and so on are followed by a K record at their time, copied from columns 1 to
    // 6 of the B record; under the J record's columns 8-10 and 11-13 it carries HDT 123 and XYZ
    // 042.
    if (i % 25 == 0) lines.append(QStringLiteral("K") + w.Lines[i].mid(1, 6) + QStringLiteral("123042"));
    if (i == 70) lines.append(QStringLiteral("E") + w.Lines[i].mid(1, 6) + QStringLiteral("PEVnote"));
  }
  lines.append(QStringLiteral("GABCDEF0123456789"));
  QByteArray text;
  for (const QString& l : lines) text += l.toLatin1() + "\r\n";
  return text;
}

// Fragments that Mutate inserts: line ends, record letters, extension counts, own-record prefixes
// and flags, header codes, hemisphere and validity letters, separators, a high byte and extreme or
// non-numeric numbers.
const char* const Tokens[] = {"\r\n",
                              "\n",
                              "\r",
                              "B",
                              "I99",
                              "I01",
                              "J01",
                              "K",
                              "E",
                              "LQZ::",
                              "LQZ::P",
                              "LQZ::LQZ::",
                              "LVOLANTIS ",
                              "SoaringBegin=",
                              "SoaringEnd=-7",
                              "PureGlider=1",
                              "MQZ::W:",
                              "HFDTE",
                              "HFTZNTIMEZONE:",
                              "HFATS:",
                              "HFELV",
                              "HFFXA",
                              "ACAMC",
                              "-",
                              "99999",
                              "00000",
                              "V",
                              "S",
                              "W",
                              ":",
                              ",",
                              "\0",
                              "\xff",
                              "1e308",
                              "nan"};

// Applies 1 to 12 random edits, each at a random byte position, to its own copy of the text, so
// the caller's seed stays as it was.
QByteArray Mutate(QByteArray text, std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(std::max(n, 1))); };
  const int count = 1 + pick(12);
  // An emptied text ends the edits, since every case needs a position inside the text.
  for (int m = 0; m < count && !text.isEmpty(); ++m) {
    const int pos = pick(text.size());
    switch (pick(8)) {
      case 0:
        text[pos] = static_cast<char>(rng());
        break;
      case 1:
        // The literal has 20 characters before its terminator, so pick(20) never chooses the NUL.
        text[pos] = "0123456789NSEWAV-+ :"[pick(20)];
        break;
      case 2:
        text.remove(pos, 1 + pick(40));
        break;
      case 3:
        text.insert(pos, Tokens[pick(std::size(Tokens))]);
        break;
      case 4: {  // copy a random stretch somewhere else
        const int from = pick(text.size());
        text.insert(pos, text.mid(from, 1 + pick(200)));
        break;
      }
      case 5:
        text.truncate(pos);
        break;
      case 6:
        text.insert(pos, QByteArray(1 + pick(300), static_cast<char>('0' + pick(10))));
        break;
      default: {  // swap two lines
        // Splitting on LF alone leaves the CR of each CRLF with its line, so joining restores the
        // ends; both picks may hit the same line and leave the text as it was.
        QList<QByteArray> lines = text.split('\n');
        if (lines.size() > 2) std::swap(lines[pick(lines.size())], lines[pick(lines.size())]);
        text = lines.join('\n');
        break;
      }
    }
  }
  return text;
}

// Drives one mutated text through parsing, cursor and marker moves, fix extraction and
// simplification, a time-zone change with recalculation, saving, and parsing the saved text again.
// No values are checked; only a crash or a gtest failure counts.
void Exercise(const QByteArray& text, std::mt19937& rng) {
  TFlightSettings settings;
  settings.WindMode = static_cast<int>(rng() % 3);
  settings.EngineCalc = static_cast<int>(rng() % 3);
  settings.ShowBadFixes = rng() % 2;
  settings.GraphAdaptiveColorLen = static_cast<int>(rng() % 200);
  TFlight flight(settings, TFlightServices::None());
  flight.SetFilePath(QStringLiteral("fuzz.igc"));
  flight.Lines().SetIgcText(text);
  try {
    flight.ParseIgc(AllSteps);
  } catch (const EAppError&) {
    // ParseIgc throws EAppError when a log yields no fixes (see LogWithoutFixesFails), so past
    // this point Count() is taken as positive and the modulo by n below has a non-zero divisor.
    return;  // a log without usable fixes
  }
  const int n = flight.Count();
  flight.SetCurrentTime(flight.GetFirstFix().tsec + static_cast<int>(rng() % 2000));
  flight.SetCurrentFix(static_cast<int>(rng() % static_cast<unsigned>(n)));
  flight.SetMarker1(static_cast<int>(rng() % static_cast<unsigned>(n)));
  flight.GetSelectionLength();
  TLoLaRect rect;
  const TFixArray fixes = flight.GetFixes(0, -1, true, rect);
  TFlight::SimplifyFixes(fixes, 50, true, rect);
  // Offsets from -25000 to 24999 s, nearly seven hours either way, in the seconds that TimeZone()
  // reports.
  flight.SetTimeZone(static_cast<int>(rng() % 50000) - 25000);
  flight.Recalculate(AllButAltCorrection);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  flight.SaveToStream(buffer, QStringLiteral("fuzz.igc"), true);
  TFlight again(settings, TFlightServices::None());
  again.Lines().SetIgcText(buffer.data());
  try {
    again.ParseIgc(AllSteps);
  } catch (const EAppError&) {
    // A mutated B record holding an own-record tag is not written back.
  }
}

}  // namespace

TEST(IgcFuzz, RandomMutationsNeverCrash) {
  const QByteArray seed = SeedLog();
  const double seconds = qEnvironmentVariableIsSet("VOLANTIS_FUZZ_SECONDS")
                             ? qEnvironmentVariable("VOLANTIS_FUZZ_SECONDS").toDouble()
                             : 3.0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::mt19937 rng(20240531);
  int runs = 0;
  QByteArray current = seed;
  while (std::chrono::steady_clock::now() < end) {
    // Each case draws its own generator from the master, which has a fixed seed so runs repeat;
    // the trace prints the state, from which the case's mutations and settings can be drawn again
    // for the same input text.
    const uint32_t state = rng();
    std::mt19937 local(state);
    // Mostly fresh mutations of the seed, sometimes mutations of mutations.
    current = Mutate(local() % 4 == 0 ? current : seed, local);
    SCOPED_TRACE(testing::Message() << "case state " << state);
    ASSERT_NO_FATAL_FAILURE(Exercise(current, local));
    ++runs;
  }
  RecordProperty("runs", runs);
  EXPECT_GT(runs, 0);
}
