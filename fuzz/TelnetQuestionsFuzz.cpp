// Fuzz target of TELNET_QUESTIONS.CFG: the input's file is loaded into the questionnaire as the
// configuration load does, its window F_TELNET_QST shown (offscreen) with the rows it set; a
// terminal is then led through the questions with the input's answers, and the file the next save
// would write is checked: loaded again, it writes the same text (what a load keeps, a save
// writes back unchanged).
//
// Input: split at the byte 0x1E: the file, then what the terminal types (in pieces as received).
#include "app/MainControls.h"
#include "app/TelnetQuestionsWindow.h"
#include "channels/TelnetQuestionnaire.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/OffscreenWidgets.h"
#include "tests/support/FakeClock.h"
#include "tests/support/RecordingLineReceiver.h"
#include "tests/support/ScriptedDialogs.h"

#include <cstdio>
#include <cstdlib>

using namespace corvane;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startOffscreenApplication(argc, argv);
    fuzz::startFuzzRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> pieces = fuzz::splitInput(data, size);
    MainControls main;
    test::FakeClock clock;
    test::ScriptedDialogs dialogs;
    test::RecordingLineReceiver receiver;
    TelnetQuestionnaire questions(main, clock, &dialogs, nullptr);
    questions.setReceiver(&receiver);
    size_t sent = 0;
    QuestionnaireSockets sockets;
    sockets.send = [&sent](int, const std::string& bytes) {
        sent += bytes.size();
        return true;
    };
    sockets.count = [] { return 1; };
    sockets.state = [](int) { return 7; };
    sockets.remoteHostIP = [](int) { return std::string("127.0.0.1"); };
    questions.setSockets(sockets);
    main.setValue("SW_Telnet_Qst", 1);

    questions.loadFile(pieces[0]);
    TelnetQuestionsWindow window(questions, nullptr);
    window.showOnTop();
    QCoreApplication::processEvents();

    questions.INIT_TERM(0);
    for (size_t k = 1; k < pieces.size(); ++k)
        questions.QST_RX_ANSWER(0, pieces[k]);

    const std::string saved = questions.fileText();
    questions.loadFile(saved);
    if (questions.fileText() != saved) {
        std::fprintf(stderr, "TELNET_QUESTIONS.CFG read back differs from what was written\n");
        std::abort();
    }
    window.close();
    return 0;
}
