#pragma once
// A line the program's end cut in the middle leaves its piece in the till, and the next start's
// first line is typed right after that piece: two entries of the shop's field are wrong. The end
// keeps what it cut in the instance folder (KB_CUT.TMP, through the atomic writer); the next
// start reads it and tells it where the shop looks (the keys mark and the debugger list) until
// the user looks, and only then is the file removed: a start that ends again before the user
// looked tells it once more.
#include <QString>
#include <string>
#include <vector>

namespace corvane {

class ControlSet;
class Drive;

class KeysCutRecord {
public:
    static constexpr const char* kFileName = "KB_CUT.TMP";
    // The record lies in the instance folder named by the main window's controls (none: nothing
    // is kept or read).
    KeysCutRecord(const ControlSet& main, const Drive& drive) : m_main(main), m_drive(drive) {}

    // At the end: keeps the telling of each line cut (one a line of the file). Nothing cut and
    // nothing kept from before: nothing written. What a record kept before and nobody has seen yet
    // stays, followed by the new. False when it could not be written (told on stderr).
    bool keep(const std::vector<std::string>& told);
    // At the start: what the last end cut, as kept (empty: nothing, or no record to read).
    std::vector<std::string> read();
    // The user has looked: the record goes.
    void forget();

private:
    QString path() const;

    const ControlSet& m_main;
    const Drive& m_drive;
    bool m_shown = false; // read and told at this start: the file holds what is shown
};

} // namespace corvane
