// Files opened as the program takes outside files: a path is walked from folder descriptors and
// every link on it must be trusted; an append that fails leaves the file as it was.
#include "platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;

namespace {

using Refusal = OpenedFile::Refusal;

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Another user: "nobody", or root when the test itself runs as nobody.
bool giveToAnotherUser(const QString& path) {
    const uid_t other = ::geteuid() == 65534 ? 0 : 65534;
    return ::lchown(QFile::encodeName(path).constData(), other, other) == 0;
}

Refusal openedAs(const QString& path, int flags) {
    const OpenedFile opened = openRegularFile(path, flags);
    if (opened.fd >= 0)
        ::close(opened.fd);
    return opened.refusal;
}

} // namespace

// Every link on the way is looked at, not only the one at the name: a chain is followed only
// when each of its links is the user's own (or root's in a folder only root can write).
TEST(RegularFile, AChainIsFollowedOnlyWhenEveryLinkIsTrusted) {
    QTemporaryDir temp;
    const QString dir = temp.path();
    QDir().mkpath(dir + "/shared/deep");
    {
        QFile f(dir + "/shared/deep/file");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("TEXT");
    }
    // own -> own -> file; own -> foreign -> file; a foreign folder link in the middle of a path;
    // a link of the user's own that leads nowhere.
    ASSERT_TRUE(QFile::link(dir + "/shared/deep/file", dir + "/shared/ownlink"));
    ASSERT_TRUE(QFile::link(dir + "/shared/ownlink", dir + "/own-own"));
    ASSERT_TRUE(QFile::link(dir + "/shared/deep/file", dir + "/shared/foreignlink"));
    ASSERT_TRUE(QFile::link(dir + "/shared/foreignlink", dir + "/own-foreign"));
    ASSERT_TRUE(QFile::link(dir + "/shared/deep", dir + "/shared/foreignfolder"));
    ASSERT_TRUE(QFile::link(QStringLiteral("deep"), dir + "/shared/ownfolder"));
    ASSERT_TRUE(QFile::link(dir + "/shared/missing", dir + "/dangling"));
    const bool foreign =
        giveToAnotherUser(dir + "/shared/foreignlink") && giveToAnotherUser(dir + "/shared/foreignfolder");
    // A chain longer than the system follows.
    QString previous = dir + "/shared/deep/file";
    for (int i = 0; i < 41; ++i) {
        const QString link = dir + "/loop" + QString::number(i);
        ASSERT_TRUE(QFile::link(previous, link));
        previous = link;
    }
    struct Case {
        QString path;
        int flags;
        Refusal refusal;
        bool needsForeign;
    } cases[] = {
        {dir + "/shared/deep/file", O_RDONLY, Refusal::None, false},
        {dir + "/own-own", O_RDONLY, Refusal::None, false},
        {dir + "/own-own", O_WRONLY | O_APPEND | O_CREAT, Refusal::None, false},
        {dir + "/shared/ownfolder/file", O_RDONLY, Refusal::None, false},
        {dir + "/shared/ownfolder/../deep/./file", O_RDONLY, Refusal::None, false},
        {dir + "/own-own", O_RDONLY | O_NOFOLLOW, Refusal::ForeignLink, false},
        {dir + "/dangling", O_WRONLY | O_APPEND | O_CREAT, Refusal::ForeignLink, false},
        {dir + "/shared/missing/file", O_RDONLY, Refusal::Missing, false},
        {dir + "/shared/deep/file/below", O_RDONLY, Refusal::Failed, false},
        {dir + "/shared/deep", O_RDONLY, Refusal::NotRegular, false},
        {QStringLiteral("/"), O_RDONLY, Refusal::NotRegular, false},
        {QString(), O_RDONLY, Refusal::Missing, false},
        {dir + "/loop39", O_RDONLY, Refusal::None, false},
        {dir + "/loop40", O_RDONLY, Refusal::Failed, false},
        {dir + "/own-foreign", O_RDONLY, Refusal::ForeignLink, true},
        {dir + "/own-foreign", O_WRONLY | O_APPEND | O_CREAT, Refusal::ForeignLink, true},
        {dir + "/shared/foreignfolder/file", O_RDONLY, Refusal::ForeignLink, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        if (c.needsForeign && !foreign)
            continue;
        EXPECT_EQ(openedAs(c.path, c.flags), c.refusal);
        EXPECT_EQ(regularFileRefusal(c.path), (c.flags & O_NOFOLLOW) ? Refusal::None : c.refusal);
    }
    EXPECT_EQ(readAll(dir + "/shared/deep/file"), "TEXT");
    EXPECT_FALSE(QFile::exists(dir + "/shared/missing"));
}

// The system's own links (root's, in folders only root can write) are followed: /proc/self is
// root's link in /proc, and what it leads to (/proc/<pid>/fd/N) is the process's own.
TEST(RegularFile, TheSystemsLinksAreFollowed) {
    QTemporaryDir temp;
    QFile f(temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QString path = QStringLiteral("/proc/self/fd/") + QString::number(f.handle());
    EXPECT_EQ(openedAs(path, O_RDONLY), Refusal::None);
}

// An append that fails part way (here a file size limit, as a full disk does) is taken back: the
// file keeps its size before the attempt, so the same bytes written again later reach it once,
// whole. Run in a child process: the limit is the process's.
TEST(RegularFile, AFailedAppendLeavesTheFileAsItWas) {
    QTemporaryDir temp;
    const QString path = temp.filePath(QStringLiteral("OUT.TXT"));
    std::string expected;
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "W%05d-", i);
        lines.push_back(head + std::string(1991, 'z') + "\r\n"); // 2,000 bytes
        expected += lines.back();
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit room {};
        ::getrlimit(RLIMIT_FSIZE, &room);
        const struct rlimit full { 9'000, room.rlim_max };
        int code = ::setrlimit(RLIMIT_FSIZE, &full) == 0 ? 0 : 2;
        std::string kept;
        int failed = 0;
        for (const std::string& line : lines) {
            if (line == lines[20])
                ::setrlimit(RLIMIT_FSIZE, &room); // room again
            kept += line;
            struct stat before {};
            ::stat(QFile::encodeName(path).constData(), &before);
            const OpenedFile written = appendToRegularFile(path, kept);
            if (written.refusal == Refusal::None) {
                kept.clear();
                continue;
            }
            ++failed;
            struct stat after {};
            if (::stat(QFile::encodeName(path).constData(), &after) != 0 || after.st_size != before.st_size)
                code = code ? code : 3;
        }
        ::_exit(code ? code : failed > 0 && kept.empty() ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(path).toStdString(), expected);
}
