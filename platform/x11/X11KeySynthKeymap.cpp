// The keymap and its active group, read together, and the keys looked up in them: the named keys'
// table, the letters of the active layout, the physical digit row, characters typed as themselves.
#include "platform/x11/X11KeySynthState.h"

#include "platform/Ansi.h"

#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>

namespace corvane {

namespace {

struct Named {
    int vk;
    KeySym lo;
    KeySym hi;
    bool secondLevel; // keypad digits: the keysym the key gives with NumLock on
};

// Named keys and the punctuation keys (with their US symbols, so the text arrives as meant on
// any layout). Every virtual key of a US keyboard is here, F1-F24 and the browser and media keys
// included; a key that is not on the keymap is typed on a borrowed keycode. Codes missing here
// (mouse buttons, reserved, unassigned and vendor codes, input-method codes with no keysym)
// name no key, and keybd_event of them types nothing on Windows either.
// clang-format off
constexpr Named kNamed[] = {
    {21, XK_Hangul, 0, false},         {23, XK_Hangul_Jeonja, 0, false},  {25, XK_Kanji, 0, false},
    {28, XK_Henkan, 0, false},         {29, XK_Muhenkan, 0, false},       {31, XK_Mode_switch, 0, false},
    {41, XK_Select, 0, false},         {42, XK_Print, 0, false},          {43, XK_Execute, 0, false},
    {112, XK_F1, 0, false},            {113, XK_F2, 0, false},            {114, XK_F3, 0, false},
    {115, XK_F4, 0, false},            {116, XK_F5, 0, false},            {117, XK_F6, 0, false},
    {118, XK_F7, 0, false},            {119, XK_F8, 0, false},            {120, XK_F9, 0, false},
    {121, XK_F10, 0, false},           {122, XK_F11, 0, false},           {123, XK_F12, 0, false},
    {124, XK_F13, 0, false},           {125, XK_F14, 0, false},           {126, XK_F15, 0, false},
    {127, XK_F16, 0, false},           {128, XK_F17, 0, false},           {129, XK_F18, 0, false},
    {130, XK_F19, 0, false},           {131, XK_F20, 0, false},           {132, XK_F21, 0, false},
    {133, XK_F22, 0, false},           {134, XK_F23, 0, false},           {135, XK_F24, 0, false},
    {166, XF86XK_Back, 0, false},      {167, XF86XK_Forward, 0, false},   {168, XF86XK_Refresh, 0, false},
    {169, XF86XK_Stop, 0, false},      {170, XF86XK_Search, 0, false},    {171, XF86XK_Favorites, 0, false},
    {172, XF86XK_HomePage, 0, false},  {173, XF86XK_AudioMute, 0, false}, {174, XF86XK_AudioLowerVolume, 0, false},
    {175, XF86XK_AudioRaiseVolume, 0, false}, {176, XF86XK_AudioNext, 0, false},
    {177, XF86XK_AudioPrev, 0, false}, {178, XF86XK_AudioStop, 0, false}, {179, XF86XK_AudioPlay, 0, false},
    {180, XF86XK_Mail, 0, false},      {181, XF86XK_AudioMedia, 0, false}, {182, XF86XK_MyComputer, 0, false},
    {183, XF86XK_Calculator, 0, false}, {226, XK_less, XK_greater, false},

    {3, XK_Break, 0, false},           {8, XK_BackSpace, 0, false},       {9, XK_Tab, 0, false},
    {12, XK_Clear, 0, false},          {13, XK_Return, 0, false},         {16, XK_Shift_L, 0, false},
    {17, XK_Control_L, 0, false},      {18, XK_Alt_L, 0, false},          {19, XK_Pause, 0, false},
    {20, XK_Caps_Lock, 0, false},      {27, XK_Escape, 0, false},         {32, XK_space, 0, false},
    {33, XK_Prior, 0, false},          {34, XK_Next, 0, false},           {35, XK_End, 0, false},
    {36, XK_Home, 0, false},           {37, XK_Left, 0, false},           {38, XK_Up, 0, false},
    {39, XK_Right, 0, false},          {40, XK_Down, 0, false},           {44, XK_Print, 0, false},
    {45, XK_Insert, 0, false},         {46, XK_Delete, 0, false},         {47, XK_Help, 0, false},
    {91, XK_Super_L, 0, false},        {92, XK_Super_R, 0, false},        {93, XK_Menu, 0, false},
    {95, XF86XK_Sleep, 0, false},      {96, XK_KP_0, 0, true},            {97, XK_KP_1, 0, true},
    {98, XK_KP_2, 0, true},            {99, XK_KP_3, 0, true},            {100, XK_KP_4, 0, true},
    {101, XK_KP_5, 0, true},           {102, XK_KP_6, 0, true},           {103, XK_KP_7, 0, true},
    {104, XK_KP_8, 0, true},           {105, XK_KP_9, 0, true},           {106, XK_KP_Multiply, 0, false},
    {107, XK_KP_Add, 0, false},        {108, XK_KP_Separator, 0, false},  {109, XK_KP_Subtract, 0, false},
    {110, XK_KP_Decimal, 0, true},     {111, XK_KP_Divide, 0, false},     {144, XK_Num_Lock, 0, false},
    {145, XK_Scroll_Lock, 0, false},   {160, XK_Shift_L, 0, false},       {161, XK_Shift_R, 0, false},
    {162, XK_Control_L, 0, false},     {163, XK_Control_R, 0, false},     {164, XK_Alt_L, 0, false},
    {165, XK_Alt_R, 0, false},         {186, XK_semicolon, XK_colon, false}, {187, XK_equal, XK_plus, false},
    {188, XK_comma, XK_less, false},   {189, XK_minus, XK_underscore, false}, {190, XK_period, XK_greater, false},
    {191, XK_slash, XK_question, false}, {192, XK_grave, XK_asciitilde, false},
    {219, XK_bracketleft, XK_braceleft, false}, {220, XK_backslash, XK_bar, false},
    {221, XK_bracketright, XK_braceright, false}, {222, XK_apostrophe, XK_quotedbl, false},
};
// clang-format on

// The US symbols of the digit row, for a layout that has no digit keys at all.
constexpr KeySym kShiftedDigits[] = {XK_parenright, XK_exclam,      XK_at,        XK_numbersign, XK_dollar,
                                     XK_percent,    XK_asciicircum, XK_ampersand, XK_asterisk,   XK_parenleft};

} // namespace

KeySym X11KeySynth::Impl::keysymOfCharacter(int ansi) {
    const char32_t cp = ansiToUnicode(static_cast<unsigned char>(ansi));
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF))
        return cp;
    if (cp == 0x20AC)
        return XK_EuroSign;
    return 0x01000000 | cp;
}

