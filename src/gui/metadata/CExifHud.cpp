/*
 * Places the floating metadata window beside the pointer and chooses the fields it shows. An
 * application-wide event filter supplies the pointer's moves, while signals of the set controller
 * lead to updateWidget, which looks up the preferred set, hands its field names to the CExifWidget
 * and refreshes it. m_setName records the set really shown, and the change slots compare against
 * it.
 */
#include "CExifHud.h"

#include "CExifWidget.h"
#include "Commander.h"
#include "CIptcDataManager.h"
#include "CIptcDataSet.h"
#include "CIptcDataSetController.h"
#include "Globals.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QSettings>

CExifHud::CExifHud(QWidget *parent)
    : CHudWidget(QString(), QStringLiteral("marlet.exifHud"), parent, HudNoCloseButton),
      m_pExifWidget(new CExifWidget(this))
{
    m_pExifWidget->setFloating(true);
    setWidget(m_pExifWidget);
    qApp->installEventFilter(this);
    if (CIptcDataSetController *sets = setController()) {
        connect(sets, &CIptcDataSetController::setDataChanged, this, &CExifHud::dataChanged);
        connect(sets, &CIptcDataSetController::setNameChanged, this, &CExifHud::nameChanged);
        connect(sets, &CIptcDataSetController::preferenceChanged, this, &CExifHud::updateWidget);
    }
    updateWidget();
    // Made when first shown, long after the version became hot: it starts on that version, which
    // it would otherwise learn of only at the next change.
    if (const AssetPtr<VersionAsset> hot = Commander::the()->hotness(); !hot.isNull())
        m_pExifWidget->hotnessChanged(hot);
}

CExifHud::~CExifHud()
{
    qApp->removeEventFilter(this);
}

// Null without globals, or when the metadata manager is of another type, so callers have to test
// the result.
CIptcDataSetController *CExifHud::setController()
{
    auto *manager = globals ? dynamic_cast<CIptcDataManager *>(globals->metadataManager()) : nullptr;
    return manager ? manager->setsController() : nullptr;
}

QStringList CExifHud::fieldNames(const CIptcDataSet &set)
{
    QStringList names;
    // "a;b;Title" gives "Title". Without a ";" lastIndexOf returns -1, and mid(0) keeps the whole
    // entry.
    for (const QString &entry : set.iptcDataList())
        names << entry.mid(entry.lastIndexOf(u';') + 1);
    return names;
}

void CExifHud::updateWidget()
{
    CIptcDataSetController *sets = setController();
    if (!sets)
        return;
    const QString preferred = globals->preferences().exifToolIptcDataSet.qstring();
    CIptcDataSet *set = sets->findSet(preferred);
    if (!set)
        set = sets->getSet(0);
    if (!set)
        return;
    // May differ from the preferred name when the first set stands in for it.
    m_setName = set->name();
    m_pExifWidget->setExifProperties(fieldNames(*set));
    m_pExifWidget->refresh();
}

void CExifHud::dataChanged(CIptcDataSet *pSet)
{
    if (pSet && pSet->name() == m_setName)
        updateWidget();
}

// sName is the name before the renaming, while pSet already carries the new one. The preference
// has to be written before updateWidget, which looks the set up by it and would otherwise miss the
// renamed set and fall back to the first.
void CExifHud::nameChanged(CIptcDataSet *pSet, QString sName)
{
    if (!pSet || sName != m_setName)
        return;
    // The set shown was renamed: the preference follows it.
    globals->preferences().exifToolIptcDataSet = MString(pSet->name());
    if (QSettings *settings = globals->appSettings())
        settings->setValue(QStringLiteral("/Preferences/Display/exifToolIptcDataSet"), pSet->name());
    updateWidget();
}

bool CExifHud::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the events of the whole application, so everything but a move while shown is
    // passed on at once.
    if (event->type() != QEvent::MouseMove || !isVisible())
        return false;
    // Moves can also be delivered to objects that are not widgets, such as windows, and those have
    // no widget position to map.
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    move(widget->mapToGlobal(mouse->position().toPoint()) + QPoint(kPointerOffset, kPointerOffset));
    // Moves over the HUD itself would chase it.
    return widget == this || widget == m_pExifWidget;
}

void CExifHud::showEvent(QShowEvent *event)
{
    CHudWidget::showEvent(event);
    // Until the pointer next moves no event would place the window, so it is put beside the cursor
    // here.
    move(QCursor::pos() + QPoint(kPointerOffset, kPointerOffset));
}
