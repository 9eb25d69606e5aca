#pragma once

// A user home for print queue tests: a temporary folder with its globals object installed, its
// layouts folder and the build tree's system home (its sRGB profile). The print list is emptied
// when it goes and the queues on the heap are deleted with it. The process's printers are those
// of its own CUPS scheduler (CupsServer), none until a test starts it.

#include "CupsServer.h"
#include "GlobalsTestSupport.h"
#include "MSettings.h"
#include "PrintLayout.h"
#include "PrintQueue.h"
#include "PrintQueueView.h"
#include "QtPrinters.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace printtest {

class PrintHome
{
public:
    PrintHome() : m_globals(m_dir.filePath(QStringLiteral("settings.ini")))
    {
        m_globals->setFolders(MString(userHome()), MString(lumoratest::defaultSystemHome()));
        QDir().mkpath(layouts());
    }
    ~PrintHome()
    {
        const QList<RegisteredQueue *> listed = globals->getPrintList();
        for (RegisteredQueue *queue : listed) {
            globals->removePrintQueue(queue);
            auto *print = dynamic_cast<PrintQueue *>(queue);
            if (print && print->isOnHeap())
                delete print;
        }
    }
    PrintHome(const PrintHome &) = delete;
    PrintHome &operator=(const PrintHome &) = delete;

    QString userHome() const { return m_dir.filePath(QStringLiteral("user")); }
    QString layouts() const { return userHome() + QStringLiteral("/layouts"); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    Globals &globalsObject() { return *m_globals; }

    // Writes a file of the layouts folder.
    void writeLayoutFile(const QString &name, const QByteArray &text) const
    {
        lumoratest::writeBytes(layouts() + u'/' + name, text);
    }

    // The print queues listed, by name, in list order.
    static QStringList listedNames()
    {
        QStringList names;
        for (RegisteredQueue *queue : std::as_const(globals->getPrintList())) {
            if (auto *print = dynamic_cast<PrintQueue *>(queue))
                names << print->name();
        }
        return names;
    }

private:
    QTemporaryDir m_dir;
    lumoratest::ScopedGlobals m_globals;
};

// A dialog that records what the queue told it.
class RecordingView : public PrintQueueView
{
public:
    int previewPage() const override { return page; }
    void setPreviewPage(int newPage) override { page = newPage; }
    void updatePageRange(int current, int count) override
    {
        rangeCurrent = current;
        rangeCount = count;
    }
    void regenPreview() override { ++previews; }
    void enablePrintButton(bool enable) override { printButton = enable; }
    void enableDialogControls(bool enable) override { controls = enable; }
    void addItemRow(PrintItem *item, const QString &status) override { rows.append({item, status}); }
    void setItemStatus(PrintItem *item, const QString &status) override
    {
        for (auto &row : rows) {
            if (row.first == item)
                row.second = status;
        }
    }
    void removeItemRow(PrintItem *item) override
    {
        rows.removeIf([item](const auto &row) { return row.first == item; });
    }

    QList<PrintItem *> selectedItems() const override { return selected; }
    void deselectItem(PrintItem *item) override { selected.removeAll(item); }
    void setPrintButtonText(const QString &text) override { printButtonText = text; }

    int page = 0;
    int rangeCurrent = -1;
    int rangeCount = -1;
    int previews = 0;
    bool printButton = false;
    bool controls = true;
    QList<std::pair<PrintItem *, QString>> rows;
    QList<PrintItem *> selected;
    QString printButtonText;
};

// Installs a maker of recording views while it lives; the last view made is view().
class RecordingDialogs
{
public:
    RecordingDialogs()
    {
        PrintQueue::setDialogMaker([this](PrintQueue &) {
            auto view = std::make_unique<RecordingView>();
            m_last = view.get();
            return std::unique_ptr<PrintQueueView>(std::move(view));
        });
    }
    ~RecordingDialogs() { PrintQueue::setDialogMaker({}); }
    RecordingView *view() const { return m_last; }

private:
    RecordingView *m_last = nullptr;
};

// The cells of a layout, one word each: "i" for an image or "c" for a caption cell, the image
// index, and the rectangle as x,y,width,height; relative cells end in "%".
inline QStringList cellWords(const PrintLayout *layout)
{
    QStringList words;
    if (!layout)
        return words;
    for (const PrintCell &cell : layout->cells()) {
        const QRect &r = cell.m_rect;
        words << QStringLiteral("%1%2:%3,%4,%5,%6%7")
                         .arg(cell.m_isCaption ? QStringLiteral("c") : QStringLiteral("i"))
                         .arg(cell.m_image)
                         .arg(r.x())
                         .arg(r.y())
                         .arg(r.width())
                         .arg(r.height())
                         .arg(cell.m_absolute ? QString() : QStringLiteral("%"));
    }
    return words;
}

} // namespace printtest
