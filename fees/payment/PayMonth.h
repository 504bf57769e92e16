#pragma once
// 发放劳务费 and its suspension: each one unit of its own, under the month's
// lock, with its checks read in the same round trip as the lock and its
// writes counted (the parts: fees/tax/TaxMonth.h).
#include "fees/payment/Payment.h"

namespace fees {

// The pay of a month whose sheet was shown as `shown`: refused, naming the
// person, unless the records stand for exactly the audited fees of the
// month's exams (PayableRead: TaxNotAudited, TaxFeeWithoutRecord,
// TaxFeesChanged); refused when the records' figures, read again, are not
// those shown (TaxFiguresChanged). It marks paid the records (the sheet's
// lines, one each) and the audited fee rows of their people, counted. On
// PostgreSQL: the lock, the operator's account and the checks, with the
// unit's BEGIN; the two writes; the commit. An account another client
// stopped refuses it with the account's sentence, storing nothing.
db::WriteOutcome payMonth(db::Sqlca &sqlca, const TaxMonth &month, const SheetFigures &shown,
                          const BeforeCommit &beforeCommit = {});
// The suspension: the month's records unpaid again, the paid fee rows of its
// exams back to audited, counted.
db::WriteOutcome suspendMonth(db::Sqlca &sqlca, const TaxMonth &month, const BeforeCommit &beforeCommit = {});

} // namespace fees
