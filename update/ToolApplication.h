#pragma once
// What the upload tool and the updater set up before their window opens: the
// program's name, Qt's Chinese dialog texts (as the client has them) and the
// product icon.
class QApplication;
class QString;

namespace update {

void prepareToolApplication(QApplication &app, const QString &name);

} // namespace update
