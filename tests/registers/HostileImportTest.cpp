// Damaged and hostile import files: each is refused whole, at once, and
// nothing of it is taken.
#include "Fixtures.h"
#include "registers/staff/import/StaffImport.h"
#include "platform/formats/TableReaders.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace registers;

namespace {

using fixtures::hostile;
using fixtures::readAll;
using fixtures::writeAll;

TEST(HostileImport, DamagedFilesAreRefusedWhole)
{
    struct Case {
        const char *file;
        const char *reason; // part of the message
    };
    const Case cases[] = {
        // chains, names and counts beyond the file are refused before the
        // cell reader sees the file
        {"xls-difat-cycle-memory.xls", "工作簿已损坏"},
        {"xls-sheetname-heap-overread.xls", "工作簿已损坏"},
        {"xls-freexl-iconv-stack-underflow.xls", "工作簿已损坏"},
        {"xls-3e9-row-dimension-hang.xls", "工作簿已损坏"},
        // a number format claiming 65,535 characters in a record of 17 bytes
        // and a last record beyond the stream: refused before the cell
        // reader copies them
        {"xls-library-heap-overread-128k.xls", "工作簿已损坏"},
        // a second DIMENSIONS record for the sheet, whose first cells the
        // cell reader would lose track of
        {"xls-second-dimensions-leak.xls", "第二个DIMENSIONS记录"},
        // the sheet's entry again, inside the sheet's own substream: the cell
        // reader loses the cells of the sheet
        {"xls-sheet-entry-inside-sheet-leak.xls", "工作表目录项不在工作簿的全局信息中"},
        // a second sheet whose entry points into the first sheet's
        // substream, which never ends: the cell reader would size the cells
        // of the sheet it read last again
        {"xls-sheet-without-dimensions-leak.xls", "在子流结束（EOF记录）之前就结束了"},
        // a text cell among the workbook globals, outside any sheet
        {"xls-label-in-globals-leak.xls", "是工作表之外的单元格"},
        // shared strings going on in a CONTINUE record that claims more than
        // the stream holds
        {"xls-sst-continue-beyond-stream.xls", "共享字符串的CONTINUE记录超出了数据流"},
        // an unused directory entry whose name claims 4,352 bytes, which the
        // cell reader converts all the same
        {"xls-unused-directory-name-overread.xls", "目录项的名称超出了它的字段"},
        // a record of type 0 and length 0 inside the second sheet: the cell
        // reader takes it for the end of the stream and leaves the second
        // and third sheets without their used range
        {"xls-library-leak-16-bytes.xls", "数据流第2885字节的空记录（类型和长度都是0）截断了子流"},
        // two date cells at one place in the sheet: the cell reader keeps the
        // second and loses the text it made for the first
        {"xls-same-cell-twice-leak.xls", "第47行第15列的单元格出现了两次"},
        // a text cell beyond the used range its sheet states: the cell
        // reader drops it, losing the text it made
        {"xls-cell-beyond-used-range-leak.xls", "的单元格在工作表说明的范围"},
        {"xlsx-sharedstring-1GiB-zipbomb.xlsx", "一段内容超过4MB"},
        {"xlsx-numbertext-double-to-int-ub.xlsx", "没有导入任何人员"},
        {"dbf-truncated-5-to-3-records-imported-ok.dbf", "文件头记载5条记录，文件只容纳3条"},
        {"dbf-917763-claimed-records-41s-imported.dbf", "文件头记载917763条记录"},
        {"dbf-16777219-claimed-records.dbf", "文件头记载16777219条记录"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const StaffImportResult r = importStaffFile(hostile(c.file), {});
        EXPECT_EQ(r.status, StaffImportResult::Refused);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.reason))) << r.message.toStdString();
    }
}

TEST(HostileImport, DamagedWorkbookRecordsAreRefused)
{
    // A sound workbook, then the same with one record made to lie.
    QTemporaryDir dir;
    const QList<fixtures::Sheet> sheets{{QStringLiteral("S"), {{QStringLiteral("编号")}, {QStringLiteral("1")}}}};
    ASSERT_TRUE(fixtures::writeXls(dir.filePath("a.xls"), sheets));
    QFile f(dir.filePath("a.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray sound = f.readAll();
    struct Case {
        const char *what;
        QByteArray find; // bytes to patch: their first occurrence
        qsizetype at;    // where in them
        QByteArray put;
        const char *reason;
    };
    const Case cases[] = {
        // BOUNDSHEET "S": 254 characters claimed in a record of 10 bytes
        {"sheet name", QByteArray("\x85\x00\x0A\x00", 4), 10, QByteArray("\xFE", 1), "工作表名称超出了它的记录"},
        // DIMENSIONS: 2,980,175,889 rows
        {"used range", QByteArray("\x00\x02\x0E\x00", 4), 8, QByteArray("\x11\xE0\xA1\xB1", 4), "2980175889行"},
        // CODEPAGE: an unknown code page
        {"code page", QByteArray("\x42\x00\x02\x00", 4), 4, QByteArray("\x39\x05", 2), "代码页（1337）"},
        // the Workbook's directory name length beyond its field
        {"directory name", QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16), 64, QByteArray("\x16\x31", 2), "工作簿已损坏"},
        // the globals' EOF record claiming 8 KB, past the end of the stream
        {"record length", QByteArray("\x0A\x00\x00\x00\x09\x08", 6), 2, QByteArray("\x00\x20", 2), "超出了数据流"},
        // the first shared string claiming 65,535 characters
        {"shared string", QByteArray("\xFC\x00", 2), 12, QByteArray("\xFF\xFF", 2), "共享字符串超出了它的记录"},
        // the shared string table claiming 10 million strings
        {"shared string count", QByteArray("\xFC\x00", 2), 8, QByteArray("\x80\x96\x98\x00", 4), "共享字符串的个数"},
        // a cell record cut short
        {"short cell", QByteArray("\xFD\x00\x0A\x00", 4), 2, QByteArray("\x04", 1), "太短"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype at = sound.indexOf(c.find);
        ASSERT_GE(at, 0);
        QByteArray bytes = sound;
        bytes.replace(at + c.at, c.put.size(), c.put);
        QFile out(dir.filePath("b.xls"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        const StaffImportResult r = importStaffFile(dir.filePath("b.xls"), {});
        EXPECT_EQ(r.status, StaffImportResult::Refused);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.reason))) << r.message.toStdString();
    }
    // A workbook whose shared strings are not well formed (with a number
    // beyond the integer range in its sheet) is refused as damaged before its
    // sheet is read.
    formats::RowSink sink;
    sink.row = [](qint64, QStringList &) { return true; };
    const auto outcome = formats::readXlsx(hostile("xlsx-numbertext-double-to-int-ub.xlsx"), sink);
    EXPECT_EQ(outcome.status, formats::ReadStatus::Failed);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("工作簿已损坏：共享字符串"))) << outcome.error.toStdString();
}

