#pragma once

// A reader with chosen levels and one planar 16-bit tile of three channels, for the tests of the
// reader base's development stages.
#include "AssetTestSupport.h"
#include "CameraReader.h"
#include "FactoryTables.h"
#include "MImage.h"
#include "MImageTile.h"
#include "OptionList.h"
#include "Settings.h"
#include "TiledImageTestSupport.h"

#include <gtest/gtest.h>

namespace stagetest {

class LevelReader : public CameraReader
{
public:
    LevelReader(int black, int white, bool raw) : CameraReader(MString("x.raw")), m_raw(raw)
    {
        m_blackLevel = black;
        m_whiteLevel = white;
    }
    bool isRAW() const override { return m_raw; }

private:
    bool m_raw;
};

// The tile is the first of an image `width` x 3 pixels with a pad of 2; its image has the tile
// size. The layer has an empty option list.
class StageTileTest : public ::testing::Test
{
protected:
    void makeTile(int width, int tileSize)
    {
        releaseTiles();
        m_image = ImagePtr<imagetest::PlainTiledImage>(new imagetest::PlainTiledImage(&m_imageAllocator));
        m_image->setTileAllocator(&m_tileAllocator);
        ASSERT_TRUE(m_image->newImage(width, 3, 3, 2, true, tileSize, 2));
        m_tile = m_image->tiles().first();
        m_pixels = m_tile->image();
        ASSERT_NE(m_pixels, nullptr);
        m_layer.setOptions(new OptionList(true));
    }
    void TearDown() override { releaseTiles(); }
    void releaseTiles()
    {
        if (!m_image)
            return;
        for (BaseTileAsset *tile : m_image->tiles()) {
            AssetPtr<BaseTileAsset> hold(tile);
            hold->doPurge();
        }
        m_image.clear();
    }

    // Every padded sample of plane k at padded pixel i of padded row r.
    uint16_t &sample(int r, int i, int k) const
    {
        return m_pixels->data16()[std::ptrdiff_t(r) * m_pixels->rowWords() + i + k * m_pixels->planeWords()];
    }

    MemoryManager *m_manager = MemoryManager::instance();
    assettest::ScopedMemory m_memory{"1024"};
    assettest::ProbeAllocator m_imageAllocator;
    assettest::TestAnonAllocator m_tileAllocator{100};
    FactoryTables m_tables;
    ImagePtr<imagetest::PlainTiledImage> m_image;
    BaseTileAsset *m_tile = nullptr;
    MImage *m_pixels = nullptr;
    SettingsLayer m_layer;
};

} // namespace stagetest
