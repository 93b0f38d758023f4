#include "tools/ToolWindows.h"

#include "platform/qt/ScreenFit.h"

#include "pipeline/ProgramState.h"
#include "platform/Dialogs.h"
#include "platform/qt/OwnWindows.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <optional>

namespace corvane {

ToolWindows::ToolWindows(ToolWindowsDeps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)),
      m_debuggerMirror([this]() -> PanelMirror& { return loadDebugger(); }, [this] { return mayOpenDetachedPanel(); }),
      m_filteringMirror([this]() -> PanelMirror& { return loadFiltering(); },
                        [this] { return mayOpenDetachedPanel(); }) {}

// The program's end unloads no window: nothing is saved on the way out.
ToolWindows::~ToolWindows() {
    if (m_filtering)
        m_filtering->forgetConfig();
}

// The close box unloads the window: its Form_Unload runs at once, the widget goes once the
// close has been handled.
template <class W> void ToolWindows::unloadOnClose(std::unique_ptr<W>& slot) {
    W* window = slot.get();
    if (m_deps.own)
        m_deps.own->track(window, window->objectName().toStdString());
    window->setWindowSystem(m_deps.windows);
    connect(window, &ToolWindow::closed, this, [this, window, &slot] {
        if (slot.get() != window)
            return;
        if constexpr (requires { window->Form_Unload(); })
            window->Form_Unload();
        slot.release()->deleteLater();
    });
}

// The close box's unload, run by the program: Form_Unload at once, the widget hidden now and
// gone once the event loop is free.
template <class W> void ToolWindows::unloadNow(std::unique_ptr<W>& slot) {
    if (!slot)
        return;
    W* window = slot.release();
    window->hide();
    window->Form_Unload();
    window->deleteLater();
}

void ToolWindows::closeDetachedPanels() {
    unloadNow(m_debug);
    unloadNow(m_filtering);
}

F_DEBUG& ToolWindows::loadDebugger() {
    if (!m_debug) {
        m_debug = std::make_unique<F_DEBUG>(*m_deps.main, *m_deps.state, *m_deps.log, m_deps.debugger);
        unloadOnClose(m_debug);
    }
    return *m_debug;
}

F_DATA_FILTERING& ToolWindows::loadFiltering() {
    if (!m_filtering) {
        m_filtering = std::make_unique<F_DATA_FILTERING>(*m_deps.main, *m_deps.state, m_deps.config, m_deps.filtering);
        unloadOnClose(m_filtering);
    }
    return *m_filtering;
}

F_CNV_DEC_HEX_BIN& ToolWindows::loadConverter() {
    if (!m_converter) {
        m_converter = std::make_unique<F_CNV_DEC_HEX_BIN>();
        unloadOnClose(m_converter);
    }
    return *m_converter;
}

