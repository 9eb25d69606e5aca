#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

// What a new noise profile is to be: the file to write and whether the image is a test chart.
struct NoiseProfileRequest
{
    QString path;
    bool chart = false;
};

// The services of higher layers that the tool panels' buttons call: the main tool bar's cursor
// mode, the help browser and the noise profile generation dialog. The layers that own them
// install them at start-up; tests install doubles. Every member may be empty: the panel then
// does without it (no cursor mode change, no help page, no generation). GUI thread only.
struct ToolPanelHooks
{
    // Sets the main tool bar's cursor mode as a lasting (not temporary) mode.
    std::function<void(int mode)> setLastingCursorMode;
    // Opens the help page of the topic ("page.html#anchor").
    std::function<void(const QString &topic)> showHelp;
    // Runs the generation dialog modally over the parent; none when it was not accepted.
    std::function<std::optional<NoiseProfileRequest>(QWidget *parent)> askNoiseProfile;

    static ToolPanelHooks &installed();
};
