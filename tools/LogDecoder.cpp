/*
 * A maintenance window: pasted log text is run line by line through CRYPT_TXT and written back
 * into the box, and the text can be handed to a ConfigMaintenance restore. The restore runs at
 * once while the Lock reports unlocked. Otherwise it asks for a masked password and passes it to
 * the lock's asynchronous check. That check's callback restores only on a right answer and only
 * while the window still exists, and m_checking turns away a second request while the check is
 * pending.
 */
#include "tools/LogDecoder.h"

#include "pipeline/LineScrambler.h"
#include "pipeline/TextHelpers.h"
#include "platform/Ansi.h"
#include "platform/Dialogs.h"
#include "platform/qt/DialogMark.h"

#include <QPushButton>

namespace corvane {

namespace {

using K = Control::Kind;

const ToolControl kControls[] = {
    {.name = "INP_TXT",
     .index = -1,
     .kind = K::TextBox,
     .text = "",
     .left = 15,
     .top = 15,
     .width = 11280,
     .height = 6810,
     .multiLine = true},
    {.name = "INP_TXT2",
     .index = -1,
     .kind = K::TextBox,
     .text = "Text1",
     .left = 2400,
     .top = 7005,
     .width = 405,
     .height = 285,
     .multiLine = true},
    {"B_DECODE", -1, K::Button, "Decrp", 10500, 6885, 825, 405},
    {"B_RESTORE_CFG", -1, K::Button, "Restore Debug CFG", 8730, 6900, 1755, 390},
};

} // namespace

F_LOG_DECODER::F_LOG_DECODER(Dialogs& dialogs, ConfigMaintenance* restore, Lock lock, QWidget* parent)
    : ToolWindow("F_LOG_DECODER", Qt::Window, parent), m_dialogs(dialogs), m_restore(restore), m_lock(std::move(lock)) {
    setWindowTitle(QStringLiteral("Form1"));
    build(kControls);
    if (auto* decode = qobject_cast<QPushButton*>(widget("B_DECODE")))
        connect(decode, &QPushButton::clicked, this, [this] { B_DECODE_Click(); });
    if (auto* restoreButton = qobject_cast<QPushButton*>(widget("B_RESTORE_CFG")))
        connect(restoreButton, &QPushButton::clicked, this, [this] { B_RESTORE_CFG_Click(); });
    if (QWidget* box = widget("INP_TXT"))
        box->setFont(QFont(QStringLiteral("Monospace")));
    // The small box is the decoder's scratch area: nothing a person reads.
    if (QWidget* scratch = widget("INP_TXT2"))
        scratch->hide();
    setSizeTwips(11355, 7335);
}

F_LOG_DECODER::~F_LOG_DECODER() {
    *m_alive = false;
}

// Example: "abc\nfoo bar" gives the piece "abc", run through CRYPT_TXT(piece, 0), and the piece
// "foo bar", copied unchanged because it contains a space. Every piece ends with CR LF, the last
// one included, so empty input gives "\r\n".
std::string F_LOG_DECODER::decode(const std::string& text) {
    // Pasted text arrives with line feeds alone: every kind of line end cuts a piece.
    std::string t = text;
    // CR LF must become CR before single LFs are replaced; in the other order each CR LF would
    // become two CRs and add an empty piece.
    replaceAllText(t, "\r\n", "\r");
    replaceAllText(t, "\n", "\r");
    std::string out;
    size_t pos = 0;
    for (;;) {
        const size_t cr = t.find('\r', pos);
        const std::string piece = t.substr(pos, cr == std::string::npos ? std::string::npos : cr - pos);
        out += piece.find(' ') == std::string::npos ? CRYPT_TXT(piece, 0) : piece;
        out += "\r\n";
        if (cr == std::string::npos)
            break;
        pos = cr + 1;
    }
    return out;
}

void F_LOG_DECODER::B_DECODE_Click() {
    ControlSet& c = controls();
    c.setText("INP_TXT2", "");
    c.setText("INP_TXT2", decode(c.text("INP_TXT")));
    c.setText("INP_TXT", c.text("INP_TXT2"));
}

void F_LOG_DECODER::B_RESTORE_CFG_Click() {
    if (!m_restore) {
        m_dialogs.messageBox(kNoRestore, MsgBox::Exclamation, "Restore Debug CFG");
        return;
    }
    if (m_lock.unlocked && m_lock.unlocked()) {
        restoreFromText();
        return;
    }
    // A second click while a check is pending returns without asking for the password again.
    if (m_checking)
        return;
    // The question, the check and what follows are one sequence for the keyboard text.
    auto dialogs = std::make_shared<DialogMark::Open>();
    const std::string typed = trimBlanks(m_dialogs.inputBox(kPasswordPrompt, "Password", "", 0, 0, /*masked=*/true));
    // The callback captures dialogs, so the dialog mark lasts until the answer has been handled.
    // The weak pointer expires once the window and its m_alive are destroyed, and a late answer is
    // then ignored.
    auto told = [this, alive = std::weak_ptr<bool>(m_alive), dialogs](bool right) {
        if (!alive.lock())
            return;
        m_checking = false;
        if (!right) {
            m_dialogs.messageBox(kWrongPassword, MsgBox::Critical, "Error !");
            return;
        }
        restoreFromText();
    };
    // A lock with no password checker counts as a wrong password.
    if (!m_lock.checkPassword) {
        told(false);
        return;
    }
    m_checking = true;
    m_lock.checkPassword(typed, std::move(told));
}

// The whole text of INP_TXT is passed on as it stands, whether or not it has been decoded.
void F_LOG_DECODER::restoreFromText() {
    if (!m_restore) {
        m_dialogs.messageBox(kNoRestore, MsgBox::Exclamation, "Restore Debug CFG");
        return;
    }
    m_restore->restoreDebugDump(controls().text("INP_TXT"));
}

} // namespace corvane
