// The waypoint editor: what OK writes into the waypoint, the several-
// waypoints mode, the ILEC description layout and the picture strip.
#include <gtest/gtest.h>

#include <QMouseEvent>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <memory>

#include "../../support/scoped_locale.h"
#include "core/coordinates.h"
#include "core/file_types.h"
#include "core/prompt.h"
#include "core/setting.h"
#include "core/unit_settings.h"
#include "core/units.h"
#include "mapviews/point_edit_dlg.h"
#include "widgets/g_button.h"
#include "mapviews/waypoint_painter.h"
#include "planning/pics_dir.h"
#include "planning/waypoint.h"
#include "find_child.h"

namespace {

// Degrees to radians.
constexpr double kRad = 3.14159265358979323846 / 180;

class PointEditDlgTest : public ::testing::Test {
 protected:
  // Points the pictures folder at the fixture's temporary folder so picture tests write only
  // there; TearDown resets the override.
  void SetUp() override { SetPicsDirOverride(pics.path()); }
  // Restores the global unit settings, which several tests change.
  void TearDown() override {
    SetPicsDirOverride(QString());
    UnitSettings() = saved;
  }
  // The waypoint Alpha at 23.2°N 13.5°E, 500 m, style 4 and lowercase country "at". The tests
  // check which of these OK keeps or rewrites.
  std::unique_ptr<TWp> Point() {
    auto wp = std::make_unique<TWp>();
    wp->Name = QStringLiteral("Alpha");
    wp->Lat = 23.2 * kRad;
    wp->Lon = 13.5 * kRad;
    wp->Elev = 500;
    wp->Style = 4;
    wp->Country = QStringLiteral("at");
    return wp;
  }
  // Writes a solid 100×80 JPEG and fails the test if it cannot be saved.
  QString MakePicture(const QString& folder, const QString& name, QColor colour) {
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(image.save(path, "JPG"));
    return path;
  }
  QStringList PicsFiles() const { return QDir(pics.path()).entryList(QDir::Files); }

