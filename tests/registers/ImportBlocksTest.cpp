// Large import files are read in pieces on other threads: text in blocks cut
// at line ends, a workbook's shared strings beside its sheet, the sheet's rows
// in batches. The rows come to the import in the file's order, exactly as one
// reading from start to end gives them, and a file that fails names the first
// line, row and column that fail, whichever piece they lie in.
#include "Fixtures.h"
#include "registers/staff/import/StaffImport.h"
#include "platform/formats/TableReaders.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace registers;

namespace {

using fixtures::writeAll;

QByteArray gb18030(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder(text);
}

struct Read {
    formats::ReadOutcome outcome;
    QList<QPair<qint64, QStringList>> rows;
    QList<QPair<qint64, qint64>> progress; // done, total
};

// Reads a text file with blocks of `block` bytes; the sink stops after line
// `stopAfter` (0: never).
Read readText(const QString &path, qint64 block, qint64 stopAfter = 0)
{
    Read r;
    formats::RowSink sink;
    sink.row = [&](qint64 line, QStringList &cells) {
        r.rows.append({line, cells});
        return stopAfter == 0 || line < stopAfter;
    };
    sink.progress = [&](qint64 done, qint64 total) {
        r.progress.append({done, total});
        return true;
    };
    r.outcome = block > 0 ? formats::readTabText(path, sink, block) : formats::readTabText(path, sink);
    return r;
}

// Block sizes: a byte (every line its own block and more), lines cut
// anywhere, and the reader's own.
const qint64 BlockSizes[] = {1, 7, 100, 4096, 0};

TEST(ImportBlocks, TextGivesTheSameRowsWhereverItsBlocksEnd)
{
    QTemporaryDir dir;
    // 5,000 lines: rows of Chinese text, empty lines, CR LF and bare LF
    // ends, blanks at the ends of cells, repeated codes, the last line
    // without its end.
    struct Expected {
        qint64 line;
        QStringList cells;
    };
    QList<Expected> expected;
    QByteArray utf8;
    QByteArray gbk;
    QList<qint64> utf8Ends, gbkEnds;
    const int lines = 5000;
    for (int i = 1; i <= lines; ++i) {
        QString line;
        QStringList cells;
        if (i % 97 != 0) {
            cells = {QString::number(i), QStringLiteral("人员%1").arg(i), i % 2 ? QStringLiteral("1") : QStringLiteral("2"),
                     QStringLiteral("成都分行营业部 "), QStringLiteral("代码%1").arg(i % 5), QString()};
            line = cells.join(u'\t');
            expected.append({i, cells});
        }
        const QByteArray end = i == lines ? QByteArray() : (i % 3 ? QByteArray("\r\n") : QByteArray("\n"));
        utf8 += line.toUtf8() + end;
        gbk += gb18030(line) + end;
        utf8Ends << utf8.size();
        gbkEnds << gbk.size();
    }
    struct File {
        const char *name;
        QByteArray bytes;
        qint64 offset; // bytes before line 1
        QList<qint64> ends;
    };
    const File files[] = {
        {"utf8.txt", utf8, 0, utf8Ends},
        {"bom.txt", "\xEF\xBB\xBF" + utf8, 3, utf8Ends},
        {"gbk.txt", gbk, 0, gbkEnds},
    };
    for (const File &f : files) {
        ASSERT_TRUE(writeAll(dir.filePath(QString::fromLatin1(f.name)), f.bytes));
        for (qint64 block : {qint64(301), qint64(4096), qint64(0)}) {
            SCOPED_TRACE(std::string(f.name) + " block " + std::to_string(block));
            const Read r = readText(dir.filePath(QString::fromLatin1(f.name)), block);
            ASSERT_EQ(r.outcome.status, formats::ReadStatus::Done) << r.outcome.error.toStdString();
            ASSERT_EQ(r.rows.size(), expected.size());
            for (qsizetype k = 0; k < expected.size(); ++k) {
                ASSERT_EQ(r.rows[k].first, expected[k].line);
                ASSERT_EQ(r.rows[k].second, expected[k].cells) << "line " << expected[k].line;
            }
            // Progress after every 2,048th line, at its end in the file.
            ASSERT_EQ(r.progress.size(), 2);
            EXPECT_EQ(r.progress[0].first, f.offset + f.ends[2047]);
            EXPECT_EQ(r.progress[1].first, f.offset + f.ends[4095]);
            EXPECT_EQ(r.progress[0].second, f.bytes.size());
        }
    }
}

// A value as the grid's export writes it: between quotes when it holds a
// tab or a line break or begins with a quote, its quotes doubled.
QString exported(const QString &value)
{
    if (value.contains(u'\t') || value.contains(u'\n') || value.contains(u'\r') || value.startsWith(u'"'))
        return u'"' + QString(value).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return value;
}

TEST(ImportBlocks, QuotedValuesSpanLinesWhereverTheBlocksEnd)
{
    QTemporaryDir dir;
    // 600 rows; every third holds quoted values with tabs, both line ends,
    // doubled and leading quotes, and a value another program quoted
    // without need; the others quotes inside their values, which are text.
    struct Expected {
        qint64 line;
        QStringList cells;
    };
    QList<Expected> expected;
    QString text;
    qint64 line = 1;
    for (int i = 1; i <= 600; ++i) {
        QStringList cells;
        QString row;
        if (i % 3 == 0) {
            cells = {QString::number(i), QStringLiteral("\"以引号开头%1").arg(i), QStringLiteral("制表\t符"),
                     QStringLiteral("回车\r\n换行\n再一行"), QStringLiteral("末尾换行\r\n"), QStringLiteral("说\"好\""),
                     QStringLiteral("普通"), QString(), QStringLiteral("\U00020BB7\"")};
            QStringList written;
            for (const QString &c : cells)
                written << exported(c);
            written[6] = QStringLiteral("\"普通\"");
            written[7] = QStringLiteral("\"\"");
            row = written.join(u'\t');
        } else {
            cells = {QString::number(i), QStringLiteral("他说：\"明天\"。"), QStringLiteral("a,\"b\",c"), QStringLiteral("末\"")};
            row = cells.join(u'\t');
        }
        expected.append({line, cells});
        const QString end = i == 600 ? QString() : (i % 2 ? QStringLiteral("\r\n") : QStringLiteral("\n"));
        text += row + end;
        line += row.count(u'\n') + 1;
    }
    const QByteArray utf8 = text.toUtf8();
    struct File {
        const char *name;
        QByteArray bytes;
    };
    const File files[] = {
        {"utf8.txt", utf8},
        {"bom.txt", "\xEF\xBB\xBF" + utf8},
        {"gb18030.txt", gb18030(text)},
        {"utf16.txt", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)},
    };
    for (const File &f : files) {
        ASSERT_TRUE(writeAll(dir.filePath(QString::fromLatin1(f.name)), f.bytes));
        for (qint64 block : BlockSizes) {
            SCOPED_TRACE(std::string(f.name) + " block " + std::to_string(block));
            const Read r = readText(dir.filePath(QString::fromLatin1(f.name)), block);
            ASSERT_EQ(r.outcome.status, formats::ReadStatus::Done) << r.outcome.error.toStdString();
            ASSERT_EQ(r.rows.size(), expected.size());
            for (qsizetype k = 0; k < expected.size(); ++k) {
                ASSERT_EQ(r.rows[k].first, expected[k].line);
                ASSERT_EQ(r.rows[k].second, expected[k].cells) << "line " << expected[k].line;
            }
        }
    }
}

