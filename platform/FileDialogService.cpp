/*
 * Passes requests for files and folders to one replaceable service, at first the Qt one. The free
 * functions pack their arguments into a FileRequest and call ask() on the current service. Both
 * services report a request through insideUnit first; the Qt one then cancels if a unit is alive,
 * while the scripted one answers from its queue regardless. ScriptedFileDialogs swaps the service
 * for its lifetime, so nested instances must end in reverse order.
 */
#include "platform/FileDialogService.h"

#include "platform/UnitWatch.h"

#include <QFileDialog>

namespace platform {

namespace {
std::unique_ptr<FileDialogService> &current()
{
    static std::unique_ptr<FileDialogService> service = std::make_unique<QtFileDialogService>();
    return service;
}
} // namespace

FileDialogService::~FileDialogService() = default;

FileDialogService &FileDialogService::instance()
{
    // Needs a service in place: after installing a null pointer there is nothing to refer to.
    return *current();
}

std::unique_ptr<FileDialogService> FileDialogService::install(std::unique_ptr<FileDialogService> service)
{
    // Ownership of the old service passes to the caller; dropping the result destroys it.
    auto previous = std::move(current());
    current() = std::move(service);
    return previous;
}

FileAnswer getOpenFileName(const QString &caption, const QString &filter, const QString &directory, QWidget *parent)
{
    return FileDialogService::instance().ask({FileRequest::Open, caption, directory, filter}, parent);
}

FileAnswer getSaveFileName(const QString &caption, const QString &filter, const QString &directory, QWidget *parent)
{
    return FileDialogService::instance().ask({FileRequest::Save, caption, directory, filter}, parent);
}

QString getExistingDirectory(const QString &caption, const QString &directory, QWidget *parent)
{
    return FileDialogService::instance().ask({FileRequest::Directory, caption, directory, {}}, parent).path;
}

QString describe(const FileRequest &request)
{
    return QStringLiteral("文件对话框“%1”").arg(request.caption);
}

FileAnswer QtFileDialogService::ask(const FileRequest &r, QWidget *parent)
{
    FileAnswer a;
    // The path is still empty here, which callers read as cancelled.
    if (insideUnit(describe(r)))
        return a;
    switch (r.kind) {
    case FileRequest::Open:
        a.path = QFileDialog::getOpenFileName(parent, r.caption, r.directory, r.filter, &a.selectedFilter);
        break;
    case FileRequest::Save:
        a.path = QFileDialog::getSaveFileName(parent, r.caption, r.directory, r.filter, &a.selectedFilter);
        break;
    case FileRequest::Directory:
        a.path = QFileDialog::getExistingDirectory(parent, r.caption, r.directory);
        break;
    }
    return a;
}

FileAnswer ScriptedFileDialogService::ask(const FileRequest &request, QWidget *)
{
    // The result is not used: the request is recorded and answered either way.
    insideUnit(describe(request));
    asked.push_back(request);
    if (answers.empty())
        return {};
    FileAnswer a = answers.front();
    answers.pop_front();
    return a;
}

ScriptedFileDialogs::ScriptedFileDialogs()
{
    auto service = std::make_unique<ScriptedFileDialogService>();
    // Taken before the move below empties the pointer; it stays valid while the service is
    // installed.
    m_service = service.get();
    m_previous = FileDialogService::install(std::move(service));
}

ScriptedFileDialogs::~ScriptedFileDialogs()
{
    // The scripted service comes back as the unused result and is destroyed here, so references
    // from service() or asked() end with this object.
    FileDialogService::install(std::move(m_previous));
}

} // namespace platform