  // Copied when the fixture is built, before any test changes the unit settings.
  TUnitSettings saved = UnitSettings();
  QTemporaryDir pics, source, source2;
  TSettingValues settings;
  // Prompts go to this scripted prompt while the scope lives, so tests read its Messages instead
  // of seeing dialogs.
  TScriptedPrompt prompt;
  TPromptScope scope{&prompt};
};

TEST_F(PointEditDlgTest, OkWritesTheFieldsAndKeepsWhatCannotBeRead) {
  // Runs once with metres shown and once with feet shown. "1200ft" carries its own unit, so both
  // give 1200 × 0.3048 = 365.76 m.
  for (const double factor : {1.0, 3.2808399}) {  // metres, then feet shown
    UnitSettings().UnitVal.aa = static_cast<float>(factor);
    auto wpOwned = Point();
    TWp& wp = *wpOwned;
    wp.Name = QString();
    TPointEditDlg dialog(wp, settings);
    Child<QLineEdit>(dialog, "NameEdit")->setText(QStringLiteral("Name With Blanks"));
    Q_EMIT Child<QLineEdit>(dialog, "NameEdit")->editingFinished();
    // Here the code is the first five and last three letters of the blank-free name: "NameW" +
    // "nks".
    EXPECT_EQ(Child<QLineEdit>(dialog, "CodeEdit")->text(), QStringLiteral("NameWnks"));
    Child<QLineEdit>(dialog, "ElevEdit")->setText(QStringLiteral("1200ft"));
    // An unreadable latitude leaves Lat as it was.
    Child<QLineEdit>(dialog, "LatEdit")->setText(QStringLiteral("not a latitude"));
    dialog.OkBtnClick();
    EXPECT_NEAR(wp.Elev, 365.76, 1e-6) << factor;
    EXPECT_DOUBLE_EQ(wp.Lat, 23.2 * kRad);
    EXPECT_NEAR(wp.Lon, 13.5 * kRad, 1e-6);
    EXPECT_EQ(wp.Name, QStringLiteral("Name With Blanks"));
    // OK upper-cases the country, "at" to "AT".
    EXPECT_EQ(wp.Country, QStringLiteral("AT"));
    EXPECT_EQ(wp.Style, 4);
  }
  UnitSettings() = saved;
  // Short names become the code unchanged.
  auto wpOwned = Point();
  TWp& wp = *wpOwned;
  TPointEditDlg dialog(wp, settings);
  Child<QLineEdit>(dialog, "NameEdit")->setText(QStringLiteral("Ab Cd"));
  Q_EMIT Child<QLineEdit>(dialog, "NameEdit")->editingFinished();
  EXPECT_EQ(Child<QLineEdit>(dialog, "CodeEdit")->text(), QStringLiteral("Ab Cd"));
}

TEST_F(PointEditDlgTest, UnknownValuesStyleAndCountrySurviveOk) {
  auto wpOwned = Point();
  TWp& wp = *wpOwned;
  // An unknown elevation shows "---". A style and a country outside the lists leave the combos at
  // -1, and OK keeps all three values.
  wp.Elev = NoValue;
  wp.Style = 200;  // beyond the list
  wp.Country = QStringLiteral("XX");
  {
    TPointEditDlg dialog(wp, settings);
    EXPECT_EQ(Child<QLineEdit>(dialog, "ElevEdit")->text(), QStringLiteral("---"));
    EXPECT_EQ(Child<QComboBox>(dialog, "StyleCombo")->currentIndex(), -1);
    EXPECT_EQ(Child<QComboBox>(dialog, "CountryCombo")->currentIndex(), -1);
    dialog.OkBtnClick();
  }
  EXPECT_EQ(wp.Elev, NoValue);
  EXPECT_EQ(wp.Style, 200);
  EXPECT_EQ(wp.Country, QStringLiteral("XX"));
  {
    // A cleared elevation is unknown; cleared lengths are 0.
    TPointEditDlg dialog(wp, settings);
    Child<QLineEdit>(dialog, "ElevEdit")->clear();
    Child<QLineEdit>(dialog, "LenEdit")->clear();
    // Picking index 3 writes "AT" here, and LastCountry keeps that index for later dialogs.
    Child<QComboBox>(dialog, "CountryCombo")->setCurrentIndex(3);
    Q_EMIT Child<QComboBox>(dialog, "CountryCombo")->activated(3);
    dialog.OkBtnClick();
  }
  EXPECT_EQ(wp.Elev, NoValue);
  EXPECT_EQ(wp.RwLen, 0);
  EXPECT_EQ(wp.Country, QStringLiteral("AT"));
  EXPECT_EQ(TPointEditDlg::LastCountry(), 3);
}

TEST_F(PointEditDlgTest, RunwayControlsFollowTheStyle) {
  auto wpOwned = Point();
  TWp& wp = *wpOwned;
  TPointEditDlg dialog(wp, settings);
  // Steps through every index from -1, no selection, to 17. Only styles 2–5, 9 and 10 enable the
  // runway length, direction and frequency.
  for (int style = -1; style < 18; ++style) {
    Child<QComboBox>(dialog, "StyleCombo")->setCurrentIndex(style);
    const bool runway = (style >= 2 && style <= 5) || style == 9 || style == 10;
    EXPECT_EQ(Child<QLineEdit>(dialog, "LenEdit")->isEnabled(), runway) << style;
    EXPECT_EQ(Child<QSpinBox>(dialog, "DirectionSpin")->isEnabled(), runway) << style;
    EXPECT_EQ(Child<QLineEdit>(dialog, "FreqEdit")->isEnabled(), runway) << style;
  }
}

TEST_F(PointEditDlgTest, SeveralWaypointsTakeOnlyWhatWasFilledIn) {
  // Holds the values the selected waypoints share. An unknown elevation shows an empty edit, a
  // direction of 2π shows 360 and a length of 0 is unset.
  TWp common;
  common.Elev = NoValue;
  common.RwDir = 2 * 3.14159265358979323846;
  common.RwLen = 0;
  // CreateMulti returns a pointer that this test owns.
  std::unique_ptr<TPointEditDlg> dialog(TPointEditDlg::CreateMulti(common, settings));
  EXPECT_FALSE(Child<QLineEdit>(*dialog, "NameEdit")->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>(*dialog, "LatEdit")->isEnabled());
  EXPECT_TRUE(Child<QLineEdit>(*dialog, "ElevEdit")->text().isEmpty());
  EXPECT_EQ(Child<QSpinBox>(*dialog, "DirectionSpin")->value(), 360);
  EXPECT_EQ(Child<QComboBox>(*dialog, "StyleCombo")->currentIndex(), -1);
  EXPECT_FALSE(Child<QLineEdit>(*dialog, "LenEdit")->isEnabled());
  // Only the frequency is filled in, so ApplyTo must change only that field.
  Child<QLineEdit>(*dialog, "FreqEdit")->setText(QStringLiteral("123.500"));
  dialog->OkBtnClick();
  auto targetOwned = Point();
  TWp& target = *targetOwned;
  // Target values differ from the common ones to show that unfilled fields stay untouched; the
  // lowercase country also stays as it is.
  target.RwDir = 1.0;
  target.Description = QStringLiteral("keep");
  dialog->ApplyTo(target);
  EXPECT_EQ(target.Freq, QStringLiteral("123.500"));
  EXPECT_EQ(target.Elev, 500);
  EXPECT_EQ(target.RwDir, 1.0);
  EXPECT_EQ(target.Style, 4);
  EXPECT_EQ(target.Description, QStringLiteral("keep"));
  EXPECT_EQ(target.Country, QStringLiteral("at"));
}

TEST_F(PointEditDlgTest, DescriptionLayouts) {
  const QString forty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
  // This file-type index selects the NDB description layout. The 40 characters are shown as lines
  // of 16, 16 and 8, and OK joins them back unchanged.
  settings.WpFilterIndex = WpFileTypeToIndex(9);
  auto wpOwned = Point();
  TWp& wp = *wpOwned;
  wp.Description = forty;
  {
    TPointEditDlg dialog(wp, settings);
    ASSERT_TRUE(dialog.IsNdbLayout());
    const QStringList lines = Child<QPlainTextEdit>(dialog, "DescMemo")->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].size(), 16);
    EXPECT_EQ(lines[1].size(), 16);
    EXPECT_EQ(lines[2].size(), 8);
    dialog.OkBtnClick();
  }
  EXPECT_EQ(wp.Description, forty);
  // In the normal layout, OK turns the line break into a space.
  settings.WpFilterIndex = 1;
  TPointEditDlg dialog(wp, settings);
  EXPECT_FALSE(dialog.IsNdbLayout());
  Child<QPlainTextEdit>(dialog, "DescMemo")->setPlainText(QStringLiteral("first line\nsecond line"));
  dialog.OkBtnClick();
  EXPECT_EQ(wp.Description, QStringLiteral("first line second line"));
}

