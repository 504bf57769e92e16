#pragma once
// "查询劳务费": the fee list of a site, read-only, for every role (units and
// sites see their own unit only), its export, and the print of the site's
// bank payment sheet.
#include "fees/audit/FeeSiteWindow.h"

namespace fees {

class w_lwf_ck : public FeeSiteWindow {
    Q_OBJECT
public:
    explicit w_lwf_ck(QWidget *parent = nullptr);

    core::uo_picbutton *uo_1; // export the fee list
    core::uo_picbutton *uo_2; // print the payment sheet

    void chooseExam();
    void chooseSite();

protected:
    void open() override;

private:
    // True once a site's lists were read; else the user is asked to choose.
    bool siteChosen();
    bool m_siteLoaded = false;
};

} // namespace fees
