/*
 * Paints the grid's titles and keeps a filter combo under each shown column. Heights come first:
 * textHeight measures the wrapped titles, TitleHeight caches the total, and painting, size hints
 * and editor placement all read it, so TitlesChanged must run before they are asked again after a
 * change. paintSection draws a column's own title and paintEvent then lays the group bands over
 * the top. A filter typed or picked goes to the grid's proxy, and RefreshFilterTexts brings the
 * proxy's texts back into the editors. The grid is held by raw pointer, which Detach clears, hence
 * the null checks.
 */
#include "platform/grid/gridheader.h"
#include "platform/grid/gridshow.h"

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridproxy.h"

#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPaintEvent>
#include <QStyleOptionHeader>

// ---------------------------------------------------------------- filter editor

TTitleFilterEdit::TTitleFilterEdit(TDBGridEh *grid, int modelColumn, QWidget *parent)
    : QComboBox(parent), m_grid(grid), m_column(modelColumn)
{
    // Comes first because it creates the line edit that setCompleter and the returnPressed
    // connection below rely on.
    setEditable(true);
    // Enter must not add the typed text as an item: applyPicked finds its value by position, so
    // the items have to stay in step with m_values.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setFocusPolicy(Qt::ClickFocus);
    // Together with the minimum length of 1 this keeps long values from widening the size hint;
    // the header sets the real width from the section.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(1);
    if (auto *lv = qobject_cast<QListView *>(view()))
        lv->setUniformItemSizes(true);
    connect(lineEdit(), &QLineEdit::returnPressed, this, &TTitleFilterEdit::applyTyped);
    connect(this, qOverload<int>(&QComboBox::activated), this, &TTitleFilterEdit::applyPicked);
}

void TTitleFilterEdit::ShowFilterText(const QString &text)
{
    // Setting an equal text again would still move the cursor to the end while the user is typing.
    if (lineEdit()->text() == text)
        return;
    const QSignalBlocker block(this);
    lineEdit()->setText(text);
}

void TTitleFilterEdit::showPopup()
{
    if (!m_grid)
        return;
    // The list holds the values of the rows the other filters leave.
    const QString text = lineEdit()->text();
    const int gridCol = m_grid->GridColumn(m_column);
    {
        // Refilling changes the current index and with it the edit text, so signals are held back
        // and the text saved above is put back last.
        const QSignalBlocker block(this);
        clear();
        m_values = m_grid->Proxy()->DistinctValues(m_column);
        QStringList items;
        items.reserve(m_values.size() + 1);
        // The empty item at the top clears the filter and shifts the values by one: item 1 stands
        // for m_values[0].
        items << QString();
        const TColumnKind kind = m_grid->Proxy()->ColumnKind(m_column);
        const QString fmt = gridCol >= 0 ? GridShow::EffectiveDisplayFormat(*m_grid, gridCol) : QString();
        for (const QVariant &v : m_values)
            items << GridFormat::DisplayText(v, kind, fmt);
        addItems(items);
        // addItems makes the first item current; -1 leaves no value preselected.
        setCurrentIndex(-1);
        lineEdit()->setText(text);
    }
    m_popupUsed = true;
    QComboBox::showPopup();
}

void TTitleFilterEdit::applyTyped()
{
    if (!m_grid)
        return;
    m_popupUsed = false;
    m_grid->Proxy()->SetTitleFilter(m_column, lineEdit()->text());
}

// The combo also emits activated for arrow keys and the wheel. m_popupUsed lets a pick through
// only if the list was opened since the last filter was set, when m_values is filled.
void TTitleFilterEdit::applyPicked(int index)
{
    if (!m_popupUsed || !m_grid)
        return;
    m_popupUsed = false;
    // A value chosen from the list filters at once.
    if (index <= 0 || index > m_values.size()) {
        m_grid->Proxy()->SetTitleFilter(m_column, QString());
        const QSignalBlocker block(this);
        lineEdit()->clear();
        return;
    }
    const QString shown = itemText(index);
    // The value itself is passed along with its formatted text, so the filter need not read it
    // back from the display form. With two values, index 2 gives m_values[1].
    m_grid->Proxy()->SetTitleFilterValue(m_column, m_values.at(index - 1), shown);
    const QSignalBlocker block(this);
    lineEdit()->setText(shown);
}

