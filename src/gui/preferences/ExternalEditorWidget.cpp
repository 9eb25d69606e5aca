/*
 * Lets the user pick the program that edits image copies and the format of those copies, working
 * on private copies of the editor and settings taken from the target in loadSettings(). The combo
 * is laid out once in the constructor, and the index members remembered there tell the later slots
 * what a row means. Choosing a file or clearing changes the working editor at once and refreshes
 * entry 0, while picking a listed default is resolved from the combo's row in saveSettings().
 * Nothing reaches the target before that call.
 */
#include "ExternalEditorWidget.h"

#include "Globals.h"
#include "LumoraStyle.h"
#include "Prompter.h"
#include "RoundtripQueue.h"

#include <QFileInfo>
#include <QSignalBlocker>
#include <QStandardPaths>

namespace {

// A function-local static, so it is set up on first use and shared by all pages.
ExternalEditorWidget::DefaultEditors &defaultsSource()
{
    static ExternalEditorWidget::DefaultEditors source = &ExternalEditor::defaultEditors;
    return source;
}

// The chooser starts in the first applications folder there is, where the desktop files are.
QString applicationsFolder()
{
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        if (QFileInfo(folder).isDir())
            return folder;
    return QString();
}

} // namespace

// The constructor calls the source once and keeps the result, so a new source affects pages built
// afterwards. An empty function restores the real list, which keeps the constructor's call from
// throwing.
void ExternalEditorWidget::setDefaultEditorsSource(DefaultEditors source)
{
    defaultsSource() = source ? std::move(source) : DefaultEditors(&ExternalEditor::defaultEditors);
}

ExternalEditorWidget::ExternalEditorWidget(QWidget *parent, ExternalEditor *editor)
    : PreferencesPage(parent), m_target(editor ? editor : ExternalEditor::instance())
{
    setupUi(this);
    LumoraStyle::Style::instance()->applyTo(this);
    const QString home = globals ? globals->getSystemHome().qstring() : QString();
    btnClear->setIconFile(home + QStringLiteral("/images/close16.svg"), QSize(16, 16));

    // The names end at the first empty one. No row is skipped before it, so a combo row equals the
    // profile's position in the list, which is the number loaded and saved as the colour space.
    for (const QString &name : RoundtripQueue::profilesDisplay()) {
        if (name.isEmpty())
            break;
        cbbColorSpace->addItem(name);
    }

    // Separators count as rows. With three defaults the rows are 0 working editor, 1 separator, 2
    // to 4 defaults, 5 separator, 6 "Choose...", so m_firstDefault is 2 and m_chooseIndex is 6.
    // With no defaults "Choose..." is row 2 and m_firstDefault stays -1.
    m_defaults = defaultsSource()();
    cbbEditor->clear();
    cbbEditor->addItem(QString());
    cbbEditor->insertSeparator(1);
    if (!m_defaults.isEmpty())
        m_firstDefault = cbbEditor->count();
    for (const ExternalEditor::EditorData &editorData : std::as_const(m_defaults))
        cbbEditor->addItem(ExternalEditor::applicationName(editorData.appPath()));
    if (!m_defaults.isEmpty())
        cbbEditor->insertSeparator(cbbEditor->count());
    m_chooseIndex = cbbEditor->count();
    cbbEditor->addItem(tr("Choose..."));
}

void ExternalEditorWidget::loadSettings()
{
    m_editor = m_target->editor();
    m_settings = m_target->settings();
    {
        const QSignalBlocker formatBlocker(cbbFileFormat);
        const QSignalBlocker spaceBlocker(cbbColorSpace);
        cbbFileFormat->setCurrentIndex(m_settings.format() == ExternalEditor::EditorSettings::Tiff8 ? 0 : 1);
        cbbColorSpace->setCurrentIndex(m_settings.colorSpace());
        spinDpi->setValue(m_settings.dpi());
    }
    updateEditorCombo();
}

void ExternalEditorWidget::updateEditorCombo()
{
    const QSignalBlocker blocker(cbbEditor);
    cbbEditor->setItemText(0, ExternalEditor::applicationName(m_editor.appPath()));
    cbbEditor->setCurrentIndex(0);
}

// Going back to a filled entry 0 needs no work, because picking a default never touched m_editor.
void ExternalEditorWidget::on_cbbEditor_activated(int index)
{
    if (index == m_chooseIndex)
        on_btnChoose_clicked(true);
    else if (index == 0 && cbbEditor->itemText(0).isEmpty())
        m_editor = ExternalEditor::EditorData();
    // A default editor chosen in the combo takes effect when the page saves.
}

// The button's own click passes its checked state, false for a plain push button; the combo
// handler passes true.
void ExternalEditorWidget::on_btnChoose_clicked(bool resetCombo)
{
    QString filter = tr("Applications (*.desktop)");
    const QString filters = filter + QStringLiteral(";;") + tr("Programs (*)");
    const QStringList chosen =
            Prompter::current()->askOpenFiles(tr("Select External Editor"), applicationsFolder(), filters, filter,
                                              parentWidget());
    // A cancelled chooser gives an empty list and so an empty path, which fails the isFile() test
    // below.
    const QString path = chosen.value(0);
    const QFileInfo file(path);
    // A desktop entry, or a program the editor can be started as.
    const bool usable = file.isFile() && (path.endsWith(QLatin1String(".desktop")) || file.isExecutable());
    const QString identifier = usable ? ExternalEditor::identifierFromPath(path) : QString();
    if (!identifier.isEmpty()) {
        m_editor.setAppPath(path);
        m_editor.setIdentifier(identifier);
        updateEditorCombo();
        return;
    }
    // "Choose..." never stays selected; a cancelled click on the button leaves the combo alone.
    if (resetCombo)
        cbbEditor->setCurrentIndex(0);
}

void ExternalEditorWidget::on_btnClear_clicked()
{
    m_editor = ExternalEditor::EditorData();
    updateEditorCombo();
}

void ExternalEditorWidget::saveSettings()
{
    m_settings.setFormat(cbbFileFormat->currentIndex() >= 1 ? ExternalEditor::EditorSettings::Tiff16
                                                            : ExternalEditor::EditorSettings::Tiff8);
    m_settings.setColorSpace(cbbColorSpace->currentIndex());
    m_settings.setDpi(spinDpi->value());
    m_target->setSettings(m_settings);
    const int current = cbbEditor->currentIndex();
    // With three defaults, row 4 gives 4 - 2 = 2, the third default; row 6, "Choose...", gives 4
    // and is rejected by the size test, leaving m_editor as it was.
    if (current != 0 && m_firstDefault >= 0) {
        const int chosen = current - m_firstDefault;
        if (chosen >= 0 && chosen < m_defaults.size()) {
            const ExternalEditor::EditorData &picked = m_defaults.at(chosen);
            m_editor = ExternalEditor::EditorData(picked.identifier(), picked.appPath(), QString(), QString());
        }
    }
    m_target->setEditor(m_editor);
}
