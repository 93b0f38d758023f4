#pragma once
// Values that live for one call of GEST_RX_DATA. Each call has its own (a nested call started
// at a yield gets a fresh one); what calls share lives in ProgramState and the controls.
#include "pipeline/Line.h"
#include "pipeline/OutputAccount.h"

#include <cstdint>
#include <string>

namespace corvane {

struct RxCallState {
    std::uint64_t number = 0; // the call's number: calls are numbered in the order they start
    std::string idFrom;       // ID_FROM
    std::string oriLine;      // ORI_LINE: the line exactly as received
    Line oriLineCells;        // the same with its origin
    Line lastTxCmdCandidate;  // becomes LAST_TX_CMD at the end of the call
    bool APP_RAN = false;     // set by "{APP["; the epilogue then skips the target window
    std::string SERIALINIT_DELAY = "-----";
    int SERIALINIT_COUNT = -1;
    int inputBoxNumber = 1;         // the n-th "{INPUT_BOX[" of the call stores ANSWERS(n)
    bool skipOnFailure = false;     // set by the first keyword with parameters
    bool overLimitLogged = false;   // the line reached its size bound (logged once)
    std::uint64_t keyboardLine = 0; // the line's number in the keyboard queue (0: no queue)
    LineHanding* handing = nullptr; // a counted line's (handOnCounted): its outputs and marks
};

} // namespace corvane
