// The vector-map settings: the options frame with its schemes and colour
// tools, the "Vector Maps" dialog and the "Shading" dialog.
#include "mapviews/vector_map_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>

#include "core/app_paths.h"
#include "core/main_messages.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "mapdata/shade_params.h"
#include "mapdata/vm2_container.h"
#include "mapdata/vm2_options.h"
#include "mapviews/shades_form.h"
#include "mapviews/vm2_options_frame.h"
#include "find_child.h"

namespace {

// Records the main-window messages posted to it.
class TMessageSink : public QObject {
 public:
  // Consumes each TMainEvent, recording its message and LParam, and passes other events on to
  // QObject. Posted messages arrive only when a test runs QCoreApplication::sendPostedEvents on
  // the sink.
  bool event(QEvent* e) override {
    if (auto* m = dynamic_cast<TMainEvent*>(e)) {
      Messages.push_back({m->Message(), m->LParam()});
      return true;
    }
    return QObject::event(e);
  }
  std::vector<std::pair<int, intptr_t>> Messages;
};

constexpr uint32_t Rgb(int r, int g, int b) {
  // Packs red into the low byte, green into bits 8-15 and blue into bits 16-23. For example,
  // Rgb(100, 200, 50) is 100 + 200*256 + 50*65536 = 3328100.
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

class VectorMapSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    // Points the data root into the test's temporary folder and creates the logs folder there.
    SetDataRootOverride(FTemp.filePath(QStringLiteral("data")));
    QDir().mkpath(GetLogsDir());
  }
  void TearDown() override { SetDataRootOverride(QString()); }
  QString Dir(const QString& name) const {
    // Creates the folder if needed and returns its path, so tests can name folders freely.
    QDir().mkpath(FTemp.filePath(name));
    return FTemp.filePath(name);
  }
  std::unique_ptr<TVM2Container> Maps(const QString& cache) const {
    TVM2ContainerPlaces places;
    places.DataDir = GetDataDir();
    places.CacheDir = cache;
    places.NoWorldDownload = true;
    // Each container gets the test's data folder and the given cache folder with world download
    // off, and FoldersFromStore is cleared after construction.
    auto maps = std::make_unique<TVM2Container>(places);
    maps->FoldersFromStore = false;
    return maps;
  }
  static void Press(QWidget* w, QEvent::Type type, int y, Qt::KeyboardModifiers mods) {
    // Always sent at x 10. The buttons state is NoButton on release because the left button is no
    // longer down. sendEvent delivers the event synchronously.
    QMouseEvent e(type, QPointF(10, y), w->mapToGlobal(QPointF(10, y)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, mods);
    QCoreApplication::sendEvent(w, &e);
  }
  // The middle of a band's stripe on the legend.
  static int BandY(QWidget* legend, int band) {
    // Reads the legend as 51 equal stripes with band 49 at the top. For a 510-pixel legend, band
    // 40 gives (49 - 40 + 0.5) * 510 / 51 = 95.
    return static_cast<int>((49 - band + 0.5) * legend->height() / 51.0);
  }

  QTemporaryDir FTemp;
  // Declared after FTemp because its file path comes from FTemp, and members are built in
  // declaration order.
  QSettings FStore{FTemp.filePath(QStringLiteral("store.ini")), QSettings::IniFormat};
  TSettingValues FSettings;
  TScriptedPrompt FPrompt;
  // Declared after FPrompt so the scope is built after the prompt it installs and destroyed before
  // it.
  TPromptScope FScope{&FPrompt};
  // Passed as the message target to frames and dialogs, so each test's posted messages end up in
  // Messages.
  TMessageSink FSink;
};

}  // namespace

