#include "QueueNotifier.h"

QueueNotifier *QueueNotifier::instance()
{
    // Made on first use and never destroyed: panes may disconnect after the application is gone.
    static QueueNotifier *notifier = new QueueNotifier;
    return notifier;
}
