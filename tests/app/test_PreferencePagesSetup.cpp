// The preferences pages' wiring of the start-up: the external editor's not-configured question,
// answered "Preferences...", opens the dialog at the External Editor page.

#include "PreferencePagesSetup.h"

#include "BatchOutputSetup.h"
#include "CropPreferencesWidget.h"
#include "ExternalEditor.h"
#include "ExternalEditorWidget.h"
#include "GlobalsTestSupport.h"
#include "ModalAnswer.h"
#include "PreferencesDialog.h"
#include "ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace {

TEST(PreferencePagesSetup, ThePreferencesAnswerOfAnEditorNotSetUpOpensTheEditorsPage)
{
    QTemporaryDir dir;
    lumoratest::ScopedGlobals scoped(dir.filePath(QStringLiteral("settings.ini")));
    lumoratest::ScriptedPrompter prompter;
    installBatchOutputHooks();
    installPreferencePages();
    ExternalEditor editor;
    ASSERT_TRUE(editor.editor().appPath().isEmpty());

    prompter.scriptRememberedWarning(true);
    int row = -1;
    bool editorPage = false;
    {
        const lumoratest::ModalAnswer<PreferencesDialog> answer([&](PreferencesDialog *dialog) {
            row = dialog->m_listBox->currentRow();
            editorPage = qobject_cast<ExternalEditorWidget *>(dialog->m_widgetStack->currentWidget()) != nullptr;
            dialog->reject();
        });
        editor.editSelectedImages();
        EXPECT_TRUE(answer.answered());
    }
    EXPECT_EQ(row, 11);
    EXPECT_TRUE(editorPage);

    // Without a main window the crop panel's reload has nothing to reach and does nothing.
    CropPreferencesWidget::hooks().reloadCropTool();
    ExternalEditor::hooks() = ExternalEditor::Hooks();
    CropPreferencesWidget::hooks() = CropPreferencesWidget::Hooks();
}

} // namespace
