#pragma once
// Type information for byte sizes of structures: a member list per class,
// each member with its data-type name ("long", "integer", "char", "string",
// "structure", …), the upper bounds of its array dimensions, and for an
// embedded structure its own member list. Every member list opens with one
// leading entry that is not part of the data.
#include <QList>
#include <QString>

namespace core {

struct VariableDefinition {
    QString typeName;                    // lower case: "long", "ulong", "integer", "char", "string", "structure", …
    QList<qint32> upperBounds;           // one per array dimension; empty for a single value
    QList<VariableDefinition> structure; // member list of an embedded structure (with its leading entry)
};

struct ClassDefinition {
    QList<VariableDefinition> variableList; // the leading entry first
};

} // namespace core
