#pragma once

#include "ClaravixVariables.h"

#include <QDate>

#include <functional>
#include <optional>

class QWidget;

// What the menu bar's noise-chart and correction commands ask of the dialogs and services above
// or beside the main window. The correction settings dialog installs its part when it lands;
// until then the correction command does nothing and logs a line. Tests install doubles. GUI
// thread only.
struct DeveloperCommandNeighbours
{
    // Runs the automatic-correction settings dialog modally over the window: the variables the
    // user accepted, none when the dialog was cancelled.
    std::function<std::optional<ClaravixVariables>(QWidget *parent)> configureClaravix;
    // Today, which names the folder of one day's chart profiles; the system's date without it.
    std::function<QDate()> today;

    static DeveloperCommandNeighbours &installed();
};
