// Long lines and large files in the file channel: a line goes on whole up to 1 MiB in either read
// mode (never two such lines waiting in an output at once), a longer one in parts of 1 MiB, told
// once in the debugger list and the file section's tooltip.
#include "tests/channels/FileChannelTestSupport.h"

using namespace corvane;
using namespace corvane::test;
using namespace corvane::test::filechannel;

namespace {

// How many entries of the debugger list hold the text.
int debugHolds(MainControls& main, const std::string& text) {
    const Control& list = main.get("LST_DEBUG");
    int n = 0;
    for (int i = 0; i < list.listCount(); ++i)
        n += list.item(i).find(text) != std::string::npos;
    return n;
}

} // namespace

// Rows: three lines of 150,000 bytes (whole, nothing told); a line of 1.5 MiB between two short
// ones (in two parts, 1 MiB and the rest, told once). Each in both read modes, to a slow output
// that holds at most 200 KiB: a line longer than what an output's headroom takes goes only once
// the lines before it have arrived.
TEST_F(FileChannelTest, ALineGoesOnWholeUpToOneMebibyteAndALongerOneIsTold) {
    struct Case {
        const char* name;
        std::vector<size_t> lengths;
        int told;
    } cases[] = {
        {"three lines of 150,000 bytes", {150000, 150000, 150000}, 0},
        {"a line of 1.5 MiB", {10, 1536 * 1024, 10}, 1},
    };
    SlowOutputs slow;
    channel.setReceiver(&slow);
    YieldHook hook([&] { slow.yielded(); });
    path("C:\\LONG.TXT");
    for (const Case& c : cases) {
        for (const bool erase : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (erase ? ", read and delete" : ", incremental"));
            main.setValue("SW_FILE_READ_ERASE", erase ? 1 : 0);
            QFile::remove(file("FILE_LST.TMP"));
            std::string text;
            for (size_t i = 0; i < c.lengths.size(); ++i)
                text += std::string(c.lengths[i], static_cast<char>('a' + i)) + "\r\n";
            drive.write(QStringLiteral("LONG.TXT"), text);
            const std::string told = "a line of ";
            const int toldBefore = debugHolds(main, told);
            slow.device.clear();
            slow.most = 0;
            runPoll(channel);
            ASSERT_TRUE(waitUntil([&] { return slow.unsent.empty(); }, 30000));
            // The incremental mode ends each line with a CR (its last part), within the bound.
            const size_t limit = FileChannel::kMaxLine - (erase ? 0 : 1);
            std::vector<size_t> parts;
            for (const size_t length : c.lengths)
                for (size_t at = 0; at < length; at += limit)
                    parts.push_back(std::min(limit, length - at) + (!erase && at + limit >= length ? 1 : 0));
            std::vector<size_t> got;
            for (const std::string& part : slow.device)
                got.push_back(part.size());
            EXPECT_EQ(got, parts);
            EXPECT_EQ(debugHolds(main, told) - toldBefore, c.told);
            const std::string tip = main.get("AFF_FILE_STATUS").shownToolTip();
            EXPECT_EQ(tip.find("is longer than") != std::string::npos, c.told > 0) << tip;
            EXPECT_LE(slow.most, *std::max_element(parts.begin(), parts.end()))
                << "two long lines waited in the output at once";
            if (erase) {
                EXPECT_FALSE(exists("LONG.TXT"));
            }
            QFile::remove(file("LONG.TXT"));
        }
    }
}
