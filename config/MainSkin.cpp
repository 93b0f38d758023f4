/*
 * Saves and applies the main window's skin by walking a fixed list of controls. On save,
 * SKIN_OBJECT saves each entry's pictures through the hooks and appends the line built by lineOf
 * to its kind's pending text, which STORE_SKIN then writes whole, one file per kind, before
 * reporting any failures. On apply, SKIN_OBJECT loads the pictures, finds the entry's line by key
 * with SKIN_FIND_LINE and hands it to applyLine. A ListedFolder lists the instance folder once per
 * save or apply so that localFile can match names without regard to case, and the pending texts,
 * failure lists and told-files set are state that each operation clears at its start.
 */
#include "config/MainSkin.h"

#include "config/CfgText.h"
#include "pipeline/Numbers.h"
#include "pipeline/ProgramState.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/Drive.h"
#include "platform/PasswordHash.h"
#include "platform/controls/ControlSet.h"
#include "platform/qt/PictureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

using K = MainSkin::Kind;

// The order of a kind's fields is its column order after the key: applyLine reads the field at
// position i of fieldsOf from split field i+1.
enum class Field { Fore, Back, Left, Top, Width, Height, Tip, Caption, Visible, Url, Text, TrayTip };

// Matches the column order of header() for every kind that writes a line; Icon has no fields
// because lineOf writes kNotUsed for it.
std::vector<Field> fieldsOf(K kind) {
    using F = Field;
    switch (kind) {
    case K::Picture:
        return {F::Left, F::Top, F::Width, F::Height, F::Tip, F::Visible};
    case K::Label:
    case K::CheckBox:
    case K::OptionButton:
        return {F::Fore, F::Back, F::Left, F::Top, F::Width, F::Height, F::Tip, F::Caption, F::Visible};
    case K::TextBox:
    case K::ListBox:
        return {F::Fore, F::Back, F::Left, F::Top, F::Width, F::Height, F::Tip, F::Visible};
    case K::Frame:
        return {F::Fore, F::Back, F::Left, F::Top, F::Width, F::Height, F::Caption, F::Visible};
    case K::Button:
        return {F::Back, F::Left, F::Top, F::Width, F::Height, F::Tip, F::Caption, F::Visible};
    case K::URLLink:
        return {F::Left, F::Top, F::Width, F::Height, F::Tip, F::Url, F::Text, F::Visible};
    case K::SystemTrayIcon:
        return {F::TrayTip};
    case K::Icon:
        return {};
    }
    return {};
}

