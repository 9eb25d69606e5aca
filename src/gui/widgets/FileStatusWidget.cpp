#include "FileStatusWidget.h"

#include "CImageCountWidget.h"
#include "Commander.h"
#include "ElidingLabel.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "LumoraStyle.h"
#include "VersionAsset.h"

#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>

namespace {

// The canonical path, or empty when the file or folder cannot be resolved.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The gaps of the row, logical pixels: before the folder and before the name, and between the
// folder icon and the folder's name.
constexpr int kGroupGap = 20;
constexpr int kIconGap = 4;
constexpr int kIconSize = 16;
// Kept after the last label, so that what the bar shows beside the panel does not run into it.
constexpr int kTrailingGap = 8;

} // namespace

FileStatusWidget::FileStatusWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FileStatus"));
    LumoraStyle::Style::instance()->applyTo(this);
    // The row is placed by arrange(), not by a layout: the count keeps its whole width, and the
    // folder and the name share what is left, elided or given up, so that a narrow window never
    // shows them clipped to a letter or two, nor grows wider for them.
    m_count = new CImageCountWidget(this);
    m_count->setObjectName(QStringLiteral("widget"));
    m_folderIcon = new QLabel(this);
    m_folderIcon->setObjectName(QStringLiteral("lblFolderIcon"));
    m_folderIcon->setAlignment(Qt::AlignCenter);
    m_folder = new ElidingLabel(Qt::ElideRight, this);
    m_folder->setObjectName(QStringLiteral("lblFolder"));
    // A file's name keeps its number and its extension, at its end.
    m_name = new ElidingLabel(Qt::ElideMiddle, this);
    m_name->setObjectName(QStringLiteral("lblName"));
    m_folderIcon->hide();
    m_folder->hide();
    m_name->hide();

    if (globals)
        m_folderIcon->setPixmap(QIcon(globals->getSystemHome().qstring() + QStringLiteral("/images/folder.svg"))
                                        .pixmap(QSize(16, 16), devicePixelRatioF(), QIcon::Normal, QIcon::On));
    if (Commander *commander = Commander::the())
        connect(commander, &Commander::hotnessChanged, this, &FileStatusWidget::hotnessChanged);
    updateUi();
}

FileStatusWidget::~FileStatusWidget()
{
    if (!m_version.isNull())
        removeAsset(m_version);
    if (!m_master.isNull())
        removeAsset(m_master);
}

void FileStatusWidget::hotnessChanged(AssetPtr<VersionAsset> version)
{
    if (!m_version.isNull()) {
        removeAsset(m_version);
        m_version.clear();
    }
    if (!m_master.isNull()) {
        removeAsset(m_master);
        m_master.clear();
    }
    m_version = version;
    if (!m_version.isNull()) {
        m_master = m_version->imageMaster();
        addAsset(m_version, 0);
        AutoUser user;
        user.use(m_version);
        if (!m_master.isNull()) {
            addAsset(m_master, 0);
            user.use(m_master);
        }
        if (!m_version->valid())
            startAsset(m_version);
        if (!m_master.isNull() && !m_master->valid())
            startAsset(m_master);
    }
    updateUi();
}

void FileStatusWidget::updateUi()
{
    AutoUser user;
    user.use(m_version);
    user.use(m_master);
    QString name = m_name->fullText();
    QString nameTip = m_name->givenToolTip();
    QString folder = m_folder->fullText();
    QString folderTip = m_folderIcon->toolTip();
    if (m_version.isNull()) {
        name.clear();
        nameTip.clear();
    } else if (m_version->valid()) {
        name = m_version->getName().qstring();
    }
    if (m_master.isNull()) {
        folder.clear();
        folderTip.clear();
        nameTip.clear();
    } else if (m_master->valid()) {
        const QFileInfo file(m_master->filePathName().qstring());
        folderTip = QFileInfo(file.absolutePath()).canonicalFilePath();
        folder = QFileInfo(file.absolutePath()).fileName();
        nameTip = canonical(file.absoluteFilePath());
    }
    m_name->setFullText(name, nameTip);
    m_folder->setFullText(folder, folderTip);
    m_folderIcon->setToolTip(folderTip);
    updateGeometry();
    arrange();
}