bool X11KeySynth::Impl::lowerCaseLetter(KeySym ks) {
    KeySym lower = NoSymbol, upper = NoSymbol;
    XConvertCase(ks, &lower, &upper);
    return lower != upper && ks == lower;
}

KeySym X11KeySynth::Impl::sym(int kc, int col) const {
    if (kc < minKc || kc > maxKc || per == 0)
        return NoSymbol;
    const int c = (group * 2 + col < per) ? group * 2 + col : col;
    return c < per ? map[(kc - minKc) * per + c] : NoSymbol;
}

bool X11KeySynth::Impl::empty(int kc) const {
    for (int c = 0; c < per; ++c)
        if (map[(kc - minKc) * per + c] != NoSymbol)
            return false;
    return true;
}

bool X11KeySynth::Impl::capsLockOn() {
    if (!capsKnown) {
        XkbStateRec state{};
        if (XkbGetState(d, XkbUseCoreKbd, &state) == Success)
            capsLocked = (state.locked_mods & LockMask) != 0;
        capsKnown = true;
    }
    return capsLocked;
}

void X11KeySynth::Impl::readKeymapIfChanged() {
    readEvents();
    XkbStateRec state{};
    if (XkbGetState(d, XkbUseCoreKbd, &state) == Success) {
        group = state.group;
        capsLocked = (state.locked_mods & LockMask) != 0;
        capsKnown = true;
    }
    if (keymapStale)
        readKeymap();
}

void X11KeySynth::Impl::lookAtKeymapFromLoop() {
    if (!context || keymapLookPosted)
        return;
    keymapLookPosted = true;
    QTimer::singleShot(0, context.get(), [this] {
        keymapLookPosted = false;
        if (depth == 0 && keymapStale)
            readKeymap();
    });
}

void X11KeySynth::Impl::noteUnreadAtChange() {
    for (const Slot& s : spares)
        for (int level = 0; s.bound() && level < 2; ++level)
            for (PingBook::Window w : book.unreadOn(cellOf(s.keycode, level)))
                atRisk[cellOf(s.keycode, level)].insert(w);
}

