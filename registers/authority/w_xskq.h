#pragma once
// The exam authority's record "考试管理机构信息" with the counts of units and
// staff; "业务科室(或人员)管理", the authority's departments and users. Only the
// system administrator changes them; everyone else sees them read-only.
#include "core/base/w_base.h"

namespace registers {

class w_xskq : public core::w_base {
    Q_OBJECT
public:
    explicit w_xskq(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void open() override;
    core::WriteOutcome writeChanges() override;
};

class w_xskq_gly : public core::w_base {
    Q_OBJECT
public:
    explicit w_xskq_gly(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void open() override;
    core::WriteOutcome writeChanges() override;
};

} // namespace registers
