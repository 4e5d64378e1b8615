#pragma once
// The windows' way to the report library (platform/report): preview, design
// and direct print of a template in the program's Report/ folder, filled with
// the window's datasets under their alias names:
//   documents  "TOP" header, "Main" lines, "OtherDanJuName" extra row,
//              "OtherDanJuNameComp" company row;
//   lists      "TOP" result, "OtherDanJuNameComp";
//   statistics "明细表信息" result, "公司信息".
// A missing template prints with a default layout made from the datasets, so
// every print works before anyone designs one. Calls are modal.

#include "platform/report/report.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QAbstractItemModel;
class QWidget;

// Nothing to print: the print's first dataset (a document's header "TOP", a
// list's or report's rows) holds no row. Every preview, direct print and
// production print then says so in words (Report::kNothingToPrintDocMsg for
// a document window's print or one whose lines come as "Main"; else
// Report::kNothingToPrintMsg)
// and makes no job; the supervisor's template design opens all the same.
// SaysNothingToPrint: true when it said so; a direct print asks it before its
// wait cursor and its own answer («打印成功！» or the printer hint), which
// would follow the bridge's words otherwise.
bool SaysNothingToPrint(const QList<QAbstractItemModel *> &DataSets, const QStringList &Names, QWidget *Parent);

// Template names: Report/ + function ID + ".rls" (with prices) or + "01.rls"
// (without prices). FileName may be a full path, "Report/4003.rls" or "4003.rls".
QString PricedTemplateName(int funcId);
QString UnpricedTemplateName(int funcId);

// Preview of the template (Design false), or the template designer (Design
// true) when the logged-in user is the supervisor; anyone else gets the
// preview. Extra: "name=value" texts become template variables ([name]);
// callers pass it empty. Flag is accepted for the callers' sake and not used.
// Parent owns the preview window; its title (without "(ID.…)") heads the
// default layout.
void RunReportFile(const QString &FileName, const QList<QAbstractItemModel *> &DataSets, const QStringList &Names,
                   const QStringList &Extra = {}, bool Design = false, bool Flag = true, QWidget *Parent = nullptr);

// Direct print without preview. PrintFlag: show the print dialog first (the
// windows' ticked "打印" / "显示打印窗口" box); otherwise the default printer.
// True when the pages went to the printer; False when the template is broken
// (the user has been told), no printer is available, or the user cancelled;
// Info then says why. SecondOption is accepted and not used.
bool PrintReportFile(const QString &FileName, const QList<QAbstractItemModel *> &DataSets, const QStringList &Names,
                     const QStringList &Extra, bool PrintFlag, bool SecondOption, QString &Info,
                     QWidget *Parent = nullptr);
bool PrintReportFile(const QString &FileName, const QList<QAbstractItemModel *> &DataSets, const QStringList &Names,
                     const QStringList &Extra = {}, bool PrintFlag = true, bool SecondOption = false,
                     QWidget *Parent = nullptr);

// The production prints (Report/9000.fr3, 9001.fr3, same template format):
// preview, or the designer (no supervisor check, as those windows have it),
// with the report variables (e.g. "b1" … "b7").
void RunFrReportFile(const QString &FileName, const QList<QAbstractItemModel *> &DataSets, const QStringList &Names,
                     const QHash<QString, QString> &Variables, bool Design, QWidget *Parent = nullptr);

// Who may design: the logged-in user's code against the supervisor's code.
// The supervisor's code comes from this hook; by default Settings::SupervisorCode().
// The shell sets its rights service's getter here once that exists.
void SetReportSupervisorCodeHook(std::function<QString()> hook);
bool ReportDesignAllowed();

// Tests and batch output: jobs go to the hook instead of windows and printers
// (see Report::SetOutputHook; a print answers what the hook returns). Empty: off.
void SetReportOutputHook(Report::OutputHook hook);

// What a window shows of a dataset, for the layout used without a template:
// the fields and their captions, in the window's order. A dataset shown in a
// grid of the print's Parent needs no call: the grid's visible columns and
// titles are taken. Header datasets shown as captioned boxes name theirs here
// once (the list lives with the model; an empty list forgets it).
void SetReportFields(QAbstractItemModel *model, const QList<Report::ShownField> &fields);
QList<Report::ShownField> ReportFields(const QAbstractItemModel *model);

// What the bridge hands the report library (exposed for tests): the datasets
// with their current rows (a TDataSet's cursor) and shown fields, the variables from Extra, the
// title from Parent, and whether the template is one without prices.
Report::Input MakeReportInput(const QString &FileName, const QList<QAbstractItemModel *> &DataSets,
                              const QStringList &Names, const QStringList &Extra, QWidget *Parent);
