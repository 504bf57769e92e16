#pragma once
// "设置各项税费代扣标准": the five rows of the rate table, their bound,
// tax-free amount and rate changed in place and saved. A modal dialog over the
// after-tax accounting window; no row can be added or removed.
#include "core/base/w_base.h"

class QLabel;

namespace fees {

class w_sl : public core::w_base {
    Q_OBJECT
public:
    explicit w_sl(QWidget *parent = nullptr);

    // Opens the dialog modally over `parent` and returns once it has closed.
    static void openModal(QWidget *parent);

    QLabel *st_1;

protected:
    void open() override;
    core::WriteOutcome writeChanges() override;
};

} // namespace fees
