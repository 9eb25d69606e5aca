#pragma once

#include <QString>

#include <memory>

// What a command shows while it holds the GUI thread for a long piece of catalogue work. Two
// kinds: a busy indicator without steps or cancel (a change of many versions, which runs in
// catalogue transactions the user cannot interrupt), and a step count with an optional Cancel
// button (commands that work record by record, each record in a transaction of its own, so that
// stopping between two records leaves every record done whole or not at all). The windows' layer
// makes them, through the makers that start-up installs into CommanderNeighbours; this layer has
// no widgets. An indicator goes when it is destroyed.
class CommandProgress
{
public:
    virtual ~CommandProgress() = default;

    // Work on more than this many versions shows the busy indicator; less is over before the
    // user would see it.
    static constexpr int kShownAbove = 50;
    // A step count shows itself only once the work has lasted this long.
    static constexpr int kStepsShownAfterMs = 1000;

    // The installed busy indicator with the label when the work covers more than kShownAbove
    // versions; null otherwise, and without a maker (logged). It has painted once when it is
    // answered.
    static std::unique_ptr<CommandProgress> showFor(int versions, const QString &label);
    // The installed step count with the label, from 0 to steps (0: busy until setMaximum), with a
    // Cancel button when cancellable; null without a maker (logged), and callers then go on
    // without one. It appears once the work has lasted kStepsShownAfterMs.
    static std::unique_ptr<CommandProgress> showSteps(const QString &label, int steps, bool cancellable);

    // The step count's range and place; a busy indicator ignores them. Setting the value lets
    // the event loop run, so that the dialog paints and its Cancel button is heard.
    virtual void setMaximum(int steps);
    virtual void setValue(int step);
    virtual int value() const;
    // Advances by one step.
    void advance() { setValue(value() + 1); }
    // Whether the user pressed Cancel; always false without a Cancel button.
    virtual bool cancelled() const;
};
