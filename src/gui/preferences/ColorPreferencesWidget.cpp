/*
 * Edits the monitor profile and the two default profiles on the page and writes them to the
 * globals on save. The monitor profile is kept as a path in m_monitorProfile, with its edit
 * showing just the file name, while the JPEG and TIFF choices are kept as the text of their
 * labels, which saveSettings reads back. The three select slots share chooseProfile, which asks,
 * checks and reports; its missing flag tells the caller to fall back to a default instead of
 * keeping the present choice. m_systemDefault decides whether the monitor controls can be used.
 */
#include "ColorPreferencesWidget.h"

#include "Globals.h"
#include "ICCManager.h"
#include "PreferencesPagesNeighbours.h"
#include "Prompter.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kColourDefaultProfile = QStringLiteral("srgb.icm");

QString colourProfilesFolder()
{
    return globals ? globals->getSystemHome().qstring() + QStringLiteral("/Profiles/") : QString();
}

// A profile of the "Profiles" folder by its name, any other by its full path.
QString colourStoredName(const QString &path)
{
    const QFileInfo file(path);
    // canonicalFilePath is empty for a folder that does not exist, and the emptiness test keeps
    // that from matching a file whose own canonical path is empty. Only files directly in the
    // folder match: adobe.icm there is stored as "adobe.icm", while one in a sub-folder keeps its
    // full path.
    const QString folder = QFileInfo(colourProfilesFolder()).canonicalFilePath();
    if (!folder.isEmpty() && file.canonicalPath() == folder)
        return file.fileName();
    return file.absoluteFilePath();
}

} // namespace

