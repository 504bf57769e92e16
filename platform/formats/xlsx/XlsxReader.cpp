// Excel 2007 workbooks: the package is opened with minizip's unzip API and its
// parts are read as a stream with QXmlStreamReader, so a large sheet is never
// held in memory as a whole. The sheet read is the workbook's active tab.
//
// minizip, not QuaZip: QuaZip exports minizip's function names with its own
// (Qt device based) versions, and libxlsxwriter, which the exports use, calls
// minizip by those names; one program cannot load both.
#include "platform/formats/NumberFormat.h"
#include "platform/formats/TableReaders.h"
#include "platform/formats/text/TextDecoding.h"
#include "platform/formats/xlsx/XmlScanner.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <optional>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unzip.h>

namespace formats {

namespace {
// Appends `bytes` to `out` within its room (QByteArray::append goes the
// general way of insert, a cost felt at two appends a cell).
void appendBytes(QByteArray &out, QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype at = out.size();
    out.resize(at + bytes.size());
    std::memcpy(out.data() + at, bytes.data(), size_t(bytes.size()));
}


const QString MainNs = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");

// What a workbook may inflate to. A sheet of 1,000,000 staff rows is about
// 700 MB of XML; a part may hold three times that, the package four times.
constexpr qint64 MaxPartBytes = qint64(2) << 30;
constexpr qint64 MaxPackageBytes = qint64(3) << 30;
// One cell's text, in UTF-8 bytes (a cell holds at most 32,767 characters;
// staff data far less).
constexpr qsizetype MaxCellBytes = 32767;

// The package: a zip file opened with minizip.
class Package {
public:
    explicit Package(const QString &path)
        : m_zip(unzOpen64(QFile::encodeName(path).constData())), m_inflated(std::make_shared<std::atomic<qint64>>(0))
    {
    }
    // A second handle on the same package, for a thread of its own; the
    // bytes inflated count together with the first's.
    Package(const QString &path, const Package &first)
        : m_zip(unzOpen64(QFile::encodeName(path).constData())), m_inflated(first.m_inflated)
    {
    }
    ~Package()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    Package(const Package &) = delete;
    Package &operator=(const Package &) = delete;
    bool ok() const { return m_zip != nullptr; }
    unzFile handle() const { return m_zip; }
    // Counts `n` more bytes inflated; all members' bytes so far.
    qint64 inflate(qint64 n) { return *m_inflated += n; }

private:
    unzFile m_zip;
    std::shared_ptr<std::atomic<qint64>> m_inflated;
};

// One member of the package as a sequential device.
class Member : public QIODevice {
public:
    Member(Package &zip, const QString &name) : m_package(zip), m_zip(zip.handle())
    {
        if (unzLocateFile(m_zip, name.toUtf8().constData(), 0) != UNZ_OK)
            return;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return;
        if (info.uncompressed_size > quint64(MaxPartBytes)) {
            m_tooLarge = true;
            return;
        }
        if (unzOpenCurrentFile(m_zip) != UNZ_OK)
            return;
        m_size = qint64(info.uncompressed_size);
        m_open = true;
        QIODevice::open(QIODevice::ReadOnly);
    }
    ~Member() override
    {
        if (m_open)
            unzCloseCurrentFile(m_zip);
    }
    bool isSequential() const override { return true; }
    qint64 total() const { return m_size; }
    qint64 done() const { return m_done; }
    bool failed() const { return m_failed; }
    // The member inflates (or says it inflates) beyond the limits.
    bool tooLarge() const { return m_tooLarge; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        if (m_failed)
            return -1;
        if (!m_open)
            return 0; // read whole, its checksum checked
        const int n = unzReadCurrentFile(m_zip, data, unsigned(std::min<qint64>(max, 1 << 20)));
        if (n < 0) {
            m_failed = true;
            return -1;
        }
        if (n == 0) {
            // At the end: the member's bytes must match its checksum.
            m_open = false;
            if (unzCloseCurrentFile(m_zip) != UNZ_OK) {
                m_failed = true;
                return -1;
            }
        }
        m_done += n;
        if (m_package.inflate(n) > MaxPackageBytes || m_done > MaxPartBytes) {
            m_failed = m_tooLarge = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    Package &m_package;
    unzFile m_zip;
    qint64 m_size = 0;
    qint64 m_done = 0;
    bool m_open = false;
    bool m_failed = false;
    bool m_tooLarge = false;
};

// Reads a source ahead on a thread of its own, a few chunks at most, so that
// inflating the next part of a member overlaps scanning this one.
class ReadAhead {
public:
    explicit ReadAhead(XmlScanner::Source source) : m_source(std::move(source)), m_thread([this] { run(); }) {}
    ~ReadAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    qint64 read(char *data, qint64 max)
    {
        if (m_offset == m_current.size()) {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_chunks.empty() || m_end; });
            if (m_chunks.empty())
                return m_failed ? -1 : 0;
            m_current = std::move(m_chunks.front());
            m_chunks.pop_front();
            m_offset = 0;
            m_changed.notify_all();
        }
        const qint64 n = std::min<qint64>(max, m_current.size() - m_offset);
        std::memcpy(data, m_current.constData() + m_offset, size_t(n));
        m_offset += n;
        return n;
    }

private:
    static constexpr qsizetype Chunk = 1 << 20;
    static constexpr size_t Ahead = 4;

    void run()
    {
        try {
            produce();
        } catch (const std::bad_alloc &) {
            // no memory for the next chunk: the reading fails, the program goes on
            std::lock_guard lock(m_mutex);
            m_end = m_failed = true;
            m_changed.notify_all();
        }
    }

    void produce()
    {
        for (;;) {
            QByteArray chunk(Chunk, Qt::Uninitialized);
            const qint64 n = m_source(chunk.data(), Chunk);
            std::unique_lock lock(m_mutex);
            if (n <= 0) {
                m_end = true;
                m_failed = n < 0;
                m_changed.notify_all();
                return;
            }
            chunk.truncate(n);
            m_changed.wait(lock, [this] { return m_chunks.size() < Ahead || m_stop; });
            if (m_stop)
                return;
            m_chunks.push_back(std::move(chunk));
            m_changed.notify_all();
        }
    }

