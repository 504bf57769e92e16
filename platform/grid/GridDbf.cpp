#include "platform/grid/GridDbf.h"
#include "platform/grid/Grid.h"

#include "cipher/Cipher.h"

#include "platform/Paths.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <shapefil.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace dw {

namespace {

constexpr int MaxWidth = 254;

struct Field {
    char type = 'C';
    int width = 1;
    int decimals = 0;
};

// dBase keeps a number as its text in a field of at most 20 characters.
constexpr int MaxNumberWidth = 20;
// How many rows ahead the writer asks for the texts it will read.
constexpr int ReadAhead = 8;

// The text of a number with `decimals` places; empty for a number no field
// can hold (infinite, not a number).
QByteArray numberText(const Value &v, int decimals)
{
    switch (v.type()) {
    case Type::Real:
        if (!std::isfinite(v.toReal()))
            return {};
        return QByteArray::number(v.toReal(), 'f', decimals);
    case Type::Integer: {
        // Whole numbers beyond the decimal range are written from the integer.
        QByteArray text = QByteArray::number(v.toInteger());
        if (decimals > 0)
            text += '.' + QByteArray(decimals, '0');
        return text;
    }
    default:
        return v.toDecimal().toString(decimals).toLatin1();
    }
}

QString textOf(const Value &v)
{
    return v.type() == Type::DateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : v.toString();
}

QByteArray cellBytes(const Value &v, const Field &f)
{
    switch (f.type) {
    case 'N':
        return numberText(v, f.decimals).rightJustified(f.width, ' ');
    case 'D':
        return v.toDate().toString(QStringLiteral("yyyyMMdd")).toLatin1();
    default:
        return cipher::toGbk(textOf(v)).value_or(QByteArray()); // checked to fit before writing
    }
}

// The first character of `text` that has no GBK form.
QString firstUnencodable(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        if (!cipher::toGbk(text.mid(i, n)))
            return text.mid(i, n);
        i += n - 1;
    }
    return {};
}

// The table library writes a record at a time, seeking to it first: through
// the C library's streams that is a seek, a read and a write for every
// record. Its files are written here instead, through a buffer that a seek
// to where the writing stands leaves alone, so a table goes out in large
// writes. A failure of any write, seek or close on this thread is kept for
// the writer to see: the library does not report those of its last record
// and its header.
thread_local bool t_tableWriteFailed = false;

