/*
 * Shows and edits the input profile, the equalizer switch and the RAW exposure of the hot version.
 * hotnessChanged hands the version to m_follower, whose callback is updateUi, and that fills the
 * controls from the main layer's options with their signals blocked. In the other direction each
 * slot puts just the options it changes into a new Settings object and sends it through
 * postSettings to the follower. The on_ slots are connected by object name at the end of
 * buildForm, so a renamed control or slot loses its connection.
 */
#include "CameraProfilingWidget.h"

#include "Commander.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "MLabel.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "Settings.h"
#include "SplineWidget.h"
#include "VersionAsset.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

// The follower's callback captures this and uses the controls, so nothing may be followed before
// buildForm has run. That is why the hot version is picked up last.
CameraProfilingWidget::CameraProfilingWidget(QWidget *parent)
    : QWidget(parent), m_follower([this](Settings *settings) { updateUi(settings); })
{
    LumoraStyle::Style::instance()->applyTo(this);
    buildForm();
    // Filled after buildForm, when the pointers are set; blockControlSignals uses them without a
    // null check.
    m_controls = {m_chkInputProfile, m_txtInputProfile, m_chkEqualizer, m_sldrExposure, m_spinExposure,
                  m_radEqualizer,    m_radCustomSpline, m_txtSplineIn,  m_txtSplineOut};
    connect(Commander::the(), &Commander::hotnessChanged, this, &CameraProfilingWidget::hotnessChanged);

    m_pProfilesModel = new QFileSystemModel(this);
    m_pProfilesModel->setFilter(QDir::Files | QDir::NoDotAndDotDot);
    // By Qt's default, files that do not match the name filters are disabled rather than hidden,
    // so they cannot be selected.
    m_pProfilesModel->setNameFilters({QStringLiteral("*.icc"), QStringLiteral("*.icm")});
    // The list only picks a profile: renaming in place would rename the profiler's files on disk.
    m_pProfilesModel->setReadOnly(true);
    const QString folder = globals ? globals->generatedProfilesFolder() : QString();
    const QModelIndex root = m_pProfilesModel->setRootPath(folder);
    m_lstGeneratedProfiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without the folder the model's root is the file system's: the list stays empty instead.
    if (root.isValid() && QFileInfo(folder).isDir()) {
        m_lstGeneratedProfiles->setModel(m_pProfilesModel);
        // setModel gives the view a new selection model, so both this call and the connection
        // below have to come after it.
        m_lstGeneratedProfiles->setRootIndex(root);
        connect(m_lstGeneratedProfiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &CameraProfilingWidget::generatedProfiles_selectionChanged);
    }
    // The signal reports only later changes, so the version that is already hot has to be fetched
    // here.
    hotnessChanged(Commander::the()->hotness());
}

// The popout is created without a parent, so Qt does not delete it along with this widget. If it
// was never opened the pointer is null and the delete does nothing.
CameraProfilingWidget::~CameraProfilingWidget()
{
    delete m_pSplinePopout;
}

