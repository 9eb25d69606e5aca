#pragma once

#include <QFrame>
#include <QList>

class DWidget;
class QSplitter;
namespace Ui {
class DWidgetContainer;
}

// A frame that holds dock panels in two places: a column, where each panel keeps the height it
// asks for, and a vertical splitter at the column's top, where panels share the height and the
// user drags the borders between them. The splitter shows only while it holds a panel. The tool
// box's pages and its pin panel are containers. Panels in it are its children, or its splitter's.
// GUI thread.
class DWidgetContainer : public QFrame
{
    Q_OBJECT

public:
    explicit DWidgetContainer(QWidget *parent = nullptr);
    ~DWidgetContainer() override;

    QSplitter *splitter() const;
    // Into the column, behind every panel of a lower or equal order (and any pinned one).
    void addDWidget(DWidget *panel, int order);
    // Into the column (fixed height) or the splitter, at that place among their panels.
    virtual void insertDWidget(DWidget *panel, bool fixedHeight, int index);
    // The column's panels (fixed height) or the splitter's, in their order there.
    QList<DWidget *> dWidgets(bool fixedHeight) const;
    // Every dock panel below the container, however deep.
    int dWidgetCount() const;

public slots:
    // Gives a panel of the splitter the height it now asks for; panels of the column are left to
    // the layout.
    virtual void sizeChanged(QWidget *who);

protected:
    // The column's layout: the splitter first, then the column's panels, then what subclasses add.
    class QVBoxLayout *column() const;

private:
    Ui::DWidgetContainer *ui;
};
