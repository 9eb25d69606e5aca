#pragma once

#include "CameraReaderFactory.h"

namespace lumoratest {

// A reader registration for tests: claims its extensions, opens nothing. Registered for the
// object's lifetime.
class FakeReaderFactory : public CameraReaderFactoryInstance
{
public:
    FakeReaderFactory(const QString &ext, const QString &ext1 = QString(), const QString &maker = QString())
        : m_ext(ext), m_ext1(ext1), m_maker(maker)
    {
    }
    CameraReader *factory(const MString &) override { return nullptr; }
    MString extension() const override { return m_ext; }
    MString extension1() const override { return m_ext1; }
    MString maker() const override { return m_maker; }
    MString qualName() const override { return MString("FakeReader"); }

private:
    QString m_ext, m_ext1, m_maker;
};

} // namespace lumoratest
