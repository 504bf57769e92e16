// Byte sizes of values, lists and structures (n_cst_numerical::of_sizeof).
#include "core/services/n_cst_numerical.h"

#include "platform/MessageService.h"

#include <QMetaType>

namespace core {

namespace {

// Tells the user and returns -1, so that a caller can pass the refusal straight on as its own
// result.
qint32 refuse()
{
    platform::messageBox(QStringLiteral("of_SizeOf Error"),
                         QStringLiteral("Type is not supported, possibly variable sized or object type."),
                         platform::Icon::Exclamation);
    return -1;
}

} // namespace

// Adds up the members by type name and calls itself for embedded structures. After the leading
// entry, a "long" and an "integer" with upper bound 5 give size_long + 5 * size_int. A list with
// nothing after the leading entry gives 0. The names are compared case-sensitively, so "Long"
// would be refused.
qint32 n_cst_numerical::of_sizeof(const QList<VariableDefinition> &members) const
{
    qint32 size = 0;
    // The first entry of a member list is not data.
    for (int i = 1; i < members.size(); ++i) {
        const VariableDefinition &m = members[i];
        const qint32 count = m.upperBounds.isEmpty() ? 1 : m.upperBounds.first();
        const QString &t = m.typeName;
        if (t == QLatin1String("long") || t == QLatin1String("ulong") || t == QLatin1String("unsignedlong")) {
            size += size_long * count;
        } else if (t == QLatin1String("int") || t == QLatin1String("integer") || t == QLatin1String("uint") ||
                   t == QLatin1String("unsignedint") || t == QLatin1String("unsignedinteger")) {
            size += size_int * count;
        } else if (t == QLatin1String("char") || t == QLatin1String("character")) {
            size += size_char * count;
        } else if (t == QLatin1String("string")) {
            size += size_string * count;
        } else if (t == QLatin1String("structure")) {
            const qint32 inner = of_sizeof(m.structure);
            // The inner call has already shown the message; passing -1 on avoids a second one and
            // keeps -1 out of the sum.
            if (inner == -1)
                return -1;
            size += inner * count;
        } else {
            // One unknown type drops the sum gathered so far.
            return refuse();
        }
    }
    return size;
}

qint32 n_cst_numerical::of_sizeof(const ClassDefinition *object) const
{
    // Without a class definition the size is 0, not a refusal.
    return object ? of_sizeof(object->variableList) : 0;
}

qint32 n_cst_numerical::of_sizeof(const QList<const ClassDefinition *> &objects) const
{
    qint32 size = 0;
    for (const ClassDefinition *o : objects) {
        const qint32 one = of_sizeof(o);
        // One refused class refuses the whole list, while a null entry just adds 0.
        if (one == -1)
            return -1;
        size += one;
    }
    return size;
}

// Unlike the member lists, this never refuses: the result is the sum of the types it knows.
qint32 n_cst_numerical::of_sizeof(const QVariantList &values) const
{
    qint32 size = 0;
    for (const QVariant &v : values) {
        switch (v.typeId()) {
        case QMetaType::Int: size += size_long; break; // 32-bit values
        case QMetaType::UInt: size += size_ulong; break;
        case QMetaType::Short: size += size_int; break;
        case QMetaType::UShort: size += size_uint; break;
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::QChar: size += size_char; break;
        // A text adds the same fixed amount whatever its length.
        case QMetaType::QString: size += size_char * size_string; break;
        case QMetaType::Bool: size += size_boolean; break;
        default: break; // other types count nothing
        }
    }
    return size;
}

} // namespace core
