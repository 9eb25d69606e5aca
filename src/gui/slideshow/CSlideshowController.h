#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"
#include "CSlideshowImgData.h"
#include "CSlideshowSettings.h"
#include "IImageController.h"
#include "SlideshowTimer.h"

#include <QList>
#include <QObject>
#include <QRect>

#include <memory>

class CBasicImageView;
class CSlideshowRenderer;
class CSlideshowSettingsView;
class QFont;
class SelectionList;
class ThumbView;
class VersionAsset;

// Runs the slideshow: chooses the versions to show, keeps the slide on show in slot A and the
// next one loaded and its frame prepared at display size in slot B, advances on its timer or on
// request, switches between the view in the slideshow window and a full-screen view, and works
// out the page geometry in whichever of the two is active. It owns the settings (loaded from and
// saved to "slideshow.xmp" in the user home), the renderer, the two slots and the full-screen
// view; the embedded view and the settings panel belong to their Qt parents. It is the image
// controller of both views. Everything runs on the GUI thread, which waits here for a slot's
// assets and, while painting, for the slide's frame.
//
// The image list is built when the embedded view is shown: the selection's visible versions when
// it holds more than one, else the thumbnail view's filtered list. Slides change at once; the
// stored transition values draw nothing.
class CSlideshowController : public QObject, public AssetRequestor, public IImageController, public ISlideshowCommands
{
    Q_OBJECT

public:
    // The timer is the controller's; without one it makes its own.
    explicit CSlideshowController(std::unique_ptr<SlideshowTimer> timer = {});
    ~CSlideshowController() override;

    // "/slideshow.xmp" under the user home; empty without the globals.
    static QString settingsPath();

    virtual void setImageView(CBasicImageView *view) { m_imageView = view; }
    // The embedded view, made on the first call with the parent.
    virtual CBasicImageView *createImageView(QWidget *parent);
    // The settings panel, made on the first call with the parent.
    virtual CSlideshowSettingsView *createSettingsView(QWidget *parent);
    virtual void setSelectionList(SelectionList *list);
    virtual void setThumbView(ThumbView *view) { m_thumbView = view; }
    // An empty list changes nothing; otherwise the show starts again from entry 0.
    virtual void setVersionList(const QList<AssetPtr<VersionAsset>> &versions);
    void nextImage() override;
    void prevImage() override;
    virtual double zoom(const CSlideshowImgData &slot) const;
    // The version's full size before its turns; (-1, -1) for none.
    virtual QSize imageSize(const AssetPtr<VersionAsset> &version) const;
    void startShow() override;
    void stopShow() override;
    bool isPlaying() const override { return m_playing; }
    void setFullScreen(bool on) override;
    bool isFullScreen() const override { return m_fullScreen; }
    // The view titled "Lumora Pro Slideshow", made on first use; it has no parent and stays.
    virtual CBasicImageView *fullScreenView();
    virtual CSlideshowSettings *settings() { return &m_settings; }
    virtual bool saveSettings(const QString &path);
    // Values read while loading announce nothing to the controller.
    virtual bool loadSettings(const QString &path);

    // The page geometry in the active view, for slot A's image.
    virtual QRect imageViewRect() const;
    virtual QRect frameRect() const;
    virtual QRect padRect() const;
    virtual QRect textRect(const QString &text, const QFont &font, int position, bool inset) const;
    virtual QRect scaledImageRect() const { return scaledImageRect(m_slotA); }
    virtual QRect scaledImageRect(const CSlideshowImgData &slot) const;

    // IImageController
    VersionAsset *versionAsset() const override;
    QWidget *imageView() const override;
    ViewImage *viewImage() const override { return m_slotA.viewImage(); }
    Asset *viewImageAsset() const override { return nullptr; }
    double zoom() const override { return zoom(m_slotA); }
    QSize imageSize() const override { return m_slotA.rect().size(); }
    void viewResized() override { setupRoi(); }
    IImageRenderer *imageRenderer() const override;

    // The renderer has drawn the current slide.
    virtual void framePainted() { m_framePainted = true; }
    void assetComplete(const BaseAssetPtr &asset, int error) override;
    void assetChanged(const BaseAssetPtr &asset) override;

    // For the renderer, the panel and tests.
    const CSlideshowImgData &slotA() const { return m_slotA; }
    const CSlideshowImgData &slotB() const { return m_slotB; }
    const QList<AssetPtr<VersionAsset>> &versionList() const { return m_versions; }
    int currentIndex() const { return m_index; }
    QWidget *activeView() const;
    SlideshowTimer *slideTimer() const { return m_timer.get(); }
    CSlideshowSettingsView *settingsView() const { return m_settingsView; }

signals:
    void slideShowStopped();
    void slideShowStarted();

public slots:
    void updateImageList();
    void startTransition();
    void settingsUpdated();
    void updateView();
    void imageViewShown();
    void imageViewHidden();

private:
    void setVersionA(const AssetPtr<VersionAsset> &version) { m_slotA.setVersion(version); }
    void setVersionB(const AssetPtr<VersionAsset> &version) { m_slotB.setVersion(version); }
    int nextInc() const;
    int prevInc() const;
    // Asks both slots' view images for their frames at display size, without waiting.
    void setupRoi();
    // Starts the slot's frame at display size without waiting; true when it is complete.
    bool prepareFrame(const CSlideshowImgData &slot);
    void step(bool forward);
    void connectSettings();
    void repaintActiveView();

    CSlideshowImgData m_slotA;
    CSlideshowImgData m_slotB;
    CBasicImageView *m_imageView = nullptr;
    CBasicImageView *m_activeView = nullptr;
    CBasicImageView *m_fullScreenView = nullptr;
    CSlideshowSettingsView *m_settingsView = nullptr;
    SelectionList *m_selectionList = nullptr;
    ThumbView *m_thumbView = nullptr;
    std::unique_ptr<CSlideshowRenderer> m_renderer;
    CSlideshowSettings m_settings;
    bool m_playing = false;
    bool m_fullScreen = false;
    QList<AssetPtr<VersionAsset>> m_versions;
    int m_index = 0;
    std::unique_ptr<SlideshowTimer> m_timer;
    bool m_framePainted = false;
};
