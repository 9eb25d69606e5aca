#pragma once

#include "LumoraStyle.h"

#include <QWidget>

class QSettings;

// A page of the preferences dialog. The dialog builds each page with itself as parent, has it read
// the current values once (loadSettings; the Renaming, Sequences and Keyboard pages fill
// themselves instead) and write them back on "Apply" and "OK" (saveSettings), whether or not the
// user changed anything: each page decides itself what changed. A page keeps its edits in its own
// controls or working copies until it saves. GUI thread.
class PreferencesPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void loadSettings() {}
    virtual void saveSettings() {}

protected:
    // What a page's constructor does first: its flags and name, its form (setupUi), the style.
    template <typename SetupForm>
    void setUpPage(const char *name, Qt::WindowFlags flags, SetupForm setupForm)
    {
        setWindowFlags(flags);
        if (name)
            setObjectName(QString::fromLatin1(name));
        setupForm();
        LumoraStyle::Style::instance()->applyTo(this);
    }
};

// The program's settings store, or none before the globals object is made (and after it goes).
QSettings *programSettings();
