#pragma once

#include <QObject>
#include <QVariant>

class QWidget;

// Turns the signals of a tool form's widgets into changes of the option each widget is named
// after (the object name up to its last "_"). One per form, owned by the form. Writing the
// change into the hot version's settings belongs to the widget-to-option binding; until that is
// installed the receiver announces each request, which is what the form's own help (reset on
// double click) and the tests rely on. GUI thread.
class SettingsReceiver : public QObject
{
    Q_OBJECT

public:
    explicit SettingsReceiver(QObject *parent = nullptr) : QObject(parent) {}

    // The option a widget edits: its object name up to the last "_"; empty without one.
    static QString optionName(const QObject *widget);

    // Resets the widget's option; true when the widget names an option (the event is then used).
    virtual bool clearOption(QObject *widget);
    virtual bool setOption(QObject *widget, const QVariant &value);
    virtual bool buttonClick(QObject *widget);
    // The pickers, the lens profile and the noise profile commands of the forms' buttons; their
    // work comes with the panels that own it, so here they do nothing.
    virtual void buttonClickWhite(QObject *) {}
    virtual void slotPickProfile(QObject *) {}
    virtual void slotResetLensProfile(QObject *) {}
    virtual void slotBrowseForQuietrixProfile(QObject *) {}
    virtual void slotGenerateQuietrixProfile(QObject *) {}
    virtual void slotUncalibratedLens(const QString &) {}

signals:
    void optionCleared(const QString &option);
    void optionSet(const QString &option, const QVariant &value);
    void buttonClicked(const QString &button);
};