// A carriage return alone ends a line as a line feed does (older spreadsheet
// programs end their lines so), also where a block ends between it and what
// follows; inside a quoted value it stays part of the value.
TEST(ImportBlocks, LoneCarriageReturnsEndLinesWhereverTheBlocksEnd)
{
    QTemporaryDir dir;
    struct Expected {
        qint64 line;
        QStringList cells;
    };
    QList<Expected> expected;
    QString text;
    qint64 line = 1;
    // Line ends in turn: a return alone, a line feed, both, and a return
    // followed by another (an empty line between).
    const QString ends[] = {QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r\r")};
    for (int i = 1; i <= 300; ++i) {
        // Every fifth row's bank holds a quote inside its value (no quoted
        // value: it does not start the value), before the line's return.
        QStringList cells{QString::number(i), QStringLiteral("张三%1").arg(i),
                          i % 5 == 0 ? QStringLiteral("城东\"支行") : QStringLiteral("城东支行")};
        QString row;
        if (i % 3 == 0) {
            cells << QStringLiteral("回\r车") << QStringLiteral("回车\r\n换行");
            row = cells.mid(0, 3).join(u'\t') + QStringLiteral("\t\"回\r车\"\t\"回车\r\n换行\"");
        } else {
            row = cells.join(u'\t');
        }
        expected.append({line, cells});
        const QString end = i == 300 ? QString() : ends[i % 4];
        text += row + end;
        line += row.count(u'\n') + (end == QStringLiteral("\r\r") ? 2 : 1);
    }
    struct File {
        const char *name;
        QByteArray bytes;
    };
    const File files[] = {
        {"utf8.txt", text.toUtf8()},
        {"gb18030.txt", gb18030(text)},
        {"utf16.txt", QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)},
    };
    for (const File &f : files) {
        ASSERT_TRUE(writeAll(dir.filePath(QString::fromLatin1(f.name)), f.bytes));
        for (qint64 block : BlockSizes) {
            SCOPED_TRACE(std::string(f.name) + " block " + std::to_string(block));
            const Read r = readText(dir.filePath(QString::fromLatin1(f.name)), block);
            ASSERT_EQ(r.outcome.status, formats::ReadStatus::Done) << r.outcome.error.toStdString();
            ASSERT_EQ(r.rows.size(), expected.size());
            for (qsizetype k = 0; k < expected.size(); ++k) {
                ASSERT_EQ(r.rows[k].first, expected[k].line) << k;
                ASSERT_EQ(r.rows[k].second, expected[k].cells) << "line " << expected[k].line;
            }
        }
    }
}

