// The queue's printer: made from the stored settings through Qt's page API. The stored paper is
// in inches and oriented as the page stands (wider than high in landscape); Qt takes the portrait
// paper and the orientation apart, so a landscape paper is turned back before it is given.

#include "PrintQueue.h"

#include "FileUtils.h"
#include "PrintFormat.h"

#include <QDebug>
#include <QPageSize>
#include <QPrinterInfo>

namespace {

// The stored page sizes: the page size numbers of the queue files, which are older than Qt 6's
// ids (Qt 6 put Letter first and A4 at 7), by stored number.
constexpr QPageSize::PageSizeId kStoredPageSizes[PrintQueue::kCustomPageSize] = {
        QPageSize::A4,      QPageSize::B5,     QPageSize::Letter, QPageSize::Legal,  QPageSize::Executive,
        QPageSize::A0,      QPageSize::A1,     QPageSize::A2,     QPageSize::A3,     QPageSize::A5,
        QPageSize::A6,      QPageSize::A7,     QPageSize::A8,     QPageSize::A9,     QPageSize::B0,
        QPageSize::B1,      QPageSize::B10,    QPageSize::B2,     QPageSize::B3,     QPageSize::B4,
        QPageSize::B6,      QPageSize::B7,     QPageSize::B8,     QPageSize::B9,     QPageSize::C5E,
        QPageSize::Comm10E, QPageSize::DLE,    QPageSize::Folio,  QPageSize::Ledger, QPageSize::Tabloid,
};

bool installed(const QString &printerName)
{
    return !printerName.isEmpty() && QPrinterInfo::availablePrinterNames().contains(printerName);
}

} // namespace

QPageLayout PrintQueue::pageLayout() const
{
    QSizeF portrait = m_paperSize;
    if (m_orientation == QPageLayout::Landscape)
        portrait.transpose();
    // A size within Qt's tolerance of a standard one takes its name ("A4"), which printers know.
    const QPageSize page(portrait, QPageSize::Inch, QString(), QPageSize::FuzzyMatch);
    return QPageLayout(page, m_orientation, m_margins, QPageLayout::Inch);
}

void PrintQueue::applyPageLayout()
{
    const QPageLayout wanted = pageLayout();
    if (!wanted.isValid()) {
        qDebug().noquote() << QStringLiteral("Print queue %1: the paper %2 x %3 in is no page; the printer keeps its own")
                                      .arg(name())
                                      .arg(m_paperSize.width())
                                      .arg(m_paperSize.height());
        return;
    }
    if (!m_printer->setPageLayout(wanted)) {
        // Margins below what the printer can print are the printer's to refuse: the paper and
        // orientation still go.
        qDebug().noquote() << QStringLiteral("Print queue %1: the printer %2 refused the margins; it keeps its own")
                                      .arg(name(), m_printer->printerName());
        m_printer->setPageSize(wanted.pageSize());
        m_printer->setPageOrientation(m_orientation);
    }
}

void PrintQueue::rebuildPrinter(bool recreate)
{
    const bool firstBuild = !m_printer;
    if (firstBuild)
        recreate = true;
    if (!m_paperSize.isValid() || m_paperSize.isEmpty())
        setDefaultMetrics(m_printerName);
    if (recreate) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printerName = installed(m_printerName) ? m_printerName : QPrinterInfo::defaultPrinterName();
        m_needsToShowPrintDialog = true;
    }
    m_printer->setOutputFileName(QString());
    if (m_printer->printerName() != m_printerName) {
        if (marlet::printerExists(MString(m_printerName)))
            m_printer->setPrinterName(m_printerName);
        else
            m_printerName = m_printer->printerName();
    }
    m_printer->setResolution(m_dpi);
    if (firstBuild)
        m_printer->setCopyCount(m_numCopies);
    m_printer->setColorMode(m_colorMode);
    m_printer->setPaperSource(m_paperSource);
    applyPageLayout();
    if (firstBuild)
        regenLayout();
}

void PrintQueue::setDefaultMetrics(const QString &printerName)
{
    QPrinter defaults(QPrinter::ScreenResolution);
    if (marlet::printerExists(MString(printerName)))
        defaults.setPrinterName(printerName);
    const QPageLayout page = defaults.pageLayout();
    m_paperSize = defaults.paperRect(QPrinter::Inch).size();
    m_margins = page.margins(QPageLayout::Inch);
    m_orientation = page.orientation();
}

void PrintQueue::enablePrintingToFile(bool enable)
{
    if (!enable) {
        rebuildPrinter(false);
        return;
    }
    if (!m_printer)
        rebuildPrinter(true);
    // Qt 6 writes no PostScript: every file is a PDF, and a stored ".ps" name is written with
    // ".pdf" so that the file says what it holds.
    if (printFileName() != m_outputFileName)
        qDebug().noquote() << QStringLiteral("Print queue %1: no PostScript is written; printing %2 as %3")
                                      .arg(name(), m_outputFileName, printFileName());
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(printFileName());
    m_printer->setResolution(m_dpi);
    applyPageLayout();
}

int PrintQueue::storedPageSizeId(const QPageSize &size)
{
    for (int stored = 0; stored < kCustomPageSize; ++stored) {
        if (kStoredPageSizes[stored] == size.id())
            return stored;
    }
    return kCustomPageSize;
}

QPageSize::PageSizeId PrintQueue::pageSizeIdOf(int stored)
{
    return stored >= 0 && stored < kCustomPageSize ? kStoredPageSizes[stored] : QPageSize::Custom;
}

void PrintQueue::setPaperFromPageSize(const QPageSize &size)
{
    m_pageSize = storedPageSizeId(size);
    QSizeF inches = size.size(QPageSize::Inch);
    if (m_orientation == QPageLayout::Landscape)
        inches.transpose();
    m_paperSize = inches;
}
