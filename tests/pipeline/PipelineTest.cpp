#include "tests/support/PipelineFixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

struct PipelineTest : PipelineFixture {};

TEST_F(PipelineTest, PassesAPlainLineToTheKeyboard) {
    EXPECT_EQ(run("123", "COM"), "123");
    ASSERT_EQ(keyboard.engine.size(), 1u);
    EXPECT_EQ(keyboard.engine[0], "123");
    EXPECT_EQ(debugEntries("RX SERIAL:"), std::vector<std::string>{"123"});
    EXPECT_EQ(debugEntries("TX KB:"), std::vector<std::string>{"123"});
}

} // namespace
