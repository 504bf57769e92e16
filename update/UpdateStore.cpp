#include "update/UpdateStore.h"

#include "platform/db/Sqlca.h"

namespace update {

namespace {

QVariant bindVersion(db::Decimal ver) { return QVariant::fromValue(ver); }

std::vector<StoredFile> readFiles(db::Sqlca &sqlca, db::Rows rows)
{
    std::vector<StoredFile> files;
    while (rows.next())
        files.push_back({rows.text(0), sqlca.dialect().readDecimal(rows.value(1)).value_or(db::Decimal())});
    return files;
}

// Writes the manifest of the rows as they stand inside the open transaction.
bool resign(db::Sqlca &sqlca, const SigningKey &key)
{
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT filename, ver, filedata FROM t_file WHERE filename <> ?"),
                               {manifestName()});
    if (sqlca.sqlcode < 0)
        return false;
    std::vector<ReleaseFile> files;
    while (rows.next())
        files.push_back(describe(rows.text(0), sqlca.dialect().readDecimal(rows.value(1)).value_or(db::Decimal()),
                                 rows.value(2).toByteArray()));
    if (files.empty())
        return sqlca.run(QStringLiteral("DELETE FROM t_file WHERE filename = ?"), {manifestName()});
    const Manifest manifest = manifestOf(std::move(files));
    const QByteArray text = signManifest(manifest, key);
    if (!sqlca.run(QStringLiteral("UPDATE t_file SET ver = ?, filedata = ? WHERE filename = ?"),
                   {bindVersion(manifest.version), text, manifestName()}))
        return false;
    return sqlca.sqlcode == 0 ||
           sqlca.run(QStringLiteral("INSERT INTO t_file (ver, filename, filedata) VALUES (?, ?, ?)"),
                     {bindVersion(manifest.version), manifestName(), text});
}

template <class Work> bool inOneTransaction(db::Sqlca &sqlca, Work work)
{
    db::Transaction t(sqlca);
    if (!work())
        return false; // rolled back; the failing statement's status stays
    return t.commit();
}

} // namespace

std::vector<StoredFile> listFiles(db::Sqlca &sqlca)
{
    return readFiles(sqlca, sqlca.exec(QStringLiteral("SELECT filename, ver FROM t_file ORDER BY ver DESC, filename")));
}

bool storeFile(db::Sqlca &sqlca, const QString &name, db::Decimal ver, const QByteArray &content,
               const SigningKey &key)
{
    return inOneTransaction(sqlca, [&] {
        sqlca.scalar(QStringLiteral("SELECT filename FROM t_file WHERE filename = ?"), {name});
        if (sqlca.sqlcode < 0)
            return false;
        const bool ok = sqlca.sqlcode == 100
                            ? sqlca.run(QStringLiteral("INSERT INTO t_file (ver, filename, filedata) VALUES (?, ?, ?)"),
                                        {bindVersion(ver), name, content})
                            : sqlca.run(QStringLiteral("UPDATE t_file SET ver = ?, filedata = ? WHERE filename = ?"),
                                        {bindVersion(ver), content, name});
        return ok && resign(sqlca, key);
    });
}

bool deleteFile(db::Sqlca &sqlca, const QString &name, const SigningKey &key)
{
    return inOneTransaction(sqlca, [&] {
        return sqlca.run(QStringLiteral("DELETE FROM t_file WHERE filename = ?"), {name}) && resign(sqlca, key);
    });
}

std::optional<db::Decimal> newestAbove(db::Sqlca &sqlca, db::Decimal own)
{
    const auto v = sqlca.scalar(QStringLiteral("SELECT ver FROM t_file WHERE ver > ? ORDER BY ver DESC") +
                                    sqlca.dialect().limit(1),
                                {bindVersion(own)});
    if (!v)
        return std::nullopt;
    return sqlca.dialect().readDecimal(*v);
}

std::vector<StoredFile> filesAbove(db::Sqlca &sqlca, db::Decimal own)
{
    return readFiles(sqlca, sqlca.exec(QStringLiteral("SELECT filename, ver FROM t_file WHERE ver > ? AND filename <> ? "
                                                      "ORDER BY filename"),
                                       {bindVersion(own), manifestName()}));
}

QByteArray fileContent(db::Sqlca &sqlca, const QString &name)
{
    return sqlca.scalar(QStringLiteral("SELECT filedata FROM t_file WHERE filename = ?"), {name})
        .value_or(QVariant())
        .toByteArray();
}

} // namespace update
