/*
 * Fingerprints the rows of the system's tables in an SQLite database, so that two states of the
 * data can be compared without keeping the rows. computeRowSums hashes each row with SHA-256 and
 * adds the digests modulo 2^256, so the order in which SQLite returns the rows does not matter,
 * while a repeated row still counts. writeRowSums stores the counts and sums in a table of the
 * database it is given, storedRowSums reads them back, and firstDifferentTable compares such a set
 * with a newly computed one. The connection stays the caller's; statements are finalized here.
 */
#include "maintenance/backup/RowSums.h"

#include "maintenance/backup/SchemaShape.h"

#include <QStringList>
#include <array>
#include <cstring>
#include <nettle/sha2.h>
#include <sqlite3.h>

namespace maintenance {

namespace {

// An embedded quote is doubled, so a"b becomes "a""b" and stays one identifier.
QString quotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A 256-bit number, its lowest 64 bits first.
using Sum256 = std::array<quint64, 4>;

// Adds the digest `d` (read as a big-endian number) to `sum`, modulo 2^256.
void add(Sum256 &sum, const uint8_t *d)
{
    // 128 bits hold two 64-bit limbs plus a carry of 0 or 1. With sum[0] at 2^64-1, adding a
    // digest of value 1 leaves 0 there and carries 1 into sum[1]; a carry out of sum[3] is
    // dropped, which is the modulo.
    unsigned __int128 carry = 0;
    for (int limb = 0; limb < 4; ++limb) {
        quint64 part = 0;
        // Limb 0 takes digest bytes 24 to 31, limb 3 bytes 0 to 7.
        for (int b = 0; b < 8; ++b)
            part = (part << 8) | d[(3 - limb) * 8 + b];
        const unsigned __int128 total = static_cast<unsigned __int128>(sum[limb]) + part + carry;
        sum[limb] = static_cast<quint64>(total);
        carry = total >> 64;
    }
}

QString hexOf(const Sum256 &sum)
{
    QString out;
    // Highest limb first, each padded to 16 digits, so the text always has 64 characters: a sum of
    // 1 is 63 zeros and a 1.
    for (int limb = 3; limb >= 0; --limb)
        out += QStringLiteral("%1").arg(sum[limb], 16, 16, QLatin1Char('0'));
    return out;
}

void feed(sha256_ctx &ctx, const void *data, size_t size)
{
    sha256_update(&ctx, size, static_cast<const uint8_t *>(data));
}

// One value into the row's digest: its type, then its length and bytes (an
// integer and a real as their 8 bytes).
void feedValue(sha256_ctx &ctx, sqlite3_stmt *st, int column)
{
    // The type tag keeps the integer 1 and the text '1' apart.
    const int type = sqlite3_column_type(st, column);
    const uint8_t tag = uint8_t(type);
    feed(ctx, &tag, 1);
    switch (type) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(st, column);
        feed(ctx, &v, sizeof v);
        return;
    }
    case SQLITE_FLOAT: {
        const double v = sqlite3_column_double(st, column);
        feed(ctx, &v, sizeof v);
        return;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void *data = type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(st, column))
                                               : sqlite3_column_blob(st, column);
        // Asked for after the text call, so that it is the length of the UTF-8 form. Hashing it
        // before the bytes keeps the columns 'ab', 'c' distinct from 'a', 'bc', and an empty text
        // distinct from NULL.
        const quint64 size = quint64(sqlite3_column_bytes(st, column));
        feed(ctx, &size, sizeof size);
        if (size > 0)
            feed(ctx, data, size);
        return;
    }
    default:
        return; // NULL: the type alone
    }
}

} // namespace

