/*
 * Shows and edits the custom input profile of the followed version's main layer. Settings flow in
 * through m_follower, which calls updateUi(); user actions flow out as a Settings change through
 * postSettings(), and the resulting notice refreshes the controls. The combo box reads its entries
 * straight from a file system model, which fills and changes on its own schedule. m_shownProfile
 * therefore remembers the wanted name apart from the list, and programmatic updates run with the
 * controls' signals blocked so that they post no command.
 */
#include "InputProfileWidget.h"

#include "CIconButton.h"
#include "Commander.h"
#include "CustomWidgetFactory.h"
#include "FileUtils.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MarletMainWindow.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Prompter.h"
#include "Settings.h"
#include "VersionAsset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QSettings>
#include <QVBoxLayout>

#include <lcms2.h>

namespace {

const char kLastIccProfileKey[] = "/LastPrompt/lastIccProfileDialogDir";

// Empty without globals; callers test for that before they use the folder.
QString userProfiles()
{
    return globals ? globals->userProfilesFolder() : QString();
}

} // namespace

void InputProfileWidget::registerWithFormFactory()
{
    CustomWidgetFactory::registerMaker(QStringLiteral("InputProfileWidget"),
                                       [](QWidget *parent) { return new InputProfileWidget(parent); });
}

namespace {
// The row is there as soon as the layer's library is loaded (decision 659).
const bool kInputProfileRegistered = (InputProfileWidget::registerWithFormFactory(), true);
} // namespace

// The follower is built before the controls exist. That works because it calls updateUi() only
// from follow() and from later notices, never while it is being constructed.
InputProfileWidget::InputProfileWidget(QWidget *parent)
    : QWidget(parent), m_follower([this](Settings *settings) { updateUi(settings); })
{
    LumoraStyle::Style::instance()->applyTo(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("InputProfile"));
    resize(244, 62);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chkInputProfile = new QCheckBox(tr("Custom Input Profile"), this);
    m_chkInputProfile->setObjectName(QStringLiteral("chkInputProfile"));
    layout->addWidget(m_chkInputProfile);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(4);
    m_cbbProfiles = new QComboBox(this);
    m_cbbProfiles->setObjectName(QStringLiteral("cbbProfiles"));
    QSizePolicy comboSize(QSizePolicy::Preferred, QSizePolicy::Fixed);
    comboSize.setHorizontalStretch(2);
    comboSize.setHeightForWidth(m_cbbProfiles->sizePolicy().hasHeightForWidth());
    m_cbbProfiles->setSizePolicy(comboSize);
    m_cbbProfiles->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cbbProfiles->setAccessibleName(tr("Camera profile"));
    row->addWidget(m_cbbProfiles);
    m_btnChoose = new CIconButton(this);
    m_btnChoose->setObjectName(QStringLiteral("btnChoose"));
    m_btnChoose->setToolTip(tr("Select a color profile."));
    if (globals)
        m_btnChoose->setIconFile(globals->getSystemHome().qstring() + QStringLiteral("/images/folder.svg"), QSize(16, 16));
    row->addWidget(m_btnChoose, 0);
    layout->addLayout(row);
    m_chkInputProfile->setFocusPolicy(Qt::StrongFocus);
    m_cbbProfiles->setFocusPolicy(Qt::StrongFocus);
    m_btnChoose->setFocusPolicy(Qt::StrongFocus);
    // Connects the on_btnChoose_clicked and on_chkInputProfile_toggled slots by object name, so
    // the children must exist and bear their names by now.
    QMetaObject::connectSlotsByName(this);

    const QString folder = userProfiles();
    // Done before the model gets its root, because the list is attached only if the folder exists
    // at that point.
    if (!folder.isEmpty())
        checkAndCreate(MString(folder));
    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    m_model->setNameFilters({QStringLiteral("*.icc"), QStringLiteral("*.icm")});
    m_model->setOption(QFileSystemModel::DontWatchForChanges, false);
    m_model->setReadOnly(true);
    const QModelIndex root = m_model->setRootPath(folder);
    m_model->sort(0);
    // Without the folder the model's root is the file system's: the list stays empty instead.
    if (root.isValid() && QFileInfo(folder).isDir()) {
        m_cbbProfiles->setModel(m_model);
        m_cbbProfiles->setRootModelIndex(root);
    }
    // Attaching a model can make its first entry current; nothing is chosen until settings are
    // shown.
    m_cbbProfiles->setCurrentIndex(-1);
    m_controls = {m_chkInputProfile, m_cbbProfiles};

    // Only a pick by the user changes the settings; entries the folder brings or takes away move
    // the current entry by themselves, so the shown profile is chosen again with signals blocked.
    connect(m_cbbProfiles, qOverload<int>(&QComboBox::activated), this, &InputProfileWidget::profileActivated);
    auto reselect = [this] {
        blockControlSignals(true);
        selectShownProfile();
        blockControlSignals(false);
    };
    // The model reads the folder in the background, so a name looked up earlier may not have been
    // listed yet; this picks it once the entries are there.
    connect(m_model, &QFileSystemModel::directoryLoaded, this, reselect);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, reselect);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, reselect);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, reselect);
    connect(Commander::the(), &Commander::hotnessChanged, this, &InputProfileWidget::hotnessChanged);
}

