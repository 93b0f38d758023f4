#pragma once
// A pseudo-terminal pair standing in for a serial device: the program opens slavePath(), the
// test reads and writes the master side.
#include <string>
#include <string_view>

namespace corvane::test {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return m_master >= 0; }
    const std::string& slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }
    bool write(std::string_view bytes);
    // Reads what is available within the time-out.
    std::string read(int timeoutMs = 200);
    // Closes both ends (the device "vanishes").
    void close();

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace corvane::test
