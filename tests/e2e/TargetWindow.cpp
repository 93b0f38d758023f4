// target_window: the window end-to-end tests type into. It shows one text field that takes the
// focus and reports, one line each, on stdout or in the file named by --output:
//   READY <window id>                      once shown with the focus in the field
//   KEY <Qt key> <X keycode> <text hex>    every key press the field receives
//   EDIT <position> <removed> <text hex>   every change of the field's text
//   CLOSED                                 its window was destroyed (--close-on-enter)
// Texts are UTF-8 in hexadecimal, so line ends and tabs survive. Usage:
//   target_window [--title TITLE] [--output FILE] [--no-ping] [--key-time MS] [--close-on-enter]
//                 [--unshown]
// --no-ping: the window does not offer _NET_WM_PING, so it never answers a ping (as xterm's and
// Tk's windows). --key-time: each key press takes that long to handle, as in a heavier
// application. --close-on-enter: the window is destroyed once its field takes an Enter, as a
// quantity or lot pop-up closes, while the program goes on (it never answers a ping again).
// --unshown: the field keeps the text it receives without showing it, so a key costs the same
// however long the text grows (a shown field lays its whole paragraph out again at each key: a
// long text without line ends slows it down key by key); for measures of the program's own pace
// with such text.
//
// With --xlib the window is a plain Xlib window instead, which reads
// its keys as an Xlib program does (XLookupString) and reports them the same way (KEY with the
// keysym in place of the Qt key, EDIT as --unshown does); it answers pings unless --no-ping is
// given. Usage:
//   target_window --xlib [--title TITLE] [--output FILE] [--no-ping] [--late-keymap-notices MS]
//                        [--switch-group-after N]
// --late-keymap-notices: the window reads the keymap itself at its first key, as Xlib's XKB lookup
// does, and asks for the notices of its changes only MS later (Xlib asks right after the read): a
// keymap change made in between never reaches it, and it goes on reading keys with the keymap it
// read. It widens the window of a race that a loaded machine opens for a plain Xlib program.
// --switch-group-after: once it has taken N characters, the window switches the keyboard to its
// second layout group itself (XkbLockGroup, as a layout toggle key does), so the switch falls right
// after the N-th character.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <functional>

// Asks the window manager to activate the window as a pager would (source 2): openbox keeps a
// new window from taking the focus after keys were typed into another one, and honours this.
// Defined at the end, after the X headers, whose macros clash with Qt's names.
void askWindowManagerToActivate(QWidget& window);
void stopAnsweringPings(QWidget& window);
int runXlibTarget(int argc, char** argv);

namespace {

class Reporter {
public:
    explicit Reporter(const QString& path) {
        if (path.isEmpty()) {
            m_ok = m_file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
        } else {
            m_file.setFileName(path);
            m_ok = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
        }
    }
    bool ok() const { return m_ok; }
    void line(const QByteArray& text) {
        m_file.write(text + '\n');
        m_file.flush();
    }

private:
    QFile m_file;
    bool m_ok = false;
};

class Field : public QPlainTextEdit {
public:
    Field(Reporter& out, int keyTimeMs, bool unshown) : m_out(out), m_keyTimeMs(keyTimeMs), m_unshown(unshown) {
        connect(this, &QPlainTextEdit::textChanged, this, [this] { reportChange(); });
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (m_keyTimeMs > 0)
            QThread::msleep(static_cast<unsigned long>(m_keyTimeMs));
        m_out.line("KEY " + QByteArray::number(e->key()) + ' ' + QByteArray::number(e->nativeScanCode()) + ' ' +
                   hex(e->text()));
        if (m_unshown)
            keepUnshown(e);
        else
            QPlainTextEdit::keyPressEvent(e);
        if (onEnter && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter))
            onEnter();
    }

public:
    std::function<void()> onEnter;

private:
    // The text a plain field would hold after the key (Enter ends a line, Backspace takes the last
    // character back), reported as the shown field reports its changes.
    void keepUnshown(QKeyEvent* e) {
        e->accept();
        if (e->key() == Qt::Key_Backspace) {
            if (!m_last.isEmpty()) {
                m_last.chop(1);
                m_out.line("EDIT " + QByteArray::number(m_last.size()) + " 1 -");
            }
            return;
        }
        QString text = e->text();
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (text.isEmpty() ||
            (text.size() == 1 && text[0].category() == QChar::Other_Control && text[0] != '\n' && text[0] != '\t'))
            return;
        m_out.line("EDIT " + QByteArray::number(m_last.size()) + " 0 " + hex(text));
        m_last += text;
    }

    static QByteArray hex(const QString& text) {
        const QByteArray h = text.toUtf8().toHex();
        return h.isEmpty() ? QByteArray("-") : h;
    }

