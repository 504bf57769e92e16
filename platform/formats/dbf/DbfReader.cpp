// dBase tables: every record that is not marked deleted is one row, its
// fields in the table's order. Texts are decoded strictly by the code page
// the table declares (its .cpg file or language driver): UTF-8, GB18030 for
// code page 936, any other (Big5 of 950, Shift-JIS of 932, a Windows code
// page) through iconv; a code page iconv does not know refuses the table
// naming it. A table that declares none is UTF-8 when all its texts are,
// else GB18030. A text that does not decode refuses the table naming its
// record, field and the code page, and so does a table stated as GBK whose
// texts read as UTF-8.
//
// A character field is its text as written, leading blanks included; the
// blanks that pad it to the field's width are not part of it. A memo field
// (type M) holds the number of its text's block in the memo file beside the
// table (.dbt of dBase III and IV, .fpt of FoxPro); the text is read from
// there. A table with a memo field but no memo file, a block outside the
// file, and fields that hold pictures or objects (types G, P) are refused
// naming the field.
#include "platform/formats/TableReaders.h"
#include "platform/formats/text/TextDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <memory>
#include <optional>
#include <shapefil.h>
#include <utility>

namespace formats {

namespace {

// The code page a table declares: in its .cpg file (a number or a name) or
// as the language driver of its header (LDID/n).
struct CodePage {
    Charset charset = Charset::Utf8;
    QByteArray iconvName; // Other: the set's iconv name
    QString label;        // as the table declares it, for messages
};

// The Windows code page of a dBase language driver; 0 for one not known.
int ldidCodePage(int ldid)
{
    static const std::pair<int, int> drivers[] = {
        {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x08, 865},  {0x09, 437},  {0x0A, 850},  {0x0B, 437},
        {0x0D, 437},  {0x0E, 850},  {0x0F, 437},  {0x10, 850},  {0x11, 437},  {0x12, 850},  {0x13, 932},
        {0x14, 850},  {0x15, 437},  {0x16, 850},  {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},
        {0x1B, 437},  {0x1C, 863},  {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},  {0x24, 860},
        {0x25, 850},  {0x26, 866},  {0x37, 850},  {0x40, 852},  {0x4D, 936},  {0x4E, 949},  {0x4F, 950},
        {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252}, {0x64, 852},  {0x65, 866},  {0x66, 865},
        {0x67, 861},  {0x6A, 737},  {0x6B, 857},  {0x6C, 863},  {0x78, 950},  {0x79, 949},  {0x7A, 936},
        {0x7B, 932},  {0x7C, 874},  {0x7D, 1255}, {0x7E, 1256}, {0x86, 737},  {0x87, 852},  {0x88, 857},
        {0xC8, 1250}, {0xC9, 1251}, {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
    };
    for (const auto &[id, page] : drivers)
        if (id == ldid)
            return page;
    return 0;
}

// The declared code page; nullopt when the table declares none. A code
// page that iconv does not know comes back as Other with its name, and the
// caller refuses it naming it.
std::optional<CodePage> declaredCodePage(DBFHandle dbf)
{
    const char *page = DBFGetCodePage(dbf);
    if (!page)
        return std::nullopt;
    const QByteArray written = QByteArray(page).trimmed();
    if (written.isEmpty())
        return std::nullopt;
    CodePage out;
    out.label = QString::fromLatin1(written);
    QByteArray p = written.toUpper();
    if (p.startsWith("LDID/")) {
        bool ok = false;
        const int ldid = p.mid(5).toInt(&ok);
        if (!ok || ldid == 0)
            return std::nullopt;
        const int cp = ldidCodePage(ldid);
        if (cp == 0) {
            out.charset = Charset::Other;
            out.label = QStringLiteral("语言驱动%1").arg(ldid);
            return out;
        }
        p = QByteArray::number(cp);
        out.label = QStringLiteral("%1（语言驱动%2）").arg(cp).arg(ldid);
    }
    if (p == "UTF-8" || p == "UTF8" || p == "65001")
        return out;
    if (p == "936" || p == "GBK" || p == "CP936" || p == "GB2312" || p == "GB18030" || p == "54936") {
        out.charset = Charset::Gb18030;
        return out;
    }
    out.charset = Charset::Other;
    bool number = false;
    const int cp = p.toInt(&number);
    if (number)
        out.iconvName = cp == 950 ? QByteArray("CP950") : "CP" + QByteArray::number(cp);
    else
        out.iconvName = p == "BIG5" ? QByteArray("CP950") : p;
    return out;
}

QString charsetName(const CodePage &page)
{
    switch (page.charset) {
    case Charset::Utf8:
        return QStringLiteral("UTF-8");
    case Charset::Gb18030:
        return QStringLiteral("GBK(GB18030)");
    case Charset::Other:
        break;
    }
    return QString::fromLatin1(page.iconvName);
}

// The table's size as its header states it, checked against the file before
// anything is read: a file shorter than its records is refused whole.
// `version` gets the header's first byte, `recordBytes` the length of a record.
QString checkSize(const QString &path, quint8 *version, int *recordBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QByteArray h = file.read(12);
    if (h.size() < 12)
        return QStringLiteral("不是有效的dBase文件");
    *version = quint8(h[0]);
    const quint32 records = qFromLittleEndian<quint32>(h.constData() + 4);
    const quint16 headerLength = qFromLittleEndian<quint16>(h.constData() + 8);
    const quint16 recordLength = qFromLittleEndian<quint16>(h.constData() + 10);
    *recordBytes = recordLength;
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

// A memo longer than this is no staff data: the table is refused.
constexpr qint64 MaxMemo = qint64(64) << 10;

// The memo file beside a table: .dbt (dBase III: blocks of 512 bytes, a text
// ends at the byte 0x1A; dBase IV: each block starts with FF FF 08 00 and the
// length) or .fpt (FoxPro: block size in the header, each block starts with
// its kind and length, big-endian).
class MemoFile {
public:
    // Opens the memo file of the table at `dbfPath`; false when there is none.
    bool open(const QString &dbfPath, quint8 version)
    {
        const QFileInfo info(dbfPath);
        const QString base = info.dir().filePath(info.completeBaseName());
        const bool fox = version == 0xF5 || version == 0xFB || version == 0x30 || version == 0x31 || version == 0x32;
        const QStringList dbt{QStringLiteral(".dbt"), QStringLiteral(".DBT")};
        const QStringList fpt{QStringLiteral(".fpt"), QStringLiteral(".FPT")};
        for (const QString &ending : fox ? fpt + dbt : dbt + fpt) {
            if (!QFileInfo(base + ending).isFile())
                continue;
            m_file.setFileName(base + ending);
            if (!m_file.open(QIODevice::ReadOnly))
                return false;
            m_fox = ending.compare(QLatin1String(".fpt"), Qt::CaseInsensitive) == 0;
            const QByteArray head = m_file.read(32);
            if (m_fox) {
                m_blockSize = head.size() >= 8 ? qFromBigEndian<quint16>(head.constData() + 6) : 0;
                m_firstBlock = m_blockSize > 0 ? (512 + m_blockSize - 1) / m_blockSize : 0;
            } else {
                const quint16 stated = head.size() >= 22 ? qFromLittleEndian<quint16>(head.constData() + 20) : 0;
                m_blockSize = version != 0x83 && stated >= 32 ? stated : 512;
                m_firstBlock = 1;
            }
            return true;
        }
        return false;
    }
    QString fileName() const { return QFileInfo(m_file.fileName()).fileName(); }

    // The bytes of the memo in block `block`; nullopt with the reason
    // (without its place) when it cannot be read.
    std::optional<QByteArray> text(quint32 block, QString *why)
    {
        const qint64 at = qint64(block) * m_blockSize;
        if (m_blockSize == 0 || block < m_firstBlock || at >= m_file.size() || !m_file.seek(at)) {
            *why = QStringLiteral("在备注文件%1的第%2块，文件中没有这一块").arg(fileName()).arg(block);
            return std::nullopt;
        }
        const QByteArray head = m_file.read(8);
        if (m_fox || head.startsWith(QByteArrayView("\xFF\xFF\x08\x00", 4))) {
            if (head.size() < 8) {
                *why = QStringLiteral("在备注文件%1的第%2块，这一块不完整").arg(fileName()).arg(block);
                return std::nullopt;
            }
            if (m_fox && qFromBigEndian<quint32>(head.constData()) != 1) {
                *why = QStringLiteral("不是文字（是图片或对象）");
                return std::nullopt;
            }
            // FoxPro: the length of the text; dBase IV: of the block's header and text.
            const qint64 length = m_fox ? qint64(qFromBigEndian<quint32>(head.constData() + 4))
                                        : qint64(qFromLittleEndian<quint32>(head.constData() + 4)) - 8;
            if (length > MaxMemo)
                return tooLong(why);
            if (length < 0 || at + 8 + length > m_file.size()) {
                *why = QStringLiteral("在备注文件%1的第%2块，但备注超出了文件").arg(fileName()).arg(block);
                return std::nullopt;
            }
            return m_file.read(length);
        }
        // dBase III: up to the first 0x1A (or the end of the file), read a
        // block at a time.
        m_file.seek(at);
        QByteArray bytes;
        for (;;) {
            const QByteArray more = m_file.read(m_blockSize);
            const qsizetype end = more.indexOf('\x1A');
            bytes += end < 0 ? more : more.left(end);
            if (bytes.size() > MaxMemo)
                return tooLong(why);
            if (end >= 0 || more.size() < qsizetype(m_blockSize))
                return bytes;
        }
    }

private:
    static std::optional<QByteArray> tooLong(QString *why)
    {
        *why = QStringLiteral("超过%1KB，不是可导入的备注").arg(MaxMemo >> 10);
        return std::nullopt;
    }
    QFile m_file;
    bool m_fox = false;
    quint32 m_blockSize = 512;
    quint32 m_firstBlock = 1;
};

struct FieldInfo {
    char type = 'C';
    int offset = 0; // in the record, after its deletion flag
    int width = 0;
    QString name;
};

// A table opened for reading: its fields, the memo file beside it and the
// decoder of its texts.
class DbfTable {
public:
    // Opens the table and takes its code page; an error when it cannot be read.
    ReadOutcome open(const QString &path)
    {
        if (!QFileInfo(path).isFile())
            return {ReadStatus::Failed, QStringLiteral("文件不存在")};
        quint8 version = 0;
        int recordBytes = 0;
        if (const QString error = checkSize(path, &version, &recordBytes); !error.isEmpty())
            return {ReadStatus::Failed, error};
        m_dbf.reset(DBFOpen(QFile::encodeName(path).constData(), "rb"));
        if (!m_dbf)
            return {ReadStatus::Failed, QStringLiteral("不是有效的dBase文件")};
        m_fields = DBFGetFieldCount(m_dbf.get());
        m_records = DBFGetRecordCount(m_dbf.get());
        m_declared = declaredCodePage(m_dbf.get());
        if (m_declared && m_declared->charset == Charset::Other) {
            if (!m_declared->iconvName.isEmpty())
                m_decoder = std::make_unique<Decoder>(m_declared->iconvName.constData());
            if (!m_decoder || !m_decoder->valid())
                return {ReadStatus::Failed, QStringLiteral("文件标明的代码页是“%1”，无法按这个代码页读取文字；"
                                                           "请将文件另存为UTF-8或GBK（936）编码后再导入")
                                                .arg(m_declared->label)};
        }
        if (const QString error = readFields(path, version, recordBytes); !error.isEmpty())
            return {ReadStatus::Failed, error};
        if (const QString error = chooseDecoder(); !error.isEmpty())
            return {ReadStatus::Failed, error};
        return {};
    }

    // Hands on every record that is not marked deleted.
    ReadOutcome read(const RowSink &sink)
    {
        for (int r = 0; r < m_records; ++r) {
            if (DBFIsRecordDeleted(m_dbf.get(), r))
                continue;
            QStringList cells;
            if (const QString error = record(r, &cells); !error.isEmpty())
                return {ReadStatus::Failed, error};
            if (!sink.row(r + 1, cells))
                return {ReadStatus::Stopped, {}};
            if (sink.progress && (r + 1) % 2048 == 0 && !sink.progress(r + 1, m_records))
                return {ReadStatus::Stopped, {}};
        }
        // GBK text reads as UTF-8 only by chance, for a character here and there.
        if (m_asUtf8.characters > m_asUtf8.errors)
            return {ReadStatus::Failed, QStringLiteral("文件标明的代码页是“%1”（GBK），但其中的文字是UTF-8编码，与标明的代码页不符")
                                            .arg(m_declared->label)};
        return {};
    }

private:
    // The fields: where each lies in the record, and the memo file when a
    // field keeps its text there.
    QString readFields(const QString &path, quint8 version, int recordBytes)
    {
        m_info.resize(size_t(std::max(m_fields, 0)));
        int offset = 1;
        bool memos = false;
        for (int f = 0; f < m_fields; ++f) {
            char name[12] = {};
            int width = 0, decimals = 0;
            DBFGetFieldInfo(m_dbf.get(), f, name, &width, &decimals);
            FieldInfo &fi = m_info[size_t(f)];
            fi = {DBFGetNativeFieldType(m_dbf.get(), f), offset, width, QString::fromLatin1(name)};
            offset += width;
            if (fi.type == 'G' || fi.type == 'P')
                return QStringLiteral("第%1个字段（%2）是%3型字段，存放的是图片或对象，不是文字，无法导入")
                    .arg(f + 1)
                    .arg(fi.name)
                    .arg(QLatin1Char(fi.type));
            memos = memos || fi.type == 'M';
        }
        if (offset > recordBytes)
            return QStringLiteral("不是有效的dBase文件：字段比记录长");
        if (!memos || m_memo.open(path, version))
            return {};
        for (int f = 0; f < m_fields; ++f)
            if (m_info[size_t(f)].type == 'M')
                return QStringLiteral("第%1个字段（%2）是备注型字段，它的文字在表旁边的备注文件（%3.dbt或%3.fpt）中，"
                                      "但没有找到这个文件")
                    .arg(f + 1)
                    .arg(m_info[size_t(f)].name, QFileInfo(path).completeBaseName());
        return {};
    }

    // The declared code page's decoder, or for a table that declares none
    // UTF-8 when all its texts are, else GB18030.
    QString chooseDecoder()
    {
        if (!m_declared) {
            Utf8Scan scan;
            int badRecord = 0, badField = 0;
            qsizetype badByte = 0;
            if (const QString error = scanTable(&scan, &badRecord, &badField, &badByte); !error.isEmpty())
                return error;
            if (isDamagedUtf8(scan))
                return QStringLiteral("文件是UTF-8编码，但已损坏：第%1条记录第%2个字段的第%3个字节不是UTF-8字符")
                    .arg(badRecord)
                    .arg(badField)
                    .arg(badByte);
            m_guessed.charset = scan.errors > 0 ? Charset::Gb18030 : Charset::Utf8;
        }
        if (!m_decoder)
            m_decoder = std::make_unique<Decoder>(page().charset);
        return {};
    }

    const CodePage &page() const { return m_declared ? *m_declared : m_guessed; }

    // How the texts read as UTF-8, over the whole table.
    QString scanTable(Utf8Scan *scan, int *badRecord, int *badField, qsizetype *badByte)
    {
        for (int r = 0; r < m_records; ++r) {
            if (DBFIsRecordDeleted(m_dbf.get(), r))
                continue;
            for (int f = 0; f < m_fields; ++f) {
                std::optional<QByteArray> raw;
                if (const QString error = fieldBytes(r, f, &raw); !error.isEmpty())
                    return error;
                if (!raw)
                    continue;
                const Utf8Scan s = scanUtf8(*raw);
                if (s.errors > 0 && scan->errors == 0) {
                    *badRecord = r + 1;
                    *badField = f + 1;
                    *badByte = s.firstError + 1;
                }
                scan->characters += s.characters;
                scan->errors += s.errors;
            }
        }
        return {};
    }

    // The texts of record r (from 0), or why they cannot be read.
    QString record(int r, QStringList *cells)
    {
        cells->reserve(m_fields);
        for (int f = 0; f < m_fields; ++f) {
            std::optional<QByteArray> raw;
            if (const QString error = fieldBytes(r, f, &raw); !error.isEmpty())
                return error;
            if (!raw) {
                cells->append(QString());
                continue;
            }
            const QByteArrayView bytes(*raw);
            qsizetype bad = 0;
            std::optional<QString> text = m_decoder->decode(bytes, &bad);
            if (!text)
                return undecodable(r, f, bad);
            if (m_declared && page().charset == Charset::Gb18030) {
                const Utf8Scan s = scanUtf8(bytes);
                m_asUtf8.characters += s.characters;
                m_asUtf8.errors += s.errors;
            }
            cells->append(std::move(*text));
        }
        return {};
    }

    QString undecodable(int r, int f, qsizetype bad) const
    {
        const QString where = QStringLiteral("第%1条记录第%2个字段的第%3个字节").arg(r + 1).arg(f + 1).arg(bad + 1);
        if (m_declared)
            return where + QStringLiteral("不是%1编码的文字；文件标明的代码页是“%2”，与其中的文字不符")
                               .arg(charsetName(page()), page().label);
        return where + QStringLiteral("既不是UTF-8也不是GBK(GB18030)编码的文字；"
                                      "文件没有标明代码页，请将它另存为UTF-8或GBK编码后再导入");
    }

    // The bytes of a field of record r (from 0): a character field without
    // the blanks that pad it, a memo's text, other fields without blanks
    // around them; nullopt for an empty field. The error when it cannot be
    // read.
    QString fieldBytes(int r, int f, std::optional<QByteArray> *out)
    {
        const FieldInfo &fi = m_info[size_t(f)];
        out->reset();
        if (fi.type != 'C' && fi.type != 'M') {
            if (DBFIsAttributeNULL(m_dbf.get(), r, f))
                return {};
            const char *raw = DBFReadStringAttribute(m_dbf.get(), r, f);
            if (!raw)
                return QStringLiteral("第%1条记录无法读取").arg(r + 1);
            *out = QByteArray(raw);
            return {};
        }
        const char *tuple = DBFReadTuple(m_dbf.get(), r);
        if (!tuple)
            return QStringLiteral("第%1条记录无法读取").arg(r + 1);
        QByteArrayView bytes(tuple + fi.offset, fi.width);
        while (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\0'))
            bytes.chop(1);
        if (fi.type == 'C') {
            if (!bytes.isEmpty())
                *out = bytes.toByteArray();
            return {};
        }
        return memoBytes(r, f, tuple, bytes, out);
    }

    // A memo: its block number, as digits or (a field of 4 bytes) binary,
    // and its text in the memo file.
    QString memoBytes(int r, int f, const char *tuple, QByteArrayView bytes, std::optional<QByteArray> *out)
    {
        const FieldInfo &fi = m_info[size_t(f)];
        quint32 block = 0;
        if (fi.width == 4) {
            block = qFromLittleEndian<quint32>(tuple + fi.offset);
        } else {
            while (!bytes.isEmpty() && bytes.front() == ' ')
                bytes = bytes.sliced(1);
            bool ok = bytes.isEmpty();
            if (!ok)
                block = QByteArray(bytes.toByteArray()).toUInt(&ok);
            if (!ok)
                return QStringLiteral("第%1条记录第%2个字段（%3）是备注型字段，但它的块号“%4”不是整数")
                    .arg(r + 1)
                    .arg(f + 1)
                    .arg(fi.name, QString::fromLatin1(bytes.toByteArray()));
        }
        if (block == 0)
            return {};
        QString why;
        std::optional<QByteArray> text = m_memo.text(block, &why);
        if (!text)
            return QStringLiteral("第%1条记录第%2个字段（%3）的备注%4").arg(r + 1).arg(f + 1).arg(fi.name, why);
        if (!text->isEmpty())
            *out = std::move(*text);
        return {};
    }

    std::unique_ptr<DBFInfo, DbfCloser> m_dbf;
    int m_fields = 0;
    int m_records = 0;
    std::vector<FieldInfo> m_info;
    MemoFile m_memo;
    std::optional<CodePage> m_declared;
    CodePage m_guessed;
    std::unique_ptr<Decoder> m_decoder;
    Utf8Scan m_asUtf8; // of a table stated as GBK
};

} // namespace

ReadOutcome readDbf(const QString &path, const RowSink &sink)
{
    DbfTable table;
    if (ReadOutcome opened = table.open(path); opened.status != ReadStatus::Done)
        return opened;
    return table.read(sink);
}

} // namespace formats
