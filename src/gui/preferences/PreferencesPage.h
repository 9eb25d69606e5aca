#pragma once

#include <QWidget>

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
};
