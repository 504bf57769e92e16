// Text files and dBase tables as other programs, and the register's own
// export, write them: each imports whole and exactly, or is refused naming
// the line, record or field that cannot be read.
#include "Fixtures.h"
#include "registers/staff/import/StaffImport.h"

#include "cipher/Cipher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace registers;

namespace {

using fixtures::otherProgram;
using fixtures::readAll;
using fixtures::writeAll;

TEST(TextDbfFiles, TheRegistersOwnTextExportImportsBack)
{
    // Rows 1-5 and again 6-10: remarks with quotes inside, beginning with a
    // quote (written quoted), with leading blanks, a number-like text and commas.
    const StaffImportResult r = importStaffFile(otherProgram("own-text-export-leading-quote.txt"), {});
    ASSERT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
    ASSERT_EQ(r.rows.size(), 10u);
    const QString remarks[] = {QStringLiteral("他说：\"明天到岗\"。"), QStringLiteral("\"以引号开头"),
                               QStringLiteral("  前有空格"), QStringLiteral("1E5"), QStringLiteral("a,\"b\",c")};
    const QString names[] = {QStringLiteral("王\u4DAE"), QStringLiteral("阿依古丽·买买提"), QStringLiteral("李四"),
                             QStringLiteral("赵六"), QStringLiteral("钱七")};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.rows[size_t(i)].cells[0], QString::number(i + 1));
        EXPECT_EQ(r.rows[size_t(i)].cells[1], names[i % 5]);
        EXPECT_EQ(r.rows[size_t(i)].cells[6].size(), 19);
        EXPECT_EQ(r.rows[size_t(i)].cells[13], remarks[i % 5]);
    }
}

// Trailing blanks go, as a fixed-width field pads with them; every other
// character at either end is text as written.
TEST(TextDbfFiles, OnlyTrailingBlanksAreTrimmed)
{
    QTemporaryDir dir;
    QStringList person = fixtures::staffRow(QStringLiteral("  张三"), QStringLiteral("430102001"));
    person[13] = QStringLiteral("\u3000全角空格在前，换行在后\n");
    QStringList blanks = fixtures::staffRow(QStringLiteral("李四   "), QStringLiteral("430102001"));
    blanks[13] = QStringLiteral("\t制表符在前  ");
    // Written as the grid's export writes values with tabs and line breaks.
    auto quoted = [](QStringList row) {
        row[13] = u'"' + row[13] + u'"';
        return row.join(u'\t') + QStringLiteral("\r\n");
    };
    ASSERT_TRUE(writeAll(dir.filePath("b.txt"), (quoted(person) + quoted(blanks)).toUtf8()));
    // A dBase field keeps what it can: leading blanks, not trailing ones.
    QStringList dbfPerson = person;
    dbfPerson[13] = QStringLiteral("  前有空格");
    ASSERT_TRUE(fixtures::writeDbf(dir.filePath("b.dbf"), {dbfPerson, blanks}));
    const StaffImportResult text = importStaffFile(dir.filePath("b.txt"), {});
    const StaffImportResult dbf = importStaffFile(dir.filePath("b.dbf"), {});
    for (const StaffImportResult *r : {&text, &dbf}) {
        ASSERT_EQ(r->status, StaffImportResult::Imported) << r->message.toStdString();
        ASSERT_EQ(r->rows.size(), 2u);
        EXPECT_EQ(r->rows[0].cells[1], QStringLiteral("  张三"));
        EXPECT_EQ(r->rows[1].cells[1], QStringLiteral("李四"));
        EXPECT_EQ(r->rows[1].cells[13], QStringLiteral("\t制表符在前"));
    }
    EXPECT_EQ(text.rows[0].cells[13], QStringLiteral("\u3000全角空格在前，换行在后\n"));
    EXPECT_EQ(dbf.rows[0].cells[13], QStringLiteral("  前有空格"));
}

