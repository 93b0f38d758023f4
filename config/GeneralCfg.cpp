/*
 * Converts between the main window's controls and the list of lines of GENERAL.CFG. lines() writes
 * one text per setting in a fixed order, and load() reads the same order back through LineReader,
 * so the two must change together. For each line, load() either uses a default when the file is
 * too short or leaves the control as it is. After some groups it runs ConfigHooks callbacks so
 * that dependent controls follow. Plain passwords are hashed whenever lines are written, and
 * hashPasswordLines does the same for a file's raw lines.
 */
#include "config/GeneralCfg.h"

#include "config/CfgText.h"
#include "config/ConfigHooks.h"
#include "pipeline/Format.h"
#include "pipeline/Numbers.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/PasswordHash.h"
#include "platform/controls/ControlSet.h"

#include <cmath>
#include <optional>

namespace corvane {

namespace {

// Paired by position with kSerialIndexes: the six comma-separated fields of the serial line are
// items 0 to 3 of INP_COM_CFG_LST, then INP_COM_CFG_TIMEOUT and INP_COM_CFG_ETX with index -1.
const char* const kSerialBoxes[] = {"INP_COM_CFG_LST", "INP_COM_CFG_LST",     "INP_COM_CFG_LST",
                                    "INP_COM_CFG_LST", "INP_COM_CFG_TIMEOUT", "INP_COM_CFG_ETX"};
const int kSerialIndexes[] = {0, 1, 2, 3, -1, -1};
// The six enable switches, one line each in this order for both save and load; a missing line
// loads as "1".
const char* const kSections[] = {"SW_ENABLE_SERIAL", "SW_ENABLE_FILE", "SW_ENABLE_KB",
                                 "SW_ENABLE_PLUGIN", "SW_ENABLE_TCP",  "SW_ENABLE_VKB"};

// Only a plain password is hashed; text that isPlainPassword rejects, such as a stored hash, comes
// back unchanged, so passing a line through twice does not hash it again.
std::string passwordLine(const std::string& stored) {
    if (!isPlainPassword(stored))
        return stored;
    return hashPassword(stored);
}

// The lines of the file one after the other, with the working text of the load: a line past the
// end leaves it as it was.
class LineReader {
public:
    // Keeps a reference, so the vector must outlive the reader; load() uses it only within its own
    // call.
    explicit LineReader(const std::vector<std::string>& lines) : m_lines(lines) {}
    bool linesLeft() const { return m_next < m_lines.size(); }
    // Reads the next line into the working text; false past the end.
    bool read(std::string& working) {
        if (!linesLeft())
            return false;
        // Past the end the working text is left untouched, which is what lets withDefault keep its
        // default.
        working = m_lines[m_next++];
        return true;
    }

private:
    const std::vector<std::string>& m_lines;
    size_t m_next = 0;
};

// Text that readCheckBox does not accept leaves the box as it was.
void setCheckBox(Control& c, std::string_view text) {
    if (const auto v = readCheckBox(text))
        c.setValue(*v);
}

// "True" or "False" in any case, or a whole text that is a number (0 is false).
std::optional<bool> readBoolean(std::string_view text) {
    const std::string t = upperCaseAnsi(trimBlanks(text));
    if (t == "TRUE")
        return true;
    if (t == "FALSE")
        return false;
    if (t.empty())
        return std::nullopt;
    // Traces: " true " gives true, "0.0" gives false and "-2" gives true; "1.2.3" fails at the
    // second point, and "+" or "." fails for lack of digits.
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-')
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] >= '0' && t[i] <= '9')
            digits = true;
        else if (t[i] == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    return readNumber(t) != 0;
}

void run(const std::function<void()>& f) {
    if (f)
        f();
}

} // namespace

// An index past the end of a short file is skipped, so a file with any number of lines is
// accepted.
void GeneralCfg::hashPasswordLines(std::vector<std::string>& lines) {
    for (const PasswordLine& line : kPasswordLines)
        if (line.index < lines.size())
            lines[line.index] = passwordLine(lines[line.index]);
}

