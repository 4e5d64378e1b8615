/*
 * Draws and edits the cells of a grid and draws the footer strip below them. Painting and the
 * cut-text tip both start from initStyleOption, so they agree on text, font and colours. An edit
 * passes through createEditor, setEditorData and setModelData; the value shown at opening travels
 * with the editor as a property, so an untouched cell is not rewritten. Typed inputs must settle
 * before their text is stored, and eventFilter keeps the cell open until they do. Columns with
 * CheckValues have no editor and toggle in editorEvent. The footer uses one cell walk for both
 * painting and tips.
 */
#include "platform/grid/gridparts.h"
#include "platform/grid/gridshow.h"

#include "platform/grid/dbgrideh.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridheader.h"
#include "platform/grid/gridproxy.h"
#include "platform/grid/datebox.h"
#include "platform/grid/numberbox.h"
#include "platform/shell/typednumber.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QHelpEvent>

using namespace GridFormat;

namespace {

// The minimum of a date cell's editor: it holds "no date".
const QDate NoDate(1900, 1, 1);
// The property of an editor that holds what it showed when it opened.
const char *const OpenedWith = "zuvoOpenedWith";

// The column's own horizontal alignment wins; without one, numbers go right and the rest left. Its
// vertical part is ignored. The footer calls this too, so a total lines up with the cells above
// it.
Qt::Alignment effectiveAlignment(const TColumnEh &c, TColumnKind kind)
{
    Qt::Alignment h = c.Alignment & Qt::AlignHorizontal_Mask;
    if (!h)
        h = kind == TColumnKind::Number ? Qt::AlignRight : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
}

} // namespace

// ---------------------------------------------------------------- delegate

TGridDelegate::TGridDelegate(TDBGridEh *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

// Later steps override earlier ones. The background comes from the alternate-row colour, then the
// column colour, then the cell hook; the text colour comes from the column, then the hook, then
// the red of a marked value.
void TGridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const int col = m_grid->GridColumn(index.column());
    if (col < 0)
        return;
    const TColumnEh &c = m_grid->Column(col);
    const TColumnKind kind = m_grid->m_proxy->ColumnKind(index.column());
    // The edit value is preferred because the text is formatted here by kind and display format;
    // the display role only fills in when there is none.
    const QVariant raw = index.data(Qt::EditRole).isValid() ? index.data(Qt::EditRole) : index.data(Qt::DisplayRole);
    if (!c.CheckValues.isEmpty()) {
        // A check cell shows no text, so none is drawn behind its box, and cutText finds nothing
        // to offer as a tip.
        option->text.clear();
        option->features &= ~QStyleOptionViewItem::HasDisplay;
    } else {
        option->text = DisplayText(raw, kind, GridShow::EffectiveDisplayFormat(*m_grid, col));
    }
    option->displayAlignment = effectiveAlignment(c, kind);

    TCellParams params;
    // Rows count from 0 in the order shown, so the first, third and fifth visible rows get this
    // colour, whatever the sorting.
    if (m_grid->m_oddRowColor.isValid() && index.row() % 2 == 0)
        params.Background = m_grid->m_oddRowColor;
    if (c.Color.isValid())
        params.Background = c.Color;
    params.TextColor = c.FontColor;
    if (m_grid->m_cellHook) {
        // The hook is given the source model's row, which differs from the row on screen once the
        // proxy sorts or filters. It receives the colours chosen so far and may replace them.
        const int sourceRow = m_grid->m_proxy->mapToSource(index).row();
        m_grid->m_cellHook(sourceRow, col, params);
    }
    // A stored value that is not what its column holds: red, as a refused typed text.
    if (!storedMark(index).isEmpty())
        params.TextColor = Qt::red;
    if (params.Background.isValid())
        option->backgroundBrush = params.Background;
    // The highlighted text colour is set as well, so that a red or coloured cell keeps its colour
    // while selected.
    if (params.TextColor.isValid()) {
        option->palette.setColor(QPalette::Text, params.TextColor);
        option->palette.setColor(QPalette::HighlightedText, params.TextColor);
    }
    // If one of the three flags is set, all three are written: a hook asking only for italic also
    // turns off a bold inherited from the grid's font. With none set the inherited font stays.
    if (params.Bold || params.Italic || params.StrikeOut) {
        option->font.setBold(params.Bold);
        option->font.setItalic(params.Italic);
        option->font.setStrikeOut(params.StrikeOut);
    }
}

