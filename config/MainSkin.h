#pragma once
// The skin of the main window ("Main"): the positions, sizes, colours, captions, tooltips,
// visibility and pictures of a fixed walk of F_MAIN's controls, the window's own caption,
// colours, place and icon, the tray tip and the link controls' texts and targets. One text file
// per kind of control in the instance folder ("SkinMain_<kind>_CFG.TXT", a header line, then
// one line per control: its key and its fields, each followed by a comma), plus one picture
// file per control whose picture is part of the skin ("<key>.BMP", the icon as ".ICO").
//
// Captions and tooltips are written with every comma as chr(241) and read back with commas.
// Colours are the signed value of the 32-bit colour (system colours negative), sizes twips.
// The password label AFF_PASSWORD holds a hash, never a password in clear.
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class ControlSet;
class DebugLog;
class Dialogs;
class Drive;
struct ProgramState;

class MainSkin {
public:
    enum class Kind {
        Picture,
        Label,
        TextBox,
        Frame,
        ListBox,
        Button,
        CheckBox,
        OptionButton,
        URLLink,
        SystemTrayIcon,
        Icon
    };
    static constexpr const char* kWindowName = "F_MAIN";
    static constexpr const char* kNotUsed = "*** NOT USED ***";
    static constexpr char kComma = '\xF1'; // chr(241) stands for a comma in captions and tooltips
    static constexpr int kEmptyLinesEnd = 10;
    // The icon file grows by one line at every save; past this size a save starts it afresh.
    static constexpr long long kMaxIconFileBytes = 1024 * 1024;

    // One control of the walk: its kind, name and index (-1: not an array; the window is F_MAIN).
    struct Entry {
        Kind kind;
        const char* name;
        int index;
    };
    // The walk in its fixed order.
    static const std::vector<Entry>& walk();

    static std::string kindName(Kind kind);
    static std::string header(Kind kind);
    // "Skin_<kind>_<name>[_<index>]".
    static std::string key(Kind kind, std::string_view name, int index);
    // "SkinMain_<kind>_CFG.TXT".
    static std::string textFileName(Kind kind);
    // The ten text files a save deletes first, in order (not the Icon file).
    static std::vector<Kind> deletedKinds();

    // The first line of the file whose first comma-separated field is the key exactly; ten
    // empty lines in a row end the search; empty when none (or no file). A file that cannot be
    // read whole (a FIFO, a device or a folder at its name, past the byte bound) gives nothing,
    // and *refused (when given) says why.
    static std::string SKIN_FIND_LINE(const QString& path, std::string_view key, std::string* refused = nullptr);

    // What the skin reaches outside the controls model: the window itself, the tray tip, the
    // link controls' targets and every picture. An empty entry is skipped.
    struct Hooks {
        // The window: caption (ANSI), colours, place and size (twips), visibility.
        std::function<std::string()> caption;
        std::function<void(const std::string&)> setCaption;
        std::function<uint32_t()> foreColor;
        std::function<uint32_t()> backColor;
        std::function<void(uint32_t fore, uint32_t back)> setColors;
        std::function<std::vector<int>()> geometry; // left, top, width, height
        std::function<void(int left, int top, int width, int height)> setGeometry;
        std::function<bool()> visible;
        std::function<void(bool)> setVisible;
        // A link control's target.
        std::function<std::string(const std::string& name)> linkUrl;
        std::function<void(const std::string& name, const std::string& url)> setLinkUrl;
        // Pictures: save a control's picture (or a button's down picture, or the window's icon
        // with name F_MAIN) to a file; load one from a file. A save returns false only for a
        // picture that could not be written, with *error saying why (a control without picture
        // writes nothing and returns true); a load returns false for a picture not loaded.
        enum class Picture { Normal, Down, Icon };
        std::function<bool(const std::string& name, int index, Picture which, const QString& path, QString* error)>
            savePicture;
        std::function<bool(const std::string& name, int index, Picture which, const QString& path)> loadPicture;
        // Shows or hides the six configuration panels around a save.
        std::function<void(bool)> showConfigPanels;
        // The redirect files CVCFGDIR.TXT, written where missing before a save.
        std::function<void()> writeRedirect;
        // The folder the program runs in (for the save's message).
        std::function<std::string()> currentFolder;
    };

    MainSkin(ControlSet& main, ProgramState& state, const Drive& drive, Dialogs* dialogs,
             std::function<std::string()> instanceFolder);
    MainSkin(const MainSkin&) = delete;
    MainSkin& operator=(const MainSkin&) = delete;

    Hooks& hooks() { return m_hooks; }
    // Where a skin file that cannot be read is told.
    void setDebugLog(DebugLog* debug) { m_debug = debug; }

    // The line of one control as a save writes it (without the CR LF).
    std::string lineOf(const Entry& entry) const;
    // Applies one line to its control (the key is not checked).
    void applyLine(const Entry& entry, const std::string& line);

    // The skin-save word: writes every file of the skin and says where; or, when a file could
    // not be written, says that the skin is not saved and which files failed. Each text file
    // is replaced whole (never written through a link), so one that fails keeps its old lines.
    void STORE_SKIN();
    // The rest of the skin-apply after the redirect: applies the skin files of the instance folder.
    void applySkinFiles();
    // Both modes around the walk: the version text in the caption.
    void SKIN_OBJECT(const Entry& entry, bool save);

private:
    // The local path of a file of the instance folder (its name matched without regard to case).
    QString localFile(const std::string& name) const;
    // Whether a picture of the skin may be read (a regular file within the bound); one that may
    // not is told (once an apply) and skipped as a missing one.
    bool readable(const QString& path, long long maxBytes);
    void tellOnce(const QString& path, const std::string& why);

    // The instance folder listed once for a whole apply or save: the walk looks up three file
    // names for each of its entries, and a listing of the folder at each look-up cost the
    // folder's size every time.
    struct FolderNames {
        QString folder;
        QSet<QString> exact;
        QHash<QString, QString> byFoldedName; // the first entry of each case-folded name
    };
    class ListedFolder;
    std::optional<FolderNames> m_names;

    ControlSet& m_main;
    ProgramState& m_state;
    const Drive& m_drive;
    Dialogs* m_dialogs;
    DebugLog* m_debug = nullptr;
    QSet<QString> m_told; // the files of the skin told as not read in this apply
    std::function<std::string()> m_instanceFolder;
    Hooks m_hooks;
    // A save under way: each kind's text file as it will be written, and the files that failed.
    struct PendingText {
        Kind kind;
        std::string bytes;
    };
    std::vector<PendingText> m_pendingTexts;
    std::vector<std::string> m_saveFailures;
    std::vector<std::string> m_pictureFailures; // told after the text files
};

} // namespace corvane
