/*
 * Measures raw statistics for the current version, or for a whole selection, on a worker thread
 * and shows them as a table and a line of series text. Both buttons lead to start(), which creates
 * a Job, keeps it in m_job and runs it under a progress dialog; a set m_job means a run is under
 * way and blocks another. When the thread ends, finish() takes the Job back on the panel's thread
 * and publishes its results. A series switches the raw flags in globals off for its duration, so
 * each way out has to put them back. The check boxes write straight to those same globals.
 */
#include "DevelStats.h"

#include "AssetManager.h"
#include "BrowserWindow.h"
#include "CIconButton.h"
#include "Commander.h"
#include "Globals.h"
#include "LumoraStyle.h"
#include "Prompter.h"
#include "SelectionList.h"
#include "VersionAsset.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace {

const char kProcessCenterKey[] = "/DevelSettings/processCenter";

// headerData() picks these by section number, so their order has to match the rows of
// rawstats::Table.
QStringList rowHeaders()
{
    return {QStringLiteral("R1"), QStringLiteral("G1"), QStringLiteral("G2"),
            QStringLiteral("B1"), QStringLiteral("G*"), QStringLiteral("ALL")};
}

QStringList columnHeaders()
{
    return {DSModel::tr("Min"), DSModel::tr("Max"), DSModel::tr("Med"), DSModel::tr("Avg")};
}

// The four raw development flags, as the series switches them off and back.
struct RawFlags
{
    // These defaults are what current() returns when globals is null. The order of the fields
    // matters too, as start() fills them by position.
    bool blackSub = true;
    bool inputScale = true;
    bool applyGains = true;
    int hrON = 1;

    static RawFlags current()
    {
        RawFlags flags;
        if (globals) {
            flags.blackSub = globals->blackSub();
            flags.inputScale = globals->inputScale();
            flags.applyGains = globals->applyGains();
            flags.hrON = globals->hrON();
        }
        return flags;
    }
    void apply() const
    {
        if (!globals)
            return;
        globals->setBlackSub(blackSub);
        globals->setInputScale(inputScale);
        globals->setApplyGains(applyGains);
        globals->sethrON(hrON);
    }
};

} // namespace

DSModel::DSModel(QObject *parent) : QAbstractTableModel(parent) {}

int DSModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rawstats::kRows;
}

int DSModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rawstats::kColumns;
}

QVariant DSModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rawstats::kRows ||
        index.column() >= rawstats::kColumns)
        return {};
    // The dash keeps a row without samples apart from one whose figures really are 0. It appears
    // only once a table has been set.
    if (m_measured && isEmptyRow(index.row()))
        return QStringLiteral("-");
    return value(index.row(), index.column());
}

QVariant DSModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const QStringList headers = orientation == Qt::Horizontal ? columnHeaders() : rowHeaders();
    return section >= 0 && section < headers.size() ? QVariant(headers.at(section)) : QVariant();
}

qint64 DSModel::value(int row, int column) const
{
    // Out of range gives 0, which a caller can't tell from a measured 0.
    if (row < 0 || row >= rawstats::kRows || column < 0 || column >= rawstats::kColumns)
        return 0;
    return m_table[std::size_t(row)].values[std::size_t(column)];
}

bool DSModel::isEmptyRow(int row) const
{
    return row >= 0 && row < rawstats::kRows && m_table[std::size_t(row)].empty;
}

void DSModel::setTable(const rawstats::Table &table, int bits)
{
    // The reset makes attached views read all the cells again, since any figure or empty mark may
    // have changed.
    beginResetModel();
    m_table = table;
    m_bits = bits;
    m_measured = true;
    endResetModel();
}

// One run: its versions, what it found, and the flag its Cancel raises. Shared by the worker
// and the panel, so either may go first.
struct DevelStats::Job
{
    QList<AssetPtr<VersionAsset>> versions;
    bool centre = true;
    bool series = false;
    RawFlags savedFlags;
    std::atomic<bool> cancel{false};
    // Not owned: the thread object deletes itself after it has finished. The pointer is used only
    // while the panel still holds the Job, which finish() ends first.
    QThread *thread = nullptr;
    // Written by the worker before it ends, read by the panel after.
    std::vector<std::pair<int, qint64>> isoMedians;
    // Overwritten by each version in turn, so after a series the table shows the figures of the
    // last one measured.
    rawstats::VersionFigures last;
    bool cancelled = false;
};