TEST(HostileImport, SmallWorkbooksMustStartTheMiniStream)
{
    // FreeXL reads a workbook smaller than 4 KB from the start of the mini
    // stream on: one that starts further in would be read from other bytes
    // than were checked. The reproducer's Workbook entry (mini sectors 0 to
    // 40) made to start at mini sector 1.
    QByteArray bytes = readAll(hostile("xls-library-heap-overread-128k.xls"));
    const qsizetype entry = 512 + 10 * 512 + 128;
    ASSERT_EQ(bytes.mid(entry, 16), QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16));
    qToLittleEndian<quint32>(1, bytes.data() + entry + 116);
    qToLittleEndian<quint32>(40 * 64, bytes.data() + entry + 120);
    QTemporaryDir dir;
    ASSERT_TRUE(writeAll(dir.filePath("moved.xls"), bytes));
    const StaffImportResult r = importStaffFile(dir.filePath("moved.xls"), {});
    EXPECT_EQ(r.status, StaffImportResult::Refused);
    EXPECT_TRUE(r.message.contains(QStringLiteral("工作簿数据流不在迷你流的开头"))) << r.message.toStdString();
}

// A workbook stream: the globals with a sheet entry for each (substream,
// name) of `entries` and `inGlobals` after them, then the substreams in order.
struct SheetEntry {
    int substream; // -1: none (offset 0, the globals)
    QString name;
    quint8 kind = 0; // 0 worksheet, 2 chart
};
static QByteArray workbookStream(const QList<QByteArray> &substreams, const QList<SheetEntry> &entries,
                                 const QByteArray &inGlobals = {})
{
    using namespace fixtures::biff;
    QByteArray globals = bof(0x0005) + record(0x0042, QByteArray("\xB0\x04", 2)); // UTF-16
    qsizetype size = globals.size() + inGlobals.size() + eof().size();
    for (const auto &e : entries)
        size += boundSheet(0, e.name).size();
    QList<quint32> starts;
    for (const QByteArray &sub : substreams) {
        starts << quint32(size);
        size += sub.size();
    }
    for (const auto &e : entries)
        globals += boundSheet(starts.value(e.substream), e.name, e.kind);
    QByteArray out = globals + inGlobals + eof();
    for (const QByteArray &sub : substreams)
        out += sub;
    return out;
}

TEST(HostileImport, WorkbookSubstreamsMustBeOneASheetInOrder)
{
    // The cell reader takes the sheets in the order of their substreams:
    // an entry it meets twice, a substream it meets without an entry or one
    // that does not end where the next begins make it lose the cells it read
    // (or take a sheet's cells for another's).
    using namespace fixtures::biff;
    const auto sheet = [](quint16 rows, const QByteArray &inside = {}) {
        QByteArray b = bof(0x0010) + dimensions(rows, 2);
        for (quint16 r = 0; r < rows; ++r)
            b += number(r, 0, r + 1) + number(r, 1, 10 * (r + 1));
        return b + inside + eof();
    };
    const QByteArray cut = sheet(2).chopped(eof().size());
    struct Case {
        const char *what;
        QByteArray stream;
        const char *reason; // empty: sound, the active sheet's rows read
        int rows = 0;
    };
    const Case cases[] = {
        {"entries out of the order of the substreams", workbookStream({sheet(3), sheet(2)}, {{1, "A"}, {0, "B"}}), "", 2},
        {"a chart sheet after the worksheet",
         workbookStream({sheet(2), bof(0x0020) + eof()}, {{0, "A"}, {1, "C", 2}}), "", 2},
        {"an entry inside the sheet's substream",
         workbookStream({sheet(2, boundSheet(0, "A"))}, {{0, "A"}}), "工作表目录项不在工作簿的全局信息中"},
        {"two entries for one substream", workbookStream({sheet(2)}, {{0, "A"}, {0, "B"}}),
         "工作表“A”和“B”指向同一个子流"},
        {"a substream without an entry", workbookStream({sheet(2), sheet(3)}, {{0, "A"}}), "子流没有对应的工作表"},
        {"an entry pointing at the globals", workbookStream({sheet(2)}, {{0, "A"}, {-1, "G"}}),
         "工作表“G”不在工作簿的数据流中"},
        {"a worksheet inside a worksheet",
         workbookStream({sheet(2, bof(0x0010) + eof())}, {{0, "A"}}), "子流嵌在另一个子流中"},
        {"a sheet not ended before the next",
         workbookStream({cut, sheet(3)}, {{0, "A"}, {1, "B"}}), "第二个DIMENSIONS记录"},
        {"a chart embedded in the sheet stating a used range",
         workbookStream({sheet(2, bof(0x0020) + dimensions(5, 5) + eof())}, {{0, "A"}}), "第二个DIMENSIONS记录"},
        {"the last sheet not ended", workbookStream({cut}, {{0, "A"}}), "在子流结束（EOF记录）之前就结束了"},
        {"an end of no substream", workbookStream({sheet(2) + eof()}, {{0, "A"}}), "EOF记录不属于任何子流"},
        {"a record between substreams",
         workbookStream({sheet(2) + record(0x0022, QByteArray(2, '\0'))}, {{0, "A"}}), "记录不属于任何子流"},
        {"second workbook globals", workbookStream({sheet(2), bof(0x0005) + eof()}, {{0, "A"}}),
         "第二个工作簿全局信息"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("w.xls"));
        QFile::remove(path);
        ASSERT_TRUE(fixtures::writeXlsStream(path, c.stream));
        int rows = 0;
        formats::RowSink sink;
        sink.row = [&](qint64, QStringList &) {
            ++rows;
            return true;
        };
        const auto outcome = formats::readXls(path, sink);
        if (*c.reason == '\0') {
            EXPECT_EQ(outcome.status, formats::ReadStatus::Done) << outcome.error.toStdString();
            EXPECT_EQ(rows, c.rows);
        } else {
            EXPECT_EQ(outcome.status, formats::ReadStatus::Failed);
            EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.reason))) << outcome.error.toStdString();
            EXPECT_EQ(rows, 0);
        }
    }
}

