#include "BatchConvertDialog.h"

#include "BatchQueue.h"
#include "BatchQueueDialog.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "Prompter.h"

#include <QDebug>

BatchConvertDialog::BatchConvertDialog(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setupUi(this);
    setModal(modal);
    LumoraStyle::Style::instance()->applyTo(this);
    // A queue chosen with the keyboard, without opening the list, shows its folders too.
    connect(m_batchCombo, &QComboBox::textHighlighted, this, &BatchConvertDialog::updateDirectory);
    connect(m_batchCombo, &QComboBox::currentTextChanged, this, &BatchConvertDialog::updateDirectory);
    connect(m_browseButton, &QPushButton::clicked, this, &BatchConvertDialog::hitBrowse);
    connect(m_destBrowseButton, &QPushButton::clicked, this, &BatchConvertDialog::hitDestBrowse);
    init();
}

void BatchConvertDialog::init()
{
    const QSignalBlocker blocker(m_batchCombo);
    m_batchCombo->clear();
    if (globals) {
        for (RegisteredQueue *listed : globals->getBatchList()) {
            const auto *queue = dynamic_cast<const BatchQueue *>(listed);
            if (queue && !queue->isTempQueue && !BatchQueue::isExcluded(queue))
                m_batchCombo->addItem(queue->name());
        }
    }
    m_srcBrowsed = false;
    m_dstBrowsed = false;
    updateDirectory(m_batchCombo->currentText());
}

BatchQueue *BatchConvertDialog::queueNamed(const QString &name)
{
    if (!globals)
        return nullptr;
    for (RegisteredQueue *listed : globals->getBatchList()) {
        auto *queue = dynamic_cast<BatchQueue *>(listed);
        if (queue && !queue->isTempQueue && !BatchQueue::isExcluded(queue) && queue->name() == name)
            return queue;
    }
    return nullptr;
}

void BatchConvertDialog::updateDirectory(const QString &queueName)
{
    if (const BatchQueue *queue = queueNamed(queueName)) {
        if (!m_srcBrowsed)
            m_dirNameLabel->setText(queue->srcDir());
        if (!m_dstBrowsed) {
            if (queue->needsDstDir()) {
                const QString remembered = queue->lastDstDir();
                m_destDirNameLabel->setText(remembered.isNull() ? tr("<will prompt>") : remembered);
            } else {
                m_destDirNameLabel->setText(queue->dstDir());
            }
        }
    }
    updateStart();
}

void BatchConvertDialog::updateStart()
{
    m_okButton->setEnabled(!m_dirNameLabel->text().isEmpty());
}

void BatchConvertDialog::hitBrowse()
{
    const QString folder = Prompter::current()->askExistingFolder(tr("Select a source folder"),
                                                                  m_dirNameLabel->text(), this);
    qDebug().noquote() << "got dir:" << folder;
    if (!folder.isEmpty()) {
        m_dirNameLabel->setText(folder);
        m_srcBrowsed = true;
    }
    updateStart();
}

void BatchConvertDialog::hitDestBrowse()
{
    // "<will prompt>" is no folder to start in.
    const QString shown = m_destDirNameLabel->text();
    const QString start = shown == tr("<will prompt>") ? QString() : shown;
    const QString folder = Prompter::current()->askExistingFolder(tr("Select a destination folder"), start, this);
    if (!folder.isEmpty()) {
        m_destDirNameLabel->setText(folder);
        m_dstBrowsed = true;
    }
}

void BatchConvertDialog::languageChange()
{
    retranslateUi(this);
}

BatchQueue *BatchConvertDialog::makeTemporaryCopy(const BatchQueue &queue, const QString &sourceFolder,
                                                  const QString &destination)
{
    QString name = queue.name() + QStringLiteral("_convert");
    for (int counter = 1; queueNamed(name) != nullptr; ++counter)
        name = queue.name() + QStringLiteral("_convert_%1").arg(counter);
    auto *copy = new BatchQueue(MString(name));
    copy->setNamesQuietly(MString(name));
    copy->m_srcDir = MString(sourceFolder);
    copy->m_srcDirMode = BatchQueue::FixedFolder;
    copy->m_srcDirRecursive = false;
    if (destination.isNull()) {
        copy->m_dstDir = queue.m_dstDir;
        copy->m_dstDirMode = queue.m_dstDirMode;
        copy->m_lastDstDir = queue.m_lastDstDir;
    } else {
        copy->m_dstDir = MString(destination);
        copy->m_dstDirMode = BatchQueue::FixedFolder;
    }
    copy->m_dstDirFlatten = queue.m_dstDirFlatten;
    copy->m_settingsFile = queue.m_settingsFile;
    copy->m_settingsMode = queue.m_settingsMode;
    copy->m_preserveRotation = queue.m_preserveRotation;
    copy->m_preserveCrop = queue.m_preserveCrop;
    copy->m_ignoreCrop = queue.m_ignoreCrop;
    copy->m_promptOnce = queue.m_promptOnce;
    copy->m_forceMip = queue.m_forceMip;
    copy->m_filterString = queue.m_filterString;
    copy->m_lastJobName = queue.m_lastJobName;
    {
        std::lock_guard<std::recursive_mutex> lock(queue.queueLock());
        for (const OutputFormat *output : queue.outputs())
            copy->outputs().append(output->clone());
    }
    copy->initAskForJob();
    copy->isTempQueue = true;
    copy->originalTempQueueName = MString(queue.name());
    return copy;
}

void BatchConvertDialog::staticDoConvert()
{
    const auto &mainWindow = BatchQueueDialog::installedSenders().mainWindow;
    QWidget *parent = mainWindow ? mainWindow() : nullptr;
    BatchConvertDialog dialog(parent, nullptr, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    BatchQueue *queue = queueNamed(dialog.m_batchCombo->currentText());
    const QString folder = dialog.m_dirNameLabel->text();
    if (!queue || folder.isEmpty())
        return;
    const auto &sendFolder = BatchQueueDialog::installedSenders().sendFolder;
    if (!sendFolder) {
        Prompter::current()->tellInformation(tr("Lumora Pro"), tr("Sending a folder to a batch is not available yet."));
        return;
    }
    // A destination not browsed to is the queue's own: its folder, or its question.
    BatchQueue *copy = makeTemporaryCopy(*queue, folder,
                                         dialog.m_dstBrowsed ? dialog.m_destDirNameLabel->text() : QString());
    // Listed as a folder import's temporary queue is: the list drops it once its import is done.
    globals->addBatchQueue(copy);
    sendFolder(folder, copy);
}
