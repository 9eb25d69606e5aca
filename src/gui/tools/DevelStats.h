#pragma once

#include "AssetPtr.h"
#include "DbID.h"
#include "RawStatistics.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>

class CIconButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressDialog;
class QPushButton;
class QTableView;
class QThread;
class VersionAsset;

// The table of the raw statistics panel: six rows (R1, G1, G2, B1, G*, ALL) of minimum, maximum,
// median and average, on the 14-bit scale. A row that held no sample shows "-". It only holds
// the figures; the panel measures off the GUI thread and hands them in.
class DSModel : public QAbstractTableModel
{
public:
    explicit DSModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    AssetPtr<VersionAsset> version() const { return m_version; }
    void setVersion(const AssetPtr<VersionAsset> &version) { m_version = version; }
    int bits() const { return m_bits; }
    void setBits(int bits) { m_bits = bits; }
    // The figure at (row, column); 0 for an empty row.
    qint64 value(int row, int column) const;
    bool isEmptyRow(int row) const;
    // Replaces the whole table at once.
    void setTable(const rawstats::Table &table, int bits);

private:
    AssetPtr<VersionAsset> m_version;
    int m_bits = 12;
    rawstats::Table m_table{};
    bool m_measured = false;
};

// The developer's raw statistics panel ("RAW Stats" of the developer panel): it measures the
// raw data of the hot version, or a series over the selected versions, with the raw development
// flags its check boxes switch. Measuring decodes the raw data anew on a worker thread, behind a
// progress dialog whose Cancel stops it; a cancelled run changes nothing shown.
class DevelStats : public QWidget
{
    Q_OBJECT

public:
    explicit DevelStats(QWidget *parent = nullptr);
    ~DevelStats() override;

    DSModel *model() const { return m_model.get(); }
    // True while a measurement runs.
    bool busy() const { return m_job != nullptr; }
    // The progress dialog of the running measurement, null when none runs.
    QProgressDialog *progressDialog() const { return m_progress; }

    // Sets the check boxes from the flags and the stored preference, writing nothing back.
    virtual void loadSettings();
    virtual void saveSettings() {}

signals:
    // A measurement finished, was cancelled or failed.
    void measured();

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> version);

private slots:
    void on_calcSeries_clicked();
    void on_calculateButton_clicked();
    void on_blackSub_toggled(bool on);
    void on_inputScale_toggled(bool on);
    void on_applyGains_toggled(bool on);
    void on_processCenter_toggled(bool on);
    void on_chkHighlightRecovery_toggled(bool on);
    void on_btnCopy_clicked();

private:
    struct Job;
    void buildForm();
    // Runs the measurement of the versions on a worker thread; series lists the median of G*
    // per ISO when done.
    void start(const QList<AssetPtr<VersionAsset>> &versions, bool series);
    void finish(Job *job);

    std::unique_ptr<DSModel> m_model;
    QTableView *m_statTable = nullptr;
    QCheckBox *m_blackSub = nullptr;
    QCheckBox *m_inputScale = nullptr;
    QCheckBox *m_applyGains = nullptr;
    QCheckBox *m_highlightRecovery = nullptr;
    QCheckBox *m_processCenter = nullptr;
    QGroupBox *m_seriesGroup = nullptr;
    QLabel *m_lblSeries = nullptr;
    CIconButton *m_btnCopy = nullptr;
    QLabel *m_isoLabel = nullptr;
    QPushButton *m_calculate = nullptr;
    QPushButton *m_calcSeries = nullptr;
    QPointer<QProgressDialog> m_progress;
    std::shared_ptr<Job> m_job;
};