// Order matters: a save appends lines to each kind's file in this order, and an apply sets
// controls in it. The window name appears three times, as tray tip, as Frame (applied through the
// hooks) and as Icon (picture only).
std::vector<MainSkin::Entry> buildWalk() {
    std::vector<MainSkin::Entry> w;
    // Index -1 leaves the key without an index suffix.
    auto one = [&](K k, const char* name, int index = -1) { w.push_back({k, name, index}); };
    // Inclusive at both ends: ("Label1", 0, 25) adds 26 entries, Skin_Label_Label1_0 to
    // Skin_Label_Label1_25.
    auto range = [&](K k, const char* name, int from, int to) {
        for (int i = from; i <= to; ++i)
            one(k, name, i);
    };
    for (const char* n :
         {"IMG_ADD_BUTTON", "IMG_EDIT_BUTTON", "FR_MAIN", "B_ABOUT_ME", "FLECHE_SERIAL", "PIC_FILE_IN", "FLECHE_TCP",
          "PIC_MANUAL", "B_UPDATE", "IMG_WIN", "PIC_GEAR_ani", "B_HELP_SERIAL", "VSP_CFG"})
        one(K::Picture, n);
    // Picture1 takes index 0 and then 2 to 8; index 1 is not in the walk.
    one(K::Picture, "Picture1", 0);
    range(K::Picture, "Picture1", 2, 8);
    range(K::Picture, "PIC_FLECHES", 0, 3);
    one(K::Picture, "B_HLP", 0);
    range(K::Picture, "B_HELP_PREF_SUF", 0, 1);
    range(K::Picture, "SW_OUTPUT_PIC", 0, 3);
    for (const char* n : {"B_SAVE", "B_INIT_SERIAL", "B_CTS_DSR", "B_FILE_CHOSE", "B_TEST_SEND", "B_ADD", "B_DEL",
                          "B_ADD_REMOVE_CAR", "B_DEL_REMOVE_CAR", "B_IP_RESET", "B_MIN"})
        one(K::Button, n);
    range(K::Button, "B_OK_DIALOG", 0, 5);
    range(K::CheckBox, "SW_OUTPUT", 0, 3);
    for (const char* n : {"SW_UPPER", "SW_API_KB", "SW_DTR", "SW_RTS"})
        one(K::CheckBox, n);
    range(K::OptionButton, "SW_KB_TYPE", 0, 1);
    range(K::OptionButton, "SW_IP_CL_SE", 0, 1);
    for (const char* n : {"INP_PASS", "INP_COMMPORT", "INP_FILE_DIR", "INP_PASS_CH", "INP_INPUT", "INP_OUTPUT",
                          "INP_PREFIX", "INP_SUFFIX", "INP_REMOVE_CAR", "INP_IP_TCP", "INP_IP_PORT", "INP_TCP_ETX",
                          "INP_TARGET_WIN", "INP_CHAR_DELAY", "INP_INIT_DELAY"})
        one(K::TextBox, n);
    for (const char* n : {"URL_SUPPORT", "URLLink1", "URLLink3", "LNK_MANUAL"})
        one(K::URLLink, n);
    one(K::SystemTrayIcon, MainSkin::kWindowName);
    one(K::Frame, MainSkin::kWindowName);
    one(K::Frame, "Frame1");
    one(K::Frame, "Frame2");
    one(K::ListBox, "LST_HANDSHAKING");
    range(K::ListBox, "LST_TOUCHES", 0, 1);
    one(K::ListBox, "LST_DEBUG");
    one(K::ListBox, "LST_REMOVE_CAR");
    for (const char* n : {"AFF_FILE_STATUS", "AFF_TCP_STATUS", "AFF_PASSWORD", "FR_FILE"})
        one(K::Label, n);
    range(K::Label, "Label1", 0, 25);
    one(K::Icon, MainSkin::kWindowName);
    return w;
}

// The bits are read as a signed 32-bit value, so 0x80000005 is written as "-2147483643", while any
// colour below 0x80000000 stays positive.
std::string signedColour(uint32_t c) {
    return std::to_string(static_cast<int32_t>(c));
}

// The leading decimal number of a field ("." as decimal separator), 0 without one.
double fieldNumber(const std::string& field) {
    // A result that is not finite counts as 0, so the integer casts in fieldInt and fieldColour
    // never see infinity or NaN.
    const double v = readNumber(field);
    return std::isfinite(v) ? v : 0;
}

int fieldInt(const std::string& field) {
    return static_cast<int>(roundHalfEven(fieldNumber(field)));
}

uint32_t fieldColour(const std::string& field) {
    // Goes through int32 so that a negative field turns back into the same bits: "-2147483643"
    // gives 0x80000005, the inverse of signedColour.
    return static_cast<uint32_t>(static_cast<int32_t>(roundHalfEven(fieldNumber(field))));
}

// Commas inside a caption or tooltip would split the line into more fields; they are written as
// kComma and restored by commasIn.
std::string commasOut(std::string text) {
    std::replace(text.begin(), text.end(), ',', MainSkin::kComma);
    return text;
}

// A text that already held the kComma character before the save also comes back with a comma in
// its place.
std::string commasIn(std::string text) {
    std::replace(text.begin(), text.end(), MainSkin::kComma, ',');
    return text;
}

// The comma-separated fields of a line (field 1 is the key).
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    while (true) {
        const size_t comma = line.find(',', start);
        out.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// applyLine stores the tray tip as its text, a NUL and space padding, cut or padded to this many
// bytes.
constexpr size_t kTrayTipSize = 64;

} // namespace

const std::vector<MainSkin::Entry>& MainSkin::walk() {
    // Built on the first call only; later calls return the same vector.
    static const std::vector<Entry> w = buildWalk();
    return w;
}