TEST_F(VectorMapSettings, AltitudeColourTools) {
  TFrameVm2Options frame(FSettings.VecMap, FStore, nullptr, nullptr);
  frame.resize(800, 700);
  frame.show();
  // Turned on first because the legend clicks below only work while this box is checked.
  Child<QCheckBox>(frame, "CheckBox1")->setChecked(true);

  // Spread from band 10 to band 20, given either way round.
  for (const auto& [from, to] : {std::pair{"1000", "2000"}, std::pair{"2000", "1000"}}) {
    frame.FAltColors[10] = Rgb(0, 0, 0);
    frame.FAltColors[20] = Rgb(100, 200, 50);
    // Texts map to bands at 100 per band, so 1000 is band 10 and 2000 is band 20. The 4900 and
    // 4000 checks below show the same scale.
    frame.SetAltitudeText(1, QString::fromLatin1(from));
    frame.SetAltitudeText(2, QString::fromLatin1(to));
    frame.Spread();
    // Band 15 lies halfway, so each channel is halfway between black and (100, 200, 50). The end
    // band keeps its colour, and swapping From and To gives the same result.
    EXPECT_EQ(frame.FAltColors[15], Rgb(50, 100, 25));
    EXPECT_EQ(frame.FAltColors[20], Rgb(100, 200, 50));
  }

  // Shift up moves the bands above the selected one; nothing above band 49.
  TAltColorTable before = frame.FAltColors;
  frame.SelectBand(49);
  // With band 49 selected there is nothing above it to move, so the table is unchanged.
  frame.ShiftUp();
  EXPECT_EQ(frame.FAltColors, before);
  frame.SelectBand(47);
  frame.ShiftUp();
  // From band 47 upward, each band takes its lower neighbour's old colour. Band 49's old colour is
  // dropped and band 47 keeps its own.
  EXPECT_EQ(frame.FAltColors[49], before[48]);
  EXPECT_EQ(frame.FAltColors[48], before[47]);
  EXPECT_EQ(frame.FAltColors[47], before[47]);

  // Altitudes beyond the legend become its last band.
  Child<QLineEdit>(frame, "AltEditTo")->setText(QStringLiteral("6000"));
  frame.SetAltitudeText(2, Child<QLineEdit>(frame, "AltEditTo")->text());
  // 6000 would be band 60, which is beyond 49. The band is clamped to 49 and the edit is rewritten
  // to 4900.
  EXPECT_EQ(frame.AltTo(), 49);
  EXPECT_EQ(Child<QLineEdit>(frame, "AltEditTo")->text(), QStringLiteral("4900"));

  // Shift-drag on the legend sets From and To; a plain click selects a band.
  Press(Child<QWidget>(frame, "IsoPb"), QEvent::MouseButtonPress, BandY(Child<QWidget>(frame, "IsoPb"), 40), Qt::ShiftModifier);
  Press(Child<QWidget>(frame, "IsoPb"), QEvent::MouseMove, BandY(Child<QWidget>(frame, "IsoPb"), 33), Qt::ShiftModifier);
  Press(Child<QWidget>(frame, "IsoPb"), QEvent::MouseButtonRelease, BandY(Child<QWidget>(frame, "IsoPb"), 33), Qt::ShiftModifier);
  // From and To keep the press and release order (40, then 33) and are not sorted.
  EXPECT_EQ(frame.AltFrom(), 40);
  EXPECT_EQ(frame.AltTo(), 33);
  EXPECT_EQ(Child<QLineEdit>(frame, "AltEditFrom")->text(), QStringLiteral("4000"));
  EXPECT_EQ(Child<QLineEdit>(frame, "AltEditTo")->text(), QStringLiteral("3300"));
  Press(Child<QWidget>(frame, "IsoPb"), QEvent::MouseButtonPress, BandY(Child<QWidget>(frame, "IsoPb"), 12), Qt::NoModifier);
  Press(Child<QWidget>(frame, "IsoPb"), QEvent::MouseButtonRelease, BandY(Child<QWidget>(frame, "IsoPb"), 12), Qt::NoModifier);
  // A plain click only changes the selected band, so From stays 40.
  EXPECT_EQ(frame.AltIndex(), 12);
  EXPECT_EQ(frame.AltFrom(), 40);

  // Without "Advanced Options" the legend does nothing.
  Child<QCheckBox>(frame, "CheckBox1")->setChecked(false);
  Press(Child<QWidget>(frame, "IsoPb"), QEvent::MouseButtonPress, BandY(Child<QWidget>(frame, "IsoPb"), 2), Qt::NoModifier);
  Press(Child<QWidget>(frame, "IsoPb"), QEvent::MouseButtonRelease, BandY(Child<QWidget>(frame, "IsoPb"), 2), Qt::NoModifier);
  // With the box off, the click at band 2 is ignored and band 12 stays selected.
  EXPECT_EQ(frame.AltIndex(), 12);
}