std::vector<std::string> GeneralCfg::lines(const ControlSet& m, const Extra& extra) {
    std::vector<std::string> out;
    // The pushes below make 47 lines, and their order is the file format that load() reads.
    out.reserve(kLineCount);
    out.push_back(m.text("INP_DELAY"));
    std::string serial;
    for (int i = 0; i < 6; ++i) {
        if (i > 0)
            serial += ',';
        // Fields are joined with commas in the order that load() splits them back with STR_FIELD.
        serial += m.text(kSerialBoxes[i], kSerialIndexes[i]);
    }
    out.push_back(serial);
    out.push_back(checkBoxText(m.value("SW_API_KB")));
    out.push_back(m.text("INP_PREFIX"));
    out.push_back(m.text("INP_SUFFIX"));
    out.push_back(m.text("INP_TARGET_WIN"));
    out.push_back(checkBoxText(m.value("SW_RTS")));
    out.push_back(checkBoxText(m.value("SW_DTR")));
    out.push_back(m.text("LST_HANDSHAKING"));
    out.push_back(checkBoxText(m.value("SW_UPPER")));
    out.push_back(trimBlanks(m.text("INP_IP_TCP")));
    out.push_back(trimBlanks(m.text("INP_IP_PORT")));
    // Only index 1 of SW_IP_CL_SE is saved, as a flag: any value other than False counts as on.
    out.push_back(flagText(m.value("SW_IP_CL_SE", 1) != Control::False));
    for (int i = 0; i < 4; ++i)
        out.push_back(checkBoxText(m.value("SW_OUTPUT", i)));
    out.push_back(m.text("INP_FILE_DIR"));
    out.push_back(flagText(m.value("SW_KB_TYPE", 0) != Control::False));
    out.push_back(flagText(m.value("SW_KB_TYPE", 1) != Control::False));
    out.push_back(passwordLine(m.text("INP_PASS_CH")));
    out.push_back(m.text("AFF_VSP_IP"));
    out.push_back(m.text("AFF_VSP_PORT"));
    out.push_back(m.get("VSP_IN_STATUS").tag());
    out.push_back(m.text("AFF_CTS_ACT", 0));
    out.push_back(m.text("AFF_CTS_ACT", 1));
    out.push_back(m.text("AFF_DSR_ACT", 0));
    out.push_back(m.text("AFF_DSR_ACT", 1));
    out.push_back(m.text("INP_INIT_DELAY"));
    out.push_back(checkBoxText(m.value("SW_OUTPUTKB")));
    for (const char* s : kSections)
        out.push_back(checkBoxText(m.value(s)));
    out.push_back(trimBlanks(m.text("INP_TCP_ETX")));
    out.push_back(m.text("INP_CHAR_DELAY"));
    // When the button editor is not open, the value kept from the last load is written, so it
    // survives a save made without the editor.
    out.push_back(
        checkBoxText(extra.buttonEditor ? extra.buttonEditor->value("SW_BUTTONS_MOVE") : extra.keptButtonsMove));
    out.push_back(checkBoxText(m.value("SW_FILE_READ_ERASE")));
    out.push_back(m.text("LST_USB_OUTPUT"));
    out.push_back(m.text("LST_USB_OUTPUT_FORMAT"));
    out.push_back(m.text("LST_USB_MODE"));
    out.push_back(checkBoxText(m.value("SW_IPOD")));
    out.push_back(passwordLine(m.text("INP_PASS_CH_END")));
    out.push_back(checkBoxText(m.value("SW_KB_PAGE")));
    out.push_back(checkBoxText(m.value("SW_TARGET_ONLY")));
    return out;
}

