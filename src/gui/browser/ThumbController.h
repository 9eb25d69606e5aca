#pragma once

#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class FeatureItem;
class QGridLayout;
class ThumbLayoutClient;
class ThumbViewHost;

// The layout shared by every thumbnail of one view: a grid of cells (features) placing the
// image, the name, the stars, the label, the flag and the status marks inside the thumbnail
// frame. It computes each feature's rectangle for the current thumbnail width, renders one
// pixmap per feature (backgrounds drawn, marks from the SVG files of the support files) shared
// by all items, and tells its items when the size changes. Made by the view; GUI thread only.
class ThumbController
{
public:
    enum Features {
        Spacer = 0,
        Frame = 1,
        FrameHovered = 2,
        FrameSelected = 3,
        Star1 = 4,
        Star2 = 5,
        Star3 = 6,
        Star4 = 7,
        Star5 = 8,
        SettingsMark = 9,
        StackMark = 10,
        Pin = 11,
        PickFlag = 12,
        CatalogueMark = 14,
        Name = 16,
        Image = 18,
        MasterMark = 21,
        StackCount = 22,
        Label = 23,
        LabelRed = 24,
        LabelPurple = 28,
        FrameLabelRed = 29,
        FrameHoveredLabelRed = 34,
        FrameSelectedLabelRed = 39,
        FrameSelectedLabelPurple = 43,
        SettingsMarkFirstVariant = 44,
        SettingsMarkLastVariant = 49,
        ReferenceMasterMark = 50,
        MissingFileMark = 51,
        FeatureCount = 52,
    };

    explicit ThumbController(ThumbViewHost *view);
    virtual ~ThumbController();
    ThumbController(const ThumbController &) = delete;
    ThumbController &operator=(const ThumbController &) = delete;

    // The layout lines: the built-in ones whatever the name; no file is read.
    static QStringList loadLayoutData(const QString &name);
    void loadLayout(const QString &name);

    // Lays the grid out for the width (the height follows from it) and tells the items.
    void setSize(const QSize &size);
    // The image area's least height under a greatest height, and its widest shape there (as
    // wide as a 3:2 picture: a wider area would only leave room at the sides of every picture).
    static constexpr int kLeastImageHeight = 48;
    static constexpr double kWidestImageAspect = 1.5;

    // The frame's greatest height, 0 for none: a grid lower than its cells has them laid out as
    // high as it shows whole. The image area gives way, down to kLeastImageHeight; the name and
    // the stars keep their rows. The frame is never higher than the width makes it, and where it
    // is made lower, never wider than keeps the image area within kWidestImageAspect (or at the
    // layout's least width): a zoom past that widens nothing.
    void setTallest(int height);
    int tallest() const { return m_tallest; }
    // The frame's height at the current width without a greatest height, and the least one a
    // greatest height can give it there.
    int naturalHeight() const { return m_naturalHeight; }
    int leastHeight() const;
    // The feature's rectangle in item coordinates; null for a feature without a cell.
    QRectF getRect(int feature) const;
    // The feature's pixmap at the size, rendered once per size: the last few sizes of each
    // feature are kept, since the cells of one mark (the five stars) round to device sizes a
    // pixel apart. The reference stays valid until the same feature is asked for at a new size.
    const QPixmap &getPixmap(int feature, const QSize &size);
    // The image file of a feature, empty when it has none.
    QString fileName(int feature) const;
    // How many pixmaps were rendered, for tests.
    int renderCount() const { return m_renders; }

    void registerThumbItem(ThumbLayoutClient *item);
    void unregisterThumbItem(ThumbLayoutClient *item);

    // The clickable features, in the order clicks are tested.
    const QList<int> &actions() const { return m_actions; }
    ThumbViewHost *view() const { return m_view; }

private:
    // Lays the cells out at the zoom's width, narrowed under a greatest height, and tells the items.
    void layOut();
    // Lays the cells out at the width under the greatest height; answers the image area.
    QRectF layOutAt(int width);
    void loadFilenames();
    void setupActions();
    void render(int feature, QPixmap &pixmap);

    ThumbViewHost *m_view;
    QList<ThumbLayoutClient *> m_items;
    // Each feature's pixmaps, the size asked for most recently last.
    static constexpr int kSizesKept = 4;
    std::array<QList<QPixmap>, FeatureCount> m_pixmaps;
    std::array<QRectF, FeatureCount> m_rects;
    std::array<QString, FeatureCount> m_fileNames;
    QList<int> m_actions;
    std::unique_ptr<QGridLayout> m_layout;
    int m_width = 100;
    int m_tallest = 0;
    int m_naturalHeight = 0;
    // The frame's height at the zoom's own width without a greatest height.
    int m_zoomHeight = 0;
    // The pixels the greatest height took from the image area.
    int m_given = 0;
    QList<FeatureItem *> m_cells;
    int m_renders = 0;
};