// Creates the controls and gives them the object names on which the slot connections rest. No
// values are loaded here; that is left to updateUi.
void CameraProfilingWidget::buildForm()
{
    setObjectName(QStringLiteral("CameraProfiling"));
    resize(604, 558);
    setWindowTitle(tr("Camera Profiling"));
    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(7);
    auto *top = new QHBoxLayout;
    top->setSpacing(7);
    outer->addLayout(top);

    auto *profileBox = new QGroupBox(this);
    profileBox->setObjectName(QStringLiteral("groupBox_2"));
    auto *profileLayout = new QVBoxLayout(profileBox);
    m_chkInputProfile = new QCheckBox(tr("Input Profile"), profileBox);
    m_chkInputProfile->setObjectName(QStringLiteral("chkInputProfile"));
    profileLayout->addWidget(m_chkInputProfile);
    auto *nameRow = new QHBoxLayout;
    m_txtInputProfile = new QLineEdit(profileBox);
    m_txtInputProfile->setObjectName(QStringLiteral("txtInputProfile"));
    // The name is for display; a profile is chosen in the list or switched by the check box.
    m_txtInputProfile->setReadOnly(true);
    QSizePolicy nameSize(QSizePolicy::Preferred, QSizePolicy::Fixed);
    nameSize.setHorizontalStretch(1);
    m_txtInputProfile->setSizePolicy(nameSize);
    nameRow->addWidget(m_txtInputProfile);
    // The profile is chosen from the generated profiles below, the profiler's own output; the
    // tab has no file chooser of its own and makes no target file.
    profileLayout->addLayout(nameRow);
    auto *generated = new QGroupBox(tr("Generated Profiles"), profileBox);
    generated->setObjectName(QStringLiteral("groupBox"));
    auto *generatedLayout = new QVBoxLayout(generated);
    m_lstGeneratedProfiles = new QListView(generated);
    m_lstGeneratedProfiles->setObjectName(QStringLiteral("lstGeneratedProfiles"));
    m_lstGeneratedProfiles->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_lstGeneratedProfiles->setMaximumWidth(190);
    generatedLayout->addWidget(m_lstGeneratedProfiles);
    profileLayout->addWidget(generated);
    top->addWidget(profileBox);

    auto *exposureBox = new QGroupBox(this);
    exposureBox->setObjectName(QStringLiteral("groupBox_3"));
    QSizePolicy wide(QSizePolicy::Preferred, QSizePolicy::Preferred);
    wide.setHorizontalStretch(2);
    exposureBox->setSizePolicy(wide);
    auto *exposureLayout = new QVBoxLayout(exposureBox);
    m_chkEqualizer = new QCheckBox(tr("Enable Equalizer"), exposureBox);
    m_chkEqualizer->setObjectName(QStringLiteral("chkEqualizer"));
    exposureLayout->addWidget(m_chkEqualizer);
    auto *exposureRow = new QHBoxLayout;
    exposureRow->setSpacing(5);
    m_lblRawExposure = new MLabel(exposureBox);
    m_lblRawExposure->setObjectName(QStringLiteral("lblRawExposure"));
    m_lblRawExposure->setText(tr("RAW Exp."));
    m_lblRawExposure->setToolTip(tr("Double-click to reset the RAW exposure."));
    exposureRow->addWidget(m_lblRawExposure);
    m_sldrExposure = new QSlider(Qt::Horizontal, exposureBox);
    m_sldrExposure->setObjectName(QStringLiteral("sldrExposure"));
    // The slider counts hundredths, so its ends stand for -3.00 and 3.00. The spin box reaches
    // further, to 99.99 either way.
    m_sldrExposure->setRange(-300, 300);
    exposureRow->addWidget(m_sldrExposure);
    m_spinExposure = new QDoubleSpinBox(exposureBox);
    m_spinExposure->setObjectName(QStringLiteral("spinExposure"));
    m_spinExposure->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_spinExposure->setRange(-99.99, 99.99);
    m_spinExposure->setDecimals(2);
    // Typing 1.25 then posts one change when the entry is finished, instead of one for every
    // digit.
    m_spinExposure->setKeyboardTracking(false);
    exposureRow->addWidget(m_spinExposure);
    exposureLayout->addLayout(exposureRow);
    m_splineWidget = new SplineWidget(exposureBox);
    m_splineWidget->setObjectName(QStringLiteral("splineWidget"));
    QSizePolicy splineSize(QSizePolicy::Expanding, QSizePolicy::Preferred);
    splineSize.setHorizontalStretch(1);
    splineSize.setVerticalStretch(1);
    m_splineWidget->setSizePolicy(splineSize);
    m_splineWidget->setMinimumSize(250, 250);
    exposureLayout->addWidget(m_splineWidget);
    top->addWidget(exposureBox);

    auto *splineBox = new QGroupBox(tr("Spline"), this);
    splineBox->setObjectName(QStringLiteral("groupBox_4"));
    auto *splineLayout = new QVBoxLayout(splineBox);
    auto *radios = new QHBoxLayout;
    m_radEqualizer = new QRadioButton(tr("Equalizer"), splineBox);
    m_radEqualizer->setObjectName(QStringLiteral("radEqualizer"));
    m_radCustomSpline = new QRadioButton(tr("Custom Spline"), splineBox);
    m_radCustomSpline->setObjectName(QStringLiteral("radCustomSpline"));
    // The group makes the two buttons exclude each other.
    m_splineGroup = new QButtonGroup(this);
    m_splineGroup->addButton(m_radEqualizer);
    m_splineGroup->addButton(m_radCustomSpline);
    radios->addWidget(m_radEqualizer);
    radios->addWidget(m_radCustomSpline);
    radios->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnSplinePopout = new QPushButton(tr("Popout"), splineBox);
    m_btnSplinePopout->setObjectName(QStringLiteral("btnSplinePopout"));
    radios->addWidget(m_btnSplinePopout);
    splineLayout->addLayout(radios);
    auto *grid = new QGridLayout;
    auto *inLabel = new QLabel(tr("In:"), splineBox);
    inLabel->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    m_txtSplineIn = new QLineEdit(splineBox);
    m_txtSplineIn->setObjectName(QStringLiteral("txtSplineIn"));
    auto *outLabel = new QLabel(tr("Out:"), splineBox);
    outLabel->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    m_txtSplineOut = new QLineEdit(splineBox);
    m_txtSplineOut->setObjectName(QStringLiteral("txtSplineOut"));
    inLabel->setBuddy(m_txtSplineIn);
    outLabel->setBuddy(m_txtSplineOut);
    grid->addWidget(inLabel, 0, 0);
    grid->addWidget(m_txtSplineIn, 0, 1);
    grid->addWidget(outLabel, 1, 0);
    grid->addWidget(m_txtSplineOut, 1, 1);
    splineLayout->addLayout(grid);
    outer->addWidget(splineBox);

    // Strong focus accepts Tab and click but not the mouse wheel.
    for (QWidget *control : std::initializer_list<QWidget *>{m_chkInputProfile, m_txtInputProfile, m_lstGeneratedProfiles,
                                                             m_chkEqualizer, m_sldrExposure, m_spinExposure,
                                                             m_btnSplinePopout, m_txtSplineIn, m_txtSplineOut})
        control->setFocusPolicy(Qt::StrongFocus);
    // Has to stay last: it searches the existing children for object names, so that
    // on_chkEqualizer_toggled is tied to the toggled signal of "chkEqualizer". A control added
    // below it would stay unconnected.
    QMetaObject::connectSlotsByName(this);
}

