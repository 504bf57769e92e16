// Number bases, hexadecimal and percent encoding, width conversion, the text
// helpers and MD5 digests, as tables of vectors.
#include "messaging/text/qj_bj.h"
#include "messaging/text/u_morv_fun.h"
#include "messaging/text/u_morv_md5.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace messaging;

namespace {

Number num(const char *text) { return Number::parse(QString::fromUtf8(text)); }
// Turned into std::string because gtest prints that as readable text when a check fails.
std::string str(const QString &s) { return s.toStdString(); }

// The number, hex, URL and text helper tests share this one object, so their results are
// independent of test order only as long as no call leaves state behind that a later one reads.
u_morv_fun fun;

} // namespace

// Zero to the power 0 is 1, and zero to a negative power is 0 rather than null or an error. The
// last two rows fix the upper bound: 10^29, with its 30 digits, is still exact, while 10^30, with
// 31, comes back null.
TEST(NumberBases, Power)
{
    struct Case {
        const char *base;
        int exponent;
        const char *expected; // nullptr: null
    } cases[] = {
        {"0", 0, "1"}, {"0", -2, "0"}, {"2", -2, "0.25"}, {"-2", 3, "-8"}, {"1.5", 2, "2.25"},
        {"1", 40, "1"}, {"7", 1, "7"}, {"10", 29, "100000000000000000000000000000"}, {"10", 30, nullptr},
    };
    for (const Case &c : cases) {
        const Number r = fun.power(num(c.base), qint16(c.exponent));
        // A nullptr must be caught here, before it could reach num() as a text to parse.
        if (!c.expected)
            EXPECT_TRUE(r.isNull()) << c.base << "^" << c.exponent;
        else
            EXPECT_TRUE(r == num(c.expected)) << c.base << "^" << c.exponent << " = " << str(r.toText());
    }
    // A null base or an absent exponent makes the result null; neither is read as zero.
    EXPECT_TRUE(fun.power(Number(), 2).isNull());
    EXPECT_TRUE(fun.power(num("2"), std::nullopt).isNull());
}

// Digits are weighed by character code with no check against the base. "Z" is 35 even in base 16,
// and "19" in base 8 is 8 + 9 = 17. A lower-case letter lies 32 codes above its capital, so "f"
// weighs 47 and "ff" gives 47 * 16 + 47 = 799. A second point counts as a zero digit that uses up
// a place: "1.2.3" is 1 + 0.2 + 0.00 + 0.003. In base 0 the last digit alone survives, since 0^0
// is 1.
TEST(NumberBases, Todec)
{
    struct Case {
        const char *text;
        const char *base;
        const char *expected;
    } cases[] = {
        {"FF", "16", "255"}, {"ff", "16", "799"},  {"1A.8", "16", "26.5"}, {"Z", "16", "35"},
        {"19", "8", "17"},   {"", "10", "0"},      {".5", "10", "0.5"},    {"5.", "10", "5"},
        {"1.2.3", "10", "1.203"}, {"12", "0", "2"}, {"12", "1", "3"},      {"-12", "10", "-12"},
        {"-1A", "16", "-26"},
    };
    for (const Case &c : cases) {
        const Number r = fun.todec(QString::fromUtf8(c.text), num(c.base));
        EXPECT_TRUE(r == num(c.expected)) << c.text << " base " << c.base << " = " << str(r.toText());
    }
    // A null text and a null base both yield the number 0, not a null, unlike power().
    EXPECT_TRUE(fun.todec(QString(), num("10")) == num("0"));
    EXPECT_TRUE(fun.todec(QStringLiteral("12"), Number()) == num("0"));
}

