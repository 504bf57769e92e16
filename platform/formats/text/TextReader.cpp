// Tab-separated text: one row a line, read from the first line on; a line
// ends with a line feed, a carriage return and a line feed, or a carriage
// return alone (outside quoted values). The file
// is UTF-16 with its byte-order mark; UTF-8 when it is well-formed UTF-8
// (a byte-order mark is dropped); else GB18030. A file with a UTF-8
// byte-order mark or one that reads as damaged UTF-8 (see isDamagedUtf8), a
// file of UTF-8 lines and others, and a file that is not GB18030 either, is
// refused naming the first line and byte that fail. Empty lines carry no row and are passed over.
//
// A value that begins with a double quote is quoted, as spreadsheets and the
// grid's own export write a value holding a tab, a line break or a leading
// quote: it runs to the next lone quote, "" inside stands for one quote, and
// tabs and line breaks inside are part of it (a row may so span several
// lines; it is named by the line it starts on). A quote elsewhere in a value
// is an ordinary character. A quoted value without its closing quote, or with
// more text after it, refuses the file naming the line and column.
#include "platform/formats/TableReaders.h"
#include "platform/formats/text/TextDecoding.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <deque>
#include <future>
#include <optional>
#include <vector>

namespace formats {

namespace {

constexpr qint64 ProgressEvery = 2048;
// A line longer than this is no staff row: the file is refused.
constexpr qint64 MaxLine = qint64(1) << 20;
// UTF-16 files are decoded whole.
constexpr qint64 MaxUtf16File = qint64(512) << 20;

ReadOutcome lineTooLong(qint64 line)
{
    return {ReadStatus::Failed, QStringLiteral("第%1行超过%2MB，不是可导入的文本").arg(line).arg(MaxLine >> 20)};
}

// A value of a row: where it lies, and whether it was quoted (then it lies
// between the quotes, its inner quotes still doubled).
struct FieldRange {
    qsizetype begin = 0;
    qsizetype end = 0;
    bool quoted = false;
};

// What is wrong with a row's quoted value: where it begins (its opening
// quote: the line the user has to mend, wherever the value runs on to) and
// in which column (from 1).
struct RecordFault {
    enum Kind { None, Unclosed, TextAfterQuote } kind = None;
    qsizetype at = 0;
    int column = 0;
};

// The row that starts at `from`, value by value; `next` gets where the next
// row starts (after the line end). Kind None when the row is sound.
template <typename Ch>
RecordFault splitRecord(const Ch *d, qsizetype size, qsizetype from, std::vector<FieldRange> *fields, qsizetype *next)
{
    fields->clear();
    qsizetype pos = from;
    for (;;) {
        FieldRange f;
        qsizetype after = 0; // where the value's separator or line end lies
        if (pos < size && d[pos] == Ch('"')) {
            f.quoted = true;
            f.begin = pos + 1;
            qsizetype q = f.begin;
            for (;;) {
                while (q < size && d[q] != Ch('"'))
                    ++q;
                if (q >= size)
                    return {RecordFault::Unclosed, pos, int(fields->size()) + 1};
                if (q + 1 < size && d[q + 1] == Ch('"')) {
                    q += 2;
                    continue;
                }
                break;
            }
            f.end = q;
            after = q + 1;
            // Carriage returns after the closing quote belong to the line end.
            qsizetype e = after;
            while (e < size && d[e] == Ch('\r'))
                ++e;
            if (e < size && d[e] != Ch('\t') && d[e] != Ch('\n'))
                return {RecordFault::TextAfterQuote, pos, int(fields->size()) + 1};
            if (e < size && d[e] == Ch('\t') && e != after)
                return {RecordFault::TextAfterQuote, pos, int(fields->size()) + 1};
            after = e;
        } else {
            f.begin = pos;
            qsizetype e = pos;
            while (e < size && d[e] != Ch('\t') && d[e] != Ch('\n'))
                ++e;
            after = e;
            while (e > pos && d[e - 1] == Ch('\r') && (after >= size || d[after] == Ch('\n')))
                --e;
            f.end = e;
        }
        fields->push_back(f);
        if (after < size && d[after] == Ch('\t')) {
            pos = after + 1;
            continue;
        }
        *next = after < size ? after + 1 : size;
        return {};
    }
}

// True when a value of the line (its line end removed) begins with a quote.
template <typename Ch>
bool hasQuotedField(const Ch *d, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (d[i] == Ch('"') && (i == 0 || d[i - 1] == Ch('\t')))
            return true;
    return false;
}

QString quoteFault(const RecordFault &f, qint64 line)
{
    return f.kind == RecordFault::Unclosed
               ? QStringLiteral("第%1行第%2列的值以引号开头，但没有结束的引号；值中的引号应写成两个（\"\"）").arg(line).arg(f.column)
               : QStringLiteral("第%1行第%2列的值以引号开头，但结束的引号后面还有文字；值中的引号应写成两个（\"\"）")
                     .arg(line)
                     .arg(f.column);
}

// The text of a quoted value: its doubled quotes made single.
QString unquoted(QString text)
{
    text.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return text;
}

// Line ends: a carriage return alone (as older spreadsheet programs end
// their lines) ends a line as a line feed and a carriage return with a line
// feed do; each lone one outside a quoted value is made a line feed as the
// text comes in, so that the rest of the reading knows line feeds alone.
// Inside a quoted value a carriage return stays part of the value.
class LoneReturns {
public:
    // Turns the lone returns among d[from, size) into line feeds; returns how
    // far it got: short of `size` only before returns at the end that the
    // text to come may follow with a line feed (not `atEnd`).
    template <typename Ch>
    qsizetype mend(Ch *d, qsizetype from, qsizetype size, bool atEnd)
    {
        qsizetype i = from;
        // Where the next quote and the next carriage return lie (size: none):
        // the bytes between are passed over whole, as they change nothing
        // but whether a value starts after them.
        qsizetype quoteAt = -1, returnAt = -1;
        while (i < size) {
            if (quoteAt < i)
                quoteAt = findFrom(d, i, size, Ch('"'));
            if (!m_quoted || !m_quoteSeen) {
                if (!m_quoted && returnAt < i)
                    returnAt = findFrom(d, i, size, Ch('\r'));
                const qsizetype stop = m_quoted ? quoteAt : std::min(quoteAt, returnAt);
                if (stop > i) {
                    if (!m_quoted)
                        m_fieldStart = d[stop - 1] == Ch('\t') || d[stop - 1] == Ch('\n');
                    i = stop;
                    if (i == size)
                        break;
                }
            }
            const Ch c = d[i];
            if (m_quoted) {
                if (!m_quoteSeen) {
                    m_quoteSeen = c == Ch('"');
                    ++i;
                    continue;
                }
                m_quoteSeen = false;
                if (c == Ch('"')) { // a doubled quote
                    ++i;
                    continue;
                }
                m_quoted = false; // the quote before closed the value
            }
            if (c == Ch('\r')) {
                qsizetype j = i;
                while (j < size && d[j] == Ch('\r'))
                    ++j;
                if (j == size && !atEnd)
                    break; // a line feed may follow
                if (j == size || d[j] != Ch('\n'))
                    for (qsizetype k = i; k < j; ++k)
                        d[k] = Ch('\n');
                m_fieldStart = true;
                i = j;
                continue;
            }
            if (c == Ch('"') && m_fieldStart)
                m_quoted = true;
            m_fieldStart = c == Ch('\t') || c == Ch('\n');
            ++i;
        }
        return i;
    }

private:
    template <typename Ch>
    static qsizetype findFrom(const Ch *d, qsizetype from, qsizetype size, Ch c)
    {
        if constexpr (sizeof(Ch) == 1) {
            const void *p = std::memchr(d + from, c, size_t(size - from));
            return p ? static_cast<const Ch *>(p) - d : size;
        } else {
            return std::find(d + from, d + size, c) - d;
        }
    }
    bool m_quoted = false;
    bool m_quoteSeen = false;
    bool m_fieldStart = true;
};

// Reads the lines of a UTF-16 file, which is decoded as a whole.
ReadOutcome readUtf16(QFile &file, QStringConverter::Encoding encoding, const RowSink &sink)
{
    if (file.size() > MaxUtf16File)
        return {ReadStatus::Failed, QStringLiteral("UTF-16文本文件超过%1MB，无法导入").arg(MaxUtf16File >> 20)};
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(encoding);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return {ReadStatus::Failed, QStringLiteral("文件中有无法识别的字符")};
    LoneReturns().mend(reinterpret_cast<char16_t *>(text.data()), 0, text.size(), true);
    qint64 line = 0;
    qsizetype start = 0;
    const qsizetype total = text.size();
    const char16_t *d = reinterpret_cast<const char16_t *>(text.constData());
    std::vector<FieldRange> fields;
    while (start <= total) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = total;
        QStringView view = QStringView(text).mid(start, end - start);
        while (!view.isEmpty() && view.back() == u'\r')
            view.chop(1);
        ++line;
        if (view.size() > MaxLine / 2)
            return lineTooLong(line);
        qsizetype next = end + 1;
        const qint64 first = line;
        if (!view.isEmpty() && !(line == 1 && view == u"\uFEFF")) {
            qsizetype from = start;
            if (line == 1 && view.front() == u'\uFEFF') {
                view = view.mid(1);
                ++from;
            }
            QStringList cells;
            if (hasQuotedField(reinterpret_cast<const char16_t *>(view.data()), view.size())) {
                const RecordFault fault = splitRecord(d, total, from, &fields, &next);
                if (fault.kind != RecordFault::None)
                    return {ReadStatus::Failed,
                            quoteFault(fault, line + QStringView(text).mid(from, fault.at - from).count(u'\n'))};
                if (next - from > MaxLine / 2)
                    return lineTooLong(line);
                for (const FieldRange &f : fields) {
                    const QString cell = text.mid(f.begin, f.end - f.begin);
                    cells.append(f.quoted ? unquoted(cell) : cell);
                }
                // The lines the row spans beyond its first.
                line += QStringView(text).mid(from, next - from).count(u'\n') - (next <= total && next > 0 && text.at(next - 1) == u'\n' ? 1 : 0);
            } else {
                cells = view.toString().split(u'\t');
            }
            if (!sink.row(first, cells))
                return {ReadStatus::Stopped, {}};
        }
        if (sink.progress && line / ProgressEvery != (first - 1) / ProgressEvery && !sink.progress(start, total))
            return {ReadStatus::Stopped, {}};
        start = next;
    }
    return {};
}


// The bytes of a text file a block at a time, each block ending at a line
// end outside quoted values: the first such line end at or after
// `blockBytes` bytes, so the next block starts with the next row. A block
// ends without one only at the end of the file, or in a row longer than
// MaxLine (the reading stops there).
class Blocks {
public:
    Blocks(QFile &file, qint64 blockBytes) : m_file(file), m_blockBytes(std::max<qint64>(blockBytes, 1)) {}
    // The next block and where it starts in the file; false at the end or
    // on failure (failed() tells).
    bool next(QByteArray *block, qint64 *at)
    {
        for (;;) {
            const qsizetype have = m_ready - m_from;
            if (have >= m_blockBytes) {
                const qsizetype end = cut(m_from + m_blockBytes - 1);
                if (end >= 0)
                    return take(end + 1 - m_from, block, at);
                // No line end in more than MaxLine bytes: a row too long.
                if (m_ready - std::max<qsizetype>(m_from + m_blockBytes - 1, m_from) > MaxLine + 1)
                    return take(have, block, at);
            }
            if (m_end)
                return have > 0 && take(have, block, at);
            if (m_from > 0 && m_from >= m_carry.size() / 2) {
                m_carry.remove(0, m_from);
                m_scan -= m_from;
                m_ready -= m_from;
                m_from = 0;
            }
            const qint64 want = std::max<qint64>(m_blockBytes, qint64(64) << 10);
            const qsizetype old = m_carry.size();
            m_carry.resize(old + want);
            const qint64 n = m_file.read(m_carry.data() + old, want);
            if (n < 0) {
                m_carry.truncate(old);
                m_failed = true;
                return false;
            }
            m_carry.truncate(old + n);
            m_end = n == 0;
            m_ready = m_returns.mend(m_carry.data(), m_ready, m_carry.size(), m_end);
        }
    }
    bool failed() const { return m_failed; }

private:
    // The first line end at or after `target` that lies outside a quoted
    // value, among the bytes read; -1 when there is none yet. The bytes are
    // followed once, from the start of the block on: runs without a quote are
    // passed over whole.
    qsizetype cut(qsizetype target)
    {
        const char *d = m_carry.constData();
        const qsizetype size = m_ready;
        while (m_scan < size) {
            if (!m_quoted && !m_quoteSeen) {
                const qsizetype nl = QByteArrayView(d, size).indexOf('\n', std::max(target, m_scan));
                const qsizetype limit = nl < 0 ? size : nl;
                const void *q = std::memchr(d + m_scan, '"', size_t(limit - m_scan));
                if (!q) {
                    if (nl < 0) {
                        m_fieldStart = d[size - 1] == '\t' || d[size - 1] == '\n';
                        m_scan = size;
                        return -1;
                    }
                    m_scan = nl + 1;
                    m_fieldStart = true;
                    return nl;
                }
                const qsizetype qi = static_cast<const char *>(q) - d;
                if (qi > m_scan)
                    m_fieldStart = d[qi - 1] == '\t' || d[qi - 1] == '\n';
                m_scan = qi;
            }
            const char c = d[m_scan++];
            if (m_quoted) {
                if (!m_quoteSeen) {
                    m_quoteSeen = c == '"';
                    continue;
                }
                m_quoteSeen = false;
                if (c == '"')
                    continue; // a doubled quote
                m_quoted = false; // the closing quote was the one before
            }
            if (c == '\n') {
                m_fieldStart = true;
                if (m_scan - 1 >= target)
                    return m_scan - 1;
            } else if (c == '"' && m_fieldStart) {
                m_quoted = true;
                m_fieldStart = false;
            } else {
                m_fieldStart = c == '\t';
            }
        }
        return -1;
    }

