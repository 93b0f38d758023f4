// Skins of the main window: each kind's file form, the save -> apply round trip, the search
// rules and the password label.
#include "tests/config/ConfigFixture.h"

#include "config/MainSkin.h"
#include "platform/Ansi.h"
#include "platform/PasswordHash.h"
#include "platform/qt/PictureFile.h"

#include <QDir>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace corvane::test {
namespace {

using P = MainSkin::Hooks::Picture;

// The window and its pictures as the skin sees them.
struct FakeWindow {
    // The defaults are what the Frame line in LineFormOfEachKind expects: this caption, these
    // colours and the geometry 1200,900,11700,8000 appear there unchanged. The caption's
    // "[VERSION]" is what an apply replaces with AFF_VERSION, giving "Corvane Dozedezo V8.0S" in
    // the later tests.
    std::string caption = "Corvane Dozedezo [VERSION]";
    uint32_t fore = 0x80000012, back = 0x8000000F;
    // Held as left, top, width, height, the order setGeometry below stores and geometry() hands
    // back.
    std::vector<int> geometry{1200, 900, 11700, 8000};
    bool visible = false;
    // linkUrl reads through operator[], so asking for a name never set yields "" and adds an empty
    // entry.
    std::map<std::string, std::string> urls;
    // Keyed by control name, array index (-1 for a control outside an array, as the tests write
    // it) and which picture; a key absent here means the control has no picture.
    std::map<std::tuple<std::string, int, P>, QImage> pictures;
    // Records showConfigPanels and writeRedirect calls in order, so the save test can check what
    // surrounds the save.
    std::vector<std::string> events;