    XmlScanner::Source m_source;
    QByteArray m_current; // the consumer's chunk
    qsizetype m_offset = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_chunks;
    bool m_end = false;
    bool m_failed = false;
    bool m_stop = false;
    std::thread m_thread; // last: it starts reading at once
};

// The bytes of an XML part as UTF-8 for the scanner, whatever the part is
// written in: UTF-8 (a byte-order mark dropped), or what its byte-order mark
// or declaration names, GBK and its supersets or UTF-16, converted strictly.
// A part in another character set, or with bytes that are not of its set,
// fails with `error` set.
class Utf8Source {
public:
    explicit Utf8Source(XmlScanner::Source raw) : m_raw(std::move(raw)) {}
    ~Utf8Source()
    {
        if (m_iconv != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_iconv);
    }
    Utf8Source(const Utf8Source &) = delete;
    Utf8Source &operator=(const Utf8Source &) = delete;
    const QString &error() const { return m_error; }

    qint64 read(char *data, qint64 max)
    {
        if (!m_started && !start())
            return -1;
        if (m_iconv == reinterpret_cast<iconv_t>(-1)) {
            // UTF-8: the bytes as they are, those read at the start first.
            if (!m_in.isEmpty()) {
                const qint64 n = std::min<qint64>(max, m_in.size());
                std::memcpy(data, m_in.constData(), size_t(n));
                m_in.remove(0, n);
                return n;
            }
            return m_raw(data, max);
        }
        return convert(data, max);
    }

private:
    bool failed(const QString &why)
    {
        m_error = why;
        return false;
    }

    // Reads the first bytes and decides the character set.
    bool start()
    {
        m_started = true;
        m_in.resize(64 * 1024);
        qint64 have = 0;
        while (have < 1024) {
            const qint64 n = m_raw(m_in.data() + have, m_in.size() - have);
            if (n < 0)
                return false;
            if (n == 0) {
                m_end = true;
                break;
            }
            have += n;
        }
        m_in.truncate(have);
        QByteArray from;
        if (m_in.startsWith("\xEF\xBB\xBF")) {
            m_in.remove(0, 3);
        } else if (m_in.startsWith("\xFF\xFE") || m_in.startsWith("\xFE\xFF")) {
            from = "UTF-16";
        } else if (m_in.startsWith("<?xml")) {
            const qsizetype end = m_in.indexOf("?>");
            const QByteArray declaration = m_in.left(end < 0 ? 0 : end);
            const qsizetype at = declaration.indexOf("encoding");
            if (at >= 0) {
                qsizetype q = at + 8;
                while (q < declaration.size() && (declaration.at(q) == ' ' || declaration.at(q) == '='))
                    ++q;
                const qsizetype close = q < declaration.size() ? declaration.indexOf(declaration.at(q), q + 1) : -1;
                const QByteArray name = close > q ? declaration.mid(q + 1, close - q - 1).trimmed().toUpper() : QByteArray();
                if (name == "GBK" || name == "GB2312" || name == "GB18030" || name == "CP936")
                    from = "GB18030";
                else if (name != "UTF-8" && name != "UTF8")
                    return failed(QStringLiteral("XML声明的编码“%1”无法识别").arg(QString::fromLatin1(name)));
            }
        }
        if (!from.isEmpty()) {
            m_iconv = iconv_open("UTF-8", from.constData());
            if (m_iconv == reinterpret_cast<iconv_t>(-1))
                return failed(QStringLiteral("无法转换%1编码").arg(QString::fromLatin1(from)));
        }
        return true;
    }

    // Converts the bytes read into `data`, reading more as needed.
    qint64 convert(char *data, qint64 max)
    {
        for (;;) {
            if (!m_in.isEmpty()) {
                char *src = m_in.data();
                size_t srcLeft = size_t(m_in.size());
                char *dst = data;
                size_t dstLeft = size_t(max);
                const size_t rc = iconv(m_iconv, &src, &srcLeft, &dst, &dstLeft);
                const int err = rc == size_t(-1) ? errno : 0;
                m_consumed += qint64(m_in.size()) - qint64(srcLeft);
                m_in.remove(0, m_in.size() - qsizetype(srcLeft));
                const qint64 out = qint64(max) - qint64(dstLeft);
                if (err == EILSEQ)
                    return failed(QStringLiteral("第%1个字节不是声明的编码的文字").arg(m_consumed + 1)), -1;
                if (out > 0)
                    return out;
                if (err == E2BIG)
                    return -1; // no room for one character: cannot happen with the scanner's chunks
                // EINVAL: a character goes on in the bytes not yet read
            }
            if (m_end) {
                if (!m_in.isEmpty())
                    return failed(QStringLiteral("最后一个字符不完整")), -1;
                return 0;
            }
            const qsizetype old = m_in.size();
            m_in.resize(old + 64 * 1024);
            const qint64 n = m_raw(m_in.data() + old, 64 * 1024);
            if (n < 0)
                return -1;
            m_in.truncate(old + n);
            if (n == 0)
                m_end = true;
        }
    }

