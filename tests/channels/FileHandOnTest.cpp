// The file channel's shared hand-on and its record: lines go on only while their outputs have
// room, each output keeps its own place as its lines arrive, lines some outputs had before go
// only to the others, and the end drops or keeps what had not arrived; the record's forms read
// back as written (the older form as every output at its place), and its digest follows a growing
// range.
#include "channels/FileHandOn.h"
#include "channels/FileRecord.h"
#include "pipeline/LineReceiver.h"
#include "platform/Drive.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TempDrive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// Outputs whose arrivals the test moves: each counts the bytes it was handed and the bytes that
// arrived, and has the room the test gives it.
class CountingOutputs : public LineReceiver {
public:
    struct Account : OutputAccount {
        size_t roomLeft = kNoBound;
        std::uint64_t handed = 0;
        std::uint64_t arrivedBytes = 0;
        size_t room(const std::string&) const override { return roomLeft; }
        std::uint64_t mark(std::uint64_t) override { return handed; }
        bool arrived(std::uint64_t mark) const override { return arrivedBytes >= mark; }
    };
    OutputSet on;
    std::vector<std::pair<std::string, OutputSet>> lines; // each line and the outputs it went to
    std::function<void()> inCall;                         // runs inside a line's call
    OutputSet early = OutputSet::all();
    bool refuse = false;
    std::uint64_t calls = 0;

    Account& account(Output output) { return m_accounts[static_cast<size_t>(indexOf(output))]; }
    void arriveAll(Output output) { account(output).arrivedBytes = account(output).handed; }

    void GEST_RX_DATA(std::string&, const std::string&) override {}
    void GEST_RX_DATA(Line&, const std::string&) override {}
    void handOnCounted(std::string& line, const std::string& idFrom, LineHanding& handing) override {
        EXPECT_EQ(idFrom, "FIL");
        handing.call = ++calls;
        if (refuse) {
            handing.refused = true;
            return;
        }
        const OutputSet to = on & handing.outputs;
        lines.emplace_back(line, to);
        // The outputs in `early` are handed the line before the hook runs, the others after it.
        const auto hand = [&](bool first) {
            for (const Output output : kOutputs) {
                if (!to.has(output) || early.has(output) != first)
                    continue;
                const auto at = static_cast<size_t>(indexOf(output));
                Account& a = account(output);
                handing.before[at] = a.handed;
                a.handed += line.size();
                handing.after[at] = a.handed;
                handing.handed.add(output);
            }
        };
        hand(true);
        if (inCall)
            inCall();
        hand(false);
    }
    OutputSet outputsFor(const std::string&) const override { return on; }
    OutputAccount* outputAccount(Output output) const override {
        return const_cast<Account*>(&m_accounts[static_cast<size_t>(indexOf(output))]);
    }

private:
    std::array<Account, kOutputCount> m_accounts;
};

OutputSet outputs(std::initializer_list<Output> list) {
    OutputSet set;
    for (const Output output : list)
        set.add(output);
    return set;
}

