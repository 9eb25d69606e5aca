#pragma once

#include <QHash>
#include <QString>

class QSvgRenderer;

// The renderers of the small vector images that thumbnail items draw (rating stars, colour
// labels, markers), from the "images" folder of the program's support files. Each file is parsed
// once per process and its renderer kept until the process ends, so a grid of thumbnails never
// parses a file twice. A missing file gives a renderer that draws nothing, kept like any other.
// Used on the GUI thread only: no lock.
class SvgRenderCache
{
public:
    static SvgRenderCache *instance();

    // The renderer of the file in the images folder, made on first request; never null. Names
    // are compared as given, case-sensitively.
    static QSvgRenderer *rendererFile(const QString &fileName);
    // A renderer registered under a name, or null. Nothing registers one yet.
    static QSvgRenderer *renderer(const QString &name);
    // Loads nothing: the files are read on demand.
    static bool loadFile(const QString &name);

    // Where the files are read from: the support files' "images" folder unless a test put another
    // here before the first request.
    static QString imagesFolder();
    static void setImagesFolder(const QString &folder);
    // Forgets the renderers of files, so that a test with images of its own reads them from the
    // folder it set. Nothing may hold a renderer of a file then.
    static void forgetFiles();

private:
    SvgRenderCache() = default;

    QHash<QString, QSvgRenderer *> m_named;
    QHash<QString, QSvgRenderer *> m_files;
    QString m_folder;
};