TEST_F(VectorMapSettings, PlusLightensTowardWhiteAndMinusDarkensEachChannel) {
  TVectorMapDialog dialog(FSettings.VecMap, FStore, nullptr, nullptr);
  // The dialog's Plus and Minus buttons act on the colour table of its FrmOptions frame.
  Child<TFrameVm2Options>(dialog, "FrmOptions")->FAltColors.fill(Rgb(100, 5, 255));
  Child<QPushButton>(dialog, "PlusBtn")->click();
  // Plus moves each channel about a tenth of its distance to 255: 100 gains 16 of 155, 5 gains 25
  // of 250, and 255 stays. Bands 0 and 49 both change.
  EXPECT_EQ(Child<TFrameVm2Options>(dialog, "FrmOptions")->FAltColors[0], Rgb(116, 30, 255));
  EXPECT_EQ(Child<TFrameVm2Options>(dialog, "FrmOptions")->FAltColors[49], Rgb(116, 30, 255));
  Child<TFrameVm2Options>(dialog, "FrmOptions")->FAltColors.fill(Rgb(100, 5, 255));
  Child<QPushButton>(dialog, "MinusBtn")->click();
  // Minus takes 10 from each channel and stops at 0: 100 becomes 90, 5 becomes 0, and 255 becomes
  // 245.
  EXPECT_EQ(Child<TFrameVm2Options>(dialog, "FrmOptions")->FAltColors[0], Rgb(90, 0, 245));
  // The edited colours match no scheme any more.
  EXPECT_EQ(Child<QComboBox>(*Child<TFrameVm2Options>(dialog, "FrmOptions"), "SchemeCombo")->currentIndex(), -1);
  // A table that matches no scheme enables SaveBtn so it can be saved as a new scheme.
  EXPECT_TRUE(Child<QPushButton>(*Child<TFrameVm2Options>(dialog, "FrmOptions"), "SaveBtn")->isEnabled());
}