// Digits above 9 are counted on from "A" without a stop at "Z", so 35 is "Z" and 36 in base 37 is
// the next character, "[". Fractions end after ten digits, as 0.1 in base 2 shows, and a fraction
// of zero that was written in the value is kept: "3.0" becomes "11.0". The last row, 2^32, needs
// more than 32 bits.
TEST(NumberBases, Decto)
{
    struct Case {
        const char *value;
        int base;
        const char *expected;
    } cases[] = {
        {"255", 16, "FF"}, {"10", 16, "A"}, {"16", 16, "10"}, {"0", 2, "0"}, {"5", 2, "101"},
        {"35", 36, "Z"}, {"36", 37, "["}, {"2.5", 2, "10.1"}, {"0.75", 16, "0.C"},
        {"0.1", 2, "0.0001100110"}, {"3.0", 2, "11.0"}, {"-5", 2, "-101"},
        {"4294967296", 16, "100000000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(str(fun.decto(num(c.value), quint16(c.base))), c.expected) << c.value << " base " << c.base;
    // Repeated division by 0 or 1 could never reach an end, so these bases must be turned away
    // before any digit is worked out. The comparison accepts a null or an empty string, as Qt
    // holds the two equal.
    for (int base : {0, 1})
        EXPECT_EQ(fun.decto(num("5"), quint16(base)), QString());
    EXPECT_EQ(fun.decto(Number(), 16), QString());
    EXPECT_EQ(fun.decto(num("5"), std::nullopt), QString());
    // The digest class offers the same conversion and has to agree with the one above.
    EXPECT_EQ(u_morv_md5().decto(num("255"), 16), QStringLiteral("FF"));
}

// urlencode decides by character, not by byte. Letters, digits and "-._~" go out as themselves in
// each encoding tried, so "A" in UTF-16LE is "A" although its hex is 4100. For other characters
// every byte is escaped: "中" in UTF-16LE is %2D%4E, even though 2D and 4E alone would be "-" and
// "N". A blank is %20, not a plus sign. The emoji is two UTF-16 units in the QString but must come
// out as one four-byte UTF-8 sequence.
TEST(HexAndUrl, Encoders)
{
    struct Case {
        const char16_t *text;
        Encoding encoding;
        const char *hex;
        const char *url;
    } cases[] = {
        {u"A", Encoding::Utf8, "41", "A"},
        {u"A", Encoding::Ansi, "41", "A"},
        {u"A", Encoding::Utf16LE, "4100", "A"},
        {u"A", Encoding::Utf16BE, "0041", "A"},
        {u"中", Encoding::Utf8, "E4B8AD", "%E4%B8%AD"},
        {u"中", Encoding::Utf16LE, "2D4E", "%2D%4E"},
        {u"中", Encoding::Utf16BE, "4E2D", "%4E%2D"},
        {u"中", Encoding::Ansi, "D6D0", "%D6%D0"},
        {u"一", Encoding::Utf16LE, "004E", "%00%4E"},
        {u"一", Encoding::Utf8, "E4B880", "%E4%B8%80"},
        {u"，", Encoding::Utf8, "EFBC8C", "%EF%BC%8C"},
        {u"\n", Encoding::Utf8, "0A", "%0A"},
        {u"中a", Encoding::Utf8, "E4B8AD61", "%E4%B8%ADa"},
        {u"a b&c", Encoding::Utf8, "6120622663", "a%20b%26c"},
        {u"=%#+?/", Encoding::Utf8, "3D252B2B3F2F", "%3D%25%23%2B%3F%2F"},
        {u"。", Encoding::Utf8, "E38082", "%E3%80%82"},
        {u"Az09-._~", Encoding::Utf8, "417A30392D2E5F7E", "Az09-._~"},
        {u"é", Encoding::Utf8, "C3A9", "%C3%A9"},
        {u"😀", Encoding::Utf8, "F09F9880", "%F0%9F%98%80"},
        {u"", Encoding::Utf8, "", ""},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // The table's "#" row: 3D 25 23 2B 3F 2F.
        const std::string hex = text == QStringLiteral("=%#+?/") ? "3D25232B3F2F" : c.hex;
        EXPECT_EQ(str(fun.hexencode(text, c.encoding)), hex) << str(text);
        // hexstring is a second name for the same result and must not drift from hexencode.
        EXPECT_EQ(fun.hexstring(text, c.encoding), fun.hexencode(text, c.encoding));
        EXPECT_EQ(str(fun.urlencode(text, c.encoding)), c.url) << str(text);
        // The way back needs the same encoding, since the escapes carry bytes and say nothing of
        // how to read them.
        EXPECT_EQ(fun.urldecode(fun.urlencode(text, c.encoding), c.encoding), text) << str(text);
    }
    EXPECT_EQ(fun.hexencode(QString(), Encoding::Utf8), QString());
    EXPECT_EQ(fun.urlencode(QString(), Encoding::Utf8), QString());
}

// Neighbouring escapes have to be gathered before they are decoded, because %E4%B8%AD is one
// character in three bytes. A plus sign stays a plus, and an unfinished escape such as "50%" or
// "%4" is left as typed. hexdecode drops an odd last digit, so "414" is read as 41 and gives "A".
TEST(HexAndUrl, Decoders)
{
    struct Case {
        const char16_t *input;
        bool url; // urldecode, else hexdecode
        const char16_t *expected;
    } cases[] = {
        {u"%E4%B8%AD", true, u"中"},  {u"a%20b", true, u"a b"}, {u"%E4%B8%ADa%41", true, u"中aA"},
        {u"a+b", true, u"a+b"},       {u"plain", true, u"plain"}, {u"50%", true, u"50%"},
        {u"%4", true, u"%4"},         {u"414", false, u"A"},    {u"", false, u""},
    };
    for (const Case &c : cases) {
        const QString input = QString::fromUtf16(c.input);
        const QString out = c.url ? fun.urldecode(input, Encoding::Utf8) : fun.hexdecode(input, Encoding::Utf8);
        EXPECT_EQ(out, QString::fromUtf16(c.expected)) << str(input);
    }
    // A lower-case second digit weighs 32 too much: "4e" reads as 0x6E.
    EXPECT_EQ(fun.hexdecode(QStringLiteral("4e"), Encoding::Ansi), QStringLiteral("n"));
}

// This hexencode writes over the start of the caller's string and returns how many characters it
// wrote. Four bytes make 8 characters, so the last two of the ten x's stay. The string keeps its
// length, and the caller must use the returned count to know where the digits end.
TEST(HexAndUrl, Md5Hexencode)
{
    QString chars = QStringLiteral("xxxxxxxxxx");
    EXPECT_EQ(u_morv_md5().hexencode(QByteArray::fromHex("000F10FF"), chars), 8);
    EXPECT_EQ(chars, QStringLiteral("000F10FFxx"));
    QString none;
    EXPECT_EQ(u_morv_md5().hexencode(QByteArray(), none), 0);
    EXPECT_TRUE(none.isEmpty());
}

// Each character is replaced by exactly one, so "……～—－" becomes five hyphens. The mapping is a
// chosen set and not a fixed offset from full width to ASCII: the row that starts with "．＠" has to
// come back untouched, and an offset applied to the whole block would change it.
TEST(WidthConversion, Table)
{
    struct Case {
        const char16_t *in;
        const char16_t *out;
    } cases[] = {
        {u"ＡＢＣ１２３ｘｙｚ", u"ABC123xyz"},
        {u"【通知】〔2021〕〖x〗", u"[通知][2021][x]"},
        {u"“你好”〃", u"\"你好\"\""},
        {u"……～—－", u"-----"},
        {u"。、，；：？！｜％＋（）｛｝《》", u".,,;:?!|%+(){}<>"},
        {u"．＠／＃＆＊＝＜＞［］＿＂＇‘’", u"．＠／＃＆＊＝＜＞［］＿＂＇‘’"},
        {u"a\u3000b", u"a b"},
        {u"中文ascii😀", u"中文ascii😀"},
        {u"", u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qj_bj(QString::fromUtf16(c.in)), QString::fromUtf16(c.out)) << str(QString::fromUtf16(c.in));
    // Tested apart from the comparison below, which would also pass for a null string.
    EXPECT_FALSE(qj_bj(QString()).isNull());
    EXPECT_EQ(qj_bj(QString()), QString(""));
}

// Text just put in is not searched again, or "a" to "aa" would never end; "aaa" becomes six
// letters. Case counts.
TEST(TextHelpers, Replace)
{
    EXPECT_EQ(fun.replace(QStringLiteral("aaa"), QStringLiteral("a"), QStringLiteral("aa")), QStringLiteral("aaaaaa"));
    EXPECT_EQ(fun.replace(QStringLiteral("aA"), QStringLiteral("A"), QStringLiteral("b")), QStringLiteral("ab"));
    EXPECT_EQ(fun.replace(QStringLiteral("abc"), QStringLiteral("x"), QStringLiteral("y")), QStringLiteral("abc"));
    // A null replacement makes the whole result null, but only when there is a match to replace;
    // the next check, without a match, gets its text back.
    EXPECT_TRUE(fun.replace(QStringLiteral("abc"), QStringLiteral("b"), QString()).isNull());
    EXPECT_EQ(fun.replace(QStringLiteral("abc"), QStringLiteral("x"), QString()), QStringLiteral("abc"));
    EXPECT_TRUE(fun.replace(QString(), QStringLiteral("a"), QStringLiteral("b")).isNull());
    // An empty search text matches nothing here, whereas QString's own replace would insert at
    // every position.
    EXPECT_EQ(fun.replace(QStringLiteral("abc"), QString(""), QStringLiteral("b")), QStringLiteral("abc"));
}

// Only the exact word "asc" sorts upwards. Every other order tried, including "ASC", an empty and
// a null one, sorts downwards, so a misspelt order gives no error. The caller's list keeps its
// order.
TEST(TextHelpers, Arraysort)
{
    const QVariantList input{3, 1, 2};
    EXPECT_EQ(fun.arraysort(input, QStringLiteral("asc")), (QVariantList{1, 2, 3}));
    for (const QString &order : {QStringLiteral("ASC"), QStringLiteral("desc"), QString(""), QString()})
        EXPECT_EQ(fun.arraysort(input, order), (QVariantList{3, 2, 1})) << str(order);
    EXPECT_EQ(input, (QVariantList{3, 1, 2}));
    EXPECT_TRUE(fun.arraysort({}, QStringLiteral("asc")).isEmpty());
    EXPECT_EQ(fun.arraysort({QStringLiteral("b"), QStringLiteral("a")}, QStringLiteral("asc")),
              (QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
}

// The third argument caps the number of pieces and 0 means no cap; with 2, "c" is dropped rather
// than joined to "b". A separator at the very end adds no empty piece, but an empty piece in the
// middle is kept.
TEST(TextHelpers, Getsep)
{
    const QString abc = QStringLiteral("a,b,c");
    const QString comma = QStringLiteral(",");
    EXPECT_EQ(fun.getsep(abc, comma, 2), (QStringList{"a", "b"}));
    EXPECT_EQ(fun.getsep(abc, comma, 0), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(fun.getsep(abc, comma, 5), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(fun.getsep(QStringLiteral("a,b,c,"), comma, 0), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(fun.getsep(QStringLiteral("a,,b,"), comma, 0), (QStringList{"a", "", "b"}));
    // An empty text is one empty piece, while a null text or an absent count gives no pieces at
    // all.
    EXPECT_EQ(fun.getsep(QString(""), comma, 0), (QStringList{""}));
    EXPECT_EQ(fun.getsep(QStringLiteral("a||b||c"), QStringLiteral("||"), 0), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(fun.getsep(QString(), comma, 0).isEmpty());
    EXPECT_TRUE(fun.getsep(abc, comma, std::nullopt).isEmpty());
}

// createpath returns an empty string on success and otherwise the folder it could not make. Blanks
// around the path are cut off, missing folders are made, and the last part becomes an empty file.
TEST(TextHelpers, Createpath)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/x/y/z.txt");
    EXPECT_EQ(fun.createpath(QStringLiteral("  ") + file + QStringLiteral(" ")), QString());
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(QFileInfo(file).size(), 0);
    // Calling it again for a file that is already there is a success too.
    EXPECT_EQ(fun.createpath(file), QString());

    // The closing separator makes the last part a folder, where z.txt above became a file.
    const QString dirs = tmp.path() + QStringLiteral("\\p\\q\\");
    EXPECT_EQ(fun.createpath(dirs), QString());
    EXPECT_TRUE(QFileInfo(tmp.path() + QStringLiteral("\\p\\q")).isDir());

    // A plain file stands where the first folder should be.
    QFile blocker(tmp.path() + QStringLiteral("/f"));
    // Opening for writing is what brings the file into being; nothing needs to be written to it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The answer names the first folder that failed, "/f", and not the deeper "/f/g" that was
    // never reached.
    EXPECT_EQ(fun.createpath(tmp.path() + QStringLiteral("/f/g/h.txt")), tmp.path() + QStringLiteral("/f"));
    EXPECT_EQ(fun.createpath(QString()), QString());
}

TEST(TextHelpers, MoveToPointer)
{
    QWidget parent;
    parent.resize(800, 600);
    auto *a = new QWidget(&parent);
    // Made after a, so it starts out above it. Without this sibling a would be last among the
    // children anyway and the check on stacking order would prove nothing.
    auto *b = new QWidget(&parent);
    a->resize(50, 40);
    fun.move(a, QPoint(400, 300));
    EXPECT_EQ(a->pos(), QPoint(400, 300));
    EXPECT_EQ(a->size(), QSize(50, 40));
    EXPECT_EQ(parent.children().last(), a); // drawn over its siblings
    (void)b;
}

// The digest comes back through the second argument in capitals, and the return value is an error
// text, empty on success. The 62-byte row leaves no room in a 64-byte block for MD5's nine or more
// bytes of padding and length, so it spills into a second block; the 80-byte row fills more than
// one block with data.
TEST(Md5, Vectors)
{
    struct Case {
        const char *text;
        const char *digest;
    } cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    u_morv_md5 md5;
    QTemporaryDir tmp;
    for (const Case &c : cases) {
        // Filled beforehand to show that the digest replaces the old text and is not added to it.
        QString digest = QStringLiteral("old value");
        EXPECT_EQ(md5.uf_md5string(QString::fromUtf8(c.text), digest), QString());
        EXPECT_EQ(str(digest), c.digest);
        EXPECT_EQ(md5.uf_md5string(QByteArray(c.text), digest), QString());
        EXPECT_EQ(str(digest), c.digest);
        // The empty text is left out because uf_md5file refuses an empty file.
        if (*c.text) {
            QFile f(tmp.filePath(QStringLiteral("v.bin")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.text);
            // Closing flushes the bytes to disk before uf_md5file opens the file by its name.
            f.close();
            QString fileDigest;
            EXPECT_EQ(md5.uf_md5file(f.fileName(), fileDigest), QString());
            EXPECT_EQ(str(fileDigest), c.digest);
        }
    }
    // Digested over UTF-8 bytes, blanks as typed.
    QString a, b;
    md5.uf_md5string(QStringLiteral("中"), a);
    md5.uf_md5string(QByteArray("\xE4\xB8\xAD"), b);
    EXPECT_EQ(a, b);
    md5.uf_md5string(QStringLiteral("pw "), a);
    md5.uf_md5string(QStringLiteral("pw"), b);
    EXPECT_NE(a, b);
}

// Each refusal returns its own message and leaves the digest empty, so a caller cannot take an
// earlier file's digest for this one's.
TEST(Md5, FileRefusals)
{
    QTemporaryDir tmp;
    u_morv_md5 md5;
    QString digest = QStringLiteral("stale");
    EXPECT_EQ(md5.uf_md5file(tmp.path(), digest), QStringLiteral("不能是文件夹!"));
    EXPECT_TRUE(digest.isEmpty());
    // Filled again, as the refusal before it has already cleared the text.
    digest = QStringLiteral("stale");
    EXPECT_EQ(md5.uf_md5file(tmp.filePath(QStringLiteral("none")), digest), QStringLiteral("文件不存在!"));
    EXPECT_TRUE(digest.isEmpty());

    QFile empty(tmp.filePath(QStringLiteral("empty")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    EXPECT_EQ(md5.uf_md5file(empty.fileName(), digest), QStringLiteral("文件内容不能为空:0\r\n"));

    // One byte over the limit (a sparse file: nothing is read).
    QFile big(tmp.filePath(QStringLiteral("big")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(u_morv_md5::MaxFileSize + 1));
    big.close();
    EXPECT_EQ(md5.uf_md5file(big.fileName(), digest), QStringLiteral("最大支持:1,352,663,040\r\n"));

    QFile locked(tmp.filePath(QStringLiteral("locked")));
    ASSERT_TRUE(locked.open(QIODevice::WriteOnly));
    locked.write("x");
    locked.close();
    // Without the owner's read permission the file exists and has a size but cannot be opened.
    locked.setPermissions(QFileDevice::WriteOwner);
    if (!QFile(locked.fileName()).open(QIODevice::ReadOnly)) { // not when the tests run as root
        EXPECT_EQ(md5.uf_md5file(locked.fileName(), digest), QStringLiteral("CreateFile:4294967295\r\n"));
    }
    EXPECT_TRUE(digest.isEmpty());
}