    bool take(qsizetype n, QByteArray *block, qint64 *at)
    {
        *block = m_carry.mid(m_from, n);
        m_from += n;
        if (m_scan <= m_from) {
            // (A block taken whole: the next one starts afresh.)
            m_scan = m_from;
            m_quoted = m_quoteSeen = false;
            m_fieldStart = true;
        }
        *at = m_pos;
        m_pos += n;
        return true;
    }

    QFile &m_file;
    const qint64 m_blockBytes;
    QByteArray m_carry;      // read; handed on up to m_from
    qsizetype m_ready = 0;   // its lone returns made line feeds up to here
    LoneReturns m_returns;
    qsizetype m_from = 0;
    qsizetype m_scan = 0;    // followed up to here (quotes and values)
    bool m_quoted = false;   // inside a quoted value
    bool m_quoteSeen = false; // inside one, just after a quote (closing, or the first of two)
    bool m_fieldStart = true; // the next byte starts a value
    qint64 m_pos = 0;        // where m_from lies, from where the reading started
    bool m_end = false;
    bool m_failed = false;
};

// The line ends in a block (a search a line at a time, faster than a count
// byte by byte on the thread that hands the rows on).
qint64 lineEnds(const QByteArray &block)
{
    qint64 n = 0;
    const char *p = block.constData();
    const char *const end = p + block.size();
    while (p < end) {
        const void *nl = std::memchr(p, '\n', size_t(end - p));
        if (!nl)
            break;
        ++n;
        p = static_cast<const char *>(nl) + 1;
    }
    return n;
}

// Calls `line(bytes with its end, number)` for each line of a block, from
// line `first` on; stops when it returns false. The last line of a block may
// lack its end.
template <typename F>
void eachLine(const QByteArray &block, F line)
{
    const char *data = block.constData();
    const qsizetype size = block.size();
    for (qsizetype from = 0; from < size;) {
        const void *nl = std::memchr(data + from, '\n', size_t(size - from));
        const qsizetype end = nl ? static_cast<const char *>(nl) - data + 1 : size;
        if (!line(QByteArrayView(data + from, end - from), from))
            return;
        from = end;
    }
}

// Blocks worked on by other threads a few at a time, their results taken in
// order.
template <typename Result>
class Ahead {
public:
    static constexpr size_t InFlight = 6;
    ~Ahead()
    {
        for (auto &f : m_pending)
            if (f.valid())
                f.wait();
    }
    bool full() const { return m_pending.size() >= InFlight; }
    bool empty() const { return m_pending.empty(); }
    template <typename F>
    void start(F work)
    {
        m_pending.push_back(std::async(std::launch::async, std::move(work)));
    }
    // Starts `make(block, at)`'s work on the file's next blocks until
    // InFlight are under way; false once the file has no more blocks.
    template <typename Make>
    bool fill(Blocks &blocks, Make make)
    {
        while (!full()) {
            QByteArray block;
            qint64 at = 0;
            if (!blocks.next(&block, &at))
                return false;
            start(make(std::move(block), at));
        }
        return true;
    }
    Result take()
    {
        Result r = m_pending.front().get();
        m_pending.pop_front();
        return r;
    }

private:
    std::deque<std::future<Result>> m_pending;
};

// What the first pass finds in a block.
struct BlockScan {
    qint64 lines = 0;         // lines scanned (up to an overlong one)
    bool overlong = false;    // it stopped at a line longer than MaxLine
    Utf8Scan scan;            // characters and errors of the lines scanned
    qint64 firstBadLine = 0;  // in the block, from 1; 0: none
    qsizetype firstBadByte = 0;
    qint64 utf8Line = 0;      // the first line that is UTF-8 beyond doubt, in the block; 0: none
};

// `skip`: bytes at the start of the block's first line that are no text (a
// byte-order mark), counted in the line's length but not scanned.
BlockScan scanBlock(const QByteArray &block, qsizetype skip)
{
    BlockScan b;
    eachLine(block, [&](QByteArrayView bytes, qsizetype from) {
        if (bytes.size() > MaxLine) {
            b.overlong = true;
            return false;
        }
        ++b.lines;
        const qsizetype s0 = from == 0 ? skip : 0;
        const Utf8Scan s = scanUtf8(bytes.sliced(s0));
        if (s.errors == 0 && s.threeOrFour >= 2 && b.utf8Line == 0)
            b.utf8Line = b.lines;
        if (s.errors > 0 && b.firstBadLine == 0) {
            b.firstBadLine = b.lines;
            b.firstBadByte = s.firstError + s0;
        }
        b.scan.characters += s.characters;
        b.scan.errors += s.errors;
        return true;
    });
    return b;
}

// The rows of a block, decoded.
struct BlockRows {
    std::vector<qint64> lines;     // each row's line
    std::vector<qsizetype> ends;   // each row's end in cells
    std::vector<QString> cells;
    std::vector<std::pair<qint64, qint64>> progress; // (line, where it ends in the file) every ProgressEvery lines
    std::optional<ReadOutcome> failure;              // after the rows
    qint64 lineCount = 0;
};

// The texts of recent short cells of each column, handed on again for the
// same bytes: cells that repeat (codes, flags) share one text.
class RecentCells {
public:
    static constexpr qsizetype MaxBytes = 16;
    template <typename Make>
    QString get(size_t column, QByteArrayView bytes, Make make)
    {
        if (bytes.size() > MaxBytes || column >= Columns)
            return make();
        Entry *row = m_entries[column];
        for (int k = 0; k < Ways; ++k) {
            Entry &e = row[k];
            if (e.size == bytes.size() && std::memcmp(e.bytes, bytes.data(), size_t(bytes.size())) == 0 && e.size >= 0)
                return e.text;
        }
        Entry &e = row[m_next[column]];
        m_next[column] = (m_next[column] + 1) % Ways;
        e.text = make();
        e.size = bytes.size();
        std::memcpy(e.bytes, bytes.data(), size_t(bytes.size()));
        return e.text;
    }

private:
    static constexpr size_t Columns = 16;
    static constexpr int Ways = 4;
    struct Entry {
        qsizetype size = -1;
        char bytes[MaxBytes];
        QString text;
    };
    Entry m_entries[Columns][Ways];
    int m_next[Columns] = {};
};

// Decodes the lines of a block, lines `firstLine`… starting at `at` in the
// file; `bom`: the file's byte-order mark (3 bytes) lies before line 1.
class BlockDecoder {
public:
    BlockDecoder(const QByteArray &block, qint64 firstLine, Charset charset, bool bom)
        : m_data(block.constData()), m_size(block.size()), m_charset(charset), m_bom(bom), m_decoder(charset),
          m_line(firstLine - 1)
    {
    }

