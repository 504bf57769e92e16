#pragma once
// What the two windows of the publication share: their drop-down lists, the
// opening with the authority check and the exams still being arranged, and the
// closing after a database error.
#include <QString>

class QWidget;

namespace core {
class uo_ddlb;
class w_base;
}

namespace staffing {

// Authority users get the exams still being arranged in `exams`, none chosen.
// Others are told `noRight`, and a database error is shown; then the window
// closes and the answer is false.
bool openWithExams(core::w_base *window, core::uo_ddlb *exams, const QString &noRight);

} // namespace staffing
