#pragma once
// What a window test prints when one of its checks fails: the focus report (where the X input
// focus is, which window the window manager names active, the viewable windows and their frames)
// and the path of a screenshot of the whole screen taken then.

namespace corvane::test {

// Installs the report for every test of this program, once (further calls do nothing). Each
// failing test reports at its first failed check; the screenshot goes into
// $CORVANE_E2E_SHOTS, else $TMPDIR/corvane-e2e-shots, else /tmp/corvane-e2e-shots.
void reportWindowsOnFailure();

} // namespace corvane::test