// Tables written by a dBase library (python3-dbf) in code page 936: dBase III
// with the remark in a memo file, and Visual FoxPro (whose writer drops the
// remark's leading blanks itself): each imports as written.
TEST(TextDbfFiles, TablesOfADbaseLibraryImportAsWritten)
{
    for (const char *file : {"dbase-library-memo-remark.dbf", "dbase-library-foxpro.dbf"}) {
        SCOPED_TRACE(file);
        const StaffImportResult r = importStaffFile(otherProgram(file), {});
        ASSERT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
        ASSERT_EQ(r.rows.size(), 2u);
        const QStringList first{QString(), QStringLiteral("张三"), QStringLiteral("1"), QStringLiteral("430102199001011234"),
                                QStringLiteral("01"), QStringLiteral("城东支行"), QStringLiteral("6222020000000000001"),
                                QStringLiteral("430102001"), QStringLiteral("13800138000"), QStringLiteral("1"),
                                QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("0"),
                                QByteArray(file).contains("memo") ? QStringLiteral("  两个前导空格") : QStringLiteral("两个前导空格")};
        for (int c = 0; c < StaffColumnCount; ++c)
            EXPECT_EQ(r.rows[0].cells[size_t(c)].toStdString(), first[c].toStdString()) << c;
        EXPECT_EQ(r.rows[1].cells[1], QStringLiteral("王四"));
        EXPECT_EQ(r.rows[1].cells[13], QStringLiteral("第一行\r\n第二行"));
    }
}

// The memo table: 14 fields, the last (F14) a memo of 10 digits; three
// records whose memos are in blocks 1, 2 and 3 of a dBase III .dbt.
constexpr int MemoHeader = 481;
constexpr int MemoRecord = 152;
constexpr int MemoField = 142; // F14's place in a record
constexpr int MemoFieldType = 32 * 14 + 11;

QByteArray withBlocks(QByteArray dbf, const QList<QByteArray> &blocks, quint8 version = 0)
{
    for (int r = 0; r < blocks.size(); ++r)
        dbf.replace(MemoHeader + r * MemoRecord + MemoField, 10, blocks[r].rightJustified(10, ' '));
    if (version)
        dbf[0] = char(version);
    return dbf;
}

QByteArray gbk(const QString &s)
{
    return cipher::toGbk(s).value_or(QByteArray());
}

// A FoxPro memo file of blocks of 64 bytes: the texts from block 8 on.
QByteArray foxMemo(const QList<QByteArray> &texts, quint32 kind = 1)
{
    QByteArray out(512, '\0');
    qToBigEndian<quint16>(64, out.data() + 6);
    for (const QByteArray &t : texts) {
        QByteArray block(8, '\0');
        qToBigEndian<quint32>(kind, block.data());
        qToBigEndian<quint32>(quint32(t.size()), block.data() + 4);
        block += t;
        block.resize((block.size() + 63) / 64 * 64, '\0');
        out += block;
    }
    qToBigEndian<quint32>(quint32(out.size() / 64), out.data());
    return out;
}

// A dBase IV memo file of blocks of 512 bytes: FF FF 08 00, the length with
// those 8 bytes, the text.
QByteArray dbase4Memo(const QList<QByteArray> &texts)
{
    QByteArray out(512, '\0');
    qToLittleEndian<quint16>(512, out.data() + 20);
    for (const QByteArray &t : texts) {
        QByteArray block("\xFF\xFF\x08\x00", 4);
        block.resize(8);
        qToLittleEndian<quint32>(quint32(t.size() + 8), block.data() + 4);
        block += t;
        block.resize((block.size() + 511) / 512 * 512, '\0');
        out += block;
    }
    qToLittleEndian<quint32>(quint32(out.size() / 512), out.data());
    return out;
}

