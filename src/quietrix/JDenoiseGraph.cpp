/*
 * Builds the rasters for one strip in dependency order, since each is handed the ones it reads
 * from, and deletes them in the opposite direction. Rows move only later, when a caller references
 * and fetches them from the sink, which pulls on everything behind it. Raw pointers hold the
 * rasters, so construction that fails halfway and normal destruction both go through destroy().
 */
#include "JDenoiseGraph.h"

#include "JColorRasters.h"
#include "JImageAdapter.h"
#include "JImageLib.h"
#include "JNoiseFilterSettings.h"
#include "JShrinkRaster.h"
#include "JSharpenRasters.h"
#include "JVarianceRasters.h"
#include "JWaveletRasters.h"

#include <algorithm>
#include <utility>

namespace {

// Most extra columns read on either side. Columns 10 .. 500 of an image 510 wide get 10 on the
// left and 9 on the right.
constexpr int kMargin = 32;

template <typename T>
void deleteAndNull(T *&p)
{
    // The pointer is null before the delete runs, so a repeated call finds nothing to delete.
    delete std::exchange(p, nullptr);
}

} // namespace

JDenoiseGraph::JDenoiseGraph(JImageAdapter *in, JImageAdapter *out, int left, int right,
                             const JNoiseFilterSettings &settings, int levels, bool turbo, JMutex *readLock,
                             JMutex *writeLock)
{
    using JImageLib::YCrCbIndex;
    try {
        const int imageWidth = in->width();
        // The input starts this many columns before `left`, and the sink gets the same number as
        // its offset; the two must agree or the output shifts sideways.
        m_leftMargin = std::clamp(left, 0, kMargin);
        const int rightMargin = std::clamp(imageWidth - 1 - right, 0, kMargin);
        m_levels = levels;

        m_inputRaster = new JIncrRaster_AdapterToRGBX(in, left - m_leftMargin, right + rightMargin, readLock);
        for (int c = 0; c < 3; ++c)
            m_channelRasters[c] = new JIncrRaster_RGBXToYCrCb(m_inputRaster, YCrCbIndex(c));
        // All three channels need their bands before any shrink raster is made, because each one
        // reads low pass 1 of Y, Cr and Cb. That is also why fewer than two levels will not do.
        for (int c = 0; c < 3; ++c) {
            buildIncrWavelet(m_channelRasters[c], levels, m_detailBands[c], m_lowPassBands[c]);
            for (int l = 0; l < levels; ++l)
                m_lowPassBands[c][l]->setTurbo(turbo);
        }

        for (int c = 0; c < 3; ++c) {
            const YCrCbIndex channel = YCrCbIndex(c);
            JIncrRaster *levelRasters[JIncrRaster_Sum::MaxInputs];
            for (int l = 0; l < levels; ++l) {
                if (channel == JImageLib::Y)
                    m_varianceRasters[c][l] = new JIncrRaster_Variance(*m_detailBands[c][l], 4);
                else
                    m_varianceRasters[c][l] = new JIncrRaster_VarianceStepAbs(*m_detailBands[c][l], 2, l + 1);
                m_varianceRasters[c][l]->setTurbo(turbo);
                // The strength map may be null, but the noise map is dereferenced for each band
                // and so must exist.
                const J3DMap *strengthMap = settings.strengthMapIsNoOp(channel) ? nullptr : settings.getStrengthMap(channel);
                const J3DMap *noiseMap = settings.getNoiseMap(channel, std::min(l, 4));
                // The level-1 low passes give the local colour at which noise is looked up.
                auto *shrink = new JIncrRaster_Shrink(*m_detailBands[c][l], *m_lowPassBands[JImageLib::Y][1],
                                                      *m_lowPassBands[JImageLib::Cr][1], *m_lowPassBands[JImageLib::Cb][1],
                                                      *m_varianceRasters[c][l], *noiseMap, strengthMap);
                m_shrinkRasters[c][l] = shrink;
                // Strength is turned round here: 0.25 gives a threshold of 0.75, and 1 gives 0.
                shrink->setThreshold(1.0f - settings.getStrength(channel));
                shrink->setContrast(settings.getContrast(channel));
                levelRasters[l] = shrink;
            }
            // The coarsest low pass joins the sum unshrunk. With 4 levels there are 5 inputs:
            // shrunk bands 0 .. 3, then low pass 3.
            levelRasters[levels] = m_lowPassBands[c][levels - 1];
            m_sumRasters[c] = new JIncrRaster_Sum(levelRasters, levels + 1);
        }

        JIncrRaster *luminance = m_sumRasters[JImageLib::Y];
        // An amount of 1.001 or less adds no sharpening raster, and the sink then reads the
        // luminance sum directly.
        if (double(settings.getUSMAmount()) > 1.001) {
            auto *sharpen = new JIncrRaster_Sharpen(*luminance, settings.getUSMRadius(), settings.getUSMAmount());
            m_sharpenRaster = sharpen;
            sharpen->suppressHalos(settings.getUSMSuppressHalos());
            luminance = sharpen;
        }
        m_outputRaster = new JIncrRaster_ToRGB(*luminance, *m_sumRasters[JImageLib::Cr], *m_sumRasters[JImageLib::Cb],
                                               out, left, right, m_leftMargin, writeLock);
    } catch (...) {
        // The destructor does not run when a constructor throws, so what was built so far is
        // deleted here; the rest is still null.
        destroy();
        throw;
    }
}

JDenoiseGraph::~JDenoiseGraph()
{
    destroy();
}

void JDenoiseGraph::destroy()
{
    // Consumers first; no raster touches its sources when it goes.
    deleteAndNull(m_outputRaster);
    deleteAndNull(m_sharpenRaster);
    for (int c = 0; c < 3; ++c) {
        deleteAndNull(m_sumRasters[c]);
        // Runs over all 5 slots whatever the level count, as unused ones are null.
        for (int l = 0; l < 5; ++l) {
            deleteAndNull(m_shrinkRasters[c][l]);
            deleteAndNull(m_varianceRasters[c][l]);
            deleteAndNull(m_detailBands[c][l]);
            deleteAndNull(m_lowPassBands[c][l]);
        }
        deleteAndNull(m_channelRasters[c]);
    }
    deleteAndNull(m_inputRaster);
}
