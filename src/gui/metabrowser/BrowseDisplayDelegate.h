#pragma once

#include <QImage>
#include <QItemDelegate>
#include <QMap>
#include <QString>

#include <map>

class BrowseItem;

// Draws the nodes of the metadata browser's tree from their browse items: ratings as a strip of
// stars and colour labels as a badge, each followed by the count in brackets; flags as a badge,
// the flag's name and the count; dates below "Date/Time" as year, month name, day with its
// weekday and hour; EXIF values in their field's display form; other nodes as their display name,
// with the count below the top level. Nodes whose full path is a special name (a path a
// refinement pane locks) are written in a light red. No focus frame, no hover, no eliding: the
// text sits at the top left of its row. The width of each row's size hint is the width of what is
// drawn; its height is the base delegate's.
//
// The star and the badges are the support files' "images" SVGs, drawn at 14 x 14 logical pixels
// and rendered once per device pixel ratio met, so they are sharp on every screen. Ratings and
// labels 1 to 5 and flags 0 to 2 have an image; other numbers draw none (the text then starts at
// the row's left edge) and a missing file draws nothing. GUI thread only.
class BrowseDisplayDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kImageSize = 14;
    // Between a flag's badge and its text.
    static constexpr int kFlagGap = 4;

    explicit BrowseDisplayDelegate(QObject *parent = nullptr);
    ~BrowseDisplayDelegate() override;

    void setSpecialNames(const QMap<QString, bool> &names) { m_specialNames = names; }
    const QMap<QString, bool> &specialNames() const { return m_specialNames; }

    // The text drawn for the node ("Zero Stars (3)", " (12)" beside the stars, "Mar (4)").
    QString displayText(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The image drawn before the node's text at the ratio, or null when it draws none.
    const QImage *imageOf(const BrowseItem &item, qreal devicePixelRatio) const;

private:
    struct Images {
        // Entry k: k + 1 stars side by side.
        QImage stars[5];
        // The colour labels 1 to 5, then the flags 0 (none), 1 (pick) and 2 (reject).
        QImage badges[8];
    };
    enum class Kind { Rating, Label, Flag, Other };

    const Images &imagesAt(qreal devicePixelRatio) const;
    static Kind kindOf(const BrowseItem &item);
    static QString suffix(const BrowseItem &item);
    static QString dateText(const BrowseItem &item);
    static QString exifText(const BrowseItem &item);

    QMap<QString, bool> m_specialNames;
    // By device pixel ratio.
    mutable std::map<qreal, Images> m_images;
};
