#pragma once
// The staff condition of the find dialog, in the grid's filter language.
// Typed texts go in as quoted literals (a quote in a name cannot end its
// literal); list values are the codes the lists hold as item data.
#include <QString>

namespace core {

// What the dialog's fields hold when the find button is pressed.
struct FindFields {
    // Codes of the entries that stand for all values.
    static inline const QString allSex = QStringLiteral("0");
    static inline const QString allBranch = QStringLiteral("--");
    static inline const QString allUnits = QStringLiteral("---------");
    static inline const QString allMarks = QStringLiteral("-");
    static inline const QString anyPost = QStringLiteral("00");

    QString em_1;  // number from (digits)
    QString em_2;  // number to (digits)
    QString sle_1; // name contains
    QString ddlb_1 = allSex;       // sex code
    QString sle_3;                 // ID-card number contains
    QString ddlb_3 = allBranch;    // bank branch code
    QString sle_6;                 // sub-branch contains
    QString sle_7;                 // account contains
    QString ddlb_5 = allUnits;     // unit code
    QString ddlb_8 = allMarks;     // may be hired (cjks)
    QString sle_2;                 // phone contains
    QString ddlb_10 = anyPost;     // eligible post 1
    QString ddlb_11 = anyPost;     // eligible post 2
    QString ddlb_9 = allMarks;     // may be an interview examiner (ms)
    QString sle_5;                 // remarks contain
};

// "1=1" or "xh>=n", followed by one " and …" fragment per condition that
// applies, in a fixed order.
QString buildFindCondition(const FindFields &fields);

} // namespace core
