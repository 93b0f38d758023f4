// The check of the hook structs: an entry left empty is named, one listed as known to be empty is not,
// and the listing of a struct names every member (counted at compile time).
#include "app/HookCheck.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvane {
namespace {

class Service {};

struct ShapeHooks {
    std::function<void()> start;
    std::function<int(int)> count;
    Service* service = nullptr;
    std::string text; // a value, no hook
};

struct Inner {
    std::function<void()> run;
};

// References, a nested struct and a defaulted function: each is one member.
struct Mixed {
    int& bound;
    const Service& service;
    Inner inner;
    std::function<void(int)> later = {};
};

static_assert(hookcheck::memberCount<ShapeHooks>() == 4);
static_assert(hookcheck::memberCount<Inner>() == 1);
static_assert(hookcheck::memberCount<Mixed>() == 4);

void checkShape(HookCheck& check, const ShapeHooks& h) {
    using S = ShapeHooks;
    check.check("ShapeHooks", h, HookCheck::hook("start", &S::start), HookCheck::hook("count", &S::count),
                HookCheck::hook("service", &S::service), HookCheck::notHooks<S, 1>());
}

ShapeHooks filled(Service& service) {
    ShapeHooks h;
    h.start = [] {};
    h.count = [](int n) { return n; };
    h.service = &service;
    return h;
}

struct Case {
    const char* name;
    std::function<void(ShapeHooks&)> change;
    std::vector<HookCheck::KnownEmpty> known;
    std::vector<std::string> findings;
};

TEST(HookCheck, NamesEachHookLeftEmptyButThoseKnownToBe) {
    const std::vector<Case> cases = {
        {"every hook filled", [](ShapeHooks&) {}, {}, {}},
        {"a function left empty", [](ShapeHooks& h) { h.start = nullptr; }, {}, {"ShapeHooks.start: left empty"}},
        {"a function with arguments and a result left empty",
         [](ShapeHooks& h) { h.count = nullptr; },
         {},
         {"ShapeHooks.count: left empty"}},
        {"a service left null", [](ShapeHooks& h) { h.service = nullptr; }, {}, {"ShapeHooks.service: left empty"}},
        {"every hook left empty",
         [](ShapeHooks& h) { h = ShapeHooks{}; },
         {},
         {"ShapeHooks.start: left empty", "ShapeHooks.count: left empty", "ShapeHooks.service: left empty"}},
        {"known to be empty",
         [](ShapeHooks& h) { h.service = nullptr; },
         {{"ShapeHooks.service", "no service here"}},
         {}},
        {"one known to be empty, another not",
         [](ShapeHooks& h) { h = ShapeHooks{}; },
         {{"ShapeHooks.service", "no service here"}},
         {"ShapeHooks.start: left empty", "ShapeHooks.count: left empty"}},
        {"listed as empty but filled",
         [](ShapeHooks&) {},
         {{"ShapeHooks.start", "not wired"}},
         {"ShapeHooks.start: listed as empty, but filled"}},
        {"listed as empty under a name no struct holds",
         [](ShapeHooks&) {},
         {{"ShapeHooks.stop", "not wired"}},
         {"ShapeHooks.stop: listed as empty, but no struct checked holds it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Service service;
        ShapeHooks h = filled(service);
        c.change(h);
        HookCheck check(c.known);
        checkShape(check, h);
        EXPECT_EQ(check.findings(), c.findings);
    }
}

// Two structs with the same entry name are told apart by the struct's name.
TEST(HookCheck, NamesTheStructOfTheEntry) {
    Service service;
    HookCheck check({});
    checkShape(check, filled(service));
    Inner inner;
    check.check("Inner", inner, HookCheck::hook("run", &Inner::run));
    EXPECT_EQ(check.findings(), std::vector<std::string>{"Inner.run: left empty"});
    EXPECT_EQ(check.report(), "selvarin: hook Inner.run: left empty\n");
}

// A shop's start (the check not enforced) names each entry left empty once, on the error output
// and in the debugger list; an entry known to be empty is not named, and a check run again names
// only what it found anew.
TEST(HookCheck, EachEntryLeftEmptyIsToldOnceWithoutTheCheckEnforced) {
    const char* before = std::getenv("CORVANE_CHECK_HOOKS");
    const std::string kept = before ? before : "";
    unsetenv("CORVANE_CHECK_HOOKS");
    Service service;
    ShapeHooks h = filled(service);
    h.start = nullptr;
    h.service = nullptr;
    HookCheck check(std::vector<HookCheck::KnownEmpty>{{"ShapeHooks.service", "no service here"}});
    std::vector<std::string> debugger;
    check.setDebugger([&](const std::string& finding) { debugger.push_back(finding); });
    checkShape(check, h);
    testing::internal::CaptureStderr();
    check.enforce(); // the start: returns
    check.enforce();
    Inner inner;
    check.check("Inner", inner, HookCheck::hook("run", &Inner::run));
    check.enforce(); // a part wired later
    const std::string told = testing::internal::GetCapturedStderr();
    if (before)
        setenv("CORVANE_CHECK_HOOKS", kept.c_str(), 1);
    EXPECT_EQ(told, "selvarin: hook ShapeHooks.start: left empty\nselvarin: hook Inner.run: left empty\n");
    EXPECT_EQ(debugger, (std::vector<std::string>{"hook ShapeHooks.start: left empty", "hook Inner.run: left empty"}));
}

// With CORVANE_CHECK_HOOKS=1 (as the tests start the program) the start ends with the list on
// the error output; without it, nothing happens.
TEST(HookCheck, EndsTheProgramWithTheListWhenEnforced) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    HookCheck check({});
    checkShape(check, ShapeHooks{});
    EXPECT_DEATH(
        {
            setenv("CORVANE_CHECK_HOOKS", "1", 1);
            check.enforce();
        },
        "selvarin: hook ShapeHooks.start: left empty\n"
        "selvarin: hook ShapeHooks.count: left empty\n"
        "selvarin: hook ShapeHooks.service: left empty");

    const char* before = std::getenv("CORVANE_CHECK_HOOKS");
    const std::string kept = before ? before : "";
    unsetenv("CORVANE_CHECK_HOOKS");
    EXPECT_FALSE(HookCheck::enforced());
    check.enforce(); // returns
    setenv("CORVANE_CHECK_HOOKS", "0", 1);
    EXPECT_FALSE(HookCheck::enforced());
    check.enforce();
    if (before)
        setenv("CORVANE_CHECK_HOOKS", kept.c_str(), 1);
    else
        unsetenv("CORVANE_CHECK_HOOKS");

    HookCheck clean({});
    Service service;
    checkShape(clean, filled(service));
    EXPECT_EXIT(
        {
            setenv("CORVANE_CHECK_HOOKS", "1", 1);
            clean.enforce();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace corvane
