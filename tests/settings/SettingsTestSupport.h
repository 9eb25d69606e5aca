#pragma once

// Helpers of the settings tests: two small region kinds of their own (the real kinds belong to
// the local adjustment regions), their registration with the settings readers, and builders and
// comparisons of settings.

#include "Settings.h"
#include "SettingsRegion.h"
#include "SettingsXmpSupport.h"
#include "FactoryTables.h"
#include "OptionList.h"
#include "OptionXmpTestSupport.h"
#include "TMTask.h"
#include "XMPToolkit.h"

#include <QPointF>
#include <QTransform>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace settingstest {

// A disc with a centre and a radius, registered as "Circular". It writes its own two fields
// after the shared ones, as the real kinds do.
class TestDisc : public SettingsRegion, public IRegionMaskCache
{
public:
    TestDisc() : SettingsRegion(Circular) { setRevision(1); }
    TestDisc(int id, int position, double radius = 10) : TestDisc()
    {
        setRegionID(id);
        setRegionPos(position);
        m_radius = radius;
    }

    int xmpVersion() const override { return 1; }
    const char *regionText() const override { return "Circular"; }
    MString genericName() const override { return MString("Disc"); }
    QString toString() override { return writePacket(); }
    bool fromString(QString text) override { return readPacket(text); }
    TMReturnStatus renderAlpha(StackTile &, MImage *, const PipeSettings &, bool, SettingsLayer *) override
    {
        return TMReturnStatus(TmTask::Complete, nullptr);
    }
    SettingsRegion *duplicate() const override { return new TestDisc(*this); }
    void update(const SettingsRegion &other) override
    {
        SettingsRegion::update(other);
        if (const auto *disc = dynamic_cast<const TestDisc *>(&other)) {
            m_centre = disc->m_centre;
            m_radius = disc->m_radius;
        }
    }
    bool operator==(const SettingsRegion &other) const override
    {
        const auto *disc = dynamic_cast<const TestDisc *>(&other);
        return disc && type() == other.type() && m_centre == disc->m_centre && m_radius == disc->m_radius;
    }
    void applyTransform(const QTransform &transform) override { m_centre = transform.map(m_centre); }
    bool saveXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override
    {
        if (!SettingsRegion::saveXMP(meta, itemPath, namespaceURI))
            return false;
        const QByteArray ns = namespaceURI.toUtf8();
        settingsxmp::setText(meta, ns, itemPath + "mreg:radius", QString::number(m_radius));
        return true;
    }
    bool loadXMP(TXMPMeta<XQString> meta, QString itemPath, QString namespaceURI) override
    {
        if (!SettingsRegion::loadXMP(meta, itemPath, namespaceURI))
            return false;
        QString text;
        if (settingsxmp::getText(meta, namespaceURI.toUtf8(), itemPath + "mreg:radius", text))
            m_radius = text.toDouble();
        return true;
    }
    void resetCacheID() override { ++cacheResets; }

    double radius() const { return m_radius; }
    void setRadius(double radius) { m_radius = radius; }
    QPointF centre() const { return m_centre; }

    int cacheResets = 0;

protected:
    TestDisc(RegionType type) : SettingsRegion(type) { setRevision(1); }
    TestDisc(const TestDisc &) = default;

private:
    QPointF m_centre{0, 0};
    double m_radius = 0;
};

// A heal-and-clone disc, registered as "CircleClone".
class TestCloneDisc : public TestDisc, public ICloneRegion
{
public:
    TestCloneDisc() : TestDisc(CircleClone) {}
    TestCloneDisc(int id, int position) : TestCloneDisc()
    {
        setRegionID(id);
        setRegionPos(position);
    }
    const char *regionText() const override { return "CircleClone"; }
    SettingsRegion *duplicate() const override { return new TestCloneDisc(*this); }
    QPoint offset() const override { return m_offset; }
    void setOffset(QPoint offset) override { m_offset = offset; }
    eCompositionMode compositionMode() const override { return m_mode; }
    void setCompositionMode(eCompositionMode mode) override { m_mode = mode; }
    void swapOffset() override {}

private:
    TestCloneDisc(const TestCloneDisc &) = default;
    QPoint m_offset{50, 50};
    eCompositionMode m_mode = eDefaultComposition;
};

// Registers the test kinds for the test's duration and puts back whatever was registered before.
class TestKinds
{
public:
    TestKinds()
    {
        m_disc = SettingsRegion::registerKind("Circular", [] { return static_cast<SettingsRegion *>(new TestDisc); });
        m_clone = SettingsRegion::registerKind("CircleClone",
                                               [] { return static_cast<SettingsRegion *>(new TestCloneDisc); });
    }
    ~TestKinds()
    {
        SettingsRegion::registerKind("Circular", m_disc);
        SettingsRegion::registerKind("CircleClone", m_clone);
    }
    TestKinds(const TestKinds &) = delete;
    TestKinds &operator=(const TestKinds &) = delete;

private:
    SettingsRegion::Maker m_disc;
    SettingsRegion::Maker m_clone;
};