// Clears the list before following the new version. With nothing selected, a click on the same
// profile counts as a new selection and can apply it to this version too.
void CameraProfilingWidget::hotnessChanged(AssetPtr<VersionAsset> newhot)
{
    {
        // Emptying the selection is not a choice of profile.
        if (QItemSelectionModel *selection = m_lstGeneratedProfiles->selectionModel()) {
            // The selection model is null when the profile folder was not found, hence the check
            // around this.
            const QSignalBlocker blocker(selection);
            selection->clear();
        }
    }
    m_follower.follow(newhot);
}

// Covers the controls in m_controls; the profile list is not among them and is blocked separately
// in hotnessChanged.
void CameraProfilingWidget::blockControlSignals(bool block)
{
    for (QWidget *control : std::as_const(m_controls))
        control->blockSignals(block);
}

// Leaves the form as it stands when there are no settings, no main layer or no options. That test
// comes before the block, so an early return cannot leave the controls silent.
void CameraProfilingWidget::updateUi(Settings *settings)
{
    const SettingsLayer *main = settings ? settings->mainLayer() : nullptr;
    const OptionList *options = main ? main->options() : nullptr;
    if (!options)
        return;
    // Without the block, showing a stored value would run the slots and post it again as an edit.
    blockControlSignals(true);
    // Every getter overwrites this flag, so it has to be read before the next option is fetched. A
    // missing option shows as unchecked, 0.0 or an empty name.
    bool found = false;
    const bool equalizer = options->getBool(optionid::enableRawExposure, 0, found);
    m_chkEqualizer->setChecked(found && equalizer);
    double exposure = options->getDouble(optionid::rawExposure, 0, found);
    if (!found)
        exposure = 0.0;
    // An exposure of 1.5 puts the slider at 150. One of 4.5 gives 450, which the slider clamps to
    // 300 while the spin box shows 4.50; the stored value is untouched, as no signal goes out.
    m_sldrExposure->setValue(int(std::trunc(exposure * 100.0)));
    m_spinExposure->setValue(exposure);
    const bool enabled = options->getBool(optionid::enableInputProfile, 0, found);
    m_chkInputProfile->setChecked(found && enabled);
    const MString profile = options->getString(optionid::inputProfile, 0, found);
    // Keeps the full path, while the line edit shows just the file name.
    m_inputProfile = QFileInfo(found ? profile.qstring() : QString());
    m_txtInputProfile->setText(m_inputProfile.fileName());
    blockControlSignals(false);
}

