#pragma once
// The upload tool's only window: connect to a database, choose a program file
// and store it under a version number as a row of t_file, delete rows, sort
// the list by a header. Every change re-signs the release with the operator's
// key (created in the tool's own settings folder on first use).
#include "platform/UnitWatch.h"
#include "platform/db/Sqlca.h"
#include "update/Release.h"

#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace core {
class uo_editmask;
}
namespace dw {
class Grid;
class GridView;
struct GridDef;
}

namespace update {

// The list of stored files: filename, ver; newest version first.
dw::GridDef d_file();

class w_zc : public QWidget {
    Q_OBJECT
public:
    // `keyFolder`: where the operator's key pair lives.
    explicit w_zc(db::Sqlca &sqlca, const QString &keyFolder = operatorKeyFolder(), QWidget *parent = nullptr);
    ~w_zc() override;

    // The program's title, also the window's.
    static QString title();

    // Connects to the database the settings name (what "连接数据库" does with
    // the typed fields); true when connected.
    bool connectWith(const db::ConnectionSettings &settings);
    // The settings the typed fields give.
    db::ConnectionSettings typedSettings() const;

    dw::Grid &list() const { return *m_list; }
    QString chosenPath() const { return ls_pathname; }
    QString chosenName() const { return ls_filename; }

    QComboBox *ddlb_engine;
    QLineEdit *sle_ip;
    QLineEdit *sle_db;
    QLineEdit *sle_2;
    QLineEdit *sle_3;
    QPushButton *cb_1;
    core::uo_editmask *em_1;
    QLineEdit *sle_1;
    QToolButton *pb_1;
    QPushButton *cb_8;
    dw::GridView *dw_1;
    QPushButton *cb_7;
    QPushButton *cb_6;
    QPushButton *cb_2;

    void connectClicked();
    void chooseFile();
    void refresh();
    void upload();
    void deleteCurrent();

private:
    void setConnected(bool on);
    void listClicked(int row, const QString &object);
    // The operator's key, loaded (or created and announced) on first need.
    const SigningKey *signingKey();

    db::Sqlca &m_sqlca;
    // No box opens while a unit holds the tool's connection.
    platform::UnitWatch m_units{[this] { return m_sqlca.inTransaction(); }};
    QString m_keyFolder;
    std::optional<SigningKey> m_key;
    std::unique_ptr<dw::Grid> m_list;
    QString ls_pathname;
    QString ls_filename;
};

} // namespace update
