#pragma once

#include "PrintLayout.h"

class MSettingsHeading;
class QPrinter;

// A print format: turns the printable area of the printer's current page, in whole millimetres,
// and the format's own settings into a page layout. Every print queue owns one format of each
// kind and stores the settings of all four in its ".queue" file, one group each. The format
// pages of the print settings set the public members directly, then have the queue regenerate
// its layout. GUI thread only.
class PrintFormat
{
public:
    // The formats by their index in a queue, which is also their page in the settings dialog.
    enum Kind { Custom = 0, FixedSize = 1, NxM = 2, Contact = 3 };
    static constexpr int kKindCount = 4;

    virtual ~PrintFormat();

    // Lays the format out anew for the printer's current page. False, with the layout empty, when
    // the page measures no device pixels (the custom format, which ignores the printer, answers
    // true).
    virtual bool regenLayout(QPrinter *printer);
    // Lays the format out for a printable area of that many whole millimetres (the part of
    // regenLayout after the printer was measured). An area without width or height gets no cells.
    virtual void layOut(int pageWidthMm, int pageHeightMm) = 0;
    // The layout, or null before the first regeneration.
    PrintLayout *layout() { return m_hasLayout ? &m_layout : nullptr; }
    const PrintLayout *layout() const { return m_hasLayout ? &m_layout : nullptr; }

    // Reads the format's group of a queue file; a missing key gives the file format's default
    // (not always the constructor's). True, except for a custom format that names no layout file.
    virtual bool readConfig(const MSettingsHeading &file) = 0;
    // Writes the format's group, every key.
    virtual void writeConfig(MSettingsHeading &file) const = 0;

    // The "scalemode" words of the queue file: "crop" for 0, "reduce" for anything else; any text
    // but "crop" (compared exactly) reads as 1.
    static QString scaleModeWord(int mode);
    static int scaleModeFromWord(const QString &word);

protected:
    // The layout, emptied, made on first use.
    PrintLayout &startLayout();

private:
    PrintLayout m_layout;
    bool m_hasLayout = false;
};
