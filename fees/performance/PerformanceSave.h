#pragma once
// The save of a site's performance records or of their audit as one user
// action: the site locked, the changed column of each changed row written
// (each row found by its key and every column either window writes, as
// read: a record or an audit changed since is not overwritten), counted
// and committed.
#include "core/base/WriteOutcome.h"

#include <QString>

namespace dw {
class Grid;
}

namespace fees {

core::WriteOutcome savePerformance(dw::Grid &list, qint64 examId, const QString &site);

} // namespace fees
