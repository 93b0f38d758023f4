#pragma once
// The data-filtering window F_DATA_FILTERING: a large, resizable copy of the main window's
// search-and-replace panel (the pair lists, the codes to remove, the prefix and the suffix).
// Its buttons run the main window's methods, which change the main lists and repeat each change
// here while BIG_DATA_FILTERING is -1; the window keeps the main window's selection equal to its
// own. Closing it saves the configuration.
#include "tools/DetachedPanel.h"

#include <functional>

namespace corvane {

class ConfigServices;
struct ProgramState;

// The main window's public methods the window's buttons run; an empty entry does nothing.
struct DataFilteringForwarders {
    std::function<void()> B_ADD_Click;
    std::function<void()> B_EDIT_Click;
    std::function<void()> B_DEL_Click;
    std::function<void(int)> B_SEARCH_MOVE_Click;
    std::function<void()> B_ADD_REMOVE_CAR_Click;
    std::function<void()> B_DEL_REMOVE_CAR_Click;
};

class F_DATA_FILTERING : public DetachedPanel {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 5745;
    static constexpr int kMinHeight = 4000;

    // Loads the window (Form_Load); main is F_MAIN's controls, config saves at the unload.
    F_DATA_FILTERING(ControlSet& main, ProgramState& state, ConfigServices* config, DataFilteringForwarders forwarders,
                     QWidget* parent = nullptr);
    // Unloads it (Form_Unload): BIG_DATA_FILTERING 0, then the configuration is saved.
    ~F_DATA_FILTERING() override;

    // Form_Unload, once: the close box runs it, and the destructor when it has not run.
    void Form_Unload();
    // The unload no longer saves (the program is ending).
    void forgetConfig() { m_config = nullptr; }

    void LST_TOUCHES_Click(int index);
    void LST_TOUCHES_DblClick(int) { run(m_forwarders.B_EDIT_Click); }
    void LST_REMOVE_CAR_Click();
    void INP_PREFIX_Change();
    void INP_SUFFIX_Change();
    void B_MAX_DATA_FILTERING_Click() { topmostToggleClick("B_MAX_DATA_FILTERING"); }

    // -1 while the selection routine moves the lists' selections.
    int LST_TOUCHE_BEXIT = 0;

protected:
    void Form_Resize() override;

private:
    void Form_Load();
    void wire();

    ControlSet& m_main;
    ProgramState& m_state;
    ConfigServices* m_config;
    DataFilteringForwarders m_forwarders;
};

} // namespace corvane
