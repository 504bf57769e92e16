// dBase tables: every record that is not marked deleted is one row, its
// fields in the table's order. Texts are decoded by the table's code page
// (its .cpg file or language driver) and otherwise as UTF-8 where they are
// well-formed UTF-8, else as code page 936.
#include "registers/import/TableReaders.h"
#include "registers/import/TextDecoding.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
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

// The table's size as its header states it, checked against the file before
// anything is read: a file shorter than its records is refused whole.
QString checkSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray h = file.read(12);
    if (h.size() < 12)
        return QStringLiteral("不是有效的dBase文件");
    const quint32 records = qFromLittleEndian<quint32>(h.constData() + 4);
    const quint16 headerLength = qFromLittleEndian<quint16>(h.constData() + 8);
    const quint16 recordLength = qFromLittleEndian<quint16>(h.constData() + 10);
    if (headerLength < 33 || recordLength < 1)
        return QStringLiteral("不是有效的dBase文件");
    const qint64 needed = qint64(headerLength) + qint64(records) * recordLength;
    if (file.size() < needed) {
        const qint64 held = std::max<qint64>(0, (file.size() - headerLength) / recordLength);
        return QStringLiteral("文件不完整：文件头记载%1条记录，文件只容纳%2条").arg(records).arg(held);
    }
    return {};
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
    if (const QString error = checkSize(path); !error.isEmpty())
        return {ReadStatus::Failed, error};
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
            if (!raw)
                return {ReadStatus::Failed, QStringLiteral("第%1条记录无法读取").arg(r + 1)};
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
