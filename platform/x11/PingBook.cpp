#include "platform/x11/PingBook.h"

#include <algorithm>
#include <utility>

namespace corvane {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

PingBook::PingBook(std::function<TimePoint()> now, std::function<long(Window)> sendPing)
    : m_now(std::move(now)), m_send(std::move(sendPing)) {}

long PingBook::ping(Window client) {
    // A client that never answers collects no more than a few pings: its oldest (since when it is
    // silent) and its newest (what an answer would prove) are the ones that count.
    std::vector<long> ofClient;
    for (const auto& [token, p] : m_pings)
        if (p.client == client)
            ofClient.push_back(token);
    if (ofClient.size() >= kPingsPerClient) {
        std::sort(ofClient.begin(), ofClient.end(),
                  [&](long a, long b) { return m_pings.at(a).sentAt < m_pings.at(b).sentAt; });
        m_pings.erase(ofClient[1]);
    }
    const TimePoint at = m_now();
    const long token = m_send(client);
    m_pings[token] = {client, at};
    return token;
}

void PingBook::pingAfter(Window client, TimePoint after) {
    for (const auto& [token, p] : m_pings)
        if (p.client == client && p.sentAt > after)
            return;
    ping(client);
}

bool PingBook::out(long token) const {
    return m_pings.count(token) > 0;
}

bool PingBook::answer(long token, Window client) {
    // Any answer shows the client runs again.
    m_gaveUp.erase(client);
    const auto it = m_pings.find(token);
    // Another process's ping may carry the same number: the client tells them apart.
    if (it == m_pings.end() || it->second.client != client)
        return false;
    const TimePoint sentAt = it->second.sentAt;
    TimePoint& known = m_caughtUp[client];
    known = std::max(known, sentAt);
    // X delivers a client's events in order: its earlier pings are answered too.
    std::erase_if(m_pings, [&](const auto& p) { return p.second.client == client && p.second.sentAt <= sentAt; });
    return true;
}

bool PingBook::hasRead(Window client, TimePoint use) const {
    const auto it = m_caughtUp.find(client);
    return it != m_caughtUp.end() && it->second > use;
}

std::optional<PingBook::TimePoint> PingBook::unansweredSince(Window client) const {
    std::optional<TimePoint> since;
    for (const auto& [token, p] : m_pings)
        if (p.client == client && (!since || p.sentAt < *since))
            since = p.sentAt;
    return since;
}

bool PingBook::silentFor(Window client, Clock::duration d) const {
    const std::optional<TimePoint> since = unansweredSince(client);
    return since && m_now() - *since >= d;
}

std::vector<PingBook::Window> PingBook::overdue(Clock::duration d) const {
    std::set<Window> clients;
    const TimePoint now = m_now();
    for (const auto& [token, p] : m_pings)
        if (now - p.sentAt >= d)
            clients.insert(p.client);
    return {clients.begin(), clients.end()};
}

void PingBook::gaveUpWaiting(Window client) {
    m_gaveUp.insert(client);
}

void PingBook::used(int cell, Window client, bool pingable) {
    m_claims[cell][client] = {m_now(), pingable};
}

bool PingBook::claimed(int cell) const {
    const auto it = m_claims.find(cell);
    return it != m_claims.end() && !it->second.empty();
}

void PingBook::clear(int cell) {
    m_claims.erase(cell);
}

PingBook::TimePoint PingBook::gapEnd(Window client, const Use& use) const {
    const TimePoint until = use.at + kReuseGap;
    const TimePoint now = m_now();
    if (now < until || now >= use.at + kClaimBound || !m_stopped || !m_stopped(client))
        return until;
    return now + kStoppedRetry;
}

std::vector<PingBook::Window> PingBook::unreadOn(int cell) const {
    std::vector<Window> unread;
    const auto found = m_claims.find(cell);
    if (found == m_claims.end())
        return unread;
    const TimePoint now = m_now();
    for (const auto& [client, use] : found->second)
        if (byGap(client, use) ? now < gapEnd(client, use) : !hasRead(client, use.at))
            unread.push_back(client);
    return unread;
}

std::vector<PingBook::Window> PingBook::unseenOn(int cell) const {
    std::vector<Window> unseen;
    const auto found = m_claims.find(cell);
    if (found == m_claims.end())
        return unseen;
    for (const auto& [client, use] : found->second)
        if (!use.pingable)
            unseen.push_back(client);
    return unseen;
}

PingBook::Holder PingBook::holder(int cell, Window forWindow) const {
    const auto found = m_claims.find(cell);
    if (found == m_claims.end())
        return Holder::Nobody;
    const TimePoint now = m_now();
    Holder strongest = Holder::Nobody;
    for (const auto& [client, use] : found->second) {
        Holder h = Holder::Nobody;
        if (byGap(client, use))
            h = now >= gapEnd(client, use) ? Holder::Nobody : Holder::Gap;
        else if (!hasRead(client, use.at))
            h = client == forWindow ? Holder::Own : Holder::Other;
        strongest = std::max(strongest, h);
    }
    return strongest;
}

std::optional<PingBook::Wait> PingBook::changeWaits(int cell, Window forWindow, bool takeOver) {
    const auto found = m_claims.find(cell);
    if (found == m_claims.end())
        return std::nullopt;
    auto& claims = found->second;
    const TimePoint now = m_now();
    std::vector<Window> silentOthers;
    std::optional<Wait> wait;
    for (auto it = claims.begin(); it != claims.end();) {
        const auto [client, use] = *it;
        if (byGap(client, use)) {
            const TimePoint until = gapEnd(client, use);
            if (now >= until) {
                if (!use.pingable && std::find(m_unseen.begin(), m_unseen.end(), client) == m_unseen.end())
                    m_unseen.push_back(client);
                it = claims.erase(it);
                continue;
            }
            if (!wait)
                wait = Wait{HeldFor::Gap, client, {}, until};
            ++it;
            continue;
        }
        if (hasRead(client, use.at)) {
            it = claims.erase(it);
            continue;
        }
        pingAfter(client, use.at);
        if (client != forWindow) {
            if (takeOver && silentFor(client, kClaimBound))
                silentOthers.push_back(client);
            else if (!wait || wait->why == HeldFor::Gap)
                wait = Wait{HeldFor::PinnedByOther, client, use.at, {}};
        } else if (!wait || wait->why != HeldFor::Answer) {
            // The window's own answer comes before anything else it waits for.
            wait = Wait{silentFor(client, kSilentAfter) ? HeldFor::SilentTarget : HeldFor::Answer, client, use.at, {}};
        }
        ++it;
    }
    if (wait)
        return wait;
    // Nothing else holds the cell: the claims of windows silent past the bound go now, told.
    for (Window client : silentOthers) {
        claims.erase(client);
        if (std::find(m_lost.begin(), m_lost.end(), client) == m_lost.end())
            m_lost.push_back(client);
    }
    if (claims.empty())
        m_claims.erase(found);
    return std::nullopt;
}

std::vector<PingBook::Window> PingBook::takeLost() {
    return std::exchange(m_lost, {});
}

std::vector<PingBook::Window> PingBook::takeUnseen() {
    return std::exchange(m_unseen, {});
}

bool PingBook::release(Window client) {
    bool had = false;
    for (auto it = m_claims.begin(); it != m_claims.end();) {
        had = it->second.erase(client) > 0 || had;
        it = it->second.empty() ? m_claims.erase(it) : std::next(it);
    }
    m_holds.erase(client);
    // What waited for its claims may go.
    std::erase_if(m_holds, [&](const auto& h) { return h.second.client == client && h.second.why != HeldFor::Gap; });
    return had;
}

void PingBook::forgetClient(Window client) {
    std::erase(m_unseen, client);
    for (auto it = m_claims.begin(); it != m_claims.end();) {
        it->second.erase(client);
        it = it->second.empty() ? m_claims.erase(it) : std::next(it);
    }
    std::erase_if(m_pings, [&](const auto& p) { return p.second.client == client; });
    m_caughtUp.erase(client);
    m_gaveUp.erase(client);
    m_holds.erase(client);
}

bool PingBook::gone(Window client) {
    const bool waitedFor = holdWaitsFor(client);
    forgetClient(client);
    // What waited for its answer may go: nothing of it remains to wait for.
    std::erase_if(m_holds, [&](const auto& h) { return h.second.client == client && h.second.why != HeldFor::Gap; });
    return waitedFor;
}

bool PingBook::knows(Window client) const {
    if (m_holds.count(client) || holdWaitsFor(client) || m_caughtUp.count(client))
        return true;
    if (std::any_of(m_pings.begin(), m_pings.end(), [&](const auto& p) { return p.second.client == client; }))
        return true;
    return std::any_of(m_claims.begin(), m_claims.end(), [&](const auto& c) { return c.second.count(client) > 0; });
}

void PingBook::hold(Window window, const Wait& w) {
    Wait held = w;
    held.since = m_now();
    m_holds[window] = held;
}

void PingBook::dropHold(Window window) {
    m_holds.erase(window);
}

bool PingBook::satisfied(const Wait& w) const {
    switch (w.why) {
    case HeldFor::Gap:
        return w.until - m_now() <= kShortGap;
    case HeldFor::Answer:
    case HeldFor::SilentTarget:
        return hasRead(w.client, w.after) || m_gaveUp.count(w.client) > 0;
    case HeldFor::PinnedByOther:
        return hasRead(w.client, w.after) || m_gaveUp.count(w.client) > 0 || silentFor(w.client, kClaimBound);
    }
    return true;
}

bool PingBook::mayGo(Window window) {
    const auto it = m_holds.find(window);
    if (it == m_holds.end())
        return true;
    if (!satisfied(it->second))
        return false;
    m_holds.erase(it);
    return true;
}

std::optional<HeldFor> PingBook::holdReason(Window window) const {
    const auto it = m_holds.find(window);
    if (it == m_holds.end())
        return std::nullopt;
    const Wait& w = it->second;
    if ((w.why == HeldFor::Answer || w.why == HeldFor::SilentTarget))
        return silentFor(w.client, kSilentAfter) ? HeldFor::SilentTarget : HeldFor::Answer;
    return w.why;
}

std::chrono::milliseconds PingBook::retryAfter(const Wait& w) const {
    // An answer wakes the waiter itself; the retry only catches what nothing tells (a window silent
    // past the bound).
    constexpr milliseconds kAnswerRetry{200};
    if (w.why != HeldFor::Gap)
        return kAnswerRetry;
    return std::max(milliseconds{1}, duration_cast<milliseconds>(w.until - m_now()));
}

bool PingBook::restAwaitsKeycodes(Clock::duration maxAge) const {
    const TimePoint now = m_now();
    return std::any_of(m_holds.begin(), m_holds.end(), [&](const auto& h) {
        return h.second.why == HeldFor::PinnedByOther && now - h.second.since <= maxAge;
    });
}

bool PingBook::holdWaitsFor(Window client) const {
    return std::any_of(m_holds.begin(), m_holds.end(),
                       [&](const auto& h) { return h.second.why != HeldFor::Gap && h.second.client == client; });
}

} // namespace corvane
