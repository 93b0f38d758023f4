#include "platform/x11/X11BorrowedKeymap.h"

#include "platform/WindowSystem.h"
#include "platform/x11/X11ServerGrab.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <unistd.h>

namespace corvane {

namespace {

using XkbMap = std::unique_ptr<XkbDescRec, void (*)(XkbDescPtr)>;

XkbMap readXkbMap(Display* d) {
    return XkbMap(XkbGetMap(d, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd),
                  [](XkbDescPtr x) { XkbFreeKeyboard(x, 0, True); });
}

bool usable(const XkbMap& xkb) {
    return xkb && xkb->map && xkb->map->key_sym_map && xkb->map->types;
}

X11BorrowedKeymap::KeyState keyState(XkbDescPtr xkb, int keycode) {
    const XkbSymMapRec& key = xkb->map->key_sym_map[keycode];
    X11BorrowedKeymap::KeyState s;
    std::copy(key.kt_index, key.kt_index + XkbNumKbdGroups, s.types);
    s.groupInfo = key.group_info;
    s.width = key.width;
    const KeySym* syms = XkbKeySymsPtr(xkb, keycode);
    s.syms.assign(syms, syms + XkbKeyNumSyms(xkb, keycode));
    return s;
}

// Gives the key what the state says (sized while the key still has its present width: the resize
// reads the present size from it). False when the server's map cannot take it.
bool setKeyState(XkbDescPtr xkb, int keycode, const X11BorrowedKeymap::KeyState& s) {
    for (int g = 0; g < XkbNumGroups(s.groupInfo); ++g)
        if (s.types[g] >= xkb->map->num_types)
            return false;
    KeySym* out = XkbResizeKeySyms(xkb, keycode, static_cast<int>(s.syms.size()));
    if (!s.syms.empty() && !out)
        return false;
    XkbSymMapRec& key = xkb->map->key_sym_map[keycode];
    std::copy(s.types, s.types + XkbNumKbdGroups, key.kt_index);
    key.group_info = s.groupInfo;
    key.width = s.width;
    std::copy(s.syms.begin(), s.syms.end(), out);
    return true;
}

// Writes the keys from first to last (the ones between as they were read) in one request.
bool writeRange(Display* d, XkbDescPtr xkb, int first, int last) {
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<KeyCode>(first);
    changes.num_key_syms = static_cast<unsigned char>(last - first + 1);
    return XkbChangeMap(d, xkb, &changes);
}

std::string hostName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return {};
    return host;
}

// When the process started (clock ticks after boot, /proc/<pid>/stat field 22): a process id
// and its start name one process, even once the number has been handed out again.
std::optional<unsigned long long> processStart(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return std::nullopt;
    // The command name (field 2) may hold blanks and parentheses: fields are counted after its
    // closing one.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int n = 3; n <= 22; ++n)
        if (!(fields >> field))
            return std::nullopt;
    try {
        return std::stoull(field);
    } catch (...) {
        return std::nullopt;
    }
}

// Whether the recorded program surely no longer runs: a process of this host whose number is
// gone or now names a process that started at another time. Anything that cannot be told (another
// host, a process whose start cannot be read) counts as running.
bool ownerGone(const std::string& host, long pid, unsigned long long start) {
    if (host.empty() || !namesThisHost(host) || pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    const std::optional<unsigned long long> now = processStart(pid);
    return now && *now != start;
}

// A record: "owner <host> <pid> <start>", then one line per keycode with what it held and what
// it was given, each as "<group info> <width> <4 key types> <count> <symbols...>".
void writeState(std::ostream& out, const X11BorrowedKeymap::KeyState& s) {
    out << ' ' << int(s.groupInfo) << ' ' << int(s.width);
    for (unsigned char t : s.types)
        out << ' ' << int(t);
    out << ' ' << s.syms.size();
    for (unsigned long sym : s.syms)
        out << ' ' << sym;
}

bool readState(std::istream& in, X11BorrowedKeymap::KeyState& s) {
    unsigned gi = 0, width = 0, count = 0;
    if (!(in >> gi >> width) || gi > 255 || width > 255)
        return false;
    for (unsigned char& t : s.types) {
        unsigned v = 0;
        if (!(in >> v) || v > 255)
            return false;
        t = static_cast<unsigned char>(v);
    }
    if (!(in >> count) || count > 4 * 255)
        return false;
    s.groupInfo = static_cast<unsigned char>(gi);
    s.width = static_cast<unsigned char>(width);
    s.syms.resize(count);
    for (unsigned long& sym : s.syms)
        if (!(in >> sym))
            return false;
    return true;
}

// Why a key state read from a record is not one the keyboard can hold (empty when it is): at most
// four groups, each of one of the keyboard's numTypes key types, at most four levels, and exactly
// one symbol per level and group (the map's change is built from these sizes).
std::string faultOf(const X11BorrowedKeymap::KeyState& s, int numTypes) {
    const int groups = XkbNumGroups(s.groupInfo);
    if (groups > XkbNumKbdGroups)
        return std::to_string(groups) + " groups";
    if (s.width > 4)
        return "width " + std::to_string(s.width);
    if (s.syms.size() != static_cast<size_t>(s.width) * static_cast<size_t>(groups))
        return std::to_string(s.syms.size()) + " symbols for width " + std::to_string(s.width) + " and " +
               std::to_string(groups) + " groups";
    for (int g = 0; g < groups; ++g)
        if (s.types[g] >= numTypes)
            return "key type " + std::to_string(s.types[g]) + " of " + std::to_string(numTypes);
    return {};
}

// What a keycode holding `now` is given to bind the pair: the key type a core request would give it
// (one group, two levels, or alphabetic for a letter and its capital, keypad for a keypad key);
// two characters of their own (twoLevel): TWO_LEVEL, which Lock does not change.
X11BorrowedKeymap::KeyState boundState(XkbDescPtr xkb, const X11BorrowedKeymap::KeyState& now, KeySym lo, KeySym hi,
                                       bool twoLevel) {
    KeySym core[2] = {lo, hi};
    int types[XkbNumKbdGroups] = {};
    KeySym xkbSyms[XkbMaxSymsPerKey] = {};
    int groups = 1;
    if (twoLevel && xkb->map->num_types > XkbTwoLevelIndex) {
        types[0] = XkbTwoLevelIndex;
        xkbSyms[0] = lo;
        xkbSyms[1] = hi;
    } else {
        groups = XkbKeyTypesForCoreSymbols(xkb, 2, core, 0, types, xkbSyms);
    }
    X11BorrowedKeymap::KeyState given;
    int width = 0;
    for (int g = 0; g < XkbNumKbdGroups; ++g) {
        given.types[g] = static_cast<unsigned char>(g < groups ? types[g] : XkbOneLevelIndex);
        if (g < groups)
            width = std::max<int>(width, xkb->map->types[given.types[g]].num_levels);
    }
    given.groupInfo = static_cast<unsigned char>(XkbSetNumGroups(now.groupInfo, groups));
    given.width = static_cast<unsigned char>(width);
    given.syms.assign(static_cast<size_t>(groups * width), NoSymbol);
    // Levels of one group follow each other, two apart from group to group in xkbSyms.
    for (int g = 0; g < groups; ++g)
        for (int l = 0; l < std::min(width, 2); ++l)
            given.syms[static_cast<size_t>(g * width + l)] = xkbSyms[g * 2 + l];
    return given;
}

// The record properties on the root window other than this process's own.
std::vector<Atom> recordsOnRoot(Display* d, Atom own) {
    int count = 0;
    Atom* atoms = XListProperties(d, DefaultRootWindow(d), &count);
    if (!atoms)
        return {};
    std::vector<Atom> records;
    std::vector<char*> names(static_cast<size_t>(count), nullptr);
    if (count > 0 && XGetAtomNames(d, atoms, count, names.data())) {
        const std::string prefix = X11BorrowedKeymap::kRecordPrefix;
        for (int i = 0; i < count; ++i) {
            if (names[static_cast<size_t>(i)] && std::string(names[static_cast<size_t>(i)]).rfind(prefix, 0) == 0 &&
                atoms[i] != own)
                records.push_back(atoms[i]);
        }
    }
    for (char* name : names)
        if (name)
            XFree(name);
    XFree(atoms);
    return records;
}

} // namespace

bool X11BorrowedKeymap::KeyState::operator==(const KeyState& o) const {
    if (groupInfo != o.groupInfo || width != o.width || syms != o.syms)
        return false;
    for (int g = 0; g < XkbNumGroups(groupInfo); ++g)
        if (types[g] != o.types[g])
            return false;
    return true;
}

X11BorrowedKeymap::X11BorrowedKeymap(Display* d) : m_display(d) {}

X11BorrowedKeymap::~X11BorrowedKeymap() {
    std::vector<int> bound;
    for (const auto& [keycode, sym] : m_bound)
        bound.push_back(keycode);
    for (int keycode : bound)
        giveBack(keycode);
    apply();
}

void X11BorrowedKeymap::bind(int keycode, unsigned long lo, unsigned long hi, KeyType type) {
    m_pending[keycode] = Change{true, lo, hi, type};
}

void X11BorrowedKeymap::giveBack(int keycode) {
    if (m_bound.count(keycode) || m_pending.count(keycode))
        m_pending[keycode] = Change{false, NoSymbol, NoSymbol, KeyType::AsCore};
}

bool X11BorrowedKeymap::apply() {
    if (m_pending.empty())
        return false;
    if (!applyThroughXkb())
        applyThroughCoreRequests();
    m_pending.clear();
    return true;
}

bool X11BorrowedKeymap::applyThroughXkb() {
    const int first = m_pending.begin()->first;
    const int last = m_pending.rbegin()->first;
    // Held from the read to the write: another program's change to a key of the range made in
    // between would be written back as it was read.
    const X11ServerGrab held(m_display);
    // The key types (for the width of a key's type) and every key's symbols; the range is sent
    // back.
    const XkbMap xkb = readXkbMap(m_display);
    if (!usable(xkb) || first < xkb->min_key_code || last > xkb->max_key_code)
        return false;

    // The record before the change names every keycode bound now and every one this change binds
    // (a rebound one twice: the server holds either until the change is made).
    std::vector<Entry> before = boundEntries();
    bool binds = false;
    bool changed = false;
    for (const auto& [keycode, change] : m_pending) {
        const KeyState now = keyState(xkb.get(), keycode);
        auto bound = m_bound.find(keycode);
        // Someone else (setxkbmap...) has filled the keycode since it was bound: left as it is.
        if (bound != m_bound.end() && (now.syms.empty() || now.syms[0] != bound->second)) {
            m_bound.erase(bound);
            m_originals.erase(keycode);
            m_given.erase(keycode);
            bound = m_bound.end();
            if (!change.bind)
                continue;
        }
        if (change.bind) {
            if (bound == m_bound.end())
                m_originals[keycode] = now;
            KeyState given = boundState(xkb.get(), now, change.lo, change.hi, change.type == KeyType::TwoLevel);
            if (!setKeyState(xkb.get(), keycode, given))
                return false;
            before.push_back({keycode, m_originals[keycode], given});
            m_given[keycode] = std::move(given);
            m_bound[keycode] = change.lo;
            binds = true;
        } else if (bound != m_bound.end()) {
            // As it was, symbols and all.
            if (!setKeyState(xkb.get(), keycode, m_originals[keycode]))
                return false;
            m_bound.erase(keycode);
            m_originals.erase(keycode);
            m_given.erase(keycode);
        } else {
            continue;
        }
        changed = true;
    }
    if (!changed)
        return true;
    if (binds)
        writeRecord(before);
    const bool sent = writeRange(m_display, xkb.get(), first, last);
    writeRecord(boundEntries());
    return sent;
}

std::vector<X11BorrowedKeymap::Entry> X11BorrowedKeymap::boundEntries() const {
    std::vector<Entry> entries;
    for (const auto& [keycode, given] : m_given) {
        auto held = m_originals.find(keycode);
        if (held != m_originals.end())
            entries.push_back({keycode, held->second, given});
    }
    return entries;
}

void X11BorrowedKeymap::noteAutoRepeatOff(bool off) {
    if (off == m_repeatOff)
        return;
    m_repeatOff = off;
    writeRecord(boundEntries());
}

void X11BorrowedKeymap::writeRecord(const std::vector<Entry>& entries) {
    const Window root = DefaultRootWindow(m_display);
    if (entries.empty() && !m_repeatOff) {
        if (m_recorded)
            XDeleteProperty(m_display, root, m_recordAtom);
        m_recorded = false;
        return;
    }
    static const std::string host = hostName();
    static const unsigned long long start = processStart(getpid()).value_or(0);
    if (!m_recordAtom) {
        const std::string name = kRecordPrefix + host + "_" + std::to_string(getpid()) + "_" + std::to_string(start);
        m_recordAtom = XInternAtom(m_display, name.c_str(), False);
    }
    std::ostringstream out;
    out << "owner " << host << ' ' << getpid() << ' ' << start << '\n';
    if (m_repeatOff)
        out << "repeat\n";
    for (const Entry& e : entries) {
        out << e.keycode;
        writeState(out, e.held);
        writeState(out, e.given);
        out << '\n';
    }
    const std::string text = out.str();
    XChangeProperty(m_display, root, m_recordAtom, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    m_recorded = true;
}

int X11BorrowedKeymap::reclaimAbandoned() {
    const std::vector<Atom> records = recordsOnRoot(m_display, m_recordAtom);
    if (records.empty())
        return 0;
    // Held: no other program binds, gives back or reclaims between the look and the change.
    std::optional<X11ServerGrab> held(m_display);
    const XkbMap xkb = readXkbMap(m_display);
    Abandoned found;
    for (Atom atom : records)
        readRecord(atom, usable(xkb) ? xkb->map->num_types : 0, found);
    const int given = found.entries.empty() || !usable(xkb) ? 0 : restoreAbandoned(xkb.get(), found.entries);
    if (found.repeatOff && !found.runningRepeatOff && !m_repeatOff)
        XAutoRepeatOn(m_display);
    for (unsigned long atom : found.records)
        XDeleteProperty(m_display, DefaultRootWindow(m_display), atom);
    held.reset();
    XSync(m_display, False);
    for (const std::string& fault : found.faults)
        if (m_tell)
            m_tell(fault);
    return given;
}

// Reads one record of another program: its keycodes are abandoned once that program no longer
// runs. Any client can write such a record: one that does not describe keys the keyboard can hold
// is left as it is, with nothing of it given back (its sizes would be taken as they stand when the
// change is built), and told once.
void X11BorrowedKeymap::readRecord(unsigned long atom, int numTypes, Abandoned& found) {
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), atom, 0, 1 << 20, False, XA_STRING, &type, &format,
                           &n, &after, &data) != Success ||
        !data)
        return;
    std::istringstream in(std::string(reinterpret_cast<char*>(data), n));
    XFree(data);
    std::string word, host;
    long pid = 0;
    unsigned long long start = 0;
    if (!(in >> word >> host >> pid >> start) || word != "owner")
        return;
    const bool ownerOff = in.str().find("\nrepeat\n") != std::string::npos;
    if (!ownerGone(host, pid, start)) {
        found.runningRepeatOff = found.runningRepeatOff || ownerOff;
        return;
    }
    std::vector<Entry> entries;
    std::string fault;
    for (std::string line; fault.empty() && std::getline(in, line);) {
        if (line == "repeat" || line.empty())
            continue;
        std::istringstream fields(line);
        Entry e{};
        if (!(fields >> e.keycode && readState(fields, e.held) && readState(fields, e.given)))
            fault = "a line does not read";
        else if (std::string why = faultOf(e.held, numTypes); !why.empty())
            fault = "keycode " + std::to_string(e.keycode) + " held " + why;
        else if (std::string why = faultOf(e.given, numTypes); !why.empty())
            fault = "keycode " + std::to_string(e.keycode) + " was given " + why;
        else
            entries.push_back(std::move(e));
    }
    if (!fault.empty()) {
        char* name = XGetAtomName(m_display, atom);
        const std::string recordName = name ? name : "?";
        if (name)
            XFree(name);
        if (std::find(m_toldRecords.begin(), m_toldRecords.end(), recordName) == m_toldRecords.end()) {
            m_toldRecords.push_back(recordName);
            found.faults.push_back("the record of borrowed keycodes " + recordName +
                                   " on the root window does not read (" + fault + "): it is left as it is");
        }
        return;
    }
    found.repeatOff = found.repeatOff || ownerOff;
    found.records.push_back(atom);
    found.entries.insert(found.entries.end(), entries.begin(), entries.end());
}