    // Reports the change as the span between the common start and the common end of the old
    // and the new text.
    void reportChange() {
        const QString now = toPlainText();
        qsizetype start = 0;
        while (start < now.size() && start < m_last.size() && now[start] == m_last[start])
            ++start;
        qsizetype endNow = now.size(), endLast = m_last.size();
        while (endNow > start && endLast > start && now[endNow - 1] == m_last[endLast - 1]) {
            --endNow;
            --endLast;
        }
        if (endNow == start && endLast == start)
            return;
        m_out.line("EDIT " + QByteArray::number(start) + ' ' + QByteArray::number(endLast - start) + ' ' +
                   hex(now.mid(start, endNow - start)));
        m_last = now;
    }

    Reporter& m_out;
    int m_keyTimeMs;
    bool m_unshown;
    QString m_last;
};

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--xlib")
            return runXlibTarget(argc, argv);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"title", "Window title.", "title", "Corvane Target"});
    parser.addOption({"output", "Report file (default: standard output).", "file"});
    parser.addOption({"no-ping", "Do not answer _NET_WM_PING."});
    parser.addOption({"key-time", "Milliseconds each key press takes.", "ms", "0"});
    parser.addOption({"close-on-enter", "Destroy the window once the field takes an Enter."});
    parser.addOption({"unshown", "Keep the text received without showing it."});
    parser.process(app);

    Reporter out(parser.value("output"));
    if (!out.ok()) {
        std::fprintf(stderr, "target_window: cannot open the report file\n");
        return 2;
    }
    QWidget window;
    window.setWindowTitle(parser.value("title"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new Field(out, parser.value("key-time").toInt(), parser.isSet("unshown"));
    layout->addWidget(field);
    window.resize(500, 300);
    window.show();
    if (parser.isSet("no-ping"))
        stopAnsweringPings(window);
    if (parser.isSet("close-on-enter")) {
        app.setQuitOnLastWindowClosed(false);
        field->onEnter = [&] {
            QTimer::singleShot(0, &window, [&] {
                window.hide();
                if (window.windowHandle())
                    window.windowHandle()->destroy();
                out.line("CLOSED");
            });
        };
    }
    window.raise();
    window.activateWindow();
    field->setFocus();

    // READY once the window really has the focus, so no key typed before it is lost.
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, [&] {
        if (window.isActiveWindow() && field->hasFocus()) {
            out.line("READY " + QByteArray::number(window.winId()));
            ready.stop();
        } else {
            window.activateWindow();
            askWindowManagerToActivate(window);
            field->setFocus();
        }
    });
    ready.start(20);
    return app.exec();
}

#include <QGuiApplication>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <vector>

void stopAnsweringPings(QWidget& window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return;
    Display* d = x11->display();
    const ::Window w = static_cast<::Window>(window.winId());
    Atom* protocols = nullptr;
    int n = 0;
    std::vector<Atom> kept;
    if (XGetWMProtocols(d, w, &protocols, &n)) {
        const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
        for (int i = 0; i < n; ++i)
            if (protocols[i] != ping)
                kept.push_back(protocols[i]);
        XFree(protocols);
    }
    XSetWMProtocols(d, w, kept.data(), static_cast<int>(kept.size()));
    XSync(d, False);
}

void askWindowManagerToActivate(QWidget& window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display() || !window.isVisible())
        return;
    Display* d = x11->display();
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<::Window>(window.winId());
    e.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
}

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <poll.h>
#include <string>
#include <thread>

namespace {

std::string utf8Hex(unsigned long cp) {
    std::string bytes;
    if (cp < 0x80) {
        bytes += static_cast<char>(cp);
    } else if (cp < 0x800) {
        bytes += static_cast<char>(0xC0 | (cp >> 6));
        bytes += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        bytes += static_cast<char>(0xE0 | (cp >> 12));
        bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (cp >> 18));
        bytes += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (cp & 0x3F));
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 0xF];
    }
    return hex;
}

// The character a keysym types (0: none): Latin-1 and Unicode keysyms, Return and Tab.
unsigned long characterOf(KeySym ks) {
    if (ks == XK_Return || ks == XK_KP_Enter)
        return '\n';
    if (ks == XK_Tab)
        return '\t';
    if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF))
        return ks;
    if ((ks & 0xFF000000UL) == 0x01000000UL)
        return ks & 0x00FFFFFFUL;
    if (ks == XK_EuroSign)
        return 0x20AC;
    return 0;
}

int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

