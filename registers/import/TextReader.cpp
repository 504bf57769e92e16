// Tab-separated text: one row a line, read from the first line on. The file
// is UTF-16 with its byte-order mark; UTF-8 when it is well-formed UTF-8
// (a byte-order mark is dropped); else GB18030. A file with a UTF-8
// byte-order mark or one that reads as damaged UTF-8 (see isDamagedUtf8), a
// file of UTF-8 lines and others, and a file that is not GB18030 either, is
// refused naming the first line and byte that fail. Empty lines carry no row and are passed over.
#include "registers/import/TableReaders.h"
#include "registers/import/TextDecoding.h"

#include <QFile>
#include <QStringDecoder>
#include <vector>

namespace registers::import {

namespace {

constexpr qint64 ProgressEvery = 2048;
// A line longer than this is no staff row: the file is refused.
constexpr qint64 MaxLine = qint64(1) << 20;
// UTF-16 files are decoded whole.
constexpr qint64 MaxUtf16File = qint64(512) << 20;

// Reads lines of at most MaxLine + 1 bytes into one buffer kept for the
// whole file (a longer line comes back as MaxLine + 1 bytes).
class LineReader {
public:
    explicit LineReader(QFile &file) : m_file(file), m_buf(size_t(MaxLine + 2)) {}
    // The next line with its end, empty at the end or on failure.
    QByteArrayView next()
    {
        const qint64 n = m_file.readLine(m_buf.data(), qint64(m_buf.size()));
        return n > 0 ? QByteArrayView(m_buf.data(), n) : QByteArrayView();
    }

private:
    QFile &m_file;
    std::vector<char> m_buf;
};

ReadOutcome lineTooLong(qint64 line)
{
    return {ReadStatus::Failed, QStringLiteral("第%1行超过%2MB，不是可导入的文本").arg(line).arg(MaxLine >> 20)};
}

// Reads the lines of a UTF-16 file, which is decoded as a whole.
ReadOutcome readUtf16(QFile &file, QStringConverter::Encoding encoding, const RowSink &sink)
{
    if (file.size() > MaxUtf16File)
        return {ReadStatus::Failed, QStringLiteral("UTF-16文本文件超过%1MB，无法导入").arg(MaxUtf16File >> 20)};
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(encoding);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return {ReadStatus::Failed, QStringLiteral("文件中有无法识别的字符")};
    qint64 line = 0;
    qsizetype start = 0;
    const qsizetype total = text.size();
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
        if (!view.isEmpty() && !(line == 1 && view == u"\uFEFF")) {
            if (line == 1 && view.front() == u'\uFEFF')
                view = view.mid(1);
            QStringList cells = view.toString().split(u'\t');
            if (!sink.row(line, cells))
                return {ReadStatus::Stopped, {}};
        }
        if (sink.progress && line % ProgressEvery == 0 && !sink.progress(start, total))
            return {ReadStatus::Stopped, {}};
        start = end + 1;
    }
    return {};
}

} // namespace

