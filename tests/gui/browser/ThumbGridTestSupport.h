#pragma once

// The screenshots' grids of thumbnails: corpus pictures as the browser shows them, with the
// program's own mark images.

#include "ThumbTestSupport.h"

#include "SvgRenderCache.h"

#include <QImage>
#include <QImageReader>

namespace thumbitemtest {

class CorpusGridTest : public thumbtest::ThumbTest
{
protected:
    void SetUp() override
    {
        ThumbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        SvgRenderCache::forgetFiles();
        SvgRenderCache::setImagesFolder(QStringLiteral(LUMORA_BROWSER_TEST_DIR "/../../../supportfiles/images"));
    }
    void TearDown() override
    {
        SvgRenderCache::forgetFiles();
        ThumbTest::TearDown();
    }

    // A corpus picture at the thumbnail image's size (the longer side at most 512), turned upright.
    static QImage picture(const char *name)
    {
        QImageReader reader(corpus(name));
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid())
            reader.setScaledSize(size.scaled(512, 512, Qt::KeepAspectRatio));
        return reader.read();
    }
};

} // namespace thumbitemtest