void GeneralCfg::load(const std::vector<std::string>& lines, ControlSet& m, Extra& extra, const ConfigHooks& hooks) {
    LineReader in(lines);
    std::string w; // the working text

    // A line with a default for a missing line: the control always receives the working text.
    auto withDefault = [&](const char* missing) {
        // The default is set first, and read() overwrites it only when a line remains.
        w = missing;
        in.read(w);
        return std::string_view(w);
    };
    // A line without one: nullopt past the end, and the control is left as it is.
    auto present = [&]() -> std::optional<std::string_view> {
        // When nothing is left, the caller gets nullopt and skips the control; w still holds the
        // previous line.
        if (!in.read(w))
            return std::nullopt;
        return std::string_view(w);
    };

    present(); // 1: INP_DELAY, read and ignored
    // An empty or missing serial line leaves all six serial controls untouched.
    if (const auto l = present(); l && !l->empty()) {
        for (int i = 0; i < 6; ++i) {
            Control& c = m.get(kSerialBoxes[i], kSerialIndexes[i]);
            c.setText(STR_FIELD(*l, ",", i + 1));
            // The second field is a parity letter expanded to its word: "e" or " E " becomes
            // "Even"; any other text, including "Even" itself, stays as read.
            if (i == 1) {
                static const std::pair<const char*, const char*> kParity[] = {
                    {"N", "None"}, {"E", "Even"}, {"M", "Mark"}, {"O", "Odd"}, {"S", "Space"}};
                const std::string letter = upperCaseAnsi(trimBlanks(c.text()));
                for (const auto& [from, to] : kParity)
                    if (letter == from)
                        c.setText(to);
            }
        }
    }
    setCheckBox(m.get("SW_API_KB"), withDefault("1"));
    for (const char* name : {"INP_PREFIX", "INP_SUFFIX", "INP_TARGET_WIN"})
        if (const auto l = present())
            m.setText(name, std::string(*l));
    for (const char* name : {"SW_RTS", "SW_DTR"})
        if (const auto l = present())
            setCheckBox(m.get(name), *l);
    if (const auto l = present())
        m.setText("LST_HANDSHAKING", std::string(*l));
    if (const auto l = present())
        setCheckBox(m.get("SW_UPPER"), *l);
    for (const char* name : {"INP_IP_TCP", "INP_IP_PORT"})
        if (const auto l = present())
            m.setText(name, std::string(*l));
    // Text that is not a boolean leaves SW_IP_CL_SE as it is; otherwise only index 1 is set, the
    // one lines() writes.
    if (const auto l = present())
        if (const auto on = readBoolean(*l))
            m.setValue("SW_IP_CL_SE", *on ? Control::True : Control::False, 1);
    // Once the lines run out, the remaining outputs are skipped, hook included; otherwise
    // linesLeft() guarantees that present() returns a line to dereference.
    for (int i = 0; i < 4; ++i) {
        if (!in.linesLeft())
            continue;
        setCheckBox(m.get("SW_OUTPUT", i), *present());
        if (hooks.SW_OUTPUT_Click)
            hooks.SW_OUTPUT_Click(i);
    }
    m.setText("INP_FILE_DIR", std::string(withDefault("FILE_IN_OUT.TXT")));
    for (int i = 0; i < 2; ++i)
        if (const auto l = present()) {
            // Only "TRUE" or "VRAI" in any case sets the switch; any other text leaves it as it
            // was and never sets it False.
            const std::string t = upperCaseAnsi(trimBlanks(*l));
            if (t == "TRUE" || t == "VRAI")
                m.setValue("SW_KB_TYPE", Control::True, i);
        }
    // The stored text, hashed or not, goes into the control as read; lines() hashes it on save
    // only if it is plain.
    m.setText("INP_PASS_CH", std::string(withDefault("zqx.movrantellisen.kpt")));
    m.setText("AFF_VSP_IP", std::string(withDefault("")));
    m.setText("AFF_VSP_PORT", std::string(withDefault("")));
    m.get("VSP_IN_STATUS").setTag(std::string(withDefault("")));
    // A tag of "1" runs showPluginSwitchOn once the tag is in place.
    if (m.get("VSP_IN_STATUS").tag() == "1")
        run(hooks.showPluginSwitchOn);
    m.setText("AFF_CTS_ACT", std::string(withDefault("")), 0);
    m.setText("AFF_CTS_ACT", std::string(withDefault("")), 1);
    m.setText("AFF_DSR_ACT", std::string(withDefault("")), 0);
    m.setText("AFF_DSR_ACT", std::string(withDefault("")), 1);
    // Runs after all four CTS/DSR texts are set, so the hook sees the whole group.
    run(hooks.ARM_CTS_DSR);
    m.setText("INP_INIT_DELAY", std::string(withDefault("0")));
    setCheckBox(m.get("SW_OUTPUTKB"), withDefault("0"));
    run(hooks.SW_OUTPUTKB_Click);
    for (const char* s : kSections)
        setCheckBox(m.get(s), withDefault("1"));
    m.setText("INP_TCP_ETX", std::string(withDefault("")));
    // Clamped to at most 3: "7.5" becomes 3 and "2.5" stays, and the negated test also sends NaN
    // to 3. It is written back in the invariant locale, so the control holds "2.5" whatever the
    // system's decimal sign.
    double delay = readNumber(withDefault("0"));
    if (!(delay <= 3))
        delay = 3;
    m.setText("INP_CHAR_DELAY", generalNumber(delay, FormatLocale::invariant()));
    // The value goes to the open button editor, or is kept in extra until one exists, matching
    // what lines() writes.
    if (const auto v = readCheckBox(withDefault("0"))) {
        if (extra.buttonEditor)
            extra.buttonEditor->setValue("SW_BUTTONS_MOVE", *v);
        else
            extra.keptButtonsMove = *v;
    }
    setCheckBox(m.get("SW_FILE_READ_ERASE"), withDefault("0"));
    for (const char* name : {"LST_USB_OUTPUT", "LST_USB_OUTPUT_FORMAT", "LST_USB_MODE"})
        if (const auto l = present())
            m.setText(name, std::string(*l));
    // With an empty default, setCheckBox changes SW_IPOD only if readCheckBox accepts empty text.
    setCheckBox(m.get("SW_IPOD"), withDefault(""));
    m.setText("INP_PASS_CH_END", std::string(withDefault("QOX")));
    setCheckBox(m.get("SW_KB_PAGE"), withDefault("0"));
    setCheckBox(m.get("SW_TARGET_ONLY"), withDefault("0"));
}

} // namespace corvane
