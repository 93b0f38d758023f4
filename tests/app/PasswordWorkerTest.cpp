// Every password derivation runs on the password worker: for each place that asks one, with
// stored hashes at the rounds a new hash takes and at the most a stored one may hold, the window
// thread derives nothing and its timers keep going; the worker's queue keeps only the newest check
// of an asker.
#include "app/LockWords.h"
#include "tests/app/ConfigLockFixture.h"
#include "tools/LogDecoder.h"

#include <QPushButton>

#include <future>
#include <map>
#include <tuple>

namespace corvane {
namespace {

// A hash of the word at the given rounds, as a file would hold it, its salt told by `salt` (what
// the program learns of one hash it keeps: each place is given hashes it has not seen).
const std::string& storedHash(const std::string& word, int rounds, char salt = 'A') {
    static std::map<std::tuple<std::string, int, char>, std::string> made;
    std::string& hash = made[{word, rounds, salt}];
    if (hash.empty()) {
        const QByteArray saltBytes(16, salt);
        const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha256, QByteArray::fromStdString(word), saltBytes, rounds, 32);
        hash = "$pbkdf2-sha256$" + std::to_string(rounds) + "$" + saltBytes.toBase64().toStdString() + "$" +
               key.toBase64().toStdString();
    }
    return hash;
}

// A timer of the window thread that beats every 50 ms while a step runs: its longest gap tells how
// long the window stood still.
class Beat {
public:
    Beat() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_since.restart()); });
        m_since.start();
        m_timer.start(50);
    }
    qint64 longestGap() const { return std::max(m_longest, m_since.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

class RecordingMaintenanceForTest : public ConfigMaintenance {
public:
    int restored = 0;
    void B_SAVE_DEBUG_Click() override {}
    void restoreDebugDump(const std::string&) override { ++restored; }
};

class PasswordWorkerTest : public ConfigLockTest {
protected:
    // Runs a step that asks a check of stored hashes and waits until the worker has answered it:
    // no derivation on the window thread, at least one on the worker.
    template <class Step> void offTheWindowThread(const char* place, int rounds, Step step) {
        settle();
        const std::uint64_t here = passwordDerivationsOnThisThread();
        const std::uint64_t all = passwordDerivations();
        const Beat beat;
        step();
        settle();
        EXPECT_EQ(passwordDerivationsOnThisThread(), here) << "a derivation ran on the window thread";
        EXPECT_GT(passwordDerivations(), all) << "nothing was checked";
        std::printf("%s at %d rounds: %llu derivations on the window thread, longest gap of its 50 ms timer %lld ms\n",
                    place, rounds, static_cast<unsigned long long>(passwordDerivationsOnThisThread() - here),
                    static_cast<long long>(beat.longestGap()));
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& call : dialogs.calls())
            if (call.kind == "msg")
                texts.push_back(call.text);
        return texts;
    }
};

class EveryPlace : public PasswordWorkerTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryPlace, DerivesNothingOnTheWindowThread) {
    const int rounds = GetParam();
    const std::string shop = storedHash("SHOP", rounds);
    const std::string bye = storedHash("BYE", rounds);
    const std::string boss = storedHash("BOSS", rounds);
    // Each place from a fresh lock with the configuration, exit and master words stored as hashes.
    auto fresh = [&] {
        dialogs = ScriptedDialogs();
        events.clear();
        lock(boss);
        controls.setText("INP_PASS_CH", shop);
        controls.setText("INP_PASS_CH_END", bye);
        settle();
    };

    // (The test's own hashes are made before each step: they stall the window thread.)
    const std::string loaded = storedHash(ConfigLock::DefaultPassword, rounds, 'L');
    const std::string hintPassword = storedHash(ConfigLock::DefaultPassword, rounds, 'H');
    const std::string hintExit = storedHash("BYE", rounds, 'H');

    fresh();
    offTheWindowThread("the hashing of a stored word at load", rounds, [&] {
        controls.setText("INP_PASS_CH", loaded);
        controls.setText("INP_PASS_CH_END", "leave"); // an older file's plain word
    });
    EXPECT_TRUE(configPasswordIsDefault(controls));
    EXPECT_TRUE(isPasswordHash(controls.text("INP_PASS_CH_END")));