    BlockRows decode(qint64 at)
    {
        qint64 nextProgress = (m_line / ProgressEvery + 1) * ProgressEvery;
        for (qsizetype from = 0; from < m_size;) {
            const void *nl = std::memchr(m_data + from, '\n', size_t(m_size - from));
            qsizetype next = nl ? static_cast<const char *>(nl) - m_data + 1 : m_size;
            QByteArrayView bytes(m_data + from, next - from);
            ++m_line;
            ++m_out.lineCount;
            if (bytes.size() > MaxLine) {
                m_out.failure = lineTooLong(m_line);
                return std::move(m_out);
            }
            while (!bytes.isEmpty() && (bytes.back() == '\n' || bytes.back() == '\r'))
                bytes.chop(1);
            const bool quoted = !bytes.isEmpty() && std::memchr(bytes.data(), '"', size_t(bytes.size())) &&
                                hasQuotedField(bytes.data(), bytes.size());
            if (quoted ? !quotedRow(from, &next) : !bytes.isEmpty() && !plainRow(bytes))
                return std::move(m_out);
            if (m_line >= nextProgress) {
                m_out.progress.emplace_back(m_line, at + next);
                nextProgress = (m_line / ProgressEvery + 1) * ProgressEvery;
            }
            from = next;
        }
        return std::move(m_out);
    }

private:
    // The line of a place in the block, and the place's byte in its line (from 1).
    std::pair<qint64, qsizetype> lineOf(qint64 rowLine, qsizetype rowStart, qsizetype place) const
    {
        const qint64 line = rowLine + QByteArrayView(m_data + rowStart, place - rowStart).count('\n');
        const qsizetype lineStart = QByteArrayView(m_data, place).lastIndexOf('\n') + 1;
        return {line, place - lineStart + 1 + (line == 1 && m_bom ? 3 : 0)};
    }