// The shared strings as spreadsheet programs split them over CONTINUE
// records: a string's formatting runs may go on at the start of the next
// record, wholly or in part. Runs claiming more than that record holds, or
// going on from a string whose characters were already split, are refused
// before the cell reader reads them.
TEST(HostileImport, SharedStringRunsGoOnInTheNextRecord)
{
    using namespace fixtures::biff;
    auto u16le = [](quint16 v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); };
    auto u32le = [&](quint32 v) { return u16le(quint16(v & 0xFFFF)) + u16le(quint16(v >> 16)); };
    auto utf16 = [&](const QString &text) {
        QByteArray b;
        for (QChar c : text)
            b += u16le(c.unicode());
        return b;
    };
    const QByteArray counts = u32le(2) + u32le(2);
    // "张三" with two formatting runs (8 bytes), then "李四" plain.
    const QByteArray zhangHeader = u16le(2) + QByteArray("\x09", 1) + u16le(2);
    const QByteArray runs = u16le(0) + u16le(1) + u16le(1) + u16le(0);
    const QByteArray li = u16le(2) + QByteArray("\x01", 1) + utf16(QStringLiteral("李四"));
    const QByteArray zhang = zhangHeader + utf16(QStringLiteral("张三"));
    struct Case {
        const char *what;
        QList<QByteArray> records; // the SST's data, then each CONTINUE's
        const char *reason;        // empty: sound
    };
    const Case cases[] = {
        {"runs wholly in the next record", {counts + zhang, runs + li}, ""},
        {"runs split between the records", {counts + zhang + runs.left(3), runs.mid(3) + li}, ""},
        {"runs claiming more than the next record",
         {counts + zhangHeader.left(3) + u16le(40) + utf16(QStringLiteral("张三")), runs + li}, "共享字符串超出了它的记录"},
        {"runs filling the next record, the next string beyond it",
         {counts + zhangHeader.left(3) + u16le(4) + utf16(QStringLiteral("张三")), runs + runs, li},
         "共享字符串超出了它的记录"},
        {"runs going on from a string split over two records",
         {counts + zhangHeader + utf16(QStringLiteral("张")), QByteArray("\x01", 1) + utf16(QStringLiteral("三")) + runs.left(4),
          runs.mid(4) + li},
         "第1个共享字符串的格式信息跨越了两个CONTINUE记录"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray strings = record(0x00FC, c.records.first());
        for (qsizetype i = 1; i < c.records.size(); ++i)
            strings += record(0x003C, c.records.at(i));
        QByteArray sheet = bof(0x0010) + dimensions(2, 1);
        for (quint16 r = 0; r < 2; ++r)
            sheet += record(0x00FD, u16le(r) + u16le(0) + u16le(0) + u32le(r));
        sheet += eof();
        const QString path = dir.filePath(QStringLiteral("s.xls"));
        QFile::remove(path);
        ASSERT_TRUE(fixtures::writeXlsStream(path, workbookStream({sheet}, {{0, "A"}}, strings)));
        QStringList texts;
        formats::RowSink sink;
        sink.row = [&](qint64, QStringList &cells) {
            texts << cells.join(u'|');
            return true;
        };
        const auto outcome = formats::readXls(path, sink);
        if (*c.reason == '\0') {
            EXPECT_EQ(outcome.status, formats::ReadStatus::Done) << outcome.error.toStdString();
            EXPECT_EQ(texts, (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
        } else {
            EXPECT_EQ(outcome.status, formats::ReadStatus::Failed);
            EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.reason))) << outcome.error.toStdString();
            EXPECT_TRUE(texts.isEmpty());
        }
    }
}

// Two cells at one place of a sheet: the cell reader keeps the second and
// loses what it made for the first; the workbook is refused naming the place.
TEST(HostileImport, ACellGivenTwiceIsRefused)
{
    using namespace fixtures::biff;
    auto u16le = [](quint16 v) { return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8)); };
    // MULRK: row 1, columns 0 to 2, each the whole number 1.
    QByteArray mulrk = u16le(1) + u16le(0);
    for (int c = 0; c < 3; ++c)
        mulrk += u16le(0) + u16le(6) + u16le(0);
    mulrk += u16le(2);
    struct Case {
        const char *what;
        QByteArray cells;
        const char *reason; // empty: sound
    };
    const Case cases[] = {
        {"cells out of order, each once", number(1, 1, 2) + number(0, 0, 1) + number(1, 0, 3), ""},
        {"a number twice, other cells between", number(1, 0, 1) + number(0, 1, 2) + number(1, 0, 3),
         "第2行第1列的单元格出现了两次"},
        {"a row of numbers over a number", number(1, 2, 1) + record(0x00BD, mulrk), "第2行第3列的单元格出现了两次"},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("c.xls"));
        QFile::remove(path);
        const QByteArray sheet = bof(0x0010) + dimensions(2, 3) + c.cells + eof();
        ASSERT_TRUE(fixtures::writeXlsStream(path, workbookStream({sheet}, {{0, "A"}})));
        formats::RowSink sink;
        sink.row = [](qint64, QStringList &) { return true; };
        const auto outcome = formats::readXls(path, sink);
        if (*c.reason == '\0') {
            EXPECT_EQ(outcome.status, formats::ReadStatus::Done) << outcome.error.toStdString();
        } else {
            EXPECT_EQ(outcome.status, formats::ReadStatus::Failed);
            EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.reason))) << outcome.error.toStdString();
        }
    }
}