    XmlScanner::Source m_raw;
    QByteArray m_in; // read, not yet handed on
    bool m_started = false;
    bool m_end = false;
    iconv_t m_iconv = reinterpret_cast<iconv_t>(-1);
    qint64 m_consumed = 0;
    QString m_error;
};

// An XML part of the package, opened for reading.
class Part {
public:
    Part(Package &zip, const QString &name) : m_member(zip, name)
    {
        if (m_member.isOpen())
            m_xml.setDevice(&m_member);
    }
    bool ok() const { return m_member.isOpen(); }
    QXmlStreamReader &xml() { return m_xml; }
    qint64 size() const { return m_member.total(); }
    qint64 pos() const { return m_member.done(); }
    bool failed() const { return m_member.failed(); }
    bool tooLarge() const { return m_member.tooLarge(); }
    // The part for the fast scanner (instead of xml()), inflated ahead on a
    // second thread; nothing else may read the package meanwhile.
    XmlScanner::Source source()
    {
        m_ahead = std::make_unique<ReadAhead>([this](char *data, qint64 max) { return m_member.read(data, max); });
        m_utf8 = std::make_unique<Utf8Source>([this](char *data, qint64 max) { return m_ahead->read(data, max); });
        return [this](char *data, qint64 max) { return m_utf8->read(data, max); };
    }
    // Why the part's text could not be read as UTF-8; empty when it could.
    QString encodingError() const { return m_utf8 ? m_utf8->error() : QString(); }

private:
    Member m_member;
    QXmlStreamReader m_xml;
    std::unique_ptr<Utf8Source> m_utf8; // reads m_ahead
    std::unique_ptr<ReadAhead> m_ahead; // goes first: it reads m_member
};

// "xl/workbook.xml" + "worksheets/sheet1.xml" -> "xl/worksheets/sheet1.xml".
QString resolve(const QString &base, const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    QStringList parts = base.split(u'/');
    parts.removeLast();
    for (const QString &p : target.split(u'/')) {
        if (p == QLatin1String(".."))
        {
            if (!parts.isEmpty())
                parts.removeLast();
        }
        else if (p != QLatin1String("."))
            parts << p;
    }
    return parts.join(u'/');
}

QString relsOf(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct Relation {
    QString target;
    QString type;
};

QHash<QString, Relation> readRelations(Package &zip, const QString &part)
{
    QHash<QString, Relation> rels;
    Part p(zip, relsOf(part));
    if (!p.ok())
        return rels;
    auto &xml = p.xml();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto a = xml.attributes();
            rels.insert(a.value(QLatin1String("Id")).toString(),
                        {resolve(part, a.value(QLatin1String("Target")).toString()),
                         a.value(QLatin1String("Type")).toString()});
        }
    }
    return rels;
}

// The text of a string item (<si> or <is>): its <t> elements, without the
// phonetic runs (<rPh>). The scanner stands just after the item's start
// tag, <si> of a shared string (`shared`) or <is> of a cell. On failure
// `error` says why.
bool scanItemText(XmlScanner &xml, bool shared, QByteArray *text, QString *error)
{
    auto failed = [&] {
        *error = QStringLiteral("工作簿已损坏：") + xml.error();
        return false;
    };
    text->truncate(0); // its room kept (clear() frees it)
    int phonetic = 0;
    bool inT = false;
    for (;;) {
        switch (xml.next()) {
        case XmlScanner::StartElement:
            if (xml.nameIs("rPh"))
                ++phonetic;
            else if (xml.nameIs("t"))
                inT = true;
            break;
        case XmlScanner::EndElement:
            if (xml.nameIs("rPh"))
                --phonetic;
            else if (xml.nameIs("t"))
                inT = false;
            else if (shared ? xml.nameIs("si") : xml.nameIs("is"))
                return true;
            break;
        case XmlScanner::Text:
            if (inT && phonetic == 0) {
                if (text->size() + xml.text().size() > MaxCellBytes) {
                    *error = QStringLiteral("单元格文本超过%1字节，工作簿无法导入").arg(MaxCellBytes);
                    return false;
                }
                appendBytes(*text, xml.text()); // a copy: the scanner's text is a view into its buffer
            }
            break;
        default:
            return failed();
        }
    }
}

// A string item's text (UTF-8, as scanItemText() gives it) with the escapes
// of the format decoded: "_xHHHH_" stands for the UTF-16 code unit HHHH
// (hexadecimal), which is how workbooks carry characters XML cannot hold
// ("_x000D_" a carriage return); "_x005F_" is the underscore of text that
// reads like an escape ("_x005F_x000D_" is "_x000D_" as written).
QString itemText(const QByteArray &utf8)
{
    QString text = QString::fromUtf8(utf8);
    if (!utf8.contains("_x"))
        return text;
    auto hex = [](QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return int(u - u'0');
        if (u >= u'A' && u <= u'F')
            return int(u - u'A' + 10);
        if (u >= u'a' && u <= u'f')
            return int(u - u'a' + 10);
        return -1;
    };
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'_' && i + 6 < n && text[i + 1] == u'x' && text[i + 6] == u'_') {
            int unit = 0;
            int k = 2;
            for (; k < 6; ++k) {
                const int h = hex(text[i + k]);
                if (h < 0)
                    break;
                unit = unit * 16 + h;
            }
            if (k == 6) {
                out += QChar(char16_t(unit));
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Column number (0-based) of a cell reference such as "AB12"; -1 when none.
int columnOf(QByteArrayView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const char c = ref[i];
        if (c >= 'A' && c <= 'Z')
            col = col * 26 + (c - 'A' + 1);
        else if (c >= 'a' && c <= 'z')
            col = col * 26 + (c - 'a' + 1);
        else
            break;
        if (col > 16384)
            return -1;
    }
    return i == 0 ? -1 : col - 1;
}

// A shared string's index as a cell's value gives it: digits, blanks around
// (what QByteArray::toInt() takes, read faster for plain digits).
// A shared string's index written as plain digits (at most nine);
// `digits` false for anything else.
int plainIndex(QByteArrayView raw, bool *digits)
{
    *digits = false;
    const qsizetype n = raw.size();
    if (n == 0 || n > 9)
        return 0;
    int v = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (raw[i] < '0' || raw[i] > '9')
            return 0;
        v = v * 10 + (raw[i] - '0');
    }
    *digits = true;
    return v;
}

int indexOf(QByteArrayView raw, bool *ok)
{
    bool digits = false;
    const int v = plainIndex(raw, &digits);
    if (digits) {
        *ok = true;
        return v;
    }
    return raw.trimmed().toInt(ok);
}

// A row's number as its attribute writes it (what toLongLong() takes, read
// faster for plain digits).
qint64 rowNumberOf(QByteArrayView raw, bool *ok)
{
    const qsizetype n = raw.size();
    if (n > 0 && n <= 15) {
        qint64 v = 0;
        qsizetype i = 0;
        for (; i < n && raw[i] >= '0' && raw[i] <= '9'; ++i)
            v = v * 10 + (raw[i] - '0');
        if (i == n) {
            *ok = true;
            return v;
        }
    }
    return raw.toLongLong(ok);
}

// The text of a cell's value as its style shows it; nullopt with `problem`
// set when the value cannot be taken. A whole number is taken with the digits
// the file writes, a fraction with its 15 significant digits, each formatted
// as its style shows it; one written with an exponent
// that leaves out digits beyond those a spreadsheet keeps (15) is refused,
// quoting the file's text: its digits are not in the file. A boolean shows
// TRUE or FALSE, a date cell (t="d", ISO text) the date it holds, a text
// formula's result (t="str") its text with the format's escapes decoded.
std::optional<QString> cellValue(QByteArrayView type, const QString &v, const NumberFormat &format, bool date1904,
                                 QString *problem)
{
    if (type.isEmpty() || type == "n") {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            return v;
        if (!numberInRange(d)) {
            *problem = QStringLiteral("的数字“%1”超出了可导入的范围").arg(v.trimmed());
            return std::nullopt;
        }
        qsizetype invented = 0;
        const auto digits = writtenDigits(QStringView(v).trimmed(), &invented);
        if (digits && invented > 0 && std::fabs(d) >= 1e15) {
            *problem = QStringLiteral("的数字“%1”没有写出全部数字，无法知道它的每一位；"
                                      "请将这一列设为文本格式、填入完整的数字后再导入")
                           .arg(v.trimmed());
            return std::nullopt;
        }
        // A fraction as a spreadsheet shows it, from its 15 significant
        // digits (files write doubles with 17: 2.6749999999999998 is 2.675);
        // a whole number with every digit the file writes.
        const QString number = digits && !digits->contains(u'.') ? *digits : numberText(d);
        switch (format.kind()) {
        case NumberFormat::General:
            return number;
        case NumberFormat::Pattern:
            if (auto shown = format.show(number))
                return shown;
            *problem = QStringLiteral("的数字格式“%1”无法按表格显示的样子读出；"
                                      "请将这一列设为文本格式、填入要导入的内容后再导入")
                           .arg(format.code());
            return std::nullopt;
        default:
            if (const QString text = dayText(d, format.kind(), date1904); !text.isEmpty())
                return text;
            return number;
        }
    }
    if (type == "b") {
        if (v == u"1" || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("TRUE");
        if (v == u"0" || v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("FALSE");
        *problem = QStringLiteral("的逻辑值“%1”无法识别").arg(v);
        return std::nullopt;
    }
    if (type == "str")
        return itemText(v.toUtf8());
    if (type == "d") {
        QDateTime at = QDateTime::fromString(v.trimmed(), Qt::ISODateWithMs);
        if (!at.isValid())
            at = QDateTime(QDate::fromString(v.trimmed(), Qt::ISODate), QTime(0, 0));
        if (!at.isValid()) {
            *problem = QStringLiteral("的日期“%1”无法识别").arg(v);
            return std::nullopt;
        }
        const QString time = at.time().toString(QStringLiteral("hh:mm:ss"));
        if (format.kind() == NumberFormat::Time)
            return time;
        const QString date = at.date().toString(QStringLiteral("yyyy-MM-dd"));
        // A date format shows the day alone; a general one its time too, when it has one.
        if (format.kind() == NumberFormat::DateTime || (format.kind() != NumberFormat::Date && at.time() != QTime(0, 0)))
            return date + u' ' + time;
        return date;
    }
    return v; // e
}

// The cell styles (cellXfs, by index) of the workbook's styles part and what
// each shows of a number; empty without such a part.
std::vector<NumberFormat> readStyles(Package &zip, const QString &part)
{
    std::vector<NumberFormat> shown;
    if (part.isEmpty())
        return shown;
    Part p(zip, part);
    if (!p.ok())
        return shown;
    QHash<int, NumberFormat> custom;
    bool inCellXfs = false;
    auto &xml = p.xml();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (!xml.isStartElement())
            continue;
        const auto attrs = xml.attributes();
        if (xml.name() == QLatin1String("numFmt")) {
            bool ok = false;
            const int id = attrs.value(QLatin1String("numFmtId")).toInt(&ok);
            if (ok)
                custom.insert(id, NumberFormat::fromCode(attrs.value(QLatin1String("formatCode")).toString()));
        } else if (xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && xml.name() == QLatin1String("xf") && shown.size() < 65536) {
            bool ok = false;
            const int id = attrs.value(QLatin1String("numFmtId")).toInt(&ok);
            shown.push_back(!ok ? NumberFormat() : custom.contains(id) ? custom.value(id) : NumberFormat::builtin(id));
        }
    }
    // Every style shows numbers as they are: the cells need not look at theirs.
    if (std::all_of(shown.begin(), shown.end(), [](const NumberFormat &f) { return f.kind() == NumberFormat::General; }))
        shown.clear();
    return shown;
}

const QString NotUtf8 = QStringLiteral("不是UTF-8编码的文字");
const QString NoResult = QStringLiteral("是没有计算结果的公式；请先用电子表格程序打开这个文件、保存后再导入");

// Why a part could not be scanned: its character set, or the scanner's error.
QString partError(const Part &p, const XmlScanner &xml)
{
    const QString encoding = p.encodingError();
    return encoding.isEmpty() ? xml.error() : encoding;
}

QString withEncoding(const QString &error, const Part &p)
{
    const QString encoding = p.encodingError();
    return encoding.isEmpty() ? error : QStringLiteral("工作簿已损坏：") + encoding;
}

// The inflated size of a part as the package states it (for progress).
qint64 sheetSize(Package &zip, const QString &name)
{
    Member m(zip, name);
    return m.isOpen() ? m.total() : 0;
}

// The shared strings of a workbook, read on a thread of their own through a
// second handle on the package while the sheet is scanned.
class SharedStrings {
public:
    SharedStrings(const QString &path, Package &zip, const QString &part, const QString &tooLarge)
        : m_zip(path, zip), m_part(part), m_tooLarge(tooLarge), m_thread([this] { run(); })
    {
    }
    ~SharedStrings()
    {
        m_stop = true;
        m_thread.join();
    }
    SharedStrings(const SharedStrings &) = delete;
    SharedStrings &operator=(const SharedStrings &) = delete;

    // Waits for the strings, calling `progress` with the bytes read now and
    // then; false when it cancels (the reading is stopped).
    bool wait(const std::function<bool(qint64 done)> &progress)
    {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            m_changed.wait_for(lock, std::chrono::milliseconds(50));
            if (m_done || !progress)
                continue;
            lock.unlock();
            if (!progress(m_consumed)) {
                m_stop = true;
                return false;
            }
            lock.lock();
        }
        if (m_outOfMemory)
            throw std::bad_alloc();
        return true;
    }
    // After wait(): the strings, or why they could not be read.
    const QStringList &strings() const { return m_strings; }
    const std::optional<ReadOutcome> &failure() const { return m_failure; }
    qint64 consumed() const { return m_consumed; }

private:
    void run()
    {
        try {
            read();
        } catch (const std::bad_alloc &) {
            m_strings = {};
            m_outOfMemory = true;
        }
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }

    void read()
    {
        Part p(m_zip, m_part);
        if (p.tooLarge())
            return void(m_failure = ReadOutcome{ReadStatus::Failed, m_tooLarge});
        if (!p.ok())
            return void(m_failure = ReadOutcome{ReadStatus::Failed, QStringLiteral("工作簿已损坏：无法读取共享字符串")});
        XmlScanner xml(p.source());
        QByteArray text;
        QString error;
        for (XmlScanner::Token t = xml.next(); t != XmlScanner::EndOfDocument; t = xml.next()) {
            if (t == XmlScanner::Invalid)
                return void(m_failure = ReadOutcome{ReadStatus::Failed,
                                                    p.tooLarge() ? m_tooLarge
                                                                 : QStringLiteral("工作簿已损坏：共享字符串") + partError(p, xml)});
            // Stopped (cancelled, or the sheet failed first): at once, even
            // in a part of little else than markup.
            if (m_stop.load(std::memory_order_relaxed))
                return void(m_failure = ReadOutcome{ReadStatus::Stopped, {}});
            if (t != XmlScanner::StartElement)
                continue;
            if (xml.nameIs("sst")) {
                const int count = xml.attribute("uniqueCount").toInt();
                if (count > 0 && count < 2'000'000)
                    m_strings.reserve(count);
            } else if (xml.nameIs("si")) {
                // Most items are a text alone, <t>…</t></si>: read at once.
                if (xml.childTextThenEnd("t")) {
                    if (xml.text().size() > MaxCellBytes)
                        return void(m_failure = ReadOutcome{
                                        ReadStatus::Failed,
                                        p.tooLarge() ? m_tooLarge
                                                     : withEncoding(QStringLiteral("单元格文本超过%1字节，工作簿无法导入")
                                                                        .arg(MaxCellBytes),
                                                                    p)});
                    text.truncate(0);
                    appendBytes(text, xml.text());
                } else if (!scanItemText(xml, true, &text, &error))
                    return void(m_failure = ReadOutcome{ReadStatus::Failed, p.tooLarge() ? m_tooLarge : withEncoding(error, p)});
                if (!isUtf8(text))
                    return void(m_failure = ReadOutcome{ReadStatus::Failed,
                                                        QStringLiteral("工作簿已损坏：第%1个共享字符串不是UTF-8编码的文字")
                                                            .arg(m_strings.size() + 1)});
                m_strings.append(itemText(text));
                if (m_strings.size() % 2048 == 0)
                    m_consumed = xml.consumed();
            }
        }
        m_consumed = xml.consumed();
    }

    Package m_zip;
    const QString m_part;
    const QString m_tooLarge;
    QStringList m_strings;
    std::optional<ReadOutcome> m_failure;
    std::atomic<qint64> m_consumed{0};
    std::atomic<bool> m_stop{false};
    bool m_outOfMemory = false;
    bool m_done = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread; // last: it starts reading at once
};

// The cells of the sheet, scanned on a thread of their own and handed on in
// batches of rows. A cell's value is a shared string's index (looked up when
// the shared strings are read) or its text. What fails in the sheet comes at
// its place, after the cells before it: the rows before it are still handed
// on in order, so the first row that fails is the one named.
struct SheetBatch {
    struct Cell {
        int column;
        int shared = -1;      // the shared string that is the value; -1: the text is
        int sharedAfter = -1; // the largest shared index taken after the last problem (-1: none)
        int text = -1;        // index into texts; -1: empty
        int problem = -1;     // index into problems; -1: none known yet
    };
    struct Row {
        qint64 number;
        qint64 consumed; // bytes of the sheet scanned at its end
        int firstCell;
        int cells;
        bool complete; // false: the sheet failed inside the row, after its cells
    };
    std::vector<Row> rows;
    std::vector<Cell> cells;
    std::vector<QString> texts;
    std::vector<QString> problems;
    std::optional<ReadOutcome> failure; // the last batch: the sheet's failure after its rows
    bool last = false;
};

class SheetScan {
public:
    SheetScan(Part &part, const QString &tooLarge, std::vector<NumberFormat> styles, bool date1904, bool staleResults)
        : m_part(part), m_tooLarge(tooLarge), m_styles(std::move(styles)), m_date1904(date1904),
          m_staleResults(staleResults),
          m_thread([this] { run(); })
    {
    }
    ~SheetScan()
    {
        m_stopNow = true;
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    SheetScan(const SheetScan &) = delete;
    SheetScan &operator=(const SheetScan &) = delete;

    // The next batch (the last one has `last` set).
    SheetBatch next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_batches.empty(); });
        SheetBatch batch = std::move(m_batches.front());
        m_batches.pop_front();
        m_changed.notify_all();
        if (batch.last && m_outOfMemory)
            throw std::bad_alloc();
        return batch;
    }