DevelStats::DevelStats(QWidget *parent) : QWidget(parent), m_model(std::make_unique<DSModel>())
{
    LumoraStyle::Style::instance()->applyTo(this);
    buildForm();
    m_statTable->setModel(m_model.get());
    connect(Commander::the(), &Commander::hotnessChanged, this, &DevelStats::hotnessChanged);
    // The signal tells only of later changes, so a version that is already current is taken over
    // by hand.
    if (const AssetPtr<VersionAsset> hot = Commander::the()->hotness(); !hot.isNull())
        hotnessChanged(hot);
    m_lblSeries->clear();
    loadSettings();
}

DevelStats::~DevelStats()
{
    // A run may still be going. The worker is told to stop and waited for, and the flags go back
    // only after it has ended, so they don't change under a measurement. finish() can't do this
    // any more, because its connection goes with the panel.
    if (m_job) {
        m_job->cancel = true;
        if (m_job->thread)
            m_job->thread->wait();
        m_job->savedFlags.apply();
    }
}

void DevelStats::buildForm()
{
    setObjectName(QStringLiteral("DevelStats"));
    resize(519, 364);
    auto *outer = new QVBoxLayout(this);
    outer->setObjectName(QStringLiteral("verticalLayout_3"));

    m_statTable = new QTableView(this);
    m_statTable->setObjectName(QStringLiteral("statTable"));
    m_statTable->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_statTable->setMinimumSize(435, 210);
    m_statTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_statTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(m_statTable);

    auto *bottom = new QHBoxLayout;
    bottom->setObjectName(QStringLiteral("bottomHorizontalLayout"));
    outer->addLayout(bottom);

    auto *flags = new QGroupBox(tr("Raw Processing"), this);
    flags->setObjectName(QStringLiteral("groupBox"));
    auto *flagsLayout = new QVBoxLayout(flags);
    // The name given here is more than a label: connectSlotsByName() uses it to find the slot for
    // the box.
    auto check = [this, flags, flagsLayout](const char *name, const QString &text, const QString &tip) {
        auto *box = new QCheckBox(text, flags);
        box->setObjectName(QString::fromLatin1(name));
        box->setToolTip(tip);
        flagsLayout->addWidget(box);
        return box;
    };
    m_blackSub = check("blackSub", tr("Black Subtraction"), tr("Subtract Black level from raw data."));
    m_inputScale = check("inputScale", tr("Input Scalling"), tr("Scale Raw Data to full range post black op."));
    m_applyGains = check("applyGains", tr("Apply Gains"), tr("Apply WB Gains to raw data."));
    m_highlightRecovery = check("chkHighlightRecovery", tr("Highlight Recovery"), tr("Apply HR to raw data."));
    bottom->addWidget(flags);

    auto *right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("bottomRightVerticalLayout"));
    right->setSpacing(5);
    right->setContentsMargins(7, right->contentsMargins().top(), right->contentsMargins().right(),
                              right->contentsMargins().bottom());
    bottom->addLayout(right, 100);

    m_seriesGroup = new QGroupBox(tr("Series"), this);
    m_seriesGroup->setObjectName(QStringLiteral("seriesGroupBox"));
    m_seriesGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto *seriesLayout = new QHBoxLayout(m_seriesGroup);
    seriesLayout->setObjectName(QStringLiteral("seriesLayout"));
    seriesLayout->setSpacing(5);
    seriesLayout->setContentsMargins(5, 5, 5, 5);
    m_lblSeries = new QLabel(QStringLiteral("100,128..."), m_seriesGroup);
    m_lblSeries->setObjectName(QStringLiteral("lblSeries"));
    m_lblSeries->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    m_lblSeries->setWordWrap(true);
    m_lblSeries->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse |
                                         Qt::TextSelectableByKeyboard);
    seriesLayout->addWidget(m_lblSeries, 100);
    m_btnCopy = new CIconButton(m_seriesGroup);
    m_btnCopy->setObjectName(QStringLiteral("btnCopy"));
    m_btnCopy->setToolTip(tr("Copy the Series text."));
    if (globals)
        m_btnCopy->setIconFile(globals->getSystemHome().qstring() + QStringLiteral("/images/copy.svg"));
    seriesLayout->addWidget(m_btnCopy, 0, Qt::AlignTop);
    right->addWidget(m_seriesGroup, 1000);

    m_processCenter = new QCheckBox(tr("Process Center"), this);
    m_processCenter->setObjectName(QStringLiteral("processCenter"));
    right->addWidget(m_processCenter);

    auto *isoLayout = new QHBoxLayout;
    isoLayout->setObjectName(QStringLiteral("isoCalcLayout"));
    isoLayout->setSpacing(5);
    m_isoLabel = new QLabel(tr("Iso:"), this);
    m_isoLabel->setObjectName(QStringLiteral("isoLabel"));
    m_isoLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    isoLayout->addWidget(m_isoLabel, 100);
    m_calculate = new QPushButton(tr("Calculate"), this);
    m_calculate->setObjectName(QStringLiteral("calculateButton"));
    isoLayout->addWidget(m_calculate);
    isoLayout->addSpacerItem(new QSpacerItem(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    m_calcSeries = new QPushButton(tr("Calc Series"), this);
    m_calcSeries->setObjectName(QStringLiteral("calcSeries"));
    isoLayout->addWidget(m_calcSeries);
    right->addLayout(isoLayout);

    for (QWidget *control : std::initializer_list<QWidget *>{m_statTable, m_blackSub, m_inputScale, m_applyGains,
                                                             m_highlightRecovery, m_btnCopy, m_processCenter,
                                                             m_calculate, m_calcSeries})
        control->setFocusPolicy(Qt::StrongFocus);
    // Links slots to children by name, for example on_blackSub_toggled to the toggled signal of
    // blackSub. It has to come after the controls are created and named, and renaming a control
    // without its slot cuts the link while the code still compiles.
    QMetaObject::connectSlotsByName(this);
}

void DevelStats::loadSettings()
{
    // This blocks the panel's signals, not those of the boxes, so the toggled slots still run.
    // They test signalsBlocked() and return, which keeps loaded values from being written back.
    // The earlier state is restored at the end in case the panel was blocked already.
    const bool wasBlocked = blockSignals(true);
    const RawFlags flags = RawFlags::current();
    // The boxes' own signals reach the slots, which look at the panel's blocking.
    m_blackSub->setChecked(flags.blackSub);
    m_applyGains->setChecked(flags.applyGains);
    m_inputScale->setChecked(flags.inputScale);
    m_highlightRecovery->setChecked(flags.hrON != 0);
    const bool centre =
        globals && globals->appSettings() ? globals->appSettings()->value(QLatin1String(kProcessCenterKey), true).toBool()
                                          : true;
    m_processCenter->setChecked(centre);
    blockSignals(wasBlocked);
}

void DevelStats::hotnessChanged(AssetPtr<VersionAsset> version)
{
    m_model->setVersion(version);
    if (version.isNull())
        return;
    // The ISO waits for the master and its metadata: asked on a worker, shown when it comes.
    QPointer<DevelStats> self(this);
    QThread *thread = QThread::create([self, version] {
        const int iso = rawstats::isoOf(version);
        QMetaObject::invokeMethod(
            qApp,
            [self, version, iso] {
                // Answers can arrive out of order. If version A is followed by B and the ISO of A
                // comes last, the model already holds B and the late text is dropped. The check on
                // self covers a panel closed in the meantime, and it runs on the application's
                // thread, where the panel lives.
                if (self && self->m_model->version() == version)
                    self->m_isoLabel->setText(DevelStats::tr("Iso: %1").arg(iso));
            },
            Qt::QueuedConnection);
    });
    // Nothing else keeps this thread: the destructor does not wait for it, so it cleans up after
    // itself.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void DevelStats::on_blackSub_toggled(bool on)
{
    if (!signalsBlocked() && globals)
        globals->setBlackSub(on);
}

void DevelStats::on_inputScale_toggled(bool on)
{
    if (!signalsBlocked() && globals)
        globals->setInputScale(on);
}

void DevelStats::on_applyGains_toggled(bool on)
{
    if (!signalsBlocked() && globals)
        globals->setApplyGains(on);
}

void DevelStats::on_chkHighlightRecovery_toggled(bool on)
{
    // The global is an int but the box knows two states, so a toggle stores 1 or 0. RawFlags keeps
    // the int itself, so a series puts back the exact value.
    if (!signalsBlocked() && globals)
        globals->sethrON(on ? 1 : 0);
}

void DevelStats::on_processCenter_toggled(bool on)
{
    if (!signalsBlocked() && globals && globals->appSettings())
        globals->appSettings()->setValue(QLatin1String(kProcessCenterKey), on);
}

void DevelStats::on_btnCopy_clicked()
{
    QApplication::clipboard()->setText(m_lblSeries->text(), QClipboard::Clipboard);
}

void DevelStats::on_calculateButton_clicked()
{
    const AssetPtr<VersionAsset> version = m_model->version();
    if (version.isNull() || m_job)
        return;
    // A single run leaves the flags alone and measures with the raw processing that is set at the
    // moment.
    start({version}, false);
}

void DevelStats::on_calcSeries_clicked()
{
    if (m_job)
        return;
    auto *browser = dynamic_cast<BrowserWindow *>(globals ? globals->getTopWindow() : nullptr);
    const SelectionList *selection = browser ? browser->thumbSelection() : nullptr;
    QList<AssetPtr<VersionAsset>> versions;
    if (selection) {
        for (const DbID &id : selection->selectedDbIDs()) {
            AssetPtr<VersionAsset> version(
                dynamic_cast<VersionAsset *>(AssetManager::instance().getAsset(id, "", false).asset()));
            // A selected asset that is not a VersionAsset fails the cast and is left out of the
            // series.
            if (!version.isNull())
                versions << version;
        }
    }
    // With nothing to measure no run starts; the label gets the text for an empty series instead.
    if (versions.isEmpty()) {
        m_lblSeries->setText(rawstats::seriesText({}));
        return;
    }
    start(versions, true);
}

void DevelStats::start(const QList<AssetPtr<VersionAsset>> &versions, bool series)
{
    auto job = std::make_shared<Job>();
    job->versions = versions;
    job->centre = m_processCenter->isChecked();
    job->series = series;
    // The flags have to be read before the series switches them off, or the run would later
    // restore the switched-off state. The check boxes are not touched and go on showing the user's
    // choice.
    job->savedFlags = RawFlags::current();
    if (series)
        RawFlags{false, false, false, 0}.apply();

    // Each version counts for six steps: three versions make 18, and the second one reports from 6
    // upwards.
    const int steps = 6 * int(versions.size());
    m_progress = new QProgressDialog(tr("Processing Devel Stats"), tr("Cancel"), 0, steps, this);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setMinimumDuration(0);
    // By default the dialog would reset and hide itself on reaching the maximum, which can come
    // before the worker has ended. finish() is what closes it here.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    LumoraStyle::Style::instance()->applyTo(m_progress);
    connect(m_progress, &QProgressDialog::canceled, this, [job] { job->cancel = true; });
    m_calculate->setEnabled(false);
    m_calcSeries->setEnabled(false);

    QPointer<DevelStats> self(this);
    QPointer<QProgressDialog> dialog = m_progress;
    // Serves only as an identity for finish() to compare with m_job, so the connection does not
    // keep the Job alive.
    Job *raw = job.get();
    job->thread = QThread::create([job, self, dialog] {
        int base = 0;
        for (const AssetPtr<VersionAsset> &version : job->versions) {
            if (job->cancel)
                break;
            auto progress = [base, dialog](int done) {
                QMetaObject::invokeMethod(
                    qApp, [dialog, value = base + done] { if (dialog) dialog->setValue(value); },
                    Qt::QueuedConnection);
            };
            // The cancel flag goes in as well, so that a stop can take effect within a version and
            // not only between two.
            job->last = rawstats::measureVersion(version, job->centre, &job->cancel, progress);
            if (job->last.cancelled || job->cancel)
                break;
            // In a series a version that fails is skipped and the rest still run. Its six steps
            // are added all the same, so the bar stays in line.
            if (job->series && job->last.error.isEmpty())
                job->isoMedians.emplace_back(rawstats::isoOf(version),
                                             job->last.table[rawstats::GStar].values[rawstats::Median]);
            base += 6;
        }
        job->cancelled = job->cancel.load();
    });
    m_job = job;
    // Connected before deleteLater, so the panel lets go of the Job, and with it the thread
    // pointer, before the thread object is deleted.
    connect(job->thread, &QThread::finished, this, [this, raw] { finish(raw); });
    connect(job->thread, &QThread::finished, job->thread, &QObject::deleteLater);
    m_progress->show();
    job->thread->start();
}

void DevelStats::finish(Job *job)
{
    if (!m_job || m_job.get() != job)
        return;
    // Emptying m_job first marks the run as over, so a new one can start even while the warning
    // below is open or from a slot on measured().
    const std::shared_ptr<Job> done = std::move(m_job);
    // Done before looking at the outcome, so a cancelled or failed series gives the flags back
    // too.
    if (done->series)
        done->savedFlags.apply();
    if (m_progress) {
        m_progress->hide();
        // Not deleted at once: setValue() on a modal dialog processes events, so this code may be
        // running inside a call on that very dialog.
        m_progress->deleteLater();
    }
    m_progress = nullptr;
    m_calculate->setEnabled(true);
    m_calcSeries->setEnabled(true);
    // A Cancel pressed after the worker ended but before its result came is still a cancel.
    if (!done->cancelled && !done->cancel) {
        // A cancelled run leaves the old table and series text in place. An error is reported only
        // for a single run; a series leaves the failed version out of its text.
        if (done->last.error.isEmpty())
            m_model->setTable(done->last.table, done->last.bits);
        else if (!done->series)
            Prompter::current()->tellWarning(tr("Raw Statistics"), done->last.error);
        if (done->series)
            m_lblSeries->setText(rawstats::seriesText(done->isoMedians));
    }
    // Sent after a cancel or an error as well, so it means that the run is over, not that there
    // are new figures.
    emit measured();
}
