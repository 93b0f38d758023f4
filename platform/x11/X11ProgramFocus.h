#pragma once
// Whether a window of the program holds the X input focus, as the X server says it now.
//
// Qt's own word (QApplication::focusWidget(), isActiveWindow()) lags behind the server: it learns
// that its window lost the focus only when it handles the notice, and even then counts the window
// active a while longer in case the focus comes straight back. A program busy for a moment (a
// line in the pipeline, a loaded machine) can count its window active a second or more after
// the person went to another program's window; what it does on that word (give the focus "back"
// to its own window) takes the focus from the other program.
class QWidget;

namespace corvane {

// Whether the X input focus is in the window's top-level window (it or one of its children). Off
// X (the offscreen platform of the tests) Qt's word.
bool holdsInputFocus(const QWidget& window);

} // namespace corvane