private:
    static constexpr size_t RowsABatch = 1024;
    // Batches scanned ahead, while the shared strings are still read.
    static constexpr size_t Ahead = 48;

    void run()
    {
        try {
            scan();
        } catch (const std::bad_alloc &) {
            m_outOfMemory = true;
            m_batch = {};
            m_batch.failure = ReadOutcome{ReadStatus::Failed, {}};
            hand(true);
        }
    }

    // Hands the batch on; false when the reading is stopped.
    bool hand(bool last)
    {
        m_batch.last = last;
        m_cellsABatch = std::max(m_cellsABatch, m_batch.cells.size());
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this, last] { return m_batches.size() < Ahead || m_stop || last; });
        if (m_stop && !last)
            return false;
        m_batches.push_back(std::move(m_batch));
        m_changed.notify_all();
        m_batch = {};
        m_batch.rows.reserve(RowsABatch);
        m_batch.cells.reserve(m_cellsABatch);
        return true;
    }

    void fail(const QString &why)
    {
        m_batch.failure = ReadOutcome{ReadStatus::Failed, why};
        hand(true);
    }

    int problem(const QString &why)
    {
        m_batch.problems.push_back(why);
        return int(m_batch.problems.size()) - 1;
    }

    void scan()
    {
        XmlScanner xml(m_part.source());
        m_xml = &xml;
        for (XmlScanner::Token t = nextToken(); t != XmlScanner::EndOfDocument; t = nextToken()) {
            if (t == XmlScanner::Invalid)
                return failInRow(damaged());
            // Stopped: at once, not at the next row (a hostile part may hold
            // none for a long way).
            if (m_stopNow.load(std::memory_order_relaxed))
                return;
            if (t == XmlScanner::StartElement && xml.nameIs("row")) {
                if (!startRow())
                    return;
            } else if (t == XmlScanner::StartElement && xml.nameIs("c") && m_inRow) {
                if (!readCell())
                    return;
            } else if (t == XmlScanner::EndElement && xml.nameIs("row")) {
                endRow();
            }
        }
        if (m_part.failed())
            return fail(QStringLiteral("工作表已损坏"));
        hand(true);
    }

    // Inside a row, a cell written plainly is read at once (its start tag
    // given as the token, the rest read with it).
    XmlScanner::Token nextToken()
    {
        m_fast = m_inRow && m_xml->plainCell(&m_plain);
        return m_fast ? XmlScanner::StartElement : m_xml->next();
    }

    QString damaged() const
    {
        return m_part.tooLarge() ? m_tooLarge : QStringLiteral("工作表已损坏：") + partError(m_part, *m_xml);
    }

    // Fails the sheet, with the row being scanned when it fails inside one.
    void failInRow(const QString &why)
    {
        if (m_inRow) {
            SheetBatch::Row &row = m_batch.rows.back();
            row.cells = int(m_batch.cells.size()) - row.firstCell;
            row.complete = false;
        }
        fail(why);
    }

    // A row starts; false when the reading is stopped.
    bool startRow()
    {
        if (m_inRow) {
            // A row inside a row: the cells so far are dropped.
            m_batch.rows.pop_back();
            m_batch.cells.resize(size_t(m_rowFirstCell));
        } else if (m_batch.rows.size() >= RowsABatch && !hand(false)) {
            return false;
        }
        bool ok = false;
        const qint64 r = rowNumberOf(m_xml->rawAttribute("r"), &ok);
        m_rowNumber = ok ? r : m_rowNumber + 1;
        m_inRow = true;
        m_nextColumn = 0;
        m_rowFirstCell = int(m_batch.cells.size());
        m_batch.rows.push_back({m_rowNumber, 0, m_rowFirstCell, 0, true});
        return true;
    }

    void endRow()
    {
        if (m_inRow) {
            m_inRow = false;
            SheetBatch::Row &row = m_batch.rows.back();
            row.cells = int(m_batch.cells.size()) - row.firstCell;
            row.consumed = m_xml->consumed();
        } else {
            // The end of a row around a row: the inner row's cells once more
            // (batches are handed on only where a row starts, so the inner
            // row is in this one).
            SheetBatch::Row again = m_batch.rows.back();
            again.consumed = m_xml->consumed();
            m_batch.rows.push_back(again);
        }
    }

    // The cell being read.
    struct CellRead {
        SheetBatch::Cell cell;
        const NumberFormat *shown = nullptr; // what its style shows of a number
        bool sharedType = false;
        QString value; // the value when it is no shared string
        bool isShared = false;
        QString known; // the last problem found in the cell itself
        bool formula = false;
        bool hasValue = false;
        // A problem found here replaces one before it, and one of a shared
        // index taken before it.
        void setProblem(const QString &why)
        {
            known = why;
            cell.sharedAfter = -1;
        }
    };

    // A cell; false when the reading stops at it.
    bool readCell()
    {
        const QByteArrayView ref = m_fast ? m_plain.r : m_xml->rawAttribute("r");
        const int col = ref.isNull() ? m_nextColumn : columnOf(ref);
        if (col < 0)
            return failInRow(QStringLiteral("工作表已损坏：单元格位置无效")), false;
        const QByteArrayView typeAttribute = m_fast ? m_plain.t : m_xml->rawAttribute("t");
        m_type.clear();
        if (!typeAttribute.isEmpty())
            m_type.assign(typeAttribute.data(), size_t(typeAttribute.size()));
        CellRead c{SheetBatch::Cell{col}, styleShown()};
        c.sharedType = m_type.size() == 1 && m_type[0] == 's';
        m_raw.clear();
        // Most cells are a value alone, <v>…</v></c>: read at once. (A plain
        // cell without <v> is an empty element: its end was read with it.)
        const bool whole = m_fast ? !m_plain.value.isNull() : m_xml->childTextThenEnd("v");
        if (whole && !wholeValue(c))
            return false;
        if (!whole && !m_fast && !cellChildren(c))
            return false;
        // An error value, typed or computed, is no data; nor is a formula
        // whose result the file does not hold.
        if (c.known.isEmpty() && m_type == "e")
            c.known = QStringLiteral("是错误值“%1”，请改正后再导入").arg(c.value);
        else if (c.known.isEmpty() && c.formula && (!c.hasValue || m_staleResults || (m_raw.empty() && m_type != "str")))
            c.known = NoResult;
        if (!c.known.isEmpty())
            c.cell.problem = problem(c.known);
        // (A shared index beyond the strings is found when the rows are
        // handed on, with the strings read.)
        if (!c.isShared) {
            c.cell.shared = -1;
            if (!c.value.isEmpty()) {
                m_batch.texts.push_back(std::move(c.value));
                c.cell.text = int(m_batch.texts.size()) - 1;
            }
        }
        m_nextColumn = col + 1;
        m_batch.cells.push_back(c.cell);
        if (c.cell.problem >= 0)
            return failInRow({}), false; // the cell's problem stops the reading; nothing after it is read
        return true;
    }

    // A number is taken as the text its style shows, as a copy of the
    // sheet's cells gives it.
    const NumberFormat *styleShown() const
    {
        static const NumberFormat general;
        const QByteArrayView style = m_styles.empty() ? QByteArrayView() : m_fast ? m_plain.s : m_xml->rawAttribute("s");
        if (!style.isEmpty()) {
            bool ok = false;
            const qsizetype i = style.toLongLong(&ok);
            if (ok && i >= 0 && i < qsizetype(m_styles.size()))
                return &m_styles[size_t(i)];
        }
        return &general;
    }

    bool tooLong(const CellRead &c)
    {
        failInRow(QStringLiteral("第%1行第%2列的单元格超过%3字节，工作簿无法导入")
                      .arg(m_rowNumber)
                      .arg(c.cell.column + 1)
                      .arg(MaxCellBytes));
        return false;
    }

    // A cell whose value was read with its start: its <v>'s text.
    bool wholeValue(CellRead &c)
    {
        const QByteArrayView text = m_fast ? m_plain.value : m_xml->text();
        if (text.size() > MaxCellBytes)
            return tooLong(c);
        bool digits = false;
        const int index = c.sharedType ? plainIndex(text, &digits) : 0;
        if (digits) {
            // (What takeValue() finds for these, without the copy.)
            c.cell.shared = index;
            c.cell.sharedAfter = std::max(c.cell.sharedAfter, index);
            c.isShared = true;
            c.hasValue = true;
        } else {
            m_raw.append(text.data(), size_t(text.size()));
            takeValue(c);
        }
        return true;
    }

    // The value of a <v> just read (in m_raw).
    void takeValue(CellRead &c)
    {
        if (!isUtf8(QByteArrayView(m_raw))) {
            c.setProblem(NotUtf8);
        } else if (c.sharedType) {
            bool ok = false;
            const int i = indexOf(QByteArrayView(m_raw), &ok);
            if (!ok || i < 0) {
                c.setProblem(QStringLiteral("引用了不存在的字符串"));
                c.value.clear();
                c.isShared = false;
            } else {
                c.cell.shared = i;
                c.cell.sharedAfter = std::max(c.cell.sharedAfter, i);
                c.isShared = true;
            }
        } else {
            QString problem;
            const QString written = QString::fromUtf8(QByteArrayView(m_raw));
            c.value = cellValue(QByteArrayView(m_type), written, *c.shown, m_date1904, &problem).value_or(QString());
            if (!problem.isEmpty())
                c.setProblem(problem);
            c.isShared = false;
        }
        c.hasValue = true;
    }

    // The elements of a cell up to its end: its value, inline text and
    // formula; false when the reading stops in it.
    bool cellChildren(CellRead &c)
    {
        XmlScanner &xml = *m_xml;
        int depth = 0;
        bool inV = false;
        bool endRead = false; // a value's text and end tag read at once: its end comes next
        for (;;) {
            const XmlScanner::Token u = endRead ? XmlScanner::EndElement : xml.next();
            endRead = false;
            if (u == XmlScanner::Invalid || u == XmlScanner::EndOfDocument)
                return failInRow(damaged()), false;
            if (u == XmlScanner::StartElement) {
                if (depth == 0 && xml.nameIs("is")) {
                    if (!inlineText(c))
                        return false;
                    continue;
                }
                inV = depth == 0 && xml.nameIs("v");
                c.formula = c.formula || (depth == 0 && xml.nameIs("f"));
                ++depth;
                if (inV && xml.textThenEnd()) {
                    if (qsizetype(m_raw.size()) + xml.text().size() > MaxCellBytes)
                        return tooLong(c);
                    m_raw.append(xml.text().data(), size_t(xml.text().size()));
                    endRead = true;
                }
            } else if (u == XmlScanner::EndElement) {
                if (depth == 0)
                    return true; // </c>
                --depth;
                if (inV) {
                    takeValue(c);
                    inV = false;
                }
            } else if (u == XmlScanner::Text && inV) {
                if (qsizetype(m_raw.size()) + xml.text().size() > MaxCellBytes)
                    return tooLong(c);
                m_raw.append(xml.text().data(), size_t(xml.text().size())); // (a copy: the text is a view)
            }
        }
    }

    // A cell's inline text (<is>).
    bool inlineText(CellRead &c)
    {
        QByteArray text;
        QString error;
        if (!scanItemText(*m_xml, false, &text, &error))
            return failInRow(m_part.tooLarge() ? m_tooLarge : withEncoding(error, m_part)), false;
        if (!isUtf8(text))
            c.setProblem(NotUtf8);
        c.value = itemText(text);
        c.isShared = false;
        c.hasValue = true;
        return true;
    }

    XmlScanner *m_xml = nullptr; // the sheet being scanned
    qint64 m_rowNumber = 0;
    bool m_inRow = false;
    int m_nextColumn = 0;
    XmlScanner::PlainCell m_plain;
    bool m_fast = false; // the cell at hand was read as a plain cell
    // (std::string: clearing keeps the room and appending stays inline, both
    // felt at every cell of a large sheet.)
    std::string m_raw;
    std::string m_type; // of the current cell

    Part &m_part;
    const QString m_tooLarge;
    // What each cell style shows of a number; the calendar its days count in.
    const std::vector<NumberFormat> m_styles;
    const bool m_date1904;
    // The workbook asks for its formulas to be computed when it is opened:
    // the results it holds were not (xlsxwriter writes 0 for each).
    const bool m_staleResults;
    SheetBatch m_batch;
    int m_rowFirstCell = 0;
    size_t m_cellsABatch = 0; // room made for the cells of a batch: as many as the largest had
    bool m_outOfMemory = false;
    bool m_stop = false;
    std::atomic<bool> m_stopNow{false}; // the same, looked at without the lock
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SheetBatch> m_batches;
    std::thread m_thread; // last: it starts scanning at once
};

} // namespace