TEST(HostileImport, WorkbookFormulasGiveTheirCachedResults)
{
    // An .xls saved by a spreadsheet program: names and a phone number are
    // formulas with cached results, then an error value.
    QList<QStringList> rows;
    formats::RowSink sink;
    sink.row = [&](qint64, QStringList &cells) {
        rows << cells;
        return true;
    };
    const auto outcome = formats::readXls(hostile("xls-formula-cells-with-cached-values.xls"), sink);
    EXPECT_EQ(outcome.status, formats::ReadStatus::Failed);
    EXPECT_TRUE(outcome.error.contains(QStringLiteral("工作表“人员”第5行第2列是错误值“#DIV/0!”")))
        << outcome.error.toStdString();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1].value(1), QStringLiteral("张三"));
    EXPECT_EQ(rows[2].value(1), QStringLiteral("李四"));
    EXPECT_EQ(rows[3].value(8), QStringLiteral("13800138001"));
    const StaffImportResult r = importStaffFile(hostile("xls-formula-cells-with-cached-values.xls"), {});
    EXPECT_EQ(r.status, StaffImportResult::Refused);
    EXPECT_TRUE(r.rows.empty());
}

TEST(HostileImport, NumbersBeyondTheIntegerRangeAreCellErrors)
{
    QTemporaryDir dir;
    const QStringList heading{QStringLiteral("编号")};
    for (const char *number : {"1e19", "-1e300"}) {
        SCOPED_TRACE(number);
        const QList<fixtures::Sheet> sheets{
            {QStringLiteral("S"), {heading, {QStringLiteral("1"), QStringLiteral("张三"), QString::fromLatin1(number)}}, true}};
        ASSERT_TRUE(fixtures::writeXlsx(dir.filePath("n.xlsx"), sheets));
        ASSERT_TRUE(fixtures::writeXls(dir.filePath("n.xls"), sheets));
        for (const char *file : {"n.xlsx", "n.xls"}) {
            const StaffImportResult r = importStaffFile(dir.filePath(QString::fromLatin1(file)), {});
            EXPECT_EQ(r.status, StaffImportResult::Refused) << file;
            EXPECT_TRUE(r.message.contains(QStringLiteral("工作表“S”第2行第3列（性别）的数字"))) << r.message.toStdString();
            EXPECT_TRUE(r.message.contains(QStringLiteral("超出了可导入的范围"))) << r.message.toStdString();
        }
    }
    // An .xls holds numbers in binary: every digit up to 2^53 is taken; a
    // whole number beyond it (a 19-digit account) has lost digits, and is
    // refused naming the cell.
    {
        using namespace fixtures::biff;
        const QByteArray sheet = bof(0x0010) + dimensions(2, 1) + number(0, 0, 9007199254740992.0) +
                                 number(1, 0, 6222020000000000001.0) + eof();
        const QString path = dir.filePath(QStringLiteral("big.xls"));
        ASSERT_TRUE(fixtures::writeXlsStream(path, workbookStream({sheet}, {{0, "A"}})));
        QStringList taken;
        formats::RowSink sink;
        sink.row = [&](qint64, QStringList &cells) {
            taken << cells;
            return true;
        };
        const auto outcome = formats::readXls(path, sink);
        EXPECT_EQ(taken, QStringList{QStringLiteral("9007199254740992")});
        EXPECT_EQ(outcome.status, formats::ReadStatus::Failed);
        EXPECT_TRUE(outcome.error.contains(QStringLiteral("第2行第1列的数字“6222020000000000000”超过了工作簿能准确保存的位数")))
            << outcome.error.toStdString();
    }
    // Whole numbers within the range stay plain digits.
    EXPECT_EQ(formats::numberText(13800138000.0), QStringLiteral("13800138000"));
    EXPECT_EQ(formats::numberText(-9007199254740992.0), QStringLiteral("-9007199254740992"));
    EXPECT_FALSE(formats::numberInRange(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(formats::numberInRange(std::nan("")));
}

TEST(HostileImport, ReadingTheSharedStringsReportsProgressAndCancels)
{
    // 1,500 rows (too few for the sheet itself to report) of 3,000 distinct texts.
    QTemporaryDir dir;
    QList<QStringList> rows{{QStringLiteral("编号")}};
    for (int i = 0; i < 1500; ++i)
        rows << fixtures::staffRow(QStringLiteral("人%1").arg(i), QStringLiteral("4301%1").arg(i, 5, 10, QLatin1Char('0')));
    ASSERT_TRUE(fixtures::writeXlsx(dir.filePath("many.xlsx"), {{QStringLiteral("S"), rows}}));
    QList<int> seen;
    const StaffImportResult r = importStaffFile(dir.filePath("many.xlsx"), {}, [&](int percent) {
        seen << percent;
        return false;
    });
    EXPECT_EQ(r.status, StaffImportResult::Cancelled);
    EXPECT_TRUE(r.rows.empty());
    ASSERT_EQ(seen.size(), 1);
    EXPECT_LT(seen.first(), 100);
}

TEST(HostileImport, OverlongTextLinesAreRefused)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("long.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3 << 20, 'x'));
    f.close();
    const StaffImportResult r = importStaffFile(dir.filePath("long.txt"), {});
    EXPECT_EQ(r.status, StaffImportResult::Refused);
    EXPECT_TRUE(r.message.contains(QStringLiteral("第1行超过1MB"))) << r.message.toStdString();
}

// The sheet part of a workbook: the heading row, then one row a person of
// the 14 staff columns as inline strings, after the given declaration.
QByteArray sheetPart(const QList<QStringList> &people, const QByteArray &declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)")
{
    QByteArray xml = declaration + R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                                   R"(<row r="1"><c r="A1" t="inlineStr"><is><t>编号</t></is></c></row>)";
    for (int r = 0; r < people.size(); ++r) {
        xml += "<row r=\"" + QByteArray::number(r + 2) + "\">";
        for (int c = 0; c < people[r].size(); ++c) {
            if (people[r][c].isEmpty())
                continue;
            const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r + 2);
            xml += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + people[r][c].toUtf8() + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

QByteArray gb18030(const QByteArray &utf8)
{
    QStringEncoder encoder("GB18030");
    return encoder(QString::fromUtf8(utf8));
}

TEST(HostileImport, CharacterSetsAreDecidedStrictlyOrTheFileIsRefused)
{
    QTemporaryDir dir;
    const QStringList person = fixtures::staffRow(QStringLiteral("王䶮"), QStringLiteral("430102001"));
    const QByteArray line = person.join(u'\t').toUtf8() + "\r\n";
    // Text: GB18030 cut inside its last character, UTF-8 with a byte-order
    // mark and a stray byte, a bare continuation byte in GB18030 text.
    ASSERT_TRUE(writeAll(dir.filePath("gb-cut.txt"), gb18030(line + line).chopped(3)));
    ASSERT_TRUE(writeAll(dir.filePath("bom-bad.txt"), "\xEF\xBB\xBF" + line + line.left(3) + "\xFF" + line.mid(3)));
    ASSERT_TRUE(writeAll(dir.filePath("gb-stray.txt"), gb18030(line) + "\x80" + gb18030(line)));
    // GBK lines with one UTF-8 line among them.
    ASSERT_TRUE(writeAll(dir.filePath("mixed.txt"), gb18030(line + line) + line + gb18030(line + line)));
    // Workbooks: UTF-8 declared but GBK held, GBK declared with a byte that is
    // no GBK, a character set no reader knows.
    const QByteArray gbkDeclared = R"(<?xml version="1.0" encoding="GBK"?>)";
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("utf8-holds-gbk.xlsx"), gb18030(sheetPart({person}))));
    QByteArray badGbk = gb18030(sheetPart({person}, gbkDeclared));
    badGbk.insert(badGbk.indexOf("<t>") + 3, "\xFF");
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("bad-gbk.xlsx"), badGbk));
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("big5.xlsx"), sheetPart({person}, R"(<?xml version="1.0" encoding="Big5"?>)")));
    // Tables: UTF-8 text under a GBK language id that decodes as GBK without
    // a fault ("张三" reads as three GBK characters); UTF-8 text without a
    // code page, one character cut.
    QStringList zhang = fixtures::staffRow(QStringLiteral("张三"), QStringLiteral("430102001"));
    zhang[5] = QStringLiteral("A");
    zhang[13] = QStringLiteral("B");
    ASSERT_TRUE(fixtures::writeDbf(dir.filePath("utf8-as-gbk.dbf"), {zhang}, 14, ""));
    QByteArray table = readAll(dir.filePath("utf8-as-gbk.dbf"));
    table[29] = 0x4D;
    ASSERT_TRUE(writeAll(dir.filePath("utf8-as-gbk.dbf"), table));
    QFile::remove(dir.filePath("utf8-as-gbk.cpg"));
    ASSERT_TRUE(fixtures::writeDbf(dir.filePath("utf8-cut.dbf"), {fixtures::staffRow(QStringLiteral("张三"), QStringLiteral("430102001"))}, 14, ""));
    table = readAll(dir.filePath("utf8-cut.dbf"));
    table[table.indexOf("\xE4\xB8\x89") + 2] = ' ';
    ASSERT_TRUE(writeAll(dir.filePath("utf8-cut.dbf"), table));
    QFile::remove(dir.filePath("utf8-cut.cpg"));

    struct Case {
        QString file;
        const char *reason; // part of the message
    };
    const Case refused[] = {
        {hostile("text-utf8-cut-mid-character.txt"), "文件是UTF-8编码，但已损坏：第501行第104个字节不是UTF-8字符"},
        {hostile("text-utf8-one-invalid-byte.txt"), "文件是UTF-8编码，但已损坏：第1行第2个字节不是UTF-8字符"},
        {hostile("text-big5.txt"), "第1行第4个字节起既不是UTF-8也不是GB18030编码的文字"},
        {hostile("dbf-utf8-text-gbk-language-id.dbf"), "第1条记录第2个字段的第13个字节不是GBK(GB18030)编码的文字"},
        {dir.filePath("gb-cut.txt"), "第2行第94个字节起既不是UTF-8也不是GB18030编码的文字"},
        {dir.filePath("bom-bad.txt"), "文件标明为UTF-8编码，但第2行第2个字节不是UTF-8字符"},
        {dir.filePath("gb-stray.txt"), "第2行第1个字节起既不是UTF-8也不是GB18030编码的文字"},
        {dir.filePath("mixed.txt"), "第3行是UTF-8编码的文字，而第1行不是"},
        {dir.filePath("utf8-holds-gbk.xlsx"), "工作表“人员”第1行第1列（编号）不是UTF-8编码的文字"},
        {dir.filePath("bad-gbk.xlsx"), "不是声明的编码的文字"},
        {dir.filePath("big5.xlsx"), "XML声明的编码“BIG5”无法识别"},
        {dir.filePath("utf8-as-gbk.dbf"), "（GBK），但其中的文字是UTF-8编码"},
        {dir.filePath("utf8-cut.dbf"), "文件是UTF-8编码，但已损坏：第1条记录第2个字段的第4个字节不是UTF-8字符"},
        // Read exactly, but its first row holds none of the register's
        // headings: it is a person, whose number is no number.
        {hostile("xlsx-xml-declares-gbk.xlsx"), "第1行第1列（编号）“h”不是整数"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.file.toStdString());
        const StaffImportResult r = importStaffFile(c.file, {});
        EXPECT_EQ(r.status, StaffImportResult::Refused);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.reason))) << r.message.toStdString();
        EXPECT_FALSE(r.message.contains(QChar(0xFFFD)));
    }

    // GB18030 beyond GBK, and a sheet in GBK that says so, read exactly.
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("gbk.xlsx"), gb18030(sheetPart({person}, gbkDeclared))));
    struct Read {
        QString file;
        int row;
        const char *name;
    };
    const Read read[] = {
        {hostile("text-gb18030-beyond-gbk.txt"), 3, "王䶮"},
        {dir.filePath("gbk.xlsx"), 0, "王䶮"},
    };
    for (const Read &c : read) {
        SCOPED_TRACE(c.file.toStdString());
        const StaffImportResult r = importStaffFile(c.file, {});
        ASSERT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
        ASSERT_GT(int(r.rows.size()), c.row);
        EXPECT_EQ(r.rows[size_t(c.row)].cells[1], QString::fromUtf8(c.name));
        EXPECT_EQ(r.rows[size_t(c.row)].cells[5], QStringLiteral("城东支行"));
    }
}

