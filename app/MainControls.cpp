#include "app/MainControls.h"

#include "app/MakerAddresses.h"

namespace corvane {

namespace {

using K = Control::Kind;

struct Design {
    const char* name;
    int index;
    K kind;
    const char* text = "";
    int value = 0;
    const char* tag = "";
    bool visible = true;
    const char* toolTip = "";
    int interval = 0;       // timers, in milliseconds
    int64_t backColor = -1; // &H00BBGGRR; -1 keeps the kind's default
    int64_t foreColor = -1; // the same for the text colour
};

// Design values of F_MAIN's controls, grouped by the part of the program that reads them.
const Design kDesign[] = {
    // Debug log and debugger panel.
    {"LST_DEBUG", -1, K::ListBox, "", 0, "", true, "DEBUG SCREEN Double Click to Clear"},
    {"SW_DEBUG_DISPLAY", 0, K::OptionButton, "DEC", Control::True, "", true, "Display in decimal format"},
    {"SW_DEBUG_DISPLAY", 1, K::OptionButton, "HEX", Control::False, "", true, "Display in hexadecimal format"},
    // Main window sections: the diagram, Enable switches, direction switches, panels, gear.
    {"FR_MAIN", -1, K::Picture},
    {"PIC_BAR_PROD", -1, K::Picture},
    {"PIC_GEAR_ani", -1, K::Picture},
    {"Picture1", 0, K::Picture},
    {"Picture1", 5, K::Picture},
    {"Picture1", 6, K::Picture},
    {"PIC_VORNAK", -1, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 0, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 1, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 2, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 3, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 4, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 5, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 6, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 7, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 8, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 9, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 10, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 11, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 12, K::Picture, "", 0, "", false},
    {"BOX_CACHE", 13, K::Picture, "", 0, "", false},
    {"SW_ENABLE_VKB", -1, K::CheckBox, "Enable", 1, "", true, "Click to Enable or Disable"},
    {"SW_ENABLE_SERIAL", -1, K::CheckBox, "Enable", 1, "", true, "Click to Enable or Disable"},
    {"SW_ENABLE_TCP", -1, K::CheckBox, "Enable", 1, "", true, "Click to Enable or Disable"},
    {"SW_ENABLE_KB", -1, K::CheckBox, "Enable", 1, "", true, "Click to Enable or Disable"},
    {"SW_ENABLE_FILE", -1, K::CheckBox, "Enable", 1, "", true, "Click to Enable or Disable"},
    {"SW_ENABLE_PLUGIN", -1, K::CheckBox, "Enable", 1, "", true, "Click to Enable or Disable"},
    {"SW_OUTPUT", 0, K::CheckBox, "", 0, "", false, "Dozedezo to Serial Port"},
    {"SW_OUTPUT", 1, K::CheckBox, "", 0, "", false, "Dozedezo to File"},
    {"SW_OUTPUT", 2, K::CheckBox, "", 0, "", false, "Dozedezo to TCP"},
    {"SW_OUTPUT", 3, K::CheckBox, "", 1, "", false, "Dozedezo to Keyboard Buffer"},
    {"SW_OUTPUT_PIC", 0, K::Picture, "", 0, "", true, "Dozedezo to Serial Port"},
    {"SW_OUTPUT_PIC", 1, K::Picture, "", 0, "", true, "Dozedezo to File"},
    {"SW_OUTPUT_PIC", 2, K::Picture, "", 0, "", true, "Dozedezo to TCP"},
    {"SW_OUTPUT_PIC", 3, K::Picture, "", 0, "", true, "Dozedezo to Keyboard Buffer"},
    {"PIC_FLECHES", 0, K::Picture},
    {"PIC_FLECHES", 1, K::Picture},
    {"PIC_FLECHES", 2, K::Picture},
    {"PIC_FLECHES", 3, K::Picture},
    {"PIC_KB_PAGE", -1, K::Picture},
    {"B_KB_PAGE", -1, K::Button, "", 0, "", false},
    {"FR_FILE", -1, K::Label, "File Read"},
    {"SW_FILE_READ_ERASE", -1, K::CheckBox, "Delete the file after reading."},
    {"PIC_FILE_IN", -1, K::Picture, "", 0, "", false},
    {.name = "TIM_FILE", .index = -1, .kind = K::Timer, .interval = 300},
    {"TIM_FILE_OUT", -1, K::Timer},
    {.name = "TIM_TX_TCP", .index = -1, .kind = K::Timer, .interval = 100},
    {"TIM_RTS_DTR", -1, K::Timer},
    {.name = "TIM_GEAR", .index = -1, .kind = K::Timer, .interval = 100},
    {"VSP_IN_STATUS", -1, K::Picture, "", 0, "0"},
    {"PIC_PLUGIN_SW", 0, K::Picture, "", 0, "", false},
    {"PIC_PLUGIN_SW", 1, K::Picture, "", 0, "", false},
    // Plugin link: address and port, the address picture with its state tooltip, the warning,
    // the supervisor and the receive timer, the address dialog's prompt texts.
    {"AFF_VSP_IP", -1, K::Label, "0"},
    {"AFF_VSP_PORT", -1, K::Label, "2024"},
    {"VSP_CFG", -1, K::Picture},
    {"VSP_OUT_STATUS", -1, K::Picture, "", 0, "0", false, "Plugin no communication !"},
    {.name = "VSP_CONNECT", .index = -1, .kind = K::Timer, .interval = 5000},
    {.name = "TIM_TX_TCPVSP", .index = -1, .kind = K::Timer, .interval = 100},
    {"Plugin_IP", -1, K::Label, "Enter the CORVANE REDIRECT PLUGIN IP address", 0, "", false},
    {"Plugin_IP2", -1, K::Label,
     "*Note: Use this IP address 127.0.0.1 if the plugin is installed on the same computer as Corvane Dozedezo "
     "software.",
     0, "", false},
    {"Plugin_PORT", -1, K::Label, "Enter the CORVANE REDIRECT PLUGIN PORT address ", 0, "", false},
    {"B_CFG_SERIAL", -1, K::Button},
    {"B_CFG_TCPIP", -1, K::Button},
    {"B_CFG_DEBUGGER", -1, K::Button},
    {"B_CFG_FILE", -1, K::Button},
    {"B_CFG_KB", -1, K::Button},
    {"B_CFG_DATA_FILTERING", -1, K::Button},
    {"FR_CFG_SERIAL", -1, K::Picture, "", 0, "", false},
    {"FR_CFG_TCPIP", -1, K::Picture, "", 0, "", false},
    {"FR_CFG_DEBUGGER", -1, K::Picture, "", 0, "", false},
    {"FR_CFG_FILE", -1, K::Picture, "", 0, "", false},
    {"FR_CFG_KB", -1, K::Picture, "", 0, "", false},
    {"FR_CFG_FILTERING", -1, K::Picture, "", 0, "", false},
    {"B_OK_DIALOG", 0, K::Button, "OK"},
    {"B_OK_DIALOG", 1, K::Button, "OK"},
    {"B_OK_DIALOG", 2, K::Button, "OK"},
    {"B_OK_DIALOG", 3, K::Button, "OK"},
    {"B_OK_DIALOG", 4, K::Button, "OK"},
    {"B_OK_DIALOG", 5, K::Button, "OK"},
    {"B_OK_DIALOG", 6, K::Button, "OK"},
    // Configuration lock: the password box and the passwords (held as hashes once the lock runs).
    {"INP_PASS", -1, K::TextBox, "", 0, "", true, "Password field"},
    {"AFF_PASSWORD", -1, K::Label, "ZQX.MOVRANTELLISEN.KPT", 0, "", false},
    {"INP_PASS_CH", -1, K::TextBox, "zqx.movrantellisen.kpt", 0, "", false, "Change the default Password"},
    {"INP_PASS_CH_END", -1, K::TextBox, "QOX", 0, "", false},
    {"PIC_PASSWORD", -1, K::Picture, "", 0, "", false},
    {"B_PASSWORD_EDIT", -1, K::Button, "", 0, "", true, "Change Configuration Password"},
    // Configuration store: the settings of GENERAL.CFG, TOUCHE_*.CFG, the folder and the save.
    {"INP_DELAY", -1, K::TextBox, ".2", 0, "", false},
    {"INP_COM_CFG_LST", 0, K::ComboBox, "9600"},
    {"INP_COM_CFG_LST", 1, K::ComboBox, "None"},
    {"INP_COM_CFG_LST", 2, K::ComboBox, "8"},
    {"INP_COM_CFG_LST", 3, K::ComboBox, "1"},
    {"INP_COM_CFG_TIMEOUT", -1, K::TextBox, ".2", 0, "", true,
     "Example if the timeout is .2 then the serial port wait during .2 second to send the string in one shot.  Use "
     "999 to receive the data only if they are different or use this syntax 999.03 for different and timeout .03 "},
    {"INP_COM_CFG_ETX", -1, K::TextBox, "", 0, "", true,
     "The ETX (end of text character) perfect if the data received ends always with the same character (0 to 255)"},
    {"SW_API_KB", -1, K::CheckBox, "    API KB user32", 1, "", true, "Use Windows API Keyboard (keybd_event user32)"},
    {"INP_PREFIX", -1, K::TextBox, ""},
    {"INP_SUFFIX", -1, K::TextBox, ""},
    {"INP_TARGET_WIN", -1, K::TextBox, ""},
    {"SW_RTS", -1, K::CheckBox, "RTS", 1},
    {"SW_DTR", -1, K::CheckBox, "DTR", 1},
    {"LST_HANDSHAKING", -1, K::ComboBox, "None", 0, "", true, "Handshaking"},
    {"SW_UPPER", -1, K::CheckBox, "         U.Case", 0},
    {"INP_IP_TCP", -1, K::TextBox, "0.0.0.0"},
    {"INP_IP_PORT", -1, K::TextBox, "3333"},
    {"SW_IP_CL_SE", 0, K::OptionButton, "Client", Control::True, "", true,
     "In Client mode this software open the connection"},
    {"SW_IP_CL_SE", 1, K::OptionButton, "Server", Control::False, "", true,
     "In Server mode this software wait for the connection"},
    {"INP_FILE_DIR", -1, K::TextBox, "C:\\FILE_IN_OUT.TXT"},
    {"SW_KB_TYPE", 0, K::OptionButton, "QWERTY or", Control::True},
    {"SW_KB_TYPE", 1, K::OptionButton, "AZERTY", Control::False},
    {"AFF_CTS_ACT", 0, K::Label, "", 0, "", false},
    {"AFF_CTS_ACT", 1, K::Label, "", 0, "", false},
    {"AFF_DSR_ACT", 0, K::Label, "", 0, "", false},
    {"AFF_DSR_ACT", 1, K::Label, "", 0, "", false},
    {"INP_INIT_DELAY", -1, K::TextBox, "0", 0, "", true, "Interval in second(s)"},
    {"SW_OUTPUTKB", -1, K::CheckBox, "", 0, "", false},
    {"INP_TCP_ETX", -1, K::TextBox, "", 0, "", true, "End of text character (ASCII characters from 0 to 255)"},
    {"INP_CHAR_DELAY", -1, K::TextBox, "0", 0, "", true, "Inter-characters delay in second (Default: .1)"},
    {"LST_USB_OUTPUT", -1, K::ComboBox, "{lbs}"},
    {"LST_USB_OUTPUT_FORMAT", -1, K::ComboBox, "#.###"},
    {"LST_USB_MODE", -1, K::ComboBox, "Stability by software", 0, "0000000000"},
    {"SW_IPOD", -1, K::CheckBox, "iPod Touch, iPhone or iPad mode", 0},
    {"SW_KB_PAGE", -1, K::CheckBox, "in a window", 0},
    {"SW_TARGET_ONLY", -1, K::CheckBox, "Sent data only in this window", 0},
    {"INP_COMMPORT", -1, K::ComboBox, "0", 0, "", true, "Serial RS232 COM Port number"},
    {"LST_TOUCHES", 0, K::ListBox, "", 0, "", true, "Search"},
    {"LST_TOUCHES", 1, K::ListBox, "", 0, "", true, "Replace By"},
    {"LST_REMOVE_CAR", -1, K::ListBox},
    {"AFF_CFG_DIR", -1, K::Label, "C:\\CorvaneProduction.CFG", 0, "", false},
    {"AFF_INSTANCE", -1, K::Label, "INSTANCE HERE", 0, "", false},
    {"B_SAVE", -1, K::Button, "Save"},
    {"PIC_READONLY", -1, K::Picture, "", 0, "", false},
    {"TIM_CHK_LOADCFG", -1, K::Timer},
    // Received-line pipeline and output router (the others they read are above: INP_PREFIX,
    // INP_SUFFIX, INP_TARGET_WIN, SW_TARGET_ONLY, LST_TOUCHES, LST_REMOVE_CAR, SW_OUTPUT,
    // VSP_IN_STATUS, SW_IP_CL_SE, SW_API_KB, SW_UPPER, TIM_FILE_OUT, INP_INIT_DELAY).
    {"AFF_SEP", -1, K::Label, ",", 0, "", false},
    // Its Tag is the key capture's pause count: "0" = no pause.
    {.name = "TIM_INPUT_KB", .index = -1, .kind = K::Timer, .tag = "0", .interval = 1},
    // Start-up and tray icon (AFF_SEP, AFF_CFG_DIR, AFF_INSTANCE, B_SAVE, INP_PASS, PIC_PASSWORD,
    // PIC_VORNAK, LST_HANDSHAKING, SW_OUTPUT, SW_OUTPUTKB, SW_ENABLE_PLUGIN, INP_CHAR_DELAY above).
    {"AFF_VERSION", -1, K::Label, "V8.0S", 0, "", false},
    {"PressKeyEvents", -1, K::Label, "2 Events", 0, "", false},
    {"INP_TST_CMD", -1, K::ComboBox, "", 0, "", true, "Text or Command to transmit (Enter or Send:)"},
    // The support link shows its address from the start: the start-up makes its target before
    // the default links are set.
    {"URL_SUPPORT", -1, K::Label, MakerAddresses::SupportMail, 0, "", true, "Technical Support"},
    {"FR_STEP", -1, K::Frame, "", 0, "", false},
    {"FR_SERIAL_IN", -1, K::Frame},
    {"FR_USB_IN", -1, K::Frame, "", 0, "", false},
    {"B_MIN", -1, K::Button, "", 0, "", true, "Minimize to Tray Icon"},
    // Serial port: working state, fault mark and timers (the settings boxes, SW_DTR, SW_RTS,
    // LST_HANDSHAKING, INP_INIT_DELAY, FR_SERIAL_IN and FR_USB_IN are above).
    {"SW_USB_SCALE", -1, K::CheckBox, "USB Scale Without Serial Port driver", 0},
    {"AFF_COMM_PAUSE", -1, K::Label, ".1", 0, "", false},
    {"AFF_COMM_ETX", -1, K::Label, "", 0, "", false},
    {"FLECHE_SERIAL", -1, K::Picture, "", 0, "0", false, "Serial Port ERROR !"},
    {.name = "ROUGE", .index = -1, .kind = K::Shape, .visible = false, .backColor = 0x8080FF},
    {.name = "TIM_RX_COMM", .index = -1, .kind = K::Timer},
    {.name = "TIM_WARNING", .index = -1, .kind = K::Timer, .interval = 500},
    {.name = "TIM_DETECT", .index = -1, .kind = K::Timer, .interval = 1000},
    {.name = "TIM_INIT_SERIAL", .index = -1, .kind = K::Timer},
    // Serial line control and initialisation (the CTS/DSR action labels and INP_INIT_DELAY are
    // above); placed by the serial panel's layout.
    {.name = "B_CTS_DSR", .index = -1, .kind = K::Button, .text = "CTS && DSR", .backColor = 0x8000000A},
    {"B_CTS_DSR_HELP", -1, K::Picture, "", 0, "", true, "Help"},
    {.name = "TIM_CTS_DSR", .index = -1, .kind = K::Timer},
    {"B_INIT_SERIAL", -1, K::Button, "Initialization "},
    {"B_HELP_SERIAL", -1, K::Picture, "", 0, "", true, "Help"},
    {.name = "TIM_INIT", .index = -1, .kind = K::Timer, .interval = 1000},
    {.name = "TIM_VIEW_INIT_SER", .index = -1, .kind = K::Timer, .interval = 1000},
    // TCP channel: mode, status, warning, supervisor and the questionnaire switch (the address,
    // port, end character, phone mode and the receive timer are above).
    {"SW_Telnet_Qst", -1, K::CheckBox, "Telnet Server manage", 0, "", false},
    {"B_Telnet_Qst", -1, K::Button, "Question(s)", 0, "", false},
    {"AFF_TCP_STATUS", -1, K::Label, "CLOSE", 0, "", true, "TCP CONNECTION STATUS"},
    {"FLECHE_TCP", -1, K::Picture, "", 0, "", false, "TCP no connection !"},
    {"B_IP_RESET", -1, K::Button, "&R", 0, "", true, "Reset TCP Connection"},
    {"B_HELP_TCPETX", -1, K::Picture, "", 0, "", true, "Help"},
    {.name = "TIM_IP", .index = -1, .kind = K::Timer, .interval = 5000},
    // Value keywords: the address of the last TCP client ("{TCP_ADR}").
    {"AFF_LST_IP", -1, K::Label, "10.10.10.10", 0, "", false},
    // Send keywords: the last weight line of the USB scale channel in the Tag ("{USB_TX[").
    {"AFF_USBRXHEX", -1, K::Label, "", 0, "", false},
    // USB scale input: status, device texts, the log switch and the software stability timer
    // (SW_USB_SCALE, FR_USB_IN and the three LST_USB_ settings are above).
    {"AFF_USBSCALE_STATUS", -1, K::Label, "NOT FOUND"},
    {"AFF_MANUFAC", -1, K::Label},
    {"AFF_MODEL", -1, K::Label},
    {"SW_USB_LOG", -1, K::CheckBox, "Log USB Communication", 0, "", true, "C:\\CorvaneP_USB_LOG.TXT"},
    {.name = "TIM_USB_STABLE", .index = -1, .kind = K::Timer},
    // Key capture and foreground-window tracker (SW_OUTPUTKB, TIM_INPUT_KB, PressKeyEvents and
    // INP_PASS are above).
    {"SW_OUTPUT_PICKB", -1, K::Picture, "", 0, "", true, "Dozedezo Keyboard keys"},
    {"PIC_FLECHESKB", -1, K::Picture, "", 0, "", false},
    {.name = "TIM_LST_WIN", .index = -1, .kind = K::Timer, .interval = 1},
    // On-screen buttons: the command channel (1: the last command, 0: its count, whose Enabled
    // is the idle mark), and the main window's entries "Add" and "Edit" (hidden at design).
    {"AFF_ACTION_CODE", 0, K::Label, "0", 0, "", false},
    {"AFF_ACTION_CODE", 1, K::Label, "", 0, "", false},
    {"B_ADD_BUTTON", -1, K::Button, "Add", 0, "", false, "Add a new Button"},
    {"B_EDIT_BUTTON", -1, K::Button, "Edit", 0, "", false, "Edit Buttons configuration"},
    // Their clickable pictures on the diagram's on-screen buttons section (the buttons stay hidden).
    {"IMG_ADD_BUTTON", -1, K::Picture, "", 0, "", true, "Add a new Button"},
    {"IMG_EDIT_BUTTON", -1, K::Picture, "", 0, "", true, "Edit Buttons configuration"},
    // Field writer and field finder (hidden frame "Send to Field"): the desktop's windows of the
    // last write, and the finder's mode (0 fields, 1 buttons).
    {"LST_ACT_WIN", -1, K::ListBox, "", 0, "", false},
    {"SW_FIELD_BUTTON", -1, K::CheckBox, "Button Mode", 0, "", false},
    // Keystroke output (SW_API_KB, SW_UPPER, SW_KB_TYPE and INP_CHAR_DELAY are above): the
    // picture that goes with SW_API_KB, and the paste list (hidden; yellow, red text).
    {"IMG_WIN", -1, K::Picture},
    {.name = "INP_CAR_EXP",
     .index = -1,
     .kind = K::TextBox,
     .visible = false,
     .backColor = 0x0000FFFF,
     .foreColor = 0x000000FF},
    // The keyboard queue: the top band's mark of keyboard text waiting while one of the
    // program's windows has the focus (it blinks with the port's fault mark while its Tag is
    // "1"), and the timer that looks for another window in front meanwhile.
    {.name = "AFF_KB_WAITING",
     .index = -1,
     .kind = K::Label,
     .tag = "0",
     .visible = false,
     .toolTip = "Nothing is typed into this program's own windows"},
    {.name = "TIM_KB_WAIT", .index = -1, .kind = K::Timer},
    // Debugger panel (LST_DEBUG, SW_DEBUG_DISPLAY, INP_TST_CMD, B_OK_DIALOG(2) and ROUGE are above).
    {"B_MAX_DEBUGGER", -1, K::Button, "", 0, "", true, "Maximize"},
    {"B_DEBUG_CLR", -1, K::Picture, "", 0, "", true, "Clear Debug Screen"},
    {"B_ZOOM_DEBUG", -1, K::Picture, "", 0, "", true, "Maximize"},
    {"B_LOG_COPY", -1, K::Button, "Copy Debug Data to clipboard"},
    {"B_SAVE_DEBUG", -1, K::Button, "Save Debugger Data", 0, "\\CorvanePDebug_"},
    {"PIC_MANUAL_SMALL", -1, K::Picture, "", 0, "", true, "Manual"},
    {"B_TEST_SEND_NOW", -1, K::Button, "Send:", 0, "", true, "Transmit Text or Command to all"},
    {"B_TEST_SEND", -1, K::Button, "Send after 10 seconds:", 0, "", true, "Transmit Text or Command to all"},
    {"B_CNV_HEX_DEC_BIN", -1, K::Button, "HEX or BIN Converter Tool"},
    {.name = "TIM_TEST_SEND", .index = -1, .kind = K::Timer},
    // Search-and-replace panel (INP_PREFIX, INP_SUFFIX, LST_TOUCHES, LST_REMOVE_CAR and
    // B_OK_DIALOG(5) are above). The buttons' pictures show their word.
    {"Frame1", -1, K::Frame, "       Search and Replace"},
    {"Frame2", -1, K::Frame, "   ASCII"},
    {"B_MAX_CFG_FILTERING", -1, K::Button, "", 0, "", true, "Maximize"},
    {"B_ZOOM_SRCH_REP", -1, K::Picture, "", 0, "", true, "Maximize"},
    {"B_SEARCH_MOVE", 0, K::Picture},
    {"B_SEARCH_MOVE", 1, K::Picture},
    {"B_DEL", -1, K::Button, "Delete"},
    {"B_EDIT", -1, K::Button, "Edit", 0, "", true, "Edit the selected terminal"},
    {"B_ADD", -1, K::Button, "Add"},
    {"B_ADD_REMOVE_CAR", -1, K::Button, "Add"},
    {"B_DEL_REMOVE_CAR", -1, K::Button, "REMOVE"},
    {"INP_INPUT", -1, K::TextBox, "", 0, "", false},
    {"INP_OUTPUT", -1, K::TextBox, "", 0, "", false},
    {"INP_REMOVE_CAR", -1, K::TextBox, "", 0, "", false, "ASCII value 1 to 255 (Example 13 = Enter)"},
    // Help, links and first-run steps (URL_SUPPORT, FR_STEP, PIC_BAR_PROD, PIC_VORNAK, FR_MAIN
    // and Picture1 are above). The links' texts and targets are set by HelpLinks.
    {"URLLink1", -1, K::Label},
    {"URLLink2", -1, K::Label, "", 0, "", false},
    {"URLLink3", -1, K::Label, "", 0, "", false},
    {"LNK_MANUAL", -1, K::Label, "", 0, "", false},
    {"URL_VORNAK", -1, K::Label},
    {"URL_VSP", -1, K::Label, "", 0, "", false},
    // The credit line (hidden) and the caption in front of the support link; the help window
    // copies both.
    {"Label1", 7, K::Label, "Corvane Production", 0, "", false},
    {"Label1", 12, K::Label, "Request:", 0, "", false},
    {"B_HLP", 0, K::Picture},
    {"PIC_MANUAL", -1, K::Picture},
    {"PIC_MAN", -1, K::Picture},
    {"B_HELP_PREF_SUF", 0, K::Picture},
    {"B_HELP_PREF_SUF", 1, K::Picture},
    {"B_HELP_VSP", -1, K::Picture},
    {"B_UPDATE", -1, K::Picture},
    {"B_HELP_VORNAK", -1, K::Picture, "", 0, "", false},
    {"PIC_VORNAK_ICO", -1, K::Picture},
    {"B_ABOUT_ME", -1, K::Picture, "", 0, "", false},
    {"Command3", -1, K::Button,
     "First, Click Here to download the configuration documentation for your harware device"},
    {"AFF_STEP_NO", -1, K::Label, "5 steps to configure CorvaneRedirect"},
    {"Text1", -1, K::TextBox,
     "1. Enable only the section(s) that you would like to use.\r\n*To enable/disable, use the CheckBox to the left "
     "of each section.\r\n\r\n2. Use the ON/OFF switch to select the data direction.\r\n\r\n3. Use the button "
     "CONFIGURATION to configure each section.\r\n\r\n4. Configure the Data Filtering (if necessary).\r\n\r\n"
     "5. Click on the button: Save Configuration.\r\n"},
    {"Text2", -1, K::TextBox},
    {"B_STEP_CLOSE", -1, K::Picture},
    {"B_STEP_CLOSE2", -1, K::Picture},
    // Controls of the skin walk that no laid-out panel places yet (hidden, with their design
    // captions and tooltips), so that a skin saved by one build applies in another.
    {"Picture1", 2, K::Picture, "", 0, "", false},
    {"Picture1", 3, K::Picture, "", 0, "", false},
    {"Picture1", 4, K::Picture, "", 0, "", false},
    {"Picture1", 7, K::Picture, "", 0, "", false},
    {"Picture1", 8, K::Picture, "", 0, "", false},
    {"B_FILE_CHOSE", -1, K::Button, "..."},
    {"AFF_FILE_STATUS", -1, K::Label, "CLOSE", 0, "", true, "FILE STATUS"},
    // Configuration sets: the set combo on the sections diagram (hidden until a set exists).
    {.name = "LST_MULTI_CFG",
     .index = -1,
     .kind = K::ComboBox,
     .text = "Select a specific configuration ...",
     .visible = false,
     .backColor = 0x400000,
     .foreColor = 0xFFFFFF},
};

} // namespace

MainControls::MainControls() {
    for (const Design& d : kDesign) {
        Control& c = add(d.name, d.kind, d.index);
        c.setText(d.text);
        c.setValue(d.value);
        c.setTag(d.tag);
        c.setVisible(d.visible);
        c.setToolTip(d.toolTip);
        c.setInterval(d.interval);
        if (d.backColor >= 0)
            c.setBackColor(static_cast<uint32_t>(d.backColor));
        if (d.foreColor >= 0)
            c.setForeColor(static_cast<uint32_t>(d.foreColor));
    }
    // The skin walk's labels Label1(0) to Label1(25) that no panel has made yet, hidden.
    for (int i = 0; i <= 25; ++i)
        if (!find("Label1", i))
            add("Label1", K::Label, i).setVisible(false);
}

} // namespace corvane