bool numberInRange(double value)
{
    return std::isfinite(value) && value > -9.2e18 && value < 9.2e18;
}

// 2^53: every whole number up to it is exact as floating point.
constexpr double MaxExactWhole = 9007199254740992.0;

bool numberBeyondDigits(double value)
{
    return std::isfinite(value) && std::fabs(value) > MaxExactWhole && value == std::trunc(value);
}

QString numberText(double value)
{
    if (std::fabs(value) <= MaxExactWhole && value == std::trunc(value))
        return QString::number(qint64(value));
    return fifteenDigits(value);
}

namespace {

// A compound file: an enciphered workbook (its package inside one) or one of
// Excel 97-2003; empty for any other file.
ReadOutcome notAPackage(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {ReadStatus::Failed, f.errorString()};
    const QByteArray head = f.read(8);
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return {ReadStatus::Failed, QStringLiteral("工作簿设置了打开密码，或不是Excel 2007(.xlsx)格式")};
    return {};
}

// What the workbook part says: its sheets, the active tab, its calendar and
// whether its formulas' results are stale.
struct Workbook {
    struct Sheet {
        QString rid;
        QString name;
    };
    QList<Sheet> sheets;
    int activeTab = 0;
    bool date1904 = false;
    bool staleResults = false;
};

ReadOutcome readWorkbook(Package &zip, const QString &part, Workbook *w)
{
    Part p(zip, part);
    if (!p.ok())
        return {ReadStatus::Failed, QStringLiteral("工作簿中没有工作表")};
    auto &xml = p.xml();
    auto isTrue = [](QStringView v) { return v == QLatin1String("1") || v == QLatin1String("true"); };
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            w->date1904 = isTrue(xml.attributes().value(QLatin1String("date1904")));
        } else if (xml.name() == QLatin1String("calcPr")) {
            w->staleResults = isTrue(xml.attributes().value(QLatin1String("fullCalcOnLoad")));
        } else if (xml.name() == QLatin1String("workbookView")) {
            bool ok = false;
            const int tab = xml.attributes().value(QLatin1String("activeTab")).toInt(&ok);
            if (ok)
                w->activeTab = tab;
        } else if (xml.name() == QLatin1String("sheet")) {
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            for (const auto &a : xml.attributes())
                if (a.name() == QLatin1String("id"))
                    w->sheets.append({a.value().toString(), name});
        }
    }
    if (xml.hasError())
        return {ReadStatus::Failed, QStringLiteral("工作簿已损坏：") + xml.errorString()};
    if (w->sheets.isEmpty())
        return {ReadStatus::Failed, QStringLiteral("工作簿中没有工作表")};
    if (w->activeTab < 0 || w->activeTab >= w->sheets.size())
        w->activeTab = 0;
    return {};
}