TEST_F(VectorMapSettings, SchemeFollowsTheEditsAndIsSavedDeletedAndReset) {
  {
    // The first frame writes the built-in schemes and selects none.
    TFrameVm2Options first(FSettings.VecMap, FStore, nullptr, nullptr);
    // On an empty store, the first frame writes eight built-in schemes. The block destroys it
    // before the next frame reads the store.
    EXPECT_EQ(Child<QComboBox>(first, "SchemeCombo")->count(), 8);
    EXPECT_EQ(Child<QComboBox>(first, "SchemeCombo")->currentIndex(), -1);
  }
  TFrameVm2Options frame(FSettings.VecMap, FStore, nullptr, nullptr);
  // The default colours and scheme are the built-in "Mountain landscape".
  ASSERT_EQ(Child<QComboBox>(frame, "SchemeCombo")->currentIndex(), 0);
  EXPECT_FALSE(Child<QPushButton>(frame, "DeleteBtn")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(frame, "SaveBtn")->isEnabled());

  frame.SelectLayer(4);  // Roads
  frame.SetLayerColor(Rgb(0, 255, 0));
  EXPECT_EQ(Child<QComboBox>(frame, "SchemeCombo")->currentIndex(), -1);
  EXPECT_TRUE(Child<QPushButton>(frame, "SaveBtn")->isEnabled());
  // Matching is by value: restoring the stored colour reselects scheme 0 and disables SaveBtn
  // again.
  frame.SetLayerColor(Rgb(255, 0, 0));  // the stored road colour again
  EXPECT_EQ(Child<QComboBox>(frame, "SchemeCombo")->currentIndex(), 0);
  EXPECT_FALSE(Child<QPushButton>(frame, "SaveBtn")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(frame, "DeleteBtn")->isEnabled());  // built in

  frame.SetLayerColor(Rgb(0, 255, 0));
  // No scheme is selected after the edit, so DeleteScheme only shows this message through the
  // scripted prompt.
  frame.DeleteScheme();
  ASSERT_EQ(FPrompt.Messages.size(), 1u);
  EXPECT_EQ(FPrompt.Messages[0], QStringLiteral("Select the scheme you want to delete."));

  // PushText scripts the name that SaveSchemeAs asks for. The new scheme is appended as the ninth
  // and selected, and DeleteBtn becomes enabled for it.
  FPrompt.PushText(QStringLiteral("Green roads"));
  frame.SaveSchemeAs();
  ASSERT_EQ(Child<QComboBox>(frame, "SchemeCombo")->count(), 9);
  EXPECT_EQ(Child<QComboBox>(frame, "SchemeCombo")->currentText(), QStringLiteral("Green roads"));
  EXPECT_TRUE(Child<QPushButton>(frame, "DeleteBtn")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(frame, "SaveBtn")->isEnabled());

  // Saving another edit under that name asks first.
  frame.SetLayerColor(Rgb(0, 0, 255));
  // The name, then mrNo to the replace question, leaves the stored scheme alone and nothing
  // selected. The expected question text contains a \r.
  FPrompt.PushText(QStringLiteral("Green roads"));
  FPrompt.Push(mrNo);
  frame.SaveSchemeAs();
  ASSERT_EQ(FPrompt.Questions.size(), 1u);
  EXPECT_EQ(FPrompt.Questions[0], QStringLiteral("Green roads already exists.\rDo you want to replace it?"));
  EXPECT_EQ(Child<QComboBox>(frame, "SchemeCombo")->currentIndex(), -1);
  FPrompt.PushText(QStringLiteral("Green roads"));
  // With mrYes, the scheme is replaced in place, so the count stays 9.
  FPrompt.Push(mrYes);
  frame.SaveSchemeAs();
  EXPECT_EQ(Child<QComboBox>(frame, "SchemeCombo")->count(), 9);
  EXPECT_EQ(Child<QComboBox>(frame, "SchemeCombo")->currentText(), QStringLiteral("Green roads"));
  {
    // Another frame finds it in the store.
    TFrameVm2Options other(FSettings.VecMap, FStore, nullptr, nullptr);
    // Found in FStore at index 8, after the eight built-in schemes.
    EXPECT_EQ(Child<QComboBox>(other, "SchemeCombo")->findText(QStringLiteral("Green roads")), 8);
  }

  // Reset: the built-in schemes and default options; the edits stay.
  Child<QCheckBox>(frame, "CheckShadows")->setChecked(false);
  Child<QCheckBox>(frame, "CheckAutoDownload")->setChecked(false);
  // The current layer scheme is kept so the test can show that Reset leaves it alone.
  const QByteArray edited = frame.GetScheme();
  // Answering mrNo to the reset question leaves the user scheme in the list.
  FPrompt.Push(mrNo);
  frame.ResetClick();
  EXPECT_EQ(Child<QComboBox>(frame, "SchemeCombo")->count(), 9);
  FPrompt.Push(mrYes);
  frame.ResetClick();
  EXPECT_EQ(FPrompt.Questions.back(), QStringLiteral("Do you really want to reset vector map schemes?"));
  EXPECT_EQ(Child<QComboBox>(frame, "SchemeCombo")->count(), 8);
  EXPECT_EQ(Child<QComboBox>(frame, "SchemeCombo")->currentIndex(), -1);
  // Reset drops the user scheme, selects none and restores default options, but the edited layer
  // scheme stays.
  EXPECT_EQ(frame.GetScheme(), edited);
  TVecMapSettings options;
  options.TerrainShadows = options.AutoDownload = false;
  // GetOptions overwrites both fields that were set false, taking them from the reset check boxes.
  frame.GetOptions(options);
  EXPECT_TRUE(options.TerrainShadows);
  EXPECT_TRUE(options.AutoDownload);
  EXPECT_TRUE(Child<QCheckBox>(frame, "CheckShadows")->isChecked());

  // Choosing a scheme takes its colours and layer scheme.
  frame.ChooseScheme(6);
  // Index 6 loads TColorSchemes::OsmVecScheme() and built-in table 6 together.
  EXPECT_EQ(frame.GetScheme(), TColorSchemes::OsmVecScheme());
  EXPECT_EQ(frame.FAltColors, TColorSchemes::BuiltInTables()[6]);
  EXPECT_EQ(Child<QComboBox>(frame, "SchemeCombo")->currentIndex(), 6);
}