// ---------------------------------------------------------------- header

TGridHeader::TGridHeader(TDBGridEh *grid, QWidget *parent) : QHeaderView(Qt::Horizontal, parent), m_grid(grid)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignCenter);
    setMinimumSectionSize(12);
    // Editors are plain child widgets that do not follow the sections, so each change of layout
    // has to place them again.
    connect(this, &QHeaderView::sectionResized, this, [this] { UpdateFilterEditors(); });
    connect(this, &QHeaderView::sectionMoved, this, [this] { UpdateFilterEditors(); });
    connect(this, &QHeaderView::sectionCountChanged, this, [this] { UpdateFilterEditors(); });
    connect(this, &QHeaderView::geometriesChanged, this, [this] { UpdateFilterEditors(); });
}

void TGridHeader::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // The cache's key holds text and room but not the font, so heights measured in the old
        // font would otherwise be found again.
        m_wrapped.clear();
        TitlesChanged();
    }
    QHeaderView::changeEvent(event);
}

int TGridHeader::lineHeight() const
{
    return fontMetrics().height() + 1;
}

int TGridHeader::bandHeight() const
{
    return lineHeight() + 5;
}

// Each editor has its own copy of the grid pointer, so clearing the header's alone would not be
// enough.
void TGridHeader::Detach()
{
    m_grid = nullptr;
    for (auto &e : m_editors)
        if (e)
            e->Detach();
}

// Hidden columns do not count: once the last grouped column is hidden, no band height is reserved.
bool TGridHeader::anyGroup() const
{
    if (!m_grid)
        return false;
    for (int c = 0; c < m_grid->ColumnCount(); ++c)
        if (m_grid->ColumnShown(c) && !m_grid->ColumnGroup(c).isEmpty())
            return true;
    return false;
}

// Takes the larger of two heights: the most explicit lines in a title times lineHeight, and the
// tallest wrapped title. A one-line title that wraps to three lines in a narrow column is caught
// only by the second. Without a grid the result is one line.
int TGridHeader::textHeight() const
{
    int lines = 1;
    int height = 0;
    if (m_grid) {
        const QFontMetrics fm = fontMetrics();
        for (int c = 0; c < m_grid->ColumnCount(); ++c) {
            if (!m_grid->ColumnShown(c))
                continue;
            const QStringList title = m_grid->ColumnTitleLines(c);
            lines = qMax(lines, int(title.size()));
            // Wrapped as paintSection draws it, in the room left beside a sort
            // marker (a Chinese title's face may stand taller than the header's).
            const int room = m_grid->ColumnWidth(c) - TitleMargins;
            // A column no wider than the margins has no room to wrap in, so it counts only with
            // its explicit lines.
            if (room <= 0)
                continue;
            // Measured once a title, width and font (the header's height is
            // asked again at every layout and column resize).
            const QString text = title.join(u'\n');
            auto it = m_wrapped.constFind({text, room});
            if (it == m_wrapped.constEnd())
                it = m_wrapped.insert({text, room}, fm.boundingRect(QRect(0, 0, room, 100000),
                                                                    Qt::AlignCenter | Qt::TextWordWrap, text)
                                                        .height());
            height = qMax(height, *it);
        }
    }
    return qMax(lines * lineHeight(), height);
}

int TGridHeader::TitleHeight() const
{
    // Any negative value means "not measured"; the sum itself is always positive. Showing or
    // hiding a grouped column changes it too, through anyGroup.
    if (m_titleHeight < 0)
        m_titleHeight = (anyGroup() ? bandHeight() : 0) + textHeight() + 7;
    return m_titleHeight;
}

