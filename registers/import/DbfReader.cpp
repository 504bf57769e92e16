// dBase tables: every record that is not marked deleted is one row, its
// fields in the table's order. Texts are decoded by the table's code page
// (its .cpg file or language driver) and otherwise as UTF-8 where they are
// well-formed UTF-8, else as code page 936.
#include "registers/import/TableReaders.h"
#include "registers/import/TextDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <optional>
#include <shapefil.h>

namespace registers::import {

namespace {

std::optional<Charset> declaredCharset(DBFHandle dbf)
{
    const char *page = DBFGetCodePage(dbf);
    if (!page)
        return std::nullopt;
    const QByteArray p = QByteArray(page).trimmed().toUpper();
    if (p == "UTF-8" || p == "UTF8" || p == "65001")
        return Charset::Utf8;
    if (p == "936" || p == "GBK" || p == "CP936" || p == "GB2312" || p == "LDID/77")
        return Charset::Gbk;
    return std::nullopt;
}

struct DbfCloser {
    void operator()(DBFInfo *dbf) const
    {
        if (dbf)
            DBFClose(dbf);
    }
};

} // namespace

ReadOutcome readDbf(const QString &path, const RowSink &sink)
{
    if (!QFileInfo(path).isFile())
        return {ReadStatus::Failed, QStringLiteral("文件不存在")};
    std::unique_ptr<DBFInfo, DbfCloser> dbf(DBFOpen(QFile::encodeName(path).constData(), "rb"));
    if (!dbf)
        return {ReadStatus::Failed, QStringLiteral("不是有效的dBase文件")};
    const int fields = DBFGetFieldCount(dbf.get());
    const int records = DBFGetRecordCount(dbf.get());
    const std::optional<Charset> charset = declaredCharset(dbf.get());
    for (int r = 0; r < records; ++r) {
        if (DBFIsRecordDeleted(dbf.get(), r))
            continue;
        QStringList cells;
        cells.reserve(fields);
        for (int f = 0; f < fields; ++f) {
            if (DBFIsAttributeNULL(dbf.get(), r, f)) {
                cells.append(QString());
                continue;
            }
            const char *raw = DBFReadStringAttribute(dbf.get(), r, f);
            const QByteArrayView bytes(raw ? raw : "");
            cells.append(decode(bytes, charset.value_or(isUtf8(bytes) ? Charset::Utf8 : Charset::Gbk)));
        }
        if (!sink.row(r + 1, cells))
            return {ReadStatus::Stopped, {}};
        if (sink.progress && (r + 1) % 2048 == 0 && !sink.progress(r + 1, records))
            return {ReadStatus::Stopped, {}};
    }
    return {};
}

} // namespace registers::import
