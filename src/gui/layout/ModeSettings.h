#pragma once

#include <QList>
#include <QSize>
#include <QStringList>

#include <array>

class QSettings;

// The layout of one view mode of the browser window: the window's size, which of the three
// panels (0 organize, 1 thumbnails, 2 image) show, their positions (the inner splitter takes
// the panels at positions 1 and 2; a panel other than the organize panel at position 0 is left
// out), the inner splitter's orientation (even: side by side) and the sizes of both splitters.
// A plain value; the browser window copies a mode's record when it applies the mode and writes
// the live layout back into it as the user resizes panels.
//
// The eight records live in modes(), each the factory layout of its mode until loadAllModes()
// reads the settings store; saveAllModes() writes them back. GUI thread.
class ModeSettings
{
public:
    static constexpr int kModes = 8;

    // The factory layout of the mode. The window size is three quarters of the width and four
    // fifths of the height of the base: the main window's centre once it is shown, else the
    // available area of its screen (or the primary screen).
    void loadDefaultConfig(int mode);
    // The same layout over a base size of the caller's.
    void loadDefaultConfig(int mode, const QSize &base);
    static QSize defaultSize(const QSize &base);

    // The stored form: the format version "1", orientation, spare value, width, height, each
    // panel's position and hidden flag, the two outer sizes and the inner sizes.
    QStringList toList() const;
    // Reads the stored form into the record; false, leaving the record untouched, when the list
    // is not one (too short, another version, an entry that is no integer, a negative size).
    bool fromList(const QStringList &list, int mode);

    // The eight records, by mode.
    static std::array<ModeSettings, kModes> &modes();
    // Reads "/UberWindow/layout<k>" of the store into every record; a record whose entry is
    // missing or does not parse takes its factory layout.
    static void loadAllModes(QSettings &store);
    static void loadAllModes();
    // Whether the records were read from a settings store in this process.
    static bool loaded();
    static void saveAllModes(QSettings &store);
    // False when the store could not write them (logged).
    static bool saveAllModes();
    static QString key(int mode);

    bool operator==(const ModeSettings &other) const = default;

    int mode = -1;
    int orientation = 2;
    // Stored and loaded with the record; the window does not act on it.
    int spare = 1;
    QSize size;
    QList<int> outerSizes;
    QList<int> innerSizes;
    std::array<int, 3> positions{0, 1, 2};
    std::array<bool, 3> hidden{false, false, false};
};
