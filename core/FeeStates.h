#pragma once
// The fee states of a staff row (t_ksry.lwfsh: '0' entered, '1' submitted by
// the site, '2' audited by the authority, '3' paid; may be empty) as every
// subsystem tests them: whether a fee is audited is decided here alone, in
// SQL and in grid expressions alike.
#include <QString>

namespace core {

// The one test of a staff row whose fee the authority has audited (`table`
// names t_ksry or its alias): its state is '2' ('2' or '3' with `paidToo`,
// a paid fee having been audited first). A row without a state (NULL or
// empty), entered or submitted is not audited: it is neither taxed, paid nor
// archived.
QString auditedFeeOf(const QString &table, bool paidToo = false);
// A staff row without a fee state: NULL or empty.
QString statelessFeeOf(const QString &table);
// The audited test as a grid expression on a row's column lwfsh.
QString auditedFeeExpression(bool paidToo = false);

} // namespace core
