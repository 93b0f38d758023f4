#pragma once
// Reading the real program's windows through the accessibility bus (end-to-end tests run under
// `scripts/xharness --a11y`). Every read asks the bus afresh: the client library's cache is
// cleared first, so a test that waits on a text sees it as soon as the program shows it. Call
// atspi_init() once before the first read.
#include <QPoint>
#include <QtGlobal>
#include <atspi/atspi.h>
#include <string>
#include <vector>

namespace corvane::test {

// The node's name; "" when it has none.
std::string nameOf(AtspiAccessible* node);

// The names of the labels of all the windows of the program with that process id.
std::vector<std::string> labelsOf(qint64 pid);

// The texts of the list items and table cells of the program's window with that title.
std::vector<std::string> listItemsOf(qint64 pid, const std::string& title);

// The number of characters in each text field of the program's window with that title (a
// password field's too, whose text is not shown), in the order of the window's tree.
std::vector<int> fieldLengthsOf(qint64 pid, const std::string& title);

// The screen centre of the first node of the program's window with that title whose role is
// role and whose name or description is label; (-1, -1) when there is none on the screen.
QPoint centreOf(qint64 pid, const std::string& title, AtspiRole role, const std::string& label);

} // namespace corvane::test
