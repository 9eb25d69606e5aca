#pragma once

#include "PreferencesPage.h"
#include "ui_SoftProofingPreferencesWidget.h"

// The Soft Proofing page: the output profiles soft proofing can simulate. The rows, top to
// bottom, are the list the page stores; a new profile enters at the top. The soft-proofing list
// changes only when the page saves after an edit, and when the profile in use is gone from it,
// soft proofing is turned off. GUI thread.
class SoftProofingPreferencesWidget : public PreferencesPage, public Ui::SoftProofingPreferencesWidget
{
    Q_OBJECT

public:
    SoftProofingPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags);

    void loadSettings() override;
    void saveSettings() override;

    // The rows' profile paths, top to bottom.
    QStringList profiles() const;

public slots:
    void addSoftProofProfile();
    void removeSoftProofProfile();
    void enableButtons();

private:
    QTreeWidgetItem *addRow(const QString &path, QTreeWidgetItem *after);

    bool m_modified = false;
};