class TableFile {
public:
    explicit TableFile(int fd) : m_fd(fd)
    {
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            m_size = std::uint64_t(st.st_size);
    }
    ~TableFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    SAOffset read(void *p, SAOffset size, SAOffset count)
    {
        if (!flush() || size == 0)
            return 0;
        const std::uint64_t want = std::uint64_t(size) * count;
        std::uint64_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(m_fd, static_cast<char *>(p) + got, want - got, off_t(m_position + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += std::uint64_t(n);
        }
        m_position += got;
        return SAOffset(got / size);
    }
    SAOffset write(const void *p, SAOffset size, SAOffset count)
    {
        const std::uint64_t bytes = std::uint64_t(size) * count;
        if (!m_buffer.empty() && m_position != m_bufferAt + m_buffer.size() && !flush())
            return 0;
        if (m_buffer.empty())
            m_bufferAt = m_position;
        m_buffer.append(static_cast<const char *>(p), bytes);
        m_position += bytes;
        m_size = std::max(m_size, m_position);
        if (m_buffer.size() >= Capacity && !flush())
            return 0;
        return count;
    }
    bool seek(SAOffset offset, int whence)
    {
        std::uint64_t to = offset;
        if (whence == SEEK_CUR)
            to = m_position + offset;
        else if (whence == SEEK_END)
            to = m_size + offset;
        else if (whence != SEEK_SET)
            return fail();
        m_position = to;
        return true;
    }
    SAOffset tell() const { return SAOffset(m_position); }
    bool flush()
    {
        std::size_t done = 0;
        while (done < m_buffer.size()) {
            const ssize_t n = ::pwrite(m_fd, m_buffer.data() + done, m_buffer.size() - done, off_t(m_bufferAt + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_buffer.clear();
                return fail();
            }
            done += std::size_t(n);
        }
        m_buffer.clear();
        return true;
    }
    bool close()
    {
        const bool flushed = flush();
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? flushed : fail();
    }

private:
    static constexpr std::size_t Capacity = 1 << 20;
    static bool fail()
    {
        t_tableWriteFailed = true;
        return false;
    }
    int m_fd;
    std::uint64_t m_position = 0, m_size = 0, m_bufferAt = 0;
    std::string m_buffer;
};

TableFile *tableFile(SAFile f)
{
    return reinterpret_cast<TableFile *>(f);
}

SAHooks tableHooks()
{
    SAHooks h;
    SASetupDefaultHooks(&h);
    h.FOpen = [](const char *name, const char *access) -> SAFile {
        const bool update = std::strchr(access, '+') != nullptr;
        const int flags = std::strchr(access, 'w') ? O_RDWR | O_CREAT | O_TRUNC : update ? O_RDWR : O_RDONLY;
        const int fd = ::open(name, flags | O_CLOEXEC, 0600);
        if (fd < 0) {
            t_tableWriteFailed = true;
            return nullptr;
        }
        return reinterpret_cast<SAFile>(new TableFile(fd));
    };
    h.FRead = [](void *p, SAOffset size, SAOffset count, SAFile f) { return tableFile(f)->read(p, size, count); };
    h.FWrite = [](void *p, SAOffset size, SAOffset count, SAFile f) { return tableFile(f)->write(p, size, count); };
    h.FSeek = [](SAFile f, SAOffset offset, int whence) -> SAOffset { return tableFile(f)->seek(offset, whence) ? 0 : SAOffset(-1); };
    h.FTell = [](SAFile f) { return tableFile(f)->tell(); };
    h.FFlush = [](SAFile f) { return tableFile(f)->flush() ? 0 : -1; };
    h.FClose = [](SAFile f) {
        TableFile *file = tableFile(f);
        const bool closed = file->close();
        delete file;
        return closed ? 0 : -1;
    };
    return h;
}

QString columnTitle(const ColumnDef &c)
{
    const QString h = QString(c.headerText).replace(u'\n', u' ').replace(u'\r', u' ').simplified();
    return h.isEmpty() ? c.name : h;
}

} // namespace

SaveResult writeDbf(const Grid &grid, const QString &path, QString *error, const SaveStep &step)
{
    const auto &columns = grid.def().columns;
    const int rows = grid.rowCount();
    // The checks take the first fifth of the work, the records the rest.
    SaveSteps checking(step, 0, 20, qint64(rows) * qint64(columns.size()));
    SaveSteps writing(step, 20, 99, rows);
    // Field layout from the column types and the widest value; every text is
    // checked before anything is written.
    std::vector<Field> fields(columns.size());
    for (size_t c = 0; c < columns.size(); ++c) {
        if (!exportsColumn(grid, int(c)))
            continue;
        Field &f = fields[c];
        switch (columns[c].type) {
        case ColumnType::Long:
            f = {'N', 1, 0};
            break;
        case ColumnType::Decimal:
            f = {'N', 1, columns[c].places};
            break;
        case ColumnType::Real:
            f = {'N', 1, 4};
            break;
        case ColumnType::Date:
            f = {'D', 8, 0};
            break;
        case ColumnType::DateTime:
            f = {'C', 19, 0};
            break;
        case ColumnType::String:
            f = {'C', std::max(1, columns[c].size), 0};
            break;
        }
        for (int r = 1; r <= rows; ++r) {
            grid.prefetchCell(r + ReadAhead, int(c));
            if (!checking.at(qint64(c) * rows + r))
                return SaveResult::Cancelled;
            const Value v = grid.item(r, int(c));
            if (v.isNull())
                continue;
            if (f.type == 'N') {
                const QByteArray text = numberText(v, f.decimals);
                if (text.isEmpty() || text.size() > MaxNumberWidth) {
                    // Cut to the field, the number would read back as another.
                    if (error)
                        *error = QStringLiteral("第 %1 行“%2”列的数值“%3”超出 dBase 数值字段的宽度（%4 位），"
                                                "文件没有保存。\n请另存为 Excel 工作簿 (.xlsx) 或 CSV 文件。")
                                     .arg(r)
                                     .arg(columnTitle(columns[c]), v.toString())
                                     .arg(MaxNumberWidth);
                    return SaveResult::Failed;
                }
                f.width = std::max<int>(f.width, int(text.size()));
            } else if (f.type == 'C') {
                const QString *stored = grid.storedText(r, int(c));
                QString other;
                const QString &text = stored ? *stored : (other = textOf(v));
                const auto bytes = cipher::toGbk(text);
                if (!bytes) {
                    if (error)
                        *error = QStringLiteral("第 %1 行“%2”列的“%3”含有 dBase 文件（GBK 编码）不能保存的字符“%4”，"
                                                "文件没有保存。\n请另存为 Excel 工作簿 (.xlsx) 或 CSV 文件。")
                                     .arg(r)
                                     .arg(columnTitle(columns[c]), text, firstUnencodable(text));
                    return SaveResult::Failed;
                }
                if (bytes->size() > MaxWidth) {
                    // Cut to the field, the text would read back as another.
                    if (error)
                        *error = QStringLiteral("第 %1 行“%2”列的文本有 %3 个字节（GBK 编码），超过 dBase 字符字段最多 %4 个字节的限制，"
                                                "文件没有保存。\n请另存为 Excel 工作簿 (.xlsx) 或 CSV 文件。")
                                     .arg(r)
                                     .arg(columnTitle(columns[c]))
                                     .arg(bytes->size())
                                     .arg(MaxWidth);
                    return SaveResult::Failed;
                }
                f.width = std::max<int>(f.width, int(bytes->size()));
            }
        }
        f.width = std::min(f.width, f.type == 'N' ? MaxNumberWidth : MaxWidth);
    }

    // Written beside the target and moved over it when complete. The table
    // library names its file itself: "<path>.part" + ".dbf".
    const QString part = path + QStringLiteral(".part");
    const QString written = part + QStringLiteral(".dbf");
    QFile::remove(written);
    // The owner's alone (it holds ID numbers and accounts): the library
    // writes into the file, keeping its permissions.
    if (!platform::createPrivateFile(written))
        return SaveResult::Failed;
    t_tableWriteFailed = false;
    SAHooks hooks = tableHooks();
    DBFHandle h = DBFCreateLL(QFile::encodeName(written).constData(), "LDID/122", &hooks); // code page 936
    if (!h) {
        QFile::remove(written);
        return SaveResult::Failed;
    }
    bool ok = true;
    QSet<QByteArray> used;
    std::vector<int> fieldColumns; // the grid columns the fields hold, in order
    for (size_t c = 0; c < columns.size() && ok; ++c) {
        if (!exportsColumn(grid, int(c)))
            continue;
        fieldColumns.push_back(int(c));
        QByteArray name = columns[c].name.toLatin1().toUpper().left(10);
        for (int k = 1; used.contains(name) || name.isEmpty(); ++k)
            name = name.left(10 - QByteArray::number(k).size()) + QByteArray::number(k);
        used.insert(name);
        ok = DBFAddNativeFieldType(h, name.constData(), fields[c].type, fields[c].width, fields[c].decimals) >= 0;
    }
    char noDate[] = "        "; // an empty date is blank, never "00000000"
    for (int r = 1; r <= rows && ok && writing.at(r - 1); ++r) {
        grid.prefetchRow(r + ReadAhead);
        for (size_t k = 0; k < fieldColumns.size() && ok; ++k) {
            const int c = fieldColumns[k];
            const int field = int(k);
            const Value v = grid.item(r, c);
            if (v.isNull() && fields[size_t(c)].type == 'D') {
                ok = DBFWriteAttributeDirectly(h, r - 1, field, noDate) != 0;
            } else if (v.isNull()) {
                ok = DBFWriteNULLAttribute(h, r - 1, field) != 0;
            } else {
                QByteArray bytes = cellBytes(v, fields[size_t(c)]);
                ok = DBFWriteAttributeDirectly(h, r - 1, field, bytes.data()) != 0;
            }
        }
    }
    DBFClose(h);
    const bool cancelled = writing.cancelled();
    ok = ok && !cancelled && !t_tableWriteFailed;
    if (ok) {
        QFile::remove(path);
        ok = QFile::rename(written, path);
    }
    if (!ok)
        QFile::remove(written);
    return cancelled ? SaveResult::Cancelled : ok ? SaveResult::Written : SaveResult::Failed;
}

} // namespace dw