TEST(HostileImport, FormulasGiveTheirCachedResultsAndErrorsAreRefused)
{
    QTemporaryDir dir;
    const QByteArray head = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>编号</t></is></c></row>)";
    const QByteArray tail = "</sheetData></worksheet>";
    struct Case {
        const char *what;
        QByteArray row2;
        const char *reason; // empty: imported
    };
    const Case cases[] = {
        {"cached text and number", R"(<row r="2"><c r="B2" t="str"><f>A1&amp;"x"</f><v>张三</v></c><c r="I2"><f>1+1</f><v>13800138001</v></c></row>)", ""},
        {"error value", R"(<row r="2"><c r="B2" t="e"><v>#N/A</v></c></row>)", "工作表“人员”第2行第2列是错误值“#N/A”"},
        {"computed error", R"(<row r="2"><c r="I2" t="e"><f>1/0</f><v>#DIV/0!</v></c></row>)", "工作表“人员”第2行第9列是错误值“#DIV/0!”"},
        {"formula without a result", R"(<row r="2"><c r="C2"><f>1+1</f></c></row>)", "工作表“人员”第2行第3列是没有计算结果的公式"},
        {"shared formula without a result", R"(<row r="2"><c r="B2" t="str"><f t="shared" si="0"/></c></row>)", "第2行第2列是没有计算结果的公式"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("f.xlsx"), head + c.row2 + tail));
        QList<QStringList> rows;
        formats::RowSink sink;
        sink.row = [&](qint64, QStringList &cells) {
            rows << cells;
            return true;
        };
        const auto outcome = formats::readXlsx(dir.filePath("f.xlsx"), sink);
        if (*c.reason) {
            EXPECT_EQ(outcome.status, formats::ReadStatus::Failed);
            EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.reason))) << outcome.error.toStdString();
        } else {
            EXPECT_EQ(outcome.status, formats::ReadStatus::Done) << outcome.error.toStdString();
            ASSERT_EQ(rows.size(), 2);
            EXPECT_EQ(rows[1].value(1), QStringLiteral("张三"));
            EXPECT_EQ(rows[1].value(8), QStringLiteral("13800138001"));
        }
    }
    // The reported workbook: a cached name, then a formula without a result.
    const StaffImportResult r = importStaffFile(hostile("xlsx-formula-without-cached-value-and-error-cell.xlsx"), {});
    EXPECT_EQ(r.status, StaffImportResult::Refused);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_TRUE(r.message.contains(QStringLiteral("工作表“人员”第3行第2列（姓名）是没有计算结果的公式"))) << r.message.toStdString();
}

