#pragma once
// The keys of the plain dialogs (login, connection settings, change password,
// sort): Enter and the Down arrow move the focus to the next field, the Up
// arrow to the previous one, also from a button (Space presses a button).
// Enter in the window's last field presses the window's default button when
// it has one.
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

namespace core::login {

class EnterAsTab : public QObject {
    Q_OBJECT
public:
    // Watches the key presses that reach `window`'s fields.
    static EnterAsTab *install(QWidget *window, QAbstractButton *defaultButton = nullptr);

    void setDefaultButton(QAbstractButton *button) { m_default = button; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EnterAsTab(QWidget *window, QAbstractButton *defaultButton);
    bool isLastField(QWidget *field) const;

    QWidget *m_window;
    QPointer<QAbstractButton> m_default;
};

} // namespace core::login