ColorPreferencesWidget::ColorPreferencesWidget(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : PreferencesPage(parent)
{
    setUpPage(name, flags, [this] { setupUi(this); });
    const QString folderIcon = globals ? globals->getSystemHome().qstring() + QStringLiteral("/images/folder.svg") : QString();
    for (CIconButton *button : {m_selectButton, m_selectJPEGProfile, m_selectTIFFProfile})
        button->setIconFile(folderIcon, QSize(20, 20));
    connect(m_resetButton, &QPushButton::clicked, this, &ColorPreferencesWidget::resetProfile);
    connect(m_selectButton, &CIconButton::clicked, this, &ColorPreferencesWidget::selectProfile);
    connect(m_selectJPEGProfile, &CIconButton::clicked, this, &ColorPreferencesWidget::selectJPEGProfile);
    connect(m_selectTIFFProfile, &CIconButton::clicked, this, &ColorPreferencesWidget::selectTIFFProfile);
    connect(m_btnResetJPEG, &QPushButton::clicked, this, &ColorPreferencesWidget::resetJpegProfile);
    connect(m_btnResetTIFF, &QPushButton::clicked, this, &ColorPreferencesWidget::resetTiffProfile);
}

void ColorPreferencesWidget::showMonitorProfile()
{
    m_profileEdit->setText(QFileInfo(m_monitorProfile.qstring()).fileName());
}

void ColorPreferencesWidget::loadSettings()
{
    if (!globals)
        return;
    m_systemDefault = globals->useSystemProfile();
    m_monitorProfile = m_systemDefault ? ICCManager::getDefaultMonitorProfileName() : globals->monitorProfile();
    // A profile file that has been removed is replaced on the page by the display's default; the
    // stored value changes only on save.
    if (QFileInfo(m_monitorProfile.qstring()).isFile())
        showMonitorProfile();
    else
        resetProfile();
    chkSystemDefault->setChecked(m_systemDefault);
    m_defaultJPEGProfileEdit->setText(globals->defaultJPEGProfile().qstring());
    m_defaultTIFFProfileEdit->setText(globals->defaultTIFFProfile().qstring());
    // Needed even when the box was just set, since setChecked emits no toggled signal if the box
    // already has that state.
    updateUi();
}

void ColorPreferencesWidget::updateUi()
{
    for (QWidget *widget : std::initializer_list<QWidget *>{m_profileEdit, m_selectButton, m_resetButton})
        widget->setEnabled(!m_systemDefault);
}

// Ticking replaces the chosen file at once; unticking keeps the display's profile as the starting
// point and only frees the controls.
void ColorPreferencesWidget::on_chkSystemDefault_toggled(bool on)
{
    m_systemDefault = on;
    if (on)
        resetProfile();
    updateUi();
}

void ColorPreferencesWidget::resetProfile()
{
    m_monitorProfile = ICCManager::getDefaultMonitorProfileName();
    showMonitorProfile();
}

void ColorPreferencesWidget::resetJpegProfile()
{
    m_defaultJPEGProfileEdit->setText(kColourDefaultProfile);
}

void ColorPreferencesWidget::resetTiffProfile()
{
    m_defaultTIFFProfileEdit->setText(kColourDefaultProfile);
}

QString ColorPreferencesWidget::chooseProfile(const QString &caption, const QString &start, const QString &filter,
                                              bool (*valid)(const QString &), const QString &refusedHeading,
                                              bool &missing)
{
    // Becomes true only for a chosen file that is not there. Cancelling and a refused profile also
    // return an empty string, yet leave it false, so the callers keep the earlier choice.
    missing = false;
    QString selected = filter;
    const QStringList files = Prompter::current()->askOpenFiles(caption, start, filter, selected, this);
    if (files.isEmpty())
        return QString();
    const QString path = files.first();
    if (!QFileInfo(path).isFile()) {
        Prompter::current()->tellInformation(QStringLiteral("Lumora Pro"), tr("The selected file could not be opened."));
        missing = true;
        return QString();
    }
    if (!valid(path)) {
        Prompter::current()->tellInformationBox(refusedHeading, tr("Lumora Pro only supports RGB color profiles."),
                                                QString(), nullptr);
        return QString();
    }
    return path;
}

void ColorPreferencesWidget::selectProfile()
{
    bool missing = false;
    const QString path = chooseProfile(tr("Choose a monitor profile"), m_monitorProfile.qstring(),
                                       tr("Monitor Profile (*.*)"), &ICCManager::validMonitorProfile,
                                       tr("Not a valid monitor profile."), missing);
    // The reset comes before the return below, because a missing file also gives an empty path.
    if (missing)
        resetProfile();
    if (path.isEmpty())
        return;
    m_monitorProfile = MString(QFileInfo(path).absoluteFilePath());
    showMonitorProfile();
}

void ColorPreferencesWidget::selectDefault(QLabel *label, const QString &caption)
{
    bool missing = false;
    const QString path = chooseProfile(caption, colourProfilesFolder(), tr("Profile (*.*)"), &ICCManager::validInputProfile,
                                       tr("Not a valid input profile."), missing);
    if (missing)
        label->setText(kColourDefaultProfile);
    if (!path.isEmpty())
        label->setText(colourStoredName(path));
}

void ColorPreferencesWidget::selectJPEGProfile()
{
    selectDefault(m_defaultJPEGProfileEdit, tr("Choose a default JPEG profile"));
}

void ColorPreferencesWidget::selectTIFFProfile()
{
    selectDefault(m_defaultTIFFProfileEdit, tr("Choose a default TIFF profile"));
}

void ColorPreferencesWidget::saveSettings()
{
    if (!globals)
        return;
    // The display's profile may have changed since the page was loaded, so it is asked for again.
    if (m_systemDefault)
        m_monitorProfile = ICCManager::getDefaultMonitorProfileName();
    // Counted before the setters run, since afterwards page and globals would agree and the count
    // would be 0. A new monitor and a new TIFF profile give 1 + 0 + 1 = 2 redraws; changing only
    // the tick, with the same profile, gives none.
    const int changes = int(m_monitorProfile.qstring() != globals->monitorProfile().qstring()) +
                        int(m_defaultJPEGProfileEdit->text() != globals->defaultJPEGProfile().qstring()) +
                        int(m_defaultTIFFProfileEdit->text() != globals->defaultTIFFProfile().qstring());
    globals->setUseSystemProfile(m_systemDefault);
    globals->setMonitorProfile(m_monitorProfile);
    globals->setDefaultJPEGProfile(MString(m_defaultJPEGProfileEdit->text()));
    globals->setDefaultTIFFProfile(MString(m_defaultTIFFProfileEdit->text()));
    // Each view redraw has the open versions computed again for the display.
    const PreferencesPagesNeighbours &neighbours = PreferencesPagesNeighbours::installed();
    if (neighbours.refreshViews)
        for (int i = 0; i < changes; ++i)
            neighbours.refreshViews();
}