TEST_F(VectorMapSettings, LayerWidthAndVisibility) {
  TFrameVm2Options frame(FSettings.VecMap, FStore, nullptr, nullptr);
  frame.SelectLayer(1);  // Lakes: no colour, no width
  EXPECT_TRUE(Child<QPushButton>(frame, "BtnColor")->isHidden());
  EXPECT_TRUE(Child<QLineEdit>(frame, "EditWidth")->isHidden());
  frame.SelectLayer(5);  // Highways: width only
  EXPECT_TRUE(Child<QPushButton>(frame, "BtnColor")->isHidden());
  EXPECT_FALSE(Child<QLineEdit>(frame, "EditWidth")->isHidden());
  // Highways start at width 40 with the zoom-limit slider at 1000.
  EXPECT_EQ(Child<QLineEdit>(frame, "EditWidth")->text(), QStringLiteral("40"));
  EXPECT_EQ(Child<QSlider>(frame, "TrackZoom")->value(), 1000);
  // 12.7 is stored as 12, and the later non-number keeps that 12.
  frame.SetLayerWidthText(QStringLiteral("12.7"));
  frame.SetLayerWidthText(QStringLiteral("wide"));  // not a number: the old width
  // Slider position 25 is saved as scale 250000.
  frame.SetLayerLimitPosition(25);
  TVecMapSettings s;
  // ReadVm2SchemeRecord parses the frame's scheme bytes back into settings, so the test checks
  // what was actually stored.
  ReadVm2SchemeRecord(frame.GetScheme(), s);
  EXPECT_EQ(s.WidthHighWay, 12);
  EXPECT_EQ(s.ScaleHighway, 250000);
  EXPECT_TRUE(frame.IsModified());
}

