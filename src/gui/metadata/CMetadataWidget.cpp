/*
 * Shows the fields of one metadata set in an editor and lets a combo box choose the set. The
 * constructor builds the widgets, but the link to the set controller, the search for a dock panel
 * and the restoring of the last choice wait for the first show. From then on the controller's
 * signals refill the combo box or the editor. Every path to new content ends in updateWidget,
 * which hands the field names to the editor and fits the panel's height to it.
 */
#include "CMetadataWidget.h"

#include "CExifHud.h"
#include "CExifWidget.h"
#include "CIptcDataManager.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"
#include "CustomWidgetFactory.h"
#include "DWidget.h"
#include "Globals.h"
#include "LumoraStyle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpacerItem>

namespace {

// The comma expression registers the panel while static objects are initialised, so a form can
// name it before any code here has been called. The factory must therefore accept makers that
// early.
const bool s_metadataPanelRegistered = (CMetadataWidget::registerWithFormFactory(), true);

} // namespace

void CMetadataWidget::registerWithFormFactory()
{
    CustomWidgetFactory::registerMaker(QStringLiteral("CMetadataWidget"),
                                       [](QWidget *parent) { return new CMetadataWidget(parent); });
}

CMetadataWidget::CMetadataWidget(QWidget *parent) : QWidget(parent)
{
    Q_UNUSED(s_metadataPanelRegistered);
    LumoraStyle::Style::instance()->applyTo(this);
    // The panel's form: the editor in a scroll area over the Manage button.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SimpleMetaDataSetsWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(186, 67);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(4);
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_scrollArea->setMinimumSize(0, 36);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(m_scrollArea, 0, 0, 1, 2);
    grid->addItem(new QSpacerItem(103, 24, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 0);
    m_manage = new QPushButton(QCoreApplication::translate("SimpleMetaDataSetsWidget", "Manage..."), this);
    m_manage->setObjectName(QStringLiteral("btnManage"));
    grid->addWidget(m_manage, 1, 1);

    m_setCombo = new QComboBox;
    m_setCombo->setObjectName(QStringLiteral("metadataSetCombo"));
    LumoraStyle::Style::instance()->applyTo(m_setCombo);
    m_setCombo->setMinimumContentsLength(11);
    m_setCombo->setMinimumWidth(50);
    m_setCombo->setMaxVisibleItems(11);
    m_setCombo->setToolTip(tr("Metadata set"));
    m_setCombo->setAccessibleName(tr("Metadata set"));
    // Without a parent a visible combo box would be a window of its own, so it stays hidden until
    // a title bar has taken it.
    m_setCombo->hide();

    connect(m_manage, &QPushButton::clicked, this, &CMetadataWidget::showManager);
    connect(m_setCombo, &QComboBox::currentIndexChanged, this, &CMetadataWidget::comboSelectionChanged);

    m_exifWidget = new CExifWidget(this);
    m_exifWidget->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    m_exifWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_exifWidget->setMinimumSize(0, 36);
    m_exifWidget->setUpdateOnMouseOver(globals && globals->preferences().metadataViewerUpdatesOnMouseOver);
    m_scrollArea->setWidget(m_exifWidget);
}

CMetadataWidget::~CMetadataWidget()
{
    // A combo box no dock panel took is this panel's.
    if (m_setCombo && !m_setCombo->parent())
        delete m_setCombo;
}

CIptcDataManager *CMetadataWidget::manager()
{
    // Null without globals or when the manager is of another class; the callers then leave the
    // panel as it is.
    return globals ? dynamic_cast<CIptcDataManager *>(globals->metadataManager()) : nullptr;
}

QString CMetadataWidget::registryKey() const
{
    if (!m_dwidget || !m_dwidget->widget())
        return QString();
    return QStringLiteral("LastRun/") + m_dwidget->tabName().qstring() + u'/' + m_dwidget->widget()->objectName();
}

void CMetadataWidget::showEvent(QShowEvent *event)
{
    // The dock panel is found through the parents, which need not be in place yet during
    // construction. The flag also keeps the signals from being connected again at each later show.
    if (m_firstShow) {
        m_dwidget = nullptr;
        if (CIptcDataManager *sets = manager()) {
            CIptcDataSetController *controller = sets->setsController();
            connect(controller, &CIptcDataSetController::setNameChanged, this, &CMetadataWidget::updateMenu);
            connect(controller, &CIptcDataSetController::setCountChanged, this, &CMetadataWidget::updateMenu);
            connect(controller, &CIptcDataSetController::setCountChanged, this, &CMetadataWidget::updateWidget);
            connect(controller, &CIptcDataSetController::setDataChanged, this, &CMetadataWidget::dataChanged);
            connect(controller, &CIptcDataSetController::preferenceChanged, this, &CMetadataWidget::preferenceChanged);
        }
        for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            if (auto *dock = qobject_cast<DWidget *>(up)) {
                m_dwidget = dock;
                break;
            }
        }
        if (m_dwidget) {
            m_dwidget->setTitleWidget(m_setCombo);
            m_setCombo->show();
        }
        // The combo box must be filled before the stored name can be looked up in it. If the name
        // is no longer there, the choice made by updateMenu stands.
        updateMenu();
        const QString key = registryKey();
        if (!key.isEmpty() && globals && globals->appSettings()) {
            const QString last =
                    globals->appSettings()->value(key + QStringLiteral("/LastSelected"), QStringLiteral("Default")).toString();
            const int position = m_setCombo->findText(last, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (position >= 0)
                m_setCombo->setCurrentIndex(position);
        }
        m_firstShow = false;
    }
    QWidget::showEvent(event);
}

void CMetadataWidget::showManager()
{
    if (CIptcDataManager *sets = manager())
        sets->showView();
}

void CMetadataWidget::updateMenu()
{
    // Read before clear(), which resets the index. The choice is kept by row, not by name.
    int position = m_setCombo->currentIndex();
    CIptcDataManager *sets = manager();
    if (!sets)
        return;
    // Refilling must not reach comboSelectionChanged: at the first show it would save the first
    // set's name over the stored choice before showEvent has read it.
    const QSignalBlocker blocker(m_setCombo);
    m_setCombo->clear();
    CIptcDataSetController *controller = sets->setsController();
    for (int row = 0; row < controller->setCount(); ++row)
        m_setCombo->addItem(controller->getSet(row)->name());
    if (position < 0)
        position = 0;
    // If row 2 of three sets was chosen and one set goes, 2 < 2 fails and the first entry stays
    // current, which Qt selects when an empty combo box gets its first item.
    if (position < m_setCombo->count())
        m_setCombo->setCurrentIndex(position);
    // Called directly, because the blocked combo box reports no change.
    updateWidget();
}

void CMetadataWidget::updateWidget()
{
    CIptcDataManager *sets = manager();
    CIptcDataSet *set = sets ? sets->setsController()->getSet(m_setCombo->currentIndex()) : nullptr;
    if (!set)
        return;
    m_exifWidget->setExifProperties(CExifHud::fieldNames(*set));
    m_exifWidget->refresh();
    // Asked for after the refresh, so that it reflects the new fields. An editor hint of 200 gives
    // 281: that is the maximum and the new height, while the minimum of 81 still lets the layout
    // squeeze the panel.
    const int height = sizeHint().height();
    setMaximumHeight(height);
    setMinimumHeight(kChrome);
    resize(width(), height);
}

void CMetadataWidget::comboSelectionChanged(int)
{
    updateWidget();
    // Outside a dock panel the key is empty and the choice is not kept.
    const QString key = registryKey();
    if (!key.isEmpty() && globals && globals->appSettings())
        globals->appSettings()->setValue(key + QStringLiteral("/LastSelected"), m_setCombo->currentText());
}

void CMetadataWidget::dataChanged(CIptcDataSet *set)
{
    // Sets are compared by name, so a change to a set that is not on display costs no refresh.
    if (set && set->name() == m_setCombo->currentText())
        updateWidget();
}

void CMetadataWidget::preferenceChanged()
{
    if (globals)
        m_exifWidget->setUpdateOnMouseOver(globals->preferences().metadataViewerUpdatesOnMouseOver);
}

QSize CMetadataWidget::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.setHeight(m_exifWidget->sizeHint().height() + kChrome);
    return hint;
}
