/*
 * Holds one process-wide set of hooks, built empty on first use, and looks actions up through it.
 */
#include "CatalogueTreeHooks.h"

CatalogueTreeHooks &CatalogueTreeHooks::installed()
{
    static CatalogueTreeHooks hooks;
    return hooks;
}

QAction *CatalogueTreeHooks::action(int number)
{
    const CatalogueTreeHooks &hooks = installed();
    return hooks.mainWindowAction ? hooks.mainWindowAction(number) : nullptr;
}
