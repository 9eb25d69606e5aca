#include "PrintPreviewWidget.h"

#include "PrintControllerAsset.h"
#include "PrintItem.h"
#include "PrintLayout.h"
#include "PrintPageAsset.h"
#include "PrintQueue.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>

// The page picture and the painter kept open on it while a page asset draws. The painter is
// declared last, so that it ends before the picture goes.
struct PrintPreviewWidget::Picture
{
    QImage image;
    QPainter painter;
};

namespace {

// A page asset that holds the picture it draws into: a widget closed mid-page only stops it, and
// the picture lives until the asset is gone.
class PreviewPageAsset : public PrintPageAsset
{
public:
    PreviewPageAsset(PrintQueue *queue, std::shared_ptr<void> keep, QPainter *painter, QImage *target)
        : PrintPageAsset(queue, painter, target), m_keep(std::move(keep))
    {
    }

private:
    std::shared_ptr<void> m_keep;
};

} // namespace

PrintPreviewWidget::PrintPreviewWidget(QWidget *parent, const char *name)
    : QWidget(parent), m_picture(std::make_shared<Picture>())
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    // The page's tiles borrow this priority, as they do the print controller's.
    setBasePriority(PrintControllerAsset::kBasePriority);
}

PrintPreviewWidget::~PrintPreviewWidget()
{
    if (!m_pageAsset.isNull()) {
        m_pageAsset->stop();
        removeAsset(BaseAssetPtr(m_pageAsset.get()));
    }
}

void PrintPreviewWidget::setQueue(PrintQueue *queue)
{
    m_queue = queue;
    m_page = 1;
}

QSize PrintPreviewWidget::pictureSize() const
{
    return m_picture->image.size();
}

QImage PrintPreviewWidget::picture() const
{
    return m_picture->image;
}

void PrintPreviewWidget::regenPreview()
{
    if (!m_pageAsset.isNull()) {
        m_regenPending = true;
        return;
    }
    if (!m_queue)
        return;
    QPrinter *printer = m_queue->printer();
    m_queue->setPreviewList({});
    if (!printer)
        return;

    const QMarginsF margins = printer->pageLayout().marginsPixels(printer->resolution());
    const int left = int(margins.left());
    const int top = int(margins.top());
    const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
    if (paper.width() <= 0 || paper.height() <= 0)
        return;
    const int width = qMax(0, this->width() - 4);
    const int height = qMax(0, this->height() - 4);
    const double sx = width / paper.width();
    const double sy = height / paper.height();
    QSize size;
    double scale;
    if (sy > sx) {
        size = QSize(width, int(width * paper.height() / paper.width()));
        scale = sx;
    } else {
        size = QSize(int(height * paper.width() / paper.height()), height);
        scale = sy;
    }
    // A picture of no pixels cannot be painted on; the next resize brings one.
    if (size.isEmpty()) {
        m_picture->image = QImage();
        return;
    }
    if (m_picture->image.size() != size)
        m_picture->image = QImage(size, QImage::Format_RGB32);

    QPainter painter(&m_picture->image);
    painter.eraseRect(0, 0, size.width(), size.height());
    PrintLayout *layout = m_queue->layout();
    const int perPage = layout ? layout->numImages() : 0;
    if (perPage == 0) {
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, tr("No Images Fit"));
        return;
    }
    painter.scale(scale, scale);
    painter.translate(left, top);

    const QList<PrintItem *> active = m_queue->getActiveList();
    QList<PrintItem *> items;
    qsizetype first = 0;
    if (!active.isEmpty()) {
        items = m_page <= 1 ? active : m_queue->getItemList();
        first = m_page <= 1 ? 0 : qsizetype(m_page - 2) * perPage;
    } else {
        items = m_queue->getItemList();
        first = qsizetype(qMax(m_page, 1) - 1) * perPage;
    }
    for (const PrintCell &cell : layout->cells()) {
        if (first + cell.m_image >= items.size())
            PrintLayout::paintCell(&painter, printer, cell);
    }
    QList<PrintItem *> shown;
    for (int i = 0; i < perPage && first + i < items.size(); ++i)
        shown << items.at(first + i);
    m_queue->setPreviewList(shown);
    painter.end();

    if (shown.isEmpty())
        return;
    m_picture->painter.begin(&m_picture->image);
    m_pageAsset = AssetPtr<PrintPageAsset>(
            new PreviewPageAsset(m_queue, m_picture, &m_picture->painter, &m_picture->image));
    ++m_startedAssets;
    addAsset(BaseAssetPtr(m_pageAsset.get()), 0);
    startAsset(BaseAssetPtr(m_pageAsset.get()));
}

void PrintPreviewWidget::assetComplete(const BaseAssetPtr &asset, int)
{
    if (m_pageAsset.isNull() || !(asset == m_pageAsset.get()))
        return;
    removeAsset(asset);
    m_pageAsset = AssetPtr<PrintPageAsset>();
    m_picture->painter.end();
    if (std::exchange(m_regenPending, false))
        regenPreview();
    update();
}

void PrintPreviewWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage &image = m_picture->image;
    const int x = (width() - image.width()) / 2;
    const int y = (height() - image.height()) / 2;
    // The picture is drawn into while the page asset runs: what is there so far is shown.
    if (!image.isNull())
        painter.drawImage(x, y, image);
    painter.drawRect(x, y, image.width(), image.height());
}

void PrintPreviewWidget::resizeEvent(QResizeEvent *)
{
    if (!m_queue)
        return;
    regenPreview();
    update();
}
