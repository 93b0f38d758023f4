#pragma once
// GET_SCAN_CODE: the scan code (set 1 make code, one byte) that goes with a key event, from
// fixed tables: the shifted digits, the letter layout chosen in SW_KB_TYPE, and the key list.
namespace corvane {

class ScanCodes {
public:
    // By character (byKeyCode false): the shifted-digit list, then the layout list (AZERTY when
    // azerty is set), then the key list; by key code: the key list alone. 0 when not listed;
    // the first match wins.
    static int GET_SCAN_CODE(int keyCode, bool byKeyCode, bool azerty);
};

} // namespace corvane