std::optional<RowSums> computeRowSums(sqlite3 *db, const char *schema, const std::atomic_bool *stop)
{
    RowSums out;
    const QMap<QString, QStringList> &columns = systemColumns();
    for (const QString &table : systemTables()) {
        // Columns are named in the system's order, so their order in the file has no effect on the
        // digest.
        QStringList names;
        for (const QString &c : columns.value(table))
            names << quotedName(c);
        if (names.isEmpty())
            return std::nullopt;
        const QByteArray sql = QStringLiteral("SELECT %1 FROM %2.%3")
                                   .arg(names.join(QStringLiteral(", ")), quotedName(QString::fromUtf8(schema)),
                                        quotedName(table))
                                   .toUtf8();
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            return std::nullopt;
        // An empty table ends with 0 rows and a sum of 64 zeros.
        Sum256 sum{};
        qint64 rows = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // Stopping leaves rc at SQLITE_ROW, so the check after the loop returns nullopt, just
            // as for a read error.
            if (stop && stop->load(std::memory_order_relaxed))
                break;
            sha256_ctx ctx;
            sha256_init(&ctx);
            for (int c = 0; c < names.size(); ++c)
                feedValue(ctx, st, c);
            uint8_t digest[SHA256_DIGEST_SIZE];
            sha256_digest(&ctx, SHA256_DIGEST_SIZE, digest);
            add(sum, digest);
            ++rows;
        }
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return std::nullopt;
        out.insert(table, {rows, hexOf(sum)});
    }
    return out;
}

bool writeRowSums(sqlite3 *db, const RowSums &sums)
{
    // The table must exist before the insert can be prepared. No transaction is opened here:
    // keeping the rows together is up to the caller.
    if (sqlite3_exec(db, RowSumsDefinition, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO ruvo_backup_rows (tbl, n, sum) VALUES (?, ?, ?)", -1, &st, nullptr)
        != SQLITE_OK)
        return false;
    bool ok = true;
    for (auto it = sums.begin(); ok && it != sums.end(); ++it) {
        const QByteArray table = it.key().toUtf8(), sum = it->sum.toLatin1();
        sqlite3_bind_text(st, 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, it->rows);
        sqlite3_bind_text(st, 3, sum.constData(), int(sum.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        // Without the reset the next round's binds would be refused.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return ok;
}

std::optional<RowSums> storedRowSums(sqlite3 *db, const char *schema, bool *unreadable)
{
    *unreadable = false;
    // Looking in sqlite_master first lets a database without the table return nullopt with
    // *unreadable still false. %w escapes the schema inside double quotes, %q the name inside
    // single quotes.
    char *probe = sqlite3_mprintf("SELECT count(*) FROM \"%w\".sqlite_master WHERE type = 'table' AND name = '%q'",
                                  schema, RowSumsTable);
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, probe, -1, &st, nullptr);
    sqlite3_free(probe);
    const bool present = rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
    const bool read = rc == SQLITE_OK;
    sqlite3_finalize(st);
    if (!read) {
        *unreadable = true;
        return std::nullopt;
    }
    if (!present)
        return std::nullopt;
    char *sql = sqlite3_mprintf("SELECT tbl, n, sum FROM \"%w\".ruvo_backup_rows", schema);
    rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    sqlite3_free(sql);
    if (rc != SQLITE_OK) {
        *unreadable = true;
        return std::nullopt;
    }
    RowSums out;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto text = [&](int c) {
            const unsigned char *t = sqlite3_column_text(st, c);
            return t ? QString::fromUtf8(reinterpret_cast<const char *>(t)) : QString();
        };
        // A table named twice is a difference of its own.
        const QString table = text(0);
        // A plain insert would replace the first entry; the suffixed key survives for
        // firstDifferentTable to report.
        out.insert(out.contains(table) ? table + QStringLiteral(" (2)") : table, {sqlite3_column_int64(st, 1), text(2)});
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        *unreadable = true;
        return std::nullopt;
    }
    return out;
}

QString firstDifferentTable(const RowSums &stored, const RowSums &found)
{
    // A table missing from `stored` yields a default entry, which lacks the 64-digit sum and so
    // differs.
    for (auto it = found.begin(); it != found.end(); ++it)
        if (stored.value(it.key()) != *it)
            return it.key();
    // Catches names that only `stored` has; an empty result means both sets agree.
    for (auto it = stored.begin(); it != stored.end(); ++it)
        if (!found.contains(it.key()))
            return it.key();
    return {};
}

} // namespace maintenance