    static ReadOutcome undecodable(qint64 line, qsizetype byte)
    {
        return ReadOutcome{ReadStatus::Failed, QStringLiteral("第%1行第%2个字节起既不是UTF-8也不是GB18030编码的文字，"
                                                              "请把文件另存为UTF-8编码后再导入")
                                                   .arg(line)
                                                   .arg(byte)};
    }

    // A row with quoted values from `from` on, which may span lines; `next`
    // gets where it ends. False (with the failure) when it cannot be read.
    bool quotedRow(qsizetype from, qsizetype *next)
    {
        const qint64 first = m_line;
        const RecordFault fault = splitRecord(m_data, m_size, from, &m_fields, next);
        if (fault.kind != RecordFault::None) {
            m_out.failure = {ReadStatus::Failed, quoteFault(fault, lineOf(first, from, fault.at).first)};
            return false;
        }
        if (*next - from > MaxLine) {
            m_out.failure = lineTooLong(first);
            return false;
        }
        for (const FieldRange &f : m_fields) {
            const QByteArrayView field(m_data + f.begin, f.end - f.begin);
            qsizetype bad = 0;
            std::optional<QString> text =
                m_charset == Charset::Utf8 ? std::optional<QString>(QString::fromUtf8(field)) : m_decoder.decode(field, &bad);
            if (!text) {
                const auto [badLine, badByte] = lineOf(first, from, f.begin + bad);
                m_out.failure = undecodable(badLine, badByte);
                return false;
            }
            m_out.cells.push_back(f.quoted ? unquoted(std::move(*text)) : std::move(*text));
        }
        m_out.lines.push_back(first);
        m_out.ends.push_back(qsizetype(m_out.cells.size()));
        // The lines the row spans beyond its first.
        const qint64 spans = QByteArrayView(m_data + from, *next - from).count('\n') + (m_data[*next - 1] == '\n' ? 0 : 1);
        m_line += spans - 1;
        m_out.lineCount += spans - 1;
        return true;
    }

