#include "ImportKeywordsCommand.h"

#include "CatalogTables.h"
#include "MetaDataAsset.h"
#include "MetaDataTable.h"
#include "MetaTableItem.h"
#include "Prompter.h"

#include <QDebug>
#include <QTextStream>

ImportKeywordsCommand::ImportKeywordsCommand(QTextStream &stream, const DbID &parent, MetaNodeStore *nodes)
{
    setText(QObject::tr("Import Keywords"));
    const QString base = startPath(parent);
    // Without a start path every line would land at the top of the tree, outside the keywords.
    if (base.isEmpty())
        return;
    MetaDataNodes ownNodes;
    MetaNodeStore &store = nodes ? *nodes : static_cast<MetaNodeStore &>(ownNodes);
    MetaDataTable &table = *CatalogTables::instance().metaDataTable();
    m_record.SetDatabase(parent.database());
    qsizetype tooDeep = 0;
    const QStringList paths = MetaDataTable::keywordImportPaths(stream, base, &tooDeep);
    if (tooDeep > 0) {
        const qsizetype allowed = MetaDataTable::kMaxPathLevels - base.count(QLatin1Char(';')) - 1;
        Prompter::current()->tellWarning(
            QObject::tr("Import Keywords"),
            QObject::tr("The keyword list nests a keyword %1 levels deep; keywords can be nested at most %2 levels "
                        "deep here. Nothing was imported.")
                .arg(QString::number(tooDeep), QString::number(allowed)));
        return;
    }
    for (const QString &path : paths) {
        MetaTableItem item;
        item.setType(MString(QStringLiteral("STRING")));
        item.setPath(MString(path));
        // A path the tree cannot take is left out; the remaining lines still go in.
        if (!table.addPath(item, parent.database(), store, &m_record.m_pathsAdded))
            qDebug().noquote() << "importKeywords() - could not add" << path;
        ++m_imported;
    }
}

QString ImportKeywordsCommand::startPath(const DbID &parent)
{
    MetaDataTable &table = *CatalogTables::instance().metaDataTable();
    MetaTableItem item;
    if (parent.isNull()) {
        if (!table.getMetaRoot(item, parent.database()) || item.getPath().isEmpty()) {
            qDebug().noquote() << "importKeywords() - no metadata root in catalog" << parent.database()
                               << "; nothing imported";
            return QString();
        }
        return item.getPath().qstring() + QStringLiteral(";Keywords");
    }
    item.setID(parent);
    if (!table.getItem(item, parent.database()) || item.getPath().isEmpty()) {
        qDebug().noquote() << QStringLiteral("importKeywords() - couldn't get parent keyword with ID: %1:%2")
                                  .arg(parent.database())
                                  .arg(parent.id());
        return QString();
    }
    return item.getPath().qstring();
}
