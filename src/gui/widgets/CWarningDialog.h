#pragma once

#include "ui_WarningWidget.h"

#include <QDialog>
#include <QString>

class QSettings;

// The program's modal warning and information box, 480 pixels wide: a bold heading over a
// message, the program's picture, an accepting and a cancelling button. A warning carries a key:
// a user who ticks "Do not show me this message again." and accepts never sees it again, and
// later requests for it succeed at once, with a "Hidden warning dialog" line in the log. The
// choice is kept in the application settings as "WarningDialog/<key>/ShowWarning" (false once
// asked). Callers make it on the stack for one question. GUI thread only.
class CWarningDialog : public QDialog, public Ui::WarningWidget
{
    Q_OBJECT

public:
    // Empty button texts keep "Yes" and "Cancel".
    CWarningDialog(QString title, QString key, QWidget *parent, QString message, QString acceptText = QString(),
                   QString cancelText = QString());

    // Shows the warning unless the user asked not to see it again; true when the caller may go
    // on (accepted, or skipped). Accepting with the check box ticked remembers not to show it.
    virtual bool runWarning();
    // An information box: "OK" alone. The remembered choice applies to it too unless
    // setIgnoreWarning(false) came first.
    virtual void runInform();
    // False hides the check box and shows the box every time, reading and writing nothing.
    virtual void setIgnoreWarning(bool ignore);

    // The one-line information box: shown every time, nothing stored.
    static void inform(QWidget *parent, QString title, QString message);

    QString key() const { return m_key; }

public slots:
    virtual void on_btnCancel_clicked();
    virtual void on_btnAccept_clicked();

protected:
    // The box grows 10 pixels when shown, below its last line.
    void showEvent(QShowEvent *event) override;

    // The application settings, or null without a globals object (nothing is remembered then).
    static QSettings *settings();
    QString showKey() const;
    // As small as the box may be at its fixed width, and as high as its texts need.
    void fitToText();

    QString m_key;
    bool m_ignoreWarning = true;
};
