#pragma once

#include <QString>

#include <memory>

// What a command shows while it holds the GUI thread for a long piece of catalogue work (a
// change of many versions): a busy indicator without steps or cancel, since the work runs in
// catalogue transactions the user cannot interrupt. The windows' layer makes it, through the
// maker that start-up installs into CommanderNeighbours; this layer has no widgets. The
// indicator shows from the moment it is made (it has painted once when the maker returns) and
// goes when it is destroyed.
class CommandProgress
{
public:
    virtual ~CommandProgress() = default;

    // Work on more than this many versions shows the indicator; less is over before the user
    // would see it.
    static constexpr int kShownAbove = 50;

    // The installed indicator with the label when the work covers more than kShownAbove
    // versions; null otherwise, and without a maker (logged).
    static std::unique_ptr<CommandProgress> showFor(int versions, const QString &label);
};