std::string MainSkin::kindName(Kind kind) {
    switch (kind) {
    case K::Picture:
        return "Picture";
    case K::Label:
        return "Label";
    case K::TextBox:
        return "TextBox";
    case K::Frame:
        return "Frame";
    case K::ListBox:
        return "ListBox";
    case K::Button:
        return "Button";
    case K::CheckBox:
        return "CheckBox";
    case K::OptionButton:
        return "OptionButton";
    case K::URLLink:
        return "URLLink";
    case K::SystemTrayIcon:
        return "SystemTrayIcon";
    case K::Icon:
        return "Icon";
    }
    return {};
}

std::string MainSkin::header(Kind kind) {
    switch (kind) {
    case K::Picture:
    case K::Icon:
        return "'Name,PositionLeft,PositionTop,Width,Height,TooTipText,Visible";
    case K::Label:
    case K::CheckBox:
    case K::OptionButton:
        return "'Name,ForeColor,BackColor,PositionLeft,PositionTop,Width,Height,TooTipText,Caption,Visible";
    case K::TextBox:
    case K::ListBox:
        return "'Name,ForeColor,BackColor,PositionLeft,PositionTop,Width,Height,TooTipText,Visible";
    case K::Frame:
        return "'Name,ForeColor,BackColor,PositionLeft,PositionTop,Width,Height,Caption,Visible";
    case K::Button:
        return "'Name,BackColor,PositionLeft,PositionTop,Width,Height,TooTipText,Caption,Visible";
    case K::URLLink:
        return "'Name,PositionLeft,PositionTop,Width,Height,TooTipText,URL,Text,Visible";
    case K::SystemTrayIcon:
        return "'Name,SystemTrayIconToolTipText";
    }
    return {};
}

// key(Label, "Label1", 3) gives "Skin_Label_Label1_3"; key(Button, "B_SAVE", -1) gives
// "Skin_Button_B_SAVE".
std::string MainSkin::key(Kind kind, std::string_view name, int index) {
    std::string k = "Skin_" + kindName(kind) + "_" + std::string(name);
    if (index >= 0)
        k += "_" + std::to_string(index);
    return k;
}

std::string MainSkin::textFileName(Kind kind) {
    return "SkinMain_" + kindName(kind) + "_CFG.TXT";
}

std::vector<MainSkin::Kind> MainSkin::deletedKinds() {
    return {K::Picture, K::Label,    K::TextBox,      K::Frame,   K::ListBox,
            K::Button,  K::CheckBox, K::OptionButton, K::URLLink, K::SystemTrayIcon};
}

std::string MainSkin::SKIN_FIND_LINE(const QString& path, std::string_view key, std::string* refused) {
    // Read as every file of the drive is: a FIFO or a device is never waited for, a file past the
    // bound is not read.
    const FileRead read = readRegularFile(path, kMaxCfgFileBytes);
    // A missing file returns nothing without setting *refused; only a file that exists but could
    // not be read gives a reason.
    if (read.status != FileRead::Status::Read) {
        if (refused && !read.missing)
            *refused = qStringToAnsi(read.why);
        return {};
    }
    // Counts empty lines in a row; any non-empty line resets it, so only ten consecutive empty
    // lines end the search.
    int empty = 0;
    for (const std::string& line : splitCfgLines(read.bytes)) {
        if (empty >= kEmptyLinesEnd)
            break;
        if (line.empty()) {
            ++empty;
            continue;
        }
        // Without a comma, find returns npos and the whole line is compared with the key.
        if (line.substr(0, line.find(',')) == key)
            return line;
        empty = 0;
    }
    return {};
}

MainSkin::MainSkin(ControlSet& main, ProgramState& state, const Drive& drive, Dialogs* dialogs,
                   std::function<std::string()> instanceFolder)
    : m_main(main), m_state(state), m_drive(drive), m_dialogs(dialogs), m_instanceFolder(std::move(instanceFolder)) {}