int TGridHeader::FilterHeight() const
{
    return m_grid && m_grid->FilterRowVisible() ? fontMetrics().height() + 8 : 0;
}

QSize TGridHeader::sizeHint() const
{
    return QSize(length(), TitleHeight() + FilterHeight());
}

// Wide enough for the longest explicit line unwrapped: a 50 px line asks for 68 px. The 18 px
// added exceed TitleMargins, so textHeight's room still holds that line.
QSize TGridHeader::sectionSizeFromContents(int logicalIndex) const
{
    const int col = m_grid ? m_grid->GridColumn(logicalIndex) : -1;
    int w = 20;
    if (col >= 0) {
        const QFontMetrics fm = fontMetrics();
        for (const QString &line : m_grid->ColumnTitleLines(col))
            w = qMax(w, fm.horizontalAdvance(line) + 18);
    }
    return QSize(w, TitleHeight() + FilterHeight());
}

void TGridHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const int col = m_grid ? m_grid->GridColumn(logicalIndex) : -1;
    if (col < 0)
        return;
    const TColumnEh &c = m_grid->Column(col);
    QRect title(rect.left(), rect.top(), rect.width(), TitleHeight());
    // Only the top edge moves: with a title height of 50 and a band of 20, a grouped title gets
    // the lower 30 px, while an ungrouped one keeps all 50.
    if (!m_grid->ColumnGroup(col).isEmpty())
        title.setTop(title.top() + bandHeight());

    painter->save();
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = title;
    opt.section = logicalIndex;
    // The style draws just the frame; text and sort marker are left out here because both are
    // drawn by hand below.
    opt.text.clear();
    opt.textAlignment = Qt::AlignCenter;
    opt.position = QStyleOptionHeader::Middle;
    opt.sortIndicator = QStyleOptionHeader::None;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
    // Inset by one pixel so that the style's border stays visible around the colour.
    if (c.TitleColor.isValid())
        painter->fillRect(title.adjusted(1, 1, -1, -1), c.TitleColor);

    const bool marked = c.SortMarker != TSortMarker::smNone;
    // 3 - 15 gives -12 at the right, so a marked title in an 80 px column wraps within 65 px, the
    // room textHeight measured. An unmarked one gets 74 px and needs no more lines than that.
    const QRect textRect = title.adjusted(3, 2, marked ? 3 - TitleMargins : -3, -2);
    painter->setPen(c.TitleFontColor.isValid() ? c.TitleFontColor : palette().color(QPalette::ButtonText));
    painter->drawText(textRect, Qt::AlignCenter | Qt::TextWordWrap, m_grid->ColumnTitleLines(col).join(u'\n'));

    if (marked) {
        // A small triangle: pointing down for ascending, up for descending.
        const int cx = title.right() - 7;
        // The triangle reaches from right - 11 to right - 3, inside the 12 px the text leaves
        // free.
        const int cy = title.center().y();
        QPolygon tri;
        if (c.SortMarker == TSortMarker::smDown)
            tri << QPoint(cx - 4, cy - 2) << QPoint(cx + 4, cy - 2) << QPoint(cx, cy + 3);
        else
            tri << QPoint(cx - 4, cy + 3) << QPoint(cx + 4, cy + 3) << QPoint(cx, cy - 2);
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::ButtonText));
        painter->drawPolygon(tri);
    }
    if (FilterHeight() > 0) {
        const QRect strip(rect.left(), rect.top() + TitleHeight(), rect.width(), FilterHeight());
        painter->fillRect(strip, palette().color(QPalette::Base));
        painter->setPen(palette().color(QPalette::Mid));
        painter->drawLine(strip.topRight(), strip.bottomRight());
    }
    painter->restore();
}

