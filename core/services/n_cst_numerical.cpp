/*
 * Works on single bits, whole patterns and binary texts by converting signed values to unsigned,
 * where shifts and overflow are well defined, and converting the result back. Setting, clearing
 * and flipping rest on of_getbit(), which reads a 32-bit pattern even for 16-bit values. Null
 * passes through the single-bit changes as null but counts as 0 in the whole-value operations.
 */
#include "core/services/n_cst_numerical.h"

namespace core {

namespace {

bool validBit(quint16 bit)
{
    // Keeps the shift by bit - 1 within 0 to 31; shifting a 32-bit value by 32 or more is
    // undefined.
    return bit >= 1 && bit <= 32;
}

quint32 pattern(qint32 v)
{
    return quint32(v);
}

} // namespace

bool n_cst_numerical::of_getbit(Long al_decimal, quint16 aui_bit) const
{
    if (!al_decimal || !validBit(aui_bit))
        return false;
    // For the value 5 and bit 3, 5 >> 2 is 1, so the result is true.
    return ((pattern(*al_decimal) >> (aui_bit - 1)) & 1u) != 0;
}

n_cst_numerical::Long n_cst_numerical::of_setbit(Long v, quint16 bit) const
{
    if (!v)
        return std::nullopt;
    if (!validBit(bit) || of_getbit(v, bit))
        return v;
    // The bit is known to be clear here, so adding its weight sets it without a carry: 5 with bit
    // 2 gives 5 + 2 = 7.
    return qint32(pattern(*v) + (1u << (bit - 1)));
}

n_cst_numerical::Int n_cst_numerical::of_setbit(Int v, quint16 bit) const
{
    if (!v)
        return std::nullopt;
    if (!validBit(bit) || of_getbit(Long(*v), bit))
        return v;
    // Wraps at 16 bits: bits 17 to 32 leave the value as it is.
    return qint16(quint16(quint32(quint16(*v)) + (1u << (bit - 1))));
}

n_cst_numerical::Long n_cst_numerical::of_clearbit(Long v, quint16 bit) const
{
    if (!v)
        return std::nullopt;
    if (!validBit(bit) || !of_getbit(v, bit))
        return v;
    return qint32(pattern(*v) - (1u << (bit - 1)));
}

n_cst_numerical::Int n_cst_numerical::of_clearbit(Int v, quint16 bit) const
{
    if (!v)
        return std::nullopt;
    if (!validBit(bit) || !of_getbit(Long(*v), bit))
        return v;
    // Widening a negative value sets bits 17 to 32, so these reach the subtraction too, but the
    // cut to 16 bits drops their weight. For -1 and bit 1, 65535 - 1 = 65534, which is -2.
    return qint16(quint16(quint32(quint16(*v)) - (1u << (bit - 1))));
}

n_cst_numerical::Long n_cst_numerical::of_flipbit(Long v, quint16 bit) const
{
    if (!v)
        return std::nullopt;
    // A bit number out of range reads as false and goes to of_setbit(), which returns the value
    // unchanged.
    return of_getbit(v, bit) ? of_clearbit(v, bit) : of_setbit(v, bit);
}

n_cst_numerical::Int n_cst_numerical::of_flipbit(Int v, quint16 bit) const
{
    if (!v)
        return std::nullopt;
    return of_getbit(Long(*v), bit) ? of_clearbit(v, bit) : of_setbit(v, bit);
}

qint32 n_cst_numerical::of_bitwiseand(Long a, Long b) const
{
    return qint32(pattern(a.value_or(0)) & pattern(b.value_or(0)));
}

qint16 n_cst_numerical::of_bitwiseand(Int a, Int b) const
{
    return qint16(quint16(a.value_or(0)) & quint16(b.value_or(0)));
}

qint32 n_cst_numerical::of_bitwiseor(Long a, Long b) const
{
    return qint32(pattern(a.value_or(0)) | pattern(b.value_or(0)));
}

qint16 n_cst_numerical::of_bitwiseor(Int a, Int b) const
{
    return qint16(quint16(a.value_or(0)) | quint16(b.value_or(0)));
}

qint32 n_cst_numerical::of_bitwisexor(Long a, Long b) const
{
    return qint32(pattern(a.value_or(0)) ^ pattern(b.value_or(0)));
}

qint16 n_cst_numerical::of_bitwisexor(Int a, Int b) const
{
    return qint16(quint16(a.value_or(0)) ^ quint16(b.value_or(0)));
}

qint32 n_cst_numerical::of_bitwisenot(Long a) const
{
    return qint32(~pattern(a.value_or(0)));
}

qint16 n_cst_numerical::of_bitwisenot(Int a) const
{
    // The operand is promoted to int before the complement, so the result is narrowed back to 16
    // bits: 0 gives -1.
    return qint16(~quint16(a.value_or(0)));
}

quint32 n_cst_numerical::of_bitwiseor(const QList<std::optional<quint32>> &values) const
{
    const qint16 count = qint16(values.size()); // the count is held in 16 bits
    if (count < 2)
        return 4294967295u;
    quint32 result = values[0].value_or(0);
    for (int i = 1; i < count; ++i)
        result |= values[i].value_or(0);
    return result;
}

QString n_cst_numerical::of_binary(Long al_decimal) const
{
    if (!al_decimal)
        return {};
    quint32 u = pattern(*al_decimal);
    QString text;
    text.reserve(32);
    // Taking the lowest bit first puts bit 1 at the left: 6 gives "011" followed by 29 zeros.
    for (int i = 0; i < 32; ++i) {
        text += (u & 1u) ? QLatin1Char('1') : QLatin1Char('0');
        u >>= 1;
    }
    return text;
}

n_cst_numerical::Long n_cst_numerical::of_decimal(const QString &as_binary) const
{
    if (as_binary.isNull())
        return std::nullopt;
    QString text = as_binary;
    // Thirty-one copies of the last character fill even a one-character text to 32 places. "01"
    // therefore becomes a 0 followed by ones, which is -2, while "010" stays 2. An empty text
    // gives 0.
    if (!text.isEmpty())
        text += QString(31, text.back());
    quint32 result = 0;
    for (int k = 0; k < 32 && k < text.size(); ++k) {
        const QChar c = text.at(k);
        const quint32 digit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? quint32(c.unicode() - '0') : 0;
        result += digit * (1u << k); // modulo 2^32
    }
    return qint32(result);
}

} // namespace core
