#pragma once
// Who may send SMS messages and to whom, from the role set at login. The SMS
// window asks when it opens and again before each send.
#include "core/AppState.h"

#include <QString>

namespace messaging {

// Every logged-in user (authority users and unit or exam-site users).
bool maySendSms(const core::AppState &app);

// The staff an operator may message: every unit for authority users, only
// the own unit (the operator code) for unit and exam-site users.
struct RecipientScope {
    bool ownUnitOnly = true;
    QString unitCode;
};
RecipientScope recipientScope(const core::AppState &app);

} // namespace messaging