void TGridHeader::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    // anyGroup is also false without a grid, which covers the uses of m_grid below.
    if (!anyGroup() || count() == 0)
        return;
    // Upper titles spanning neighbouring columns of the same group.
    QPainter p(viewport());
    const int band = bandHeight();
    int v = 0;
    const int n = count();
    // Walks in visual order, since sections can be moved: a group split by another column gets one
    // band for each run. Shown columns A, A, B, A give the bands A, B, A.
    while (v < n) {
        const int logical = logicalIndex(v);
        const int col = m_grid->GridColumn(logical);
        if (isSectionHidden(logical) || col < 0 || m_grid->ColumnGroup(col).isEmpty()) {
            ++v;
            continue;
        }
        const QString group = m_grid->ColumnGroup(col);
        int left = sectionViewportPosition(logical);
        int right = left + sectionSize(logical);
        int w = v + 1;
        while (w < n) {
            const int l2 = logicalIndex(w);
            // A hidden section neither ends the run nor widens it.
            if (isSectionHidden(l2)) {
                ++w;
                continue;
            }
            const int c2 = m_grid->GridColumn(l2);
            if (c2 < 0 || m_grid->ColumnGroup(c2) != group)
                break;
            right = sectionViewportPosition(l2) + sectionSize(l2);
            ++w;
        }
        // left may be negative when scrolled, so the caption stays centred on the whole group and
        // not on its visible part.
        const QRect r(left, 0, right - left, band);
        if (r.intersects(event->rect())) {
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = r;
            opt.text.clear();
            opt.position = QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, this);
            p.setPen(palette().color(QPalette::ButtonText));
            p.drawText(r.adjusted(2, 1, -2, -1), Qt::AlignCenter, group);
        }
        // w is at least v + 1 and stands on the first section outside the run, so the loop always
        // advances.
        v = w;
    }
}

void TGridHeader::resizeEvent(QResizeEvent *event)
{
    QHeaderView::resizeEvent(event);
    UpdateFilterEditors();
}

// Creates, places and hides the editors. They are indexed by logical section, so moving a column
// changes an editor's position but not its filter; switching the row off only hides them, and
// their texts remain.
void TGridHeader::UpdateFilterEditors()
{
    const bool on = m_grid && m_grid->FilterRowVisible();
    if (!on) {
        for (auto &e : m_editors)
            if (e)
                e->hide();
        return;
    }
    const int n = count();
    if (m_editors.size() > n) {
        for (int i = n; i < m_editors.size(); ++i)
            delete m_editors[i];
        m_editors.resize(n);
    }
    // New slots start as null pointers and are filled below when their column is first shown.
    if (m_editors.size() < n)
        m_editors.resize(n);
    const int top = TitleHeight();
    const int h = FilterHeight();
    for (int logical = 0; logical < n; ++logical) {
        const bool shown = !isSectionHidden(logical) && m_grid->GridColumn(logical) >= 0;
        if (!shown) {
            if (m_editors[logical])
                m_editors[logical]->hide();
            continue;
        }
        if (!m_editors[logical]) {
            // The viewport is the parent, so the editor's coordinates match
            // sectionViewportPosition.
            m_editors[logical] = new TTitleFilterEdit(m_grid, logical, viewport());
            m_editors[logical]->setFont(font());
            // Given only at creation, so that a later resize or scroll does not overwrite what is
            // being typed.
            m_editors[logical]->ShowFilterText(m_grid->Proxy()->TitleFilterText(logical));
        }
        m_editors[logical]->setGeometry(sectionViewportPosition(logical), top, sectionSize(logical), h);
        m_editors[logical]->show();
    }
}

// Columns without an editor yet are skipped; they read the proxy's text when theirs is created.
void TGridHeader::RefreshFilterTexts()
{
    if (!m_grid)
        return;
    for (auto &e : m_editors)
        if (e)
            e->ShowFilterText(m_grid->Proxy()->TitleFilterText(e->ModelColumn()));
}
