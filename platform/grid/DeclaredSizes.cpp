#include "platform/grid/DeclaredSizes.h"

#include "platform/db/Sqlca.h"

#include <QRegularExpression>

namespace dw {

namespace {

// A declared type of the SQLite schema: VARCHAR(n), DECIMAL_INT(p,k),
// INTEGER (the same logical type as PostgreSQL's integer).
DeclaredSize fromSqliteType(const QString &type)
{
    static const QRegularExpression sized(QStringLiteral("^\\s*(\\w+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?"));
    DeclaredSize s;
    const auto m = sized.match(type);
    if (!m.hasMatch())
        return s;
    const QString name = m.captured(1).toUpper();
    if (name == QLatin1String("VARCHAR") || name == QLatin1String("CHAR"))
        s.length = m.captured(2).toInt();
    else if (name == QLatin1String("DECIMAL_INT") || name == QLatin1String("NUMERIC") || name == QLatin1String("DECIMAL")) {
        s.precision = m.captured(2).toInt();
        s.scale = m.captured(3).toInt();
    } else if (name == QLatin1String("INTEGER") || name == QLatin1String("INT"))
        s.int32 = true;
    return s;
}

} // namespace

QHash<QString, DeclaredSize> declaredSizes(db::Sqlca &sqlca, const QString &table)
{
    QHash<QString, DeclaredSize> out;
    const bool sqlite = sqlca.dialect().isSqlite();
    db::Rows rows = sqlite
                        ? sqlca.exec(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table})
                        : sqlca.exec(QStringLiteral("SELECT column_name, data_type, character_maximum_length, "
                                                    "numeric_precision, numeric_scale FROM information_schema.columns "
                                                    "WHERE table_schema = current_schema() AND table_name = ?"),
                                     {table.toLower()});
    if (sqlca.sqlcode < 0)
        return {};
    while (rows.next()) {
        DeclaredSize s;
        if (sqlite) {
            s = fromSqliteType(rows.text(1));
        } else {
            const QString type = rows.text(1);
            if (type == QLatin1String("character varying") || type == QLatin1String("character"))
                s.length = rows.isNull(2) ? 0 : rows.value(2).toInt();
            else if (type == QLatin1String("numeric")) {
                s.precision = rows.isNull(3) ? 0 : rows.value(3).toInt();
                s.scale = rows.isNull(4) ? 0 : rows.value(4).toInt();
            } else if (type == QLatin1String("integer"))
                s.int32 = true;
        }
        out.insert(rows.text(0).toLower(), s);
    }
    return out;
}

} // namespace dw