F_LOG_DECODER& ToolWindows::loadDecoder() {
    if (!m_decoder) {
        m_decoder = std::make_unique<F_LOG_DECODER>(*m_deps.dialogs, m_deps.maintenance, m_deps.lock);
        // A dialog of the program's windows (as the key editor is a tool window of them): the
        // window manager keeps it above the main window it may have to lie over.
        m_decoder->setWindowFlags((m_decoder->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        unloadOnClose(m_decoder);
    }
    return *m_decoder;
}

F_HELP& ToolWindows::loadHelp() {
    if (!m_help) {
        m_help = std::make_unique<F_HELP>(m_deps.help, m_deps.shell, m_deps.state ? m_deps.state->HLP_MODE : 0);
        unloadOnClose(m_help);
    }
    return *m_help;
}

void ToolWindows::B_SAVE_DEBUG_Click() {
    if (m_deps.maintenance)
        m_deps.maintenance->B_SAVE_DEBUG_Click();
    else if (m_deps.dialogs)
        m_deps.dialogs->messageBox(kNoDebugDump, MsgBox::Exclamation, "Debugger");
}

void ToolWindows::B_CNV_HEX_DEC_BIN_Click() {
    F_CNV_DEC_HEX_BIN& window = loadConverter();
    window.show();
    window.raise();
    window.setTopmost(true, true);
}

void ToolWindows::showLogDecoder() {
    F_LOG_DECODER& window = loadDecoder();
    // Opened from the password box: whole on the screen and clear of the main window. Where the
    // screen has no room for that (800x600) it lies over the main window's top band, as the key
    // editor does: on top as the main window is, and stacked above it, its title bar stays in
    // reach.
    if (!window.isVisible())
        placeFirstOpening(window, {m_deps.mainWindow});
    stackAboveMainWindow(window, true);
    window.show();
    window.raise();
    window.setTopmost(true);
}

void ToolWindows::setLogDecoderText(const std::string& text) {
    loadDecoder().controls().setText("INP_TXT", text);
}

void ToolWindows::B_RESTORE_CFG_Click() {
    loadDecoder().restoreFromText();
}

void ToolWindows::showHelpModal() {
    F_HELP& window = loadHelp();
    window.refreshText();
    window.setWindowModality(Qt::ApplicationModal);
    // Its load puts it across the main window's lower part, and low on the screen past its
    // bottom: it goes where it is whole and clear of the always-on-top main window, placed
    // before it is shown so that its frame, not its inside, lands there.
    if (m_deps.mainWindow && m_deps.mainWindow->isVisible())
        placeHelpBelow(m_deps.mainWindow->frameGeometry());
    window.show();
    window.raise();
    // Modal: the call returns when the window is closed; the program's events go on meanwhile.
    QEventLoop loop;
    connect(&window, &ToolWindow::closed, &loop, &QEventLoop::quit);
    connect(&window, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

void ToolWindows::showHelpBelow(const QRect& mainFrame) {
    F_HELP& window = loadHelp();
    window.refreshText();
    window.show();
    window.raise();
    placeHelpBelow(mainFrame);
    if (m_deps.mainWindow && !framePlaced(*m_deps.mainWindow))
        followMainWindow(true);
}

// The main window's moves, resizes, showing and mapping (its native window's exposure) until it
// is framed in its place; then the help window is placed once more and stays.
void ToolWindows::followMainWindow(bool on) {
    QWidget* main = m_deps.mainWindow;
    if (on == m_helpFollowsMain || !main)
        return;
    m_helpFollowsMain = on;
    if (on) {
        main->installEventFilter(this);
        m_followedNative = main->windowHandle();
        if (m_followedNative)
            m_followedNative->installEventFilter(this);
        followMainSoon();
        return;
    }
    main->removeEventFilter(this);
    if (m_followedNative)
        m_followedNative->removeEventFilter(this);
    m_followedNative = nullptr;
}

// After the event: the main window's geometry and frame are those the event brought.
void ToolWindows::followMainSoon() {
    if (m_followCheckPending)
        return;
    m_followCheckPending = true;
    QTimer::singleShot(0, this, [this] {
        m_followCheckPending = false;
        if (!m_helpFollowsMain || !m_deps.mainWindow)
            return;
        if (!m_help || !m_help->isVisible()) {
            followMainWindow(false);
            return;
        }
        QWidget& main = *m_deps.mainWindow;
        if (main.windowHandle() != m_followedNative) {
            if (m_followedNative)
                m_followedNative->removeEventFilter(this);
            m_followedNative = main.windowHandle();
            if (m_followedNative)
                m_followedNative->installEventFilter(this);
        }
        if (!main.isVisible())
            return;
        placeHelpBelow(main.frameGeometry());
        if (framePlaced(main))
            followMainWindow(false);
    });
}

void ToolWindows::placeHelpBelow(const QRect& mainFrame) {
    if (!m_help)
        return;
    // Right below the main window where the screen has room; else above or beside it, whole on
    // the screen and clear of it (the main window stays on top and would cover the help's title
    // bar). Until the window manager has framed the help window its frame is taken to be as wide
    // as the main window's.
    const QMargins margins = frameMargins(*m_help, m_deps.mainWindow);
    const QSize frame = m_help->size().grownBy(margins);
    const QScreen* screen = QGuiApplication::screenAt(mainFrame.center());
    if (!screen)
        screen = m_help->screen() ? m_help->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QPoint below = mainFrame.bottomLeft() + QPoint(0, 1);
    std::optional<QPoint> at = screen ? clearPosition(frame, mainFrame, area) : below;
    // No room anywhere (a main window in the middle of the screen): the main window goes up just
    // enough for the help window to fit below it.
    if (!at && m_deps.mainWindow) {
        if (const std::optional<QPoint> mainAt = roomBelow(mainFrame, frame, area)) {
            m_deps.mainWindow->move(*mainAt); // the frame's corner
            at = clearPosition(frame, QRect(*mainAt, mainFrame.size()), area);
        }
    }
    if (!at)
        at = fittedPosition(QRect(below, frame), area);
    placeFrame(*m_help, *at, margins);
}

bool ToolWindows::eventFilter(QObject* watched, QEvent* event) {
    if (!m_helpFollowsMain)
        return false;
    const QEvent::Type type = event->type();
    if ((watched == m_deps.mainWindow &&
         (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::WinIdChange)) ||
        (watched == m_followedNative && m_followedNative && type == QEvent::Expose))
        followMainSoon();
    return false;
}

void ToolWindows::unloadHelp() {
    followMainWindow(false);
    if (m_help)
        m_help.release()->deleteLater();
}

} // namespace corvane