class FileHandOnTest : public ::testing::Test {
protected:
    FileHandOnTest() {
        clock.setStep(0.001);
        receiver.on = outputs({Output::Serial, Output::Keyboard});
    }
    ~FileHandOnTest() override {
        if (fd >= 0)
            ::close(fd);
    }
    // The file's text; `fd` reads it.
    void file(const std::string& text) {
        drive.write("IN.TXT", text);
        fd = ::open(QFile::encodeName(drive.root() + QStringLiteral("/IN.TXT")).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        size = static_cast<off_t>(text.size());
    }
    FileHandOn::Range range(off_t from = 0) {
        FileHandOn::Range r;
        r.fd = fd;
        r.from = from;
        r.end = size;
        r.skipEmpty = true;
        return r;
    }
    std::vector<std::string> handed() const {
        std::vector<std::string> out;
        for (const auto& [line, to] : receiver.lines)
            out.push_back(line);
        return out;
    }

    TempDrive drive;
    FakeClock clock;
    CountingOutputs receiver;
    int fd = -1;
    off_t size = 0;
};

// Two outputs at different paces: each keeps its own place, the end of the lines that all arrived
// there; the hand-on is done only once every line arrived everywhere.
TEST_F(FileHandOnTest, EachOutputKeepsItsOwnPlace) {
    file("AA\nBBB\nC\n");
    FileHandOn lines(&receiver, clock, range());
    EXPECT_EQ(lines.step({}), FileHandOn::State::Arrival);
    EXPECT_EQ(handed(), (std::vector<std::string>{"AA", "BBB", "C"}));
    EXPECT_EQ(lines.read(), 9);
    FilePlaces none = FilePlaces::all(9); // the outputs that are off have every line
    none[Output::Serial] = 0;
    none[Output::Keyboard] = 0;
    EXPECT_EQ(lines.places(), none);

    receiver.account(Output::Serial).arrivedBytes = 5; // AA and BBB on the device
    receiver.arriveAll(Output::Keyboard);
    FilePlaces expected = FilePlaces::all(9);
    expected[Output::Serial] = 7;
    EXPECT_EQ(lines.places(), expected);
    EXPECT_EQ(lines.step({}), FileHandOn::State::Arrival);
    EXPECT_EQ(lines.waitingFor(), Output::Serial);
    receiver.arriveAll(Output::Serial);
    EXPECT_EQ(lines.step({}), FileHandOn::State::Done);
    EXPECT_EQ(lines.places(), FilePlaces::all(9));
}

// A line goes on only while the outputs it goes to take it (and as much again, up to 4 KiB for a
// long line); the hand-on says which output it waits for and goes on once there is room.
TEST_F(FileHandOnTest, ALineGoesOnlyWhileItsOutputsHaveRoom) {
    const std::string longLine(10000, 'x');
    file("12345\n67890\n" + longLine + "\n");
    receiver.account(Output::Keyboard).roomLeft = 9;
    FileHandOn lines(&receiver, clock, range());
    EXPECT_EQ(lines.step({}), FileHandOn::State::Room);
    EXPECT_EQ(lines.waitingFor(), Output::Keyboard);
    EXPECT_TRUE(receiver.lines.empty()) << "5 bytes and 5 more do not fit in 9";
    receiver.account(Output::Keyboard).roomLeft = 10;
    receiver.account(Output::Serial).roomLeft = 4095;
    EXPECT_EQ(lines.step({}), FileHandOn::State::Room);
    EXPECT_EQ(handed(), (std::vector<std::string>{"12345", "67890"}));
    EXPECT_EQ(lines.waitingFor(), Output::Keyboard);
    receiver.account(Output::Keyboard).roomLeft = OutputAccount::kNoBound;
    EXPECT_EQ(lines.step({}), FileHandOn::State::Room);
    EXPECT_EQ(lines.waitingFor(), Output::Serial) << "the long line waits for 4 KiB of room";
    receiver.account(Output::Serial).roomLeft = 4096;
    EXPECT_EQ(lines.step({}), FileHandOn::State::Arrival);
    EXPECT_TRUE(receiver.lines.back().first == longLine);
}

// Places recorded before (a stop, a crash): a line every output has is passed over, and so is
// one whose outputs that lack it are off now; one some outputs have goes only to the others; the
// rest goes to all. Each output's place starts where the record put it.
TEST_F(FileHandOnTest, LinesSomeOutputsHaveGoOnlyToTheOthers) {
    file("L1\nL2\nL3\nL4\n");
    FileHandOn::Range r = range(3);
    r.ahead = FilePlaces::all(3);
    r.ahead[Output::Keyboard] = 9; // typed up to L3
    r.ahead[Output::Serial] = 6;   // on the device up to L2
    FileHandOn lines(&receiver, clock, std::move(r));
    EXPECT_EQ(lines.places()[Output::Keyboard], 9);
    EXPECT_EQ(lines.step({}), FileHandOn::State::Arrival);
    ASSERT_EQ(receiver.lines.size(), 2u) << "L2: the outputs that lack it are off";
    EXPECT_EQ(receiver.lines[0], std::make_pair(std::string("L3"), outputs({Output::Serial})));
    EXPECT_EQ(receiver.lines[1], std::make_pair(std::string("L4"), outputs({Output::Serial, Output::Keyboard})));
    receiver.arriveAll(Output::Serial);
    receiver.arriveAll(Output::Keyboard);
    EXPECT_EQ(lines.step({}), FileHandOn::State::Done);
    EXPECT_EQ(lines.places(), FilePlaces::all(12));
}

// Incremental lines: each whole line with its CR, a part of a longer line without; the pace
// holds the line after a whole one; empty lines go on too. Read-and-delete passes over empty
// lines.
TEST_F(FileHandOnTest, LineEndsPaceAndEmptyLines) {
    file("A\n\n" + std::string(10, 'x') + "\n");
    FileHandOn::Range r = range();
    r.skipEmpty = false;
    r.lineEnd = "\r";
    r.pace = 0.1;
    r.limit = 6;
    FileHandOn lines(&receiver, clock, std::move(r));
    EXPECT_EQ(lines.step({}), FileHandOn::State::Pace);
    EXPECT_GT(lines.paceLeft(), 0.09);
    EXPECT_EQ(handed(), std::vector<std::string>{"A\r"});
    while (lines.step({}) == FileHandOn::State::Pace) {
    }
    EXPECT_EQ(handed(), (std::vector<std::string>{"A\r", "\r", "xxxxxx", "xxxx\r"}));

    CountingOutputs other;
    other.on = receiver.on;
    FileHandOn deleting(&other, clock, range());
    deleting.step({});
    EXPECT_EQ(other.lines.size(), 2u) << "the empty line goes nowhere";
}

// Asked to end, nothing more goes on; a line the pipeline refuses (it ends) went nowhere and is
// not counted as read.
TEST_F(FileHandOnTest, AnEndStopsTheLinesAndARefusedLineIsNotRead) {
    file("1\n2\n3\n");
    bool ending = false;
    receiver.inCall = [&] { ending = receiver.lines.size() == 2; };
    FileHandOn lines(&receiver, clock, range());
    EXPECT_EQ(lines.step([&] { return ending; }), FileHandOn::State::Stopped);
    EXPECT_EQ(lines.read(), 4);
    receiver.refuse = true;
    ending = false;
    EXPECT_EQ(lines.step([&] { return ending; }), FileHandOn::State::Stopped);
    EXPECT_EQ(lines.read(), 4);
}

// At the end, after the outputs' finish: the line the serial device took part of counts as
// arrived there (its rest goes first at the next start), and what the TCP peers had not taken is
// dropped for them (counted, never given again); the keyboard keeps its place.
TEST_F(FileHandOnTest, TheEndDropsForThePeersAndCountsATornLine) {
    receiver.on = outputs({Output::Serial, Output::Tcp, Output::Keyboard});
    file("AAAA\nBBBB\nCCCC\n");
    FileHandOn lines(&receiver, clock, range());
    lines.step({});
    receiver.account(Output::Serial).arrivedBytes = 6; // AAAA and 2 bytes of BBBB
    receiver.account(Output::Tcp).arrivedBytes = 4;
    EXPECT_TRUE(lines.serialTookPartOfALine());
    EXPECT_EQ(lines.places()[Output::Serial], 10);
    EXPECT_FALSE(lines.serialTookPartOfALine()) << "CCCC: nothing of it was taken";
    EXPECT_EQ(lines.dropUnarrived(Output::Tcp), 2u);
    EXPECT_EQ(lines.places()[Output::Tcp], 15);
    EXPECT_EQ(lines.places()[Output::Keyboard], 0);
}

// A torn line whose rest could not be kept is not counted as arrived: the device's place stays
// before it, so the line goes again whole.
TEST_F(FileHandOnTest, ATornLineWhoseRestIsNotKeptStaysUnarrived) {
    receiver.on = outputs({Output::Serial});
    file("AAAA\nBBBB\nCCCC\n");
    FileHandOn lines(&receiver, clock, range());
    lines.step({});
    receiver.account(Output::Serial).arrivedBytes = 6; // AAAA and 2 bytes of BBBB
    EXPECT_TRUE(lines.serialTookPartOfALine(false));
    EXPECT_EQ(lines.places()[Output::Serial], 5);
    EXPECT_TRUE(lines.serialTookPartOfALine()) << "still the torn one";
    EXPECT_EQ(lines.places()[Output::Serial], 10);
}

// The end may come inside a line's call (a yield of the pipeline): that line has not arrived at an
// output the router has not handed it to yet, and it stays the hand-on's until its call returns.
TEST_F(FileHandOnTest, ALineStillInItsCallHasNotArrivedWhereItWasNotHandedYet) {
    file("1\n2\n");
    receiver.early = outputs({Output::Serial});
    std::unique_ptr<FileHandOn> lines;
    FilePlaces inside;
    off_t readInside = 0;
    receiver.inCall = [&] {
        if (receiver.lines.size() != 2)
            return;
        // Inside the second line's call, handed to the serial output only so far.
        receiver.arriveAll(Output::Serial);
        receiver.account(Output::Keyboard).arrivedBytes = 1000;
        inside = lines->places();
        readInside = lines->read();
    };
    lines = std::make_unique<FileHandOn>(&receiver, clock, range());
    EXPECT_EQ(lines->step({}), FileHandOn::State::Done);
    EXPECT_EQ(inside[Output::Serial], 4);
    EXPECT_EQ(inside[Output::Keyboard], 2);
    EXPECT_EQ(inside[Output::Tcp], 4) << "an output that is off holds nothing back";
    EXPECT_EQ(readInside, 4) << "the line in its call was read";
    EXPECT_EQ(lines->places(), FilePlaces::all(4));
}

// The record's two forms read back as written; the form written before places were kept per
// output is read as every output at its place; a record with a place outside what it names is
// refused.
TEST(FileRecordTest, FormsReadBackAndTheOlderFormMeansEveryOutputAtItsPlace) {
    FileRecord record;
    record.read = 700;
    record.digest = QByteArray(32, '\x5a');
    record.places = FilePlaces::all(500);
    record.places[Output::Keyboard] = 700;
    record.clean = false;
    record.file = {2049, 123456, -1, 1700000000123456789LL};
    record.folder = QStringLiteral("/tmp/a folder/");
    const std::optional<FileRecord> back = FileRecord::fromDeleteRecord(record.deleteRecordText());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->read, 700);
    EXPECT_EQ(back->places, record.places);
    EXPECT_EQ(back->file, record.file);
    EXPECT_EQ(back->folder, record.folder);
    EXPECT_FALSE(back->clean);
    EXPECT_EQ(back->digest, record.digest);