TEST(ImportBlocks, BrokenQuotedValuesNameTheirLineAndColumn)
{
    QTemporaryDir dir;
    const QByteArray good = "1\t张三\t\"制表\t符\"\r\n2\t李四\t\"两\r\n行\"\r\n";
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *message;
    };
    const Case cases[] = {
        // (The two good rows take lines 1 to 3.)
        {"no closing quote", good + "5\t\"没有结束\t1\r\n6\t王五\t1\r\n", "第4行第2列的值以引号开头，但没有结束的引号"},
        {"text after the closing quote", good + "5\t\"引号\"之后\t1\r\n", "第4行第2列的值以引号开头，但结束的引号后面还有文字"},
        // Named by the line where the value begins, not where it ends.
        {"a quote closing on a later line", good + "5\t1\t\"开始\r\n6\t\"王五\"\r\n", "第4行第3列的值以引号开头，但结束的引号后面还有文字"},
        {"an unquoted value beginning with a quote, a quote 26 lines on",
         good + "5\t\"以引号开头\t1\r\n" + QByteArray("6\t王五\t1\r\n").repeated(25) + "7\t他说\"好\"\t1\r\n",
         "第4行第2列的值以引号开头，但结束的引号后面还有文字"},
        {"a lone quote", good + "\"", "第4行第1列的值以引号开头，但没有结束的引号"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(writeAll(dir.filePath("q.txt"), c.bytes));
        for (qint64 block : BlockSizes) {
            SCOPED_TRACE(std::string(c.what) + " block " + std::to_string(block));
            const Read r = readText(dir.filePath("q.txt"), block);
            ASSERT_EQ(r.outcome.status, formats::ReadStatus::Failed);
            EXPECT_TRUE(r.outcome.error.contains(QString::fromUtf8(c.message))) << r.outcome.error.toStdString();
            EXPECT_EQ(r.rows.size(), 2); // the rows before it
        }
    }
}

