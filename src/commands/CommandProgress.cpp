#include "CommandProgress.h"

#include "CommanderNeighbours.h"

#include <QDebug>

std::unique_ptr<CommandProgress> CommandProgress::showFor(int versions, const QString &label)
{
    if (versions <= kShownAbove)
        return nullptr;
    const auto &make = CommanderNeighbours::installed().makeProgress;
    if (!make) {
        qDebug().noquote() << QStringLiteral("No progress indicator is installed for: ") + label;
        return nullptr;
    }
    return make(label);
}
