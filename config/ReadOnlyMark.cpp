/*
 * Keeps each saver's reason as one item of the mark control's list: the saver, a 0x1F byte, then
 * the reason. `set` replaces that saver's item or appends one, `clear` drops its items, and
 * `reason` reads one back. After each change, `show` rebuilds the tooltip and shows the mark only
 * while the list holds any item.
 */
#include "config/ReadOnlyMark.h"

#include "platform/controls/ControlSet.h"

namespace corvane {

namespace {

// One entry of the mark's list: the saver, this separator, the reason.
constexpr char kSeparator = '\x1F';

std::string entry(std::string_view saver, const std::string& reason) {
    return std::string(saver) + kSeparator + reason;
}

bool isOf(const std::string& item, std::string_view saver) {
    // The separator must follow the saver directly, so saver "main" matches "main\x1Fdisk full"
    // but not an item of saver "mainx".
    return item.size() > saver.size() && item.compare(0, saver.size(), saver) == 0 && item[saver.size()] == kSeparator;
}

// The tooltip lists every reason, one a line; the mark is shown while there is one.
void show(Control& mark) {
    std::string tip;
    for (const std::string& item : mark.items()) {
        const size_t at = item.find(kSeparator);
        if (!tip.empty())
            tip += "\n";
        tip += item.substr(at + 1);
    }
    // An empty tip leaves the old tooltip, which matters little once an empty list hides the mark.
    if (!tip.empty())
        mark.setToolTip(tip);
    mark.setVisible(mark.listCount() > 0);
}

} // namespace

void ReadOnlyMark::set(ControlSet& main, std::string_view saver, const std::string& reason) {
    Control* mark = main.find(kControl);
    if (!mark)
        return;
    bool replaced = false;
    for (int i = 0; i < mark->listCount(); ++i)
        if (isOf(mark->item(i), saver)) {
            mark->setItem(i, entry(saver, reason));
            replaced = true;
            break;
        }
    if (!replaced)
        mark->addItem(entry(saver, reason));
    show(*mark);
}

void ReadOnlyMark::clear(ControlSet& main, std::string_view saver) {
    Control* mark = main.find(kControl);
    if (!mark)
        return;
    // Walks backwards so each removal shifts no index still to be visited, and removes every item
    // of the saver.
    for (int i = mark->listCount() - 1; i >= 0; --i)
        if (isOf(mark->item(i), saver))
            mark->removeItem(i);
    show(*mark);
}

std::optional<std::string> ReadOnlyMark::reason(const ControlSet& main, std::string_view saver) {
    const Control* mark = main.find(kControl);
    if (!mark)
        return std::nullopt;
    for (const std::string& item : mark->items())
        if (isOf(item, saver))
            return item.substr(saver.size() + 1);
    return std::nullopt;
}

std::string ReadOnlyMark::keepFile(ControlSet& main, std::string_view fileName, const std::string& why,
                                   std::string_view edits) {
    // For example, ("GENERAL.CFG", "too large", "settings") gives "GENERAL.CFG not saved: too
    // large; the settings made since it was read are not saved", held under the saver "kept
    // GENERAL.CFG".
    const std::string told = std::string(fileName) + " not saved: " + why + "; the " + std::string(edits) +
                             " made since it was read are not saved";
    set(main, keptFile(fileName), told);
    return told;
}

} // namespace corvane
