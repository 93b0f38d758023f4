// The skin's window place under a window manager: the skin holds the window's outer corner, title
// bar included, so the frame lands where the skin says at the start and when the skin-apply word
// is typed, and the skin-save word writes the frame's place; the pictures it writes keep their
// transparent corners.
#include "platform/qt/PictureFile.h"
#include "tests/support/ConfigFiles.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TempDrive.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/XWindows.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>
#include <optional>
// X11 last: its macros clash with the headers above.
#include "tests/support/XPerson.h"

using namespace corvane;
using namespace corvane::test;

namespace {

const std::string kCaption = "Corvane Dozedezo Serial/File/TCP Port and Keyboard V8.0S";
const QString kFolder = QStringLiteral("CorvaneProduction.CFG/");

// The skin's line of the window itself, placed at a point of the screen (pixels).
std::string windowSkin(int left, int top) {
    return "'Name,ForeColor,BackColor,PositionLeft,PositionTop,Width,Height,Caption,Visible\r\n"
           "Skin_Frame_F_MAIN,-2147483630,-2147483633," +
           std::to_string(left * 15) + "," + std::to_string(top * 15) +
           ",11655,1200,Corvane Dozedezo Serial/File/TCP Port and Keyboard [VERSION],True,\r\n";
}

// Field n (1 = the key) of the line of a skin file whose key is given.
std::string skinField(const std::string& file, const std::string& key, int n) {
    size_t at = file.find("\n" + key + ",");
    if (at == std::string::npos)
        return {};
    std::string line = file.substr(at + 1, file.find('\r', at) - at - 1);
    for (int i = 1; i < n; ++i)
        line = line.substr(std::min(line.size(), line.find(',') + 1));
    return line.substr(0, line.find(','));
}

class SkinWindow : public testing::Test {
protected:
    SkinWindow() {
        ConfigFiles files;
        files.writeTo(drive);
        drive.write(kFolder + "PASSWORD.TAG", "01-02-2024 10:00:00\r\n");
    }
    Window start() {
        // The skin save writes a redirect file into the folder the program runs in.
        program.setWorkingDirectory(drive.sandbox());
        if (!program.launch())
            return 0;
        return person.waitShown(kCaption, 30000);
    }
    // Waits until the window's frame has its corner at the point; the frame as last seen.
    std::optional<FramePlace> frameAt(Window w, int left, int top) {
        std::optional<FramePlace> frame;
        waitUntil(
            [&] {
                frame = framePlace(w);
                return frame && frame->left == left && frame->top == top;
            },
            15000);
        return frame;
    }

    TempDrive drive;
    ProgramProcess program{QStringLiteral(CORVANE_BUILD_DIR "/app/selvarin")};
    XPerson person;
};

TEST_F(SkinWindow, AppliedAtTheStartTheFrameTakesTheSkinsPlace) {
    struct Case {
        int left, top;
    };
    ASSERT_TRUE(person.ok());
    for (const Case& c : {Case{0, 0}, Case{240, 150}}) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        drive.write(kFolder + "SkinMain_Frame_CFG.TXT", windowSkin(c.left, c.top));
        const Window main = start();
        ASSERT_NE(main, 0u);
        const std::optional<FramePlace> frame = frameAt(main, c.left, c.top);
        ASSERT_TRUE(frame);
        EXPECT_EQ(std::pair(frame->left, frame->top), std::pair(c.left, c.top))
            << "inside at " << frame->insideLeft << "," << frame->insideTop;
        // The title bar is on the screen, above the inside.
        EXPECT_GT(frame->insideTop, frame->top);
        program.stop();
    }
}

TEST_F(SkinWindow, SavedWordWritesTheFramesPlaceAndApplyWordMovesTheFrame) {
    ASSERT_TRUE(person.ok());
    const Window main = start(); // no skin: the window manager places the window
    ASSERT_NE(main, 0u);
    const std::optional<FramePlace> placed = framePlace(main);
    ASSERT_TRUE(placed);
    ASSERT_GT(placed->insideTop, placed->top);

    // The skin-save word: the message box says where the skin went; OK closes it.
    ASSERT_TRUE(person.clickAndType(main, XPerson::kPasswordBoxX, XPerson::kPasswordBoxY, "PLUM_WORT"));
    const Window saved = person.waitShown("SAVE SKIN CONFIGURATION", 15000);
    ASSERT_NE(saved, 0u);
    ASSERT_TRUE(person.waitFocused(saved));
    ASSERT_TRUE(person.key("Return"));
    const std::string frameFile = drive.read(kFolder + "SkinMain_Frame_CFG.TXT");
    EXPECT_EQ(skinField(frameFile, "Skin_Frame_F_MAIN", 4), std::to_string(placed->left * 15)) << frameFile;
    EXPECT_EQ(skinField(frameFile, "Skin_Frame_F_MAIN", 5), std::to_string(placed->top * 15)) << frameFile;

    // The drawn pictures went out with their transparent corners.
    const QStringList pictures =
        QDir(drive.root() + "/" + kFolder).entryList({QStringLiteral("Skin_Picture_*.BMP")}, QDir::Files, QDir::Name);
    EXPECT_TRUE(pictures.contains(QStringLiteral("Skin_Picture_PIC_MANUAL.BMP"))) << pictures.join(' ').toStdString();
    for (const char* name : {"Skin_Picture_PIC_MANUAL.BMP", "Skin_Picture_FLECHE_SERIAL.BMP"}) {
        const QImage picture = loadPictureFile(drive.root() + "/" + kFolder + name);
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << name;
    }

    // Another place in the skin, then the skin-apply word: the frame moves there.
    drive.write(kFolder + "SkinMain_Frame_CFG.TXT", windowSkin(360, 210));
    ASSERT_TRUE(person.clickAndType(main, XPerson::kPasswordBoxX, XPerson::kPasswordBoxY, "PEAR_WORT"));
    const std::optional<FramePlace> frame = frameAt(main, 360, 210);
    ASSERT_TRUE(frame);
    EXPECT_EQ(std::pair(frame->left, frame->top), std::pair(360, 210));
    EXPECT_GT(frame->insideTop, frame->top);
}

} // namespace
