#include "SortFields.h"

SortFields *SortFields::instance()
{
    static SortFields s_instance;
    return &s_instance;
}

SortFields::SortFields()
{
    rebuildList();
}

void SortFields::rebuildList()
{
    m_list.clear();
    m_list.append(SortField(tr("Name"), SortField::VersionColumn, QStringLiteral("V.name")));
    m_list.append(SortField(tr("Date"), SortField::VersionColumn, QStringLiteral("V.sortdate")));
    m_list.append(SortField(tr("Rating"), SortField::VersionColumn, QStringLiteral("V.rating")));
    m_list.append(SortField(tr("Label"), SortField::VersionColumn, QStringLiteral("V.label")));
    m_list.append(SortField(tr("Flag"), SortField::VersionColumn, QStringLiteral("V.tag")));
    m_list.append(SortField(tr("Custom"), SortField::ContainerColumn, QStringLiteral("C.userOrder")));
    m_list.append(SortField(tr("Focal Length"), SortField::ExifField, QStringLiteral("Focal Length")));
    m_list.append(SortField(tr("Shutter Speed"), SortField::ExifField, QStringLiteral("Shutter Speed")));
    m_list.append(SortField(tr("F-Number"), SortField::ExifField, QStringLiteral("F-Number")));
    m_list.append(SortField(tr("ISO"), SortField::ExifField, QStringLiteral("ISO")));
    m_list.append(SortField(tr("Flash"), SortField::ExifField, QStringLiteral("Flash")));
    m_list.append(SortField(tr("Metering Mode"), SortField::ExifField, QStringLiteral("Metering Mode")));
    // The metadata tree spells this field without the blank the label has.
    m_list.append(SortField(tr("White Balance Mode"), SortField::ExifField, QStringLiteral("Whitebalance Mode")));
}

void SortFields::metadataUpdated()
{
    rebuildList();
    emit listChanged();
}
