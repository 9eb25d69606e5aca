#pragma once

#include "AssetPtr.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CameraReaderAsset;
class OptionChangeList;
class OptionList;
class SettingsAsset;
class QWidget;

// Turns the signals of a tool form's widgets into settings changes of the hot version. A widget
// edits the option it is named after (its object name up to the last "_"); plug-in forms name
// their option group in "MARLET_PLUGIN_GROUP" on the widget or an ancestor below the dock.
// Every signal becomes one change list (the option, the markers "optionchanged" and
// "hasSettings", what the dependency rules add), wrapped as settings of one layer and pushed as
// a settings change of the hot version alone on the command stack, which applies it at once.
// Successive values of one option fold into one history step and one undo entry further down;
// nothing is buffered here, so no value is ever lost.
//
// One per form, made by the form without parent and deleted by it. GUI thread only: the slots
// block on the hot version's assets there.
class SettingsReceiver : public QObject
{
    Q_OBJECT

public:
    explicit SettingsReceiver(QObject *parent = nullptr) : QObject(parent) {}

    // The option a widget edits: its object name up to the last "_"; empty without one.
    static QString optionName(const QObject *widget);
    // The option group of a plug-in group name: 0 for none (the program's own options), -1 for
    // one that no loaded plug-in has.
    static int groupId(const QString &groupName);

    // The dock below which the widget whose change, reset or click was handled last sits; null
    // before the first one and when that widget was in no dock.
    QObject *toolsWindow() const { return m_toolsWindow; }

    // Hooks of the receiver's change notices, for receivers that follow changes themselves.
    virtual bool optionsAboutToChange(OptionChangeList &, bool) { return true; }
    // Whether the receiver takes a change notice: false without a tools window; a notice meant
    // for other top windows (it names window hashes, none of them the current one's) is taken
    // and left alone.
    virtual bool optionChanged(OptionChangeList &changes, bool flag);
    virtual bool optionEnable(OptionChangeList &, bool) { return false; }
    virtual bool sendAllChanges() { return true; }
    virtual void slotPickProfile(QObject *) {}
    virtual void slotPickOutputProfile(QObject *) {}
    virtual void slotMaximizeCrop(QObject *) {}
    virtual void buttonClickWhite(QObject *) {}

    bool doMoreDependencies(OptionChangeList &, bool) { return true; }
    bool optionChanged(OptionChangeList &, bool, const QList<QObject *> &) { return true; }

    // The options that must change with one: the option dependency rules add them to the change
    // list. The rules come with the dependency panels; until then a change carries only its own
    // option and the version's rules.
    virtual void doDependencies(const QString &option, int group, OptionList *changes,
                                const AssetPtr<CameraReaderAsset> &reader, const AssetPtr<SettingsAsset> &settings,
                                const QString &pluginName);
    // Refreshes the lens correction controls below the widget for the hot version; they are
    // filled with the lens panel.
    virtual void PopulateLensCorrectionControls(QWidget *) {}

public slots:
    // A widget's value for its option of the hot version. preClose starts a new history step
    // (and undo entry) first.
    void setOption(int i, QObject *who, bool preClose = false);
    void setOption(const QString &s, QObject *who, bool preClose = false);
    void setOption(bool b, QObject *who, bool preClose = false);
    void setOption(const QColor &color, QObject *who, bool preClose = false);
    // Resets the widget's option to its default, a step of its own; "kelvin" and "tint" to the
    // camera's as-shot balance. True when the default list holds the option (the form's event
    // filter then takes the event), whether or not a value could be set.
    bool clearOption(QObject *who);
    bool buttonClick(QObject *who);
    // The lens and noise profile commands of the forms' buttons come with those panels.
    virtual void slotResetLensProfile(QObject *) {}
    virtual void slotBrowseForQuietrixProfile(QObject *) {}
    virtual void slotGenerateQuietrixProfile(QObject *) {}
    virtual void slotUncalibratedLens(const QString &) {}

signals:
    // Tool buttons are announced until their panel handles them.
    void buttonClicked(const QString &button);

private:
    enum class Arrives { Int, Text, Bool, Colour };
    struct Owner
    {
        QString group;
        QString plugin;
    };
    // The group and plug-in names met walking up from the widget to the dock, which becomes the
    // tools window.
    Owner walkUp(QObject *who);
    void apply(Arrives kind, const QVariant &value, QObject *who, bool preClose);

    QPointer<QObject> m_toolsWindow;
};
