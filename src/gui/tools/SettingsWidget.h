#pragma once

#include <QColor>
#include <QWidget>

class SettingsReceiver;

// The root of a tool form file: the form file connects each option widget's change signal to the
// slot of its value type here, resets to clearOption() and tool buttons to buttonClick(). Each
// slot hands the sending widget to the receiver of its parent form; outside a form, or in a form
// without receiver, the slots do nothing. It must be the form file's top widget, so that loading
// makes it a direct child of its form.
class SettingsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // The receiver of the parent tool form; null when the parent is none.
    SettingsReceiver *receiver() const;

public slots:
    void buttonClick();
    void buttonClickWhite();
    void setOption(int value);
    void setOption(const QString &value);
    void setOption(bool value);
    void setOption(const QColor &value);
    void clearOption();
    void slotPickProfile();
    void slotResetLensProfile();
    void slotBrowseForQuietrixProfile();
    void slotGenerateQuietrixProfile();
    void slotUncalibratedLens(const QString &link);

private:
    void forwardSender(void (SettingsReceiver::*call)(QObject *));
};
