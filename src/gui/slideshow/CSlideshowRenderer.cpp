/*
 * Paints a slide in three layers: background with frame and guides, then the image, then title and
 * metadata. The controller supplies the geometry and settings, and paint() stops after the
 * background when there is no version. The image layer waits for its frame on the painting thread
 * and reports back through framePainted(). The text layer first places its lines by position and
 * then shifts them so that columns line up and title and metadata do not overlap.
 */
#include "CSlideshowRenderer.h"

#include "CSlideshowController.h"
#include "CTextLayout.h"
#include "ImageMasterAsset.h"
#include "RawDataAsset.h"
#include "ResourceManager.h"
#include "VersionAsset.h"
#include "VersionPreviewAsset.h"
#include "ViewFrame.h"
#include "ViewImage.h"
#include "ViewTile.h"
#include "ViewTileList.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

const QString kSeparator = QStringLiteral(":  ");

// The widest of the rectangles.
int widest(const QList<QRect> &rects)
{
    // An empty list gives 0.
    int width = 0;
    for (const QRect &rect : rects)
        width = std::max(width, rect.width());
    return width;
}

} // namespace

void CSlideshowRenderer::paint(QPainter &painter, const QRect &rect)
{
    ResourceManager::snatch();
    if (!m_controller || !m_controller->viewImage())
        return;
    drawBackground(painter, rect);
    if (m_controller->versionAsset()) {
        drawImage(painter, rect);
        drawText(painter, rect);
    }
}

void CSlideshowRenderer::drawBackground(QPainter &painter, const QRect &)
{
    painter.save();
    const CSlideshowSettings &settings = *m_controller->settings();
    const QPaintDevice *device = painter.device();
    // The device's size in logical pixels, as the view measures its geometry.
    const int width = device->width();
    const int height = device->height();
    painter.setPen(Qt::NoPen);
    painter.setBrush(settings.backgroundColor());
    painter.drawRect(0, 0, width, height);
    // A view smaller than its pads gives a frame of negative size, which QPainter would draw
    // turned inside out.
    if (const QRect frame = m_controller->frameRect();
        m_controller->versionAsset() && settings.isFrameVisible() && !frame.isEmpty()) {
        painter.setBrush(settings.frameColor());
        painter.drawRect(frame);
    }
    // The guides mark the four pads in the window view and are left out in full screen. In a view
    // 800 wide, a right pad of 50 puts its line at x = 750.
    if (settings.isGuidesVisible() && !m_controller->isFullScreen()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(settings.backgroundColor().lighter(150), 1));
        painter.drawLine(settings.leftPad(), 0, settings.leftPad(), height);
        painter.drawLine(0, settings.topPad(), width, settings.topPad());
        painter.drawLine(width - settings.rightPad(), 0, width - settings.rightPad(), height);
        painter.drawLine(0, height - settings.bottomPad(), width, height - settings.bottomPad());
    }
    painter.restore();
}