    // Points every MainSkin hook at this struct's fields, so the skin reads and writes the fake
    // window as it would a real one. The lambdas capture this, so the FakeWindow must outlive the
    // hooks; both fixtures declare it next to the skin it is wired into and wire it before any
    // save or apply.
    void wire(MainSkin::Hooks& h) {
        h.caption = [this] { return caption; };
        h.setCaption = [this](const std::string& c) { caption = c; };
        h.foreColor = [this] { return fore; };
        h.backColor = [this] { return back; };
        // The comma operator sets both colours in one statement.
        h.setColors = [this](uint32_t f, uint32_t b) { fore = f, back = b; };
        h.geometry = [this] { return geometry; };
        h.setGeometry = [this](int l, int t, int w, int hh) { geometry = {l, t, w, hh}; };
        h.visible = [this] { return visible; };
        h.setVisible = [this](bool v) { visible = v; };
        h.linkUrl = [this](const std::string& n) { return urls[n]; };
        h.setLinkUrl = [this](const std::string& n, const std::string& u) { urls[n] = u; };
        // Pictures go to files as the program writes and reads them.
        h.savePicture = [this](const std::string& n, int i, P which, const QString& path, QString* error) {
            // A missing picture counts as success with no file written, so a save does not fail
            // for controls without pictures.
            auto it = pictures.find({n, i, which});
            if (it == pictures.end())
                return true; // no picture: nothing to write
            // Icons go through saveIcon, every other picture through saveBmpWithAlpha; either
            // reports its failure through error.
            return which == P::Icon ? saveIcon(it->second, path, error) : saveBmpWithAlpha(it->second, path, error);
        };
        // Reads the file as the program would; a null image returns false and leaves the map
        // untouched, otherwise the picture replaces any earlier one under the same key.
        h.loadPicture = [this](const std::string& n, int i, P which, const QString& path) {
            const QImage img = loadPictureFile(path);
            if (img.isNull())
                return false;
            pictures[{n, i, which}] = img;
            return true;
        };
        h.showConfigPanels = [this](bool on) { events.push_back(on ? "panels shown" : "panels hidden"); };
        h.writeRedirect = [this] { events.push_back("redirect"); };
        // Fixed so the save message holds a known path: "/opt/corvane/CVCFGDIR.TXT".
        h.currentFolder = [] { return std::string("/opt/corvane"); };
    }
};

// An 8 by 6 image of one colour, so any pixel, such as (1,1) compared in the round trip, tells
// which picture came back.
QImage solid(QColor c) {
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// window is declared before skin, so it exists when the constructor wires the skin's hooks to it;
// the skin shares main, state, drive and dialogs with the fixture.
class Skin : public ConfigFixture {
protected:
    Skin() {
        window.wire(skin.hooks());
        // 16 characters of name, one NUL and 47 blanks make 64; the tray line in
        // LineFormOfEachKind holds the name and the 47 blanks without the NUL.
        state.TRAY_TIP = "Corvane Dozedezo" + std::string(1, '\0') + std::string(47, ' ');
    }
    // Reads the text file of kind k from the configuration folder under the name textFileName
    // gives.
    std::string skinFile(MainSkin::Kind k) const { return readCfg(QString::fromStdString(MainSkin::textFileName(k))); }

    FakeWindow window;
    MainSkin skin{main, state, drive, &dialogs, [this] { return store.instanceFolder(); }};
};

// Keys are Skin_<kind>_<name>_<index>; an index of -1 leaves the suffix off.
TEST_F(Skin, KeysFilesAndWalk) {
    EXPECT_EQ(MainSkin::key(MainSkin::Kind::Picture, "Picture1", 0), "Skin_Picture_Picture1_0");
    EXPECT_EQ(MainSkin::key(MainSkin::Kind::Frame, "F_MAIN", -1), "Skin_Frame_F_MAIN");
    EXPECT_EQ(MainSkin::textFileName(MainSkin::Kind::Label), "SkinMain_Label_CFG.TXT");
    // Every control the walk names exists in the window's model.
    for (const MainSkin::Entry& e : MainSkin::walk()) {
        // The window's own entry is not a control of the model, so only the others are looked up.
        if (std::string_view(e.name) != MainSkin::kWindowName) {
            EXPECT_NE(main.find(e.name, e.index), nullptr) << e.name << "(" << e.index << ")";
        }
    }
    // The sum is 120 entries; adding or removing a control from the walk means changing this
    // count.
    EXPECT_EQ(MainSkin::walk().size(), 13u + 8 + 4 + 1 + 2 + 4 + 17 + 8 + 4 + 15 + 4 + 1 + 3 + 5 + 30 + 1);
}

TEST_F(Skin, LineFormOfEachKind) {
    main.get("B_HELP_SERIAL").setGeometry(3210, 1500, 255, 255);
    main.get("B_HELP_SERIAL").setVisible(true);
    // Commas inside a text or tooltip come out as chr(241) in the line, since commas separate its
    // fields: "Port, speed" is written "Port\xF1 speed".
    main.get("Label1", 3).setText("Port, speed");
    main.get("Label1", 3).setToolTip("a, b");
    // 0x00FF0000 is written in decimal, 16711680, the Label line's first field.
    main.get("Label1", 3).setForeColor(0x00FF0000);
    window.urls["URL_SUPPORT"] = "mailto:help@example.com";
    // The other controls of the table with values of the test's own.
    Control& reset = main.get("B_IP_RESET");
    reset.setGeometry(0, 0, 0, 0);
    reset.setVisible(false);
    reset.setToolTip("Reset TCP Connection");
    reset.setText("&R");
    reset.setBackColor(0x8000000F);
    Control& prefix = main.get("INP_PREFIX");
    prefix.setGeometry(0, 0, 0, 0);
    prefix.setVisible(true);
    prefix.setToolTip("");
    prefix.setForeColor(0x80000012);
    prefix.setBackColor(0x80000005);
    Control& support = main.get("URL_SUPPORT");
    support.setGeometry(0, 0, 0, 0);
    support.setVisible(true);
    support.setToolTip("Technical Support");
    struct Case {
        MainSkin::Kind kind;
        const char* name;
        int index;
        std::string line;
    };
    // Colours are written as signed 32-bit numbers: 0x8000000F becomes -2147483633, 0x80000012
    // becomes -2147483630 and 0x80000005 becomes -2147483643. Field order differs by kind: a Label
    // has fore and back colours, a Button only back, a TextBox no text, and the Icon kind is the
    // fixed "*** NOT USED ***".
    const Case cases[] = {
        {MainSkin::Kind::Picture, "B_HELP_SERIAL", -1, "Skin_Picture_B_HELP_SERIAL,3210,1500,255,255,Help,True,"},
        {MainSkin::Kind::Label, "Label1", 3,
         "Skin_Label_Label1_3,16711680,-2147483633,0,0,0,0,a\xF1 b,Port\xF1 speed,False,"},
        {MainSkin::Kind::Button, "B_IP_RESET", -1,
         "Skin_Button_B_IP_RESET,-2147483633,0,0,0,0,Reset TCP Connection,&R,False,"},
        {MainSkin::Kind::TextBox, "INP_PREFIX", -1, "Skin_TextBox_INP_PREFIX,-2147483630,-2147483643,0,0,0,0,,True,"},
        {MainSkin::Kind::Frame, "F_MAIN", -1,
         "Skin_Frame_F_MAIN,-2147483630,-2147483633,1200,900,11700,8000,Corvane Dozedezo [VERSION],False,"},
        {MainSkin::Kind::URLLink, "URL_SUPPORT", -1, ""},
        {MainSkin::Kind::SystemTrayIcon, "F_MAIN", -1,
         "Skin_SystemTrayIcon_F_MAIN,Corvane Dozedezo" + std::string(47, ' ') + ","},
        {MainSkin::Kind::Icon, "F_MAIN", -1, "*** NOT USED ***"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // lineOf builds the saved line for one walk entry from the current model and window.
        const std::string line = skin.lineOf({c.kind, c.name, c.index});
        // The link's case compares against its text from the model, so the design's link text need
        // not be known here.
        if (c.line.empty()) // the link: its own text, target and tooltip
            EXPECT_EQ(line, "Skin_URLLink_URL_SUPPORT,0,0,0,0,Technical Support,mailto:help@example.com," +
                                main.text("URL_SUPPORT") + ",True,");
        else
            EXPECT_EQ(line, c.line);
    }
}

TEST_F(Skin, SaveWritesEveryKindAsTheGoldenFiles) {
    // Values of the test's own for every walked control, so the files do not follow design changes.
    int n = 0;
    for (const MainSkin::Entry& e : MainSkin::walk()) {
        Control* c = main.find(e.name, e.index);
        if (!c)
            continue;
        ++n;
        c->setGeometry(15 * n, 30 * n, 100 + n, 200 + n);
        // Every third control gets an empty tooltip, every second is hidden; the colours vary
        // every fourth and fifth.
        c->setToolTip(n % 3 ? "tip " + std::to_string(n) : std::string());
        c->setVisible(n % 2);
        c->setForeColor(n % 4 ? 0x80000012 : 0x00FF8040);
        c->setBackColor(n % 5 ? 0x8000000F : 0x00C0C0C0);
        // Text boxes and list boxes keep their text; every seventh other control gets "with,
        // comma" to exercise the chr(241) encoding, except links, which always get a plain
        // caption.
        if (e.kind != MainSkin::Kind::TextBox && e.kind != MainSkin::Kind::ListBox)
            c->setText(n % 7 || e.kind == MainSkin::Kind::URLLink ? "caption " + std::to_string(n) : "with, comma");
    }
    window.urls["URL_SUPPORT"] = "mailto:help@example.com";
    // The golden files hold the placeholder "<AFF_PASSWORD>", replaced below by this hash so the
    // files do not depend on the hash's value.
    main.setText("AFF_PASSWORD", hashPassword("master"));
    const std::string hash = main.text("AFF_PASSWORD");
    main.setText("AFF_VERSION", "V8.0S");
    window.caption = "Corvane Dozedezo V8.0S";
    std::string captionDuringMessage;
    // Records the caption at the moment the message box opens, to prove the version is back in it
    // before the user sees the message.
    dialogs.setOnMessageBox([&] { captionDuringMessage = window.caption; });
    skin.STORE_SKIN();
    // Every deleted kind is checked against its golden file under skin/; the icon file is checked
    // on its own below.
    for (const MainSkin::Kind k : MainSkin::deletedKinds()) {
        const std::string name = MainSkin::textFileName(k);
        SCOPED_TRACE(name);
        std::string golden = referenceFile(QString::fromStdString("skin/" + name));
        replaceAllText(golden, "<AFF_PASSWORD>", hash);
        EXPECT_EQ(skinFile(k), golden);
    }
    EXPECT_EQ(skinFile(MainSkin::Kind::Icon), "'Name,PositionLeft,PositionTop,Width,Height,TooTipText,Visible\r\n"
                                              "*** NOT USED ***\r\n");
    // The message, the panels around the save, the caption given back its version.
    EXPECT_EQ(window.events, (std::vector<std::string>{"panels shown", "redirect", "panels hidden"}));
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].title, "SAVE SKIN CONFIGURATION");
    EXPECT_EQ(dialogs.calls()[0].text,
              "CONFIGURATION IS SAVED !\r\n\r\nDirectory:  C:\\CorvaneProduction.CFG\\SkinMain_*.*\r\n"
              "Directory Configuration: /opt/corvane/CVCFGDIR.TXT\r\nDirectory Configuration: C:\\CVCFGDIR.TXT\r\n\r\n"
              "*To re-load the configuration: close the software or type in the password field: PEAR_WORT");
    EXPECT_EQ(captionDuringMessage, "Corvane Dozedezo V8.0S");
    EXPECT_EQ(window.caption, "Corvane Dozedezo V8.0S");
    // The diagram is hidden again after the save has written its line while it was shown.
    EXPECT_FALSE(main.get("FR_MAIN").visible());
    // A second save rewrites the ten files and adds one line to the icon file.
    skin.STORE_SKIN();
    EXPECT_EQ(splitCfgLines(skinFile(MainSkin::Kind::Label)).size(), 1u + 4 + 26);
    EXPECT_EQ(splitCfgLines(skinFile(MainSkin::Kind::Icon)).size(), 3u);
}

TEST_F(Skin, SaveThenApplyGivesBackTheSameWindow) {
    // A changed window: colours, places, captions with commas, visibility, pictures, tray tip.
    main.get("B_SAVE").setGeometry(100, 200, 1300, 400);
    main.get("B_SAVE").setText("Save, now");
    main.get("B_SAVE").setBackColor(0x0000FF00);
    // chr(241) in a caption cannot be told apart from an encoded comma, so it comes back as "x,y".
    main.get("Label1", 25).setText("x\xF1y");
    main.get("Label1", 25).setVisible(true);
    main.get("SW_DTR").setToolTip("line, DTR");
    main.get("Frame1").setForeColor(0x80000008);
    main.get("INP_PREFIX").setGeometry(15, 30, 45, 60);
    main.get("INP_PREFIX").setVisible(false);
    main.get("LST_DEBUG").setBackColor(0x00112233);
    main.get("Picture1", 0).setGeometry(7290, 30, 2400, 600);
    window.caption = "My window, skinned";
    window.fore = 0x000000FF;
    window.back = 0x00FFFF00;
    window.geometry = {15, 15, 9000, 6000};
    window.visible = true;
    window.urls["URLLink1"] = "https://example.com/a?b=c";
    window.pictures[{"Picture1", 0, P::Normal}] = solid(Qt::red);
    window.pictures[{"B_SAVE", -1, P::Normal}] = solid(Qt::green);
    window.pictures[{"B_SAVE", -1, P::Down}] = solid(Qt::blue);
    window.pictures[{"SW_OUTPUT", 2, P::Normal}] = solid(Qt::yellow);
    // The icon is scaled to 32 by 32 before it is saved with saveIcon.
    window.pictures[{"F_MAIN", -1, P::Icon}] = solid(Qt::magenta).scaled(32, 32);
    // 15 characters and a NUL make 16; the apply pads it with 48 blanks to 64.
    state.TRAY_TIP = "Tip, with comma" + std::string(1, '\0');
    main.setText("AFF_TCP_STATUS", "CONNECT");
    skin.STORE_SKIN();
    EXPECT_TRUE(QFileInfo::exists(cfgPath("Skin_ButtonDown_B_SAVE.BMP")));
    EXPECT_TRUE(QFileInfo::exists(cfgPath("Skin_Icon_F_MAIN.ICO")));

    // A fresh window of design values takes the skin.
    MainControls fresh;
    FakeWindow freshWindow;
    ProgramState freshState;
    MainSkin applied{fresh, freshState, drive, &dialogs, [this] { return store.instanceFolder(); }};
    freshWindow.wire(applied.hooks());
    applied.applySkinFiles();

    for (const MainSkin::Entry& e : MainSkin::walk()) {
        // The window itself is compared below through freshWindow, not as a control.
        if (std::string_view(e.name) == MainSkin::kWindowName)
            continue;
        SCOPED_TRACE(std::string(e.name) + "(" + std::to_string(e.index) + ")");
        const Control& a = main.get(e.name, e.index);
        const Control& b = fresh.get(e.name, e.index);
        EXPECT_EQ(std::tuple(a.left(), a.top(), a.width(), a.height()),
                  std::tuple(b.left(), b.top(), b.width(), b.height()));
        // The diagram is shown while a save writes its line, so it comes back visible.
        EXPECT_EQ(b.visible(), std::string_view(e.name) == "FR_MAIN" ? true : a.visible());
        // Back colours are skipped for pictures, links and INP_PASS, whose colours an apply leaves
        // as they are.
        if (e.kind != MainSkin::Kind::Picture && e.kind != MainSkin::Kind::URLLink &&
            std::string_view(e.name) != "INP_PASS") {
            EXPECT_EQ(a.backColor(), b.backColor());
        }
        // Texts are skipped where the line holds none or changes it: text boxes, list boxes,
        // pictures, the hashed password label and the Label1 array, whose chr(241) returns as a
        // comma.
        if (e.kind != MainSkin::Kind::TextBox && e.kind != MainSkin::Kind::ListBox &&
            e.kind != MainSkin::Kind::Picture && std::string_view(e.name) != "AFF_PASSWORD" &&
            std::string_view(e.name) != "Label1") {
            EXPECT_EQ(a.text(), b.text());
        }
        EXPECT_EQ(a.toolTip(), b.toolTip());
    }
    EXPECT_EQ(fresh.text("B_SAVE"), "Save, now");
    EXPECT_EQ(fresh.text("Label1", 25), "x,y"); // chr(241) comes back as a comma
    EXPECT_EQ(fresh.text("AFF_TCP_STATUS"), "CONNECT");
    EXPECT_EQ(freshWindow.caption, "My window, skinned");
    EXPECT_EQ(std::tuple(freshWindow.fore, freshWindow.back, freshWindow.geometry, freshWindow.visible),
              std::tuple(window.fore, window.back, window.geometry, window.visible));
    EXPECT_EQ(freshWindow.urls["URLLink1"], "https://example.com/a?b=c");
    // Every saved picture, the button's Down picture and the icon included, must be loaded again;
    // one pixel tells the colour.
    for (const auto& [k, img] : window.pictures) {
        ASSERT_TRUE(freshWindow.pictures.count(k)) << std::get<0>(k);
        EXPECT_EQ(freshWindow.pictures[k].pixel(1, 1), img.pixel(1, 1)) << std::get<0>(k);
    }
    // With skin pictures applied this is 0, while an apply without skin files leaves it -1.
    EXPECT_EQ(freshState.DEFAULT_LOGO, 0);
    // The tray tip survives whole, comma included, padded to its 64 characters.
    EXPECT_EQ(freshState.TRAY_TIP, "Tip, with comma" + std::string(1, '\0') + std::string(48, ' '));
}

TEST_F(Skin, SearchRules) {
    const QString file = cfgPath("SkinMain_Picture_CFG.TXT");
    const std::string header = "'Name,PositionLeft,PositionTop,Width,Height,TooTipText,Visible\r\n";
    struct Case {
        const char* name;
        std::string text;
        std::string key;
        std::string found;
    };
    // Twenty characters replaced by ten CRLF pairs: ten empty lines, one more than the nine the
    // search passes.
    const std::string ten = std::string(20, '\r').replace(0, 20, "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    const Case cases[] = {
        {"first matching line wins", header + "Skin_Picture_A,1,\r\nSkin_Picture_A,2,\r\n", "Skin_Picture_A",
         "Skin_Picture_A,1,"},
        {"key compared exactly", header + "skin_picture_a,1,\r\nSkin_Picture_A_1,2,\r\n", "Skin_Picture_A", ""},
        {"a line that is the key alone", header + "Skin_Picture_A\r\n", "Skin_Picture_A", "Skin_Picture_A"},
        {"nine empty lines are passed",
         header + std::string("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n") + "Skin_Picture_A,1,\r\n", "Skin_Picture_A",
         "Skin_Picture_A,1,"},
        {"ten empty lines end the search", header + ten + "Skin_Picture_A,1,\r\n", "Skin_Picture_A", ""},
        {"the header alone holds no control", header, "Skin_Picture_A", ""},
        {"LF line ends", "Skin_Picture_B,1,\nSkin_Picture_A,2,\n", "Skin_Picture_A", "Skin_Picture_A,2,"},
    };
    // Each case rewrites the same file before the search, so no case sees another's lines.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeCfg("SkinMain_Picture_CFG.TXT", c.text);
        EXPECT_EQ(MainSkin::SKIN_FIND_LINE(file, c.key), c.found);
    }
    // A missing file gives "" like a key not found.
    EXPECT_EQ(MainSkin::SKIN_FIND_LINE(cfgPath("missing.TXT"), "Skin_Picture_A"), "");
}

