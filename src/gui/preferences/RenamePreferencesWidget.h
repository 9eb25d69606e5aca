#pragma once

#include "PreferencesPage.h"
#include "ui_RenamePreferencesWidget.h"

#include <functional>
#include <optional>

class RenameFormatModel;

// The Renaming page: the named rename formats, edited in the page's own copy (its model) until
// the page saves, which writes the formats file and has the program's format list read it
// again. It fills itself when it is built. GUI thread.
class RenamePreferencesWidget : public PreferencesPage, public Ui::RenamePreferencesWidget
{
    Q_OBJECT

public:
    RenamePreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags);
    ~RenamePreferencesWidget() override;

    void saveSettings() override;
    RenameFormatModel *model() const { return m_model; }

    // The name and template the "New Renaming Format" dialog was left with, none when it was
    // cancelled; the dialog unless a test installs another asker (null puts it back).
    using FormatAsker = std::function<std::optional<std::pair<QString, QString>>(QWidget *parent)>;
    static void setFormatAsker(FormatAsker asker);

public slots:
    virtual void removeRenameFormat();
    virtual void addRenameFormat();

private:
    RenameFormatModel *m_model = nullptr;
};

// Removes the table's current row and makes the row that followed it current (none after the
// last): the Renaming and Sequences pages' "Remove Current".
void removeCurrentTableRow(QTableView *table);
// Both pages' tables: columns across the whole width, no sorting by header, no row numbers.
void setUpPreferencesTable(QTableView *table);