TEST_F(VectorMapSettings, OkWithANewCacheFolderLoadsFromItAndRefreshes) {
  const QString cache1 = Dir(QStringLiteral("cache1")), cache2 = Dir(QStringLiteral("cache2"));
  // Opening for writing creates each file empty, and the temporary QFile closes it at once.
  QFile(cache1 + QStringLiteral("/old.ccc")).open(QIODevice::WriteOnly);
  QFile(cache2 + QStringLiteral("/new.ccc")).open(QIODevice::WriteOnly);
  auto maps = Maps(cache1);
  // The first load must list cache1's file before the dialog switches folders.
  maps->Load(true);
  ASSERT_TRUE(maps->CacheFiles().contains(cache1 + QStringLiteral("/old.ccc")));
  FSettings.VecMap.CacheFolder = cache1 + u'/';
  // Draw3dV3 entry 59 is set only to check afterwards that accepting leaves it untouched.
  FSettings.Draw3dV3[59] = 1;
  int cleared = 0, saved = 0;
  TVectorMapDialog dialog(FSettings.VecMap, FStore, maps.get(), &FSink);
  dialog.ClearVectorTiles = [&] { ++cleared; };
  dialog.OnSaveSettings = [&] { ++saved; };
  // Stands in for the folder picker. It is offered the current folder with its trailing slash and
  // returns cache2 without one, and the edit box then shows cache2 with the slash added.
  Child<TFrameVm2Options>(dialog, "FrmOptions")->ChooseFolder = [&](const QString& start) {
    EXPECT_EQ(start, cache1 + u'/');
    return cache2;
  };
  Child<TFrameVm2Options>(dialog, "FrmOptions")->SelectCacheFolder();
  EXPECT_EQ(Child<QLineEdit>(*Child<TFrameVm2Options>(dialog, "FrmOptions"), "CacheEditBox")->text(), cache2 + u'/');
  Child<QCheckBox>(*Child<TFrameVm2Options>(dialog, "FrmOptions"), "CheckShadows")->setChecked(false);
  // Accepting stores the folder and shadow option, saves settings once and clears vector tiles
  // once. It points the container at cache2 without deleting cache1's file.
  dialog.accept();
  // The refresh messages are posted, so they reach the sink only here.
  QCoreApplication::sendPostedEvents(&FSink);

  EXPECT_EQ(FSettings.VecMap.CacheFolder, cache2 + u'/');
  EXPECT_FALSE(FSettings.VecMap.TerrainShadows);
  EXPECT_FALSE(maps->Settings().TerrainShadows);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(cleared, 1);
  EXPECT_TRUE(QFile::exists(cache1 + QStringLiteral("/old.ccc")));
  EXPECT_EQ(maps->CacheDir(), cache2 + u'/');
  EXPECT_EQ(maps->CacheFiles(), QStringList({cache2 + QStringLiteral("/new.ccc")}));
  EXPECT_EQ(FSettings.Draw3dV3[59], 1);
  const std::vector<std::pair<int, intptr_t>> expected = {{UM_REFRESHMAPS, 0}, {UM_REFRESHFLIGHTS, rfVectorMaps}};
  // Maps refresh first, then flights with the rfVectorMaps flag, in that order.
  EXPECT_EQ(FSink.Messages, expected);
}

TEST_F(VectorMapSettings, CancelDropsTheEditsOnly) {
  // Records of the settings taken before any edit, to compare against after Cancel.
  const QByteArray options = Vm2OptionsRecord(FSettings.VecMap), scheme = Vm2SchemeRecord(FSettings.VecMap);
  const TAltColorTable colors = FSettings.VecMap.AltColors;
  FSettings.Draw3dV3[59] = 1;
  FSettings.WxConfig.Provider = 1;
  TVectorMapDialog dialog(FSettings.VecMap, FStore, nullptr, &FSink);
  Child<QCheckBox>(*Child<TFrameVm2Options>(dialog, "FrmOptions"), "CheckShadows")->setChecked(false);
  Child<TFrameVm2Options>(dialog, "FrmOptions")->SetLayerColor(Rgb(1, 2, 3));
  Child<QPushButton>(dialog, "PlusBtn")->click();
  // Rejecting after the option, layer-colour and Plus edits must leave both records, the colour
  // table and unrelated settings as they were, and post nothing.
  dialog.reject();
  QCoreApplication::sendPostedEvents(&FSink);
  EXPECT_EQ(Vm2OptionsRecord(FSettings.VecMap), options);
  EXPECT_EQ(Vm2SchemeRecord(FSettings.VecMap), scheme);
  EXPECT_EQ(FSettings.VecMap.AltColors, colors);
  EXPECT_EQ(FSettings.Draw3dV3[59], 1);
  EXPECT_EQ(FSettings.WxConfig.Provider, 1);
  EXPECT_TRUE(FSink.Messages.empty());
}

