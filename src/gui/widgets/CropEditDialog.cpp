/*
 * Builds the crop preset form in code and moves one preset through it. The constructor lays out
 * the fields but connects no button; that happens in init(), which cropSettings(settings) runs, so
 * a dialog shown without that call does not react to OK or Cancel. init() copies the working
 * record into the fields, the aspect radio button switches the precision of both number boxes, and
 * OKClicked() is the one place where the fields go back into the record.
 */
#include "CropEditDialog.h"

#include "LumoraStyle.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// One range serves ratio terms and pixel counts alike. As the least value is above 0, a preset
// accepted here never answers true to sizeIsEmpty(): a size of 0 by 0 comes up as 1 by 1.
constexpr double kLeast = 1;
constexpr double kMost = 100000;

// Makes a box for whole numbers, owned by the parent; aspect mode gives it its two decimals later.
QDoubleSpinBox *sizeBox(const QString &name, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setDecimals(0);
    box->setRange(kLeast, kMost);
    box->setValue(1);
    return box;
}

} // namespace

CropEditDialog::CropEditDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    // Covers both a null and an empty name, so the dialog can be found by object name either way.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CropEditDialog"));
    setModal(modal);
    resize(304, 165);
    setWindowTitle(tr("Crop Size"));

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);

    m_labelLabel = new QLabel(tr("Name"), this);
    m_labelLabel->setObjectName(QStringLiteral("m_labelLabel"));
    m_labelLabel->setWordWrap(false);
    grid->addWidget(m_labelLabel, 0, 0, 1, 1);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("m_nameEdit"));
    m_nameEdit->setToolTip(tr("The name used for this Crop Preset."));
    // A ";" would split the preset's line in the presets file, which then could not be read back.
    m_nameEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^;]*")), m_nameEdit));
    grid->addWidget(m_nameEdit, 0, 1, 1, 3);

    m_widthLabel = new QLabel(tr("Width"), this);
    m_widthLabel->setObjectName(QStringLiteral("m_widthLabel"));
    grid->addWidget(m_widthLabel, 1, 0, 1, 1);
    m_widthSpinBox = sizeBox(QStringLiteral("m_widthSpinBox"), this);
    m_widthSpinBox->setAccessibleName(tr("Width"));
    grid->addWidget(m_widthSpinBox, 1, 1, 1, 2);
    m_heightLabel = new QLabel(tr("Height"), this);
    m_heightLabel->setObjectName(QStringLiteral("m_heightLabel"));
    grid->addWidget(m_heightLabel, 2, 0, 1, 1);
    m_heightSpinBox = sizeBox(QStringLiteral("m_heightSpinBox"), this);
    m_heightSpinBox->setAccessibleName(tr("Height"));
    grid->addWidget(m_heightSpinBox, 2, 1, 1, 2);
    m_widthLabel->setBuddy(m_widthSpinBox);
    m_heightLabel->setBuddy(m_heightSpinBox);
    m_labelLabel->setBuddy(m_nameEdit);

    m_unitGroup = new QGroupBox(this);
    m_unitGroup->setObjectName(QStringLiteral("m_unitGroup"));
    m_unitGroup->setFlat(true);
    m_unitGroup->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *inner = new QVBoxLayout(m_unitGroup);
    inner->setSpacing(3);
    inner->setContentsMargins(3, 3, 3, 3);
    auto *buttons = new QVBoxLayout;
    buttons->setObjectName(QStringLiteral("vboxLayout"));
    buttons->setAlignment(Qt::AlignTop);
    m_aspectRadio = new QRadioButton(tr("aspect"), m_unitGroup);
    m_aspectRadio->setObjectName(QStringLiteral("m_aspectRadio"));
    m_aspectRadio->setToolTip(tr("The width and height are represented as an aspect ratio"));
    m_pixelsRadio = new QRadioButton(tr("pixels"), m_unitGroup);
    m_pixelsRadio->setObjectName(QStringLiteral("m_pixelsRadio"));
    m_pixelsRadio->setToolTip(tr("The width and height are specified as exact pixel sizes"));
    buttons->addWidget(m_aspectRadio);
    buttons->addWidget(m_pixelsRadio);
    inner->addLayout(buttons);
    // One exclusive group: a single Tab stop whose arrow keys move between the two.
    auto *exclusive = new QButtonGroup(m_unitGroup);
    exclusive->addButton(m_aspectRadio);
    exclusive->addButton(m_pixelsRadio);
    grid->addWidget(m_unitGroup, 1, 3, 2, 1);
    // Row 3 takes the spare height when the dialog is enlarged, which keeps the fields together
    // above the buttons.
    grid->addItem(new QSpacerItem(20, 16, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 3, 1, 1);

    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("hboxLayout"));
    row->setSpacing(6);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_OKButton = new QPushButton(tr("OK"), this);
    m_OKButton->setObjectName(QStringLiteral("m_OKButton"));
    m_OKButton->setDefault(true);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("m_cancelButton"));
    row->addWidget(m_OKButton);
    row->addWidget(m_cancelButton);
    grid->addLayout(row, 4, 0, 1, 4);

    // Every field in reading order, where the form's order skipped the numbers and OK.
    setTabOrder(m_nameEdit, m_widthSpinBox);
    setTabOrder(m_widthSpinBox, m_heightSpinBox);
    setTabOrder(m_heightSpinBox, m_aspectRadio);
    setTabOrder(m_aspectRadio, m_pixelsRadio);
    setTabOrder(m_pixelsRadio, m_OKButton);
    setTabOrder(m_OKButton, m_cancelButton);

    // Nothing is connected yet, so this picks a starting mode without running
    // aspectPixelsToggled(). init() replaces it by the preset's own mode.
    m_aspectRadio->setChecked(true);
    LumoraStyle::Style::instance()->applyTo(this);
}

