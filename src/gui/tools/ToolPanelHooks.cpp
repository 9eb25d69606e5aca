/*
 * Builds the single shared hooks record at the first call.
 */
#include "ToolPanelHooks.h"

ToolPanelHooks &ToolPanelHooks::installed()
{
    static ToolPanelHooks s_hooks;
    return s_hooks;
}
