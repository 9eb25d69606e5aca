/*
 * Shows one version's metadata as a grid of name and value cells and follows either the hot
 * version or the one under the pointer. Both signals end in versionUpdate, which loads the version
 * and then lets updateUi fill the cells and decide whether they can be edited. While the widget is
 * hidden the wanted ID is only remembered in m_hoverId, and showEvent loads it. The cells depend
 * on the field names alone and are rebuilt when those are set, not when the version changes.
 */
#include "CExifWidget.h"

#include "AssetManager.h"
#include "BulkSettingsChangedCmd.h"
#include "CExifHud.h"
#include "Commander.h"
#include "LumoraStyle.h"
#include "MarkCells.h"
#include "PropertyCells.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QGridLayout>

namespace {

// There is no default case: a value outside the enumeration falls through to null, which buildUi
// logs and skips.
IPropertyCell *makeCell(IptcDataDisplay::ControlType type, const QString &name, IptcDataDisplay *display,
                        QWidget *parent)
{
    switch (type) {
    case IptcDataDisplay::TextLabel:
        return new CLabelPropertyCell(name, display, parent);
    case IptcDataDisplay::SingleLine:
        return new CSingleLinePropertyCell(name, display, parent);
    case IptcDataDisplay::MultiLine:
        return new CMultiLinePropertyCell(name, display, parent);
    case IptcDataDisplay::DateTime:
        return new CDateTimePropertyCell(name, display, parent);
    case IptcDataDisplay::Combo:
        return new CComboPropertyCell(name, display, parent);
    case IptcDataDisplay::Rating:
        return new CRatingPropertyCell(name, display, parent);
    case IptcDataDisplay::ColorLabel:
        return new CLabelControlPropertyCell(name, display, parent);
    case IptcDataDisplay::Tag:
        return new CTagControlPropertyCell(name, display, parent);
    case IptcDataDisplay::KeywordList:
        return new CKeywordPropertyCell(name, display, parent);
    }
    return nullptr;
}

} // namespace

CExifWidget::CExifWidget(QWidget *parent) : QWidget(parent)
{
    LumoraStyle::Style::instance()->applyTo(this);
    connect(Commander::the(), &Commander::versionHover, this, qOverload<DbID, QPointF>(&CExifWidget::versionHover));
    connect(Commander::the(), &Commander::hotnessChanged, this, &CExifWidget::hotnessChanged);
    m_pLayout = new QGridLayout(this);
    m_pLayout->setSpacing(2);
    m_pLayout->setContentsMargins(2, 0, 2, 0);
    setLayout(m_pLayout);
}

CExifWidget::~CExifWidget()
{
    // Runs before QWidget's destructor deletes the remaining children, so the cells are still
    // there to be deleted by hand.
    qDeleteAll(m_cells);
}

// Builds the cells without filling them; call refresh afterwards to show the current version's
// values in them.
void CExifWidget::setExifProperties(const QStringList &names)
{
    m_properties = names;
    buildUi();
}

void CExifWidget::refresh()
{
    updateUi(true);
}

// With m_currentId reset, the next version counts as changed even if it is the one shown before,
// and with m_hoverId reset showing the widget loads nothing.
void CExifWidget::releaseVersion()
{
    m_currentId = DbID();
    m_hoverId = DbID();
    m_version = AssetPtr<VersionAsset>();
}

void CExifWidget::setUpdateOnMouseOver(bool follow)
{
    // Without a hot version, what is shown came from hovering, so it is let go when hovering stops
    // being followed. The old flag is needed for this test, hence the assignment after it.
    if (m_bUpdateOnMouseOver && !follow && Commander::the()->hotness().isNull())
        releaseVersion();
    m_bUpdateOnMouseOver = follow;
    updateUi(true);
}

void CExifWidget::dataChanged(DbID id, Settings *settings)
{
    // An invalid ID is logged and no command is pushed, so the settings are not applied.
    if (!id.isValid()) {
        qDebug().noquote() << "CExifWidget::dataChanged() has an invalid ID";
        return;
    }
    Commander::the()->push(new BulkSettingsChangedCmd({id}, settings, tr("Metadata Updated")));
}

