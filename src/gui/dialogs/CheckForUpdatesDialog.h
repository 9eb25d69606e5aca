#pragma once

#include "UpdateNotice.h"

#include <QDialog>

#include <memory>

namespace Ui {
class CheckForUpdatesDialog;
}

// The small window of the update check and of the help lookup: a text and an OK button. Nothing
// it shows is read as HTML: the program's own messages are plain text, and the update service's
// answer comes as a notice the program read itself (UpdateNotice), whose web links open in the
// desktop's browser.
// It is not modal and its owner keeps it; OK hides it and tells the owner (okPressed), which
// deletes it once nothing is pending. GUI thread.
class CheckForUpdatesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CheckForUpdatesDialog(QWidget *parent = nullptr);
    ~CheckForUpdatesDialog() override;

    // The text browser's content, as plain text.
    void SetText(const QString &text);
    // The update service's answer.
    void SetNotice(const UpdateNotice::Notice &notice);
    // What the text browser shows, as plain text.
    QString text() const;

signals:
    void okPressed();

public slots:
    void OKClicked();

private:
    std::unique_ptr<Ui::CheckForUpdatesDialog> m_ui;
};
