// ruvo_update: downloads the newest program files from the database.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("ruvo_update"));
    label.show();
    return app.exec();
}