// Reads the keymap; keeps the spares that still hold what was bound on them, takes new
// empty keycodes as spares and drops those someone else has filled (setxkbmap...). A window
// that was sent keys on such a keycode and may not have read them yet reads them with the
// new keymap (changed, or as nothing), as may one found at risk on it (atRisk): told, once per
// window.
void X11KeySynth::Impl::readKeymap() {
    keymapStale = false;
    XkbStateRec state{};
    if (XkbGetState(d, XkbUseCoreKbd, &state) == Success)
        group = state.group;
    XDisplayKeycodes(d, &minKc, &maxKc);
    KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(minKc), maxKc - minKc + 1, &per);
    map.assign(syms, syms + static_cast<size_t>(maxKc - minKc + 1) * per);
    XFree(syms);
    std::vector<Slot> kept;
    std::vector<PingBook::Window> stranded;
    for (int kc = minKc; kc <= maxKc; ++kc) {
        Slot* s = slotOf(kc);
        const bool isEmpty = empty(kc);
        if (s && s->bound()) {
            if (map[(kc - minKc) * per] == s->sym[0]) {
                kept.push_back(*s);
                continue;
            }
            // Changed by someone else: what it was bound for is gone, and the keys read on it
            // with it.
            for (int level = 0; level < 2; ++level) {
                std::vector<PingBook::Window> lost = book.unreadOn(cellOf(kc, level));
                for (PingBook::Window w : atRisk[cellOf(kc, level)])
                    lost.push_back(w);
                for (PingBook::Window w : lost)
                    if (std::find(stranded.begin(), stranded.end(), w) == stranded.end())
                        stranded.push_back(w);
                book.clear(cellOf(kc, level));
            }
            if (isEmpty)
                kept.push_back(Slot{kc, Slot::Holds::Nothing, {NoSymbol, NoSymbol}, s->lastUse});
        } else if (isEmpty) {
            kept.push_back(s ? *s : Slot{kc});
        }
    }
    spares = std::move(kept);
    atRisk.clear();
    for (PingBook::Window w : stranded)
        notice("characters sent to window " + hexWindow(w) + titleOf(w) +
               " on borrowed keycodes may be lost or read changed: the keyboard layout was changed by another "
               "program");
}

int X11KeySynth::Impl::find(KeySym lo, KeySym hi, int col) const {
    for (int kc = minKc; kc <= maxKc; ++kc) {
        if (sym(kc, col) == lo && (hi == NoSymbol || sym(kc, 1) == hi)) {
            if (const Slot* s = const_cast<Impl*>(this)->slotOf(kc); !s)
                return kc;
        }
    }
    return 0;
}

auto X11KeySynth::Impl::resolveKey(int vk) const -> Target {
    Target t;
    if (vk >= 'A' && vk <= 'Z') {
        const KeySym lo = XK_a + (vk - 'A');
        t.keycode = find(lo, NoSymbol, 0);
        t.borrow = {lo, static_cast<KeySym>(XK_A + (vk - 'A')), false};
    } else if (vk >= '0' && vk <= '9') {
        // The physical top-row key (evdev keycodes 10 "1" .. 19 "0"), as Windows digit codes
        // are; Shift on it gives the digit on a French layout.
        const int kc = vk == '0' ? 19 : 10 + (vk - '1');
        const KeySym digit = XK_0 + (vk - '0');
        if (sym(kc, 0) != NoSymbol && (sym(kc, 0) == digit || sym(kc, 1) == digit))
            t.keycode = kc;
        else
            t.keycode = find(digit, NoSymbol, 0);
        t.borrow = {digit, kShiftedDigits[vk - '0'], false};
    } else {
        for (const Named& n : kNamed) {
            if (n.vk != vk)
                continue;
            t.keycode = n.secondLevel ? find(n.lo, NoSymbol, 1) : find(n.lo, n.hi, 0);
            t.borrow = {n.lo, n.hi ? n.hi : n.lo, false};
            break;
        }
    }
    return t;
}

auto X11KeySynth::Impl::resolveCharacter(int ansi) const -> Target {
    const KeySym ks = keysymOfCharacter(ansi);
    Target t;
    if ((t.keycode = find(ks, NoSymbol, 0)))
        return t;
    if ((t.keycode = find(ks, NoSymbol, 1))) {
        t.shift = true;
        return t;
    }
    t.borrow = {ks, ks, true};
    return t;
}

auto X11KeySynth::Impl::borrowOf(const KeyUse& u) const -> std::optional<Borrow> {
    const Target t = u.character ? resolveCharacter(u.code) : resolveKey(u.code);
    if (t.keycode == 0 && t.borrow.lo != NoSymbol)
        return t.borrow;
    return std::nullopt;
}
} // namespace corvane
