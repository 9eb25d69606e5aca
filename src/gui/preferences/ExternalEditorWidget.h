#pragma once

#include "ExternalEditor.h"
#include "PreferencesPage.h"
#include "ui_ExternalEditorWidget.h"

#include <QList>

#include <functional>

// The External Editor page: the application the versions are sent to and how their edit copies
// are rendered (TIFF depth, colour space, dpi). The editor combo holds the working editor in entry
// 0, then the installed default editors between separators, then "Choose...", which asks for a
// desktop file of the applications folders or a program. Everything stays on the page until it
// saves, which hands the settings and then the editor to the external editor, which stores each.
// GUI thread.
class ExternalEditorWidget : public PreferencesPage, private Ui::ExternalEditorUi
{
    Q_OBJECT

public:
    // The default editors the combo offers; ExternalEditor::defaultEditors unless a test gives
    // its own list.
    using DefaultEditors = std::function<QList<ExternalEditor::EditorData>()>;
    static void setDefaultEditorsSource(DefaultEditors source);

    // The page over the program's external editor (ExternalEditor::instance()) or the one given.
    explicit ExternalEditorWidget(QWidget *parent, ExternalEditor *editor = nullptr);

    void loadSettings() override;
    void saveSettings() override;
    // Entry 0 shows the working editor and is selected.
    void updateEditorCombo();

    const ExternalEditor::EditorData &workingEditor() const { return m_editor; }
    int firstDefaultIndex() const { return m_firstDefault; }
    int chooseIndex() const { return m_chooseIndex; }

    QComboBox *editorCombo() const { return cbbEditor; }
    QComboBox *formatCombo() const { return cbbFileFormat; }
    QComboBox *colorSpaceCombo() const { return cbbColorSpace; }
    QSpinBox *dpiSpin() const { return spinDpi; }
    QPushButton *chooseButton() const { return btnChoose; }
    CIconButton *clearButton() const { return btnClear; }

public slots:
    // Asks for an application; resetCombo puts the combo back on entry 0 when nothing was taken.
    void on_btnChoose_clicked(bool resetCombo = false);
    void on_cbbEditor_activated(int index);
    void on_btnClear_clicked();

private:
    ExternalEditor *m_target;
    ExternalEditor::EditorData m_editor;
    ExternalEditor::EditorSettings m_settings;
    QList<ExternalEditor::EditorData> m_defaults;
    int m_firstDefault = -1;
    int m_chooseIndex = -1;
};