    // A row without quotes: its fields between tabs. False (with the
    // failure) when it cannot be decoded.
    bool plainRow(QByteArrayView bytes)
    {
        if (m_charset == Charset::Utf8) {
            // A UTF-8 file was found well-formed whole by the first pass; a
            // tab byte is a tab in UTF-8, so each field is decoded by itself.
            size_t column = 0;
            for (qsizetype f = 0;; ++column) {
                const qsizetype tab = bytes.indexOf('\t', f);
                const qsizetype e = tab < 0 ? bytes.size() : tab;
                const QByteArrayView field = bytes.sliced(f, e - f);
                m_out.cells.push_back(m_recent.get(column, field, [&] { return QString::fromUtf8(field); }));
                if (tab < 0)
                    break;
                f = tab + 1;
            }
        } else {
            qsizetype bad = 0;
            const std::optional<QString> text = m_decoder.decode(bytes, &bad);
            if (!text) {
                m_out.failure = undecodable(m_line, bad + 1 + (m_line == 1 && m_bom ? 3 : 0));
                return false;
            }
            for (const QStringView cell : QStringView(*text).split(u'\t'))
                m_out.cells.push_back(cell.toString());
        }
        m_out.lines.push_back(m_line);
        m_out.ends.push_back(qsizetype(m_out.cells.size()));
        return true;
    }

