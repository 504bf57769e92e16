#include "cipher/Cipher.h"
#include "cipher/tarnel.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

struct Freer {
    void operator()(char *p) const { tn_free(p); }
};

std::string encipher(const std::string &key, const std::string &plain)
{
    std::unique_ptr<char, Freer> out(tndes(key.c_str(), plain.c_str()));
    return out ? std::string(out.get()) : std::string("<null>");
}

std::string decipher(const std::string &key, const std::string &hex)
{
    std::unique_ptr<char, Freer> out(tn_j_m(key.c_str(), hex.c_str()));
    return out ? std::string(out.get()) : std::string("<null>");
}

const std::string kKey1 = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";

} // namespace

TEST(Tarnel, FipsKnownAnswers)
{
    struct Case {
        std::string key, plain, hex;
    } cases[] = {
        {kKey1, "Now is t", "3FA40E8A984D4815"},
        {kKey1, "Now is the time for all ", "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53"},
        {"\x13\x34\x57\x79\x9B\xBC\xDF\xF1", "\x01\x23\x45\x67\x89\xAB\xCD\xEF", "85E813540F0AB405"},
        {"\x0E\x32\x92\x32\xEA\x6D\x0D\x73", "\x87\x87\x87\x87\x87\x87\x87\x87", "0000000000000000"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(encipher(c.key, c.plain), c.hex);
        // The last known answer deciphers to its plain text; the zero block of
        // the third ends the text at once.
        if (c.hex != "0000000000000000") {
            EXPECT_EQ(decipher(c.key, c.hex), c.plain);
        }
    }
}

TEST(Tarnel, LengthsAndPadding)
{
    EXPECT_EQ(encipher(kKey1, ""), "");
    EXPECT_EQ(decipher(kKey1, ""), "");
    EXPECT_EQ(encipher(kKey1, "12345678").size(), 16u);
    EXPECT_EQ(encipher(kKey1, "123456789").size(), 32u);
    EXPECT_EQ(decipher(kKey1, encipher(kKey1, "123456789")), "123456789");
    // The zero bytes that fill the last block are dropped again.
    EXPECT_EQ(decipher(kKey1, encipher(kKey1, "abc")), "abc");
}

TEST(Tarnel, LenientHexadecimal)
{
    const std::string hex = encipher(kKey1, "password1");
    std::string lower = hex;
    for (auto &c : lower)
        c = char(tolower(c));
    EXPECT_EQ(decipher(kKey1, lower), "password1");
    // An odd last digit forms no byte of its own.
    EXPECT_EQ(decipher(kKey1, encipher(kKey1, "Now is t") + "7"), "Now is t");
}

TEST(Tarnel, KeyRules)
{
    const std::string plain = "secret";
    // Bytes after the eighth are ignored.
    EXPECT_EQ(encipher("abcdefgh", plain), encipher("abcdefghXYZ", plain));
    // So are the parity bits (least significant bit of each key byte).
    EXPECT_EQ(encipher("abcdefgh", plain), encipher("`bbddffh", plain)); // a^1, c^1, e^1, g^1
    EXPECT_EQ(encipher("abcdefgh", plain), encipher("abcdefgi", plain));
    EXPECT_NE(encipher("abcdefgh", plain), encipher("abcdefgj", plain));
    // A short key is filled with zero bytes.
    EXPECT_EQ(encipher("abc", plain), encipher(std::string("abc\0\0\0\0\0", 8).c_str(), plain));
}

TEST(Tarnel, Limits)
{
    const std::string max(1024, 'x');
    const std::string hex = encipher(kKey1, max);
    ASSERT_EQ(hex.size(), 2048u);
    EXPECT_EQ(decipher(kKey1, hex), max);
    // Beyond the limits the call is refused, not overrun.
    EXPECT_EQ(encipher(kKey1, std::string(1025, 'x')), "<null>");
    EXPECT_EQ(decipher(kKey1, hex + "00"), "<null>");
    char buffer[TARNEL_MAX_PLAIN + 1];
    buffer[0] = 'Z';
    tn_jm(kKey1.c_str(), (hex + "00").c_str(), buffer);
    EXPECT_EQ(buffer[0], '\0');
    tn_jm(kKey1.c_str(), hex.c_str(), buffer);
    EXPECT_EQ(std::string(buffer), max);
}

TEST(CipherWrapper, ChineseTextsRoundTripInCodePage936)
{
    const QString key = cipher::builtinKey();
    EXPECT_EQ(key.size(), 5);
    EXPECT_EQ(cipher::toGbk(key)->size(), 8);
    for (const QString &text : {QStringLiteral("张三"), QStringLiteral("系统管理员90615273"), QStringLiteral("a"),
                               QString()}) {
        const auto hex = cipher::encipher(key, text);
        ASSERT_TRUE(hex.has_value());
        EXPECT_EQ(hex->size(), (cipher::toGbk(text)->size() + 7) / 8 * 16);
        EXPECT_EQ(*hex, hex->toUpper());
        EXPECT_EQ(cipher::decipher(key, *hex), text);
    }
    // "张三" is four bytes in code page 936: one block.
    EXPECT_EQ(cipher::encipher(key, QStringLiteral("张三"))->size(), 16);
}

TEST(CipherWrapper, RefusesWhatTheLibraryCannotTake)
{
    const QString key = cipher::builtinKey();
    EXPECT_FALSE(cipher::encipher(key, QString(1025, u'x')).has_value());
    EXPECT_TRUE(cipher::encipher(key, QString(512, u'张')).has_value()); // 1024 bytes
    EXPECT_FALSE(cipher::encipher(key, QString(513, u'张')).has_value());
    EXPECT_FALSE(cipher::encipher(key, QStringLiteral("😀")).has_value()); // no GBK form
    EXPECT_FALSE(cipher::decipher(key, QStringLiteral("张")).has_value());
}