TEST_F(Skin, ShortLineZeroesWhatItLacksAndPasswordBoxKeepsItsColours) {
    main.get("IMG_WIN").setGeometry(10, 20, 30, 40);
    main.get("IMG_WIN").setToolTip("tip");
    main.get("IMG_WIN").setVisible(true);
    // Only the left position is given: the missing top, width, height and tooltip become 0 and "",
    // and Visible becomes false.
    writeCfg("SkinMain_Picture_CFG.TXT", "Skin_Picture_IMG_WIN,3210,\r\n");
    // The line's colours 255,255 are ignored for the password box, while its geometry 15, 1500
    // applies.
    writeCfg("SkinMain_TextBox_CFG.TXT", "Skin_TextBox_INP_PASS,255,255,15,30,1500,285,Password field,True,\r\n");
    main.get("INP_PASS").setBackColor(0x80FF80);
    main.get("INP_PASS").setForeColor(0x80000008);
    skin.applySkinFiles();
    const Control& img = main.get("IMG_WIN");
    EXPECT_EQ(std::tuple(img.left(), img.top(), img.width(), img.height(), img.toolTip(), img.visible()),
              std::tuple(3210, 0, 0, 0, std::string(), false));
    const Control& box = main.get("INP_PASS");
    EXPECT_EQ(std::tuple(box.backColor(), box.foreColor(), box.left(), box.width()),
              std::tuple(0x80FF80u, 0x80000008u, 15, 1500));
}

