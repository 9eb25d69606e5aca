#pragma once

#include "AssetPtr.h"
#include "AssetRequestor.h"

#include <QWidget>

class CImageCountWidget;
class ElidingLabel;
class ImageMasterAsset;
class QLabel;
class VersionAsset;

// The left part of the main window's status bar: the browser's image count, then a folder icon
// with the name of the folder holding the hot version's file (its canonical path as tooltip) and
// the hot version's name (the file's canonical path as tooltip). It follows the command stack's
// hot version and refreshes when the version or its master finish loading or change (a rename).
// On a narrow window the count stays whole while the folder and the name are elided, and are
// hidden where they could show only a letter or two; so the panel's least width is the count's.
// GUI thread.
class FileStatusWidget : public QWidget, public AssetRequestor
{
    Q_OBJECT

public:
    explicit FileStatusWidget(QWidget *parent = nullptr);
    ~FileStatusWidget() override;

    void updateUi();
    CImageCountWidget *imageCount() const { return m_count; }
    QLabel *folderIcon() const { return m_folderIcon; }
    ElidingLabel *folder() const { return m_folder; }
    ElidingLabel *name() const { return m_name; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void assetComplete(const BaseAssetPtr &asset, int error) override;
    void assetChanged(const BaseAssetPtr &asset) override;

public slots:
    void hotnessChanged(AssetPtr<VersionAsset> version);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Places the count, the folder and the name in the panel's width.
    void arrange();

    AssetPtr<VersionAsset> m_version;
    AssetPtr<ImageMasterAsset> m_master;
    CImageCountWidget *m_count = nullptr;
    QLabel *m_folderIcon = nullptr;
    ElidingLabel *m_folder = nullptr;
    ElidingLabel *m_name = nullptr;
};
