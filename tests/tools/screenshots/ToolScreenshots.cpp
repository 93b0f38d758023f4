// Draws each auxiliary window with sample contents into PNG files, for a person to look at:
//   tools_screenshots <folder>     (QT_QPA_PLATFORM=offscreen, or under scripts/xharness)
#include "app/MainControls.h"
#include "pipeline/DebugLog.h"
#include "pipeline/LineScrambler.h"
#include "pipeline/ProgramState.h"
#include "platform/Clock.h"
#include "platform/qt/QtDialogs.h"
#include "tools/DataFilteringWindow.h"
#include "tools/DebuggerWindow.h"
#include "tools/HelpWindow.h"
#include "tools/InputBoxCorvane.h"
#include "tools/LogDecoder.h"
#include "tools/NumberConverter.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>

using namespace corvane;

namespace {

void save(QWidget& w, const QString& folder, const char* name) {
    w.show();
    QApplication::processEvents();
    w.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + ".png"));
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    MainControls main;
    ProgramState state;
    SystemClock clock;
    DebugLog log(main, state, clock);
    QtDialogs dialogs;
    for (const char* line : {"0012345678", "ST,GS,+0001.25kg", "{ASCII:13}"})
        log.ADD_DEBUG(line, "COM1 RX: ");
    main.get("INP_TST_CMD").addItem("{ENTER}");
    main.setText("INP_TST_CMD", "TEST {ASCII:65}");
    main.get("LST_TOUCHES", 0).addItem("ABC");
    main.get("LST_TOUCHES", 1).addItem("XYZ{ENTER}");
    main.get("LST_REMOVE_CAR").addItem("13");
    main.setText("INP_PREFIX", "<");
    main.setText("INP_SUFFIX", "{TAB}");
    main.setText("LNK_MANUAL", "Manual ...");
    main.setText("URLLink1", "www.corvane-dozedezo.example");
    {
        F_DEBUG w(main, state, log, {});
        log.ADD_DEBUG("later line", "COM1 RX: ");
        save(w, folder, "F_DEBUG");
        w.setSizeTwips(7290, 2310);
        save(w, folder, "F_DEBUG_min");
    }
    {
        F_DATA_FILTERING w(main, state, nullptr, {});
        save(w, folder, "F_DATA_FILTERING");
        w.setSizeTwips(5745, 4000);
        save(w, folder, "F_DATA_FILTERING_min");
    }
    {
        F_CNV_DEC_HEX_BIN w;
        w.B_CONVERT_Click();
        save(w, folder, "F_CNV_DEC_HEX_BIN");
    }
    {
        F_LOG_DECODER w(dialogs, nullptr, {});
        w.controls().setText("INP_TXT", CRYPT_TXT("05-03-2024 14:07:09 USB scale found", kScramble) + "\n" +
                                            CRYPT_TXT("05-03-2024 14:07:10 ST,GS, 12.500kg", kScramble));
        save(w, folder, "F_LOG_DECODER");
        w.B_DECODE_Click();
        save(w, folder, "F_LOG_DECODER_decoded");
    }
    {
        HelpWindowSource source;
        source.main = &main;
        source.mainCaption = [] { return std::string("Corvane Dozedezo Serial/File/TCP Port and Keyboard"); };
        source.mainFrameTwips = [] { return QRect(0, 0, 11520, 2000); };
        source.defaultPasswordInUse = [] { return std::optional<std::string>("zqx.movrantellisen.kpt"); };
        source.defaultExitWordInUse = [] { return std::optional<std::string>("QOX"); };
        source.programPath = "/usr/local/bin/selvarin";
        {
            F_HELP w(source, nullptr, 0);
            save(w, folder, "F_HELP");
        }
        // Both words changed for this computer: neither is named.
        source.defaultPasswordInUse = [] { return std::optional<std::string>(); };
        source.defaultExitWordInUse = [] { return std::optional<std::string>(); };
        F_HELP w(source, nullptr, 0);
        save(w, folder, "F_HELP_words_changed");
    }
    {
        InputBoxModule m;
        m.INPUTBOX_PROMPT = "Enter the text that you want to search for";
        m.INPUTBOX_TITLE = "Add: Search";
        m.INPUTBOX_DEFAULT = m.INPUTBOX_RESULT = "ABC";
        m.INPUTBOX_WIDTH = 11520;
        m.INPUTBOX_HEIGHT = 2355;
        F_InputBoxCorvane w(m, [] { return 19200; });
        w.Form_Load();
        save(w, folder, "F_InputBoxCorvane");
    }
    return 0;
}
