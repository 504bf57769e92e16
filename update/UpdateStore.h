#pragma once
// The statements on t_file, the store of published program files. Every
// change re-signs the release manifest in the same transaction, so a reader
// sees a file and the manifest that vouches for it together.
#include "platform/db/Decimal.h"
#include "update/Release.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace db {
class Sqlca;
}

namespace update {

struct StoredFile {
    QString filename;
    db::Decimal ver;
};

// Every row, newest version first, then by name.
std::vector<StoredFile> listFiles(db::Sqlca &sqlca);

// Stores `content` as the row of `name` with version `ver` (inserted or
// replaced) and re-signs; one transaction, committed, that keeps other
// writers of t_file out meanwhile. Every other row must still match the
// current manifest signed with `key`: otherwise nothing changes and
// `refusal` names the row. False with an empty refusal on a database failure
// (status in sqlca), with nothing changed.
bool storeFile(db::Sqlca &sqlca, const QString &name, db::Decimal ver, const QByteArray &content,
               const SigningKey &key, QString *refusal = nullptr);
// Deletes the row of `name` and re-signs, under the same rules.
bool deleteFile(db::Sqlca &sqlca, const QString &name, const SigningKey &key, QString *refusal = nullptr);

// The highest ver above `own`, or nullopt when there is none (sqlcode 100)
// or the query failed (sqlcode -1).
std::optional<db::Decimal> newestAbove(db::Sqlca &sqlca, db::Decimal own);

// The program files (not the manifest) whose ver is above `own`, by name.
std::vector<StoredFile> filesAbove(db::Sqlca &sqlca, db::Decimal own);
// The stored length of one row's content in bytes; 0 when there is none or
// it is NULL.
qint64 storedLength(db::Sqlca &sqlca, const QString &name);
// The content of one row; empty when there is none or it is NULL.
QByteArray fileContent(db::Sqlca &sqlca, const QString &name);

} // namespace update
