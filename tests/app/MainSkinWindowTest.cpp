// The main window's skin on the real widgets: a save then an apply gives back every picture with
// its transparent corners, the icon too, and the window's place; the size stays the inside's.
#include "app/MainSkinWindow.h"
#include "app/FMain.h"
#include "app/HelpLinks.h"
#include "app/MainControls.h"
#include "config/MainSkin.h"
#include "pipeline/ProgramState.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDrive.h"

#include <QAbstractButton>
#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// A picture as the program draws one: transparent around an opaque round shape.
QPixmap roundPicture(QColor colour, QSize size = QSize(24, 18)) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRect(QPoint(0, 0), size).adjusted(2, 2, -2, -2));
    return pm;
}

QPixmap opaque(QColor colour, QSize size = QSize(24, 18)) {
    QPixmap pm(size);
    pm.fill(colour);
    return pm;
}

class MainSkinWindowTest : public ::testing::Test {
protected:
    MainSkinWindowTest() {
        QDir(temp.root()).mkdir(QStringLiteral("CorvaneProduction.CFG"));
        wireMainSkinWindow(
            skin.hooks(), window, [this]() -> HelpLinks& { return help; }, colours);
    }
    QLabel* label(const char* name, int index = -1) { return qobject_cast<QLabel*>(window.widget(name, index)); }
    QAbstractButton* button(const char* name) { return qobject_cast<QAbstractButton*>(window.widget(name)); }

    TempDrive temp;
    Drive drive = temp.drive();
    MainControls controls;
    ProgramState state;
    ScriptedDialogs dialogs;
    FMain window{controls};
    HelpLinks help{controls, state, nullptr, dialogs, HelpLinksHooks{}};
    MainSkinColours colours;
    MainSkin skin{controls, state, drive, &dialogs, [] { return std::string("C:\\CorvaneProduction.CFG"); }};
};

TEST_F(MainSkinWindowTest, SaveThenApplyKeepsTheTransparentCornersOfEveryPicture) {
    struct Case {
        const char* name;
        int index;
        QColor colour;
    };
    const Case pictures[] = {{"FLECHE_SERIAL", -1, Qt::red},
                             {"PIC_MANUAL", -1, Qt::blue},
                             {"SW_OUTPUT_PIC", 2, Qt::darkGreen},
                             {"Picture1", 0, Qt::darkYellow}};
    for (const Case& c : pictures) {
        ASSERT_NE(label(c.name, c.index), nullptr) << c.name;
        label(c.name, c.index)->setPixmap(roundPicture(c.colour));
    }
    ASSERT_NE(button("B_SAVE"), nullptr);
    button("B_SAVE")->setIcon(QIcon(roundPicture(Qt::magenta)));
    button("B_SAVE")->setIconSize(QSize(24, 18));
    window.setWindowIcon(QIcon(roundPicture(Qt::cyan, QSize(32, 32))));
    skin.STORE_SKIN();

    // Other, opaque pictures meanwhile: the apply must bring back the skin's.
    for (const Case& c : pictures)
        label(c.name, c.index)->setPixmap(opaque(Qt::black));
    button("B_SAVE")->setIcon(QIcon(opaque(Qt::black)));
    window.setWindowIcon(QIcon(opaque(Qt::black, QSize(32, 32))));
    skin.applySkinFiles();

    for (const Case& c : pictures) {
        SCOPED_TRACE(c.name);
        const QImage back = label(c.name, c.index)->pixmap().toImage();
        ASSERT_EQ(back.size(), QSize(24, 18));
        EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0); // the corner stays transparent
        EXPECT_EQ(qAlpha(back.pixel(23, 17)), 0);
        EXPECT_EQ(back.pixelColor(12, 9), c.colour); // the middle keeps its colour
    }
    const QImage buttonBack = button("B_SAVE")->icon().pixmap(QSize(24, 18)).toImage();
    EXPECT_EQ(qAlpha(buttonBack.pixel(0, 0)), 0);
    EXPECT_EQ(buttonBack.pixelColor(12, 9), QColor(Qt::magenta));
    const QImage icon = window.windowIcon().pixmap(32, 32).toImage();
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(icon.pixelColor(16, 16), QColor(Qt::cyan));
}

TEST_F(MainSkinWindowTest, PlaceIsTheWindowsCornerAndSizeItsInside) {
    window.move(300, 200);
    window.setHeightTwips(1200);
    skin.STORE_SKIN();
    const std::string line = MainSkin::SKIN_FIND_LINE(
        drive.toLocal("C:\\CorvaneProduction.CFG\\" + MainSkin::textFileName(MainSkin::Kind::Frame)),
        "Skin_Frame_F_MAIN");
    const std::string place = "," + std::to_string(300 * 15) + "," + std::to_string(200 * 15) + "," +
                              std::to_string(FMain::kWidthTwips) + ",1200,";
    EXPECT_NE(line.find(place), std::string::npos) << line;

    window.move(0, 0);
    skin.applySkinFiles();
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(300, 200));
    EXPECT_EQ(window.size(), QSize(FMain::kWidthTwips / 15, 1200 / 15));
}

// The window's own back colour goes into the skin as the window paints it (&H00D2D2D2), not as
// a system colour it does not show, and the apply gives the window that grey back.
TEST_F(MainSkinWindowTest, SaveWritesTheBackColourTheWindowPaints) {
    const QColor painted = window.palette().color(QPalette::Window);
    ASSERT_EQ(painted, QColor(210, 210, 210));
    skin.STORE_SKIN();
    const QString frameFile =
        drive.toLocal("C:\\CorvaneProduction.CFG\\" + MainSkin::textFileName(MainSkin::Kind::Frame));
    const std::string line = MainSkin::SKIN_FIND_LINE(frameFile, "Skin_Frame_F_MAIN");
    ASSERT_TRUE(line.starts_with("Skin_Frame_F_MAIN,")) << line;
    const size_t back = line.find(',', line.find(',') + 1) + 1;
    EXPECT_EQ(line.substr(back, line.find(',', back) - back), "13816530") << line; // &H00D2D2D2

    // Another skin's colours meanwhile: the apply brings back the painted grey.
    skin.hooks().setColors(0x80000012, 0x8000000F);
    skin.applySkinFiles();
    EXPECT_EQ(window.palette().color(QPalette::Window), painted);
    EXPECT_EQ(colours.back, 0x00D2D2D2u);
}

} // namespace
} // namespace corvane::test
