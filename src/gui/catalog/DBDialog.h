#pragma once

#include "DbID.h"

#include <QDialog>

#include <optional>

class DBModel;
class DBView;
class QPushButton;

// The modal chooser of a folder of a mounted catalogue (where imported or copied images go): a
// tree of its own over every mounted catalogue, without editing or context menu, and buttons that
// run the main window's "Open Catalog..." and "New Catalog..." so that a catalogue can be had
// without leaving it. A catalogue mounted meanwhile shows up at once. The caller reads the folder
// last selected once exec() answered. GUI thread only.
class DBDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DBDialog(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~DBDialog() override;

    // Opens the tree down to the folder and selects it; an invalid id is ignored.
    void select(const DbID &id) const;
    DbID lastSelectedID() const;
    QString lastSelected() const;
    // The catalogue buttons follow the main window's actions.
    void enableButtons();

    DBView *view() const { return m_view; }
    QPushButton *openButton() const { return m_openButton; }
    QPushButton *newButton() const { return m_newButton; }

    // The chooser as the prompter and the import dialog ask it: titled, application- or
    // window-modal as the caller is, opened at the folder; the folder chosen, none when it was
    // cancelled.
    struct Choice {
        DbID folder;
        QString path;
    };
    static std::optional<Choice> choose(QWidget *parent, const QString &title, const DbID &start);

public slots:
    void newCatalogTriggered();
    void openCatalogTriggered();

private:
    void runAction(int number);

    DBModel *m_model = nullptr;
    DBView *m_view = nullptr;
    QPushButton *m_openButton = nullptr;
    QPushButton *m_newButton = nullptr;
};