    fresh();
    offTheWindowThread("the hint's check", rounds, [&] {
        MainControls band;
        band.setText("INP_PASS_CH", hintPassword);
        band.setText("INP_PASS_CH_END", hintExit);
        auto alive = std::make_shared<bool>(true);
        bool told = false;
        EXPECT_TRUE(learnDefaultWords(band, alive, [&] { told = true; }));
        settle();
        EXPECT_TRUE(told);
        EXPECT_TRUE(passwordHint(band).showsPassword);
        EXPECT_FALSE(defaultExitWordShown(band));
    });

    fresh();
    offTheWindowThread("the lock's pause check", rounds, [&] {
        controls.setText("INP_PASS", "guess");
        m_lock->typingPaused();
        ASSERT_TRUE(test::waitUntil([&] { return !m_lock->checkPending(); }, 120000));
        EXPECT_FALSE(unlocked());
        controls.setText("INP_PASS", "");
        enter("shop");
        EXPECT_TRUE(unlocked());
    });

    fresh();
    offTheWindowThread("the package word's question", rounds, [&] {
        dialogs.setNextText("guess");
        enter("GRAMBLE");
    });
    EXPECT_EQ(messages(), std::vector<std::string>{"Wrong password: no configuration package is loaded."});

    fresh();
    RecordingMaintenanceForTest restore;
    offTheWindowThread("the log decoder's restore", rounds, [&] {
        F_LOG_DECODER::Lock decoderLock{[] { return false; },
                                        [this](const std::string& typed, std::function<void(bool)> done) {
                                            m_lock->checkConfigPassword(typed, "log decoder", std::move(done));
                                        }};
        F_LOG_DECODER decoder(dialogs, &restore, decoderLock);
        dialogs.setNextText("guess");
        decoder.B_RESTORE_CFG_Click();
        ASSERT_TRUE(test::waitUntil([&] { return !decoder.checking(); }, 120000));
        dialogs.setNextText("shop");
        decoder.B_RESTORE_CFG_Click();
        ASSERT_TRUE(test::waitUntil([&] { return !decoder.checking(); }, 120000));
    });
    EXPECT_EQ(messages(), std::vector<std::string>{F_LOG_DECODER::kWrongPassword});
    EXPECT_EQ(restore.restored, 1);

    fresh();
    enter("boss");
    ASSERT_TRUE(unlocked());
    offTheWindowThread("the password editor", rounds, [&] {
        dialogs.setNextText("");      // the configuration password stays
        dialogs.setNextText("leave"); // a new exit word, checked against the password in force
        dialogs.setNextText("shop");  // which the master word does not tell: asked for
        editPasswords();
    });
    EXPECT_TRUE(verifyPassword("LEAVE", controls.text("INP_PASS_CH_END")));
}

INSTANTIATE_TEST_SUITE_P(Rounds, EveryPlace, ::testing::Values(200000, 1000000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "_rounds";
                         });

// Six pauses in a row while the worker is busy with another asker's job: the checks of the texts
// no longer in the box are replaced by the newest before they begin, so the derivations are those
// of the last text alone, and it is told by its own answer.
TEST_F(PasswordWorkerTest, OnlyTheLastOfSixPausesIsChecked) {
    lock();
    controls.setText("INP_PASS_CH", storedHash("SHOP", 1000000));
    settle();
    // What one check of a text asks of the worker (nothing else is known of the stored hash).
    const size_t perText =
        LockWords::of(controls, ConfigLock::DefaultMasterWord).questions("guess6", true, nullptr).hashes.size();
    ASSERT_EQ(perText, 1u);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto alive = std::make_shared<bool>(true);
    bool holdingDone = false;
    runOffThread(
        "test", alive, [released] { released.wait(); }, [&] { holdingDone = true; });
    const std::uint64_t before = passwordDerivations();
    for (int i = 1; i <= 6; ++i) {
        controls.setText("INP_PASS", "guess" + std::to_string(i));
        m_lock->typingPaused();
    }
    EXPECT_EQ(PasswordWorker::shared().waiting(), 1u) << "one check waits: the last text's";
    release.set_value();
    ASSERT_TRUE(test::waitUntil([&] { return !m_lock->checkPending(); }, 120000));
    settle();
    EXPECT_TRUE(holdingDone);
    EXPECT_EQ(passwordDerivations() - before, perText);
    EXPECT_FALSE(unlocked());
}

} // namespace
} // namespace corvane