    const char *m_data;
    const qsizetype m_size;
    const Charset m_charset;
    const bool m_bom;
    Decoder m_decoder;
    RecentCells m_recent;
    std::vector<FieldRange> m_fields;
    qint64 m_line; // the line being read
    BlockRows m_out;
};

BlockRows decodeBlock(const QByteArray &block, qint64 firstLine, qint64 at, Charset charset, bool bom)
{
    return BlockDecoder(block, firstLine, charset, bom).decode(at);
}

// UTF-16 without a byte-order mark: a zero byte beside most characters of
// its beginning (no text of the register holds one), on the one side or the
// other. Named, not read as garbled text; empty for any other file.
QString utf16WithoutMark(QFile &file)
{
    const QByteArray start = file.peek(512);
    qsizetype zeroEven = 0, zeroOdd = 0;
    for (qsizetype i = 0; i + 1 < start.size(); i += 2) {
        zeroEven += start.at(i) == '\0' && start.at(i + 1) != '\0';
        zeroOdd += start.at(i + 1) == '\0' && start.at(i) != '\0';
    }
    const qsizetype pairs = start.size() / 2;
    if (pairs == 0 || std::max(zeroEven, zeroOdd) * 2 <= pairs)
        return {};
    return QStringLiteral("文件是没有字节顺序标记的UTF-16%1编码文本，无法确定它的编码；"
                          "请将它另存为UTF-8编码（或带字节顺序标记的Unicode文本）后再导入")
        .arg(zeroEven > zeroOdd ? QStringLiteral("大端（UTF-16BE）") : QStringLiteral("小端（UTF-16LE）"));
}

// How the whole file reads as UTF-8.
struct FileScan {
    Utf8Scan scan;
    qint64 firstBadLine = 0;
    qsizetype firstBadByte = 0;
    // The first line that is UTF-8 beyond doubt (well formed, with Chinese
    // characters), for a file that is not UTF-8 as a whole.
    qint64 utf8Line = 0;
};

// Scans the file's blocks on other threads, their findings added in order.
FileScan scanFile(QFile &file, qint64 blockBytes, bool bom)
{
    FileScan out;
    Blocks blocks(file, blockBytes);
    Ahead<BlockScan> ahead;
    qint64 lines = 0;
    bool more = true;
    bool first = true;
    while (true) {
        more = more && ahead.fill(blocks, [&](QByteArray block, qint64) {
            const qsizetype skip = first && bom ? 3 : 0;
            first = false;
            return [block = std::move(block), skip] { return scanBlock(block, skip); };
        });
        if (ahead.empty())
            break;
        const BlockScan b = ahead.take();
        if (b.utf8Line > 0 && out.utf8Line == 0)
            out.utf8Line = lines + b.utf8Line;
        if (b.firstBadLine > 0 && out.firstBadLine == 0) {
            out.firstBadLine = lines + b.firstBadLine;
            out.firstBadByte = b.firstBadByte;
        }
        out.scan.characters += b.scan.characters;
        out.scan.errors += b.scan.errors;
        lines += b.lines;
        if (b.overlong)
            break; // the second pass reports it
    }
    // (A read failure ends the scan; the second pass reports it.)
    return out;
}

// The character set of the scanned file: UTF-8 when every line is, else
// GB18030; nullopt with `error` set for a file of neither.
std::optional<Charset> charsetOf(const FileScan &f, bool bom, QString *error)
{
    if (bom && f.scan.errors > 0)
        *error = QStringLiteral("文件标明为UTF-8编码，但第%1行第%2个字节不是UTF-8字符").arg(f.firstBadLine).arg(f.firstBadByte + 1);
    else if (isDamagedUtf8(f.scan))
        *error = QStringLiteral("文件是UTF-8编码，但已损坏：第%1行第%2个字节不是UTF-8字符")
                     .arg(f.firstBadLine)
                     .arg(f.firstBadByte + 1);
    // Lines of two character sets: the UTF-8 ones would read as other
    // characters in GB18030.
    else if (f.scan.errors > 0 && f.utf8Line > 0)
        *error = QStringLiteral("第%1行是UTF-8编码的文字，而第%2行不是；请把整个文件另存为同一种编码后再导入")
                     .arg(f.utf8Line)
                     .arg(f.firstBadLine);
    if (!error->isEmpty())
        return std::nullopt;
    return f.scan.errors > 0 ? Charset::Gb18030 : Charset::Utf8;
}

// Hands on the rows of a block, and how far the reading is.
ReadOutcome handOn(BlockRows &b, const RowSink &sink, qint64 total, QStringList &cells)
{
    size_t p = 0;
    qsizetype from = 0;
    for (size_t r = 0; r < b.lines.size(); ++r) {
        for (; p < b.progress.size() && b.progress[p].first < b.lines[r]; ++p)
            if (sink.progress && !sink.progress(b.progress[p].second, total))
                return {ReadStatus::Stopped, {}};
        // (The list keeps its room from row to row; each cell is taken in.)
        cells.resize(b.ends[r] - from);
        for (qsizetype c = from; c < b.ends[r]; ++c)
            cells[c - from] = std::move(b.cells[size_t(c)]);
        from = b.ends[r];
        if (!sink.row(b.lines[r], cells))
            return {ReadStatus::Stopped, {}};
    }
    for (; p < b.progress.size(); ++p)
        if (sink.progress && !sink.progress(b.progress[p].second, total))
            return {ReadStatus::Stopped, {}};
    if (b.failure)
        return *b.failure;
    return {};
}

// The rows: blocks decoded on other threads, handed on in order. What fails
// in a block comes after its rows, so the first line that fails is the one
// named.
ReadOutcome readRows(QFile &file, qint64 blockBytes, Charset charset, bool bom, const RowSink &sink)
{
    const qint64 total = file.size();
    const qint64 start = bom ? 3 : 0;
    Blocks blocks(file, blockBytes);
    Ahead<BlockRows> ahead;
    qint64 line = 1; // the first line of the next block
    bool more = true;
    QStringList cells;
    while (true) {
        more = more && ahead.fill(blocks, [&](QByteArray block, qint64 at) {
            const qint64 first = line;
            line += lineEnds(block) + (block.endsWith('\n') ? 0 : 1);
            return [block = std::move(block), first, at = start + at, charset, bom] {
                return decodeBlock(block, first, at, charset, bom);
            };
        });
        if (ahead.empty())
            break;
        BlockRows b = ahead.take();
        if (ReadOutcome handed = handOn(b, sink, total, cells); handed.status != ReadStatus::Done)
            return handed;
    }
    if (blocks.failed())
        return {ReadStatus::Failed, file.errorString()};
    return {};
}

} // namespace

ReadOutcome readTabText(const QString &path, const RowSink &sink)
{
    return readTabText(path, sink, TextBlockBytes);
}

ReadOutcome readTabText(const QString &path, const RowSink &sink, qint64 blockBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {ReadStatus::Failed, file.errorString()};
    const QByteArray head = file.peek(3);
    if (head.startsWith("\xFF\xFE"))
        return (file.skip(2), readUtf16(file, QStringConverter::Utf16LE, sink));
    if (head.startsWith("\xFE\xFF"))
        return (file.skip(2), readUtf16(file, QStringConverter::Utf16BE, sink));
    if (const QString problem = utf16WithoutMark(file); !problem.isEmpty())
        return {ReadStatus::Failed, problem};
    // The character set, from the whole file: UTF-8 when every line is.
    const bool bom = head.startsWith("\xEF\xBB\xBF");
    const FileScan scanned = scanFile(file, blockBytes, bom);
    if (!file.seek(bom ? 3 : 0))
        return {ReadStatus::Failed, file.errorString()};
    QString error;
    const std::optional<Charset> charset = charsetOf(scanned, bom, &error);
    if (!charset)
        return {ReadStatus::Failed, error};
    return readRows(file, blockBytes, *charset, bom, sink);
}

} // namespace formats
