#pragma once
// What the draw window hands the full-screen draw display: which exam, site
// and session to show. The display runs its own query from these values.
#include <QString>

namespace draw {

struct DisplayRequest {
    QString ksbh;      // exam
    QString kddm;      // site
    int session = 0;   // 1 … 10, or 0 for all sessions
};

// A window that shows a draw result implements this.
class DisplayTarget {
public:
    virtual ~DisplayTarget() = default;
    virtual void showDraw(const DisplayRequest &request) = 0;
};

// The class name the display window registers under.
inline constexpr const char *DisplayWindow = "w_jky_cq_xs";

// Opens the display window through the window registry and hands it the
// request. False when no display is registered or it takes no request.
bool openDisplay(const DisplayRequest &request);

} // namespace draw
