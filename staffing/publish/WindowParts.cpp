/*
 * Opens a publication window in a fixed order: the authority check, the exam query on the window's
 * own connection, then the drop-down list, which stays untouched if an earlier step stops.
 */
#include "staffing/publish/WindowParts.h"

#include "staffing/publish/Publication.h"

#include "core/base/Sheet.h"
#include "core/base/w_base.h"
#include "core/controls/uo_ddlb.h"
#include "platform/MessageService.h"
#include "platform/db/Sqlca.h"

#include "core/base/Refusal.h"

namespace staffing {

using core::app;

bool openWithExams(core::w_base *window, core::uo_ddlb *exams, const QString &noRight)
{
    if (!mayPublish(app())) {
        platform::messageBox(app().sys_ts, noRight, platform::Icon::StopSign, platform::Buttons::Ok, 1, window);
        core::closeLater(window);
        return false;
    }
    // No list means the read failed; an empty one still opens the window.
    const auto list = loadPublishableExams(window->grid()->sqlca(), app());
    if (!list) {
        core::refuseAndClose(window, {});
        return false;
    }
    exams->clear();
    for (const PublishExam &e : *list)
        exams->addItem(e.text, e.ksId);
    exams->setCurrentIndex(-1);
    return true;
}

} // namespace staffing
