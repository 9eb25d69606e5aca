#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// The status bar's count of the images the thumbnail browser shows: "7 image(s)", "2 selected of
// 7 image(s)", with " (3 hidden)" when the filter hides some. There is one per program
// (current()); the browser's counts reach it through a source the program installs, since the
// browser stands above this layer, and the browser tells it of changes (imageCountChanged).
// GUI thread.
class CImageCountWidget : public QWidget
{
    Q_OBJECT

public:
    struct Counts
    {
        int total = 0;
        int visible = 0;
        int selected = 0;
    };
    // The browser's counts, or nothing while it has no thumbnail view with a filter.
    using CountSource = std::function<std::optional<Counts>()>;
    static void setCountSource(CountSource source);
    static CImageCountWidget *current();
    // The text for the counts.
    static QString countText(const Counts &counts);

    explicit CImageCountWidget(QWidget *parent = nullptr);
    ~CImageCountWidget() override;
    QString text() const;

public slots:
    void imageCountChanged();

private:
    QLabel *m_label = nullptr;
};

// Nine radio buttons in a 3 x 3 grid choosing a placement: the sum of a row (1 top, 2 middle,
// 4 bottom) and a column (8 left, 16 centre, 32 right). setPosition and a click take the same
// road and emit positionChanged only on a change; a value that is no placement is ignored.
class CPositionGrid : public QWidget
{
    Q_OBJECT

public:
    enum ePosition {
        TopLeft = 9, TopCenter = 17, TopRight = 33,
        MiddleLeft = 10, MiddleCenter = 18, MiddleRight = 34,
        BottomLeft = 12, BottomCenter = 20, BottomRight = 36,
    };
    explicit CPositionGrid(QWidget *parent = nullptr);
    int position() const { return m_position; }
    // Checks no button, for a stored value that is no placement; the next setPosition of any
    // placement takes effect. Emits nothing.
    void showNoPosition();

signals:
    void positionChanged(int position);

public slots:
    void setPosition(int position);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_position = 16;
    QMap<int, class QRadioButton *> m_buttons;
    class QButtonGroup *m_group = nullptr;
};
