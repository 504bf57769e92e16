#pragma once
// Reading an exported file back the way an outside program does
// (tests/support/read_export.py, Python's standard library). The test target
// defines RUVO_SUPPORT_DIR.
#include "tests/support/EventWaits.h"
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace testsupport {

// The lines the reader prints for `file` of `kind` (dbf, xlsx, html); empty
// when it fails.
inline QStringList readOutside(const char *kind, const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral(RUVO_SUPPORT_DIR "/read_export.py"), QString::fromLatin1(kind), file});
    if (!p.waitForFinished(WaitGuardMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << "read_export.py " << kind << ": " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace testsupport
