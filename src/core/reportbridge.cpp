/*
 * Turns a window's datasets, names and title into one Report::Input and hands it to the report
 * library. The preview and print entries first ask SaysNothingToPrint, which ends the call when
 * the first dataset has no row; a permitted design skips that test. MakeReportInput then gathers
 * sources, shown fields, variables, title and formats for all of them. Two things outlive a call:
 * the supervisor hook, held in a static, and the shown fields, held as a property on each model.
 */
#include "core/reportbridge.h"

#include "core/loginstate.h"
#include "core/settings.h"
#include "platform/dataset/dataset.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridshow.h"
#include "platform/shell/shell.h"

#include <QAbstractItemModel>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QWidget>

namespace {

std::function<QString()> &supervisorCodeHook()
{
    static std::function<QString()> hook;
    return hook;
}

// The hook is asked anew on each call, so setting or emptying it takes effect at once.
QString supervisorCode()
{
    if (const auto &hook = supervisorCodeHook())
        return hook();
    return Settings::SupervisorCode();
}

// The window's title without its "(ID.4003)" suffix: the heading of default layouts.
QString titleOf(QWidget *parent)
{
    // Climbs from the print's parent until a window has a title left after stripping. The "[*]"
    // mark goes first, since the ID pattern matches only at the end: "Orders (ID.4003)[*]" becomes
    // "Orders (ID.4003)" and then "Orders".
    for (QWidget *w = parent; w; w = w->parentWidget()) {
        QString t = w->windowTitle();
        t.remove(QStringLiteral("[*]"));
        t.remove(QRegularExpression(QStringLiteral("\\s*\\(ID\\.[0-9]*\\)\\s*$")));
        t = t.trimmed();
        if (!t.isEmpty())
            return t;
    }
    return QString();
}

const char *const kFieldsProperty = "zuvoReportFields";

// The visible columns of a grid of the window that shows the model, under
// their titles as one line, numbers with their display formats.
QList<Report::ShownField> gridFields(QWidget *parent, const QAbstractItemModel *model)
{
    if (!parent)
        return {};
    const QList<TDBGridEh *> grids = parent->findChildren<TDBGridEh *>();
    for (const TDBGridEh *g : grids) {
        // The first grid found on this model decides, even when it has no visible column; later
        // grids on the same model are not looked at.
        if (g->DataSet() != model)
            continue;
        QList<Report::ShownField> out;
        for (int c : g->VisibleColumns()) {
            // A number prints with the format the grid shows it with.
            const QString format = g->ColumnKind(c) == TColumnKind::Number ? GridShow::EffectiveDisplayFormat(*g, c)
                                                                           : QString();
            out << Report::ShownField{g->Column(c).FieldName, g->ColumnReadTitle(c), format};
        }
        return out;
    }
    return {};
}

} // namespace

void SetReportFields(QAbstractItemModel *model, const QList<Report::ShownField> &fields)
{
    if (!model)
        return;
    // Stored as alternating field and caption, so two fields make four texts. The display format
    // is not stored, and ReportFields hands fields back without one.
    QStringList flat;
    for (const Report::ShownField &f : fields)
        flat << f.field << f.caption;
    // Setting an invalid QVariant removes a dynamic property, which is how an empty list forgets
    // the earlier one.
    model->setProperty(kFieldsProperty, flat.isEmpty() ? QVariant() : QVariant(flat));
}

QList<Report::ShownField> ReportFields(const QAbstractItemModel *model)
{
    QList<Report::ShownField> out;
    if (!model)
        return out;
    const QStringList flat = model->property(kFieldsProperty).toStringList();
    // Steps by pairs; the i + 1 test keeps a leftover odd text from being read past the end.
    for (int i = 0; i + 1 < flat.size(); i += 2)
        out << Report::ShownField{flat.at(i), flat.at(i + 1)};
    return out;
}

QString PricedTemplateName(int funcId)
{
    // No separator is added after ProgramDir, so its text has to end with one. 4003 gives
    // "Report/4003.rls" below it.
    return Shell::ProgramDir() + QStringLiteral("Report/") + QString::number(funcId) + QStringLiteral(".rls");
}

QString UnpricedTemplateName(int funcId)
{
    // The "01" follows the ID directly: 4003 gives "400301.rls".
    return Shell::ProgramDir() + QStringLiteral("Report/") + QString::number(funcId) + QStringLiteral("01.rls");
}

void SetReportSupervisorCodeHook(std::function<QString()> hook)
{
    supervisorCodeHook() = std::move(hook);
}

bool ReportDesignAllowed()
{
    const QString user = LoginState().LoginUserCode.trimmed();
    // Without the empty test, a blank login code would match a blank supervisor code and allow
    // design.
    return !user.isEmpty() && user == supervisorCode().trimmed();
}

void SetReportOutputHook(Report::OutputHook hook)
{
    Report::SetOutputHook(std::move(hook));
}