TEST_F(Skin, ApplyWithoutSkinFilesChangesNothingButTheCaption) {
    main.setText("AFF_VERSION", "V8.0S");
    // Takes left, width, visibility, text, tooltip and back colour of every control, to show an
    // apply without files touches none.
    auto snapshot = [this] {
        std::vector<std::tuple<int, int, bool, std::string, std::string, uint32_t>> v;
        for (Control* c : main.all())
            v.emplace_back(c->left(), c->width(), c->visible(), c->text(), c->toolTip(), c->backColor());
        return v;
    };
    const auto before = snapshot();
    skin.applySkinFiles();
    EXPECT_EQ(snapshot(), before);
    // The caption still gets its version: "[VERSION]" becomes "V8.0S".
    EXPECT_EQ(window.caption, "Corvane Dozedezo V8.0S");
    // Stays -1 when no skin picture is applied, against 0 after the round trip.
    EXPECT_EQ(state.DEFAULT_LOGO, -1);
}

// A skin file that cannot be read whole (a FIFO at its name, past the byte bound) is never waited
// on: the apply goes on as without it, and tells each such file once.
TEST_F(Skin, FilesThatCannotBeReadAreSkippedAndToldOnce) {
    skin.setDebugLog(&debug);
    main.get("LST_DEBUG").clear();
    main.setText("AFF_VERSION", "V8.0S");
    const QString label = cfgPath(QString::fromStdString(MainSkin::textFileName(MainSkin::Kind::Label)));
    const QString frame = cfgPath(QString::fromStdString(MainSkin::textFileName(MainSkin::Kind::Frame)));
    const QString picture = cfgPath(QStringLiteral("Skin_Picture_Picture1_0.BMP"));
    // A FIFO at the label file and at a picture would block a plain open; the apply must return
    // without waiting on either.
    ASSERT_EQ(::mkfifo(QFile::encodeName(label).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(picture).constData(), 0600), 0);
    writeCfg(QString::fromStdString(MainSkin::textFileName(MainSkin::Kind::Frame)), "x\r\n");
    // Truncating the small frame file to one byte past the bound makes it too large without
    // writing its bytes.
    ASSERT_EQ(::truncate(QFile::encodeName(frame).constData(), kMaxCfgFileBytes + 1), 0);

    skin.applySkinFiles();

    EXPECT_EQ(window.caption, "Corvane Dozedezo V8.0S");
    EXPECT_TRUE(window.pictures.empty());
    const std::vector<std::string> rows = main.get("LST_DEBUG").items();
    const std::vector<std::string> told = {
        qStringToAnsi(label) + " not read: a FIFO stands at its name",
        qStringToAnsi(frame) + " not read: larger than 64 MiB",
        qStringToAnsi(picture) + " not read: a FIFO stands at its name",
    };
    // Exactly three rows, and each file is named in exactly one, so nothing is told twice.
    EXPECT_EQ(rows.size(), told.size());
    for (const std::string& t : told)
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [&](const std::string& row) { return row.find(t) != std::string::npos; }),
                  1)
            << t;
}

