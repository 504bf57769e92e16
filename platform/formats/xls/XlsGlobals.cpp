#include "platform/formats/xls/XlsGlobals.h"

#include "platform/formats/TableReaders.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace formats {

const QString XlsSaveAsXlsx = QStringLiteral("请在电子表格程序中打开它，另存为Excel 2007(.xlsx)工作簿后再导入");

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFE;
constexpr quint32 FreeSector = 0xFFFFFFFF;
// The largest Workbook stream read (a sheet of 65,536 full rows of staff is
// far smaller).
constexpr qint64 MaxStream = qint64(256) << 20;

quint16 u16(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// A compound file (structured storage) read for one stream. Every count and
// sector number is checked against the file's size and every chain against
// loops, so that a broken file is refused before anything else reads it.
class CompoundFile {
public:
    explicit CompoundFile(QFile &file) : m_file(file) {}

    bool open(QString *error)
    {
        m_header = m_file.read(512);
        if (m_header.size() < 512 || !m_header.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) {
            *error = QStringLiteral("不是有效的Excel 97-2003(.xls)工作簿");
            return false;
        }
        const int shift = u16(m_header, 0x1E);
        const int miniShift = u16(m_header, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return broken(error);
        m_sectorSize = 1 << shift;
        m_sectorCount = std::max<qint64>(0, (m_file.size() - m_sectorSize) / m_sectorSize);
        m_miniCutoff = u32(m_header, 0x38);
        // Sectors of the allocation table: 109 in the header, then a chain.
        QList<quint32> fatSectors;
        const quint32 fatCount = u32(m_header, 0x2C);
        if (fatCount > m_sectorCount)
            return broken(error);
        for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << u32(m_header, 0x4C + 4 * i);
        quint32 difat = u32(m_header, 0x44);
        std::vector<bool> seen(size_t(m_sectorCount), false);
        while (difat < EndOfChain && quint32(fatSectors.size()) < fatCount) {
            if (difat >= m_sectorCount || seen[difat])
                return broken(error); // outside the file, or a loop
            seen[difat] = true;
            const QByteArray s = sector(difat);
            if (s.isEmpty())
                return broken(error);
            const int per = m_sectorSize / 4 - 1;
            for (int i = 0; i < per && quint32(fatSectors.size()) < fatCount; ++i)
                fatSectors << u32(s, 4 * i);
            difat = u32(s, 4 * per);
        }
        std::fill(seen.begin(), seen.end(), false);
        for (quint32 fs : fatSectors) {
            if (fs >= m_sectorCount || seen[fs])
                return broken(error);
            seen[fs] = true;
            const QByteArray s = sector(fs);
            if (s.isEmpty())
                return broken(error);
            for (int i = 0; i < m_sectorSize / 4 && m_fat.size() < m_sectorCount; ++i)
                m_fat << u32(s, 4 * i);
        }
        return true;
    }

    // True after a chain, a count or a directory entry was found broken;
    // what was found, when it is known.
    bool isBroken() const { return m_broken; }
    // Sound, but laid out so that the cell reader cannot take it.
    bool isUnreadable() const { return m_unreadable; }
    QString reason() const { return m_reason; }

    // The first `limit` bytes of the workbook stream; empty when there is
    // none. The stream is the first entry named "Workbook" or "Book" in the
    // first directory sector, the entry the cell reader takes too; `size`
    // gets the size its entry states.
    QByteArray stream(qint64 limit, quint32 *declared)
    {
        const QByteArray dir = chain(u32(m_header, 0x30), -1);
        QByteArray root;
        const qsizetype at = workbookEntry(dir, &root);
        if (at < 0)
            return {};
        // The root is known by its type; the cell reader looks for it by its
        // usual name, which some programs do not write.
        const bool rootNamed = entryName(dir, 0) == QLatin1String("Root Entry");
        const quint32 start = u32(dir, at + 116);
        const quint32 size = u32(dir, at + 120);
        *declared = size;
        const qint64 want = std::min<qint64>(size, limit);
        if (size < m_miniCutoff && !rootNamed) {
            // In the mini stream, which the cell reader would not find.
            m_unreadable = true;
            return {};
        }
        if (size >= m_miniCutoff) {
            // The whole chain must hold the stream, without loops, and
            // end with it.
            if (!walk(m_fat, start, (qint64(size) + m_sectorSize - 1) / m_sectorSize, true)) {
                m_broken = true;
                return {};
            }
            return chain(start, want);
        }
        return fromMiniStream(root, start, size, want);
    }

private:
    // Where the workbook's entry lies in the directory `dir`, with the root
    // entry in `root`; -1 when there is none or the directory is broken.
    qsizetype workbookEntry(const QByteArray &dir, QByteArray *root)
    {
        for (qsizetype at = 0; at + 128 <= dir.size(); at += 128) {
            const int nameBytes = u16(dir, at + 64);
            const int type = static_cast<unsigned char>(dir.at(at + 66));
            // The cell reader converts the names of all the entries of the
            // first directory sector, unused ones too.
            if ((type != 0 || at < m_sectorSize) && (nameBytes > 64 || nameBytes % 2 != 0)) {
                m_broken = true; // a name longer than its field
                m_reason = QStringLiteral("目录项的名称超出了它的字段");
                return -1;
            }
            if (type == 5)
                *root = dir.mid(at, 128);
        }
        if (dir.size() < 128 || static_cast<unsigned char>(dir.at(66)) != 5) {
            m_broken = true; // the first entry is the root
            m_reason = QStringLiteral("第一个目录项不是根目录");
            return -1;
        }
        // The cell reader takes the mini stream from the entry named "Root
        // Entry" and the workbook from the first entry so named, looking at
        // the first directory sector only: both must be the entries read here.
        for (qsizetype at = 0; at + 128 <= dir.size() && at < m_sectorSize; at += 128) {
            const QString name = entryName(dir, at);
            const int type = static_cast<unsigned char>(dir.at(at + 66));
            if (name == QLatin1String("Root Entry") && (type != 5 || at != 0)) {
                m_broken = true;
                return -1;
            }
            if (name == QLatin1String("Workbook") || name == QLatin1String("Book")) {
                if (type != 2) {
                    m_broken = true;
                    return -1;
                }
                return at;
            }
        }
        return -1;
    }

    // The first `want` bytes of a small stream of `size` bytes from block
    // `start` on, which lives in the mini stream of the root entry.
    QByteArray fromMiniStream(const QByteArray &root, quint32 start, quint32 size, qint64 want)
    {
        const QByteArray mini = chain(u32(root, 116), -1);
        const QByteArray miniFatBytes = chain(u32(m_header, 0x3C), -1);
        QList<quint32> miniFat;
        for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
            miniFat << u32(miniFatBytes, i);
        if (m_broken || !walk(miniFat, start, (qint64(size) + 63) / 64, false) ||
            (qint64(size) + 63) / 64 * 64 > mini.size() || qint64(u32(root, 120)) > mini.size()) {
            m_broken = true;
            return {};
        }
        // The cell reader reads a small workbook from the start of the
        // mini stream on, as one piece: it must lie there, in order.
        const qint64 pieces = (qint64(size) + 63) / 64;
        bool inOrder = start == 0 && u32(root, 120) >= size;
        for (qint64 k = 0; inOrder && k + 1 < pieces; ++k)
            inOrder = miniFat.at(k) == quint32(k + 1);
        if (!inOrder) {
            m_broken = true;
            m_reason = QStringLiteral("工作簿数据流不在迷你流的开头");
            return {};
        }
        QByteArray out;
        quint32 s = start;
        for (qint64 k = 0; k < (want + 63) / 64; ++k) { // walk() checked these links
            if (qsizetype(s) * 64 + 64 > mini.size()) {
                m_broken = true;
                return {};
            }
            out += mini.mid(qsizetype(s) * 64, 64);
            s = miniFat.at(s);
        }
        return out.left(want);
    }

    bool broken(QString *error)
    {
        m_broken = true;
        *error = QStringLiteral("工作簿已损坏");
        return false;
    }

    // Follows `count` links of a chain in `table`: false when it leaves the
    // table, ends early or loops, or (with `exact`) goes on past them.
    static bool walk(const QList<quint32> &table, quint32 start, qint64 count, bool exact)
    {
        std::vector<bool> seen(size_t(table.size()), false);
        quint32 s = start;
        for (qint64 k = 0; k < count; ++k) {
            if (s >= quint32(table.size()) || seen[s])
                return false;
            seen[s] = true;
            s = table.at(s);
        }
        return !exact || count == 0 || s == EndOfChain;
    }

    static QString entryName(const QByteArray &dir, qsizetype at)
    {
        const int nameBytes = u16(dir, at + 64);
        QString name;
        for (int i = 0; i + 2 < nameBytes && i < 64; i += 2)
            name += QChar(u16(dir, at + i));
        return name;
    }

    QByteArray sector(quint32 id)
    {
        if (id >= m_sectorCount || !m_file.seek(qint64(id + 1) * m_sectorSize))
            return {};
        QByteArray s = m_file.read(m_sectorSize);
        return s.size() == m_sectorSize ? s : QByteArray();
    }

    // A chain of sectors, read up to `limit` bytes (all for -1); a chain that
    // leaves the file or loops marks the file broken.
    QByteArray chain(quint32 start, qint64 limit)
    {
        QByteArray out;
        std::vector<bool> seen(size_t(m_fat.size()), false);
        for (quint32 s = start; s < EndOfChain && s != FreeSector; s = m_fat.at(s)) {
            if (limit >= 0 && out.size() >= limit)
                break;
            if (s >= quint32(m_fat.size()) || seen[s]) {
                m_broken = true;
                break;
            }
            seen[s] = true;
            const QByteArray data = sector(s);
            if (data.isEmpty()) {
                m_broken = true;
                break;
            }
            out += data;
        }
        return limit >= 0 ? out.left(limit) : out;
    }

    QFile &m_file;
    QByteArray m_header;
    int m_sectorSize = 512;
    qint64 m_sectorCount = 0; // whole sectors after the header
    quint32 m_miniCutoff = 4096;
    QList<quint32> m_fat;
    bool m_broken = false;
    bool m_unreadable = false;
    QString m_reason;
};

// The name of a BOUNDSHEET record, read only within the record; nullopt when
// the name claims more characters than the record holds.
std::optional<QString> sheetName(const QByteArray &rec, qsizetype at, bool biff8)
{
    if (at >= rec.size())
        return std::nullopt;
    const int cch = static_cast<unsigned char>(rec.at(at));
    if (!biff8) {
        if (at + 1 + cch > rec.size())
            return std::nullopt;
        return QString::fromLatin1(rec.mid(at + 1, cch));
    }
    if (at + 2 > rec.size())
        return std::nullopt;
    const bool wide = rec.at(at + 1) & 1;
    if (at + 2 + qsizetype(cch) * (wide ? 2 : 1) > rec.size())
        return std::nullopt;
    QString name;
    for (int i = 0; i < cch; ++i)
        name += wide ? QChar(u16(rec, at + 2 + 2 * i)) : QChar(static_cast<unsigned char>(rec.at(at + 2 + i)));
    return name;
}

// Code pages a workbook may declare in its CODEPAGE record.
bool knownCodePage(quint16 page)
{
    static const quint16 pages[] = {367,  437,  720,  737,  775,  850,  852,  855,  857,  858,  860,  861,
                                    862,  863,  864,  865,  866,  869,  874,  932,  936,  949,  950,  1200,
                                    1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 1361, 10000, 32768,
                                    32769};
    return std::find(std::begin(pages), std::end(pages), page) != std::end(pages);
}

// One record of the Workbook stream: its type, where it starts, and its data.
struct BiffRecord {
    quint16 type = 0;
    qsizetype at = 0;   // its header
    qsizetype data = 0; // its data, after the header
    qsizetype len = 0;
    qsizetype end() const { return data + len; }
};

// The records of the stream from `from` on, one after another, for as long
// as a record's header lies within the stream. Its data may not: a reader
// of it checks end() against the stream (checkRecords() has, for the
// readers that run after it).
class BiffRecords {
public:
    explicit BiffRecords(const QByteArray &s, qsizetype from = 0) : m_s(s), m_at(from) {}
    std::optional<BiffRecord> next()
    {
        if (m_at + 4 > m_s.size())
            return std::nullopt;
        const BiffRecord r{u16(m_s, m_at), m_at, m_at + 4, u16(m_s, m_at + 2)};
        m_at = r.end();
        return r;
    }

private:
    const QByteArray &m_s;
    qsizetype m_at;
};

// The records of the substream whose BOF is at `offset`, up to its EOF,
// without its BOF and EOF and without the substreams embedded in it
// (charts): `visit` takes each in turn and returns false to stop.
template <class Visit>
void visitSubstream(const QByteArray &s, qsizetype offset, Visit visit)
{
    int depth = 0;
    for (BiffRecords records(s, offset); const auto r = records.next();) {
        if (r->type == 0x0809) {
            ++depth;
        } else if (r->type == 0x000A) {
            if (--depth <= 0)
                return;
        } else if (depth == 1 && !visit(*r)) {
            return;
        }
    }
}

// The DIMENSIONS record of the sheet whose BOF is at `offset`: last row + 1
// and last column + 1 of its used range.
bool sheetDimensions(const QByteArray &s, qsizetype offset, bool biff8, quint32 *rows, quint32 *columns)
{
    if (u16(s, offset) != 0x0809)
        return false;
    BiffRecords records(s, offset);
    for (int k = 0; k < 4096; ++k) {
        const auto r = records.next();
        if (!r || r->end() > s.size() || r->type == 0x000A)
            return false;
        if (r->type != 0x0200)
            continue;
        if (biff8 && r->len >= 14) {
            *rows = u32(s, r->data + 4);
            *columns = u16(s, r->data + 10);
            return true;
        }
        if (!biff8 && r->len >= 10) {
            *rows = u16(s, r->data + 2);
            *columns = u16(s, r->data + 6);
            return true;
        }
        return false;
    }
    return false;
}

// Bytes a BIFF8 unicode string takes from its option flags on: the flags,
// the run count and extension size when flagged, then the characters
// (without the runs and extension that follow them). -1 when the flags lie
// beyond `end`.
struct UnicodeString {
    qsizetype header = 0; // flags and counts
    qsizetype bytes = 0;  // of the characters
    qsizetype extra = 0;  // runs and extension after the characters
    bool wide = false;
};

bool unicodeString(const QByteArray &s, qsizetype at, qsizetype end, quint32 chars, UnicodeString *u)
{
    if (at >= end)
        return false;
    const quint8 flags = static_cast<quint8>(s.at(at));
    u->wide = flags & 0x01;
    u->header = 1;
    u->extra = 0;
    if (flags & 0x08) { // rich text: run count
        if (at + u->header + 2 > end)
            return false;
        u->extra += qsizetype(u16(s, at + u->header)) * 4;
        u->header += 2;
    }
    if (flags & 0x04) { // extension: its size
        if (at + u->header + 4 > end)
            return false;
        u->extra += qsizetype(u32(s, at + u->header));
        u->header += 4;
    }
    u->bytes = qsizetype(chars) * (u->wide ? 2 : 1);
    return true;
}

// The shared strings (SST and its CONTINUE records, the first at `at`; the
// cell reader takes them in this layout in any version) walked as the cell
// reader walks them: every string's flags within one record, its characters
// within that record and at most the next one. The formatting runs and
// extension data after a string's characters may go on into the next
// record (spreadsheet programs write them so); the cell reader passes over
// them there, at the start of that record, as long as they end within it
// and the next string then starts in it. Runs of a string whose characters
// already went on into a second record must end in that record: the cell
// reader loses count of them otherwise. Empty when sound.
// `withNul` gets the strings that hold a NUL character, which the cell reader
// would cut the text at.
class SharedStrings {
public:
    SharedStrings(const QByteArray &s, qsizetype at, QSet<quint32> *withNul)
        : m_s(s), m_len(u16(s, at + 2)), m_pos(at + 4), m_end(m_pos + m_len), m_following(s, m_end), m_withNul(withNul)
    {
    }

    QString check()
    {
        if (m_len < 8)
            return damaged();
        m_count = u32(m_s, m_pos + 4);
        // Each string takes at least three bytes: the count cannot exceed them.
        qint64 total = m_len;
        for (BiffRecords records(m_s, m_end); const auto r = records.next() ;) {
            if (r->type != 0x003C)
                break;
            total += r->len;
        }
        if (qint64(m_count) * 3 > total)
            return QStringLiteral("共享字符串的个数（%1）超出了它的记录").arg(m_count);
        m_pos += 8;
        for (quint32 i = 0; i < m_count; ++i)
            if (const QString problem = string(i); !problem.isEmpty())
                return problem;
        return {};
    }

private:
    static QString damaged() { return QStringLiteral("共享字符串超出了它的记录"); }
    // The CONTINUE records are checked against the stream here: the walk
    // over all records has not reached them yet.
    QString lost() const
    {
        return m_continuesBeyond ? QStringLiteral("共享字符串的CONTINUE记录超出了数据流") : damaged();
    }

    // Moves into the next CONTINUE record; false when there is none.
    bool nextRecord()
    {
        const auto r = m_following.next();
        if (!r || r->type != 0x003C)
            return false;
        if (r->end() > m_s.size()) {
            m_continuesBeyond = true;
            return false;
        }
        m_len = r->len;
        m_pos = r->data;
        m_end = r->end();
        return true;
    }

    bool hasNul(qsizetype from, qsizetype chars, bool wide) const
    {
        for (qsizetype k = 0; k < chars; ++k)
            if (wide ? u16(m_s, from + 2 * k) == 0 : m_s.at(from + k) == 0)
                return true;
        return false;
    }

    // The string `i` (from 0), from its character count on.
    QString string(quint32 i)
    {
        if (m_pos >= m_end && !nextRecord())
            return m_continuesBeyond ? lost() : QStringLiteral("共享字符串少于它声明的%1个").arg(m_count);
        if (m_pos + 2 > m_end)
            return damaged();
        const quint16 chars = u16(m_s, m_pos);
        if (chars == 0) // (xlwt leaves one for a cell written over; the cell reader takes none)
            return QStringLiteral("第%1个共享字符串是空的，无法读取这个工作簿；").arg(i + 1) + XlsSaveAsXlsx;
        UnicodeString u;
        if (!unicodeString(m_s, m_pos + 2, m_end, chars, &u))
            return damaged();
        m_pos += 2 + u.header;
        if (m_pos + u.bytes > m_end)
            return charactersGoOn(i, chars, u);
        if (hasNul(m_pos, chars, u.wide))
            m_withNul->insert(i);
        m_pos += u.bytes;
        if (m_pos + u.extra <= m_end) {
            m_pos += u.extra;
            return {};
        }
        // The runs and extension go on at the start of the next record.
        const qsizetype over = m_pos + u.extra - m_end;
        if (!nextRecord())
            return lost();
        if (over > m_len || (over == m_len && i + 1 < m_count))
            return damaged();
        m_pos += over;
        return {};
    }

    // The characters of string `i` go on in the next record, with flags of
    // their own.
    QString charactersGoOn(quint32 i, quint16 chars, const UnicodeString &u)
    {
        const qsizetype available = m_end - m_pos;
        if (u.wide && available % 2 != 0)
            return damaged();
        const qsizetype done = u.wide ? available / 2 : available;
        const bool nulBefore = hasNul(m_pos, done, u.wide);
        if (!nextRecord() || m_pos >= m_end)
            return lost();
        const bool wide = static_cast<quint8>(m_s.at(m_pos)) & 0x01;
        const qsizetype rest = qsizetype(chars) - done;
        if (m_pos + 1 + rest * (wide ? 2 : 1) > m_end)
            return damaged();
        if (nulBefore || hasNul(m_pos + 1, rest, wide))
            m_withNul->insert(i);
        m_pos += 1 + rest * (wide ? 2 : 1);
        if (m_pos + u.extra > m_end)
            return QStringLiteral("第%1个共享字符串的格式信息跨越了两个CONTINUE记录，无法读取；"
                                  "请在电子表格程序中另存为.xlsx工作簿后再导入")
                .arg(i + 1);
        m_pos += u.extra;
        return {};
    }

    const QByteArray &m_s;
    qsizetype m_len, m_pos, m_end;
    BiffRecords m_following; // the records after the one read
    QSet<quint32> *m_withNul;
    quint32 m_count = 0;
    bool m_continuesBeyond = false;
};

// Checks each record of the stream before the cell reader takes it in:
// within the stream and the format's record size, as long as the fields the
// cell reader reads from it, its texts within it. Empty when all are sound.
class RecordCheck {
public:
    RecordCheck(const QByteArray &s, bool biff8, QSet<quint32> *sharedWithNul)
        : m_s(s), m_biff8(biff8), m_sharedWithNul(sharedWithNul)
    {
    }

    QString run()
    {
        for (BiffRecords records(m_s); const auto r = records.next();)
            if (const QString problem = check(*r); !problem.isEmpty())
                return problem;
        return cellTwice();
    }

private:
    QString check(const BiffRecord &r)
    {
        const QString where = QStringLiteral("数据流第%1字节的记录").arg(r.at);
        const qsizetype maxRecord = m_biff8 ? 8224 : 2080;
        if (r.end() > m_s.size())
            return where + QStringLiteral("超出了数据流");
        if (r.len > maxRecord)
            return where + QStringLiteral("超过%1字节").arg(maxRecord);
        if (const QString problem = substreams(r, where); !problem.isEmpty())
            return problem;
        if (const QString problem = contents(r, where); !problem.isEmpty())
            return problem;
        if (r.type == 0x0200 && m_substreams.size() == 1) {
            m_rangeKnown = true;
            m_rangeRows = m_biff8 ? u32(m_s, r.data + 4) : u16(m_s, r.data + 2);
            m_rangeColumns = u16(m_s, r.data + (m_biff8 ? 10 : 6));
        }
        addCells(r);
        return m_beyondRange;
    }

    // The substreams a record opens and ends, the cells outside a sheet, and
    // the records a sheet may hold once.
    QString substreams(const BiffRecord &r, const QString &where)
    {
        if (r.type == 0x0809 && r.len >= 4) {
            m_substreams.push_back(u16(m_s, r.data + 2));
        } else if (r.type == 0x000A && !m_substreams.empty()) {
            m_substreams.pop_back();
            if (m_substreams.empty())
                if (const QString problem = cellTwice(); !problem.isEmpty())
                    return problem;
        }
        if (isCell(r.type) &&
            (m_substreams.empty() || (m_substreams.back() != 0x0010 && m_substreams.back() != 0x0040)))
            return where + QStringLiteral("是工作表之外的单元格");
        // A chart embedded in a sheet opens and ends a substream of its own
        // within the sheet's: the cell reader takes a DIMENSIONS record of
        // the chart for the sheet's, so the count goes on across it.
        const bool topLevel = m_substreams.size() <= (r.type == 0x0809 ? 1u : 0u);
        if ((r.type == 0x0809 || r.type == 0x000A) && topLevel) {
            m_dimensions = m_codePages = 0;
            m_rangeKnown = false;
        } else if (r.type == 0x0200 && ++m_dimensions > 1) {
            return where + QStringLiteral("是同一工作表的第二个DIMENSIONS记录");
        } else if (r.type == 0x0042 && ++m_codePages > 1) {
            return where + QStringLiteral("是第二个CODEPAGE记录");
        }
        return {};
    }

    // The kinds of record that are cells.
    static bool isCell(quint16 type)
    {
        switch (type) {
        case 0x0204: case 0x00D6: case 0x00FD: case 0x0203: case 0x027E: case 0x00BD: case 0x0205: case 0x0006: case 0x0207:
            return true;
        default:
            return false;
        }
    }

    // The fields the cell reader reads from a record, and its texts, within it.
    QString contents(const BiffRecord &r, const QString &where)
    {
        qsizetype least = 0;
        switch (r.type) {
        case 0x0809: least = 4; break;                    // BOF
        case 0x0042: case 0x0022: least = 2; break;       // CODEPAGE, DATEMODE
        case 0x0200: least = m_biff8 ? 14 : 10; break;    // DIMENSIONS
        case 0x00E0: least = 4; break;                    // XF
        case 0x0203: least = 14; break;                   // NUMBER
        case 0x0205: least = 8; break;                    // BOOLERR
        case 0x027E: least = 10; break;                   // RK
        case 0x00BD: least = 6; break;                    // MULRK
        case 0x00FD: least = 10; break;                   // LABELSST
        case 0x0006: least = 20; break;                   // FORMULA
        default:
            if (const QString problem = texts(r, where); !problem.isEmpty())
                return problem;
            break;
        }
        if (r.len < least)
            return where + QStringLiteral("太短");
        return {};
    }

    // The texts of a record within it.
    QString texts(const BiffRecord &r, const QString &where)
    {
        const qsizetype data = r.data, end = r.end();
        switch (r.type) {
        case 0x0085:                                      // BOUNDSHEET
            if (!sheetName(m_s.mid(data, r.len), 6, m_biff8))
                return where + QStringLiteral("中的工作表名称超出了记录");
            break;
        case 0x041E:                                      // FORMAT
            if (m_biff8) {
                UnicodeString u;
                if (r.len < 5 || !unicodeString(m_s, data + 4, end, u16(m_s, data + 2), &u) ||
                    data + 4 + u.header + u.bytes > end)
                    return where + QStringLiteral("中的数字格式超出了记录");
            } else if (r.len < 4 || data + 3 + static_cast<quint8>(m_s.at(data + 2)) > end) {
                return where + QStringLiteral("中的数字格式超出了记录");
            }
            break;
        case 0x0204:                                      // LABEL
        case 0x00D6: {                                    // RSTRING: a LABEL with formatting runs after its text
            if (r.len < 8)
                return where + QStringLiteral("太短");
            const quint16 chars = u16(m_s, data + 6);
            UnicodeString u;
            if (m_biff8 ? !unicodeString(m_s, data + 8, end, chars, &u) || data + 8 + u.header + u.bytes > end
                        : data + 8 + chars > end)
                return where + QStringLiteral("中的文本超出了记录");
            break;
        }
        case 0x00FC:                                      // SST
            if (m_sst)
                return where + QStringLiteral("是第二个共享字符串表");
            m_sst = true;
            return SharedStrings(m_s, r.at, m_sharedWithNul).check();
        default:
            break;
        }
        return {};
    }

    void addCells(const BiffRecord &r)
    {
        switch (r.type) {
        case 0x0204: case 0x00D6: case 0x00FD: case 0x0203: case 0x027E: case 0x0205: case 0x0006:
            addCell(u16(m_s, r.data), u16(m_s, r.data + 2));
            break;
        case 0x00BD: { // MULRK: a cell every 6 bytes from the first column on, as the cell reader counts them
            quint16 column = u16(m_s, r.data + 2);
            for (qsizetype off = 4; off + 6 < r.len; off += 6)
                addCell(u16(m_s, r.data), column++);
            break;
        }
        default:
            break;
        }
    }

    void addCell(quint32 row, quint32 column)
    {
        if (m_rangeKnown && (row >= m_rangeRows || column >= m_rangeColumns) && m_beyondRange.isEmpty())
            m_beyondRange = QStringLiteral("第%1行第%2列的单元格在工作表说明的范围（%3行%4列）之外")
                                .arg(row + 1)
                                .arg(column + 1)
                                .arg(m_rangeRows)
                                .arg(m_rangeColumns);
        const quint32 key = xlsCellKey(row, column);
        if (!m_cells.empty() && key <= m_cells.back())
            m_cellsInOrder = false;
        m_cells.push_back(key);
    }

    QString cellTwice()
    {
        if (!m_cellsInOrder)
            std::sort(m_cells.begin(), m_cells.end());
        const auto twice = m_cellsInOrder ? m_cells.end() : std::adjacent_find(m_cells.begin(), m_cells.end());
        QString problem;
        if (twice != m_cells.end())
            problem = QStringLiteral("第%1行第%2列的单元格出现了两次").arg((*twice >> 16) + 1).arg((*twice & 0xFFFF) + 1);
        m_cells.clear();
        m_cellsInOrder = true;
        return problem;
    }

    const QByteArray &m_s;
    const bool m_biff8;
    QSet<quint32> *m_sharedWithNul;
    bool m_sst = false;
    // The cell reader takes a second DIMENSIONS or CODEPAGE of one substream
    // as a new sheet size or character set, losing what it set up for the
    // first.
    int m_dimensions = 0;
    int m_codePages = 0;
    // The kinds of the open substreams (BOF types): cells belong in a
    // worksheet (or macro sheet); elsewhere the cell reader has no sheet to
    // put them in and loses their texts.
    std::vector<quint16> m_substreams;
    // The places of the cells of the current sheet (xlsCellKey), in the order
    // met: the cell reader keeps the last of two cells at one place and loses
    // the text it made for the first. A sheet's cells normally come in order.
    std::vector<quint32> m_cells;
    bool m_cellsInOrder = true;
    // The used range the current sheet states (rows, columns), once it has:
    // the cell reader drops a cell beyond it and loses the text it made.
    bool m_rangeKnown = false;
    quint32 m_rangeRows = 0, m_rangeColumns = 0;
    QString m_beyondRange;
};

// The stream's substreams as the cell reader walks them: the workbook
// globals first, then one substream a sheet, each from its BOF to its EOF,
// with nothing between them; only a chart may be embedded in a
// sheet's substream. Every sheet entry (BOUNDSHEET) lies in the globals and
// points at a substream of its own, and every substream after the globals
// has its entry: the cell reader takes the sheets in the order of their
// substreams and loses the cells of one it meets twice or not at all.
// A record of type 0 and length 0 ends the stream for the cell reader (it
// is the padding after the last substream): one inside a substream leaves
// that sheet and all after it unread. Empty when all are sound.
QString checkSubstreams(const QByteArray &s, const QList<quint32> &offsets, const QStringList &names)
{
    std::vector<quint16> open; // kinds of the open substreams, outermost first
    QList<qsizetype> sheets;   // where each substream after the globals starts
    int boundSheets = 0;
    bool globalsDone = false;
    for (BiffRecords records(s); const auto r = records.next();) {
        const quint16 type = r->type;
        const qsizetype at = r->at;
        const QString where = QStringLiteral("数据流第%1字节的").arg(at);
        if (type == 0 && r->len == 0) {
            // Padding: nothing after it is read. Zeros to the end are the
            // stream's end, found below when a substream is still open.
            const bool zerosToTheEnd = std::all_of(s.cbegin() + at, s.cend(), [](char b) { return b == 0; });
            if (!open.empty() && !zerosToTheEnd)
                return where + QStringLiteral("空记录（类型和长度都是0）截断了子流，之后的工作表无法读出");
            break;
        }
        if (type == 0x0809) {
            const quint16 kind = r->len >= 4 ? u16(s, r->data + 2) : 0;
            if (open.empty()) {
                if ((kind == 0x0005) == globalsDone)
                    return where + (globalsDone ? QStringLiteral("子流是第二个工作簿全局信息")
                                                : QStringLiteral("子流不是工作簿的全局信息"));
                if (globalsDone)
                    sheets << at;
            } else if (kind != 0x0020 || open.size() > 1 || open.front() == 0x0005) {
                return where + QStringLiteral("子流嵌在另一个子流中");
            }
            open.push_back(kind);
        } else if (type == 0x000A) {
            if (open.empty())
                return where + QStringLiteral("EOF记录不属于任何子流");
            open.pop_back();
            globalsDone = true;
        } else if (open.empty()) {
            return where + QStringLiteral("记录不属于任何子流");
        } else if (type == 0x0085) {
            if (open.size() != 1 || globalsDone)
                return where + QStringLiteral("工作表目录项不在工作簿的全局信息中");
            ++boundSheets;
        }
    }
    if (!open.empty())
        return QStringLiteral("数据流在子流结束（EOF记录）之前就结束了");
    if (boundSheets != offsets.size())
        return QStringLiteral("工作表目录项无法逐一读出");
    for (int i = 0; i < offsets.size(); ++i) {
        if (!sheets.contains(qsizetype(offsets.at(i))))
            return QStringLiteral("工作表“%1”不在工作簿的数据流中").arg(names.at(i));
        const qsizetype first = offsets.indexOf(offsets.at(i));
        if (first != i)
            return QStringLiteral("工作表“%1”和“%2”指向同一个子流").arg(names.at(first), names.at(i));
    }
    for (qsizetype start : sheets) {
        if (!offsets.contains(quint32(start)))
            return QStringLiteral("数据流第%1字节的子流没有对应的工作表").arg(start);
    }
    return {};
}

// The DIMENSIONS records of the substream whose BOF is at `offset` (those of
// substreams embedded in it not counted).
int dimensionsIn(const QByteArray &s, qsizetype offset)
{
    int count = 0;
    visitSubstream(s, offset, [&](const BiffRecord &r) {
        count += r.type == 0x0200 ? 1 : 0;
        return true;
    });
    return count;
}

// The first two bytes of the first record of `type` among the workbook
// globals; nullopt when they hold none.
std::optional<quint16> globalsField(const QByteArray &s, quint16 type)
{
    for (BiffRecords records(s); const auto r = records.next();) {
        if (r->type == type && r->len >= 2)
            return u16(s, r->data);
        if (r->type == 0x000A)
            break;
    }
    return std::nullopt;
}

// The code page the workbook declares (1252 when it declares none).
quint16 codePageOf(const QByteArray &s)
{
    return globalsField(s, 0x0042).value_or(1252);
}

// The workbook's DATEMODE: 1 when it counts days from 1904.
quint16 dateModeOf(const QByteArray &s)
{
    return globalsField(s, 0x0022).value_or(0);
}

// Text of an error value's code.
QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    default: return QStringLiteral("#ERROR!");
    }
}