// The one way out for the edits made in this form, shared by the slots below.
void CameraProfilingWidget::postSettings(Settings *change, const QString &caption)
{
    m_follower.post(change, caption);
}

// The caption names the new state, so switching on and switching off can be told apart.
void CameraProfilingWidget::on_chkEqualizer_toggled(bool bChecked)
{
    auto *change = new Settings(true);
    change->mainLayer()->options()->setBool(optionid::enableRawExposure, 0, bChecked, false);
    postSettings(change, bChecked ? QStringLiteral("Enable Equalizer") : QStringLiteral("Disable Equalizer"));
}

// Turns hundredths back into the stored unit: 150 becomes 1.5. The spin box is not touched here;
// updateUi sets both controls from the option.
void CameraProfilingWidget::on_sldrExposure_valueChanged(int nValue)
{
    auto *change = new Settings(true);
    change->mainLayer()->options()->setDouble(optionid::rawExposure, 0, nValue * 0.01, false);
    postSettings(change, QStringLiteral("RAW Exposure"));
}

// Takes the number as it is, so values beyond the slider's range can be stored.
void CameraProfilingWidget::on_spinExposure_valueChanged(double d)
{
    auto *change = new Settings(true);
    change->mainLayer()->options()->setDouble(optionid::rawExposure, 0, d, false);
    postSettings(change, QStringLiteral("RAW Exposure"));
}

// Calls the slot directly instead of setting the spin box, which would emit nothing if it already
// showed 0.
void CameraProfilingWidget::on_lblRawExposure_doubleClicked()
{
    on_spinExposure_valueChanged(0.0);
}

// Switches the use of the profile and leaves the stored path alone, so it can be switched on again
// without a new choice.
void CameraProfilingWidget::on_chkInputProfile_toggled(bool bChecked)
{
    auto *change = new Settings(true);
    change->mainLayer()->options()->setBool(optionid::enableInputProfile, 0, bChecked, false);
    postSettings(change, bChecked ? QStringLiteral("Enable Input Profile") : QStringLiteral("Disable Input Profile"));
}

// Runs for a new selection in the list. A change that only deselects brings an empty selection and
// posts nothing.
void CameraProfilingWidget::generatedProfiles_selectionChanged(const QItemSelection &selected, const QItemSelection &)
{
    if (selected.indexes().isEmpty())
        return;
    // Looked up on disk again, because the file may have gone since the model listed it.
    const QFileInfo file(m_pProfilesModel->filePath(selected.indexes().first()));
    if (!file.exists() || !file.isFile())
        return;
    auto *change = new Settings(true);
    OptionList *options = change->mainLayer()->options();
    // Path and switch go out in one change, so that choosing a profile also puts it to use and the
    // two are posted together.
    options->setString(optionid::inputProfile, 0, file.absoluteFilePath(), false);
    options->setBool(optionid::enableInputProfile, 0, true, false);
    postSettings(change, QStringLiteral("Input Profile"));
}

// Creates the window at the first click and reuses it afterwards; its size and first data are set
// only on creation.
void CameraProfilingWidget::on_btnSplinePopout_clicked()
{
    if (!m_pSplinePopout) {
        m_pSplinePopout = new SplineWidget(nullptr);
        m_pSplinePopout->setWindowTitle(tr("Spline"));
        m_pSplinePopout->resize(300, 300);
        updateSplineData();
    }
    // A window already open behind others is brought to the front and given the focus, which show
    // alone would not do.
    m_pSplinePopout->show();
    m_pSplinePopout->activateWindow();
    m_pSplinePopout->raise();
}
