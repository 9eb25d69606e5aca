#pragma once

// Helpers of the layer panel and context panel tests: the region manager of a hot version as the
// program's access point (where the panels find it), the context panels registered as the
// program registers them, brush and shape records, and a slider released at a value the way a
// user's drag ends.

#include "RegionManagerTestSupport.h"

#include "BrushRegion.h"
#include "LayerContextViewFactory.h"
#include "RegionItemServices.h"
#include "RegionPanels.h"

#include <QLineEdit>
#include <QSlider>

#include <map>

namespace contextviewtest {

using namespace regionmanagertest;

inline SettingsRegion *brush(int id, int position, int size = 20, double intensity = 0.5)
{
    auto *region = placed(new CBrushRegion(QSize(32, 24)), id, position);
    region->setBrushSize(size);
    region->setIntensity(intensity);
    return region;
}

inline SettingsRegion *circleOf(int id, int position, int inner, int outer)
{
    auto *region = static_cast<CircularSettingsRegion *>(circle(id, position));
    region->setRad1(inner);
    region->setRad2(outer);
    return region;
}

inline SettingsRegion *circleCloneOf(int id, int position, int inner, int outer, ICloneRegion::eCompositionMode mode)
{
    auto *region = static_cast<CircularCloneRegion *>(circleClone(id, position));
    region->setRad1(inner);
    region->setRad2(outer);
    region->setCompositionMode(mode);
    return region;
}

// A drag that ends at the value: the slider is pressed, moved (a panel that does not track
// hears only sliderMoved) and released.
inline void dragTo(QSlider *slider, int value, bool release = true)
{
    slider->setSliderDown(true);
    slider->setSliderPosition(value);
    if (release)
        slider->setSliderDown(false);
}

// The field typed into and left.
inline void typeInto(QLineEdit *field, const QString &text)
{
    field->setText(text);
    emit field->editingFinished();
}

class ContextViewTest : public RegionManagerTest
{
protected:
    static constexpr int kViewTypes[] = {2, 3, 6, 7, 8, 11};

    void SetUp() override
    {
        RegionManagerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegionItemServices::setRegionManager(manager.get());
        // The program's makers for the test, the table as it was afterwards.
        for (int type : kViewTypes)
            m_makers[type] = LayerContextViewFactory::registerMaker(type, {});
        RegionPanels::registerContextViews();
    }
    void TearDown() override
    {
        for (int type : kViewTypes)
            LayerContextViewFactory::registerMaker(type, m_makers[type]);
        RegionItemServices::setRegionManager(nullptr);
        RegionManagerTest::TearDown();
    }

    // The hot version with one adjustment layer (id 1, position 1) holding the regions (taken),
    // the first of them current.
    void hotWith(const QList<SettingsRegion *> &regions)
    {
        makeHot();
        SettingsLayer *layer = layerRecord(1, 1);
        for (SettingsRegion *region : regions)
            layer->addRegion(region);
        layer->setCurrentRegion(regions.isEmpty() ? -1 : regions.first()->regionID());
        apply(changeOf({layer}, 1));
    }

    SettingsLayer *liveLayer(int position = 1) const { return manager->getLayer(position); }
    SettingsRegion *liveRegion(int position = 0, int layerPosition = 1) const
    {
        return manager->getRegion(manager->getLayer(layerPosition), position);
    }
    template <class Region>
    Region *live(int position = 0) const
    {
        return dynamic_cast<Region *>(liveRegion(position));
    }
    static int commands() { return Commander::the()->count(); }

    template <class Control>
    static Control *control(QWidget *panel, const char *name)
    {
        auto *found = panel->findChild<Control *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

private:
    std::map<int, LayerContextViewFactory::Maker> m_makers;
};

} // namespace contextviewtest
