// Hands the input to one import reader as a file (the reader is chosen when
// the target is built: RUVO_FUZZ_XLS, _XLSX, _DBF, _TEXT).
#include "registers/import/TableReaders.h"

#include <QDir>
#include <QFile>
#include <cstdint>
#include <unistd.h>

using namespace registers::import;

#if defined(RUVO_FUZZ_XLS)
#define RUVO_FUZZ_ENDING "xls"
#elif defined(RUVO_FUZZ_XLSX)
#define RUVO_FUZZ_ENDING "xlsx"
#elif defined(RUVO_FUZZ_DBF)
#define RUVO_FUZZ_ENDING "dbf" // shapelib opens the name with this ending
#else
#define RUVO_FUZZ_ENDING "txt"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    static const QString path = QDir::tempPath() + QStringLiteral("/ruvo-fuzz-%1." RUVO_FUZZ_ENDING).arg(getpid());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(bytes), qint64(size));
    }
#if defined(RUVO_FUZZ_DBF)
    // The same bytes as the table's memo file, for its memo fields' blocks.
    {
        QFile memo(path.chopped(3) + QStringLiteral("dbt"));
        if (!memo.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        memo.write(reinterpret_cast<const char *>(bytes), qint64(size));
    }
#endif
    RowSink sink;
    qint64 cells = 0;
    sink.row = [&](qint64, QStringList &row) {
        cells += row.size();
        return true;
    };
    sink.progress = [](qint64, qint64) { return true; };
#if defined(RUVO_FUZZ_XLS)
    (void)readXls(path, sink);
#elif defined(RUVO_FUZZ_XLSX)
    (void)readXlsx(path, sink);
#elif defined(RUVO_FUZZ_DBF)
    (void)readDbf(path, sink);
#else
    (void)readTabText(path, sink);
#endif
    return 0;
}
