#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QWidget>

#include <memory>

class PrintPageAsset;
class PrintQueue;

// One page of a print queue as it will print, the whole sheet scaled to fit the widget less 4
// pixels each way: the widget paints the cells that have no item itself and hands the page's
// items to a page asset, which draws them into the same picture on the GUI resource; the widget
// repaints when it completes. Rebuilds asked for while the asset draws are folded into one, made
// when it completes. The picture and the painter open on it are shared with the asset: closing
// the widget stops the asset, and the picture goes with whichever lets go last, so nothing is
// ever drawn into freed memory. GUI thread.
class PrintPreviewWidget : public QWidget, public AssetRequestor
{
    Q_OBJECT

public:
    explicit PrintPreviewWidget(QWidget *parent = nullptr, const char *name = nullptr);
    ~PrintPreviewWidget() override;

    // Shows that queue (not owned; it outlives the widget) from page 1, without rebuilding.
    void setQueue(PrintQueue *queue);
    // The page shown, from 1; the queue keeps it within its page count before it rebuilds.
    void setPage(int page) { m_page = page; }
    int page() const { return m_page; }
    // Draws the page afresh, or once the page asset that draws now has completed.
    void regenPreview();

    void assetComplete(const BaseAssetPtr &asset, int error) override;

    // --- inspection (tests) ---
    QSize pictureSize() const;
    QImage picture() const;
    bool rendering() const { return !m_pageAsset.isNull(); }
    // The page assets this widget started.
    int startedAssets() const { return m_startedAssets; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Picture;

    PrintQueue *m_queue = nullptr;
    std::shared_ptr<Picture> m_picture;
    AssetPtr<PrintPageAsset> m_pageAsset;
    bool m_regenPending = false;
    int m_page = 1;
    int m_startedAssets = 0;
};