// The cells of a row of a batch, with the shared strings put in; a
// refusal for a cell with a problem.
ReadOutcome rowCells(const SheetBatch &batch, const SheetBatch::Row &row, const QStringList &shared,
                     const QString &sheetName, QStringList &cells)
{
    cells.clear();
    for (int k = row.firstCell; k < row.firstCell + row.cells; ++k) {
        const SheetBatch::Cell &cell = batch.cells[size_t(k)];
        const QString *problem = cell.problem >= 0 ? &batch.problems[size_t(cell.problem)] : nullptr;
        static const QString noString = QStringLiteral("引用了不存在的字符串");
        if (cell.sharedAfter >= shared.size())
            problem = &noString;
        if (problem)
            return cellRefusal(sheetName, row.number, cell.column, *problem);
        static const QString empty;
        const QString &value = cell.shared >= 0 ? shared.at(cell.shared)
                               : cell.text >= 0 ? batch.texts[size_t(cell.text)]
                                                : empty;
        if (value.isEmpty())
            continue;
        while (cells.size() < cell.column)
            cells.append(QString());
        if (cells.size() == cell.column)
            cells.append(value);
        else
            cells[cell.column] = value;
    }
    return {};
}

// The sheet's rows, in order.
ReadOutcome handOnRows(SheetScan &scan, const QStringList &shared, const QString &sheetName, const RowSink &sink,
                       qint64 total)
{
    qint64 rowsRead = 0;
    QStringList cells;
    for (;;) {
        const SheetBatch batch = scan.next();
        for (const SheetBatch::Row &row : batch.rows) {
            if (ReadOutcome read = rowCells(batch, row, shared, sheetName, cells); read.status != ReadStatus::Done)
                return read;
            if (!row.complete)
                break; // the failure follows
            if (!sink.row(row.number, cells))
                return {ReadStatus::Stopped, {}};
            if (sink.progress && ++rowsRead % 2048 == 0 && !sink.progress(row.consumed, total))
                return {ReadStatus::Stopped, {}};
        }
        if (batch.last)
            return batch.failure.value_or(ReadOutcome{});
    }
}

