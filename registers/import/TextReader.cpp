// Tab-separated text: one row a line, read from the first line on. The file
// is UTF-8 (a byte-order mark is dropped), UTF-16 with its byte-order mark,
// or, when it is not well-formed UTF-8, code page 936. Empty lines carry no
// row and are passed over.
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

void chopLineEnd(QByteArray &line)
{
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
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

    // UTF-8 unless a line is not well-formed UTF-8.
    Charset charset = Charset::Utf8;
    LineReader lines(file);
    if (!head.startsWith("\xEF\xBB\xBF")) {
        while (!file.atEnd()) {
            const QByteArrayView line = lines.next();
            if (line.isEmpty())
                break; // a read failure: the second pass reports it
            if (!isUtf8(line)) {
                charset = Charset::Gbk;
                break;
            }
        }
        if (!file.seek(0))
            return {ReadStatus::Failed, file.errorString()};
    } else {
        file.skip(3);
    }

    const qint64 total = file.size();
    qint64 line = 0;
    while (!file.atEnd()) {
        QByteArray bytes = lines.next().toByteArray();
        if (bytes.isEmpty() && file.error() != QFile::NoError)
            return {ReadStatus::Failed, file.errorString()};
        ++line;
        if (bytes.size() > MaxLine)
            return lineTooLong(line);
        chopLineEnd(bytes);
        if (!bytes.isEmpty()) {
            QStringList cells = decode(bytes, charset).split(u'\t');
            if (!sink.row(line, cells))
                return {ReadStatus::Stopped, {}};
        }
        if (sink.progress && line % ProgressEvery == 0 && !sink.progress(file.pos(), total))
            return {ReadStatus::Stopped, {}};
    }
    return {};
}

} // namespace registers::import
