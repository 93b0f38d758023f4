#pragma once
// The program's open files. Readers and writers of the configuration register the files they
// hold open; CLOSE_ALL_FILES closes every one, so a file left open by an earlier failure
// cannot block the next read or write.
#include <QFile>
#include <memory>
#include <vector>

namespace corvane {

class FileHandles {
public:
    static FileHandles& instance();
    // Opens a file and keeps it until it is closed; null when it cannot be opened.
    QFile* open(const QString& path, QIODevice::OpenMode mode);
    void close(QFile* file);
    void closeAll();
    int openCount() const { return static_cast<int>(m_files.size()); }

private:
    std::vector<std::unique_ptr<QFile>> m_files;
};

void CLOSE_ALL_FILES();

} // namespace corvane