// The master password label holds a hash: a save never writes a password in clear, and a plain
// value from an older skin still works and is held hashed at once.
// A save that cannot write its files (a read-only folder) says that the skin is not saved and
// which files failed; the earlier skin files stay as they were.
TEST_F(Skin, SaveThatCannotWriteSaysNotSavedAndWhichFiles) {
    if (!permissionsHold())
        GTEST_SKIP() << "the superuser writes into read-only folders";
    // A first save leaves earlier skin files whose content must survive the failed save.
    skin.STORE_SKIN();
    const std::string labels = skinFile(MainSkin::Kind::Label);
    dialogs.clearCalls();
    main.setText("AFF_TCP_STATUS", "changed");
    window.pictures[{"Picture1", 0, P::Normal}] = solid(Qt::red);
    const QString folder = cfgPath("");
    // The folder loses its write permission for the save only, and gets it back right after,
    // before any assertion can stop the test.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    skin.STORE_SKIN();
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ASSERT_EQ(dialogs.calls().size(), 1u);
    const ScriptedDialogs::Call& said = dialogs.calls()[0];
    EXPECT_EQ(said.title, "SAVE SKIN CONFIGURATION");
    EXPECT_EQ(said.style, MsgBox::Critical);
    // The text files first, each with its reason; the pictures after them.
    const std::string head = "CONFIGURATION IS NOT SAVED !\r\n\r\nThese files could not be written:";
    ASSERT_EQ(said.text.rfind(head, 0), 0u) << said.text;
    const QStringList named = QString::fromStdString(said.text.substr(head.size())).split("\r\n", Qt::SkipEmptyParts);
    // Five text files are named with their reasons, then one summary line counts the rest.
    ASSERT_EQ(named.size(), 6) << said.text;
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(QRegularExpression(R"(^C:\\CorvaneProduction\.CFG\\SkinMain_\w+_CFG\.TXT \(.+\)$)")
                        .match(named[i])
                        .hasMatch())
            << named[i].toStdString();
    EXPECT_TRUE(named[5].startsWith("... and ") && named[5].endsWith(" more files")) << named[5].toStdString();
    // The picture is not named among the five, since the text files come first and fill the list.
    EXPECT_EQ(said.text.find("Skin_Picture_Picture1_0.BMP"), std::string::npos);
    // The label file from the first save is unchanged, and no picture was left behind.
    EXPECT_EQ(skinFile(MainSkin::Kind::Label), labels);
    EXPECT_FALSE(QFileInfo::exists(cfgPath("Skin_Picture_Picture1_0.BMP")));
}

