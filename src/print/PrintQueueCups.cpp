// The queue's printer as the CUPS scheduler sees it: whether it can take a job before a run, and
// handing it each page so that a refusal is heard (Qt's own hand-over drops the scheduler's
// answer, and a refused page would count as printed).

#include "PrintQueue.h"

#include <QDebug>
#include <QFile>
#include <QPageLayout>

#include <cups/cups.h>

namespace {

// The text belongs to the last CUPS request, so it is fetched before another request is sent. If
// there is no text, the status number takes its place.
QString cupsError()
{
    const char *text = cupsLastErrorString();
    return text && *text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(int(cupsLastError()));
}

// The scheduler's printer-state of the destination: 3 idle, 4 processing, 5 stopped; 0 when it
// is not there.
struct DestinationState
{
    bool found = false;
    // A destination without this option counts as accepting, and one without a state stays at 0,
    // which is not the stopped state. An answer that is missing therefore blocks nothing.
    bool accepting = true;
    int state = 0;
    QString reasons;
};

DestinationState destinationState(const QString &name)
{
    DestinationState found;
    const QByteArray key = name.toUtf8();
    // A null name asks CUPS for the default destination, so an empty name could come back as
    // found. printerProblem turns an empty name away before it gets here.
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, key.isEmpty() ? nullptr : key.constData(), nullptr);
    if (!dest)
        return found;
    found.found = true;
    if (const char *accepting = cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options))
        found.accepting = qstrcmp(accepting, "false") != 0 && qstrcmp(accepting, "0") != 0;
    if (const char *state = cupsGetOption("printer-state", dest->num_options, dest->options))
        found.state = QByteArray(state).toInt();
    if (const char *reasons = cupsGetOption("printer-state-reasons", dest->num_options, dest->options))
        found.reasons = QString::fromUtf8(reasons);
    // The option strings belong to dest and go with it; by now their values have been copied into
    // found.
    cupsFreeDests(1, dest);
    return found;
}

} // namespace

QString PrintQueue::printerProblem()
{
    if (!m_printer)
        rebuildPrinter(true);
    const QString printer = m_printer->printerName();
    if (printer.isEmpty())
        return tr("No printer is chosen for the print batch \"%1\". Nothing was printed; the items stay queued.").arg(name());
    const DestinationState state = destinationState(printer);
    // This check has to precede the next two: a destination that was not found still holds the
    // defaults, accepting and state 0, and would pass both.
    if (!state.found)
        return tr("The printer \"%1\" is not available any more. Nothing was printed; the items stay queued.").arg(printer);
    if (!state.accepting)
        return tr("The printer \"%1\" does not accept jobs. Nothing was printed; the items stay queued.").arg(printer);
    // Of the three states only 5 is a problem. A printer that is processing (4) still takes the
    // job and prints it in its turn.
    if (state.state == IPP_PSTATE_STOPPED)
        return tr("The printer \"%1\" is stopped: a job sent to it now would be held by a stopped printer. "
                  "Nothing was printed; the items stay queued.")
                .arg(printer);
    return QString();
}

PrintControllerQueue::JobOutcome PrintQueue::submitPrintJob(const QString &pdfFile, const QString &title)
{
    JobOutcome outcome;
    if (!m_printer)
        rebuildPrinter(true);
    const QString printer = m_printer->printerName();
    const QByteArray destination = printer.toUtf8();

    // What Qt's own hand-over passes: the paper, the copies and their collation, the sides.
    cups_option_t *options = nullptr;
    // cupsAddOption may move the array and returns its new length, so count and options are handed
    // through each call in turn.
    int count = 0;
    const QByteArray media = m_printer->pageLayout().pageSize().key().toUtf8();
    if (!media.isEmpty())
        count = cupsAddOption("media", media.constData(), count, &options);
    const int copies = qMax(1, m_printer->copyCount());
    if (copies > 1) {
        count = cupsAddOption("copies", QByteArray::number(copies).constData(), count, &options);
        count = cupsAddOption("Collate", m_printer->collateCopies() ? "True" : "False", count, &options);
    }
    switch (m_printer->duplex()) {
    case QPrinter::DuplexLongSide:
        count = cupsAddOption("sides", "two-sided-long-edge", count, &options);
        break;
    case QPrinter::DuplexShortSide:
        count = cupsAddOption("sides", "two-sided-short-edge", count, &options);
        break;
    case QPrinter::DuplexNone:
        count = cupsAddOption("sides", "one-sided", count, &options);
        break;
    // DuplexAuto sends no "sides" at all, which leaves the choice to the printer's own default.
    default:
        break;
    }
    if (m_printer->colorMode() == QPrinter::GrayScale)
        count = cupsAddOption("print-color-mode", "monochrome", count, &options);

    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, destination.constData(), QFile::encodeName(pdfFile).constData(),
                                   title.toUtf8().constData(), count, options);
    // Freed before the result is looked at, so that the refusal's early return gives the options
    // back too.
    cupsFreeOptions(count, options);
    if (job <= 0) {
        outcome.message = tr("The printer \"%1\" refused the job (%2). Nothing was printed; the items stay queued.")
                                  .arg(printer, cupsError());
        return outcome;
    }
    // Set before the job is looked up, so that a job dropped at once still carries its number in
    // the outcome.
    outcome.jobId = job;

    // What became of it: a scheduler that cancelled or aborted it at once printed nothing; a
    // stopped printer keeps it pending.
    ipp_jstate_t jobState = IPP_JSTATE_PENDING;
    cups_job_t *jobs = nullptr;
    // Finished jobs are asked for as well, because a cancelled job is no longer among the active
    // ones. If the listing fails it returns -1, the loop does not run and the job counts as
    // pending.
    const int listed = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, destination.constData(), 0, CUPS_WHICHJOBS_ALL);
    for (int k = 0; k < listed; ++k) {
        if (jobs[k].id == job)
            jobState = jobs[k].state;
    }
    cupsFreeJobs(listed, jobs);
    if (jobState == IPP_JSTATE_CANCELED || jobState == IPP_JSTATE_ABORTED) {
        outcome.message = tr("The printer \"%1\" dropped job %2. Nothing was printed; the items stay queued.").arg(printer).arg(job);
        return outcome;
    }
    outcome.accepted = true;
    const DestinationState state = destinationState(printer);
    // A pending job alone is no sign of trouble: behind a printer in state 4 it is just waiting
    // its turn, and the same job with the printer in state 5 is reported as held. A held job is
    // still accepted, because the scheduler has it and will print it later.
    if (jobState == IPP_JSTATE_HELD || jobState == IPP_JSTATE_STOPPED
        || (jobState == IPP_JSTATE_PENDING && state.state == IPP_PSTATE_STOPPED)) {
        outcome.held = true;
        outcome.message = tr("Print batch \"%1\": job %2 is held by a stopped printer (\"%3\"); it prints once the printer "
                             "is started again. The other items stay queued.")
                                  .arg(name())
                                  .arg(job)
                                  .arg(printer);
    }
    return outcome;
}
