// The catalogue chooser as the program installs it: a batch queue's library prompt through the
// program's prompter and the import dialog's catalogue picker both show the catalogue dialog, and
// the folder chosen there is their answer.

#include "CatalogTreeTestSupport.h"

#include "BatchQueue.h"
#include "BatchQueuePrompts.h"
#include "CatalogueTreeSetup.h"
#include "OutputFormat.h"
#include "DBDialog.h"
#include "ImportDialogServices.h"
#include "ModalAnswer.h"
#include "WidgetPrompter.h"

#include <memory>

using namespace cattreetest;

namespace {

class CatalogueChooserTest : public CatalogTreeTest
{
protected:
    void SetUp() override
    {
        CatalogTreeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_previous = Prompter::install(nullptr);
        WidgetPrompter::install();
        m_folder = m_main->folder(m_main->root(), QStringLiteral("Shoots"));
    }
    void TearDown() override
    {
        Prompter::install(m_previous);
        ImportCataloguePicker::installed() = nullptr;
        CatalogTreeTest::TearDown();
    }
    // Answers the next catalogue dialog as a user would, while the answer returned lives: the
    // folder chosen, then OK.
    std::unique_ptr<lumoratest::ModalAnswer<DBDialog>> chooseInNextDialog(QString *title)
    {
        return std::make_unique<lumoratest::ModalAnswer<DBDialog>>([this, title](DBDialog *dialog) {
            *title = dialog->windowTitle();
            dialog->select(m_folder);
            dialog->accept();
        });
    }

    Prompter *m_previous = nullptr;
    DbID m_folder;
};

TEST_F(CatalogueChooserTest, TheBatchQueuesLibraryPrompt)
{
    BatchQueue queue(MString("Copies"));
    auto *copy = new CopyOutputFormat;
    copy->m_importAfterCopy = true;
    copy->m_promptForLibrary = true;
    queue.outputs() << copy;
    QString title;
    const auto answer = chooseInNextDialog(&title);
    EXPECT_TRUE(BatchQueuePrompts::promptForLibrary(queue, false));
    EXPECT_TRUE(answer->answered());
    EXPECT_EQ(title, QStringLiteral("Choose import location for the Library"));
    EXPECT_EQ(copy->m_importSettings.LibraryID, m_folder.id());
    EXPECT_EQ(copy->m_importSettings.LibraryLoc, QStringLiteral("/Main/Shoots"));
}

TEST_F(CatalogueChooserTest, TheImportDialogsPicker)
{
    installCatalogueChooser();
    ASSERT_TRUE(ImportCataloguePicker::installed());
    QString title;
    const auto answer = chooseInNextDialog(&title);
    const std::optional<ImportCataloguePicker::Choice> choice =
            ImportCataloguePicker::installed()(nullptr, QStringLiteral("Choose Library import location"), m_main->root());
    EXPECT_TRUE(answer->answered());
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(title, QStringLiteral("Choose Library import location"));
    EXPECT_EQ(choice->container, m_folder);
    EXPECT_EQ(choice->path, QStringLiteral("/Main/Shoots"));
}

} // namespace