TEST(HostileImport, SheetPartsThatEndEarlyAreRefused)
{
    QTemporaryDir dir;
    QList<QStringList> people;
    for (int i = 0; i < 3; ++i)
        people << fixtures::staffRow(QStringLiteral("人%1").arg(i), QStringLiteral("430102001"));
    const QByteArray whole = sheetPart(people);
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("whole.xlsx"), whole));
    const StaffImportResult sound = importStaffFile(dir.filePath("whole.xlsx"), {});
    ASSERT_EQ(sound.status, StaffImportResult::Imported) << sound.message.toStdString();
    EXPECT_EQ(sound.rows.size(), 3u);
    // Cut after each row but the last, inside a cell, before the closing tags.
    QList<qsizetype> cuts;
    for (qsizetype at = whole.indexOf("</row>"); at >= 0; at = whole.indexOf("</row>", at + 1))
        cuts << at + 6;
    cuts.removeLast();
    cuts << whole.lastIndexOf("<t>") + 4 << whole.indexOf("</sheetData>") << whole.indexOf("</worksheet>") << whole.size() - 1;
    for (qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("cut.xlsx"), whole.left(cut)));
        const StaffImportResult r = importStaffFile(dir.filePath("cut.xlsx"), {});
        EXPECT_EQ(r.status, StaffImportResult::Refused);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.message.contains(QStringLiteral("已损坏："))) << r.message.toStdString();
    }
    // A sheet part whose bytes no longer match its checksum.
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("crc.xlsx"), whole, {}, true));
    QByteArray package = readAll(dir.filePath("crc.xlsx"));
    const qsizetype at = package.indexOf(QStringLiteral("人1").toUtf8());
    ASSERT_GT(at, 0);
    package[at + 3] = '7';
    ASSERT_TRUE(writeAll(dir.filePath("crc.xlsx"), package));
    const StaffImportResult changed = importStaffFile(dir.filePath("crc.xlsx"), {});
    EXPECT_EQ(changed.status, StaffImportResult::Refused);
    EXPECT_TRUE(changed.rows.empty());
    EXPECT_TRUE(changed.message.contains(QStringLiteral("工作表已损坏"))) << changed.message.toStdString();
    // Shared strings that stop early refuse the workbook too.
    const QByteArray shared = R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>编号</t></si><si><t>张三</t></si></sst>)";
    const QByteArray sheet = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="B2" t="s"><v>1</v></c></row></sheetData></worksheet>)";
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("shared.xlsx"), sheet, shared.left(shared.size() - 6)));
    const StaffImportResult r = importStaffFile(dir.filePath("shared.xlsx"), {});
    EXPECT_EQ(r.status, StaffImportResult::Refused);
    EXPECT_TRUE(r.message.contains(QStringLiteral("工作簿已损坏：共享字符串"))) << r.message.toStdString();
    // A cell naming a shared string that is not there refuses the workbook.
    for (const QByteArray index : {QByteArray("2"), QByteArray("-1"), QByteArray("99999999999"), QByteArray("x")}) {
        SCOPED_TRACE(index.toStdString());
        QByteArray badIndex = sheet;
        badIndex.replace("<v>1</v>", "<v>" + index + "</v>");
        ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("index.xlsx"), badIndex, shared));
        const StaffImportResult named = importStaffFile(dir.filePath("index.xlsx"), {});
        EXPECT_EQ(named.status, StaffImportResult::Refused);
        EXPECT_TRUE(named.rows.empty());
        EXPECT_TRUE(named.message.contains(QStringLiteral("引用了不存在的字符串"))) << named.message.toStdString();
    }
    // The reported workbook: rows 1 to 51 of 100, then the part stops.
    const StaffImportResult reported = importStaffFile(hostile("xlsx-sheet-part-ends-after-row-51.xlsx"), {});
    EXPECT_EQ(reported.status, StaffImportResult::Refused);
    EXPECT_TRUE(reported.rows.empty());
    EXPECT_TRUE(reported.message.contains(QStringLiteral("工作表已损坏"))) << reported.message.toStdString();
}