// Lists the instance folder for the apply or save under way, and forgets the listing after it.
class MainSkin::ListedFolder {
public:
    // With a refused folder, m_names stays empty and localFile falls back to Drive::toLocal for
    // each name.
    explicit ListedFolder(MainSkin& skin) : m_skin(skin) {
        FolderNames names;
        names.folder = skin.m_drive.toLocal(skin.m_instanceFolder());
        if (names.folder == QLatin1String(Drive::kRefusedPath))
            return; // each look-up is refused on its own
        // As Drive::toLocal looks a name up: the entry of that very name, else the first entry by
        // name that equals it without regard to case.
        const QStringList entries = QDir(names.folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        for (const QString& e : entries)
            names.exact.insert(e);
        // Walking the list backwards while insert replaces earlier values leaves, for each folded
        // name, the entry that comes first in the listing.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it)
            names.byFoldedName.insert(it->toCaseFolded(), *it); // the first one by name put in last
        skin.m_names = std::move(names);
    }
    // Dropping the listing makes look-ups outside an apply or save go back to Drive::toLocal, even
    // when the operation is left early.
    ~ListedFolder() { m_skin.m_names.reset(); }
    ListedFolder(const ListedFolder&) = delete;
    ListedFolder& operator=(const ListedFolder&) = delete;

private:
    MainSkin& m_skin;
};

// A name that carries a path part, or any name while no listing is held, goes through
// Drive::toLocal on "<instance folder>\<name>".
QString MainSkin::localFile(const std::string& name) const {
    if (!m_names || plainFileName(name) != name)
        return m_drive.toLocal(m_instanceFolder() + "\\" + name);
    const QString wanted = ansiToQString(name);
    // Exact name first, then a case-folded match; a name with neither (a file a save is about to
    // create) keeps the asked spelling.
    const QString found =
        m_names->exact.contains(wanted) ? wanted : m_names->byFoldedName.value(wanted.toCaseFolded(), wanted);
    return m_names->folder.endsWith(QLatin1Char('/')) ? m_names->folder + found
                                                      : m_names->folder + QLatin1Char('/') + found;
}

// Builds "<key>," and then each field of the kind followed by a comma. For the window, values come
// from the hooks, with 0, empty or false when a hook is not set.
std::string MainSkin::lineOf(const Entry& e) const {
    if (e.kind == K::Icon)
        return kNotUsed;
    const bool window = std::string_view(e.name) == kWindowName;
    const Control* c = window ? nullptr : m_main.find(e.name, e.index);
    // A control that is not in the set writes the kNotUsed line in place of its fields.
    if (!window && !c)
        return kNotUsed;
    std::string line = key(e.kind, e.name, e.index) + ",";
    for (const Field f : fieldsOf(e.kind)) {
        std::string v;
        // The window's place and size come from its hook; every other case gets four zeros, which
        // only the window reads.
        const std::vector<int> g = window && m_hooks.geometry ? m_hooks.geometry() : std::vector<int>{0, 0, 0, 0};
        switch (f) {
        case Field::Fore:
            v = signedColour(window ? (m_hooks.foreColor ? m_hooks.foreColor() : 0) : c->foreColor());
            break;
        case Field::Back:
            v = signedColour(window ? (m_hooks.backColor ? m_hooks.backColor() : 0) : c->backColor());
            break;
        case Field::Left:
            v = std::to_string(window ? g[0] : c->left());
            break;
        case Field::Top:
            v = std::to_string(window ? g[1] : c->top());
            break;
        case Field::Width:
            v = std::to_string(window ? g[2] : c->width());
            break;
        case Field::Height:
            v = std::to_string(window ? g[3] : c->height());
            break;
        case Field::Tip:
            // Tip, Text and Url belong to no kind the window is walked as, so c is non-null
            // wherever these cases are reached.
            v = commasOut(c->toolTip());
            break;
        case Field::Caption: {
            std::string caption = window ? (m_hooks.caption ? m_hooks.caption() : std::string()) : c->text();
            // The password label holds a hash; a plain value is never written out.
            if (!window && c->name() == "AFF_PASSWORD" && isPlainPassword(caption))
                caption = hashPassword(caption);
            v = commasOut(caption);
            break;
        }
        case Field::Visible:
            v = flagText(window ? (m_hooks.visible && m_hooks.visible()) : c->visible());
            break;
        case Field::Url:
            v = m_hooks.linkUrl ? m_hooks.linkUrl(e.name) : std::string();
            break;
        case Field::Text:
            v = c->text();
            break;
        case Field::TrayTip: {
            std::string tip = m_state.TRAY_TIP;
            // A tip stored by applyLine as text, NUL and padding is written without the NUL, but
            // its padding spaces remain in the field.
            tip.erase(std::remove(tip.begin(), tip.end(), '\0'), tip.end());
            v = commasOut(tip);
            break;
        }
        }
        line += v + ",";
    }
    return line;
}

// Fields are matched by position, not by name. A line shorter than the kind's fields gives empty
// strings for the missing ones, and an empty number field sets 0.
void MainSkin::applyLine(const Entry& e, const std::string& line) {
    const bool window = std::string_view(e.name) == kWindowName;
    Control* c = window ? nullptr : m_main.find(e.name, e.index);
    if (!window && !c)
        return;
    const std::vector<std::string> fields = splitFields(line);
    const std::vector<Field> order = fieldsOf(e.kind);
    auto field = [&](Field f) {
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] == f)
                return i + 1 < fields.size() ? fields[i + 1] : std::string();
        return std::string();
    };
    auto has = [&](Field f) { return std::find(order.begin(), order.end(), f) != order.end(); };

    if (e.kind == K::SystemTrayIcon) {
        // The NUL ends the tip; a tip of 64 bytes or more is cut to 64, which drops the NUL. For
        // example "Reader" becomes 6 letters, a NUL and 57 spaces.
        std::string tip = commasIn(field(Field::TrayTip)) + '\0';
        tip.resize(kTrayTipSize, ' ');
        m_state.TRAY_TIP = tip;
        return;
    }
    // The password box's colours are the lock state: a skin never sets them.
    const bool colours = !(c && c->name() == "INP_PASS");
    // Only the Frame entry reaches here with the window name, since the tray entry returned above;
    // Frame has Fore, so colours are set whenever setColors is given.
    if (window) {
        if (m_hooks.setColors && has(Field::Fore))
            m_hooks.setColors(fieldColour(field(Field::Fore)), fieldColour(field(Field::Back)));
        if (m_hooks.setGeometry)
            m_hooks.setGeometry(fieldInt(field(Field::Left)), fieldInt(field(Field::Top)),
                                fieldInt(field(Field::Width)), fieldInt(field(Field::Height)));
        if (m_hooks.setCaption)
            m_hooks.setCaption(commasIn(field(Field::Caption)));
        if (m_hooks.setVisible)
            m_hooks.setVisible(IS_TRUE(field(Field::Visible)));
        return;
    }
    if (colours && has(Field::Fore))
        c->setForeColor(fieldColour(field(Field::Fore)));
    if (colours && has(Field::Back))
        c->setBackColor(fieldColour(field(Field::Back)));
    // Every control kind with a line has Left, Top, Width and Height, so geometry is always set.
    c->setGeometry(fieldInt(field(Field::Left)), fieldInt(field(Field::Top)), fieldInt(field(Field::Width)),
                   fieldInt(field(Field::Height)));
    if (has(Field::Tip))
        c->setToolTip(commasIn(field(Field::Tip)));
    if (has(Field::Caption)) {
        std::string caption = commasIn(field(Field::Caption));
        // A plain master password from an older skin still works, and is held hashed at once.
        if (c->name() == "AFF_PASSWORD" && isPlainPassword(caption))
            caption = hashPassword(caption);
        c->setText(caption);
    }
    if (has(Field::Url) && m_hooks.setLinkUrl)
        m_hooks.setLinkUrl(e.name, field(Field::Url));
    // Only URLLink has Text, and it has no Caption, so the two setText calls never meet on one
    // control.
    if (has(Field::Text))
        c->setText(field(Field::Text));
    c->setVisible(IS_TRUE(field(Field::Visible)));
}