ReadOutcome readTabText(const QString &path, const RowSink &sink)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {ReadStatus::Failed, file.errorString()};
    const QByteArray head = file.peek(3);
    if (head.startsWith("\xFF\xFE"))
        return (file.skip(2), readUtf16(file, QStringConverter::Utf16LE, sink));
    if (head.startsWith("\xFE\xFF"))
        return (file.skip(2), readUtf16(file, QStringConverter::Utf16BE, sink));

    // The character set, from the whole file: UTF-8 when every line is.
    bool bom = head.startsWith("\xEF\xBB\xBF");
    LineReader lines(file);
    Utf8Scan scan;
    qint64 firstBadLine = 0;
    qsizetype firstBadByte = 0;
    // The first line that is UTF-8 beyond doubt (well formed, with Chinese
    // characters), for a file that is not UTF-8 as a whole.
    qint64 utf8Line = 0;
    {
        qint64 line = 0;
        while (!file.atEnd()) {
            const QByteArrayView bytes = lines.next();
            if (bytes.isEmpty() || bytes.size() > MaxLine)
                break; // a read failure or an overlong line: the second pass reports it
            ++line;
            const Utf8Scan s = scanUtf8(line == 1 && bom ? bytes.sliced(3) : bytes);
            if (s.errors == 0 && s.threeOrFour >= 2 && utf8Line == 0)
                utf8Line = line;
            if (s.errors > 0 && firstBadLine == 0) {
                firstBadLine = line;
                firstBadByte = s.firstError + (line == 1 && bom ? 3 : 0);
            }
            scan.characters += s.characters;
            scan.errors += s.errors;
        }
        if (!file.seek(bom ? 3 : 0))
            return {ReadStatus::Failed, file.errorString()};
    }
    if (bom && scan.errors > 0)
        return {ReadStatus::Failed, QStringLiteral("文件标明为UTF-8编码，但第%1行第%2个字节不是UTF-8字符")
                                        .arg(firstBadLine)
                                        .arg(firstBadByte + 1)};
    if (isDamagedUtf8(scan))
        return {ReadStatus::Failed, QStringLiteral("文件是UTF-8编码，但已损坏：第%1行第%2个字节不是UTF-8字符")
                                        .arg(firstBadLine)
                                        .arg(firstBadByte + 1)};
    // Lines of two character sets: the UTF-8 ones would read as other
    // characters in GB18030.
    if (scan.errors > 0 && utf8Line > 0)
        return {ReadStatus::Failed, QStringLiteral("第%1行是UTF-8编码的文字，而第%2行不是；"
                                                   "请把整个文件另存为同一种编码后再导入")
                                        .arg(utf8Line)
                                        .arg(firstBadLine)};
    Decoder decoder(scan.errors > 0 ? Charset::Gb18030 : Charset::Utf8);

    const qint64 total = file.size();
    qint64 line = 0;
    // One list for every line: its room is kept from line to line.
    QStringList cells;
    while (!file.atEnd()) {
        QByteArrayView bytes = lines.next();
        if (bytes.isEmpty() && file.error() != QFile::NoError)
            return {ReadStatus::Failed, file.errorString()};
        ++line;
        if (bytes.size() > MaxLine)
            return lineTooLong(line);
        while (!bytes.isEmpty() && (bytes.back() == '\n' || bytes.back() == '\r'))
            bytes.chop(1);
        if (!bytes.isEmpty()) {
            cells.clear();
            if (decoder.charset() == Charset::Utf8) {
                // A UTF-8 file was found well-formed whole by the first pass;
                // a tab byte is a tab in UTF-8, so each field is decoded by
                // itself.
                for (qsizetype from = 0;;) {
                    const qsizetype tab = bytes.indexOf('\t', from);
                    const qsizetype end = tab < 0 ? bytes.size() : tab;
                    cells.append(QString::fromUtf8(bytes.sliced(from, end - from)));
                    if (tab < 0)
                        break;
                    from = tab + 1;
                }
            } else {
                qsizetype bad = 0;
                const std::optional<QString> text = decoder.decode(bytes, &bad);
                if (!text)
                    return {ReadStatus::Failed, QStringLiteral("第%1行第%2个字节起既不是UTF-8也不是GB18030编码的文字，"
                                                               "请把文件另存为UTF-8编码后再导入")
                                                    .arg(line)
                                                    .arg(bad + 1 + (line == 1 && bom ? 3 : 0))};
                for (const QStringView cell : QStringView(*text).split(u'\t'))
                    cells.append(cell.toString());
            }
            if (!sink.row(line, cells))
                return {ReadStatus::Stopped, {}};
        }
        if (sink.progress && line % ProgressEvery == 0 && !sink.progress(file.pos(), total))
            return {ReadStatus::Stopped, {}};
    }
    return {};
}

} // namespace registers::import
