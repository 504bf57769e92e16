#pragma once
// Whose rows the report windows show, from the role set at login. The windows
// ask here when they open and build every statement from the answer.
#include "core/AppState.h"

#include <QString>

namespace reports {

enum class ScopeKind {
    Everything, // the built-in administrator
    Department, // other authority staff: the exams registered under their code
    Unit,       // work-unit and exam-site users (every user type but 1): their own unit
};

struct ReportScope {
    ScopeKind kind = ScopeKind::Unit;
    QString code; // the department or unit code; empty for Everything
    bool isAuthority() const { return kind != ScopeKind::Unit; }
};

ReportScope reportScope(const core::AppState &app);

} // namespace reports