TEST(TextDbfFiles, MemoFieldsGiveTheirTextOrRefuseNamingTheField)
{
    QTemporaryDir dir;
    const QByteArray table = readAll(otherProgram("dbf-memo-remark.dbf"));
    const QByteArray dbt = readAll(otherProgram("dbf-memo-remark.dbt"));
    ASSERT_EQ(table.size(), 938);
    const QString memo = QStringLiteral("备注来自备注文件%1");
    const QList<QByteArray> texts{gbk(memo.arg(0)), gbk(memo.arg(1)), gbk(memo.arg(2))};

    // dBase III memos of 600 bytes (over a block) and of 70,000 (too long).
    const QByteArray acrossBlocks = QByteArray(512, '\0') + QByteArray(600, 'a') + "\x1A\x1A";
    const QByteArray tooLong = QByteArray(512, '\0') + QByteArray(70000, 'a');
    const QByteArray longMemo = "第1条记录第14列（备注）“" + QByteArray(600, 'a') + "”超过50个字符";

    struct Case {
        const char *what;
        QByteArray dbf;
        QString memoName; // empty: no memo file
        QByteArray memoFile;
        const char *refusal; // nullptr: imported
    };
    const Case cases[] = {
        {"dBase III, as another program wrote it", table, QStringLiteral("t.dbt"), dbt, nullptr},
        {"the memo file named in capitals", table, QStringLiteral("t.DBT"), dbt, nullptr},
        {"dBase IV", withBlocks(table, {"1", "2", "3"}, 0x8B), QStringLiteral("t.dbt"), dbase4Memo(texts), nullptr},
        {"FoxPro", withBlocks(table, {"8", "9", "10"}, 0xF5), QStringLiteral("t.fpt"), foxMemo(texts), nullptr},
        {"no memo file", table, QString(), {}, "第14个字段（F14）是备注型字段，它的文字在表旁边的备注文件（t.dbt或t.fpt）中，但没有找到这个文件"},
        {"a block beyond the memo file", withBlocks(table, {"1", "9", "3"}), QStringLiteral("t.dbt"), dbt,
         "第2条记录第14个字段（F14）的备注在备注文件t.dbt的第9块，文件中没有这一块"},
        {"a block number that is none", withBlocks(table, {"1", "2", "x3"}), QStringLiteral("t.dbt"), dbt,
         "第3条记录第14个字段（F14）是备注型字段，但它的块号“x3”不是整数"},
        {"a picture in the memo file", withBlocks(table, {"8", "9", "10"}, 0xF5), QStringLiteral("t.fpt"), foxMemo(texts, 0),
         "第1条记录第14个字段（F14）的备注不是文字（是图片或对象）"},
        {"a memo longer than the file", withBlocks(table, {"1", "2", "3"}, 0x8B), QStringLiteral("t.dbt"),
         dbase4Memo(texts).left(512 * 3 + 12), "第3条记录第14个字段（F14）的备注在备注文件t.dbt的第3块，但备注超出了文件"},
        {"a memo over more than one block", withBlocks(table, {"1", "", ""}), QStringLiteral("t.dbt"), acrossBlocks,
         longMemo.constData()},
        {"a memo over 64 KB", withBlocks(table, {"1", "", ""}), QStringLiteral("t.dbt"), tooLong,
         "第1条记录第14个字段（F14）的备注超过64KB，不是可导入的备注"},
        {"an object field", QByteArray(table).replace(MemoFieldType, 1, "G"), QStringLiteral("t.dbt"), dbt,
         "第14个字段（F14）是G型字段，存放的是图片或对象，不是文字，无法导入"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir here;
        ASSERT_TRUE(writeAll(here.filePath("t.dbf"), c.dbf));
        if (!c.memoName.isEmpty())
            ASSERT_TRUE(writeAll(here.filePath(c.memoName), c.memoFile));
        const StaffImportResult r = importStaffFile(here.filePath("t.dbf"), {});
        if (c.refusal) {
            EXPECT_EQ(r.status, StaffImportResult::Refused);
            EXPECT_TRUE(r.rows.empty());
            EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.refusal))) << r.message.toStdString();
            continue;
        }
        ASSERT_EQ(r.status, StaffImportResult::Imported) << r.message.toStdString();
        ASSERT_EQ(r.rows.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.rows[size_t(i)].cells[13], memo.arg(i));
        EXPECT_EQ(r.rows[0].cells[1], QStringLiteral("李堃"));
        EXPECT_EQ(r.rows[0].cells[6], QStringLiteral("6222020000000000001"));
    }
}

} // namespace
