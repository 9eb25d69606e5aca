#pragma once

#include "MString.h"

#include <QList>
#include <QStringList>

class CameraReader;

// One static instance of a subclass per reader class registers that reader with the factory
// when it is constructed (the readers live in shared libraries, so the linker keeps them).
// Extensions carry their dot and are compared upper-cased (".CR2").
class CameraReaderFactoryInstance
{
public:
    CameraReaderFactoryInstance();
    virtual ~CameraReaderFactoryInstance();

    // A new reader for the file, or null when this reader cannot open it.
    virtual CameraReader *factory(const MString &fileName) = 0;
    virtual MString extension() const = 0;
    virtual MString extension1() const { return MString(); }
    // Empty for the generic readers (TIFF, JPEG), which are tried after the maker readers.
    virtual MString maker() const { return MString(); }
    virtual MString fileFilter() const { return MString(); }
    virtual QStringList buddyList() const { return QStringList(); }
    virtual MString qualName() const = 0;
    // extension: upper-cased, with its dot.
    virtual bool handlesExtension(const QString &extension) const;
    virtual bool handlesFile(const MString &path, const MString &name, const MString &extension) const;
};

class CameraReaderFactory
{
public:
    // True when the text from the name's last "." on, upper-cased, is the first or second
    // extension of a registered reader. Touches no file.
    static bool supportedExtension(const MString &fileName);

    // The registered factory that claims the file's extension, maker readers first; null if none.
    static CameraReaderFactoryInstance *factoryForFile(const MString &fileName);

    // Appends the open-dialog filters of the maker readers, then of the generic readers, then
    // one filter of every extension.
    static void buildFileFilterList(QStringList &filters);

    // Registration is done by the instances themselves; these exist for them and for tests.
    static void registerFactory(CameraReaderFactoryInstance *instance);
    static void unregisterFactory(CameraReaderFactoryInstance *instance);
    // Maker readers first, then the generic ones, each in registration order.
    static QList<CameraReaderFactoryInstance *> orderedFactories();
};