// The text of a STRING record (a text formula's result); nullopt when it
// cannot be read.
std::optional<QString> formulaString(const QByteArray &s, qsizetype data, qsizetype end, bool biff8, quint16 codePage)
{
    if (data + 2 > end)
        return std::nullopt;
    const quint16 chars = u16(s, data);
    if (!biff8) {
        if (data + 2 + chars > end)
            return std::nullopt;
        const QByteArray bytes = s.mid(data + 2, chars);
        if (codePage == 1200 || codePage == 367)
            return QString::fromLatin1(bytes);
        const QByteArray name = codePage == 936 ? QByteArray("GB18030") : "CP" + QByteArray::number(codePage);
        QStringDecoder decoder(name.constData());
        if (!decoder.isValid())
            return std::nullopt;
        QString text = decoder(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    UnicodeString u;
    if (!unicodeString(s, data + 2, end, chars, &u) || data + 2 + u.header + u.bytes > end)
        return std::nullopt;
    const qsizetype from = data + 2 + u.header;
    QString text;
    text.reserve(chars);
    for (quint16 i = 0; i < chars; ++i)
        text += u.wide ? QChar(u16(s, from + 2 * i)) : QChar(static_cast<quint8>(s.at(from + i)));
    return text;
}

// The code of a FORMAT record; nullopt when it cannot be read.
std::optional<QString> formatCode(const QByteArray &s, const BiffRecord &r, bool biff8)
{
    if (!biff8)
        return QString::fromLatin1(s.mid(r.data + 3, static_cast<quint8>(s.at(r.data + 2))));
    UnicodeString u;
    const quint16 chars = u16(s, r.data + 2);
    if (!unicodeString(s, r.data + 4, r.end(), chars, &u))
        return std::nullopt;
    const qsizetype from = r.data + 4 + u.header;
    QString code;
    for (quint16 i = 0; i < chars; ++i)
        code += u.wide ? QChar(u16(s, from + 2 * i)) : QChar(static_cast<quint8>(s.at(from + i)));
    return code;
}

// The number format of each cell style (XF record, by index) of the
// workbook globals: the built-in formats and those of its FORMAT records.
std::vector<NumberFormat> cellFormats(const QByteArray &s, bool biff8)
{
    QHash<int, NumberFormat> formats;
    std::vector<NumberFormat> out;
    // (checkRecords() saw each record within the stream.)
    for (BiffRecords records(s); const auto r = records.next();) {
        if (r->type == 0x000A)
            break;
        if (r->type == 0x041E) { // FORMAT: its number and code
            if (const auto code = formatCode(s, *r, biff8))
                formats.insert(u16(s, r->data), NumberFormat::fromCode(*code));
        } else if (r->type == 0x00E0 && out.size() < 65536) { // XF: its format's number
            const int id = u16(s, r->data + 2);
            out.push_back(formats.contains(id) ? formats.value(id) : NumberFormat::builtin(id));
        }
    }
    return out;
}

// True when the sheet whose BOF is at `offset` says its formulas were not
// computed when it was saved (UNCALCED, or SAVERECALC off).
bool savedWithoutCalculation(const QByteArray &s, qsizetype offset)
{
    bool uncalculated = false;
    visitSubstream(s, offset, [&](const BiffRecord &r) {
        uncalculated = r.type == 0x005E || (r.type == 0x005F && r.len >= 2 && u16(s, r.data) == 0);
        return !uncalculated;
    });
    return uncalculated;
}

// The number an RK value holds: a whole number in its upper 30 bits, or the
// upper 30 bits of a double; divided by 100 when flagged.
double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

// The cells of the sheet whose BOF is at `offset`, up to its EOF (charts
// embedded in it passed over), that the cell reader does not give as they
// are: formulas, error values and texts with a NUL or formatting runs; and
// its number cells with the formats of their styles.
class SpecialCells {
public:
    SpecialCells(const QByteArray &s, bool biff8, quint16 codePage, const QSet<quint32> &sharedWithNul,
                 const std::vector<NumberFormat> &xfFormats, bool date1904, XlsGlobals *g)
        : m_s(s), m_biff8(biff8), m_codePage(codePage), m_sharedWithNul(sharedWithNul), m_xfFormats(xfFormats),
          m_date1904(date1904), m_cells(&g->specialCells), m_numberCells(&g->numberCells)
    {
    }

    QString read(qsizetype offset)
    {
        // A sheet saved without computing its formulas (xlwt writes none of
        // their results) holds no results to take.
        m_staleResults = savedWithoutCalculation(m_s, offset);
        QString problem;
        visitSubstream(m_s, offset, [&](const BiffRecord &r) {
            problem = take(r);
            return problem.isEmpty();
        });
        return problem;
    }

private:
    QString take(const BiffRecord &r)
    {
        const qsizetype data = r.data;
        const quint32 key = xlsCellKey(u16(m_s, data), u16(m_s, data + 2));
        switch (r.type) {
        case 0x00FD: // LABELSST: a shared string with a NUL
            if (!m_sharedWithNul.isEmpty() && m_sharedWithNul.contains(u32(m_s, data + 6)))
                m_cells->insert(key, {XlsSpecialCell::Nul, {}});
            return {};
        case 0x0204: { // LABEL: a text with a NUL
            const auto text = formulaString(m_s, data + 6, r.end(), m_biff8, m_codePage);
            if (text && text->contains(QChar(0)))
                m_cells->insert(key, {XlsSpecialCell::Nul, {}});
            return {};
        }
        case 0x00D6: { // RSTRING: a text with formatting runs, which the cell reader passes over
            const auto text = formulaString(m_s, data + 6, r.end(), m_biff8, m_codePage);
            if (!text)
                return QStringLiteral("第%1行第%2列的文本无法按工作簿的代码页读出").arg(row(r)).arg(column(r));
            m_cells->insert(key, text->contains(QChar(0)) ? XlsSpecialCell{XlsSpecialCell::Nul, {}}
                                                          : XlsSpecialCell{XlsSpecialCell::Result, *text});
            return {};
        }
        case 0x0205: // BOOLERR: an error value when flagged, else a boolean
            if (static_cast<quint8>(m_s.at(data + 7)) == 1)
                m_cells->insert(key, {XlsSpecialCell::Error, errorText(static_cast<quint8>(m_s.at(data + 6)))});
            else
                m_cells->insert(key, {XlsSpecialCell::Result, truth(m_s.at(data + 6))});
            return {};
        case 0x0203: // NUMBER: the format shown
            number(u16(m_s, data + 4), key, doubleAt(data + 6));
            return {};
        case 0x027E: // RK
            number(u16(m_s, data + 4), key, rkValue(u32(m_s, data + 6)));
            return {};
        case 0x00BD: { // MULRK: a style and a number every 6 bytes
            quint16 column = u16(m_s, data + 2);
            for (qsizetype off = 4; off + 6 < r.len; off += 6, ++column)
                number(u16(m_s, data + off), xlsCellKey(u16(m_s, data), column), rkValue(u32(m_s, data + off + 2)));
            return {};
        }
        case 0x0006:
            return formula(r, key);
        default:
            return {};
        }
    }

    // FORMULA: the cached result in bytes 6..13.
    QString formula(const BiffRecord &r, quint32 key)
    {
        const qsizetype result = r.data + 6;
        if (m_staleResults) {
            m_cells->insert(key, {XlsSpecialCell::NoResult, {}});
            return {};
        }
        if (u16(m_s, result + 6) != 0xFFFF) {
            const double value = doubleAt(result);
            if (!numberInRange(value))
                m_cells->insert(key, {XlsSpecialCell::Error, QStringLiteral("#NUM!")});
            else
                m_cells->insert(key, shown(u16(m_s, r.data + 4), value));
            return {};
        }
        switch (static_cast<quint8>(m_s.at(result))) {
        case 0: // text: in the STRING record that follows
            return textResult(r, key);
        case 1: // boolean
            m_cells->insert(key, {XlsSpecialCell::Result, truth(m_s.at(result + 2))});
            break;
        case 2: // error
            m_cells->insert(key, {XlsSpecialCell::Error, errorText(static_cast<quint8>(m_s.at(result + 2)))});
            break;
        case 3: // empty text
            m_cells->insert(key, {XlsSpecialCell::Result, QString()});
            break;
        default:
            m_cells->insert(key, {XlsSpecialCell::NoResult, {}});
            break;
        }
        return {};
    }

    // A text formula's result: in the STRING record after the formula, with
    // shared formula records (SHRFMLA, ARRAY, TABLE) between.
    QString textResult(const BiffRecord &r, quint32 key)
    {
        std::optional<QString> text;
        BiffRecords following(m_s, r.end());
        for (int k = 0; k < 4; ++k) {
            const auto next = following.next();
            if (!next)
                break;
            if (next->type == 0x0207) {
                text = formulaString(m_s, next->data, next->end(), m_biff8, m_codePage);
                if (!text)
                    return QStringLiteral("第%1行第%2列的公式结果超出了它的记录").arg(row(r)).arg(column(r));
                break;
            }
            if (next->type != 0x04BC && next->type != 0x0221 && next->type != 0x0236)
                break;
        }
        if (text)
            m_cells->insert(key, {XlsSpecialCell::Result, *text});
        else
            m_cells->insert(key, {XlsSpecialCell::NoResult, {}});
        return {};
    }

    // The row and column of a cell's record, from 1.
    int row(const BiffRecord &r) const { return u16(m_s, r.data) + 1; }
    int column(const BiffRecord &r) const { return u16(m_s, r.data + 2) + 1; }
    static QString truth(char value) { return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }
    double doubleAt(qsizetype at) const
    {
        double value;
        std::memcpy(&value, m_s.constData() + at, sizeof value);
        return qFromLittleEndian(value);
    }
    // The format of a cell's style (XF index).
    const NumberFormat &formatOf(quint16 xf) const
    {
        static const NumberFormat general;
        return xf < m_xfFormats.size() ? m_xfFormats[xf] : general;
    }
    // A number cell, with its own style's format.
    void number(quint16 xf, quint32 key, double value) { m_numberCells->insert(key, {value, formatOf(xf)}); }
    // A formula's number as its style shows it.
    XlsSpecialCell shown(quint16 xf, double value) const
    {
        const NumberFormat &format = formatOf(xf);
        if (auto text = xlsShown(value, format, m_date1904))
            return {XlsSpecialCell::Result, *text};
        return {XlsSpecialCell::Unshown, format.code()};
    }

    const QByteArray &m_s;
    const bool m_biff8;
    const quint16 m_codePage;
    const QSet<quint32> &m_sharedWithNul;
    const std::vector<NumberFormat> &m_xfFormats;
    const bool m_date1904;
    QHash<quint32, XlsSpecialCell> *m_cells;
    QHash<quint32, XlsNumberCell> *m_numberCells;
    bool m_staleResults = false;
};

const QString Broken = QStringLiteral("工作簿已损坏");

// The workbook's stream, read from its compound file into `s`; false with
// `g->error` set when there is none to read.
bool workbookStream(QFile &file, XlsGlobals *g, QByteArray *s)
{
    CompoundFile cf(file);
    if (!cf.open(&g->error))
        return false;
    quint32 declared = 0;
    *s = cf.stream(MaxStream, &declared);
    if (cf.isBroken()) {
        g->error = cf.reason().isEmpty() ? Broken : Broken + QStringLiteral("：") + cf.reason();
        return false;
    }
    if (cf.isUnreadable()) {
        g->error = QStringLiteral("工作簿的文件结构与Excel写出的不同（根目录项没有通常的名称），无法读取；") + XlsSaveAsXlsx;
        return false;
    }
    if (declared > MaxStream) {
        g->error = QStringLiteral("工作簿超过%1MB，无法导入").arg(MaxStream >> 20);
        return false;
    }
    if (s->size() < 8 || u16(*s, 0) != 0x0809 || (u16(*s, 4) != 0x0600 && u16(*s, 4) != 0x0500)) {
        g->error = QStringLiteral("不是有效的Excel 97-2003(.xls)工作簿");
        return false;
    }
    return true;
}

// The sheets the workbook globals list (names, kinds, and where each one's
// BOF lies in the stream), the active tab, and whether what follows is
// enciphered; false with `g->error` set when the list cannot be read.
bool readSheetList(const QByteArray &s, bool biff8, XlsGlobals *g, QList<quint32> *offsets)
{
    for (BiffRecords records(s); const auto r = records.next();) {
        const qsizetype data = r->data;
        if (r->end() > s.size())
            break;
        if (r->type == 0x002F) { // FILEPASS: what follows is enciphered
            g->encrypted = true;
            break;
        }
        if (r->type == 0x0042 && r->len >= 2) { // CODEPAGE
            if (!knownCodePage(u16(s, data))) {
                g->error = QStringLiteral("工作簿的代码页（%1）无法识别").arg(u16(s, data));
                return false;
            }
        } else if (r->type == 0x003D && r->len >= 12) { // WINDOW1
            g->activeTab = u16(s, data + 10);
        } else if (r->type == 0x0085 && r->len >= 8) { // BOUNDSHEET
            const auto name = sheetName(s.mid(data, r->len), 6, biff8);
            if (!name) {
                g->error = Broken + QStringLiteral("：工作表名称超出了它的记录");
                return false;
            }
            *offsets << u32(s, data);
            g->sheetTypes << static_cast<unsigned char>(s.at(data + 5));
            g->sheetNames << *name;
        } else if (r->type == 0x000A) { // EOF of the globals
            break;
        }
    }
    return true;
}

// Every record and substream the cell reader takes in, checked before it
// sees them; false with `g->error` set when one is not sound.
bool streamSound(const QByteArray &s, bool biff8, const QList<quint32> &offsets, XlsGlobals *g,
                 QSet<quint32> *sharedWithNul)
{
    if (const QString problem = RecordCheck(s, biff8, sharedWithNul).run(); !problem.isEmpty()) {
        g->error = problem.endsWith(XlsSaveAsXlsx) ? problem : Broken + QStringLiteral("：") + problem;
        return false;
    }
    if (const QString problem = checkSubstreams(s, offsets, g->sheetNames); !problem.isEmpty()) {
        g->error = Broken + QStringLiteral("：") + problem;
        return false;
    }
    // Each worksheet states its used range once: the cell reader sizes the
    // cells of a worksheet without one from whatever sheet it read last.
    for (int i = 0; i < offsets.size(); ++i) {
        const qsizetype offset = offsets.at(i);
        if (g->sheetTypes.at(i) == 0 && dimensionsIn(s, offset) != 1) {
            g->error = Broken + QStringLiteral("：工作表“%1”没有说明它的范围").arg(g->sheetNames.at(i));
            return false;
        }
    }
    return true;
}

// The used range of the active worksheet, as its DIMENSIONS record states
// it, and the cells the cell reader passes over; false with `g->error` set
// when they cannot be read.
bool readActiveSheet(const QByteArray &s, bool biff8, const QList<quint32> &offsets,
                     const QSet<quint32> &sharedWithNul, XlsGlobals *g)
{
    if (g->activeTab < 0 || g->activeTab >= offsets.size() || g->sheetTypes.at(g->activeTab) != 0)
        return true;
    const qint64 offset = offsets.at(g->activeTab);
    quint32 rows = 0, columns = 0;
    if (offset < s.size() && sheetDimensions(s, qsizetype(offset), biff8, &rows, &columns)) {
        g->rows = rows;
        g->columns = columns;
    }
    g->date1904 = dateModeOf(s) == 1;
    if (offset >= s.size())
        return true;
    const QString problem = SpecialCells(s, biff8, codePageOf(s), sharedWithNul, cellFormats(s, biff8), g->date1904, g)
                                .read(qsizetype(offset));
    if (!problem.isEmpty()) {
        g->error = Broken + QStringLiteral("：") + problem;
        return false;
    }
    return true;
}

} // namespace

std::optional<QString> xlsShown(double value, const NumberFormat &format, bool date1904)
{
    const QString number = numberText(value);
    switch (format.kind()) {
    case NumberFormat::General:
        return number;
    case NumberFormat::Pattern:
        return format.show(number);
    case NumberFormat::Date:
    case NumberFormat::DateTime:
    case NumberFormat::Time:
        break;
    }
    const QString day = dayText(value, format.kind(), date1904);
    return day.isEmpty() ? number : day;
}

XlsGlobals readXlsGlobals(const QString &path)
{
    XlsGlobals g;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        g.error = file.errorString();
        return g;
    }
    QByteArray s;
    if (!workbookStream(file, &g, &s))
        return g;
    const bool biff8 = u16(s, 4) == 0x0600;
    QList<quint32> offsets; // of each sheet's BOF in the stream
    if (!readSheetList(s, biff8, &g, &offsets))
        return g;
    if (g.encrypted) {
        g.ok = true; // refused by the caller, with its own message
        return g;
    }
    QSet<quint32> sharedWithNul;
    if (!streamSound(s, biff8, offsets, &g, &sharedWithNul) || !readActiveSheet(s, biff8, offsets, sharedWithNul, &g))
        return g;
    g.ok = true;
    return g;
}

} // namespace formats