// Each entry uses three file names. For example, Skin_Button_B_SAVE uses the kind's text file,
// Skin_Button_B_SAVE.BMP and, for the down picture, Skin_ButtonDown_B_SAVE.BMP.
void MainSkin::SKIN_OBJECT(const Entry& e, bool save) {
    const std::string k = key(e.kind, e.name, e.index);
    const QString textFile = localFile(textFileName(e.kind));
    const QString picture = localFile(k + (e.kind == K::Icon ? ".ICO" : ".BMP"));
    std::string down = k;
    replaceAllText(down, "_Button_", "_ButtonDown_");
    const QString downPicture = localFile(down + ".BMP");
    using P = Hooks::Picture;
    const bool hasPictures = e.kind == K::Picture || e.kind == K::CheckBox || e.kind == K::Button;

    if (!save) {
        // An entry with neither its text file nor its picture is left as it is.
        if (!QFileInfo::exists(textFile) && !QFileInfo::exists(picture))
            return;
        // A picture that is missing, or that readable refuses, is skipped and the text line is
        // still applied; the down picture is tried only when the normal one passed the same
        // checks.
        if (m_hooks.loadPicture && QFileInfo::exists(picture) && readable(picture, kMaxPictureFileBytes)) {
            if (e.kind == K::Icon) {
                m_hooks.loadPicture(e.name, e.index, P::Icon, picture);
            } else if (hasPictures && m_hooks.loadPicture(e.name, e.index, P::Normal, picture)) {
                if (k == "Skin_Picture_Picture1_0")
                    m_state.DEFAULT_LOGO = 0; // the skin's logo stays: no animation over it
            }
            if (e.kind == K::Button && QFileInfo::exists(downPicture) && readable(downPicture, kMaxPictureFileBytes))
                m_hooks.loadPicture(e.name, e.index, P::Down, downPicture);
        }
        // The icon has no text line.
        if (e.kind == K::Icon)
            return;
        std::string refused;
        const std::string line = SKIN_FIND_LINE(textFile, k, &refused);
        if (!refused.empty())
            tellOnce(textFile, refused);
        if (!line.empty())
            applyLine(e, line);
        return;
    }

    // The kNotUsed line is appended too, so each control keeps one line per kind's file in walk
    // order.
    const std::string line = lineOf(e);
    auto savePicture = [&](P which, const QString& path, const std::string& fileName) {
        QString error;
        if (!m_hooks.savePicture(e.name, e.index, which, path, &error))
            m_pictureFailures.push_back(fileName + " (" + qStringToAnsi(error) + ")");
    };
    if (m_hooks.savePicture) {
        if (hasPictures)
            savePicture(P::Normal, picture, k + ".BMP");
        if (e.kind == K::Button)
            savePicture(P::Down, downPicture, down + ".BMP");
        // The Icon entry's line is kNotUsed and its file keeps its earlier lines, so each save
        // adds one such line until the file passes kMaxIconFileBytes and is started afresh.
        if (e.kind == K::Icon)
            savePicture(P::Icon, picture, k + ".ICO");
    }
    // The text files are written whole at the end of the save.
    auto pending = std::find_if(m_pendingTexts.begin(), m_pendingTexts.end(),
                                [&](const PendingText& p) { return p.kind == e.kind; });
    if (pending == m_pendingTexts.end()) {
        // The icon file keeps its earlier lines (those of a file of its own: a link there is
        // replaced, and what it points to is not copied in); the others are written anew.
        std::string earlier;
        if (e.kind == K::Icon) {
            FileRead read = readRegularFile(textFile, kMaxIconFileBytes, false);
            if (read.status == FileRead::Status::Read)
                earlier = std::move(read.bytes);
        }
        // An earlier icon file that is missing, empty, unreadable or past the bound starts again
        // with the header.
        m_pendingTexts.push_back({e.kind, earlier.empty() ? header(e.kind) + "\r\n" : earlier});
        pending = std::prev(m_pendingTexts.end());
    }
    pending->bytes += line + "\r\n";
}