// Waits for the shared strings, the progress running over them; nullopt
// when they were read, else why the reading ends.
std::optional<ReadOutcome> awaitStrings(SharedStrings &strings, const RowSink &sink, qint64 total)
{
    std::function<bool(qint64)> progress;
    if (sink.progress)
        progress = [&](qint64 done) { return sink.progress(done, total); };
    if (!strings.wait(progress))
        return ReadOutcome{ReadStatus::Stopped, {}};
    if (strings.failure())
        return *strings.failure();
    // As if read one after the other: the strings' progress first.
    if (sink.progress && strings.strings().size() >= 2048 && !sink.progress(strings.consumed(), total))
        return ReadOutcome{ReadStatus::Stopped, {}};
    return std::nullopt;
}

} // namespace

ReadOutcome readXlsx(const QString &path, const RowSink &sink)
{
    if (ReadOutcome compound = notAPackage(path); compound.status != ReadStatus::Done)
        return compound;
    Package zip(path);
    if (!zip.ok())
        return {ReadStatus::Failed, QStringLiteral("不是有效的Excel 2007(.xlsx)工作簿")};
    // The workbook part, its sheets and the active tab.
    QString workbook = QStringLiteral("xl/workbook.xml");
    for (const auto &rel : readRelations(zip, QString()))
        if (rel.type.endsWith(QLatin1String("/officeDocument")))
            workbook = rel.target;
    Workbook w;
    if (ReadOutcome read = readWorkbook(zip, workbook, &w); read.status != ReadStatus::Done)
        return read;
    const auto rels = readRelations(zip, workbook);
    const Relation sheetRel = rels.value(w.sheets.at(w.activeTab).rid);
    if (sheetRel.target.isEmpty() || !sheetRel.type.endsWith(QLatin1String("/worksheet")))
        return {ReadStatus::Failed, QStringLiteral("活动工作表不是数据表")};

    // The shared strings on a thread of their own while the sheet is
    // scanned on another; the rows are handed on in order once the strings
    // are read. Progress runs over both parts together.
    QString sharedPart, stylesPart;
    for (const auto &rel : rels) {
        if (rel.type.endsWith(QLatin1String("/sharedStrings")))
            sharedPart = rel.target;
        else if (rel.type.endsWith(QLatin1String("/styles")))
            stylesPart = rel.target;
    }
    // (Read before the other parts are opened: the package reads one part at a time.)
    std::vector<NumberFormat> styles = readStyles(zip, stylesPart);
    const QString tooLarge = QStringLiteral("工作簿解压后超过%1GB，无法导入").arg(MaxPartBytes >> 30);
    const qint64 sharedSize = sharedPart.isEmpty() ? 0 : sheetSize(zip, sharedPart);
    const qint64 total = sharedSize + sheetSize(zip, sheetRel.target);
    std::unique_ptr<SharedStrings> sharedStrings;
    if (!sharedPart.isEmpty())
        sharedStrings = std::make_unique<SharedStrings>(path, zip, sharedPart, tooLarge);

    Part p(zip, sheetRel.target);
    std::unique_ptr<SheetScan> scan;
    if (!p.tooLarge() && p.ok())
        scan = std::make_unique<SheetScan>(p, tooLarge, std::move(styles), w.date1904, w.staleResults);
    static const QStringList noStrings;
    if (sharedStrings)
        if (const auto ended = awaitStrings(*sharedStrings, sink, total))
            return *ended;
    if (p.tooLarge())
        return {ReadStatus::Failed, tooLarge};
    if (!scan)
        return {ReadStatus::Failed, QStringLiteral("工作簿已损坏：无法读取工作表")};
    return handOnRows(*scan, sharedStrings ? sharedStrings->strings() : noStrings, w.sheets.at(w.activeTab).name, sink,
                      total);
}

} // namespace formats