void CSlideshowRenderer::drawImage(QPainter &painter, const QRect &)
{
    painter.save();
    const double zoom = m_controller->zoom();
    const QSize size = m_controller->scaledImageRect().size();
    // The tiles are drawn at their own size, so there is nothing to smooth.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QPoint at = m_controller->imageViewRect().topLeft();
    // A view smaller than its pads and frame has no room for the slide.
    if (size.isEmpty()) {
        painter.restore();
        // This way out skips framePainted(), so step() still takes the slide as unpainted.
        return;
    }
    ViewImage *image = m_controller->viewImage();
    AssetPtr<ViewFrame> frame = image->blockOnFrame(QRect(QPoint(0, 0), size), zoom, false);
    // A raw whose data its reader refused shows its embedded preview instead, or says why there
    // is nothing to show: an empty slide told nothing.
    QString refusal;
    if (!frame.isNull() && frame->waitList()->error() != 0 && !image->version().isNull()) {
        refusal = rawRefusal(image->version()->imageMaster());
        // The alternative image stays in the view image until a new version is set, so later
        // paints do not fetch the preview again.
        if (!refusal.isEmpty() && !image->hasAltImage()) {
            const BaseAssetPtr preview = image->version()->preview();
            auto *previewAsset = dynamic_cast<VersionPreviewAsset *>(preview.asset());
            if (previewAsset) {
                AutoUser user;
                preview->waitBlock(user);
                const AssetPtr<TileStack> stack = preview->valid() ? previewAsset->tileStack(size) : AssetPtr<TileStack>();
                if (!stack.isNull()) {
                    image->setAltImage(stack);
                    // The first frame was made without the preview, so the frame has to be asked
                    // for again.
                    frame = image->blockOnFrame(QRect(QPoint(0, 0), size), zoom, false);
                }
            }
        }
    }
    // The message appears only when the preview did not help either: no frame, a frame with an
    // error, or one without tiles.
    if (!refusal.isEmpty() && (frame.isNull() || frame->waitList()->error() != 0 || frame->tiles().isEmpty())) {
        painter.setPen(Qt::white);
        painter.drawText(QRect(at, size), Qt::AlignCenter | Qt::TextWordWrap,
                         QCoreApplication::translate("CSlideshowRenderer", "This raw file cannot be developed: %1.").arg(refusal));
    } else if (!frame.isNull() && frame->tileList()) {
        const ViewTileList *list = frame->tileList();
        // The smaller of the two sizes counts. For a 600 x 400 slide at (100, 50), the clip below
        // starts at (101, 51) and measures 598 x 398.
        const QSize output = list->info().m_size.boundedTo(size);
        // The outermost row and column on each side are not drawn.
        painter.setClipRect(QRect(at, output).adjusted(1, 1, -1, -1), Qt::ReplaceClip);
        const int tileSize = list->info().m_tileSize;
        // Tiles are drawn with their full square, and the clip cuts off what reaches past the
        // slide.
        for (ViewTile *tile : frame->tiles())
            painter.drawImage(at + tile->position(), tile->image(), QRect(0, 0, tileSize, tileSize));
    }
    // A refusal message counts as painted too, so step() does not repaint it before moving on.
    m_controller->framePainted();
    painter.restore();
}