// A picture that cannot be written is named with its reason, after the text files, which were
// written here.
TEST_F(Skin, PictureThatCannotBeWrittenIsNamedWithItsReason) {
    window.pictures[{"Picture1", 0, P::Normal}] = solid(Qt::red);
    // A folder at the picture's name makes only that write fail; the text files are written, as
    // the last check shows.
    ASSERT_TRUE(QDir().mkpath(cfgPath("Skin_Picture_Picture1_0.BMP"))); // a folder stands at the name
    skin.STORE_SKIN();
    ASSERT_EQ(dialogs.calls().size(), 1u);
    const std::string text = dialogs.calls()[0].text;
    EXPECT_TRUE(QRegularExpression(R"(^CONFIGURATION IS NOT SAVED !\r\n\r\nThese files could not be written:\r\n)"
                                   R"(C:\\CorvaneProduction\.CFG\\Skin_Picture_Picture1_0\.BMP \(.+\)$)")
                    .match(QString::fromStdString(text))
                    .hasMatch())
        << text;
    EXPECT_FALSE(skinFile(MainSkin::Kind::Label).empty());
}

// Links planted at the skin's names are replaced by the saved files; what they point to is never
// written (the icon file, which keeps its earlier lines, included).
TEST_F(Skin, SaveReplacesLinksAtItsFilesWithoutWritingThroughThem) {
    // The target lies outside the configuration folder, and links to it are planted at two text
    // files and a picture.
    const QString victim = temp.sandbox() + "/victim.txt";
    temp.write("../victim.txt", "victim\r\n");
    for (const char* name : {"SkinMain_Label_CFG.TXT", "SkinMain_Icon_CFG.TXT", "Skin_Picture_Picture1_0.BMP"})
        ASSERT_TRUE(QFile::link(victim, cfgPath(name))) << name;
    window.pictures[{"Picture1", 0, P::Normal}] = solid(Qt::red);
    skin.STORE_SKIN();
    // The target's content is unchanged, so no save wrote through a link.
    EXPECT_EQ(temp.read("../victim.txt"), "victim\r\n");
    for (const char* name : {"SkinMain_Label_CFG.TXT", "SkinMain_Icon_CFG.TXT", "Skin_Picture_Picture1_0.BMP"})
        EXPECT_FALSE(QFileInfo(cfgPath(name)).isSymLink()) << name;
    // The icon file holds only its header and its line, nothing read from the link's target.
    EXPECT_EQ(skinFile(MainSkin::Kind::Icon), "'Name,PositionLeft,PositionTop,Width,Height,TooTipText,Visible\r\n"
                                              "*** NOT USED ***\r\n"); // nothing of the link's target
    EXPECT_EQ(loadPictureFile(cfgPath("Skin_Picture_Picture1_0.BMP")).pixelColor(0, 0), QColor(Qt::red));
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_EQ(dialogs.calls()[0].text.rfind("CONFIGURATION IS SAVED !", 0), 0u);
}

