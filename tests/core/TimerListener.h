#pragma once
// An object with a timer event for the timer-service tests.
#include "core/services/n_cst_tmgsingle.h"

#include <QObject>
#include <functional>

class Listener : public QObject {
    Q_OBJECT
public:
    int fired = 0;
    bool sawDisabled = false;
    std::function<void()> during;
    core::n_cst_tmgsingle *service = nullptr;
public slots:
    void ue_timer()
    {
        ++fired;
        if (service)
            sawDisabled = service->of_isdisabled();
        if (during)
            during();
    }
};