void InputProfileWidget::hotnessChanged(AssetPtr<VersionAsset> version)
{
    m_follower.follow(version);
}

void InputProfileWidget::blockControlSignals(bool block)
{
    // blockSignals() sets a flag and does not count, so these calls must not be nested: the inner
    // release would end the outer block too.
    for (QWidget *control : std::as_const(m_controls))
        control->blockSignals(block);
}

void InputProfileWidget::selectShownProfile()
{
    // A name that is not listed leaves the combo box empty but stays in m_shownProfile, so it is
    // selected as soon as its file appears in the folder.
    int found = -1;
    if (!m_shownProfile.isEmpty())
        found = m_cbbProfiles->findText(m_shownProfile, Qt::MatchFixedString);
    m_cbbProfiles->setCurrentIndex(found);
}

void InputProfileWidget::updateUi(Settings *settings)
{
    // Without the block, setChecked() would emit toggled() and post a new command in answer to a
    // mere refresh.
    blockControlSignals(true);
    const SettingsLayer *main = settings ? settings->mainLayer() : nullptr;
    const OptionList *options = main ? main->options() : nullptr;
    if (options) {
        bool found = false;
        const bool enabled = options->getBool(optionid::enableInputProfile, 0, found);
        // An option that is absent counts as off. This must be read before the next call, which
        // reuses found for the profile name.
        m_chkInputProfile->setChecked(found && enabled);
        const MString name = options->getString(optionid::inputProfile, 0, found);
        m_shownProfile = found ? name.qstring() : QString();
        selectShownProfile();
        // The changes made here go to the main layer, so the controls are locked while another
        // layer is current.
        const bool onMain = settings->currentLayer() == 0;
        m_chkInputProfile->setEnabled(onMain);
        m_cbbProfiles->setEnabled(onMain);
        m_btnChoose->setEnabled(onMain);
        // With no profile named there is nothing to switch on. A named profile whose file is
        // missing keeps the check box usable, so that it can still be switched off.
        if (onMain && m_cbbProfiles->currentIndex() < 0 && m_shownProfile.isEmpty())
            m_chkInputProfile->setEnabled(false);
    } else {
        // Forgotten as well, or a later change of the folder would select the old profile again
        // with no version shown.
        m_shownProfile.clear();
        m_cbbProfiles->setCurrentIndex(-1);
        m_chkInputProfile->setChecked(false);
        m_chkInputProfile->setEnabled(false);
        m_cbbProfiles->setEnabled(false);
        m_btnChoose->setEnabled(false);
    }
    blockControlSignals(false);
}

void InputProfileWidget::profileActivated(int index)
{
    if (index < 0)
        return;
    setProfile(m_cbbProfiles->itemText(index));
}