QSize FileStatusWidget::sizeHint() const
{
    int width = m_count->sizeHint().width();
    if (!m_folder->fullText().isEmpty())
        width += kGroupGap + kIconSize + kIconGap + m_folder->fullWidth();
    if (!m_name->fullText().isEmpty())
        width += kGroupGap + m_name->fullWidth();
    if (width > m_count->sizeHint().width())
        width += kTrailingGap;
    return QSize(width, minimumSizeHint().height());
}

QSize FileStatusWidget::minimumSizeHint() const
{
    // The count is read whole; the folder and the name give way.
    const QSize count = m_count->sizeHint();
    return QSize(count.width(), qMax(count.height(), m_name->sizeHint().height()));
}

void FileStatusWidget::arrange()
{
    const int height = this->height();
    const int countWidth = qMin(m_count->sizeHint().width(), width());
    m_count->setGeometry(0, 0, countWidth, height);
    const int room = width() - countWidth - kTrailingGap;
    const int folderLead = kGroupGap + kIconSize + kIconGap;
    const int full[2] = {m_folder->fullWidth(), m_name->fullWidth()};
    // The folder and the name, both when they fit, whole or elided; else the name alone, which
    // tells more of the picture; else the folder alone; else neither. Two that are cut share the
    // room evenly, a shorter one shown whole leaving the rest to the other.
    struct Plan
    {
        bool folder;
        bool name;
    };
    const Plan plans[] = {{true, true}, {false, true}, {true, false}};
    int widths[2] = {0, 0};
    Plan chosen = {false, false};
    for (const Plan &plan : plans) {
        if ((plan.folder && !full[0]) || (plan.name && !full[1]))
            continue;
        const int labels = room - (plan.folder ? folderLead : 0) - (plan.name ? kGroupGap : 0);
        int folder = 0;
        int name = 0;
        if (plan.folder && plan.name) {
            const int half = labels / 2;
            folder = full[0] <= half ? full[0] : full[1] <= labels - half ? labels - full[1] : half;
            name = labels - folder;
        } else {
            (plan.folder ? folder : name) = labels;
        }
        if ((plan.folder && m_folder->fittedAt(folder).isEmpty()) || (plan.name && m_name->fittedAt(name).isEmpty()))
            continue;
        widths[0] = folder;
        widths[1] = name;
        chosen = plan;
        break;
    }
    int x = countWidth;
    if (chosen.folder) {
        x += kGroupGap;
        m_folderIcon->setGeometry(x, 0, kIconSize, height);
        x += kIconSize + kIconGap;
        // The folder's name takes what it needs; the rest of the row goes to the file's.
        const int folder = chosen.name ? widths[0] : width() - kTrailingGap - x;
        m_folder->setGeometry(x, 0, folder, height);
        m_folder->fit();
        x += folder;
    }
    if (chosen.name) {
        x += kGroupGap;
        m_name->setGeometry(x, 0, width() - kTrailingGap - x, height);
        m_name->fit();
    }
    m_folderIcon->setVisible(chosen.folder);
    m_folder->setVisible(chosen.folder);
    m_name->setVisible(chosen.name);
}

void FileStatusWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool FileStatusWidget::event(QEvent *event)
{
    // The count's text changed its width.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
        return true;
    }
    return QWidget::event(event);
}

void FileStatusWidget::assetComplete(const BaseAssetPtr &asset, int)
{
    if ((!m_version.isNull() && asset.asset() == m_version.get()) || (!m_master.isNull() && asset.asset() == m_master.get()))
        updateUi();
}

void FileStatusWidget::assetChanged(const BaseAssetPtr &asset)
{
    if (m_version.isNull() || asset.asset() != m_version.get() || !m_version->valid())
        return;
    if (m_version->getName().qstring() != m_name->fullText())
        updateUi();
}