// The order matters: panels are shown and the caption's version is swapped for its placeholder
// before the walk, and both are put back after the writes, before the message.
void MainSkin::STORE_SKIN() {
    if (m_hooks.showConfigPanels)
        m_hooks.showConfigPanels(true);
    if (m_hooks.writeRedirect)
        m_hooks.writeRedirect();
    const ListedFolder listed(*this);
    m_pendingTexts.clear();
    m_saveFailures.clear();
    m_pictureFailures.clear();
    const std::string version = m_main.text("AFF_VERSION");
    auto captionReplace = [&](const std::string& from, const std::string& to) {
        if (!m_hooks.caption || !m_hooks.setCaption || from.empty())
            return;
        std::string caption = m_hooks.caption();
        replaceAllText(caption, from, to);
        m_hooks.setCaption(caption);
    };
    // A caption "Reader 4.2" with AFF_VERSION "4.2" is saved as "Reader [VERSION]"; applySkinFiles
    // puts the version back. An empty version changes nothing.
    captionReplace(version, "[VERSION]");
    Control& diagram = m_main.get("FR_MAIN");
    for (const Entry& e : walk()) {
        // The diagram is shown around each entry and hidden after it, so it ends up hidden once
        // the walk is done.
        diagram.setVisible(true); // pictures of the diagram are drawn only while it is shown
        SKIN_OBJECT(e, true);
        diagram.setVisible(false);
    }
    // Each text file replaced whole: a file that cannot be written keeps its earlier skin.
    for (const PendingText& p : m_pendingTexts) {
        QString error;
        // A failed write is recorded by file name with the reason, and the other kinds are still
        // written.
        if (!writeFileAtomically(localFile(textFileName(p.kind)), p.bytes, &error))
            m_saveFailures.push_back(textFileName(p.kind) + " (" + qStringToAnsi(error) + ")");
    }
    m_pendingTexts.clear();
    // The text files first (they hold the skin's settings), then the pictures.
    m_saveFailures.insert(m_saveFailures.end(), m_pictureFailures.begin(), m_pictureFailures.end());
    m_pictureFailures.clear();
    if (m_hooks.showConfigPanels)
        m_hooks.showConfigPanels(false);
    // The window shows its own title again before any message is up.
    captionReplace("[VERSION]", version);
    if (m_dialogs) {
        const std::string folder = m_instanceFolder();
        if (m_saveFailures.empty()) {
            const std::string current = m_hooks.currentFolder ? m_hooks.currentFolder() : std::string();
            // The current folder's file in the separator of that folder's own path.
            const char separator = current.find('/') != std::string::npos ? '/' : '\\';
            const std::string currentFile =
                current + (current.empty() || current.back() == separator ? "" : std::string(1, separator)) +
                "CVCFGDIR.TXT";
            m_dialogs->messageBox("CONFIGURATION IS SAVED !\r\n\r\nDirectory:  " + folder +
                                      "\\SkinMain_*.*\r\nDirectory Configuration: " + currentFile +
                                      "\r\nDirectory Configuration: C:\\CVCFGDIR.TXT\r\n\r\n*To re-load the "
                                      "configuration: close the software or type in the password field: PEAR_WORT",
                                  MsgBox::OkOnly, "SAVE SKIN CONFIGURATION");
        } else {
            // Which files failed, the first few by name: a read-only folder fails every one.
            constexpr size_t kNamed = 5;
            std::string failed;
            // With 12 failures, the first 5 are named, followed by "... and 7 more files".
            for (size_t i = 0; i < m_saveFailures.size() && i < kNamed; ++i)
                failed += "\r\n" + folder + "\\" + m_saveFailures[i];
            if (m_saveFailures.size() > kNamed)
                failed += "\r\n... and " + std::to_string(m_saveFailures.size() - kNamed) + " more files";
            m_dialogs->messageBox("CONFIGURATION IS NOT SAVED !\r\n\r\nThese files could not be written:" + failed,
                                  MsgBox::Critical, "SAVE SKIN CONFIGURATION");
        }
    }
}