QString TGridDelegate::storedMark(const QModelIndex &index) const
{
    const int col = m_grid->GridColumn(index.column());
    if (col < 0 || !m_grid->Column(col).CheckValues.isEmpty())
        return {};
    const QVariant raw = index.data(Qt::EditRole).isValid() ? index.data(Qt::EditRole) : index.data(Qt::DisplayRole);
    return GridShow::StoredValueMark(m_grid->Column(col).FieldName, raw);
}

// The reason for a mark comes before a cut text, and a cut text is offered only where the model
// supplies no tip of its own. Everything else goes to the base class.
bool TGridDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                              const QModelIndex &index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        if (const QString why = storedMark(index); !why.isEmpty()) {
            QToolTip::showText(event->globalPos(), why, view);
            return true;
        }
        if (!index.data(Qt::ToolTipRole).isValid()) {
            if (const QString whole = cutText(option, index); !whole.isEmpty()) {
                QToolTip::showText(event->globalPos(), whole, view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

QString TGridDelegate::cutText(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    // The view's option does not yet carry this cell's text and font, so they are filled in as for
    // painting; measuring with another font would misjudge the fit.
    initStyleOption(&opt, index);
    if (opt.text.isEmpty())
        return {};
    const QWidget *w = opt.widget;
    const QStyle *style = w ? w->style() : QApplication::style();
    const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
    // The style's margins inside the text's room, as it draws the text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
    // In a room 100 pixels wide with a margin of 3, text may take 94 pixels: 94 gives an empty
    // result, 95 gives the whole text.
    return QFontMetrics(opt.font).horizontalAdvance(opt.text) > room.width() - 2 * margin ? opt.text : QString();
}

void TGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int col = m_grid->GridColumn(index.column());
    if (col < 0 || m_grid->Column(col).CheckValues.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *w = option.widget;
    QStyle *style = w ? w->style() : QApplication::style();
    // The panel is drawn first, so the cell's background and selection lie under the box.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, w);
    const TColumnEh &c = m_grid->Column(col);
    // Only the first check value counts as checked; anything else, an empty cell included, shows
    // unchecked. editorEvent uses the same test, so a click flips what is seen.
    const bool checked = PlainText(index.data(Qt::EditRole)) == c.CheckValues.value(0);
    QStyleOptionViewItem box = opt;
    const int side = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
    // The box is centred in the cell: with a centre at x 49 and a side of 16 it starts at x 41.
    box.rect = QRect(opt.rect.center().x() - side / 2, opt.rect.center().y() - side / 2, side, side);
    box.state = (opt.state & QStyle::State_Enabled) | (checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, w);
}

bool TGridDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                const QModelIndex &index)
{
    const int col = m_grid->GridColumn(index.column());
    if (col < 0 || m_grid->Column(col).CheckValues.isEmpty())
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // A read-only check cell ignores both mouse and keyboard.
    if (!(model->flags(index) & Qt::ItemIsEditable))
        return false;
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // The whole cell is the target, not just the box, and the button must be released inside
        // it.
        toggle = me->button() == Qt::LeftButton && option.rect.contains(me->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        toggle = static_cast<QKeyEvent *>(event)->key() == Qt::Key_Space;
    }
    if (!toggle)
        return false;
    const TColumnEh &c = m_grid->Column(col);
    const bool checked = PlainText(index.data(Qt::EditRole)) == c.CheckValues.value(0);
    // An unchecked cell, whatever it held, gets the first value and a checked one the second. If
    // the column lists only one value, value(1) yields an empty default.
    return model->setData(index, checked ? c.CheckValues.value(1) : c.CheckValues.value(0), Qt::EditRole);
}

// Returning null means that no editor opens, as for check cells. The order of the cases matters: a
// pick list wins over the column's kind, so a date column with a list gets a combo box.
QWidget *TGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int col = m_grid->GridColumn(index.column());
    if (col < 0)
        return nullptr;
    const TColumnEh &c = m_grid->Column(col);
    if (!c.CheckValues.isEmpty())
        return nullptr;
    QWidget *editor = nullptr;
    const TColumnKind kind = m_grid->m_proxy->ColumnKind(index.column());
    if (!c.PickList.isEmpty()) {
        auto *combo = new QComboBox(parent);
        // Editable, so a text outside the list can be typed too.
        combo->setEditable(true);
        combo->addItems(c.PickList);
        editor = combo;
    } else if (kind == TColumnKind::Date || kind == TColumnKind::DateTime) {
        // A date cell's editor can hold "no date" (its minimum, shown blank),
        // so that an empty cell opens empty and stays empty unless a date is
        // entered or picked; what is entered is the date box's business.
        QDateTimeEdit *e = kind == TColumnKind::Date ? static_cast<QDateTimeEdit *>(new TDateBox(parent))
                                                     : new TDateTimeBox(parent);
        DateBox::BindColumn(e, c.FieldName);
        e->setCalendarPopup(true);
        e->setDisplayFormat(kind == TColumnKind::Date ? QStringLiteral("yyyy/MM/dd")
                                                      : QStringLiteral("yyyy/MM/dd HH:mm:ss"));
        e->setMinimumDateTime(QDateTime(NoDate, QTime(0, 0)));
        // Qt shows this text in place of the minimum value. It is a blank and not an empty string,
        // since an empty one switches the feature off.
        e->setSpecialValueText(QStringLiteral(" "));
        // Either the kind the proxy reports or the one declared on the column is enough to get the
        // number editor.
        editor = e;
    } else if (kind == TColumnKind::Number || c.Kind == TColumnKind::Number) {
        // A number cell keeps every key typed; a text that is no number is
        // named with its line and column (TNumberEdit).
        auto *e = new TNumberEdit(parent);
        e->setFrame(false);
        // Rows count from 0 in the model and from 1 in what the user reads.
        e->SetCaption(m_grid->ColumnCaption(col), index.row() + 1);
        editor = e;
    } else {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        editor = e;
    }
    // The pointer clears itself when Qt deletes the editor, so OpenEditor gives null then and
    // GridPaste can tell whether a cell is open.
    m_editor = editor;
    return editor;
}

void TGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant raw = index.data(Qt::EditRole);
    QVariant shown;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setCurrentText(PlainText(raw));
        shown = combo->currentText();
    } else if (auto *dt = qobject_cast<QDateTimeEdit *>(editor)) {
        qint64 key;
        const QDateTime stored = ToDateKey(raw, key) ? DateTimeFromKey(key) : QDateTime();
        // No date, or one not after the minimum, opens as the minimum and so appears blank.
        dt->setDateTime(stored.isValid() && stored > dt->minimumDateTime() ? stored : dt->minimumDateTime());
        // An older row's text that is no date opens as it is, marked; left so, the cell keeps it.
        if (const int col = m_grid->GridColumn(index.column()); !stored.isValid() && col >= 0)
            DateBox::ShowStored(dt, raw, m_grid->Column(col).FieldName);
        // The value is read back from the editor, not taken from the model, so a rounding or
        // conversion by the editor itself is not mistaken for an entry later.
        shown = dt->dateTime();
    } else if (auto *le = qobject_cast<QLineEdit *>(editor)) {
        le->setText(PlainText(raw));
        shown = le->text();
    }
    // What the editor showed when it opened: left as it was, the cell keeps its stored value.
    editor->setProperty(OpenedWith, shown);
}

