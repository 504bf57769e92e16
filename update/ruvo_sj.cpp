// ruvo_sj: publishes program files for the clients' online update.
#include "update/ToolApplication.h"
#include "update/w_zc.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    update::prepareToolApplication(app, QStringLiteral("ruvo_sj"));
    int status = 0;
    {
        db::Sqlca sqlca(QStringLiteral("ruvo_sj"));
        update::w_zc window(sqlca);
        window.show();
        status = app.exec();
        sqlca.disconnect();
    }
    return status;
}
