#pragma once
// The exam choices of the archive and site windows: entries "<number> <name>"
// by number, the number read back as the text before the first blank. Exam
// numbers are 64-bit here, whatever the width the database gives them.
#include "core/AppState.h"

#include <QList>
#include <QString>
#include <optional>

class QComboBox;

namespace db {
class Sqlca;
}

namespace registers {

struct ExamEntry {
    qint64 id = 0;
    QString text;
};

enum class ExamChoice {
    Current,    // current plans (gd '0')
    Archivable, // current plans whose staff fees are all audited or paid (core::auditedFeeOf)
};

// The entry of one plan: the number in plain digits, a blank, the trimmed name.
QString examEntryText(qint64 id, const QString &name);
// The number at the head of an entry; 0 when the text holds none.
qint64 examIdOf(const QString &entryText);

// The plans an operator may choose: every department's for the
// administrator, the own department's for other authority operators; nullopt
// when reading failed (sqlca holds the error).
std::optional<QList<ExamEntry>> loadExamEntries(db::Sqlca &sqlca, const core::AppState &app, ExamChoice choice);

// Puts the entries into a drop-down list (the number as each entry's data),
// none of them chosen.
void fillExamList(QComboBox *list, const QList<ExamEntry> &entries);

} // namespace registers