void CExifWidget::buildUi()
{
    // The old cells go first, along with the pointers to them, since updateUi runs over m_cells.
    qDeleteAll(m_cells);
    m_cells.clear();
    m_pLayout->setColumnMinimumWidth(1, 100);
    m_pLayout->setHorizontalSpacing(5);
    m_pLayout->setVerticalSpacing(2);
    // Stretches of an earlier, longer grid would keep its empty rows tall.
    for (int row = 0; row < m_pLayout->rowCount(); ++row)
        m_pLayout->setRowStretch(row, 0);
    int row = 0;
    // The row number advances only after a cell was added, so a name without a control type leaves
    // no gap in the grid.
    for (const QString &name : std::as_const(m_properties)) {
        IptcDataDisplay::ControlType type = IptcDataDisplay::TextLabel;
        bool readOnly = true;
        if (!m_display.getControlType(name, type, readOnly)) {
            qDebug().noquote() << "failed to find controlType for " + name;
            continue;
        }
        if (m_bFloating) {
            readOnly = true;
            // In the floating form these three editors become plain labels; the other types keep
            // their own cells.
            if (type == IptcDataDisplay::SingleLine || type == IptcDataDisplay::DateTime ||
                type == IptcDataDisplay::Combo)
                type = IptcDataDisplay::TextLabel;
        }
        if (IPropertyCell *cell = makeCell(type, name, &m_display, this)) {
            cell->setReadOnly(readOnly);
            m_cells << cell;
            m_pLayout->addWidget(cell->propertyWidget(), row, 0);
            m_pLayout->addWidget(cell->valueWidget(), row, 1);
            ++row;
        } else {
            qDebug().noquote() << "unknown controlType" << int(type);
        }
        m_pLayout->setRowStretch(row, 100);
    }
}

void CExifWidget::versionUpdate(DbID id, QPointF pos, bool force)
{
    // Remembered before the visibility test, so that a hidden widget knows what to load when it is
    // shown.
    m_hoverId = id;
    m_hoverPos = pos;
    if (!isVisible() && !force)
        return;
    // Compared before m_currentId is replaced. It is false when the same version arrives again,
    // and updateUi then leaves the focus where it is.
    const bool changed = id != m_currentId;
    const AssetPtr<VersionAsset> version(AssetManager::instance().getAsset(id, ""));
    AutoUser user;
    // On a failed load m_version and m_currentId stay as they were: the previous version remains
    // on show, and the next hover over this ID tries again because it still differs.
    if (version.isNull() || version->waitBlock(user) != 0) {
        qDebug().noquote() << "CExifWidget::versionUpdate() - the version did not load" << id.database() << id.id();
        return;
    }
    m_version = version;
    m_name = version->getName().qstring();
    m_currentId = id;
    updateUi(changed);
}

void CExifWidget::updateUi(bool changed)
{
    if (m_bFloating) {
        // Climbs through all ancestors, as the HUD need not be the direct parent, and stops at the
        // nearest one.
        for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
            if (auto *hud = qobject_cast<CExifHud *>(up)) {
                hud->setWindowTitle(m_name);
                break;
            }
        }
    }
    const AssetPtr<VersionAsset> hot = Commander::the()->hotness();
    // Only the hot version can be edited. With version 5 hot, hovering over version 7 shows 7's
    // values read-only, and returning to 5 unlocks the cells.
    const bool editable = !m_version.isNull() && !hot.isNull() && hot->getID() == m_version->getID();
    for (IPropertyCell *cell : std::as_const(m_cells)) {
        if (changed)
            cell->clearFocus();
        cell->setReadOnly(!editable);
        // After releaseVersion m_version is null and is still passed on, so each cell has to cope
        // with having no version.
        cell->update(m_display, m_version);
    }
}

void CExifWidget::hotnessChanged(AssetPtr<VersionAsset> hotness)
{
    if (hotness.isNull()) {
        releaseVersion();
        updateUi(true);
        return;
    }
    // Called even if the hot version is already shown, since the cells' editable state depends on
    // which version is hot. Not forced, so a hidden widget only remembers the ID.
    versionUpdate(hotness->getID(), m_hoverPos, false);
}

void CExifWidget::versionHover(DbID id, QPointF pos, bool bForce)
{
    if (!m_bUpdateOnMouseOver)
        return;
    m_hoverId = id;
    m_hoverPos = pos;
    // Staying over the version already shown costs no reload.
    if ((isVisible() || bForce) && id != m_currentId)
        versionUpdate(id, pos, bForce);
}

void CExifWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Forced, so the load does not depend on what isVisible answers during the show event.
    if (m_hoverId.isValid())
        versionUpdate(m_hoverId, m_hoverPos, true);
}

// Only the height is replaced: one multi-line cell and three plain ones give 61 + 3 * 17 = 112.
// The floating form keeps the layout's own hint.
QSize CExifWidget::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    if (m_bFloating)
        return hint;
    int height = 0;
    for (const IPropertyCell *cell : m_cells)
        height += qobject_cast<const CMultiLinePropertyCell *>(cell) || qobject_cast<const CKeywordPropertyCell *>(cell)
                          ? 61
                          : 17;
    hint.setHeight(height);
    return hint;
}
