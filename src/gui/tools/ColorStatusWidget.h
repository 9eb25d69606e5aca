#pragma once

#include <QWidget>

class CRGBStatusWidget;
class MarletMainWindow;
class QToolButton;
class SoftProofingMenu;

// The panel at the right end of the main window's status bar: the pixel read-out and four
// small toggle buttons mirroring view switches of the main window, soft proofing (whose arrow
// opens the list of soft-proofing profiles), the multi-image view, the lock of position and zoom
// and the clipping warning. Each button and its main-window action follow each other both ways;
// the panel keeps no state of its own. Its soft-proofing menu is the tool-bar one, the menu that
// carries out the main window's "Toggle Soft Proofing". GUI thread only.
class ColorStatusWidget : public QWidget
{
    Q_OBJECT

public:
    // The window's actions are linked when a window is given (the program's own, from the
    // start-up); without one the buttons stand alone.
    explicit ColorStatusWidget(MarletMainWindow *window, QWidget *parent = nullptr);
    ~ColorStatusWidget() override;

    CRGBStatusWidget *rgbStatus() const { return m_rgbWidget; }
    SoftProofingMenu *softProofingMenu() const { return m_softProofMenu; }
    QToolButton *softProofButton() const { return m_btnSoftProof; }
    QToolButton *multiViewButton() const { return m_btnMultiView; }
    QToolButton *lockButton() const { return m_btnLock; }
    QToolButton *warningButton() const { return m_btnWarning; }

private:
    void buildForm();

    CRGBStatusWidget *m_rgbWidget = nullptr;
    QToolButton *m_btnSoftProof = nullptr;
    QToolButton *m_btnMultiView = nullptr;
    QToolButton *m_btnLock = nullptr;
    QToolButton *m_btnWarning = nullptr;
    SoftProofingMenu *m_softProofMenu = nullptr;
};
