#pragma once
// A report with its rows: what a window holds to preview, print or save as
// PDF. The definition stays editable: windows move and hide objects, change
// the newspaper columns or the margins between runs, and every later layout,
// preview refresh, print or PDF follows.
//
//   rpt::Report r(d_jky_cqdjb(), rows);        // rows: a grid's rows or TableRows
//   r.object("kc1").x = 859;                   // read back as r.object("kc1").x
//   r.object("y_xm3").visible = false;
//   rpt::print(r);                             // or rpt::writePdf(r, path), or a PreviewWidget
#include "platform/report/Layout.h"
#include "platform/report/ReportDef.h"
#include "platform/report/RowSource.h"

#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <memory>

namespace rpt {

class Report {
public:
    Report();
    explicit Report(ReportDef def, std::shared_ptr<const RowSource> rows = {});

    ReportDef &def() { return m_def; }
    const ReportDef &def() const { return m_def; }
    Object &object(const QString &name) { return m_def.object(name); }
    const Object &object(const QString &name) const { return m_def.object(name); }

    void setRows(std::shared_ptr<const RowSource> rows) { m_rows = std::move(rows); }
    std::shared_ptr<const RowSource> rows() const { return m_rows; }

    // The document name of print jobs and the suggested PDF file name.
    void setTitle(const QString &title) { m_title = title; }
    QString title() const { return m_title; }

    // Relative picture file names ("tx\\photo.png") are looked up here; by
    // default in the working directory.
    void setPictureFolder(const QString &folder) { m_pictureFolder = folder; }
    QString pictureFolder() const;

    // The paper: the definition's own size and orientation where it sets them,
    // the application printer's set-up for the rest.
    QPageLayout pageLayout() const;
    // The page in the definition's unit.
    QSizeF pageSizeInUnits() const;

    // Lays the report out as it stands now.
    Layout layout() const;

private:
    ReportDef m_def;
    std::shared_ptr<const RowSource> m_rows;
    QString m_title;
    QString m_pictureFolder;
};

// Makes the named detail columns fitted and the detail rows as high as the
// longest value of them needs at the least legible size (LegiblePoints),
// wrapped within its cell (insets of 14 a side in a ruled cell): rows stay as
// they are while every value fits on one line. The named columns stand on one
// line of the row: every object reaching their foot grows with them, and the
// objects below them (the row's further lines) move down.
void growRowsToFit(Report &report, const QStringList &columns);
// The same for rows whose values are to be read at `points` or more.
void growRowsToFit(Report &report, const QStringList &columns, double points);

} // namespace rpt
