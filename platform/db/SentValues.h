#pragma once
// A read's values as the engine sent them, read without a QVariant each.
#include <QByteArrayView>

class QSqlQuery;
typedef struct pg_result PGresult;

namespace db {

// The values of the result a query holds, as the server sent them (in
// text form), where the engine gives its results so (PostgreSQL): for reads
// of many values (a grid's retrieve) that would otherwise make a QVariant
// of each. usable() is false where it does not (SQLite) and when the query
// holds no read's result. Rows are numbered as QSqlQuery::at().
class SentValues {
public:
    // How a column's values read: Text as UTF-8 text, Integer as a whole
    // number (int2, int4, int8), Numeric as a decimal's text (Latin-1), each
    // as value() gives it; Other only through value().
    enum class Form { Other, Text, Integer, Numeric };
    explicit SentValues(const QSqlQuery &query);
    bool usable() const { return m_result; }
    Form form(int column) const;
    bool isNull(int row, int column) const;
    // The value's text, NUL-terminated where it ends; empty for NULL.
    QByteArrayView text(int row, int column) const;

private:
    const PGresult *m_result = nullptr;
    bool m_numericAsText = false;
};

} // namespace db
