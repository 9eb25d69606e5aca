#include "KodakReader.h"

#include "CameraReaderFactory.h"
#include "MError.h"

#include <QCoreApplication>

namespace {

class KodakFactory : public CameraReaderFactoryInstance
{
public:
    CameraReader *factory(const MString &fileName) override
    {
        try {
            return new KodakReader(fileName);
        } catch (const MError &error) {
            error.printMessage();
            return nullptr;
        }
    }
    MString extension() const override { return MString(".DCR"); }
    MString extension1() const override { return MString("NONE"); }
    MString maker() const override { return MString("Kodak"); }
    MString fileFilter() const override
    {
        return MString(QCoreApplication::translate("KodakReader", "Kodak Raw files ( *.dcr *.DCR )"));
    }
    QStringList buddyList() const override { return QStringList{QStringLiteral(".wav")}; }
    MString qualName() const override { return MString("KodakReader"); }
    bool handlesExtension(const QString &extension) const override { return KodakReader::handlesExtension(extension); }
    bool handlesFile(const MString &, const MString &, const MString &) const override { return true; }
};

KodakFactory s_kodakFactory;

} // namespace

KodakReader::KodakReader(const MString &fileName) : CameraReader(fileName)
{
    m_qualName = MString("KodakReader");
}

KodakReader::~KodakReader() = default;

bool KodakReader::handlesExtension(const QString &extension)
{
    return extension == QLatin1String(".DCR");
}

bool KodakReader::isRAW() const
{
    return true;
}

MString KodakReader::fileType() const
{
    return MString("DCR");
}

ExifList *KodakReader::readExif()
{
    return readTiffStructureExif();
}

bool KodakReader::decompressRawData(TBufferedPointer<unsigned short> &, TBufferedPointer<unsigned char> &, int *,
                                    TmTask *)
{
    MError(QStringLiteral("Unsupported raw format"), MError::eUnsupported, QStringLiteral(__FILE__), __LINE__)
        .printMessage();
    return false;
}
