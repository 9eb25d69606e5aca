/*
 * Keeps a process-wide list of reader factories and picks one by a file name's extension.
 * Instances add and remove themselves in their base constructor and destructor, while lookups and
 * the dialog filters work on an ordered copy of the list. The list holds plain pointers and owns
 * none of them, so an instance has to outlive any use of a pointer handed out.
 */
#include "CameraReaderFactory.h"

#include <mutex>

namespace {
// Function-local so that instances registered during static initialisation of any translation
// unit find the list constructed.
QList<CameraReaderFactoryInstance *> &registry()
{
    static QList<CameraReaderFactoryInstance *> list;
    return list;
}
std::mutex &registryLock()
{
    static std::mutex lock;
    return lock;
}

QString upperExtension(const MString &fileName)
{
    const QString name = fileName;
    // "a.b.cr2" gives ".CR2"; a name without a dot gives an empty string, which factoryForFile
    // answers with null.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toUpper();
}
} // namespace

CameraReaderFactoryInstance::CameraReaderFactoryInstance()
{
    // The derived part is not constructed yet, so registering may store the pointer but must not
    // call its virtual methods, several of which are pure.
    CameraReaderFactory::registerFactory(this);
}

CameraReaderFactoryInstance::~CameraReaderFactoryInstance()
{
    CameraReaderFactory::unregisterFactory(this);
}

bool CameraReaderFactoryInstance::handlesExtension(const QString &ext) const
{
    const QString e0 = QString(extension()).toUpper();
    const QString e1 = QString(extension1()).toUpper();
    // The empty checks keep a reader without a second extension from matching an empty ext.
    return (!e0.isEmpty() && ext == e0) || (!e1.isEmpty() && ext == e1);
}

bool CameraReaderFactoryInstance::handlesFile(const MString &, const MString &, const MString &extension) const
{
    return handlesExtension(QString(extension).toUpper());
}

void CameraReaderFactory::registerFactory(CameraReaderFactoryInstance *instance)
{
    std::lock_guard guard(registryLock());
    if (!registry().contains(instance))
        registry().append(instance);
}

void CameraReaderFactory::unregisterFactory(CameraReaderFactoryInstance *instance)
{
    std::lock_guard guard(registryLock());
    registry().removeAll(instance);
}

QList<CameraReaderFactoryInstance *> CameraReaderFactory::orderedFactories()
{
    // maker() is called with this non-recursive lock held, so an override must not call back into
    // the registry. Callers get a copy and walk it unlocked.
    std::lock_guard guard(registryLock());
    QList<CameraReaderFactoryInstance *> makers, generic;
    for (CameraReaderFactoryInstance *f : registry())
        (f->maker().isEmpty() ? generic : makers).append(f);
    return makers + generic;
}

CameraReaderFactoryInstance *CameraReaderFactory::factoryForFile(const MString &fileName)
{
    const QString ext = upperExtension(fileName);
    if (ext.isEmpty())
        return nullptr;
    // The first match wins, so a maker reader takes an extension that a generic reader also
    // claims.
    for (CameraReaderFactoryInstance *f : orderedFactories())
        if (f->handlesExtension(ext))
            return f;
    return nullptr;
}

bool CameraReaderFactory::supportedExtension(const MString &fileName)
{
    return factoryForFile(fileName) != nullptr;
}

void CameraReaderFactory::buildFileFilterList(QStringList &filters)
{
    QStringList patterns;
    const QList<CameraReaderFactoryInstance *> all = orderedFactories();
    for (CameraReaderFactoryInstance *f : all) {
        const QString filter = f->fileFilter();
        if (!filter.isEmpty())
            filters.append(filter);
        for (const QString &e : {QString(f->extension()), QString(f->extension1())}) {
            if (e.isEmpty() || e.compare(QLatin1String(".NONE"), Qt::CaseInsensitive) == 0 ||
                e.compare(QLatin1String("NONE"), Qt::CaseInsensitive) == 0)
                continue;
            const QString upper = QLatin1Char('*') + e.toUpper();
            const QString lower = QLatin1Char('*') + e.toLower();
            // Both spellings are added together, so testing the upper one is enough: ".CR2" from
            // two readers yields "*.CR2 *.cr2" once.
            if (!patterns.contains(upper))
                patterns << upper << lower;
        }
    }
    filters.append(QStringLiteral("All supported image types ( ") + patterns.join(QLatin1Char(' ')) +
                   QStringLiteral(")"));
}
