#pragma once
#include "platform/KeySynth.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::test {

// Records every key event; keeps CapsLock and NumLock states that the lock keys' key-down
// events toggle; counts the reads of the keyboard state and notes where the events were sent
// on (sendPending); can be told to fail at the n-th event, as a lost display would.
class RecordingKeySynth : public KeySynth {
public:
    struct Event {
        bool character = false;
        int code = 0;
        int scan = 0;
        int flags = 0;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    std::vector<std::vector<KeyUse>> calls; // beginCall arguments
    int openCalls = 0;
    bool capsLock = false;
    bool numLock = true;
    std::string layout = "us";
    int failAt = -1;                     // index of the event that throws, -1 never
    int holdBackCharacter = -1;          // a character whose next key down is held back (KeysHeldBack) once
    int holdBackKey = -1;                // a virtual key whose next key down is held back (KeysHeldBack) once
    std::vector<KeyUse> cannotType;      // keys and characters canType refuses
    int keyStateReads = 0;               // GetKeyState calls
    int lockStateReads = 0;              // lockStates calls
    std::vector<size_t> sentPending;     // the number of events recorded at each sendPending
    std::vector<std::uint64_t> onlyInto; // keysOnlyInto's windows, in order

    void keybdEvent(int vk, int scan, int flags) override {
        if (vk == holdBackKey && !(flags & KEYUP)) {
            holdBackKey = -1;
            throw KeysHeldBack(true, 200);
        }
        record({false, vk, scan, flags});
        if (!(flags & KEYUP)) {
            if (vk == 20)
                capsLock = !capsLock;
            if (vk == 144)
                numLock = !numLock;
        }
    }
    void characterEvent(int code, int flags) override {
        if (code == holdBackCharacter && !(flags & KEYUP)) {
            holdBackCharacter = -1;
            throw KeysHeldBack(true, 200);
        }
        record({true, code, 0, flags});
    }
    int GetKeyState(int vk) override {
        ++keyStateReads;
        if (vk == 20)
            return capsLock ? TOGGLED : 0;
        if (vk == 144)
            return numLock ? TOGGLED : 0;
        return 0;
    }
    LockStates lockStates() override {
        ++lockStateReads;
        return {capsLock, numLock};
    }
    void sendPending() override { sentPending.push_back(events.size()); }
    std::string activeLayout() override { return layout; }
    bool canType(const KeyUse& use) override {
        return std::find(cannotType.begin(), cannotType.end(), use) == cannotType.end();
    }
    void beginCall(const std::vector<KeyUse>& uses) override {
        calls.push_back(uses);
        ++openCalls;
    }
    void endCall() override { --openCalls; }
    void keysOnlyInto(std::uint64_t window) override { onlyInto.push_back(window); }

    // Shorthands for expected events.
    static Event down(int vk, int scan, int flags = 0) { return {false, vk, scan, flags}; }
    static Event up(int vk, int scan, int flags = 0) { return {false, vk, scan, flags | KEYUP}; }
    static Event charDown(int code) { return {true, code, 0, 0}; }
    static Event charUp(int code) { return {true, code, 0, KEYUP}; }

private:
    void record(const Event& e) {
        if (failAt >= 0 && static_cast<int>(events.size()) == failAt) {
            failAt = -1;
            throw std::runtime_error("key event failed");
        }
        events.push_back(e);
    }
};

} // namespace corvane::test
