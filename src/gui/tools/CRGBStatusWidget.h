#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "Commander.h"
#include "DbID.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class CColorWell;
class MImage;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class StackTile;
class TileStack;
class VersionAsset;

// The arithmetic of the pixel read-out, apart from the widget so that it can be checked against
// independent models.
namespace rgbreadout {

struct Sample
{
    int r = 0;
    int g = 0;
    int b = 0;
};

// The mean, in integer division, of the square block `side` pixels wide (1, 3 or 5) centred on
// pixel (x, y) of a planar image of three 16-bit planes, (x, y) relative to the image's first
// sample. A block that reaches beyond the image takes its samples from the pad, and where the
// pad is narrower than the block, from the outermost pad sample.
Sample blockMean(const MImage &image, int x, int y, int side);

// The 14-bit camera samples brought to the 16-bit scale, limited to 65535: a raw sample above
// 16383 would otherwise index past the tone table.
int scaleCameraSample(int value);

// The luminance of 16-bit values, rounded.
int luminance(int r, int g, int b);

// "X 0007  Y 0123".
QString coordinates(int x, int y);

// The four value texts of an RGB read-out for a display format: 0 (and any unknown value)
// 8-bit, 1 16-bit, 2 percent.
std::array<QString, 4> rgbTexts(int displayFormat, int r, int g, int b, int l);

// L, a and b of a 16-bit Lab sample, two decimals each.
std::array<QString, 3> labTexts(int l, int a, int b);

} // namespace rgbreadout

// The pixel read-out at the left of the colour status bar: the image coordinates, red, green and
// blue and a luminance of the pixel under the pointer in the viewer, with a colour swatch. It
// follows the hot version, samples the version's own full-size pipeline tiles (one pixel or the
// mean of a 3 x 3 or 5 x 5 block) in the working space (the step before the monitor conversion),
// in Lab (the step before Lab turns back into RGB) or just before the camera colours become the
// working space, and shows 8-bit, 16-bit or percent numbers, linear or through the sRGB tone
// curve. It reads the picture the pointer is over: the cropped one, or the whole one while the
// crop tool shows it. The swatch's menu chooses all four; the choices are kept under "rgbStatus".
//
// It runs on every mouse move over the image, so it never waits: a tile not computed yet is
// started and the read-out is repeated from the tile's completion notice; the stack itself is
// asked for only once the version's master and camera reader are there. Every sampled value
// is also announced through rgbHover, which the histogram's marker follows. GUI thread only.
class CRGBStatusWidget : public QWidget, public AssetRequestor
{
    Q_OBJECT

public:
    enum eSampleSize { eSample1x1 = 0, eSample3x3 = 1, eSample5x5 = 2 };
    enum eDisplayFormat { eFormat8Bit = 0, eFormat16Bit = 1, eFormatPercent = 2 };
    enum eSourceStep { eCameraSpace = 0, eLab = 1, eWorkingSpace = 2 };
    enum eGamma { eGammaLinear = 0, eGammaSRGB = 1 };
    Q_ENUM(eSampleSize)
    Q_ENUM(eDisplayFormat)
    Q_ENUM(eSourceStep)
    Q_ENUM(eGamma)

    explicit CRGBStatusWidget(QWidget *parent = nullptr);
    ~CRGBStatusWidget() override;

    eSampleSize sampleSize() const { return m_sampleSize; }
    eDisplayFormat displayFormat() const { return m_displayFormat; }
    eSourceStep sourceStep() const { return m_sourceStep; }
    eGamma gamma() const { return m_gamma; }
    // The pipeline step sampled; -1 for the last.
    int pipelineStep() const { return m_pipelineStep; }
    QPoint position() const { return QPoint(m_x, m_y); }
    QMenu *menu() const { return m_menu; }
    CColorWell *swatch() const { return m_colorWell; }
    const AssetPtr<StackTile> &currentTile() const { return m_tile; }
    const AssetPtr<TileStack> &tileStack() const { return m_stack; }

    void assetComplete(const BaseAssetPtr &asset, int status) override;

signals:
    // The sampled 16-bit red, green and blue after the gamma choice, and their luminance.
    void rgbHover(int r, int g, int b, int l);

public slots:
    void hotnessChanged(const AssetPtr<VersionAsset> &newhot);
    void hotnessChangedAWhileAgo(const AssetPtr<VersionAsset> &newhot);
    // A position in the cropped picture.
    void mouseHover(DbID id, QPointF pos);
    // A position in the picture the viewer shows, cropped or whole.
    void pixelHover(DbID id, QPointF pos, Commander::HoverFrame frame);
    void showPopup();
    void showAdvancedPopup();
    void setSampleSize(CRGBStatusWidget::eSampleSize size);
    void setSampleSize(QAction *action);
    void setDisplayFormat(CRGBStatusWidget::eDisplayFormat format);
    void setDisplayFormat(QAction *action);
    void setSourceStep(CRGBStatusWidget::eSourceStep step);
    void setSourceStep(QAction *action);
    void setGamma(CRGBStatusWidget::eGamma gamma);
    void setGamma(QAction *action);
    void updateUi();

private:
    void buildForm();
    void buildMenu();
    void readChoices();
    void writeChoice(const char *key, int value);
    // Makes the advanced (source) section of the menu visible for the right click, or only
    // while it holds something other than the working space for the left click.
    void configureMenu(bool advanced);
    void popupAt(bool advanced);
    int sourceFilterStep(eSourceStep step) const;
    // Lets go of the current tile and stack, so that the next binding asks for them again.
    void unbindStack();
    // Binds the version's full-size stack once its master and camera reader are valid, so that
    // asking for it never waits; true when a stack is bound.
    bool bindStack();
    void showEmpty();
    void setSwatch(const uint16_t rgb[3], int r8, int g8, int b8, const QString &sourceProfile);

    AssetPtr<VersionAsset> m_version;
    AssetPtr<TileStack> m_stack;
    AssetPtr<StackTile> m_tile;
    // What the binding waits for before it asks for the stack.
    BaseAssetPtr m_waitingFor;
    int m_x = -1;
    int m_y = -1;
    eDisplayFormat m_displayFormat = eFormat8Bit;
    eSampleSize m_sampleSize = eSample5x5;
    eSourceStep m_sourceStep = eWorkingSpace;
    eGamma m_gamma = eGammaSRGB;
    int m_pipelineStep = -1;
    Commander::HoverFrame m_frame = Commander::HoverFrame::Cropped;
    bool m_retryPending = false;
    QMenu *m_menu = nullptr;
    QActionGroup *m_displayGroup = nullptr;
    QActionGroup *m_sampleGroup = nullptr;
    QActionGroup *m_sourceGroup = nullptr;
    QActionGroup *m_gammaGroup = nullptr;
    MImage *m_conversion = nullptr;

    QLabel *m_imageStatus = nullptr;
    CColorWell *m_colorWell = nullptr;
    QLabel *m_labelR = nullptr;
    QLabel *m_labelG = nullptr;
    QLabel *m_labelB = nullptr;
    QLabel *m_labelL = nullptr;
    QLabel *m_valueR = nullptr;
    QLabel *m_valueG = nullptr;
    QLabel *m_valueB = nullptr;
    QLabel *m_valueL = nullptr;
};
