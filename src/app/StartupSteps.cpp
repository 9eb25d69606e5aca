/*
 * Writes each step's name to Qt's debug log as it is called.
 */
#include "StartupSteps.h"

#include <QDebug>

void startupStep(const char *name)
{
    qDebug("Start-up step: %s", name);
}