TEST(HostileImport, ControlCharactersAreRefusedNamingTheCell)
{
    QTemporaryDir dir;
    struct Case {
        QString name;      // the person's name as the file holds it
        const char *place; // part of the message
    };
    const Case cases[] = {
        {QStringLiteral("张") + QChar(0) + QStringLiteral("三"), "第2列（姓名）第2个字符是控制字符（U+0000）"},
        {QStringLiteral("张三\x01"), "第2列（姓名）第3个字符是控制字符（U+0001）"},
        {QStringLiteral("\x1B[2J张三"), "第2列（姓名）第1个字符是控制字符（U+001B）"},
        {QStringLiteral("张\x7F三"), "第2列（姓名）第2个字符是控制字符（U+007F）"},
        {QStringLiteral("张三") + QChar(0x85), "第2列（姓名）第3个字符是控制字符（U+0085）"},
        {QStringLiteral("张三\x0B"), "第2列（姓名）第3个字符是控制字符（U+000B）"},
        {QStringLiteral("张") + QChar(0xFFFD), "第2列（姓名）含有替换字符（U+FFFD）"},
    };
    const QStringList heading{QStringLiteral("编号")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place);
        const QStringList person = fixtures::staffRow(c.name, QStringLiteral("430102001"));
        ASSERT_TRUE(fixtures::writeText(dir.filePath("c.txt"), {person}));
        ASSERT_TRUE(fixtures::writeXls(dir.filePath("c.xls"), {{QStringLiteral("人员"), {heading, person}}}));
        QStringList escaped = person;
        for (QString &cell : escaped) {
            QString out;
            for (QChar ch : cell)
                out += ch.unicode() < 0x20 || ch.unicode() == 0x7F ? QStringLiteral("&#%1;").arg(ch.unicode()) : QString(ch);
            cell = out;
        }
        ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("c.xlsx"), sheetPart({escaped})));
        for (const char *file : {"c.txt", "c.xls", "c.xlsx"}) {
            const StaffImportResult r = importStaffFile(dir.filePath(QString::fromLatin1(file)), {});
            EXPECT_EQ(r.status, StaffImportResult::Refused) << file;
            EXPECT_TRUE(r.rows.empty());
            // The cell reader of .xls cuts a text at a NUL, which is found
            // in the records instead; an .xlsx cannot hold a NUL at all.
            const bool nul = c.name.contains(QChar(0));
            const QString place = nul && QByteArray(file) == "c.xls"
                                      ? QStringLiteral("工作表“人员”第2行第2列（姓名）含有控制字符（U+0000）")
                                  : nul && QByteArray(file) == "c.xlsx" ? QStringLiteral("工作簿已损坏：无效的字符引用")
                                                                         : QString::fromUtf8(c.place);
            EXPECT_TRUE(r.message.contains(place)) << file << " " << r.message.toStdString();
        }
    }
    // Line breaks within a cell, and tabs, are text.
    QStringList person = fixtures::staffRow(QStringLiteral("张三"), QStringLiteral("430102001"));
    person[13] = QStringLiteral("第一行&#10;第二行&#9;完");
    ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("breaks.xlsx"), sheetPart({person})));
    const StaffImportResult r = importStaffFile(dir.filePath("breaks.xlsx"), {});
    ASSERT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
    EXPECT_EQ(r.rows.at(0).cells[13], QStringLiteral("第一行\n第二行\t完"));
    // The reported file: a NUL inside a name.
    const StaffImportResult nul = importStaffFile(hostile("text-nul-in-name.txt"), {});
    EXPECT_EQ(nul.status, StaffImportResult::Refused);
    EXPECT_TRUE(nul.message.contains(QStringLiteral("text-nul-in-name.txt")));
    EXPECT_TRUE(nul.message.contains(QStringLiteral("第1行第2列（姓名）第2个字符是控制字符（U+0000）"))) << nul.message.toStdString();
}

// Noncharacters: one database keeps them, the other gives back U+FFFD for
// them. Every reader's rows are refused naming the line, the column and the
// character, counted in characters (an astral one is one).
TEST(HostileImport, NoncharactersAreRefusedNamingTheCell)
{
    QTemporaryDir dir;
    struct Case {
        QString name;
        const char *place;
    };
    const Case cases[] = {
        {QStringLiteral("王\uFFFF五"), "第2列（姓名）第2个字符是Unicode非字符（U+FFFF）"},
        {QStringLiteral("\uFFFE王"), "第2列（姓名）第1个字符是Unicode非字符（U+FFFE）"},
        {QStringLiteral("王\uFDD0"), "第2列（姓名）第2个字符是Unicode非字符（U+FDD0）"},
        {QStringLiteral("王\uFDEF"), "第2列（姓名）第2个字符是Unicode非字符（U+FDEF）"},
        {QStringLiteral("\U00020BB7\U0001FFFE"), "第2列（姓名）第2个字符是Unicode非字符（U+1FFFE）"},
        {QStringLiteral("王\U0010FFFF"), "第2列（姓名）第2个字符是Unicode非字符（U+10FFFF）"},
    };
    const QStringList heading{QStringLiteral("编号")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.place);
        const QStringList person = fixtures::staffRow(c.name, QStringLiteral("430102001"));
        ASSERT_TRUE(fixtures::writeText(dir.filePath("n.txt"), {person}));
        ASSERT_TRUE(fixtures::writeText(dir.filePath("n16.txt"), {person}, fixtures::TextCharset::Utf16Le));
        ASSERT_TRUE(fixtures::writeXls(dir.filePath("n.xls"), {{QStringLiteral("人员"), {heading, person}}}));
        ASSERT_TRUE(fixtures::writeDbf(dir.filePath("n.dbf"), {person}));
        ASSERT_TRUE(fixtures::writeXlsxParts(dir.filePath("n.xlsx"), sheetPart({person})));
        for (const char *file : {"n.txt", "n16.txt", "n.xls", "n.dbf", "n.xlsx"}) {
            const StaffImportResult r = importStaffFile(dir.filePath(QString::fromLatin1(file)), {});
            EXPECT_EQ(r.status, StaffImportResult::Refused) << file;
            EXPECT_TRUE(r.rows.empty());
            const QString place = (QByteArray(file).endsWith(".dbf") ? QStringLiteral("第1条记录")
                                   : QByteArray(file).endsWith("txt") ? QStringLiteral("第1行")
                                                                      : QStringLiteral("第2行")) +
                                  QString::fromUtf8(c.place);
            EXPECT_TRUE(r.message.contains(place)) << file << " " << r.message.toStdString();
        }
    }
    // Their neighbours are characters.
    QStringList person = fixtures::staffRow(QStringLiteral("\uFDCF\uFDF0\uFFFC\U0001FFFD"), QStringLiteral("430102001"));
    ASSERT_TRUE(fixtures::writeText(dir.filePath("ok.txt"), {person}));
    const StaffImportResult ok = importStaffFile(dir.filePath("ok.txt"), {});
    ASSERT_EQ(ok.status, StaffImportResult::Imported) << ok.message.toStdString();
    EXPECT_EQ(ok.rows.at(0).cells[1], person[1]);
    // The reported file: U+FFFF in a name, U+FFFE in a remark.
    const StaffImportResult file = importStaffFile(hostile("text-utf8-noncharacters.txt"), {});
    EXPECT_EQ(file.status, StaffImportResult::Refused);
    EXPECT_TRUE(file.message.contains(QStringLiteral("text-utf8-noncharacters.txt")));
    EXPECT_TRUE(file.message.contains(QStringLiteral("第1行第2列（姓名）第2个字符是Unicode非字符（U+FFFF）")))
        << file.message.toStdString();
}

} // namespace

