/*
 * Reads and changes the rows of t_file, where the signed manifest is itself a row beside the files
 * it lists. storeFile and deleteFile both run through inOneTransaction, which locks the table,
 * makes the change, has resign check the other rows and write a new manifest, and commits only if
 * all of that succeeded. A false result thus means rollback, with either a refusal text or a
 * database status to explain it. The remaining functions only read and take no lock of their own.
 */
#include "update/UpdateStore.h"

#include "platform/db/Sqlca.h"
#include "platform/db/Transaction.h"

#include <algorithm>

namespace update {

namespace {

QVariant bindVersion(db::Decimal ver) { return QVariant::fromValue(ver); }

// Expects the name in column 0 and the version in column 1, and keeps the order of the statement.
// A version that cannot be read becomes a default Decimal.
std::vector<StoredFile> readFiles(db::Sqlca &sqlca, db::Rows rows)
{
    std::vector<StoredFile> files;
    while (rows.next())
        files.push_back({rows.text(0), sqlca.values().readDecimal(rows.value(1)).value_or(db::Decimal())});
    return files;
}

bool refuse(QString *refusal, const QString &text)
{
    if (refusal)
        *refusal = text;
    return false;
}

// Writes the manifest of the rows as they stand inside the open transaction,
// `fresh` being the row the operator has just stored or deleted. Every other
// row must still be the one the current manifest vouches for under the
// operator's key: a row changed behind the tool's back is refused by name
// (and nothing is signed), never legitimised by a later upload.
bool resign(db::Sqlca &sqlca, const SigningKey &key, const QString &fresh, QString *refusal)
{
    const std::optional<QVariant> current =
        sqlca.scalar(QStringLiteral("SELECT filedata FROM t_file WHERE filename = ?"), {manifestName()});
    // Only a negative status is a failure. A missing manifest row is normal here, as on the first
    // upload.
    if (sqlca.sqlcode < 0)
        return false;
    db::Rows rows = sqlca.exec(QStringLiteral("SELECT filename, ver, filedata FROM t_file WHERE filename <> ? "
                                              "ORDER BY filename"),
                               {manifestName()});
    if (sqlca.sqlcode < 0)
        return false;
    std::vector<ReleaseFile> files;
    while (rows.next())
        files.push_back(describe(rows.text(0), sqlca.values().readDecimal(rows.value(1)).value_or(db::Decimal()),
                                 rows.value(2).toByteArray()));
    // Tested again after the loop, because a failed fetch also ends it; a list cut short would
    // otherwise be signed as complete.
    if (sqlca.sqlcode < 0)
        return false;
    // With no row but the fresh one there is nothing to vouch for, so the old manifest is not even
    // verified. That is how a new key can take over after all files have been deleted.
    const bool othersStored = std::any_of(files.begin(), files.end(), [&](const ReleaseFile &f) { return f.name != fresh; });
    std::optional<Manifest> vouched;
    if (othersStored && current && !current->isNull()) {
        QString why;
        vouched = verifyManifest(current->toByteArray(), key.publicKey, &why);
        if (!vouched)
            return refuse(refusal, QStringLiteral("文件“%1”未通过验证（%2），没有重新签名。"
                                                  "请用原来的发布密钥上传，或删除全部文件后重新上传！")
                                       .arg(manifestName(), why));
    }
    QStringList unvouched;
    for (const ReleaseFile &f : files) {
        if (f.name == fresh)
            continue;
        // Without a verified manifest every other row counts as unvouched. The row's size, hash
        // and mode were just computed from its stored content by describe, so a change to the
        // bytes shows even if the version was left alone.
        const ReleaseFile *signedFile = vouched ? vouched->find(f.name) : nullptr;
        if (!signedFile || signedFile->ver != f.ver || signedFile->size != f.size || signedFile->sha256 != f.sha256
            || signedFile->mode != f.mode)
            unvouched << QStringLiteral("“%1”").arg(f.name);
    }
    if (!unvouched.isEmpty())
        return refuse(refusal, QStringLiteral("文件%1与已签名的发布清单不符，可能被改动过，没有重新签名。"
                                              "请重新上传或删除这些文件后再试！")
                                   .arg(unvouched.join(QStringLiteral("、"))));
    // Reached when the last file has been deleted: the manifest goes with it, rather than staying
    // behind with an empty list.
    if (files.empty())
        return sqlca.run(QStringLiteral("DELETE FROM t_file WHERE filename = ?"), {manifestName()});
    const Manifest manifest = manifestOf(std::move(files));
    const QByteArray text = signManifest(manifest, key);
    if (!sqlca.run(QStringLiteral("UPDATE t_file SET ver = ?, filedata = ? WHERE filename = ?"),
                   {bindVersion(manifest.version), text, manifestName()}))
        return false;
    // An UPDATE that matches no row still counts as run but leaves a status other than 0; the
    // manifest is then inserted for the first time.
    return sqlca.sqlcode == 0 ||
           sqlca.run(QStringLiteral("INSERT INTO t_file (ver, filename, filedata) VALUES (?, ?, ?)"),
                     {bindVersion(manifest.version), manifestName(), text});
}

// Runs `work` in one transaction that keeps every other writer of t_file
// out (for a bounded time) until it ends, so that the rows checked before
// re-signing are the rows signed.
template <class Work> bool inOneTransaction(db::Sqlca &sqlca, QString *refusal, Work work)
{
    // Cleared at the start so that false with an empty text can only mean a database failure, even
    // if the caller reuses the string.
    if (refusal)
        refusal->clear();
    // One bound for the whole unit: the table lock's wait takes what is left
    // of it.
    db::Transaction t(sqlca);
    if (!t.ok())
        return false;
    const QString lock = sqlca.sql().lockTables({QStringLiteral("t_file")});
    // An empty lock text means there is no statement to run, and the work goes ahead within the
    // transaction alone.
    if (!lock.isEmpty() && !sqlca.run(lock))
        return false;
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
               const SigningKey &key, QString *refusal)
{
    // The narrower tests come first for the sake of their messages. acceptableName repeats them
    // and adds the rest, so its general message is left for separators, colons and line ends. All
    // this happens before the transaction opens.
    if (reservedName(name))
        return refuse(refusal, QStringLiteral("文件名“%1”是更新程序自己使用的名称，不能用作升级文件的名称，无法上传！").arg(name));
    if (hasOuterBlanks(name))
        return refuse(refusal, QStringLiteral("文件名“%1”的开头或结尾有空格：客户端无法按这个名称安装它，请去掉空格(给文件改名)后再上传！")
                                   .arg(name));
    if (const QString folder = clientFolderOf(name); !folder.isEmpty())
        return refuse(refusal, QStringLiteral("文件名“%1”与客户端程序文件夹中的文件夹“%2”同名：客户端无法安装它，请给文件改名后再上传！")
                                   .arg(name, folder));
    if (!acceptableName(name))
        return refuse(refusal, QStringLiteral("文件名“%1”不能用作升级文件的名称：只能是一个文件名，不能含有“/”、“\\”、“:”或换行符，无法上传！")
                                   .arg(name));
    return inOneTransaction(sqlca, refusal, [&] {
        sqlca.scalar(QStringLiteral("SELECT filename FROM t_file WHERE filename = ?"), {name});
        if (sqlca.sqlcode < 0)
            return false;
        // Status 100 means that no row has this name, so it is inserted; otherwise the existing
        // row is replaced.
        const bool ok = sqlca.sqlcode == 100
                            ? sqlca.run(QStringLiteral("INSERT INTO t_file (ver, filename, filedata) VALUES (?, ?, ?)"),
                                        {bindVersion(ver), name, content})
                            : sqlca.run(QStringLiteral("UPDATE t_file SET ver = ?, filedata = ? WHERE filename = ?"),
                                        {bindVersion(ver), content, name});
        // resign must follow the write, as it reads the table back and signs what it finds there.
        // If it refuses, the write is rolled back too.
        return ok && resign(sqlca, key, name, refusal);
    });
}

bool deleteFile(db::Sqlca &sqlca, const QString &name, const SigningKey &key, QString *refusal)
{
    // The deleted row is no longer among those resign compares, so a row that fails the comparison
    // can itself be removed this way. The rows left behind must still match the manifest.
    return inOneTransaction(sqlca, refusal, [&] {
        return sqlca.run(QStringLiteral("DELETE FROM t_file WHERE filename = ?"), {name})
            && resign(sqlca, key, name, refusal);
    });
}

std::optional<db::Decimal> newestAbove(db::Sqlca &sqlca, db::Decimal own)
{
    // The manifest's row is not excluded here: resign gives it the highest version among the
    // files, so it does not raise the result.
    const auto v = sqlca.scalar(QStringLiteral("SELECT ver FROM t_file WHERE ver > ? ORDER BY ver DESC") +
                                    sqlca.sql().limit(1),
                                {bindVersion(own)});
    if (!v)
        return std::nullopt;
    return sqlca.values().readDecimal(*v);
}

std::vector<StoredFile> filesAbove(db::Sqlca &sqlca, db::Decimal own)
{
    return readFiles(sqlca, sqlca.exec(QStringLiteral("SELECT filename, ver FROM t_file WHERE ver > ? AND filename <> ? "
                                                      "ORDER BY filename"),
                                       {bindVersion(own), manifestName()}));
}

qint64 storedLength(db::Sqlca &sqlca, const QString &name)
{
    // The database computes the length, so the content itself is not fetched. An absent value
    // turns into an empty QVariant and then into 0.
    return sqlca.scalar(QStringLiteral("SELECT length(filedata) FROM t_file WHERE filename = ?"), {name})
        .value_or(QVariant())
        .toLongLong();
}

QByteArray fileContent(db::Sqlca &sqlca, const QString &name)
{
    // A failed query also ends up as an empty array; only the status in sqlca tells it from an
    // empty file.
    return sqlca.scalar(QStringLiteral("SELECT filedata FROM t_file WHERE filename = ?"), {name})
        .value_or(QVariant())
        .toByteArray();
}

} // namespace update
