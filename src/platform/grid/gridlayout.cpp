// The grid's layout in config.Ini: one section per window, grid and user
// ("<window>.<grid>@<user>", or "<window>.<grid>" with no user), keys named
// after the properties they keep:
//   Columns.<field>.Visible, Columns.<field>.Width, Columns.Order (fields in
//   display order), SortMarkers ("field:Down;field:Up" in marking order),
//   Font.Name, Font.Size, FooterRowCount, FrozenCols, OddRowColor, Options,
//   Page.Orientation, Page.PaperSize, Page.Margins (mm "left,top,right,bottom").

#include "platform/grid/dbgrideh.h"
#include "platform/shell/typednumber.h"
#include "platform/grid/gridprint.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"

#include <QHash>
#include <QUrl>
#include <algorithm>
#include <exception>

namespace {

// SaveLayout writes these words and RestoreLayout looks for them, so an option's bit value may
// change without upsetting stored files, but its word may not. An option that is to be kept in the
// Options key needs a row here.
const struct {
    TGridOption option;
    const char *name;
} optionNames[] = {
    {goMultiSelect, "MultiSelect"},
    {goRowSelect, "RowSelect"},
    {goAutoSortMarking, "AutoSortMarking"},
    {goMultiSortMarking, "MultiSortMarking"},
    {goSortLocal, "SortLocal"},
};

QString iniPath()
{
    return Shell::ProgramDir() + QStringLiteral("config.Ini");
}

// The function-local static is built on first use, so setting the owner does not depend on the
// start-up order of other globals. One owner function serves all grids.
std::function<QString()> &layoutOwner()
{
    static std::function<QString()> owner;
    return owner;
}

} // namespace

void TDBGridEh::SetLayoutOwner(std::function<QString()> owner)
{
    layoutOwner() = std::move(owner);
}

QString TDBGridEh::LayoutOwner()
{
    // With no owner function set, or one that answers only blanks, the result is empty and the
    // layout is kept without a user.
    return layoutOwner() ? layoutOwner()().trimmed() : QString();
}

void TDBGridEh::SetLayoutStorage(const QString &windowName, TGridStoredProps props)
{
    // All three members are set before RestoreLayout, which reads them. The user is asked for once
    // here, so later saves address the same section even if the owner function answers differently
    // by then. An empty window name turns storage off: saving and restoring then return at once.
    m_layoutWindow = windowName;
    m_layoutUser = LayoutOwner();
    m_storedProps = props;
    if (!windowName.isEmpty())
        RestoreLayout();
}

QString TDBGridEh::LayoutSection() const
{
    const QString shared = m_layoutWindow + u'.' + objectName();
    // The user is percent-encoded as UTF-8: window "Main", grid "list" and user "a=b]" give
    // "Main.list@a%3Db%5D".
    if (m_layoutUser.isEmpty())
        return shared;
    // A code holding "]" or "=" stays one section name.
    return shared + u'@' + QString::fromLatin1(QUrl::toPercentEncoding(m_layoutUser));
}

