#pragma once
// The about box "关于本系统": the system's picture and a close button. It opens
// as a sheet of the frame and carries the menu of the user's role.
#include <QWidget>

class QLabel;

namespace core {

class uo_picbutton;

class w_about : public QWidget {
    Q_OBJECT
public:
    explicit w_about(QWidget *parent = nullptr);

    QLabel *p_1;
    uo_picbutton *cb_6;

protected:
    // Chooses the menu of the role; runs when the box is first shown.
    virtual void open();
    void showEvent(QShowEvent *event) override;

private:
    bool m_opened = false;
};

} // namespace core

using core::w_about;