int runXlibTarget(int argc, char** argv) {
    std::string title = "Corvane Target", output;
    int lateMs = -1;
    size_t switchGroupAfter = 0;
    bool noPing = false;
    for (int i = 1; i < argc; ++i)
        noPing = noPing || std::string(argv[i]) == "--no-ping";
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--title")
            title = argv[++i];
        else if (option == "--output")
            output = argv[++i];
        else if (option == "--late-keymap-notices")
            lateMs = std::stoi(argv[++i]);
        else if (option == "--switch-group-after")
            switchGroupAfter = std::stoul(argv[++i]);
    }
    FILE* out = output.empty() ? stdout : std::fopen(output.c_str(), "w");
    Display* d = XOpenDisplay(nullptr);
    if (!out || !d) {
        std::fprintf(stderr, "target_window: no report file or no display\n");
        return 2;
    }
    const auto report = [out](const std::string& line) {
        std::fputs((line + "\n").c_str(), out);
        std::fflush(out);
    };
    XSetErrorHandler(ignoreXErrors);
    int xkbEvent = 0, xkbError = 0, major = XkbMajorVersion, minor = XkbMinorVersion, opcode = 0;
    XkbQueryExtension(d, &opcode, &xkbEvent, &xkbError, &major, &minor);
    const ::Window root = DefaultRootWindow(d);
    const ::Window w = XCreateSimpleWindow(d, root, 0, 0, 500, 300, 0, BlackPixel(d, 0), WhitePixel(d, 0));
    XStoreName(d, w, title.c_str());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    Atom offered[] = {XInternAtom(d, "WM_DELETE_WINDOW", False), ping};
    XSetWMProtocols(d, w, offered, noPing ? 1 : 2);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(d, w, &hints);
    XSelectInput(d, w, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XMapRaised(d, w);
    XFlush(d);

    bool mapped = false, ready = false;
    XkbDescPtr keymap = nullptr;   // --late-keymap-notices: the keymap it read itself
    unsigned long noticesFrom = 0; // the first request after it asked for the notices (0: not yet)
    size_t length = 0;
    for (;;) {
        if (!ready && mapped) {
            ::Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            if (focus == w) {
                report("READY " + std::to_string(w));
                ready = true;
            } else {
                XSetInputFocus(d, w, RevertToParent, CurrentTime);
                XEvent a{};
                a.xclient.type = ClientMessage;
                a.xclient.window = w;
                a.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
                a.xclient.format = 32;
                a.xclient.data.l[0] = 2;
                XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &a);
                XFlush(d);
            }
        }
        if (!ready && XPending(d) == 0) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            ::poll(&p, 1, 20);
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MapNotify && e.xmap.window == w) {
            mapped = true;
        } else if (e.type == DestroyNotify && e.xdestroywindow.window == w) {
            return 0;
        } else if (e.type == ClientMessage && e.xclient.message_type == protocols &&
                   static_cast<Atom>(e.xclient.data.l[0]) == ping) {
            e.xclient.window = root;
            XSendEvent(d, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
            XFlush(d);
        } else if (e.type == MappingNotify) {
            // Read late, the keymap read at the first key stays: the core notice does not count.
            if (lateMs < 0)
                XRefreshKeyboardMapping(&e.xmapping);
        } else if (e.type == xkbEvent && reinterpret_cast<XkbAnyEvent*>(&e)->xkb_type == XkbMapNotify) {
            // Only a notice of a change made after it asked for them (the server sends no other).
            if (keymap && noticesFrom != 0 && e.xany.serial >= noticesFrom) {
                XkbFreeKeyboard(keymap, 0, True);
                keymap = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
            }
        } else if (e.type == KeyPress) {
            KeySym ks = NoSymbol;
            if (lateMs < 0) {
                char text[32];
                XLookupString(&e.xkey, text, sizeof text, &ks, nullptr);
            } else {
                if (!keymap) {
                    keymap = XkbGetMap(d, XkbAllClientInfoMask, XkbUseCoreKbd);
                    std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
                    noticesFrom = NextRequest(d);
                    XkbSelectEvents(d, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
                    XFlush(d);
                }
                unsigned int mods = 0;
                if (keymap)
                    XkbTranslateKeyCode(keymap, static_cast<KeyCode>(e.xkey.keycode), e.xkey.state, &mods, &ks);
            }
            const unsigned long cp = characterOf(ks);
            report("KEY " + std::to_string(ks) + " " + std::to_string(e.xkey.keycode) + " " +
                   (cp ? utf8Hex(cp) : std::string("-")));
            if (cp) {
                report("EDIT " + std::to_string(length) + " 0 " + utf8Hex(cp));
                if (++length == switchGroupAfter) {
                    XkbLockGroup(d, XkbUseCoreKbd, 1);
                    XSync(d, False);
                }
            }
        }
    }
}
