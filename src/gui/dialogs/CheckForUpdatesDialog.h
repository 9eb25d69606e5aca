#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CheckForUpdatesDialog;
}

// The small window of the update check and of the help lookup: an HTML text and an OK button.
// It is not modal and its owner keeps it; OK hides it and tells the owner (okPressed), which
// deletes it once nothing is pending. GUI thread.
class CheckForUpdatesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CheckForUpdatesDialog(QWidget *parent = nullptr);
    ~CheckForUpdatesDialog() override;

    // The text browser's content, as HTML.
    void SetText(const QString &html);
    // What the text browser shows, as plain text.
    QString text() const;

signals:
    void okPressed();

public slots:
    void OKClicked();

private:
    std::unique_ptr<Ui::CheckForUpdatesDialog> m_ui;
};