// Two checks prevent needless writes: the editor's content against what it showed on opening, and
// at the end the new value against the stored one.
void TGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // What is entered is settled first; a text that is no date or no number is
    // never stored (the editor stays open with it, marked).
    if (TTypedInput *input = TypedInput::Of(editor); input && !input->Settle())
        return;
    const QVariant old = index.data(Qt::EditRole);
    const QVariant opened = editor->property(OpenedWith);
    const TColumnKind kind = m_grid->m_proxy->ColumnKind(index.column());
    QVariant value;
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        if (opened.isValid() && combo->currentText() == opened.toString())
            return;
        value = combo->currentText();
    } else if (auto *dt = qobject_cast<QDateTimeEdit *>(editor)) {
        const QDateTime v = dt->dateTime();
        if (opened.isValid() && v == opened.toDateTime())
            return;   // opened and left: whatever the cell holds stays
        const bool dateOnly = qobject_cast<QDateEdit *>(editor) != nullptr;
        // The minimum stands for "no date", so a cleared editor writes a null value.
        if (v == dt->minimumDateTime())
            value = QVariant();   // emptied: no date
        else if (old.typeId() == QMetaType::QDate)
            value = v.date();
        else if (old.typeId() == QMetaType::QDateTime)
            value = v;
        else
            value = dateOnly ? v.date().toString(QStringLiteral("yyyy-MM-dd"))
                             : v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    } else if (auto *le = qobject_cast<QLineEdit *>(editor)) {
        const QString t = le->text();
        if (opened.isValid() && t == opened.toString())
            return;
        // The editor's class is tested as well, because createEditor also gives a number editor to
        // columns declared as numbers whose reported kind differs.
        if (kind == TColumnKind::Number || qobject_cast<TNumberEdit *>(editor)) {
            double d = 0;
            switch (TypedNumber::Read(t, d)) {
            case TypedNumber::TRead::Empty: value = QVariant(); break;
            // Numbers are stored as double, and an emptied cell becomes null, not 0.
            case TypedNumber::TRead::Number: value = d; break;
            case TypedNumber::TRead::NotANumber: return;   // the cell keeps its value
            }
        } else {
            value = t;
        }
    } else {
        return;
    }
    // The types are compared too, since QVariant treats an int 5 and a double 5.0 as equal; in
    // that case the value is still written, in its new type.
    if (value == old && value.typeId() == old.typeId())
        return;
    model->setData(index, value, Qt::EditRole);
}