TEST(ImportBlocks, TextNamesTheFirstFailingLineWhateverBlockItLiesIn)
{
    QTemporaryDir dir;
    // 200 lines of the given text, with some lines replaced.
    auto file = [](const QByteArray &line, const QMap<int, QByteArray> &replaced, const QByteArray &head = {}) {
        QByteArray bytes = head;
        for (int i = 1; i <= 200; ++i)
            bytes += replaced.value(i, line) + "\r\n";
        return bytes;
    };
    const QByteArray utf8Line = QStringLiteral("张三\t李四\t王五").toUtf8();
    const QByteArray gbkLine = gb18030(QStringLiteral("张三\t李四\t王五"));
    const QByteArray overlong((1 << 20) + 10, 'x');
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *reason;
    };
    const Case cases[] = {
        {"bytes that are no GB18030 on lines 40 and 90", file(gbkLine, {{40, gbkLine + "\t\xFF"}, {90, "\xFF"}}),
         "第40行第16个字节起既不是UTF-8也不是GB18030编码的文字"},
        {"an overlong line 30, an undecodable line 90", file(gbkLine, {{30, overlong}, {90, "\xFF"}}), "第30行超过1MB"},
        {"an undecodable line 20, an overlong line 150", file(gbkLine, {{20, "\x81"}, {150, overlong}}),
         "第20行第1个字节起既不是UTF-8也不是GB18030编码的文字"},
        {"UTF-8 with a GB18030 line 170: damaged UTF-8", file(utf8Line, {{170, gbkLine}}),
         "文件是UTF-8编码，但已损坏：第170行第1个字节不是UTF-8字符"},
        {"GB18030, UTF-8 on line 120", file(gbkLine, {{120, utf8Line}}), "第120行是UTF-8编码的文字，而第1行不是"},
        {"damaged UTF-8 on lines 60 and 61", file(utf8Line, {{60, utf8Line.left(4)}, {61, "\xE5"}}),
         "文件是UTF-8编码，但已损坏：第60行第4个字节不是UTF-8字符"},
        {"a byte-order mark, a bad byte on line 1", "\xEF\xBB\xBF" + file(utf8Line, {{1, "ab\xC0"}}),
         "文件标明为UTF-8编码，但第1行第6个字节不是UTF-8字符"},
        {"a byte-order mark, a bad byte on line 150", "\xEF\xBB\xBF" + file(utf8Line, {{150, "\xC0"}}),
         "文件标明为UTF-8编码，但第150行第1个字节不是UTF-8字符"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(writeAll(dir.filePath("f.txt"), c.bytes));
        for (qint64 block : BlockSizes) {
            SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(block));
            const Read r = readText(dir.filePath("f.txt"), block);
            EXPECT_EQ(r.outcome.status, formats::ReadStatus::Failed);
            EXPECT_TRUE(r.outcome.error.contains(QString::fromUtf8(c.reason))) << r.outcome.error.toStdString();
        }
    }

    // Rows before the failing line come first, and a row refused before it
    // stops the reading there.
    ASSERT_TRUE(writeAll(dir.filePath("f.txt"), file(gbkLine, {{150, "\xFF"}})));
    for (qint64 block : BlockSizes) {
        SCOPED_TRACE(block);
        const Read failed = readText(dir.filePath("f.txt"), block);
        EXPECT_EQ(failed.outcome.status, formats::ReadStatus::Failed);
        ASSERT_EQ(failed.rows.size(), 149);
        EXPECT_EQ(failed.rows.last().first, 149);
        const Read stopped = readText(dir.filePath("f.txt"), block, 12);
        EXPECT_EQ(stopped.outcome.status, formats::ReadStatus::Stopped);
        ASSERT_EQ(stopped.rows.size(), 12);
        EXPECT_EQ(stopped.rows.last().first, 12);
    }
}

// A sheet of `rows` rows (from row 1), each a shared string in column B and
// its number in column I;
// `cells` replaces the cell of the rows it names.
QByteArray sharedSheet(int rows, const QMap<int, QByteArray> &cells, int cutAfter = 0)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        xml += "<row r=\"" + n + "\">" +
               cells.value(r, "<c r=\"B" + n + "\" t=\"s\"><v>" + QByteArray::number(r % 3) + "</v></c>") +
               "<c r=\"I" + n + "\"><v>" + n + "</v></c></row>";
        if (r == cutAfter)
            return xml;
    }
    return xml + "</sheetData></worksheet>";
}