// A missing file returns false silently; an existing one that is refused is told once per apply.
bool MainSkin::readable(const QString& path, long long maxBytes) {
    const FileRead look = lookAtRegularFile(path, maxBytes);
    if (look.status != FileRead::Status::Read && !look.missing)
        tellOnce(path, qStringToAnsi(look.why));
    return look.status == FileRead::Status::Read;
}

void MainSkin::tellOnce(const QString& path, const std::string& why) {
    // Keyed by path, so several controls that point to one bad file log it a single time.
    if (m_told.contains(path))
        return;
    m_told.insert(path);
    tellFileNotRead(m_debug, qStringToAnsi(path), why);
}

void MainSkin::applySkinFiles() {
    const ListedFolder listed(*this);
    // Each apply tells afresh which files of the skin it could not read, each once.
    m_told.clear();
    // Entries are applied in walk order, so for the same control a later entry's values would
    // replace an earlier one's.
    for (const Entry& e : walk())
        SKIN_OBJECT(e, false);
    const std::string version = m_main.text("AFF_VERSION");
    // Runs after the walk because the skin's Frame line may set a caption that holds the [VERSION]
    // placeholder.
    if (m_hooks.caption && m_hooks.setCaption) {
        std::string caption = m_hooks.caption();
        replaceAllText(caption, "[VERSION]", version);
        m_hooks.setCaption(caption);
    }
}

} // namespace corvane
