#include "SidecarWake.h"

#include "CatalogHooks.h"
#include "XmpManager.h"

#include <QMetaObject>

void installSidecarWake()
{
    // Posted to the writer's thread: the open calls the hook holding the catalog manager's open
    // lock, which the writer's look at its queue may need.
    CatalogHooks::setSidecarsQueued([](DbIndex) {
        QMetaObject::invokeMethod(XmpManager::instanceMarlet(), &XmpManager::itemAdded, Qt::QueuedConnection);
    });
}
