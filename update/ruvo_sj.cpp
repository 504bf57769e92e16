// ruvo_sj: uploads new program files into the database.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("ruvo_sj"));
    label.show();
    return app.exec();
}
