#pragma once
// The SMS window "短信群发管理": the staff the operator may message, ticked
// and filtered by unit and by exam participation (exam, site, post), found
// and sorted; free text, arrangement notices and fee-paid notices sent to the
// ticked rows through the SMS gateway, one request per row, each row showing
// its outcome. Nothing is written to the database.
#include "messaging/sms/Notices.h"
#include "messaging/sms/SendRun.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;

namespace core {
class uo_ddlb;
class uo_dh_edit;
class uo_picbutton;
} // namespace core

namespace dw {
class Grid;
class GridView;
} // namespace dw

namespace messaging::sms {

class w_dxqf : public QWidget {
    Q_OBJECT
public:
    explicit w_dxqf(QWidget *parent = nullptr);
    ~w_dxqf() override;

    QLabel *st_5;
    dw::GridView *dw_2;
    QCheckBox *cbx_1;
    core::uo_picbutton *uo_all, *uo_clean, *uo_4, *uo_dp, *uo_qf, *cb_6, *uo_cz;
    core::uo_dh_edit *sle_1, *sle_mm, *sle_zh, *sle_qm;
    QLabel *st_9, *st_8, *st_7, *st_1, *st_6, *st_4, *st_3, *st_2;
    QLabel *st_http; // shown when the gateway's address sends in clear
    dw::GridView *dw_1;
    core::uo_ddlb *ddlb_2, *ddlb_3, *ddlb_4, *ddlb_5;

    dw::Grid &list() const { return *m_list; }
    // The participation condition: "ok" for none, else "0" and the staff
    // numbers, comma-separated.
    QString str_xh() const;
    // The run under way, if any.
    SendRun *run() const { return m_run; }
    QProgressDialog *progressDialog() const { return m_progress; }
    // Spacing and timeout of the gateway requests (tests shorten them).
    void setRunOptions(RunOptions options) { m_options = options; }

    // The selection handlers of the four lists, as a pick of the user runs them.
    void ddlb_2_selectionchanged();
    void ddlb_3_selectionchanged();
    void ddlb_4_selectionchanged();
    void ddlb_5_selectionchanged();

protected:
    void showEvent(QShowEvent *event) override;
    virtual void open();

private:
    void cbx_1_clicked();
    void tickAll(int value);
    void dw_1_clicked(int row, const QString &object);
    void find();
    void send(NoticeKind kind);
    void runFinished(RunOutcome outcome);
    void refuse(const Refusal &refusal);
    void databaseError();
    bool fillList(core::uo_ddlb *list, const QString &sql, const db::Params &params);
    QWidget *control(const QString &name) const;

    std::unique_ptr<dw::Grid> m_list;
    std::unique_ptr<dw::Grid> m_lookup;
    std::optional<QList<qint64>> m_staff; // nullopt: no participation condition
    QPointer<SendRun> m_run;
    QPointer<QProgressDialog> m_progress;
    NoticeKind m_kind = NoticeKind::FreeText;
    // By message (sentKey()): the staff numbers it went out to in this
    // window (the gateway answered, or perhaps sent).
    QHash<QString, QSet<qint64>> m_sent;
    QString m_examName;
    RunOptions m_options;
    bool m_opened = false;
};

} // namespace messaging::sms

using messaging::sms::w_dxqf;