Report::Input MakeReportInput(const QString &FileName, const QList<QAbstractItemModel *> &DataSets,
                              const QStringList &Names, const QStringList &Extra, QWidget *Parent)
{
    Report::Input input;
    // Names and datasets pair up by position; an unnamed or missing dataset is left out.
    const int n = qMin(DataSets.size(), Names.size());
    for (int i = 0; i < n; ++i) {
        QAbstractItemModel *model = DataSets.at(i);
        if (!model || Names.at(i).trimmed().isEmpty())
            continue;
        // Stays -1 for a model that is not a TDataSet, as only that class has a cursor to ask.
        int current = -1;
        if (const auto *ds = qobject_cast<const TDataSet *>(model))
            current = ds->RecNo();
        input.Add(Names.at(i).trimmed(), model, current);
        // Fields named through SetReportFields win; the parent's grids are searched only when the
        // model carries none.
        QList<Report::ShownField> shown = ReportFields(model);
        if (shown.isEmpty())
            shown = gridFields(Parent, model);
        // Relies on Add having just appended this model's source, so it must directly follow that
        // call's pair.
        input.sources.last().shown = shown;
    }
    for (const QString &e : Extra) {
        const int eq = e.indexOf(QLatin1Char('='));
        // Splits at the first "=", so "a=b=c" sets a to "b=c". A text without "=" or starting with
        // it is skipped; the name is trimmed, the value kept as it is.
        if (eq > 0)
            input.variables.insert(e.left(eq).trimmed(), e.mid(eq + 1));
    }
    input.title = titleOf(Parent);
    // With no window title the file name serves. Backslashes are turned first, because QFileInfo
    // does not split at them on every platform: "Report\4003.rls" gives "4003".
    if (input.title.isEmpty())
        input.title = QFileInfo(QString(FileName).replace(QLatin1Char('\\'), QLatin1Char('/'))).completeBaseName();
    input.withoutPrices = Report::IsUnpricedTemplateName(FileName);
    input.priceFormat = LoginState().PriceFormat;
    input.amountFormat = LoginState().AmountFormat;
    input.quantityFormat = LoginState().QtyFormat;
    return input;
}

namespace {
// The words of a print with nothing to print: a document's (a document
// window's print, or one with lines), or a list's.
QString nothingToPrintWords(const QStringList &Names, const QWidget *Parent)
{
    // Tested by class name up the whole parent chain, so a print started from a child of a
    // document window still gets the document's words.
    for (const QWidget *w = Parent; w; w = w->parentWidget())
        if (w->inherits("TDocWindowShell"))
            return Report::kNothingToPrintDocMsg;
    for (const QString &n : Names)
        if (n.trimmed().compare(QLatin1String("Main"), Qt::CaseInsensitive) == 0)
            return Report::kNothingToPrintDocMsg;
    return Report::kNothingToPrintMsg;
}
} // namespace

bool SaysNothingToPrint(const QList<QAbstractItemModel *> &DataSets, const QStringList &Names, QWidget *Parent)
{
    // value(0) gives null for an empty list, so no dataset at all counts as nothing to print, like
    // a null or rowless first one.
    const QAbstractItemModel *first = DataSets.value(0);
    if (first && first->rowCount() > 0)
        return false;
    Shell::Message(Parent, nothingToPrintWords(Names, Parent), QStringLiteral("系统提示"), QMessageBox::Information);
    return true;
}

void RunReportFile(const QString &FileName, const QList<QAbstractItemModel *> &DataSets, const QStringList &Names,
                   const QStringList &Extra, bool Design, bool /*Flag*/, QWidget *Parent)
{
    // A design request without the right becomes a preview, and is then also stopped when there is
    // nothing to print.
    const bool design = Design && ReportDesignAllowed();
    if (!design && SaysNothingToPrint(DataSets, Names, Parent))
        return;
    const Report::Input input = MakeReportInput(FileName, DataSets, Names, Extra, Parent);
    if (design)
        Report::Design(Parent, FileName, input);
    else
        Report::Preview(Parent, FileName, input);
}

bool PrintReportFile(const QString &FileName, const QList<QAbstractItemModel *> &DataSets, const QStringList &Names,
                     const QStringList &Extra, bool PrintFlag, bool /*SecondOption*/, QString &Info, QWidget *Parent)
{
    if (SaysNothingToPrint(DataSets, Names, Parent)) {
        // The same words the box has just shown, so the caller's Info agrees with them.
        Info = nothingToPrintWords(Names, Parent);
        return false;
    }
    const Report::Input input = MakeReportInput(FileName, DataSets, Names, Extra, Parent);
    return Report::Print(Parent, FileName, input, PrintFlag, &Info);
}

bool PrintReportFile(const QString &FileName, const QList<QAbstractItemModel *> &DataSets, const QStringList &Names,
                     const QStringList &Extra, bool PrintFlag, bool SecondOption, QWidget *Parent)
{
    QString info;
    return PrintReportFile(FileName, DataSets, Names, Extra, PrintFlag, SecondOption, info, Parent);
}

void RunFrReportFile(const QString &FileName, const QList<QAbstractItemModel *> &DataSets, const QStringList &Names,
                     const QHash<QString, QString> &Variables, bool Design, QWidget *Parent)
{
    if (!Design && SaysNothingToPrint(DataSets, Names, Parent))
        return;
    Report::Input input = MakeReportInput(FileName, DataSets, Names, {}, Parent);
    // Inserted as given, without the "name=value" parsing that Extra goes through.
    input.variables.insert(Variables);
    if (Design)
        Report::Design(Parent, FileName, input);
    else
        Report::Preview(Parent, FileName, input);
}
