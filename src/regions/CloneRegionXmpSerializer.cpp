/*
 * Writes and reads the clone fields of a region's XMP record through the ICloneRegion interface.
 * Loading checks the version first, then treats offset and composition mode independently, so a
 * bad value in one does not keep the other from being applied. Only the offset decides whether
 * loading succeeds. Toolkit errors are caught, logged and answered with false.
 */
#include "CloneRegionXmpSerializer.h"

#include "SettingsRegion.h"
#include "ShapeRegion.h"
#include "SettingsXmpSupport.h"
#include "XMPNamespaces.h"

#include <QRegularExpression>

#include <cstdlib>

using namespace settingsxmp;

namespace {

// Both directions build paths here, so saving and loading agree on the prefix; "mreg:" stands in
// when none is registered.
QString fieldPrefix(const QString &itemPath)
{
    QString prefix = registeredPrefix(kXMP_NS_Regions);
    if (prefix.isEmpty())
        prefix = QStringLiteral("mreg:");
    return itemPath + prefix;
}

// A decimal integer of the whole text (white space around it allowed); false otherwise.
bool decimal(const QString &text, int &value)
{
    // toInt also refuses fractions, empty text and numbers outside the int range. value is then
    // left alone, so callers see what they initialised: " 12 " gives 12, while "12.5" changes
    // nothing.
    bool ok = false;
    const int read = text.trimmed().toInt(&ok);
    if (ok)
        value = read;
    return ok;
}

// A record's offset joins two places of the image, each within the coordinate limit, so a larger
// one is damaged or hostile: the clone step's source rectangles would pass the int range.
bool offsetInRange(int x, int y)
{
    // Twice the coordinate limit, since two places at opposite extremes, -limit and +limit, lie
    // that far apart.
    constexpr int limit = 2 * CShapeRegion::kMaxCoordinate;
    return std::abs(x) <= limit && std::abs(y) <= limit;
}

} // namespace

bool CloneRegionXmpSerializer::saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI,
                                       ICloneRegion *region)
{
    if (!region)
        return false;
    try {
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = fieldPrefix(itemPath);
        const QPoint offset = region->offset();
        setText(meta, ns, field + QLatin1String("cloneVersion"), QString::number(kCloneVersion));
        // Both coordinates share one property, separated by a space: an offset of (-12, 30) is
        // stored as "-12 30", the form loadXMP splits again.
        setText(meta, ns, field + QLatin1String("cloneOffset"),
                QStringLiteral("%1 %2").arg(offset.x()).arg(offset.y()));
        setText(meta, ns, field + QLatin1String("compositionMode"), QString::number(int(region->compositionMode())));
        return true;
    } catch (const XMP_Error &e) {
        logXmpError("CloneRegionXmpSerializer::saveXMP", e);
    } catch (...) {
        qDebug("CloneRegionXmpSerializer::saveXMP:  Unknown XMP Error.");
    }
    return false;
}

bool CloneRegionXmpSerializer::loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI,
                                       ICloneRegion *region)
{
    if (!region)
        return false;
    try {
        const QByteArray ns = namespaceURI.toUtf8();
        const QString field = fieldPrefix(itemPath);
        QString text;
        // A record without a version, or with an unreadable one, counts as 0 and is still loaded.
        int version = 0;
        if (getText(meta, ns, field + QLatin1String("cloneVersion"), text) && !decimal(text, version))
            qDebug().noquote() << "CloneRegionXmpSerializer::loadXMP: clone version" << text << "read as 0";
        // Must come before any setter call, so that a later version leaves the region unchanged.
        if (version >= 2)
            return false;
        bool haveOffset = false;
        if (getText(meta, ns, field + QLatin1String("cloneOffset"), text)) {
            // Runs of white space count as one separator and empty parts are dropped, so "  -12
            // 30 " still gives two numbers; "12" or "1 2 3" is refused.
            const QStringList parts = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            int x = 0, y = 0;
            if (parts.size() == 2 && decimal(parts[0], x) && decimal(parts[1], y) && offsetInRange(x, y)) {
                region->setOffset(QPoint(x, y));
                haveOffset = true;
            } else {
                qDebug().noquote() << "CloneRegionXmpSerializer::loadXMP: clone offset" << text << "is malformed";
            }
        }
        int mode = 0;
        // A missing mode, or one that is no integer, keeps the region's present mode and logs
        // nothing.
        if (getText(meta, ns, field + QLatin1String("compositionMode"), text) && decimal(text, mode)) {
            // Only the two modes there are: another number would name no step, and the region
            // would vanish from both the clone and the heal pass.
            if (mode == ICloneRegion::eDefaultComposition || mode == ICloneRegion::eHeal)
                region->setCompositionMode(ICloneRegion::eCompositionMode(mode));
            else
                qDebug().noquote() << "CloneRegionXmpSerializer::loadXMP: composition mode" << text << "is unknown";
        }
        return haveOffset;
    } catch (const XMP_Error &e) {
        logXmpError("CloneRegionXmpSerializer::loadXMP", e);
    } catch (...) {
        qDebug("CloneRegionXmpSerializer::loadXMP:  Unknown XMP Error.");
    }
    return false;
}
