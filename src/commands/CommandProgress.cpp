/*
 * Hands out progress indicators through the makers in CommanderNeighbours, and gives the base
 * class inert step methods, so an indicator without steps need not override them.
 */
#include "CommandProgress.h"

#include "CommanderNeighbours.h"

#include <QDebug>

std::unique_ptr<CommandProgress> CommandProgress::showFor(int versions, const QString &label)
{
    // The bound is exclusive: 50 versions give null, 51 ask the maker.
    if (versions <= kShownAbove)
        return nullptr;
    const auto &make = CommanderNeighbours::installed().makeProgress;
    if (!make) {
        qDebug().noquote() << QStringLiteral("No progress indicator is installed for: ") + label;
        return nullptr;
    }
    return make(label);
}

std::unique_ptr<CommandProgress> CommandProgress::showSteps(const QString &label, int steps, bool cancellable)
{
    const auto &make = CommanderNeighbours::installed().makeStepProgress;
    if (!make) {
        qDebug().noquote() << QStringLiteral("No progress dialog is installed for: ") + label;
        return nullptr;
    }
    return make(label, steps, cancellable);
}

void CommandProgress::setMaximum(int) {}

void CommandProgress::setValue(int) {}

// On this base advance() calls setValue(1) each time and nothing is kept.
int CommandProgress::value() const
{
    return 0;
}

bool CommandProgress::cancelled() const
{
    return false;
}
