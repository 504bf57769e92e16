#pragma once
// Bit-level work on whole numbers and byte sizes of values and structures.
// Stateless: callers make a local instance and use it at once.
//
// Bits are numbered from 1 (the least significant). The integer forms work on
// 16-bit two's-complement patterns, the long forms on 32-bit ones. An empty
// optional is the null value. Binary texts are written least significant bit
// first.
#include "core/services/of_sizeof.h"

#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

namespace core {

class n_cst_numerical {
public:
    using Long = std::optional<qint32>;
    using Int = std::optional<qint16>;

    // Byte sizes of the scalar types.
    static constexpr qint32 size_boolean = 1;
    static constexpr qint32 size_char = 1;
    static constexpr qint32 size_int = 2;
    static constexpr qint32 size_uint = 2;
    static constexpr qint32 size_long = 4;
    static constexpr qint32 size_ulong = 4;
    static constexpr qint32 size_string = 4;

    // ---- single bits ----
    // True when bit `aui_bit` of the 32-bit pattern is 1; a null value gives false.
    bool of_getbit(Long al_decimal, quint16 aui_bit) const;
    Long of_setbit(Long al_decimal, quint16 aui_bit) const;
    Int of_setbit(Int ai_decimal, quint16 aui_bit) const;
    Long of_clearbit(Long al_decimal, quint16 aui_bit) const;
    Int of_clearbit(Int ai_decimal, quint16 aui_bit) const;
    Long of_flipbit(Long al_decimal, quint16 aui_bit) const;
    Int of_flipbit(Int ai_decimal, quint16 aui_bit) const;

    // ---- whole values (a null operand has no bit set; results are never null) ----
    qint32 of_bitwiseand(Long a, Long b) const;
    qint16 of_bitwiseand(Int a, Int b) const;
    qint32 of_bitwiseor(Long a, Long b) const;
    qint16 of_bitwiseor(Int a, Int b) const;
    qint32 of_bitwisexor(Long a, Long b) const;
    qint16 of_bitwisexor(Int a, Int b) const;
    qint32 of_bitwisenot(Long a) const;
    qint16 of_bitwisenot(Int a) const;
    // OR of all elements; 4294967295 for fewer than two elements.
    quint32 of_bitwiseor(const QList<std::optional<quint32>> &al_values) const;

    // ---- binary texts ----
    // 32 characters "0"/"1", bit 1 first; a null QString for null.
    QString of_binary(Long al_decimal) const;
    // The text sign-extended from its last character to 32 bits; null for a
    // null QString.
    Long of_decimal(const QString &as_binary) const;

    // ---- sizes (of_sizeof.cpp) ----
    qint32 of_sizeof(bool) const { return size_boolean; }
    qint32 of_sizeof(char) const { return size_char; }
    qint32 of_sizeof(QChar) const { return size_char; }
    qint32 of_sizeof(qint16) const { return size_int; }
    qint32 of_sizeof(quint16) const { return size_uint; }
    qint32 of_sizeof(qint32) const { return size_long; }
    qint32 of_sizeof(quint32) const { return size_ulong; }
    qint32 of_sizeof(const QString &) const { return size_string; }
    // A structure with that member list (its first entry is not data); -1
    // after a message when a member's type is not supported.
    qint32 of_sizeof(const QList<VariableDefinition> &avdf_data) const;
    // The structure walk over an object's member list (null: 0).
    qint32 of_sizeof(const ClassDefinition *apo_data) const;
    // The walks of every object added up; -1 at the first that fails.
    qint32 of_sizeof(const QList<const ClassDefinition *> &apo_data) const;
    // The sizes of the values by their types; other types count 0.
    qint32 of_sizeof(const QVariantList &aa_data) const;
};

} // namespace core

using core::n_cst_numerical;