TEST_F(Skin, PasswordLabelOnlyEverHashed) {
    main.setText("AFF_PASSWORD", "MASTERWORD");
    skin.STORE_SKIN();
    const std::string labels = skinFile(MainSkin::Kind::Label);
    EXPECT_EQ(labels.find("MASTERWORD"), std::string::npos);
    const std::string line = MainSkin::SKIN_FIND_LINE(cfgPath("SkinMain_Label_CFG.TXT"), "Skin_Label_AFF_PASSWORD");
    // Field 9 of the label line, split at commas, holds the hash, which verifies against the clear
    // password.
    EXPECT_TRUE(verifyPassword("MASTERWORD", STR_FIELD(line, ",", 9)));

    // An older skin's line with a plain password in field 9.
    writeCfg("SkinMain_Label_CFG.TXT", "Skin_Label_AFF_PASSWORD,0,0,0,0,0,0,,OLDPLAIN,False,\r\n");
    skin.applySkinFiles();
    EXPECT_TRUE(isPasswordHash(main.text("AFF_PASSWORD")));
    // The plain value is hashed on apply; checking it with the lower-case form also passes.
    EXPECT_TRUE(verifyPassword("oldplain", main.text("AFF_PASSWORD")));
}

} // namespace
} // namespace corvane::test
