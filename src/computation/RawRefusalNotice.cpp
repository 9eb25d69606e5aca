#include "RawRefusalNotice.h"

#include <QCoreApplication>

RawRefusalNotice &RawRefusalNotice::instance()
{
    static RawRefusalNotice *notice = [] {
        auto *made = new RawRefusalNotice;
        // Delivered on the GUI thread, where the listeners live.
        if (QCoreApplication::instance())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return *notice;
}
