#pragma once
// The check of the hook structs the program fills when it wires its parts together. A hook
// struct's entry left empty makes the part that holds it skip a step without a word; the check
// names every entry left empty, unless it is listed as known to be empty, with the reason: at
// every start, once, on the error output and in the debugger list. Each
// struct is listed whole: a listing that leaves out one of the struct's members does not
// compile, so an entry added to a struct is checked from the start.
#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

namespace hookcheck {

// Stands for any member's initialiser: the number of members of an aggregate is the largest
// number of these it can be initialised with (each initialises one member, so no brace is
// elided).
struct AnyMember {
    template <class T> operator T&() const;
};

template <class S, std::size_t... I> constexpr bool initialisableWith(std::index_sequence<I...>) {
    return requires {
        S{(static_cast<void>(I), AnyMember{})...};
    };
}

template <class S, std::size_t N = 48> constexpr std::size_t memberCount() {
    if constexpr (N == 0)
        return 0;
    else if constexpr (initialisableWith<S>(std::make_index_sequence<N>{}))
        return N;
    else
        return memberCount<S, N - 1>();
}

// A hook: a function (empty when it holds none) or a service pointer (empty when null).
template <class S, class M> struct Hook {
    static constexpr std::size_t members = 1;
    const char* name;
    M S::*member;
    bool emptyIn(const S& hooks) const {
        if constexpr (std::is_pointer_v<M>)
            return hooks.*member == nullptr;
        else
            return !(hooks.*member);
    }
};

// Members that are no hooks: a nested struct checked on its own, a value.
template <class S, std::size_t N> struct NotHooks { static constexpr std::size_t members = N; };

} // namespace hookcheck

class HookCheck {
public:
    // An entry known to stay empty: "Struct.entry", and why.
    struct KnownEmpty {
        const char* hook;
        const char* reason;
    };

    explicit HookCheck(std::vector<KnownEmpty> knownEmpty);

    template <class S, class M> static constexpr hookcheck::Hook<S, M> hook(const char* name, M S::*member) {
        return {name, member};
    }
    // n members of S that are no hooks (references bound at construction, nested structs checked
    // on their own, plain values).
    template <class S, std::size_t N> static constexpr hookcheck::NotHooks<S, N> notHooks() { return {}; }

    // Looks at the hooks of one struct; the listing names every member of S.
    template <class S, class... E> void check(const char* structName, const S& hooks, const E&... entries) {
        static_assert((E::members + ... + 0) == hookcheck::memberCount<S>(),
                      "the listing of a hook struct names each of its members");
        (look(structName, hooks, entries), ...);
    }

    // What the check found: each entry left empty that is not listed as known to be empty, each
    // entry listed so that is filled, and each listed entry no struct looked at holds.
    std::vector<std::string> findings() const;
    // The findings as told on the error output.
    std::string report() const;
    // Whether the check ends the program (CORVANE_CHECK_HOOKS=1, as the tests set it).
    static bool enforced();
    // Where tell() writes each finding besides the error output (the debugger list).
    void setDebugger(std::function<void(const std::string& finding)> debugger) { m_debugger = std::move(debugger); }
    // Tells each finding not told before: its line of the report on the error output, and
    // "hook <finding>" to the debugger (a check run again tells only what it found anew).
    void tell();
    // Tells what was found (tell()); with the check enforced and something found, then aborts.
    void enforce();

private:
    template <class S, class M> void look(const char* structName, const S& hooks, const hookcheck::Hook<S, M>& e) {
        seen(std::string(structName) + "." + e.name, e.emptyIn(hooks));
    }
    template <class S, std::size_t N> void look(const char*, const S&, const hookcheck::NotHooks<S, N>&) {}
    void seen(const std::string& hook, bool empty);

    std::vector<KnownEmpty> m_knownEmpty;
    std::vector<std::string> m_seen;
    std::vector<std::string> m_empty;
    std::vector<std::string> m_listedButFilled;
    std::vector<std::string> m_told;
    std::function<void(const std::string&)> m_debugger;
};

} // namespace corvane