const QByteArray SharedStrings =
    R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
    "<si><t>\xE7\x94\xB2</t></si><si><t>\xE4\xB9\x99</t></si><si><t>\xE4\xB8\x99</t></si></sst>"; // 甲 乙 丙

Read readSheet(const QString &path, qint64 stopAfter = 0)
{
    Read r;
    formats::RowSink sink;
    sink.row = [&](qint64 line, QStringList &cells) {
        r.rows.append({line, cells});
        return stopAfter == 0 || line < stopAfter;
    };
    r.outcome = formats::readXlsx(path, sink);
    return r;
}

TEST(ImportBlocks, SheetRowsComeInOrderAcrossBatches)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.xlsx");
    ASSERT_TRUE(fixtures::writeXlsxParts(path, sharedSheet(5000, {}), SharedStrings));
    const Read r = readSheet(path);
    ASSERT_EQ(r.outcome.status, formats::ReadStatus::Done) << r.outcome.error.toStdString();
    ASSERT_EQ(r.rows.size(), 5000);
    const QStringList texts{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    for (int k = 0; k < 5000; ++k) {
        ASSERT_EQ(r.rows[k].first, k + 1);
        QStringList cells(9);
        cells[1] = texts[(k + 1) % 3];
        cells[8] = QString::number(k + 1);
        ASSERT_EQ(r.rows[k].second, cells);
    }
    // The sink stops in a later batch: the rows up to it, and no more.
    const Read stopped = readSheet(path, 3333);
    EXPECT_EQ(stopped.outcome.status, formats::ReadStatus::Stopped);
    ASSERT_EQ(stopped.rows.size(), 3333);
    EXPECT_EQ(stopped.rows.last().first, 3333);
}

TEST(ImportBlocks, SheetNamesTheFirstFailingRowWhateverBatchItLiesIn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.xlsx");
    const char *missing = R"(<c r="B%1" t="s"><v>7</v></c>)";
    auto cell = [](const char *xml, int row) { return QByteArray(xml).replace("%1", QByteArray::number(row)); };
    const char *errorValue = R"(<c r="C%1" t="e"><v>#N/A</v></c>)";
    struct Case {
        const char *what;
        QByteArray sheet;
        QByteArray shared;
        const char *reason;
    };
    const Case cases[] = {
        {"a missing shared string in row 2500, the part cut after row 2900",
         sharedSheet(3000, {{2500, cell(missing, 2500)}}, 2900), SharedStrings,
         "工作表“人员”第2500行第2列引用了不存在的字符串"},
        {"a missing shared string in row 1500, an error value in row 2000",
         sharedSheet(3000, {{1500, cell(missing, 1500)}, {2000, cell(errorValue, 2000)}}), SharedStrings,
         "工作表“人员”第1500行第2列引用了不存在的字符串"},
        {"an error value in row 1500, a missing shared string in row 2000",
         sharedSheet(3000, {{1500, cell(errorValue, 1500)}, {2000, cell(missing, 2000)}}), SharedStrings,
         "工作表“人员”第1500行第3列是错误值“#N/A”"},
        {"a missing shared string after a sound cell of the same row",
         sharedSheet(3000, {{2222, "<c r=\"A2222\" t=\"s\"><v>1</v></c>" + cell(missing, 2222)}}), SharedStrings,
         "工作表“人员”第2222行第2列引用了不存在的字符串"},
        {"the part cut inside row 2100", sharedSheet(3000, {{2100, "<c r=\"B2100\" t=\"s\"><v>1"}}, 2100), SharedStrings,
         "工作表已损坏："},
        {"damaged shared strings and a missing one in row 2", sharedSheet(3000, {{2, cell(missing, 2)}}),
         SharedStrings.left(SharedStrings.size() - 20), "工作簿已损坏："},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fixtures::writeXlsxParts(path, c.sheet, c.shared));
        const Read r = readSheet(path);
        EXPECT_EQ(r.outcome.status, formats::ReadStatus::Failed);
        EXPECT_TRUE(r.outcome.error.contains(QString::fromUtf8(c.reason))) << r.outcome.error.toStdString();
        // Through the import: refused whole, naming the file.
        const StaffImportResult imported = importStaffFile(path, {});
        EXPECT_EQ(imported.status, StaffImportResult::Refused);
        EXPECT_TRUE(imported.rows.empty());
        // (The import names the heading of the cell's column too.)
        QString named = QString::fromUtf8(c.reason);
        named.replace(QStringLiteral("第2列"), QStringLiteral("第2列（姓名）")).replace(QStringLiteral("第3列"), QStringLiteral("第3列（性别）"));
        EXPECT_TRUE(imported.message.contains(QStringLiteral("s.xlsx")) && imported.message.contains(named))
            << imported.message.toStdString();
    }
}

} // namespace