// Returning true swallows the event, so the base class neither commits nor closes the editor.
// Editors that are not typed inputs go straight to the base class, as do keys not listed here, so
// Escape still abandons an entry without settling it.
bool TGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    TTypedInput *input = editor ? TypedInput::Of(editor) : nullptr;
    if (!input)
        return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Enter:
        case Qt::Key_Return:
            // A text that is no date or no number keeps the cell open, marked.
            if (!input->Settle())
                return true;
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::FocusOut
               && (static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason
                   || static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason
                   || QApplication::activePopupWidget())) {
        // A popup over it (the editor's own context menu), or its window no
        // longer the active one: the cell stays open as it is.
        return false;
    } else if (event->type() == QEvent::FocusOut && !input->Settle()) {
        // The focus stays in the cell until the text is mended (a window of
        // its own, a message or a picker, may take it meanwhile).
        QWidget *now = QApplication::focusWidget();
        // Focus is fetched back only from another widget of the same window, so a message box or
        // picker in its own window is not robbed of it.
        if (now && now != editor && now->window() == editor->window()) {
            QPointer<QWidget> back(editor);
            // The call waits for the event loop because the focus change is still under way here;
            // the guarded pointer covers an editor deleted meanwhile.
            QTimer::singleShot(0, editor, [back] {
                if (back)
                    back->setFocus(Qt::OtherFocusReason);
            });
        }
        return true;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

QWidget *TGridDelegate::OpenEditor() const
{
    return m_editor;
}

// ---------------------------------------------------------------- footer

TGridFooter::TGridFooter(TDBGridEh *grid) : QWidget(grid), m_grid(grid)
{
    // With this policy Qt leaves a right click on the strip to the parent, the grid.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAutoFillBackground(false);
}

// Scrolling columns are visited before frozen ones within each row, so frozen cells are painted
// last. No footer rows means no visits, and the early return also keeps the division below from
// dividing by zero.
void TGridFooter::forEachCell(const std::function<void(int col, const QRect &cell, int row, int clipLeft)> &visit) const
{
    const int rows = m_grid->m_footerRows;
    if (rows <= 0)
        return;
    const int rowH = height() / rows;
    const QVector<int> frozen = m_grid->frozenColumns();
    const int frozenW = m_grid->frozenWidth();
    QHeaderView *mainHeader = m_grid->horizontalHeader();
    // Without a frozen view, the main header gives the positions for all columns.
    QHeaderView *frozenHeader = m_grid->m_frozen ? m_grid->m_frozen->horizontalHeader() : mainHeader;
    auto cell = [&](int col, int x, int w, int r, int clipLeft) {
        const QRect rect(x, r * rowH, w, rowH);
        // Cells wholly under the frozen columns or beyond the right edge are left out. With a
        // frozen width of 120, a column at x 40 and 100 wide ends at 139, so it is visited and its
        // visitor must clip it to start at 120.
        if (rect.right() >= clipLeft && rect.left() <= width())
            visit(col, rect, r, clipLeft);
    };
    for (int r = 0; r < rows; ++r) {
        for (int col : m_grid->VisibleColumns()) {
            // Frozen columns come from the second loop, with positions from their own header;
            // visiting them here as well would draw them twice.
            if (frozen.contains(col))
                continue;
            const int logical = m_grid->ModelColumn(col);
            if (logical < 0)
                continue;
            cell(col, mainHeader->sectionViewportPosition(logical), mainHeader->sectionSize(logical), r, frozenW);
        }
        for (int col : frozen) {
            const int logical = m_grid->ModelColumn(col);
            cell(col, frozenHeader->sectionViewportPosition(logical), frozenHeader->sectionSize(logical), r, 0);
        }
    }
}

void TGridFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor bg = m_grid->m_footerColor.isValid() ? m_grid->m_footerColor : palette().color(QPalette::Window);
    p.fillRect(rect(), bg);
    const QColor line = palette().color(QPalette::Mid);
    forEachCell([&](int col, const QRect &cell, int r, int clipLeft) {
        p.save();
        // The clip stops a half-scrolled cell from painting over the frozen part; save and restore
        // keep it from reaching the next cell.
        p.setClipRect(QRect(clipLeft, 0, width() - clipLeft, height()));
        p.setPen(line);
        p.drawLine(cell.topRight(), cell.bottomRight());
        p.drawLine(cell.bottomLeft(), cell.bottomRight());
        const TColumnEh &c = m_grid->Column(col);
        const TColumnFooter f = c.Footer(r);
        // The footer's own alignment comes first, then the column's.
        Qt::Alignment a = f.Alignment & Qt::AlignHorizontal_Mask;
        if (!a)
            a = effectiveAlignment(c, m_grid->ColumnKind(col)) & Qt::AlignHorizontal_Mask;
        // A static label without its own alignment goes left even under a right-aligned number
        // column.
        if (f.ValueType == TFooterValueType::fvtStaticText && !(f.Alignment & Qt::AlignHorizontal_Mask))
            a = Qt::AlignLeft;
        // A sum that leaves rows out is drawn as a marked cell is.
        p.setPen(m_grid->FooterMark(col, r).isEmpty() ? palette().color(QPalette::WindowText) : QColor(Qt::red));
        p.drawText(cell.adjusted(3, 0, -3, 0), a | Qt::AlignVCenter, m_grid->FooterText(col, r));
        p.restore();
    });
    p.setPen(line);
    // Drawn after the cells and outside their clips, so the top line runs unbroken across the
    // strip.
    p.drawLine(0, 0, width(), 0);
}

bool TGridFooter::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QString why;
        forEachCell([&](int col, const QRect &cell, int r, int clipLeft) {
            // The clipLeft test matters where a scrolled column lies beneath a frozen one: the
            // rectangle contains the point, but the user sees the frozen cell.
            if (why.isEmpty() && cell.contains(help->pos()) && help->pos().x() >= clipLeft)
                why = m_grid->FooterMark(col, r);
        });
        if (!why.isEmpty())
            QToolTip::showText(help->globalPos(), why, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