TEST_F(VectorMapSettings, MapFoldersReloadOnlyWhenChangedAndClearCacheAsksForAReload) {
  auto maps = Maps(Dir(QStringLiteral("cache")));
  const QString a = Dir(QStringLiteral("a")), b = Dir(QStringLiteral("b"));
  maps->SetFolders({a});
  TFrameVm2Options frame(FSettings.VecMap, FStore, maps.get(), &FSink);
  // The edit shows the container's current folders.
  EXPECT_EQ(Child<QLineEdit>(frame, "EditCitFolders")->text(), a);
  QStringList offered;
  // Stands in for the folder-list editor: it records the offered list and hands back the same one.
  frame.EditCitFolderList = [&](QStringList& folders) {
    offered = folders;
    folders = QStringList{a};
    return true;
  };
  frame.SelectCitFolders();
  EXPECT_EQ(offered, QStringList{a});
  EXPECT_FALSE(FStore.childGroups().contains(QStringLiteral("CitFolders")));  // nothing saved, nothing reloaded
  EXPECT_FALSE(frame.FChanged);
  // Adding b counts as a change. The container gets both folders, the store gets b under Cit_2,
  // and the edit joins the folders with "; ".
  frame.EditCitFolderList = [&](QStringList& folders) {
    folders = QStringList{a, b};
    return true;
  };
  frame.SelectCitFolders();
  EXPECT_EQ(maps->Folders(), QStringList({a, b}));
  EXPECT_EQ(FStore.value(QStringLiteral("CitFolders/Cit_2")).toString(), b);
  EXPECT_EQ(Child<QLineEdit>(frame, "EditCitFolders")->text(), a + QStringLiteral("; ") + b);
  EXPECT_TRUE(frame.FChanged);

  // Answering mrCancel to the clear-cache question posts nothing, while mrOk posts UM_VM2RELOAD
  // once.
  FPrompt.Push(mrCancel);
  frame.ClearCacheClick();
  QCoreApplication::sendPostedEvents(&FSink);
  EXPECT_TRUE(FSink.Messages.empty());
  FPrompt.Push(mrOk);
  frame.ClearCacheClick();
  QCoreApplication::sendPostedEvents(&FSink);
  EXPECT_EQ(FPrompt.Questions.back(), QStringLiteral("Do you really want to clear all cached vector map data?"));
  ASSERT_EQ(FSink.Messages.size(), 1u);
  EXPECT_EQ(FSink.Messages[0].first, UM_VM2RELOAD);
}

TEST_F(VectorMapSettings, ShadingDialogAppliesEveryRelease) {
  int cleared = 0;
  {
    TShadesForm form(&FSink);
    form.ClearVectorTiles = [&] { ++cleared; };
    // The sliders hold hundredths of the shade values shown in the labels: 40 shows as 0.4 and 100
    // as 1.
    EXPECT_EQ(Child<QSlider>(form, "TrackAlt")->value(), 40);
    EXPECT_EQ(Child<QSlider>(form, "TrackDepth")->value(), 100);
    EXPECT_EQ(Child<QSlider>(form, "TrackShadow")->value(), 35);
    EXPECT_EQ(Child<QSlider>(form, "TrackHighlight")->value(), 15);
    EXPECT_EQ(Child<QLabel>(form, "LabelAlt")->text(), QStringLiteral("0.4"));
    EXPECT_EQ(Child<QLabel>(form, "LabelDepth")->text(), QStringLiteral("1"));
    EXPECT_EQ(Child<QLabel>(form, "LabelShadow")->text(), QStringLiteral("0.35"));
    EXPECT_EQ(Child<QLabel>(form, "LabelHighlight")->text(), QStringLiteral("0.15"));
    // Emitting sliderReleased directly applies the current values even though nothing moved. Tiles
    // are cleared once and a map refresh is posted.
    Q_EMIT Child<QSlider>(form, "TrackShadow")->sliderReleased();  // released where it was
    QCoreApplication::sendPostedEvents(&FSink);
    EXPECT_EQ(cleared, 1);
    ASSERT_EQ(FSink.Messages.size(), 1u);
    EXPECT_EQ(FSink.Messages[0].first, UM_REFRESHMAPS);
    // A value change writes ShadeParams().Shadow at once (90 gives 0.9) and clears tiles again.
    Child<QSlider>(form, "TrackShadow")->setValue(90);
    EXPECT_EQ(ShadeParams().Shadow.load(), 0.9);
    EXPECT_EQ(Child<QLabel>(form, "LabelShadow")->text(), QStringLiteral("0.9"));
    EXPECT_EQ(cleared, 2);
  }
  // ShadeParams is shared beyond this form, so the 0.35 the form started with is put back after
  // the form is gone.
  ShadeParams().Shadow = 0.35;
}