TEST_F(PointEditDlgTest, AddedPicturesAreStoredOnceUnderTheCellName) {
  auto wpOwned = Point();
  TWp& wp = *wpOwned;
  TPointEditDlg dialog(wp, settings);
  // The stored name is a cell-name prefix plus the file name with its blank turned into an
  // underscore.
  const QString red = MakePicture(source.path(), QStringLiteral("my field.jpg"), Qt::red);
  ASSERT_TRUE(dialog.AddPictureFile(red));
  // Adding the same file twice stores one file but lists it twice.
  ASSERT_TRUE(dialog.AddPictureFile(red));
  EXPECT_EQ(PicsFiles(), QStringList{QStringLiteral("N046E013_my_field.jpg")});
  EXPECT_EQ(dialog.Pictures(), QStringList({QStringLiteral("N046E013_my_field.jpg"),
                                            QStringLiteral("N046E013_my_field.jpg")}));
  // A different picture under the same name is stored as "Copy of …" rather than overwriting the
  // first.
  const QString blue = MakePicture(source2.path(), QStringLiteral("my field.jpg"), Qt::blue);
  ASSERT_TRUE(dialog.AddPictureFile(blue));
  EXPECT_EQ(dialog.Pictures().last(), QStringLiteral("Copy of N046E013_my_field.jpg"));
  EXPECT_EQ(PicsFiles().size(), 2);
  // The scroll bar moves to the newly added entry, index 2.
  EXPECT_EQ(Child<QScrollBar>(dialog, "ScrollBarWpPics")->value(), 2);
  // Removing keeps the file.
  dialog.ButtonRemoveWpPicClick();
  EXPECT_EQ(dialog.Pictures().size(), 2);
  EXPECT_EQ(PicsFiles().size(), 2);
  EXPECT_EQ(Child<QScrollBar>(dialog, "ScrollBarWpPics")->value(), 1);
  dialog.OkBtnClick();
  // OK writes the list joined with semicolons.
  EXPECT_EQ(wp.Pics, QStringLiteral("N046E013_my_field.jpg;N046E013_my_field.jpg"));
  // A file that is no picture is not added.
  QFile text(source.filePath(QStringLiteral("notes.jpg")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("no picture");
  text.close();
  // A .jpg file that does not decode as a picture is refused and the list is unchanged.
  EXPECT_FALSE(dialog.AddPictureFile(text.fileName()));
  EXPECT_EQ(dialog.Pictures().size(), 2);
  // Cell names south and west of zero.
  EXPECT_EQ(PictureCellName(-0.5 * kRad, -0.2 * kRad), QStringLiteral("S001W001"));
}

TEST_F(PointEditDlgTest, PastingTheSamePictureTwiceAddsItOnce) {
  auto wpOwned = Point();
  TWp& wp = *wpOwned;
  TPointEditDlg dialog(wp, settings);
  // With the clipboard empty, clicking the paste button reports that the content is not a picture.
  QApplication::clipboard()->clear();
  // The graphic paste button pastes.
  const QPoint mid = Child<TGButton>(dialog, "GButton1")->rect().center();
  // A press and a release at the button's centre make up a click on the graphic button.
  QMouseEvent press(QEvent::MouseButtonPress, mid, Child<TGButton>(dialog, "GButton1")->mapToGlobal(mid), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, mid, Child<TGButton>(dialog, "GButton1")->mapToGlobal(mid), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(Child<TGButton>(dialog, "GButton1"), &press);
  QCoreApplication::sendEvent(Child<TGButton>(dialog, "GButton1"), &release);
  ASSERT_EQ(prompt.Messages.size(), 1u);
  EXPECT_EQ(prompt.Messages[0], QStringLiteral("Not picture format!"));
  QImage image(60, 40, QImage::Format_RGB32);
  image.fill(Qt::green);
  QApplication::clipboard()->setImage(image);
  // Skips where the platform clipboard cannot hold an image.
  if (QApplication::clipboard()->image().isNull()) GTEST_SKIP() << "no clipboard on this platform";
  dialog.PasteItemClick();
  // The second paste of the same image adds nothing. The one entry is named IMG_….jpg and is the
  // only file in the folder.
  dialog.PasteItemClick();
  ASSERT_EQ(dialog.Pictures().size(), 1);
  EXPECT_TRUE(dialog.Pictures()[0].startsWith(QStringLiteral("IMG_")));
  EXPECT_TRUE(dialog.Pictures()[0].endsWith(QStringLiteral(".jpg")));
  EXPECT_EQ(PicsFiles(), dialog.Pictures());
}

TEST_F(PointEditDlgTest, OnlyPicturesInsideThePicturesFolderAreOpened) {
  const QString inside = QFileInfo(MakePicture(pics.path(), QStringLiteral("ok.jpg"), Qt::red)).fileName();
  const QString outside = MakePicture(source.path(), QStringLiteral("elsewhere.jpg"), Qt::red);
  auto wpOwned = Point();
  TWp& wp = *wpOwned;
  // Four entries: a parent-relative path, an absolute path outside the folder, a backslash
  // parent-relative name, and ok.jpg inside. Only the last may open.
  wp.Pics = QStringLiteral("../run.sh;") + outside + QStringLiteral(";..\\") +
            QFileInfo(outside).fileName() + QLatin1Char(';') + inside;
  TPointEditDlg dialog(wp, settings);
  QList<QUrl> opened;
  // Records the URLs instead of opening them.
  dialog.OpenUrl = [&opened](const QUrl& url) { opened << url; };
  for (int i = 0; i < 4; ++i) {
    Child<QScrollBar>(dialog, "ScrollBarWpPics")->setValue(i);
    dialog.OpenItemClick();
  }
  ASSERT_EQ(opened.size(), 1);
  // Compared with the canonical path, which resolves any links in the temporary folder's location.
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QDir(pics.path()).canonicalPath() + QStringLiteral("/ok.jpg")));
}

// Coordinates are typed through masks of the user's format, with the user's
// decimal separator; the shown coordinates fit them and come back unchanged.
TEST_F(PointEditDlgTest, CoordinateMasksFitEveryFormat) {
  // The C locale uses '.' and the German one ','. TScopedLocale restores the locale when each pass
  // ends.
  for (const QLocale& locale : {QLocale::c(), TScopedLocale::German()}) {
    const TScopedLocale scoped(locale);
    const QString point = locale.decimalPoint();
    for (int format = 0; format < 6; ++format) {
      SCOPED_TRACE(point.toStdString() + " format " + std::to_string(format));
      UnitSettings().LatLonFormat = format;
      UnitSettings().IsMasked = true;
      auto wpOwned = Point();
      TWp& wp = *wpOwned;
      // A western longitude checks the mask for negative values too.
      wp.Lon = -13.5 * kRad;
      TPointEditDlg dialog(wp, settings);
      EXPECT_FALSE(Child<QLineEdit>(dialog, "LatEdit")->inputMask().isEmpty());
      EXPECT_TRUE(Child<QLineEdit>(dialog, "LatEdit")->hasAcceptableInput()) << Child<QLineEdit>(dialog, "LatEdit")->text().toStdString();
      EXPECT_TRUE(Child<QLineEdit>(dialog, "LonEdit")->hasAcceptableInput()) << Child<QLineEdit>(dialog, "LonEdit")->text().toStdString();
      const QString engine = LatToStr(23.2 * kRad);
      // The shown latitude is the engine's text with '.' replaced by the locale's decimal point.
      EXPECT_EQ(Child<QLineEdit>(dialog, "LatEdit")->text(), QString(engine).replace(u'.', point));
      // Every format's mask contains the decimal point except llfDegMinSec.
      EXPECT_EQ(Child<QLineEdit>(dialog, "LatEdit")->inputMask().contains(point), format != llfDegMinSec);
      dialog.OkBtnClick();
      // OK reads the masked text back to the same position within 1e-5 rad.
      EXPECT_NEAR(wp.Lat, 23.2 * kRad, 1e-5);
      EXPECT_NEAR(wp.Lon, -13.5 * kRad, 1e-5);
    }
  }
  // With masking off the edit has no input mask; TearDown restores the setting.
  UnitSettings().IsMasked = false;
  auto wpOwned = Point();
  TPointEditDlg dialog(*wpOwned, settings);
  EXPECT_TRUE(Child<QLineEdit>(dialog, "LatEdit")->inputMask().isEmpty());
}

// Each style of the list shows its map symbol.
TEST_F(PointEditDlgTest, StylesShowTheirSymbols) {
  auto wpOwned = Point();
  TPointEditDlg dialog(*wpOwned, settings);
  ASSERT_EQ(Child<QComboBox>(dialog, "StyleCombo")->count(), 18);
  std::vector<QImage> pictures;
  for (int style = 0; style < 18; ++style) {
    const QIcon icon = Child<QComboBox>(dialog, "StyleCombo")->itemIcon(style);
    EXPECT_FALSE(icon.isNull()) << style;
    pictures.push_back(icon.pixmap(Child<QComboBox>(dialog, "StyleCombo")->iconSize()).toImage());
  }
  // A turnpoint, an airfield and a triangle-marked point look different.
  EXPECT_NE(pictures[1], pictures[2]);
  EXPECT_NE(pictures[2], pictures[7]);
  // Inked pixels exist beyond the bare question mark style.
  const QImage vor = TWaypointPainter::StyleImage(9, 24);
  int inked = 0;
  for (int y = 0; y < vor.height(); ++y)
    for (int x = 0; x < vor.width(); ++x) inked += qAlpha(vor.pixel(x, y)) > 0 ? 1 : 0;
  EXPECT_GT(inked, 20);
}

}  // namespace
