#pragma once
// The configuration-set combo's list as a person sees it: each item shows its description (the
// item keeps its padding, chr(254) and key, which the switch reads), and the list opens with the
// set in use highlighted.
class QComboBox;

namespace corvane {

// Gives the combo its item view's description and the highlight of the set in use.
void dressSetCombo(QComboBox& sets);

} // namespace corvane