CropEditDialog::~CropEditDialog() = default;

// Null leaves the working copy as it is and still fills the fields from it and connects the
// buttons. On a new dialog that shows the defaults: an unnamed aspect preset with both boxes at
// 1.00.
void CropEditDialog::cropSettings(const CropSettings *settings)
{
    if (settings)
        m_settings = *settings;
    init();
}

void CropEditDialog::init()
{
    // Unique connections keep a repeated init() from running a slot twice for one click.
    connect(m_OKButton, &QPushButton::clicked, this, &CropEditDialog::OKClicked, Qt::UniqueConnection);
    connect(m_cancelButton, &QPushButton::clicked, this, &CropEditDialog::cancelClicked, Qt::UniqueConnection);
    // The two radio buttons exclude each other, so the aspect button toggles at every change of
    // mode and one connection covers both directions.
    connect(m_aspectRadio, &QRadioButton::toggled, this, &CropEditDialog::aspectPixelsToggled, Qt::UniqueConnection);
    m_nameEdit->setText(m_settings.name);
    const int decimals = m_settings.aspect ? 2 : 0;
    // The decimals must be set before the values, because a box rounds what it is given to its
    // current precision. A term of 1.85 put into a box without decimals would become 2, and
    // raising the decimals afterwards would only show 2.00.
    m_widthSpinBox->setDecimals(decimals);
    m_heightSpinBox->setDecimals(decimals);
    // The boxes hold the values to their range, so a preset outside it shows (and keeps) the bound.
    m_widthSpinBox->setValue(m_settings.size.width());
    m_heightSpinBox->setValue(m_settings.size.height());
    (m_settings.aspect ? m_aspectRadio : m_pixelsRadio)->setChecked(true);
    // A call by hand, since toggled stays silent when the preset has the mode that is already
    // checked.
    aspectPixelsToggled();
    m_OKButton->setFocus();
}

void CropEditDialog::aspectPixelsToggled()
{
    const int decimals = m_aspectRadio->isChecked() ? 2 : 0;
    m_widthSpinBox->setDecimals(decimals);
    m_heightSpinBox->setDecimals(decimals);
}

// Until this runs the working copy still holds the preset as it was handed in, which is why Cancel
// has nothing to restore. The dpi is left alone.
void CropEditDialog::OKClicked()
{
    m_settings.name = m_nameEdit->text();
    const double width = m_widthSpinBox->value();
    const double height = m_heightSpinBox->value();
    // These are the rounded values of the boxes, not the preset's former ones: a term of 1.7778
    // was shown as 1.78 and is stored as 1.78.
    m_settings.size = QSizeF(width, height);
    m_settings.aspect = m_aspectRadio->isChecked();
    // Keeps the unit in step with the mode, by the same rule as CropSettings::fromString().
    m_settings.unit = m_settings.aspect ? 0 : 1;
    // An empty name must not be stored, because fromString() skips empty parts and would count
    // four instead of five. An aspect preset of 2.50 by 3.00 becomes "2.5 : 3", a pixel preset of
    // 800 by 600 becomes "800x600".
    if (m_settings.name.isEmpty()) {
        if (m_settings.aspect)
            m_settings.name = QStringLiteral("%1 : %2").arg(QString::number(width, 'g', 6), QString::number(height, 'g', 6));
        else
            m_settings.name = QStringLiteral("%1x%2").arg(qint64(width)).arg(qint64(height));
    }
    // Comes last, so that the record is complete when the caller sees the dialog accepted.
    accept();
}

void CropEditDialog::cancelClicked()
{
    reject();
}