namespace {

QByteArray le16(quint16 v)
{
    return QByteArray(1, char(v & 0xFF)) + QByteArray(1, char(v >> 8));
}

QByteArray leDouble(double v)
{
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// A BIFF8 workbook as LibreOffice and xlwt write one: a FORMAT record for the
// code, the style (XF 1) that uses it, and one cell of row 1 in the remark
// column (14): a number or a formula whose cached result is the number.
QByteArray formattedCellWorkbook(const QString &code, double value, bool formula)
{
    using namespace fixtures::biff;
    QByteArray format = le16(164) + le16(quint16(code.size())) + QByteArray(1, '\x01');
    for (const QChar c : code)
        format += le16(c.unicode());
    QByteArray xf0(20, '\0'), xf1(20, '\0');
    qToLittleEndian<quint16>(164, xf1.data() + 2);
    const QByteArray styles = record(0x041E, format) + record(0x00E0, xf0) + record(0x00E0, xf1);
    const QByteArray at = le16(0) + le16(13) + le16(1);
    QByteArray cell;
    if (formula) // =value written as a constant: ptgNum
        cell = record(0x0006, at + leDouble(value) + le16(0) + QByteArray(4, '\0') + le16(9) + QByteArray(1, '\x1F') +
                                  leDouble(value));
    else
        cell = record(0x0203, at + leDouble(value));
    const QByteArray sheet = bof(0x0010) + dimensions(1, 14) + cell + eof();
    using namespace fixtures::biff;
    QByteArray globals = bof(0x0005) + record(0x0042, QByteArray("\xB0\x04", 2)) + styles;
    const qsizetype start = globals.size() + boundSheet(0, QStringLiteral("A")).size() + eof().size();
    return globals + boundSheet(quint32(start), QStringLiteral("A")) + eof() + sheet;
}

} // namespace

// A number in an .xls cell shows what the cell's own format shows: a date
// under a date format (a formula's result as much as a typed number),
// whatever the cell reader guesses; a format it cannot show (the Chinese
// numerals of [DBNum2]) is refused naming the cell and the format, never
// taken for a date.
TEST(HostileImport, XlsNumbersShowTheirOwnFormat)
{
    QTemporaryDir dir;
    struct Case {
        const char *code;
        double value;
        bool formula;
        const char *shown; // nullptr: refused naming the format
    };
    const Case cases[] = {
        {"yyyy-mm-dd", 45366, true, "2024-03-15"},
        {"yyyy-mm-dd hh:mm", 45366.5, true, "2024-03-15 12:00:00"},
        {"h:mm", 0.75, true, "18:00:00"},
        {"yyyy-mm-dd", 45366, false, "2024-03-15"},
        {"dddd", 45662, false, "2025-01-05"},
        {"yyyy\"年\"", 45662, false, "2025-01-05"},
        {"0.00", 1234.5, true, "1234.50"},
        {"[DBNum2][$-804]General", 45662, false, nullptr},
        {"[DBNum2]0", 123, false, nullptr},
        {"[DBNum2][$-804]General", 45662, true, nullptr},
    };
    for (const Case &c : cases) {
        const QString code = QString::fromUtf8(c.code);
        SCOPED_TRACE(std::string(c.code) + (c.formula ? " formula" : " number"));
        const QString path = dir.filePath(QStringLiteral("f.xls"));
        QFile::remove(path);
        ASSERT_TRUE(fixtures::writeXlsStream(path, formattedCellWorkbook(code, c.value, c.formula)));
        const StaffImportResult r = importStaffFile(path, {});
        if (!c.shown) {
            EXPECT_EQ(r.status, StaffImportResult::Refused);
            EXPECT_TRUE(r.message.contains(QStringLiteral("第1行第14列（备注）的数字格式“%1”").arg(code)))
                << r.message.toStdString();
            continue;
        }
        ASSERT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(r.rows[0].cells[13], QString::fromUtf8(c.shown));
    }
}

// UTF-16 text without a byte-order mark is named for what it is, on either
// side, never quoted as garbled fields.
TEST(HostileImport, Utf16TextWithoutAByteOrderMarkIsNamed)
{
    QTemporaryDir dir;
    const QString line = fixtures::staffRow(QStringLiteral("张三"), QStringLiteral("430102001")).join(u'\t') +
                         QStringLiteral("\r\n");
    for (const bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        QByteArray bytes;
        for (const QChar c : line) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            bytes += big ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
        }
        const QString path = dir.filePath(QStringLiteral("u16.txt"));
        ASSERT_TRUE(writeAll(path, bytes));
        const QString named = big ? QStringLiteral("没有字节顺序标记的UTF-16大端（UTF-16BE）编码")
                                  : QStringLiteral("没有字节顺序标记的UTF-16小端（UTF-16LE）编码");
        // Written here, and by iconv.
        for (const QString &file : {path, fixtures::otherProgram(big ? "iconv-utf16be-no-bom.txt" : "iconv-utf16le-no-bom.txt")}) {
            SCOPED_TRACE(file.toStdString());
            const StaffImportResult r = importStaffFile(file, {});
            EXPECT_EQ(r.status, StaffImportResult::Refused);
            EXPECT_TRUE(r.message.contains(named)) << r.message.toStdString();
        }
    }
}
