#include "MenuCommandHooks.h"

#include "ImportDialog.h"
#include "MenuCommandNeighbours.h"

namespace {

// The import dialog behind the folder import command.
class ImportDialogRun : public FolderImportDialog
{
public:
    ImportDialogRun(QWidget *parent, const QString &folder) : m_dialog(parent, folder) {}

    void setPath(const QString &folder) override { m_dialog.setPath(folder); }
    int exec() override { return m_dialog.exec(); }
    DbID targetCatalogue() const override { return m_dialog.m_libraryId; }
    ImportSettings importSettings() const override { return m_dialog.importSettings(); }

private:
    ImportDialog m_dialog;
};

} // namespace

void installMenuCommandHooks()
{
    MenuCommandNeighbours::installed().makeImportDialog = [](QWidget *parent, const QString &folder) {
        return std::unique_ptr<FolderImportDialog>(new ImportDialogRun(parent, folder));
    };
}
