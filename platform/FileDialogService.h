#pragma once
// File choosers behind a replaceable service, like MessageService. Neither
// service opens a chooser while a unit of work is alive (UnitWatch.h).
#include <QString>
#include <deque>
#include <memory>
#include <vector>

class QWidget;

namespace platform {

struct FileRequest {
    enum Kind { Open, Save, Directory } kind = Open;
    QString caption;
    QString directory;
    QString filter; // Qt filter text: "Excel (*.xlsx);;文本文件 (*.txt)"
};

struct FileAnswer {
    QString path; // empty: the user cancelled
    QString selectedFilter;
};

class FileDialogService {
public:
    virtual ~FileDialogService();
    virtual FileAnswer ask(const FileRequest &request, QWidget *parent) = 0;

    static FileDialogService &instance();
    static std::unique_ptr<FileDialogService> install(std::unique_ptr<FileDialogService> service);
};

FileAnswer getOpenFileName(const QString &caption, const QString &filter, const QString &directory = {},
                           QWidget *parent = nullptr);
FileAnswer getSaveFileName(const QString &caption, const QString &filter, const QString &directory = {},
                           QWidget *parent = nullptr);
QString getExistingDirectory(const QString &caption, const QString &directory = {}, QWidget *parent = nullptr);

// The text that names a chooser in a report of it.
QString describe(const FileRequest &request);

// The Qt choosers. Asked while a unit of work is alive it reports it
// (insideUnit()) and answers at once as a user who cancelled.
class QtFileDialogService : public FileDialogService {
public:
    FileAnswer ask(const FileRequest &request, QWidget *parent) override;
};

// Records every request and answers from a queue. A request made while a
// unit of work is alive is reported as the Qt service reports it (so the
// test fails), then answered as any other.
class ScriptedFileDialogService : public FileDialogService {
public:
    FileAnswer ask(const FileRequest &request, QWidget *parent) override;
    std::vector<FileRequest> asked;
    std::deque<FileAnswer> answers; // empty queue: cancel
};

// Installs a ScriptedFileDialogService for its lifetime.
class ScriptedFileDialogs {
public:
    ScriptedFileDialogs();
    ~ScriptedFileDialogs();
    ScriptedFileDialogs(const ScriptedFileDialogs &) = delete;
    ScriptedFileDialogs &operator=(const ScriptedFileDialogs &) = delete;

    void answer(const QString &path, const QString &selectedFilter = {})
    {
        m_service->answers.push_back({path, selectedFilter});
    }
    void cancel() { m_service->answers.push_back({}); }
    const std::vector<FileRequest> &asked() const { return m_service->asked; }
    ScriptedFileDialogService &service() { return *m_service; }

private:
    ScriptedFileDialogService *m_service;
    std::unique_ptr<FileDialogService> m_previous;
};

} // namespace platform