    record.from = 300;
    const std::optional<FileRecord> position = FileRecord::fromPosition(record.positionText());
    ASSERT_TRUE(position);
    EXPECT_EQ(position->from, 300);
    EXPECT_EQ(position->read, 700);
    EXPECT_EQ(position->places, record.places);
    EXPECT_FALSE(FileRecord::fromDeleteRecord(record.positionText()));
    EXPECT_FALSE(FileRecord::fromPosition(record.deleteRecordText()));

    const QByteArray older =
        "2049 123456 900 -1 17 " + QByteArray(32, '\x11').toHex() + " " + QByteArrayLiteral("/w/").toHex() + "\n";
    const std::optional<FileRecord> old = FileRecord::fromDeleteRecord(older);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->places, FilePlaces::all(900));
    EXPECT_TRUE(old->clean);

    record.places[Output::Tcp] = 701; // beyond what was read
    EXPECT_FALSE(FileRecord::fromDeleteRecord(record.deleteRecordText()));
    EXPECT_FALSE(FileRecord::fromPosition(record.positionText()));
}

// The digest of a growing range reads each byte once and equals the digest of the whole range;
// a range the file does not hold has none.
TEST(FileRecordTest, TheDigestFollowsAGrowingRange) {
    TempDrive drive;
    drive.write("D.TXT", "0123456789abcdef");
    const int fd = ::open(QFile::encodeName(drive.root() + QStringLiteral("/D.TXT")).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    FileRecord::Digest digest(fd, 2);
    digest.to(5);
    EXPECT_EQ(digest.to(12), QCryptographicHash::hash("23456789ab", QCryptographicHash::Sha256));
    EXPECT_TRUE(digest.to(40).isEmpty());
    ::close(fd);
}

// A record is written by the one atomic writer, through a fresh file renamed over it: a link
// planted at its name is replaced, never written through.
TEST(FileRecordTest, ARecordIsNeverWrittenThroughALink) {
    TempDrive drive;
    drive.write("ELSEWHERE.TXT", "keep");
    const QString elsewhere = drive.root() + QStringLiteral("/ELSEWHERE.TXT");
    const QString record = drive.root() + QStringLiteral("/FILE_POS.TMP");
    ASSERT_TRUE(QFile::link(elsewhere, record));
    EXPECT_TRUE(writeFileAtomically(record, "text\n"));
    EXPECT_EQ(drive.read(QStringLiteral("ELSEWHERE.TXT")), "keep");
    EXPECT_EQ(FileRecord::readText(record), "text\n");
    EXPECT_FALSE(QFileInfo(record).isSymLink());
}

// The broken piece the serial device holds goes with the record, in both forms, with the kept
// rest's token and the torn line's end; the forms written before them are still read (as no
// broken piece, or as one whose rest was not kept).
TEST(FileRecordTest, TheBrokenPieceIsKeptAndOlderFormsStillRead) {
    FileRecord record;
    record.read = 40;
    record.digest = QByteArray(32, 'd');
    record.places = FilePlaces::all(20);
    record.file = {1, 2, 3, 4};
    record.folder = QStringLiteral("/watched/");
    record.broken = true;
    record.brokenDevice = "/dev/ttyUSB0";
    record.separator = "|";
    record.tailToken = "9f3c";
    record.tornEnd = 31;
    const std::optional<FileRecord> deleted = FileRecord::fromDeleteRecord(record.deleteRecordText());
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(deleted->broken);
    EXPECT_EQ(deleted->brokenDevice, "/dev/ttyUSB0");
    EXPECT_EQ(deleted->separator, "|");
    EXPECT_EQ(deleted->tailToken, "9f3c");
    EXPECT_EQ(deleted->tornEnd, 31);
    // A torn line's end outside what was read is no record.
    record.tornEnd = 41;
    EXPECT_FALSE(FileRecord::fromDeleteRecord(record.deleteRecordText()));
    record.tornEnd = 31;
    record.separator.clear();
    const std::optional<FileRecord> position = FileRecord::fromPosition(record.positionText());
    ASSERT_TRUE(position);
    EXPECT_TRUE(position->broken);
    EXPECT_TRUE(position->separator.isEmpty());
    EXPECT_EQ(position->places, record.places);

    // The forms before: version 3, without the kept rest's two fields; version 2, without the
    // broken piece's three either.
    QByteArray older = record.deleteRecordText().trimmed();
    for (int i = 0; i < 2; ++i)
        older.truncate(older.lastIndexOf(' '));
    older[0] = '3';
    const std::optional<FileRecord> third = FileRecord::fromDeleteRecord(older + '\n');
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->broken);
    EXPECT_TRUE(third->tailToken.isEmpty());
    for (int i = 0; i < 3; ++i)
        older.truncate(older.lastIndexOf(' '));
    older[0] = '2';
    const std::optional<FileRecord> read = FileRecord::fromDeleteRecord(older + '\n');
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->broken);
    EXPECT_EQ(read->places, record.places);
    EXPECT_FALSE(FileRecord::fromDeleteRecord("3 garbage\n"));
    EXPECT_FALSE(FileRecord::fromDeleteRecord("4 garbage\n"));
}

} // namespace
