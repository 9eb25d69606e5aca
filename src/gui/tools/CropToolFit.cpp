// Fitting the crop: the largest crop of the current proportions, centred and upright, that stays
// inside the version's image as its free rotation turns it.

#include "CropToolWidget.h"

#include "ImagePipeline.h"
#include "OptionIds.h"
#include "OptionList.h"
#include "PipeFilter.h"
#include "RotatedCropFit.h"
#include "Settings.h"
#include "SettingsAsset.h"
#include "TileStack.h"
#include "VersionAsset.h"

#include <QDebug>
#include <QPolygonF>
#include <QPushButton>
#include <QTransform>

#include <array>
#include <cmath>

float CropToolWidget::calcMaxCropDPI(const CropSettings &settings)
{
    if (m_version.isNull())
        return -1;
    AutoUser user;
    const AssetPtr<SettingsAsset> settingsAsset = m_version->settingsAsset();
    if (m_version->waitBlock(user) != 0 || settingsAsset.isNull() || settingsAsset->waitBlock(user) != 0)
        return -1;
    double angle = 0;
    if (const SettingsLayer *main = settingsAsset->settings()->layerByID(0); main && main->options()) {
        bool found = false;
        const OptionList *options = main->options();
        angle = options->getDouble(optionid::rotateangle, 0, found) * M_PI / 180.0;
    }

    // The image as it enters the rotation.
    const AssetPtr<TileStack> stack = m_version->tileStack(0, false);
    if (stack.isNull() || stack->waitBlock(user) != 0)
        return -1;
    const PipeFilter *rotation = stack->pipe().filter(QStringLiteral("SpatialDistortion"));
    const QSize image = rotation && rotation->step() > 0 ? stack->size(rotation->step() - 1) : stack->size();

    const double w = settings.size.width();
    const double h = settings.size.height();
    // A zero term has no ratio; an image of no size has no edges.
    if (!(w > 0) || !(h > 0) || image.isEmpty())
        return -1;

    QTransform turn;
    turn.rotateRadians(angle, Qt::ZAxis);
    const QPolygonF corners = turn.map(QPolygonF(QRectF(QPointF(0, 0), QSizeF(image))));
    // The closed polygon repeats its first corner at the end.
    const std::array<QPointF, 4> p = {corners[0], corners[1], corners[2], corners[3]};
    const QPointF centre = corners.boundingRect().center();
    const double nearest = cropfit::nearestCrossing(centre, h / w, p);
    return float(nearest / (std::sqrt(w * w + h * h) / 2));
}

void CropToolWidget::fitCrop()
{
    if (m_version.isNull()) {
        qDebug() << "No version for fitCrop()";
        return;
    }
    const QSize image = imageSize();
    CropSettings fitted = m_cropSettings;
    fitted.name = QStringLiteral("Fitted Crop");
    if (!m_lockButton->isChecked())
        fitted.size = QSizeF(image);
    const double w = fitted.size.width();
    const double h = fitted.size.height();
    // Without the image's size there is nothing to fit to, and a percentage of it means nothing.
    const float maxDpi = image.isEmpty() ? -1 : calcMaxCropDPI(fitted);
    if (maxDpi < 0) {
        qDebug() << "Calculation of max dpi failed";
        showMessage(tr("Fit crop couldn't calculate the size."));
        return;
    }
    double percent;
    if (fitted.aspect) {
        fitted.dpi = maxDpi;
        m_aspectSize = QSizeF(w, h);
        percent = w > h ? maxDpi * w / image.width() : maxDpi * h / image.height();
    } else {
        fitted.unit = 1;
        fitted.dpi = 1;
        fitted.size = QSizeF(w * maxDpi, h * maxDpi);
        percent = 1;
    }

    auto change = newChange();
    OptionList &options = optionsOf(*change);
    options.setBool(QStringLiteral("hasSettings"), 0, true);
    options.setDouble(QStringLiteral("croptop"), 0, -1);
    options.setDouble(QStringLiteral("cropleft"), 0, -1);
    setCropOptions(options, fitted);
    options.setDouble(QStringLiteral("croppercent"), 0, percent);
    options.setBool(QStringLiteral("cropon"), 0, true);
    sendSettingsChange(std::move(change), tr("Fit Crop"));
}