void CSlideshowRenderer::drawText(QPainter &painter, const QRect &)
{
    painter.save();
    const CSlideshowSettings &settings = *m_controller->settings();
    // Fonts and metrics are made for the painter's device, so that measured and drawn text agree.
    const QFont titleFont(settings.titleFont(), painter.device());
    const QFont exifFont(settings.exifFont(), painter.device());
    const QFontMetrics titleMetrics(titleFont, painter.device());
    const QFontMetrics exifMetrics(exifFont, painter.device());

    CTextLayout title(settings.title(), QRect(), titleFont);
    // A field the picture has no value for (ISO, shutter and aperture of a scan or an export
    // without EXIF) is left out rather than shown as a name with nothing after it.
    QStringList names, values;
    if (settings.isExifVisible()) {
        const AssetPtr<VersionAsset> version(m_controller->versionAsset());
        for (const QString &field : settings.exifProperties()) {
            const QString value = m_display.getDisplayValue(field, version);
            if (value.trimmed().isEmpty())
                continue;
            names << m_display.getDisplayName(field);
            values << value;
        }
    }
    const int n = int(names.size());
    // The leading stands between lines but not after the last: three lines of height 20 with
    // leading 2 make 64.
    const int blockHeight =
            settings.isExifVisible() && n > 0 ? n * exifMetrics.height() + (n - 1) * exifMetrics.leading() : 0;
    if (settings.isTitleVisible())
        title.setRect(m_controller->textRect(title.string(), titleFont, settings.titlePosition(), settings.doesTitleInset()));

    QList<CTextLayout> lines;
    if (settings.isExifVisible() && n > 0) {
        const int position = settings.exifPosition();
        const bool inset = settings.doesExifInset();
        auto place = [&](const QString &text) { return m_controller->textRect(text, exifFont, position, inset); };
        QList<QRect> nameRects, valueRects;
        if (position & CSlideshowSettings::kLeft) {
            // The names end in one column, so the separators start at the same x. Each is measured
            // with its separator: a name's own box ends at its last letter's ink, which stands a
            // pixel further in or out from letter to letter.
            for (const QString &name : names)
                nameRects << place(name + kSeparator);
            const int w = widest(nameRects);
            // Each name moves right by what it lacks: with the widest at 100, a name 60 wide moves
            // by 40.
            for (QRect &rect : nameRects)
                rect.translate(w - rect.width(), 0);
        } else if (position & CSlideshowSettings::kCenter) {
            for (int i = 0; i < n; ++i) {
                nameRects << place(names[i] + kSeparator);
                valueRects << place(values[i]);
            }
            const int wn = widest(nameRects);
            const int wv = widest(valueRects);
            for (QRect &rect : nameRects) {
                const int w = rect.width();
                // Name and value columns are centred as one block, with the names ending where the
                // values begin. For columns of 100 and 200, a name 60 wide moves by 40 + 30 - 150
                // = -80, so its right edge goes from 30 right of the centre to 50 left of it, as
                // for the widest name.
                rect.translate(wn - w + w / 2 - (wn + wv) / 2, 0);
            }
        } else {
            for (int i = 0; i < n; ++i)
                valueRects << place(values[i]);
            // The values set the width of the right column, and the names are moved left by it to
            // end where that column begins.
            const int wv = widest(valueRects);
            for (const QString &name : names)
                nameRects << place(name + kSeparator).translated(-wv, 0);
        }

        const int le = exifMetrics.lineSpacing();
        const int lt = titleMetrics.lineSpacing();
        // Title and metadata in the same place are stacked, with the title above; otherwise each
        // is placed as if the other were not there.
        const bool shared = settings.isTitleVisible() && settings.exifPosition() == settings.titlePosition() &&
                            settings.doesExifInset() == settings.doesTitleInset();
        for (int i = 0; i < n; ++i) {
            int dy = 0;
            if (position & CSlideshowSettings::kTop) {
                dy = i * le + (shared ? lt : 0);
            } else if (position & CSlideshowSettings::kMiddle) {
                // With three lines spaced 22, a block of 64 and a title line of 30, the offset is
                // -47 + 15 = -32. The title moves by -32 and the lines by -2, 20 and 42. Without a
                // shared title the lines move by -21, 1 and 23, around the middle.
                const int offset = -(blockHeight + lt) / 2 + lt / 2;
                dy = shared ? i * le + offset + lt : i * le - blockHeight / 2 + le / 2;
            } else {
                // At the bottom the last line stays and the others go up: -44, -22 and 0 for three
                // lines spaced 22. A shared title then moves up by 66.
                dy = -(n - 1 - i) * le;
            }
            // The whole line is one string starting at the name's rectangle, so the value follows
            // its separator directly; the value rectangles serve to measure the column.
            lines << CTextLayout(names[i] + kSeparator + values[i], nameRects[i].translated(0, dy), exifFont);
        }
        if (shared) {
            if (position & CSlideshowSettings::kMiddle)
                title.setRect(title.rect().translated(0, -(blockHeight + lt) / 2 + lt / 2));
            else if (!(position & CSlideshowSettings::kTop))
                title.setRect(title.rect().translated(0, -n * le));
        }
    }

    painter.setPen(settings.exifColor());
    for (const CTextLayout &line : lines) {
        painter.setFont(line.font());
        painter.drawText(line.rect().topLeft(), line.string());
    }
    // An invisible title was given no rectangle above, so it must not be drawn.
    if (settings.isTitleVisible()) {
        painter.setPen(settings.titleColor());
        painter.setFont(title.font());
        painter.drawText(title.rect().topLeft(), title.string());
    }
    painter.restore();
}
