#pragma once

#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QString>

class QWidget;
class WidgetInfoDumper;

namespace LumoraStyle {

// The application's one style: Fusion's drawing under a fixed dark palette and the style sheet of
// the program's resources (":/stylesheets/stylesheet.css", its images under ":/images/"). It is
// not installed on the application object: every window, tool bar, panel, pop-up and dialog
// gives it to itself with applyTo in its constructor, and painting code takes its colours from
// palette(). One object per run, made by the start-up with makePlatformStyle and reached through
// instance(). The sheet and the palette are read the first time they are asked for and kept for
// the run, without locks: GUI thread only.
class Style : public QProxyStyle
{
    Q_OBJECT

public:
    Style();
    ~Style() override;

    // A new style of this platform's variant, owned by the caller; in a development build (the
    // "marletdev" marker) it carries the widget information dumper.
    static Style *makePlatformStyle();
    // The run's style: the one installed, else one made on first use and owned by the application
    // object (tests build windows without the start-up).
    static Style *instance();
    // Installs the run's style, not owned, and makes its palette the application's; null lets
    // instance() make its own again.
    static void install(Style *style);

    // The sheet's text; the platform variants add the base font size.
    virtual QString styleSheet() const;
    // The dark palette: all 18 roles in the three groups; Link and LinkVisited are the
    // application's.
    virtual QPalette palette() const;
    // The palette of the application object, which every widget without the sheet draws with
    // (a message box or a chooser with no styled parent, a parentless dialog of a lower layer):
    // the dark palette with its window, button and text roles of the active and inactive groups
    // made readable on each other at 4.5:1 at least. The sample form's window text is a grey
    // just below the window's grey (1.17:1), which the sheet's rules cover wherever it applies.
    QPalette applicationPalette() const;
    // Style-sheet declarations, not rules, for panel headings and tool-bar text: the caller wraps
    // them ("QLabel { %1 }"). The base style has none.
    virtual QString headingFont() const;
    virtual QString toolbarFont() const;

    // Gives the widget the style sheet, then the palette, then this style. A widget whose parent
    // (or an ancestor) was given the sheet takes its rules from there and gets no copy of its
    // own: so every widget may call it, made in its parent, at little cost.
    void applyTo(QWidget *widget);
    // A widget styled while it had no styled ancestor (made inside a widget without a parent, as
    // a form's scroll area contents are) carries a copy of the sheet, which every widget under it
    // is matched against besides its ancestor's: once it stands under a styled ancestor, this
    // lets the copy go. Nothing for any other widget.
    void dropCopy(QWidget *widget);

    // Disabled text is drawn plainly in the palette's disabled colours, neither etched nor
    // dithered; every other hint is Fusion's.
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;

    // Installs the developer's widget dumper as an event filter of the application object: a
    // right click with Control, Alt or Shift held then writes facts about the clicked widget to the
    // log and is not delivered. Only for development builds, since it takes those clicks from the
    // widgets. A second call does nothing.
    void installWidgetInfoDumper();
    bool hasWidgetInfoDumper() const { return m_dumper != nullptr; }

protected:
    // The sheet resource's text and the palette sample form's palette; each is read once and
    // kept. An unreadable sheet is an assertion's report and an empty sheet.
    virtual QString readStyleSheet() const;
    virtual QPalette readPalette() const;

private:
    static bool styledAncestor(const QWidget *widget);

    mutable QString m_styleSheet;
    mutable QPalette m_palette;
    mutable bool m_paletteLoaded = false;
    WidgetInfoDumper *m_dumper = nullptr;
    static inline QPointer<Style> s_installed;
};

// The Linux variant: the sheet ends with the base font size, and headings and tool-bar text have
// theirs; all of them smaller while the small interface is chosen (read at every call, so a change
// reaches the widgets styled afterwards). Sizes are pixels of the application font's family.
class LinuxStyle : public Style
{
    Q_OBJECT

public:
    QString styleSheet() const override;
    QString headingFont() const override;
    QString toolbarFont() const override;
};

} // namespace LumoraStyle
