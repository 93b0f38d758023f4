#pragma once
// What the fuzz targets share: the input cut into pieces, and a drive folder of the target's own
// (the drive "C:\" and its sandbox) that every input starts from empty.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include "platform/EventLoop.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::fuzz {

// The input split at the byte 0x1E into at most `most` pieces (the last one keeps the rest, its
// 0x1E bytes included); 0: no limit.
inline std::vector<std::string> splitInput(const uint8_t* data, size_t size, size_t most = 0) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    size_t from = 0;
    for (size_t at = input.find('\x1e'); at != std::string::npos && (most == 0 || pieces.size() + 1 < most);
         at = input.find('\x1e', from)) {
        pieces.push_back(input.substr(from, at - from));
        from = at + 1;
    }
    pieces.push_back(input.substr(from));
    return pieces;
}

// A name the targets write as a file of the configuration folder: a plain file name only.
inline bool isPlainFileName(const std::string& name) {
    if (name.empty() || name.size() > 80 || name == "." || name == "..")
        return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    return true;
}

// The drive folder "C:\" inside a temporary folder; the environment points the program's drive
// there, and the current folder is the drive folder (so no redirect file is read from wherever
// the fuzzer runs). The folder is in memory where the system offers one (/dev/shm): the saves
// sync every file they write, which on a disk costs more than the rest of an input.
class FuzzDrive {
public:
    FuzzDrive() : m_dir(tempFolderTemplate()), m_root(m_dir.path() + QStringLiteral("/C")) {
        QDir().mkpath(m_root);
        qputenv("CORVANE_DRIVE_C", m_root.toLocal8Bit());
        qputenv("CORVANE_DRIVE_SANDBOX", m_dir.path().toLocal8Bit());
        QDir::setCurrent(m_root);
    }
    QString root() const { return m_root; }
    QString sandbox() const { return m_dir.path(); }
    // Empties the drive folder and creates the default configuration folder in it.
    void reset() const {
        QDir(m_root).removeRecursively();
        QDir().mkpath(m_root + QStringLiteral("/CorvaneProduction.CFG"));
        QDir::setCurrent(m_root);
    }
    // Writes a file below the drive folder (a relative POSIX path).
    void write(const QString& relative, const std::string& bytes) const {
        QFile f(m_root + QLatin1Char('/') + relative);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // A file of the default configuration folder.
    void writeCfg(const std::string& name, const std::string& bytes) const {
        write(QStringLiteral("CorvaneProduction.CFG/") + QString::fromLatin1(name.data(), qsizetype(name.size())),
              bytes);
    }

    // From pieces[from] on, pairs of a file name and its bytes, written as files of the default
    // configuration folder (a name that is not plain is skipped).
    void writeNamedCfgFiles(const std::vector<std::string>& pieces, size_t from) const {
        for (size_t k = from; k + 1 < pieces.size(); k += 2)
            if (isPlainFileName(pieces[k]))
                writeCfg(pieces[k], pieces[k + 1]);
    }

private:
    static QString tempFolderTemplate() {
        const QString memory = QStringLiteral("/dev/shm");
        const QString base = QFileInfo(memory).isDir() && QFileInfo(memory).isWritable() ? memory : QDir::tempPath();
        return base + QStringLiteral("/corvane-fuzz-XXXXXX");
    }

    QTemporaryDir m_dir;
    QString m_root;
};

// The run's drive folder, made at the first call (in LLVMFuzzerInitialize) and removed when the
// run ends.
inline FuzzDrive& fuzzDrive() {
    static FuzzDrive drive;
    return drive;
}

// What every target does once before its first input: its drive folder, and no Qt event
// processed inside a call (a yield does nothing).
inline void startFuzzRun() {
    fuzzDrive();
    setYieldHook([] {});
}

} // namespace corvane::fuzz