void InputProfileWidget::setProfile(const QString &name)
{
    // Both options travel in one change, so a single undo takes back the name and the switch
    // together. Choosing a profile also enables it, while an empty name disables it.
    auto *change = new Settings(true);
    OptionList *options = change->mainLayer()->options();
    options->setString(optionid::inputProfile, 0, name, false);
    options->setBool(optionid::enableInputProfile, 0, !name.isEmpty(), false);
    postSettings(change, tr("Set Camera Profile :%1").arg(name));
}

void InputProfileWidget::on_chkInputProfile_toggled(bool on)
{
    auto *change = new Settings(true);
    // Only the switch is set; the profile name stays in the settings, so enabling again brings the
    // same profile back.
    change->mainLayer()->options()->setBool(optionid::enableInputProfile, 0, on, false);
    postSettings(change, on ? tr("Enable Camera Profile") : tr("Disable Camera Profile"));
}

void InputProfileWidget::postSettings(Settings *change, const QString &caption)
{
    m_follower.post(change, caption);
}

void InputProfileWidget::on_btnChoose_clicked()
{
    QSettings *store = globals ? globals->appSettings() : nullptr;
    const QString defaultStart =
        globals ? globals->getSystemHome().qstring() + QStringLiteral("/Profiles/Cameras") : QString();
    const QString start = store ? store->value(QLatin1String(kLastIccProfileKey), defaultStart).toString() : defaultStart;
    QString filter = tr("Color Profiles (*.icc *.icm)");
    QWidget *parent = globals && globals->getMainWindow() ? static_cast<QWidget *>(globals->getMainWindow()) : window();
    const QStringList chosen = Prompter::current()->askOpenFiles(tr("Select a Profile"), start, filter, filter, parent);
    // A cancelled dialog ends here with nothing stored or changed.
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return;
    const QFileInfo file(chosen.first());
    if (!file.exists())
        return;
    // Keeps the file's full path, not just its folder, and does so before the content is checked:
    // the next dialog starts from this pick even if it is turned down below.
    if (store)
        store->setValue(QLatin1String(kLastIccProfileKey), file.absoluteFilePath());

    QFile in(file.absoluteFilePath());
    if (!in.open(QIODevice::ReadOnly)) {
        Prompter::current()->tellWarning(
            tr("Unable to open file."),
            tr("Unable to read the selected file (%1). Please check the file permissions.").arg(file.fileName()));
        return;
    }
    const QByteArray bytes = in.readAll();
    // Taken before close(), which can reset the error. readAll() reports no failure itself and may
    // return only part of the file.
    const bool readFailed = in.error() != QFileDevice::NoError;
    in.close();
    // An empty file gives a null profile and so gets the invalid profile message, while a read
    // failure has its own message first.
    cmsHPROFILE profile = readFailed || bytes.isEmpty()
                              ? nullptr
                              : cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (readFailed) {
        Prompter::current()->tellWarning(
            tr("Unable to open file."),
            tr("Unable to read the selected file (%1). Please check the file permissions.").arg(file.fileName()));
        return;
    }
    if (!profile) {
        Prompter::current()->tellWarning(tr("Invalid ICC Profile."),
                                         tr("The selected profile is not a valid ICC profile."));
        return;
    }
    // The profile was opened only to see whether it parses; the handle has to be closed or it
    // would leak.
    cmsCloseProfile(profile);

    const QString folder = userProfiles();
    MString finalPath;
    if (folder.isEmpty() ||
        !marlet::copyAndRename(MString(file.absoluteFilePath()), MString(folder + QLatin1Char('/') + file.fileName()),
                               finalPath)) {
        Prompter::current()->tellWarning(
            tr("Unable to copy profile."),
            tr("The profile could not be copied to the User Profiles folder:\n\n %1\n").arg(folder) +
                QStringLiteral("Please check the file permissions."));
        return;
    }
    // The copy may have received another name than the picked file, so the name is taken from
    // finalPath. The list can learn of the new file after the settings change; the rowsInserted
    // handler then selects it.
    setProfile(QFileInfo(finalPath.qstring()).fileName());
}