// ---- the sheet scanner's shortcut for a value and its end tag ----

#include "platform/formats/xlsx/XmlScanner.h"

namespace {

using formats::XmlScanner;

// A reader giving `xml` at most `chunk` bytes at a time.
auto chunked(const QByteArray &xml, qint64 chunk)
{
    return [&xml, chunk, at = qint64(0)](char *data, qint64 max) mutable {
        const qint64 n = std::min({max, chunk, qint64(xml.size()) - at});
        memcpy(data, xml.constData() + at, size_t(n));
        at += n;
        return n;
    };
}

// The tokens of a document read `chunk` bytes at a time; with `shortcut`,
// textThenEnd() is tried after every start tag.
QStringList tokens(const QByteArray &xml, qint64 chunk, bool shortcut)
{
    XmlScanner s(chunked(xml, chunk));
    QStringList out;
    for (auto t = s.next(); t != XmlScanner::EndOfDocument; t = s.next()) {
        switch (t) {
        case XmlScanner::StartElement:
            out << QStringLiteral("<%1>").arg(QString::fromUtf8(s.name()));
            if (shortcut && s.textThenEnd()) {
                // As next() gives them: the text, if any, then the end.
                if (!s.text().isEmpty())
                    out << QString::fromUtf8(s.text());
                out << QStringLiteral("</%1>").arg(QString::fromUtf8(s.name()));
            }
            break;
        case XmlScanner::EndElement:
            out << QStringLiteral("</%1>").arg(QString::fromUtf8(s.name()));
            break;
        case XmlScanner::Text:
            out << QString::fromUtf8(s.text());
            break;
        default:
            out << QStringLiteral("!") + s.error();
            return out;
        }
    }
    return out;
}

TEST(ImportBlocks, ValueAndEndTagAtOnceReadAsTokenByToken)
{
    const QByteArray documents[] = {
        "<a><v>1</v><v>x &amp; y&#x4E00;</v><v></v><v/><v>t<!--c-->u</v><v><![CDATA[z]]></v><v>1<b/></v></a>",
        "<x:a><x:v>12</x:v><x:v>3</x:v ></x:a>",
        "<a><v>1</w></a>",
        "<a><v>bad &zz; entity</v></a>",
        "<a><v>cut",
        "<a><v>cut</v",
        "<a><v>1</v></a><b/>",
    };
    for (const QByteArray &doc : documents) {
        const QStringList plain = tokens(doc, 1 << 20, false);
        for (qint64 chunk : {qint64(1), qint64(2), qint64(3), qint64(5), qint64(1) << 20}) {
            SCOPED_TRACE(doc.toStdString() + " chunk " + std::to_string(chunk));
            EXPECT_EQ(tokens(doc, chunk, true), plain);
        }
    }
}

} // namespace

// ---- the sheet scanner's shortcut for a whole plain cell ----