// The option tables, the XMP namespaces and the test kinds.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { optionxmptest::ensureNamespaces(); }

    int id(const char *name) const { return probe.idFromName(QString::fromLatin1(name), 0); }

    // A layer with the given id and position, an empty option list and no regions.
    static SettingsLayer *layer(int layerId, int position, const char *name = nullptr)
    {
        auto *l = new SettingsLayer;
        l->setLayerID(layerId);
        l->setLayerPos(position);
        l->setOptions(new OptionList(true));
        l->setName(MString(name ? name : QString("Layer %1").arg(layerId).toLatin1().constData()));
        return l;
    }
    // Settings with layers of these ids at these positions, current layer the first id.
    static Settings *settingsWith(const std::vector<std::pair<int, int>> &idsAndPositions)
    {
        auto *s = new Settings(false);
        for (const auto &[layerId, position] : idsAndPositions)
            s->addLayer(layer(layerId, position));
        if (!idsAndPositions.empty())
            s->setCurrentLayer(idsAndPositions.front().first);
        return s;
    }

    FactoryTables tables;
    TestKinds kinds;
    OptionList probe{true};
};

// A delta layer that changes the layer with that id and puts it at that position (-1 keeps it);
// its current region is kept. (A delta's layers get positions when they are added, so "keep" is
// spelt out.)
inline SettingsLayer *deltaLayer(int layerId, int position)
{
    auto *l = new SettingsLayer;
    l->setLayerID(layerId);
    l->setLayerPos(position);
    l->setCurrentRegion(-1);
    return l;
}

// "id@position" of every layer in position order, from the position index.
inline std::string layerOrder(const Settings &s)
{
    std::string out;
    for (auto it = s.layersByPos().cbegin(); it != s.layersByPos().cend(); ++it) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(it.value()->layerID()) + '@' + std::to_string(it.key());
        if (it.value()->layerPos() != it.key())
            out += "(own " + std::to_string(it.value()->layerPos()) + ')';
    }
    return out;
}

// "id@position" of every region in position order.
inline std::string regionOrder(const SettingsLayer &layer)
{
    std::string out;
    for (auto it = layer.regionsByPos().cbegin(); it != layer.regionsByPos().cend(); ++it) {
        if (!out.empty())
            out += ' ';
        out += std::to_string(it.value()->regionID()) + '@' + std::to_string(it.key());
        if (it.value()->regionPos() != it.key())
            out += "(own " + std::to_string(it.value()->regionPos()) + ')';
    }
    return out;
}

// Everything a settings object holds that a change or the XMP form must keep, as text, so that
// a failure shows the difference.
inline std::string describe(const Settings &s)
{
    std::string out = "current " + std::to_string(s.currentLayer()) + " layers [" + layerOrder(s) + "]\n";
    for (const SettingsLayer *l : s.layersByID()) {
        out += "layer " + std::to_string(l->layerID()) + " pos " + std::to_string(l->layerPos()) + " name '"
               + l->name().qstring().toStdString() + "' enabled " + (l->enabled() ? "1" : "0") + " current region "
               + std::to_string(l->currentRegion()) + " regions [" + regionOrder(*l) + "]\n";
        for (const SettingsRegion *r : l->regionsByID()) {
            const auto *disc = dynamic_cast<const TestDisc *>(r);
            out += "  region " + std::to_string(r->regionID()) + " type " + std::to_string(int(r->type())) + " pos "
                   + std::to_string(r->regionPos()) + " name '" + r->name().qstring().toStdString() + "' enabled "
                   + (r->enabled() ? "1" : "0") + " inverts " + (r->invertsAlpha() ? "1" : "0") + " blend "
                   + std::to_string(int(r->blendMode())) + (disc ? " radius " + std::to_string(disc->radius()) : "")
                   + "\n";
        }
        const OptionList *options = l->options();
        out += std::string("  options") + (options ? "" : " none") + "\n";
        if (options) {
            for (int index = 0; index < options->maxOptions(); ++index) {
                int id = 0;
                int group = 0;
                if (options->getIdGroup(index, id, group) && options->contains(id, group))
                    out += "    " + options->getName(id, group).toStdString() + " = "
                           + optionxmptest::heldText(*options, id, group).toStdString() + "\n";
            }
        }
    }
    return out;
}

} // namespace settingstest
