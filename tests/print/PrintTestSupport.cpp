#include "CupsServer.h"

// Before Qt first asks for printers: from here on the process sees only its own scheduler's.
static const bool s_privateCups = (lumoratest::CupsServer::claim(), true);
