#pragma once

#include "AssetPtr.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CameraReader;
class CameraReaderAsset;
class LensDB;
class OptionChangeList;
class OptionList;
class SettingsAsset;
class VersionAsset;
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
    // Sets it, as the binding does before it runs the dependency rules for a widget.
    void setToolsWindow(QObject *window) { m_toolsWindow = window; }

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
    // The grey-point picker's button: the keyboard focus to the main window and the main tool
    // bar's lasting cursor mode to the picker.
    virtual void buttonClickWhite(QObject *who);

    bool doMoreDependencies(OptionChangeList &, bool) { return true; }
    bool optionChanged(OptionChangeList &, bool, const QList<QObject *> &) { return true; }

    // The options that must change with one: the option dependency rules add them to the change
    // list, after relaying the change to the plug-ins; a plug-in's option goes to its own
    // do-dependencies callback instead. Only the change list and the widgets below the tools
    // window change, never the version's settings.
    virtual void doDependencies(const QString &option, int group, OptionList *changes,
                                const AssetPtr<CameraReaderAsset> &reader, const AssetPtr<SettingsAsset> &settings,
                                const QString &pluginName);
    // Refills the profile combo boxes of the lens correction form (a root named
    // "LensCorrection_bis") for the hot version, signals blocked, and shows or hides its
    // "uncalibrated" notice. Never changes an option.
    virtual void PopulateLensCorrectionControls(QWidget *widget) const;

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
    // A push button of a form: a plug-in's button calls the plug-in's callback on a copy of its
    // data block and, for a settings button, sets its option on the hot version as one step.
    // Buttons of the built-in forms do their work through their own slots.
    void buttonClick(QObject *who);
    // The lens settings of the hot version reloaded from its EXIF data as one step.
    virtual void slotResetLensProfile(QObject *who);
    // A noise profile file chosen by the user, or generated from the hot image, becomes the hot
    // version's profile as one step.
    virtual void slotBrowseForQuietrixProfile(QObject *who);
    virtual void slotGenerateQuietrixProfile(QObject *who);
    // The lens correction help page.
    virtual void slotUncalibratedLens(const QString &link);

    // The name of a tool button: its object name up to the last "_", the whole name when it has
    // none or only a leading one.
    static QString buttonName(const QObject *button);
    // Sets the version's noise profile option to the path as one undoable step of its own; false,
    // pushing nothing, when the option cannot be written.
    static bool applyQuietrixProfile(const AssetPtr<VersionAsset> &version, const QString &path);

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
    // The lens profile rule: make, model, lens and focal length fill each other and the
    // coefficients.
    void lensProfileDependencies(const LensDB &database, OptionList *changes, const OptionList *base,
                                 const CameraReader *reader);

    QPointer<QObject> m_toolsWindow;
};