// False has two meanings: with no window name nothing is tried and error stays untouched, while a
// failed write puts the exception's text into error if the caller passed one.
bool TDBGridEh::SaveLayout(QString *error) const
{
    if (m_layoutWindow.isEmpty())
        return false;
    const TGridStoredProps p = m_storedProps;
    QVector<QPair<QString, QString>> v;
    QStringList order;
    // m_order holds indexes into m_cols in display order, so the field names gathered here are
    // already the value for Columns.Order.
    for (int g : m_order) {
        const TColumnEh &c = m_cols[g];
        order << c.FieldName;
        if (p & spColumnVisible)
            v.append({QStringLiteral("Columns.%1.Visible").arg(c.FieldName), c.Visible ? QStringLiteral("1") : QStringLiteral("0")});
        if (p & spColumnWidth) {
            v.append({QStringLiteral("Columns.%1.Width").arg(c.FieldName), QString::number(ColumnWidth(g))});
            // A width the clerk chose (dragged) stays; any other grows again to the values shown.
            if (m_keptWidths.contains(c.FieldName))
                v.append({QStringLiteral("Columns.%1.Kept").arg(c.FieldName), QStringLiteral("1")});
        }
    }
    if (p & spColumnOrder)
        v.append({QStringLiteral("Columns.Order"), order.join(u',')});
    if (p & spSortMarkers) {
        QStringList marks;
        // Walking m_sortOrder keeps the marking order, which RestoreLayout repeats marker by
        // marker. With no column marked the value is empty, and reading that back clears the
        // markers.
        for (int g : m_sortOrder)
            if (m_cols[g].SortMarker != TSortMarker::smNone)
                marks << m_cols[g].FieldName + (m_cols[g].SortMarker == TSortMarker::smDown ? QStringLiteral(":Down")
                                                                                            : QStringLiteral(":Up"));
        v.append({QStringLiteral("SortMarkers"), marks.join(u';')});
    }
    if (p & spFont) {
        v.append({QStringLiteral("Font.Name"), font().family()});
        // A font sized in pixels reports -1 here; RestoreLayout brings that to 0 and leaves the
        // current size alone.
        v.append({QStringLiteral("Font.Size"), QString::number(font().pointSize())});
    }
    if (p & spFooterRowCount)
        v.append({QStringLiteral("FooterRowCount"), QString::number(m_footerRows)});
    if (p & spFrozenCols)
        v.append({QStringLiteral("FrozenCols"), QString::number(m_frozenCols)});
    // An unset colour is stored as empty text, which QColor reads back as an invalid colour, so
    // "no colour" survives the round trip.
    if (p & spOddRowColor)
        v.append({QStringLiteral("OddRowColor"), m_oddRowColor.isValid() ? m_oddRowColor.name() : QString()});
    if (p & spOptions) {
        QStringList names;
        for (const auto &o : optionNames)
            if (m_options & o.option)
                names << QLatin1String(o.name);
        v.append({QStringLiteral("Options"), names.join(u',')});
    }
    // Saving does not create a printer: a grid without one simply writes no Page keys.
    if ((p & spPage) && m_printer) {
        v.append({QStringLiteral("Page.Orientation"),
                  m_printer->Orientation == QPageLayout::Landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait")});
        v.append({QStringLiteral("Page.PaperSize"), m_printer->PageSize.key()});
        // The order is that of the QMarginsF constructor used on restoring. Plain %1 markers
        // format numbers with a point in any locale, so 12.5 stays "12.5" and the commas only
        // separate the four values.
        const QMarginsF m = m_printer->MarginsMm;
        v.append({QStringLiteral("Page.Margins"),
                  QStringLiteral("%1,%2,%3,%4").arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom())});
    }
    // The values are complete before the file is opened, and exceptions derived from
    // std::exception end here instead of reaching the caller.
    try {
        TIniFile ini(iniPath());
        ini.WriteSectionValues(LayoutSection(), v);
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

bool TDBGridEh::HasStoredLayout() const
{
    if (m_layoutWindow.isEmpty())
        return false;
    const TIniFile ini(iniPath());
    // The section without a user counts too, because RestoreLayout falls back to it.
    return ini.SectionExists(LayoutSection()) || ini.SectionExists(m_layoutWindow + u'.' + objectName());
}

void TDBGridEh::RestoreLayout()
{
    if (m_layoutWindow.isEmpty())
        return;
    const TIniFile ini(iniPath());
    QString section = LayoutSection();
    // The folder's layout without a user, for a user with none of her own:
    // its hidden columns are not hers.
    bool othersHidden = false;
    if (!ini.SectionExists(section)) {
        section = m_layoutWindow + u'.' + objectName();
        // With no user both names are the same, so the second lookup fails as well and nothing is
        // changed.
        othersHidden = !m_layoutUser.isEmpty();
        if (!ini.SectionExists(section))
            return;
    }
    QHash<QString, QString> values;
    for (const QString &key : ini.ReadSection(section))
        values.insert(key, ini.ReadString(section, key));
    const TGridStoredProps p = m_storedProps;
    auto has = [&](const QString &k) { return values.contains(k); };

    for (TColumnEh &c : m_cols) {
        const QString vis = QStringLiteral("Columns.%1.Visible").arg(c.FieldName);
        const QString wid = QStringLiteral("Columns.%1.Width").arg(c.FieldName);
        // Any value but "0" shows the column. Only visibility is held back from a fallback layout;
        // its widths and order still apply.
        if ((p & spColumnVisible) && has(vis) && !othersHidden)
            c.Visible = values[vis] != QLatin1String("0");
        if ((p & spColumnWidth) && has(wid)) {
            // A value that cannot be read becomes 0, and 0 leaves the column's width as it is.
            // Clamping happens in 64 bits before the cast, so "250000" ends as 100000 and a huge
            // number cannot overflow int.
            const int w = int(std::clamp<qint64>(TypedNumber::Whole(values[wid]).value_or(0), 0, 100000));
            if (w > 0) {
                c.Width = w;
                if (values.value(QStringLiteral("Columns.%1.Kept").arg(c.FieldName)) == QLatin1String("1"))
                    m_keptWidths.insert(c.FieldName);
            }
        }
    }
    if ((p & spColumnOrder) && has(QStringLiteral("Columns.Order"))) {
        // Fields are turned back into column indexes; unknown ones drop out and no index enters
        // twice. With columns a, b, c and a stored "c,x,a" this gives 2, 0, and the loop below
        // adds 1, so no column of m_order is lost.
        QVector<int> order;
        for (const QString &field : values[QStringLiteral("Columns.Order")].split(u',', Qt::SkipEmptyParts)) {
            for (int g = 0; g < m_cols.size(); ++g)
                if (m_cols[g].FieldName == field && !order.contains(g)) {
                    order << g;
                    break;
                }
        }
        // Columns the stored order does not know keep their place after the others.
        for (int g : m_order)
            if (!order.contains(g))
                order << g;
        m_order = order;
    }
    if (p & spFont) {
        if (has(QStringLiteral("Font.Name")) || has(QStringLiteral("Font.Size"))) {
            // Starting from the current font keeps whichever of family and size is missing or
            // unusable.
            QFont f = font();
            if (!values.value(QStringLiteral("Font.Name")).isEmpty())
                f.setFamily(values[QStringLiteral("Font.Name")]);
            const int size = int(std::clamp<qint64>(TypedNumber::Whole(values.value(QStringLiteral("Font.Size"))).value_or(0), 0, 1000));
            if (size > 0)
                f.setPointSize(size);
            SetGridFont(f);
        }
    }
    if ((p & spOptions) && has(QStringLiteral("Options"))) {
        const QStringList names = values[QStringLiteral("Options")].split(u',', Qt::SkipEmptyParts);
        // The set starts empty, so an option missing from the list is switched off, and an empty
        // list switches off every option in the table.
        TGridOptions opts = 0;
        for (const auto &o : optionNames)
            if (names.contains(QLatin1String(o.name)))
                opts |= o.option;
        SetOptions(opts);
    }
    // Visibility, widths and order were written straight into the members, so this call has to
    // come after all three.
    applyColumnsToViews();
    // This count and the next are clamped to a sane range before the int cast; unreadable text
    // counts as 0.
    if ((p & spFooterRowCount) && has(QStringLiteral("FooterRowCount")))
        SetFooterRowCount(int(std::clamp<qint64>(TypedNumber::Whole(values[QStringLiteral("FooterRowCount")]).value_or(0), 0, 100)));
    if ((p & spFrozenCols) && has(QStringLiteral("FrozenCols")))
        SetFrozenCols(int(std::clamp<qint64>(TypedNumber::Whole(values[QStringLiteral("FrozenCols")]).value_or(0), 0, 1000)));
    if ((p & spOddRowColor) && has(QStringLiteral("OddRowColor")))
        SetOddRowColor(QColor(values[QStringLiteral("OddRowColor")]));
    if ((p & spSortMarkers) && has(QStringLiteral("SortMarkers"))) {
        // Old markers go first, so only the stored ones remain, set in their stored order.
        ClearSortMarkers();
        for (const QString &m : values[QStringLiteral("SortMarkers")].split(u';', Qt::SkipEmptyParts)) {
            // The last colon divides field from direction, so "a:b:Up" means field "a:b". An entry
            // without a colon gives -1 and is skipped below, as is an unknown field. Any direction
            // but "Up" counts as down.
            const int colon = m.lastIndexOf(u':');
            const int g = ColumnByField(m.left(colon));
            if (colon > 0 && g >= 0)
                SetSortMarker(g, m.mid(colon + 1) == QLatin1String("Up") ? TSortMarker::smUp : TSortMarker::smDown);
        }
        // Sorting runs once, after the last marker, and relies on the options having been restored
        // above.
        if (HasOption(goSortLocal))
            ApplySortMarkers();
    }
    if (p & spPage) {
        TPrintDBGridEh *pr = GridPrinter();
        if (has(QStringLiteral("Page.Orientation")))
            pr->Orientation = values[QStringLiteral("Page.Orientation")] == QLatin1String("Landscape")
                                  ? QPageLayout::Landscape
                                  : QPageLayout::Portrait;
        if (has(QStringLiteral("Page.PaperSize"))) {
            // Paper sizes are matched by their text key; one that matches no known size leaves the
            // printer's paper unchanged.
            for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
                if (QPageSize::key(QPageSize::PageSizeId(id)) == values[QStringLiteral("Page.PaperSize")]) {
                    pr->PageSize = QPageSize(QPageSize::PageSizeId(id));
                    break;
                }
            }
        }
        // A missing key splits into a single empty part, so the margins change only when exactly
        // four parts are stored.
        const QStringList m = values.value(QStringLiteral("Page.Margins")).split(u',');
        if (m.size() == 4)
            pr->MarginsMm = QMarginsF(TypedNumber::OfStored(m[0]), TypedNumber::OfStored(m[1]), TypedNumber::OfStored(m[2]),
                                      TypedNumber::OfStored(m[3]));
    }
}