// Gives the abandoned keycodes back in one change; the number given back.
int X11BorrowedKeymap::restoreAbandoned(_XkbDesc* xkb, const std::vector<Entry>& entries) {
    int first = 256, last = -1;
    std::set<int> done;
    for (const Entry& e : entries) {
        if (e.keycode < xkb->min_key_code || e.keycode > xkb->max_key_code || m_bound.count(e.keycode) ||
            done.count(e.keycode))
            continue;
        // Only a keycode that still holds exactly what that program gave it: anything else
        // was changed since by someone who knew better.
        if (!(keyState(xkb, e.keycode) == e.given) || !setKeyState(xkb, e.keycode, e.held))
            continue;
        done.insert(e.keycode);
        first = std::min(first, e.keycode);
        last = std::max(last, e.keycode);
    }
    if (!done.empty() && writeRange(m_display, xkb, first, last))
        return static_cast<int>(done.size());
    return 0;
}

// Without XKB: one core request per keycode.
void X11BorrowedKeymap::applyThroughCoreRequests() {
    for (const auto& [keycode, change] : m_pending) {
        KeySym syms[2] = {change.lo, change.hi};
        XChangeKeyboardMapping(m_display, keycode, 2, syms, 1);
        if (change.bind)
            m_bound[keycode] = change.lo;
        else
            m_bound.erase(keycode);
    }
    m_originals.clear();
    m_given.clear();
    writeRecord({});
}

} // namespace corvane
