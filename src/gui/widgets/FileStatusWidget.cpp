#include "FileStatusWidget.h"

#include "CImageCountWidget.h"
#include "Commander.h"
#include "Globals.h"
#include "ImageMasterAsset.h"
#include "LumoraStyle.h"
#include "VersionAsset.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>

namespace {

// The canonical path, or empty when the file or folder cannot be resolved.
QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

FileStatusWidget::FileStatusWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FileStatus"));
    LumoraStyle::Style::instance()->applyTo(this);
    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);
    m_count = new CImageCountWidget(this);
    m_count->setObjectName(QStringLiteral("widget"));
    m_folderIcon = new QLabel(this);
    m_folderIcon->setObjectName(QStringLiteral("lblFolderIcon"));
    m_folder = new QLabel(tr("Folder"), this);
    m_folder->setObjectName(QStringLiteral("lblFolder"));
    m_folder->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    m_name = new QLabel(tr("File Name"), this);
    m_name->setObjectName(QStringLiteral("lblName"));
    m_name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_count);
    layout->addSpacing(20);
    layout->addWidget(m_folderIcon);
    layout->addWidget(m_folder);
    layout->addSpacing(20);
    layout->addWidget(m_name);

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
    if (m_version.isNull()) {
        m_name->setText(QString());
        m_name->setToolTip(QString());
    } else if (m_version->valid()) {
        m_name->setText(m_version->getName().qstring());
    }
    if (m_master.isNull()) {
        m_folder->setText(QString());
        m_folder->setToolTip(QString());
        m_folderIcon->setToolTip(QString());
        m_folderIcon->hide();
    } else if (m_master->valid()) {
        const QFileInfo file(m_master->filePathName().qstring());
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        m_folder->setText(QFileInfo(file.absolutePath()).fileName());
        m_folder->setToolTip(folder);
        m_folderIcon->setToolTip(folder);
        m_folderIcon->show();
        m_name->setToolTip(canonical(file.absoluteFilePath()));
    }
    m_name->setMinimumWidth(10);
    m_folder->setMinimumWidth(10);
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
    if (m_version->getName().qstring() != m_name->text())
        updateUi();
}
