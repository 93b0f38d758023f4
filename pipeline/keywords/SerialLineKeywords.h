#pragma once
// "{RTS_ON}", "{RTS_OFF}", "{DTR_ON}", "{DTR_OFF}", "{RTS_PULSE[", "{DTR_PULSE[",
// "{SERIALPORTNUMBER[", "{SERIAL_TIMEOUT[", "{SERIALINIT[", "{SER_NB_INIT}", "{INITPLUGIN[":
// the serial port's lines and port, its timeout mode, the periodic initialisation and the plugin
// link's address, steered from a line. They write F_MAIN's controls, whose handlers do the
// channels' work, and call the plugin link's operations.
#include "pipeline/KeywordRegistry.h"

namespace corvane {

void registerSerialLineKeywords(KeywordRegistry& registry);

} // namespace corvane
