// dBase tables: every record that is not marked deleted is one row, its
// fields in the table's order. Texts are decoded strictly by the table's code
// page (its .cpg file or language driver): UTF-8, or GB18030 for code page
// 936. A table that states none is UTF-8 when all its texts are, else
// GB18030. A text that does not decode refuses the table naming its record
// and field, and so does a table stated as GBK whose texts read as UTF-8.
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
    if (p == "936" || p == "GBK" || p == "CP936" || p == "GB2312" || p == "GB18030" || p == "LDID/77")
        return Charset::Gb18030;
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
    const std::optional<Charset> declared = declaredCharset(dbf.get());
    // How the texts read as UTF-8, over the whole table.
    auto scanTable = [&](Utf8Scan *scan, int *badRecord, int *badField, qsizetype *badByte) {
        for (int r = 0; r < records; ++r) {
            if (DBFIsRecordDeleted(dbf.get(), r))
                continue;
            for (int f = 0; f < fields; ++f) {
                if (DBFIsAttributeNULL(dbf.get(), r, f))
                    continue;
                const char *raw = DBFReadStringAttribute(dbf.get(), r, f);
                if (!raw)
                    return false;
                const Utf8Scan s = scanUtf8(QByteArrayView(raw));
                if (s.errors > 0 && scan->errors == 0) {
                    *badRecord = r + 1;
                    *badField = f + 1;
                    *badByte = s.firstError + 1;
                }
                scan->characters += s.characters;
                scan->errors += s.errors;
            }
        }
        return true;
    };
    Charset charset = declared.value_or(Charset::Utf8);
    if (!declared) {
        Utf8Scan scan;
        int badRecord = 0, badField = 0;
        qsizetype badByte = 0;
        if (!scanTable(&scan, &badRecord, &badField, &badByte))
            return {ReadStatus::Failed, QStringLiteral("文件无法读取")};
        if (isDamagedUtf8(scan))
            return {ReadStatus::Failed, QStringLiteral("文件是UTF-8编码，但已损坏：第%1条记录第%2个字段的第%3个字节不是UTF-8字符")
                                            .arg(badRecord)
                                            .arg(badField)
                                            .arg(badByte)};
        charset = scan.errors > 0 ? Charset::Gb18030 : Charset::Utf8;
    }
    Decoder decoder(charset);
    Utf8Scan asUtf8; // of a table stated as GBK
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
            const QByteArrayView bytes(raw);
            qsizetype bad = 0;
            std::optional<QString> text = decoder.decode(bytes, &bad);
            if (!text)
                return {ReadStatus::Failed,
                        QStringLiteral("第%1条记录第%2个字段的第%3个字节不是%4编码的文字，文件的代码页与内容不符")
                            .arg(r + 1)
                            .arg(f + 1)
                            .arg(bad + 1)
                            .arg(charset == Charset::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("GBK(GB18030)"))};
            if (declared == Charset::Gb18030) {
                const Utf8Scan s = scanUtf8(bytes);
                asUtf8.characters += s.characters;
                asUtf8.errors += s.errors;
            }
            cells.append(std::move(*text));
        }
        if (!sink.row(r + 1, cells))
            return {ReadStatus::Stopped, {}};
        if (sink.progress && (r + 1) % 2048 == 0 && !sink.progress(r + 1, records))
            return {ReadStatus::Stopped, {}};
    }
    // GBK text reads as UTF-8 only by chance, for a character here and there.
    if (asUtf8.characters > asUtf8.errors)
        return {ReadStatus::Failed, QStringLiteral("文件标明为GBK编码，但其中的文字是UTF-8编码，文件的代码页与内容不符")};
    return {};
}

} // namespace registers::import