namespace {

QString attributes(QByteArrayView r, QByteArrayView s, QByteArrayView t)
{
    auto one = [](const char *name, QByteArrayView v) {
        return v.isNull() ? QString() : QStringLiteral(" %1=%2").arg(QLatin1String(name), QString::fromUtf8(v));
    };
    return one("r", r) + one("s", s) + one("t", t);
}

// The tokens of a document read `chunk` bytes at a time, a cell's start tag
// with its attributes r, s and t; with `shortcut`, plainCell() is tried
// before every token.
QStringList cellTokens(const QByteArray &xml, qint64 chunk, bool shortcut)
{
    XmlScanner s(chunked(xml, chunk));
    QStringList out;
    for (;;) {
        XmlScanner::PlainCell cell;
        if (shortcut && s.plainCell(&cell)) {
            // As next() gives them.
            out << QStringLiteral("<c%1>").arg(attributes(cell.r, cell.s, cell.t));
            if (!cell.value.isNull()) {
                out << QStringLiteral("<v>");
                if (!cell.value.isEmpty())
                    out << QString::fromUtf8(cell.value);
                out << QStringLiteral("</v>");
            }
            out << QStringLiteral("</c>");
            continue;
        }
        const auto t = s.next();
        if (t == XmlScanner::EndOfDocument)
            return out;
        switch (t) {
        case XmlScanner::StartElement:
            out << QStringLiteral("<%1%2>")
                       .arg(QString::fromUtf8(s.name()),
                            s.nameIs("c") ? attributes(s.rawAttribute("r"), s.rawAttribute("s"), s.rawAttribute("t"))
                                          : QString());
            break;
        case XmlScanner::EndElement:
            out << QStringLiteral("</%1>").arg(QString::fromUtf8(s.name()));
            break;
        case XmlScanner::Text:
            out << QString::fromUtf8(s.text());
            break;
        default:
            out << QStringLiteral("!") + s.error();
            return out;
        }
    }
}

TEST(ImportBlocks, PlainCellsReadAtOnceAsTokenByToken)
{
    const QByteArray documents[] = {
        // plain in every order and quoting, empty, styled, typed, valueless
        R"(<sheetData><row r="2"><c r="B2" t="s"><v>1</v></c><c r="C2" s="3" t="n"><v>1.5</v></c>)"
        R"(<c t='s' r='D2'><v>2</v></c><c r="E2" s="1"/><c r="F2"><v></v></c><c r="G2" t="e"><v>#N/A</v></c>)"
        R"(<c r="" s="" t=""><v>x y</v></c><c s="0"><v>8</v></c></row></sheetData>)",
        // what goes the general way: entities, inline strings, formulas,
        // other attributes, blanks, prefixes, text between cells
        R"(<sheetData><row><c r="H2" t="s"><v>&#49;</v></c><c r="I2" t="inlineStr"><is><t>x</t></is></c>)"
        R"(<c r="J2"><f>1+1</f><v>2</v></c><c r="K2" cm="1"><v>3</v></c><c  r="L2"><v>4</v></c>)"
        R"(<c r="M2" ><v>5</v></c><x:c r="N2"><x:v>6</x:v></x:c><c r="O2"><v>7</v ></c>)"
        R"(<c r="P2" r="Q2"><v>9</v></c><c r="R2" t="s"><v>1</v><v>2</v></c><c r="S2">)"
        "\n"
        R"(<v>1</v></c> <c r="T2"><v>a<b/></v></c><c r="U2"><v>&amp;</v></c><col/><c>1</c></row></sheetData>)",
        // damaged or cut
        R"(<a><c r="A1"><v>1</v></d></a>)",
        R"(<a><c r="A1"><v>1</v></c)",
        R"(<a><c r="A1"><v>1<)",
        R"(<a><c r="A1" t="s"/)",
        R"(<a><c r="A1)",
    };
    for (const QByteArray &doc : documents) {
        const QStringList plain = cellTokens(doc, 1 << 20, false);
        for (qint64 chunk : {qint64(1), qint64(2), qint64(3), qint64(5), qint64(7), qint64(1) << 20}) {
            SCOPED_TRACE(doc.toStdString() + " chunk " + std::to_string(chunk));
            EXPECT_EQ(cellTokens(doc, chunk, true), plain);
        }
    }
    // Cells across every place of the scanner's reading: a long run of them,
    // each with a value of its own length.
    QByteArray many = "<sheetData><row>";
    for (int i = 0; i < 40000; ++i)
        many += "<c r=\"A" + QByteArray::number(i) + "\" t=\"s\"><v>" + QByteArray(i % 37, char('0' + i % 10)) +
                "</v></c>";
    many += "</row></sheetData>";
    EXPECT_EQ(cellTokens(many, 1 << 20, true), cellTokens(many, 1 << 20, false));
    EXPECT_EQ(cellTokens(many, 4093, true), cellTokens(many, 1 << 20, false));
}

} // namespace
