/*
 * Parses an SVG file the first time it is asked for and keeps the renderer in one process-wide
 * cache, where it stays until forgetFiles() deletes it.
 */
#include "SvgRenderCache.h"

#include "Globals.h"

#include <QSvgRenderer>

SvgRenderCache *SvgRenderCache::instance()
{
    // Never destroyed: painting may still ask for renderers while static objects go at exit.
    static SvgRenderCache *const s_instance = new SvgRenderCache;
    return s_instance;
}

QSvgRenderer *SvgRenderCache::rendererFile(const QString &fileName)
{
    SvgRenderCache *cache = instance();
    // The reference fills a new null entry in place; it stays valid because imagesFolder() does
    // not touch m_files.
    QSvgRenderer *&renderer = cache->m_files[fileName];
    if (!renderer)
        renderer = new QSvgRenderer(imagesFolder() + u'/' + fileName);
    return renderer;
}

QSvgRenderer *SvgRenderCache::renderer(const QString &name)
{
    return instance()->m_named.value(name, nullptr);
}

bool SvgRenderCache::loadFile(const QString &)
{
    return true;
}

QString SvgRenderCache::imagesFolder()
{
    SvgRenderCache *cache = instance();
    if (cache->m_folder.isEmpty())
        cache->m_folder = (globals ? QString(globals->getSystemHome()) : QString()) + QStringLiteral("/images");
    return cache->m_folder;
}

void SvgRenderCache::setImagesFolder(const QString &folder)
{
    // An empty folder brings the default back at the next request; renderers already made keep
    // their old contents until forgetFiles().
    instance()->m_folder = folder;
}

void SvgRenderCache::forgetFiles()
{
    SvgRenderCache *cache = instance();
    qDeleteAll(cache->m_files);
    cache->m_files.clear();
}
