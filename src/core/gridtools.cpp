/*
 * Supplies what a data grid offers its user: a wait box, column fitting and sorting, a settings
 * dialog, a find dialog, a condition filter and the pop-up menu that starts most of them. The
 * settings and filter dialogs edit a working copy and hand it over when confirmed; filter
 * conditions are kept as text rows in a process-wide table, under a key made from the dataset.
 * Columns are numbered in two ways, by grid and by model, and rows as shown or as in the dataset,
 * so a number must be converted before it crosses over.
 */
#include "core/gridtools.h"

#include "core/loginstate.h"
#include "core/pickdispatch.h"
#include "core/rights.h"
#include "platform/dataset/dataset.h"
#include "platform/grid/gridexport.h"
#include "platform/grid/gridformat.h"
#include "platform/grid/gridprint.h"
#include "platform/grid/gridproxy.h"
#include "platform/grid/typedinput.h"
#include "platform/report/printtext.h"
#include "platform/shell/shell.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

// The grid property that carries the user's export right ("exportRefused": true
// refuses copy and every export); the grid pop-up sets it from the window's rights.
static constexpr const char *GridExportRefusedProperty = "exportRefused";

namespace {

// Suspends a grid's painting while it is searched or fitted; resumes on leaving.
class TGridUpdateLock {
public:
    // The earlier state is remembered rather than assumed to be on. When locks nest, the inner one
    // finds painting off and puts back off, so the grid stays still until the outer lock ends.
    explicit TGridUpdateLock(QWidget *w) : m_w(w), m_was(w && w->updatesEnabled())
    {
        if (m_w)
            m_w->setUpdatesEnabled(false);
    }
    ~TGridUpdateLock()
    {
        if (m_w)
            m_w->setUpdatesEnabled(m_was);
    }

private:
    QWidget *m_w;
    bool m_was;
};

// Brings the dataset's cursor to the grid's current row, translated from the shown order to the
// dataset's own. Nothing happens when the grid has no current row, when the cursor is already
// there, or when the model is not a TDataSet and so has no cursor.
void followGridRow(QAbstractItemModel *dataSet, TDBGridEh *grid)
{
    if (auto *ds = qobject_cast<TDataSet *>(dataSet)) {
        const int src = grid->CurrentSourceRow();
        if (src >= 0 && ds->RecNo() != src)
            ds->SetRecNo(src);
    }
}

} // namespace

// ============================================================== wait box

namespace {

// The pointer turns null by itself if the box is destroyed, and ShowWaitMessage then builds a new
// one.
QPointer<TFrmWait> &waitBox()
{
    static QPointer<TFrmWait> box;
    return box;
}

// The search clip: a magnifier circling over a screen, eight frames.
class TWaitAnimation : public QWidget {
public:
    explicit TWaitAnimation(QWidget *parent) : QWidget(parent) { setFixedSize(40, 36); }
    int Frame = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        p.setBrush(QColor(0xD8, 0xE8, 0xF8));
        p.drawRect(QRectF(6, 6, 26, 18));
        p.drawLine(QPointF(14, 28), QPointF(24, 28));
        static const QPointF orbit[8] = {{19, 10}, {25, 12}, {27, 17}, {25, 22},
                                         {19, 24}, {13, 22}, {11, 17}, {13, 12}};
        // Frame is open to outside code, so the remainder keeps the index within the eight points
        // of the orbit.
        const QPointF c = orbit[Frame % 8];
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x10, 0x10, 0x80), 2));
        p.drawEllipse(c, 5, 5);
        p.drawLine(c + QPointF(3.5, 3.5), c + QPointF(8, 8));
    }
};

} // namespace

TFrmWait::TFrmWait(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName(QStringLiteral("FrmWait"));
    setProperty(Shell::WaitWindowProperty, true);
    // Without this the hidden or closing box could count as a last window and take part in Qt's
    // decision to quit the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(406, 48);
    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::Panel);
    bevel->setFrameShadow(QFrame::Raised);
    bevel->setGeometry(0, 0, 406, 48);
    auto *anim = new TWaitAnimation(this);
    anim->move(6, 6);
    Animate1 = anim;
    Label1 = new QLabel(this);
    Label1->setWordWrap(true);
    Label1->setGeometry(52, 4, 346, 40);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_timer = new QTimer(this);
    m_timer->setInterval(120);
    // Eight frames of 120 ms make one turn in 960 ms. The timer fires from the event loop, so the
    // picture stands still while the caller's work lets no events through.
    connect(m_timer, &QTimer::timeout, this, [this, anim] {
        m_frame = (m_frame + 1) % 8;
        anim->Frame = m_frame;
        anim->update();
    });
}

QString TFrmWait::Text() const
{
    return Label1->text();
}

void TFrmWait::SetText(const QString &text)
{
    Label1->setText(text);
}

bool TFrmWait::Animating() const
{
    return m_timer->isActive();
}

void TFrmWait::StartAnimation()
{
    m_timer->start();
}

void TFrmWait::StopAnimation()
{
    m_timer->stop();
}

void TFrmWait::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
}

// A text shows the box or changes the text of the one already shown; an empty text stops and hides
// it. Calls are not counted, so one empty text hides the box however many texts came before. The
// box is kept for the next message instead of being deleted.
void ShowWaitMessage(const QString &Text)
{
    QPointer<TFrmWait> &box = waitBox();
    if (!box)
        box = new TFrmWait;
    box->SetText(Text);
    if (!Text.isEmpty()) {
        if (box->isHidden()) {
            // Half the box's size is taken off the screen's centre: on a 1920 by 1080 screen at
            // the origin the centre is (959, 539) and the box of 406 by 48 lands at (756, 515). A
            // box already shown is not moved.
            if (const QScreen *screen = QGuiApplication::primaryScreen())
                box->move(screen->geometry().center() - QPoint(box->width() / 2, box->height() / 2));
            box->show();
        }
        if (!box->Animating())
            box->StartAnimation();
        // The caller's work holds the event loop: paint the box now.
        box->repaint();
    } else {
        box->StopAnimation();
        box->hide();
    }
}

// Null until the first call of ShowWaitMessage, so a caller has to test the result.
TFrmWait *WaitBox()
{
    return waitBox();
}

// ============================================================== column fit and sorting

void AutoFitGridColumns(TDBGridEh *Grid)
{
    if (!Grid)
        return;
    TGridUpdateLock lock(Grid);
    Grid->AutoFitColumns();
}

// An unsorted column is treated as smDown and so starts ascending. After that the marker decides:
// smUp gives descending, smDown ascending.
void SortAdoGridByColumn(TDBGridEh *Grid, int Column)
{
    if (!Grid || Column < 0 || Column >= Grid->ColumnCount())
        return;
    // A column without a field name, or one the model does not carry, has no values to sort by.
    if (Grid->Column(Column).FieldName.isEmpty() || Grid->ModelColumn(Column) < 0)
        return;
    TSortMarker marker = Grid->SortMarker(Column);
    if (marker == TSortMarker::smNone)
        marker = TSortMarker::smDown;
    Grid->SortByColumn(Column, marker == TSortMarker::smUp ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Starts the other way round from SortAdoGridByColumn: an unsorted column and one marked smUp both
// go descending, and smDown goes ascending. IndexName plays no part in the choice.
void SortClientGridByColumn(const QString &IndexName, TDBGridEh *Grid, int Column)
{
    Q_UNUSED(IndexName)
    if (!Grid || !Grid->DataSet() || Column < 0 || Column >= Grid->ColumnCount())
        return;
    // A closed dataset is left alone. A model that is not a TDataSet has no open state to ask for
    // and goes straight on.
    if (auto *ds = qobject_cast<TDataSet *>(Grid->DataSet()); ds && !ds->Active())
        return;
    if (Grid->ModelColumn(Column) < 0)
        return;
    const TSortMarker marker = Grid->SortMarker(Column);
    Grid->SortByColumn(Column, marker == TSortMarker::smDown ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// ============================================================== grid settings

TGridSettingsRights TGridSettingsRights::Current()
{
    TGridSettingsRights r;
    const TLoginState &s = LoginState();
    r.JJ = s.RightJJ;
    r.JE = s.RightJE;
    r.EXE = s.RightEXE;
    GetColSelectContext(r.ColSelectRight, r.ColSelectMode);
    // GetExtraRights fills four values and the settings need the first; the other three are
    // received and dropped.
    QString b, c, d;
    GetExtraRights(QString(), r.GoodsEntryWithoutAudit, b, c, d);
    return r;
}

QStringList TColSelectState::PriceFields(bool lite)
{
    // The document grids carry three price classes; a user who may not see
    // prices may not see any of them.
    if (lite)
        return {QStringLiteral("jj"), QStringLiteral("jj2"), QStringLiteral("jj3"), QStringLiteral("zk")};
    // Both spellings stand here because Load looks a field name up with contains, which tells
    // upper from lower case.
    return {QStringLiteral("jj"),      QStringLiteral("JJ"),      QStringLiteral("price"), QStringLiteral("Price"),
            QStringLiteral("inprice"), QStringLiteral("InPrice"), QStringLiteral("outprice"),
            QStringLiteral("OutPrice"), QStringLiteral("zk"),     QStringLiteral("ZK")};
}

QStringList TColSelectState::AmountFields(bool lite)
{
    if (lite)
        return {QStringLiteral("jejs"), QStringLiteral("jejs2"), QStringLiteral("jejs3"), QStringLiteral("je"),
                QStringLiteral("je2"), QStringLiteral("je3")};
    return {QStringLiteral("je"),   QStringLiteral("JE"),     QStringLiteral("aje"),        QStringLiteral("bje"),
            QStringLiteral("hje"),  QStringLiteral("qjjine"), QStringLiteral("bqshr_jine"), QStringLiteral("bqfch_jine"),
            QStringLiteral("qmjc_jine")};
}

// Fills the state from the grid as it is now, so it serves both the opening of the dialog and its
// reset. It is not a pure read: outside lite mode the rights may switch the grid's own
// multi-selection here, before the user confirms anything, and a cancelled dialog does not take
// that back.
void TColSelectState::Load(TDBGridEh *grid, const TGridSettingsRights &rights)
{
    Items.clear();
    if (!grid)
        return;
    Totals = grid->FooterRowCount() >= 1;
    FrozenCols = grid->FrozenCols();
    // One column fewer than the grid has, so at least one can still scroll: 12 columns allow 11
    // frozen ones. A grid without columns gives 0 rather than -1.
    FrozenMax = qMax(0, grid->ColumnCount() - 1);
    OddRowColor = grid->OddRowColor();
    FontSize = grid->font().pointSize();
    FontName = grid->font().family();
    MultiSelect = grid->MultiSelect();
    MultiSelectLocked = false;
    if (!m_lite) {
        // A list whose audit works on the selected rows keeps multi-selection on.
        const bool keepMulti = rights.ColSelectMode == QLatin1String("2") && rights.ColSelectRight == QLatin1String("Y")
                               && rights.GoodsEntryWithoutAudit == QLatin1String("N");
        if (keepMulti) {
            grid->SetMultiSelect(true);
            MultiSelect = true;
            MultiSelectLocked = true;
        } else if (rights.EXE == QLatin1String("N")) {
            // Without the export right, multi-selection is turned off and its box locked. The
            // audit case above is tested first and therefore wins when both apply.
            grid->SetMultiSelect(false);
            MultiSelect = false;
            MultiSelectLocked = true;
        }
    }
    const QStringList prices = PriceFields(m_lite);
    const QStringList amounts = AmountFields(m_lite);
    // Items are stored in the order the columns stand in the grid, hidden ones included. An item's
    // place in the list is the column's position, while Column keeps the grid's number for it;
    // Apply relies on that difference.
    for (int g : grid->ColumnOrder()) {
        const TColumnEh &c = grid->Column(g);
        TColSelectItem it;
        it.Column = g;
        it.FieldName = c.FieldName;
        it.Title = c.Caption();
        it.Visible = grid->ColumnShown(g);
        it.ReadOnly = c.ReadOnly;
        it.TitleButton = c.TitleButton;
        it.Footer = c.Footer(0);
        // A column the rights withhold is neither shown nor offered here.
        it.Locked = grid->ColumnWithheld(g) || (rights.JJ == QLatin1String("N") && prices.contains(c.FieldName))
                    || (rights.JE == QLatin1String("N") && amounts.contains(c.FieldName));
        Items << it;
    }
}

// The result tells the dialog whether the tick was taken. On false, for a locked line or a line
// out of range, the caller has to put the old tick back itself.
bool TColSelectState::SetChecked(int line, bool visible)
{
    if (line < 0 || line >= Items.size() || Items[line].Locked)
        return false;
    Items[line].Visible = visible;
    return true;
}

void TColSelectState::MoveLine(int from, int to)
{
    if (from < 0 || from >= Items.size() || to < 0 || to >= Items.size())
        return;
    Items.move(from, to);
}

// Writes the state to the grid. In lite mode the font, multi-selection, read-only and title-button
// marks and the footers are left untouched, because that dialog offers no way to change them.
void TColSelectState::Apply(TDBGridEh *grid) const
{
    if (!grid)
        return;
    grid->SetFooterRowCount(Totals ? 1 : 0);
    // Bounded again here because the state can be changed without the dialog's spin box: a
    // FrozenCols of 20 with a FrozenMax of 11 is applied as 11.
    grid->SetFrozenCols(qBound(0, FrozenCols, FrozenMax));
    grid->SetOddRowColor(OddRowColor);
    if (!m_lite) {
        QFont f = grid->font();
        if (FontSize > 0)
            f.setPointSize(FontSize);
        if (!FontName.isEmpty())   // Chinese still in the Simplified Chinese face
            f.setFamilies(QStringList{FontName} + Report::PrintFontFamilies());
        grid->SetGridFont(f);
        grid->SetMultiSelect(MultiSelect);
    }
    for (int i = 0; i < Items.size(); ++i) {
        const TColSelectItem &it = Items[i];
        // Positions are settled from left to right, so a later move does not disturb those already
        // placed. Items holding columns 2, 0, 1 put column 2 at position 0, then 0 at 1, then 1 at
        // 2. The column keeps its number through the move, and the calls below go on using it.
        grid->MoveColumn(it.Column, i);
        // A locked line keeps the user's own choice as it was.
        if (!it.Locked)
            grid->SetColumnVisible(it.Column, it.Visible);
        if (grid->Column(it.Column).Caption() != it.Title)
            grid->SetColumnTitle(it.Column, it.Title);
        if (!m_lite) {
            // A copy is changed and handed back through UpdateColumn, and just when one of the two
            // marks differs, so untouched columns cause no update.
            TColumnEh c = grid->Column(it.Column);
            if (c.ReadOnly != it.ReadOnly || c.TitleButton != it.TitleButton) {
                c.ReadOnly = it.ReadOnly;
                c.TitleButton = it.TitleButton;
                grid->UpdateColumn(it.Column, c);
            }
            grid->SetColumnFooter(it.Column, it.Footer, 0);
        }
    }
}

TFrmColSelect::TFrmColSelect(TDBGridEh *grid, const TGridSettingsRights &rights, QWidget *parent, bool lite)
    : QDialog(parent), m_grid(grid), m_rights(rights), m_state(lite)
{
    setObjectName(lite ? QStringLiteral("FrmColSelect1") : QStringLiteral("FrmColSelect"));
    setWindowTitle(QStringLiteral("表格设置"));
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("字段列表："), this));
    ListBox1 = new QListWidget(this);
    ListBox1->setDragDropMode(QAbstractItemView::InternalMove);
    ListBox1->setMinimumSize(220, 260);
    left->addWidget(ListBox1);
    layout->addLayout(left, 1);

    auto *right = new QGridLayout;
    int row = 0;
    ComboFont = new QComboBox(this);
    ComboFont->setEditable(true);
    ComboFont->addItems({QStringLiteral("Arial"), QStringLiteral("Tahoma"), QStringLiteral("Arial Unicode MS"),
                         QStringLiteral("Fixedsys"), QStringLiteral("System"), QStringLiteral("宋体"),
                         QStringLiteral("新宋体"), QStringLiteral("华文新魏"), QStringLiteral("楷体_GB2312")});
    ButtonColor = new QPushButton(this);
    SpinFontSize = new QSpinBox(this);
    SpinFontSize->setRange(8, 12);
    SpinFrozen = new QSpinBox(this);
    CheckTotals = new QCheckBox(QStringLiteral("显示合计栏"), this);
    CheckMulti = new QCheckBox(QStringLiteral("允许选择多列或多行"), this);
    if (!lite) {
        right->addWidget(new QLabel(QStringLiteral("字体"), this), row, 0);
        right->addWidget(ComboFont, row++, 1);
    }
    right->addWidget(new QLabel(QStringLiteral("颜色"), this), row, 0);
    right->addWidget(ButtonColor, row++, 1);
    if (!lite) {
        right->addWidget(new QLabel(QStringLiteral("字体大小"), this), row, 0);
        right->addWidget(SpinFontSize, row++, 1);
    }
    right->addWidget(new QLabel(QStringLiteral("固定列"), this), row, 0);
    right->addWidget(SpinFrozen, row++, 1);
    right->addWidget(CheckTotals, row++, 0, 1, 2);
    if (!lite)
        right->addWidget(CheckMulti, row++, 0, 1, 2);
    // In lite mode these three controls stand in no layout, yet they exist as children of the
    // dialog so that showState can fill them without tests. Left visible they would lie over the
    // other controls in the corner.
    ComboFont->setVisible(!lite);
    SpinFontSize->setVisible(!lite);
    CheckMulti->setVisible(!lite);
    right->setRowStretch(row++, 1);
    BitBtnReset = new QPushButton(QStringLiteral("重  置 &R"), this);
    BitBtnOk = new QPushButton(QStringLiteral("确  定 &O"), this);
    BitBtnCancel = new QPushButton(QStringLiteral("取  消 &C"), this);
    right->addWidget(BitBtnReset, row++, 0, 1, 2);
    right->addWidget(BitBtnOk, row++, 0, 1, 2);
    right->addWidget(BitBtnCancel, row++, 0, 1, 2);
    layout->addLayout(right);

    connect(ButtonColor, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(m_state.OddRowColor.isValid() ? m_state.OddRowColor : QColor(Qt::white),
                                                this, QStringLiteral("颜色"));
        // A cancelled colour dialog returns an invalid colour, and the present one stays.
        if (c.isValid()) {
            m_state.OddRowColor = c;
            setColorButton(c);
        }
    });
    connect(ListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // showState sets ticks and data while it fills the list, and each of those raises
        // itemChanged. Without this test the handler would take the filling for clicks of the
        // user.
        if (m_filling)
            return;
        const int line = ListBox1->row(item);
        const bool on = item->checkState() == Qt::Checked;
        if (!m_state.SetChecked(line, on)) {
            // a locked line keeps the visibility its window gave it
            const QSignalBlocker block(ListBox1);
            item->setCheckState(m_state.Items.value(line).Visible ? Qt::Checked : Qt::Unchecked);
        }
    });
    // Each item carries, under UserRole, its index in Items from before the drag. With A, B, C and
    // C dragged to the top, the roles read 2, 0, 1, so Items is rebuilt as C, A, B and the roles
    // are numbered 0, 1, 2 again for the next drag. Items has to be replaced before the
    // renumbering, because setData raises itemChanged and its handler looks the line up by its new
    // row.
    connect(ListBox1->model(), &QAbstractItemModel::rowsMoved, this, [this] {
        // the list was reordered by dragging: follow it
        QVector<TColSelectItem> items;
        for (int i = 0; i < ListBox1->count(); ++i)
            items << m_state.Items.value(ListBox1->item(i)->data(Qt::UserRole).toInt());
        m_state.Items = items;
        for (int i = 0; i < ListBox1->count(); ++i)
            ListBox1->item(i)->setData(Qt::UserRole, i);
    });
    connect(BitBtnReset, &QPushButton::clicked, this, &TFrmColSelect::ResetClick);
    connect(BitBtnOk, &QPushButton::clicked, this, &TFrmColSelect::OkClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last in the constructor: showState writes into the controls, so all of them must exist
    // by now.
    m_state.Load(m_grid, m_rights);
    showState();
}

void TFrmColSelect::setColorButton(const QColor &c)
{
    // The colour itself on the button, not its code.
    ButtonColor->setText(QStringLiteral("选择颜色"));
    ButtonColor->setStyleSheet(c.isValid() ? QStringLiteral("background-color: %1;").arg(c.name()) : QString());
}

// Carries the state into the controls; readControls goes the other way. m_filling marks the time
// in which changes to the list come from here and not from the user.
void TFrmColSelect::showState()
{
    m_filling = true;
    CheckTotals->setChecked(m_state.Totals);
    // The range goes before the value, for a spin box cuts a value to the range it has at that
    // moment. The range of an earlier filling could otherwise shorten the number of frozen
    // columns.
    SpinFrozen->setRange(0, m_state.FrozenMax);
    SpinFrozen->setValue(m_state.FrozenCols);
    setColorButton(m_state.OddRowColor);
    // The box takes 8 to 12 points, so a grid at 14 shows 12 here, and confirming applies 12.
    SpinFontSize->setValue(qBound(8, m_state.FontSize, 12));
    ComboFont->setCurrentText(m_state.FontName);
    CheckMulti->setChecked(m_state.MultiSelect);
    CheckMulti->setEnabled(!m_state.MultiSelectLocked);
    ListBox1->clear();
    for (int i = 0; i < m_state.Items.size(); ++i) {
        const TColSelectItem &it = m_state.Items[i];
        // The title as the grid's columns read (never the field's name); the
        // item keeps the title itself for Apply.
        auto *item = new QListWidgetItem(m_grid ? m_grid->ColumnReadTitle(it.Column) : it.Title, ListBox1);
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
        if (!it.Locked)
            f |= Qt::ItemIsUserCheckable;
        item->setFlags(f);
        item->setCheckState(it.Visible ? Qt::Checked : Qt::Unchecked);
        // The index ties the item to its entry in Items; the handler for dragged rows reads it
        // back.
        item->setData(Qt::UserRole, i);
        if (it.Locked)
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    m_filling = false;
}

// Column order, ticks and colour already reach the state as the user changes them, so just the
// remaining controls are read here. It must run before Apply, or their values would be lost.
void TFrmColSelect::readControls()
{
    m_state.Totals = CheckTotals->isChecked();
    m_state.FrozenCols = SpinFrozen->value();
    if (!m_state.Lite()) {
        m_state.FontSize = SpinFontSize->value();
        m_state.FontName = ComboFont->currentText();
        // A locked multi-selection was decided by the rights in Load, and the box has no say in
        // it.
        if (!m_state.MultiSelectLocked)
            m_state.MultiSelect = CheckMulti->isChecked();
    }
}

// Goes back to the grid's present settings, not to factory ones: whatever was changed in the
// dialog since it opened is dropped.
void TFrmColSelect::ResetClick()
{
    m_state.Load(m_grid, m_rights);
    showState();
}

void TFrmColSelect::OkClick()
{
    readControls();
    m_state.Apply(m_grid);
    accept();
}

namespace {
// Both forms ask for the rights anew at each opening, so a change of rights shows the next time
// the settings are opened. A grid without a dataset gets no dialog.
void showSettings(TDBGridEh *grid, bool lite)
{
    if (!grid || !grid->DataSet())
        return;
    if (lite) {
        TFrmColSelect1 dlg(grid, TGridSettingsRights::Current(), grid->window());
        dlg.exec();
    } else {
        TFrmColSelect dlg(grid, TGridSettingsRights::Current(), grid->window());
        dlg.exec();
    }
}
} // namespace

void ShowGridSettings(TDBGridEh *Grid)
{
    showSettings(Grid, false);
}

void ShowGridSettingsLite(TDBGridEh *Grid)
{
    showSettings(Grid, true);
}

// ============================================================== find

TfrmFindPublic::TfrmFindPublic(QAbstractItemModel *dataSet, TDBGridEh *grid, QWidget *parent)
    : QDialog(parent), m_dataSet(dataSet), m_grid(grid)
{
    setObjectName(QStringLiteral("frmFindPublic"));
    setWindowTitle(QStringLiteral("数据查找..."));
    // As every find dialog: Esc gives up a box's entry first, a dialog closed keeps none.
    TypedInput::GiveUpOnHide(this);
    auto *layout = new QGridLayout(this);
    EditName = new QLineEdit(this);
    ComboField = new QComboBox(this);
    ComboDirection = new QComboBox(this);
    ComboDirection->addItems({QStringLiteral("全部数据"), QStringLiteral("当前行向下")});
    CheckWhole = new QCheckBox(QStringLiteral("全字匹配"), this);
    CheckCase = new QCheckBox(QStringLiteral("区分大小写"), this);
    layout->addWidget(new QLabel(QStringLiteral("查找内容："), this), 0, 0);
    layout->addWidget(EditName, 0, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("查找字段："), this), 1, 0);
    layout->addWidget(ComboField, 1, 1, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("搜索方向："), this), 2, 0);
    layout->addWidget(ComboDirection, 2, 1, 1, 2);
    layout->addWidget(CheckWhole, 3, 1);
    layout->addWidget(CheckCase, 3, 2);
    auto *buttons = new QHBoxLayout;
    BitBtnFind = new QPushButton(QStringLiteral("查  找 (&F)"), this);
    BitBtnNext = new QPushButton(QStringLiteral("下一个 (&N)"), this);
    BitBtnCancel = new QPushButton(QStringLiteral("取  消 (&Q)"), this);
    // Push buttons in a Qt dialog become the default when they get the focus, unless told not to.
    // With that off for the other two, Enter in the search text goes to the next match and does
    // not close the window.
    BitBtnFind->setAutoDefault(false);
    BitBtnCancel->setAutoDefault(false);
    BitBtnNext->setDefault(true);
    buttons->addWidget(BitBtnFind);
    buttons->addWidget(BitBtnNext);
    buttons->addWidget(BitBtnCancel);
    layout->addLayout(buttons, 4, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("温馨提示:按《回车键》查找下一个、下一个不必关闭本窗口"), this), 5, 0, 1, 3);
    connect(BitBtnFind, &QPushButton::clicked, this, &TfrmFindPublic::FindClick);
    connect(BitBtnNext, &QPushButton::clicked, this, &TfrmFindPublic::NextClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(EditName, &QLineEdit::textEdited, this, &TfrmFindPublic::textEdited);
}

// Prepares the dialog before it is run. The field is chosen in three steps: the column asked for
// if it is shown, else the one whose field is gg, else the first. An empty findText is replaced by
// the text remembered from an earlier search.
void TfrmFindPublic::Fill(const QString &findText, int fieldIndex)
{
    ComboDirection->setCurrentIndex(0);
    ComboField->clear();
    if (m_grid) {
        // The entry's data holds the grid's column number, since the place in the box counts shown
        // columns alone: with columns 0, 2 and 5 shown, the second entry stands for column 2.
        for (int g : m_grid->VisibleColumns())
            ComboField->addItem(m_grid->ColumnReadTitle(g), g);
    }
    int pick = fieldIndex >= 0 ? ComboField->findData(fieldIndex) : -1;
    if (pick < 0 && m_grid) {
        for (int i = 0; i < ComboField->count(); ++i)
            if (m_grid->Column(ComboField->itemData(i).toInt()).FieldName == QLatin1String("gg")) {
                pick = i;
                break;
            }
    }
    ComboField->setCurrentIndex(pick >= 0 ? pick : (ComboField->count() > 0 ? 0 : -1));
    QString text = findText;
    if (text.isEmpty())
        ReadServerConfig(text, QStringLiteral("FindPublic"), QStringLiteral("EditName"));
    EditName->setText(text);
}

int TfrmFindPublic::ChosenColumn() const
{
    return ComboField->currentIndex() >= 0 ? ComboField->currentData().toInt() : -1;
}

// Looks for the text in the chosen column and, on a match, moves the grid and then the dataset's
// cursor to it. Returns false without a message when there is no grid, text or column, and with a
// message when nothing matches.
bool TfrmFindPublic::search(bool fromStart, bool closeOnMatch)
{
    if (!m_grid || EditName->text().isEmpty() || ChosenColumn() < 0)
        return false;
    int row = -1;
    {
        // The inner block ends the lock before the message below appears, so the grid is painted
        // again while the user reads it.
        TGridUpdateLock lock(m_grid);
        TFindOptions o;
        o.Text = EditName->text();
        o.Column = ChosenColumn();
        o.Match = CheckWhole->isChecked() ? TFindMatch::Whole : TFindMatch::Partial;
        o.CaseSensitive = CheckCase->isChecked();
        // Going on means starting one row below the current one: from row 4 the search begins at
        // 5, otherwise the match just shown would be found again.
        o.StartRow = fromStart ? 0 : m_grid->CurrentRow() + 1;
        row = m_grid->FindRow(o);
        if (row >= 0) {
            m_grid->SetCurrentRow(row);
            followGridRow(m_dataSet, m_grid);
        }
    }
    if (row < 0) {
        Shell::Message(this, QStringLiteral("数据没找到，请删除《查找内容：》，后重新输入条件！"), QStringLiteral("提示"),
                       QMessageBox::Information);
        return false;
    }
    // A later miss does not clear the mark, so the caller learns whether any search in this dialog
    // succeeded, however the dialog was closed.
    m_found = true;
    if (closeOnMatch)
        accept();
    return true;
}

void TfrmFindPublic::FindClick()
{
    // Entry 0 of the direction box searches all the data and entry 1 from the row after the
    // current one. A match closes the dialog, unlike NextClick, which ignores the direction and
    // stays open.
    search(ComboDirection->currentIndex() == 0, true);
}

void TfrmFindPublic::NextClick()
{
    search(false, false);
}

// Emptying the box by hand takes grid and dataset back to the first row. The signal textEdited
// comes from the user's typing and not from setText, so Fill does not move the grid.
void TfrmFindPublic::textEdited(const QString &text)
{
    if (text.isEmpty() && m_grid && m_grid->RowCount() > 0) {
        m_grid->SetCurrentRow(0);
        followGridRow(m_dataSet, m_grid);
    }
}

// Confirming, cancelling and Esc all pass through done, so the text is remembered whichever way
// the dialog is closed. A failed write must not stop the closing.
void TfrmFindPublic::done(int r)
{
    try {
        WriteServerConfig(EditName->text(), QStringLiteral("FindPublic"), QStringLiteral("EditName"));
    } catch (const std::exception &) {
        // the text is only remembered when the file can be written
    }
    QDialog::done(r);
}

bool FindInGrid(QAbstractItemModel *DataSet, QString &FindText, int &FieldIndex, TDBGridEh *Grid)
{
    if (!Grid)
        return false;
    TfrmFindPublic dlg(DataSet, Grid, Grid->window());
    dlg.Fill(FindText, FieldIndex);
    dlg.exec();
    // Text and column go back to the caller even after a cancel, so passing the same variables
    // next time continues where the user left off.
    FindText = dlg.EditName->text();
    FieldIndex = dlg.ChosenColumn();
    return dlg.Found();
}

bool FindInGrid(QAbstractItemModel *DataSet, TDBGridEh *Grid)
{
    QString text;
    int field = -1;
    return FindInGrid(DataSet, text, field, Grid);
}

// Ties the grid's current row and the dataset's cursor together in both directions. The
// comparisons end the circle: the grid going to row 3 sets RecNo to 3, the dataset reports 3, and
// the grid, already there, does nothing. Each connection names the receiving object as context, so
// it ends when either side is destroyed.
void BindGridCursor(TDBGridEh *Grid, TDataSet *DataSet)
{
    if (!Grid || !DataSet)
        return;
    QObject::connect(Grid, &TDBGridEh::CurrentRowChanged, DataSet, [DataSet](int sourceRow) {
        if (sourceRow >= 0 && sourceRow < DataSet->RecordCount() && DataSet->RecNo() != sourceRow)
            DataSet->SetRecNo(sourceRow);
    });
    QObject::connect(DataSet, &TDataSet::CursorMoved, Grid, [Grid](int row) {
        if (row >= 0 && Grid->CurrentSourceRow() != row)
            Grid->SetCurrentSourceRow(row);
    });
    // A new result: the first row as shown becomes the dataset's current row.
    QObject::connect(DataSet, &QAbstractItemModel::modelReset, Grid, [Grid] {
        if (Grid->RowCount() > 0)
            Grid->SetCurrentRow(0);
    });
}

// ============================================================== custom filter

namespace {
// Held in memory for the life of the process, so conditions outlast the window that made them but
// not a restart.
QHash<QString, QStringList> &savedConditions()
{
    static QHash<QString, QStringList> store;
    return store;
}
} // namespace

// Builds the name under which a dataset's conditions are kept: a dataset Query1 owned by FrmA
// gives FrmA.Query1, and one without an owner gives .Query1. An owner without a name lends its
// class name, so such windows of one class share conditions when their datasets' names match.
QString CustomFilterKey(const QAbstractItemModel *DataSet)
{
    if (!DataSet)
        return QString();
    const QObject *owner = DataSet->parent();
    QString ownerName;
    if (owner)
        ownerName = owner->objectName().isEmpty() ? QString::fromLatin1(owner->metaObject()->className())
                                                  : owner->objectName();
    // An unnamed dataset keeps conditions of its own rather than sharing those of every unnamed one.
    const QString name = DataSet->objectName().isEmpty()
                             ? QStringLiteral("0x%1").arg(quintptr(DataSet), 0, 16)
                             : DataSet->objectName();
    return ownerName + u'.' + name;
}

QStringList CustomFilterRows(const QString &Key)
{
    return savedConditions().value(Key);
}

// An empty list removes the entry instead of storing it. Reading an absent key gives an empty list
// too, so callers see no difference.
void SetCustomFilterRows(const QString &Key, const QStringList &Rows)
{
    if (Rows.isEmpty())
        savedConditions().remove(Key);
    else
        savedConditions().insert(Key, Rows);
}

void ClearCustomFilterRows()
{
    savedConditions().clear();
}

// The first condition has nothing before it to be joined to, so its link word is left out, though
// its Or mark stays in the stored row.
QString CustomFilterRowDisplay(const TFilterCondition &condition, bool first)
{
    QString s;
    if (!first)
        s = condition.Or ? QStringLiteral("或者") : QStringLiteral("并且");
    return s + u' ' + condition.FieldName + u' ' + FilterOperatorName(condition.Operator) + u' ' + condition.Value
           + QStringLiteral(" ;");
}

TKingFilterDialog::TKingFilterDialog(QAbstractItemModel *dataSet, TDBGridEh *grid)
    : m_dataSet(dataSet), m_grid(grid), m_key(CustomFilterKey(dataSet))
{
}

// A missing dataset is reported to the user, a missing grid just returns false. Execute depends on
// this test before it asks the grid for its window.
bool TKingFilterDialog::Open()
{
    if (!m_dataSet) {
        Shell::Message(m_grid ? m_grid->window() : nullptr, QStringLiteral("未设置数据集!"), ProductTitle,
                       QMessageBox::Critical);
        return false;
    }
    if (!m_grid)
        return false;
    // The grid filters this dataset's rows by its saved conditions.
    m_grid->SetCustomFilter(FilterRowsFromText(CustomFilterRows(m_key)));
    return true;
}

// Saves the rows first, an empty list included, which forgets the old conditions. With rows, the
// conditions are exchanged while the filtering is off and it is then turned on. With none, the
// filtering is left as it is, and choosing a column in the dialog has already switched it off.
bool TKingFilterDialog::Confirm(const QStringList &rows)
{
    SetCustomFilterRows(m_key, rows);
    if (!rows.isEmpty() && m_grid) {
        m_grid->SetCustomFilterActive(false);
        m_grid->SetCustomFilter(FilterRowsFromText(rows));
        m_grid->SetCustomFilterActive(true);
    }
    return true;
}

bool TKingFilterDialog::Execute()
{
    if (!Open())
        return false;
    TKingFilter w(this, m_grid->window());
    // The dialog is accepted from FilterClick alone; leaving by the exit button or Esc gives
    // false.
    return w.exec() == QDialog::Accepted;
}

TKingFilter::TKingFilter(TKingFilterDialog *owner, QWidget *parent) : QDialog(parent), m_owner(owner)
{
    setObjectName(QStringLiteral("KingFilter"));
    setWindowTitle(QStringLiteral("智能筛选"));
    auto *layout = new QVBoxLayout(this);
    auto *groupList = new QGroupBox(QStringLiteral("筛选条件(&T)"), this);
    auto *gl = new QVBoxLayout(groupList);
    ListConditions = new QListWidget(groupList);
    gl->addWidget(ListConditions);
    layout->addWidget(groupList, 1);

    auto *groupEdit = new QGroupBox(this);
    auto *ge = new QGridLayout(groupEdit);
    ComboField = new QComboBox(groupEdit);
    ComboOperator = new QComboBox(groupEdit);
    ComboValue = new QComboBox(groupEdit);
    ComboValue->setEditable(true);
    ComboValue->setInsertPolicy(QComboBox::NoInsert);
    ComboLink = new QComboBox(groupEdit);
    ComboLink->addItems({QStringLiteral("并且"), QStringLiteral("或者")});
    auto *l1 = new QLabel(QStringLiteral("查询字段(&I):"), groupEdit);
    auto *l2 = new QLabel(QStringLiteral("条件(&C):"), groupEdit);
    auto *l3 = new QLabel(QStringLiteral("值(&V):"), groupEdit);
    l1->setBuddy(ComboField);
    l2->setBuddy(ComboOperator);
    l3->setBuddy(ComboValue);
    ge->addWidget(l1, 0, 0);
    ge->addWidget(ComboField, 0, 1);
    ge->addWidget(l2, 1, 0);
    ge->addWidget(ComboOperator, 1, 1);
    ge->addWidget(l3, 2, 0);
    ge->addWidget(ComboValue, 2, 1);
    ge->addWidget(ComboLink, 3, 1);
    layout->addWidget(groupEdit);

    auto *groupOps = new QGroupBox(QStringLiteral("操作"), this);
    auto *go = new QHBoxLayout(groupOps);
    auto *bAdd = new QPushButton(QStringLiteral("添加条件"), groupOps);
    auto *bDel = new QPushButton(QStringLiteral("删除条件"), groupOps);
    auto *bRep = new QPushButton(QStringLiteral("替换条件"), groupOps);
    auto *bClr = new QPushButton(QStringLiteral("清除条件"), groupOps);
    auto *bOk = new QPushButton(QStringLiteral("筛    选"), groupOps);
    auto *bExit = new QPushButton(QStringLiteral("退    出"), groupOps);
    for (QPushButton *b : {bAdd, bDel, bRep, bClr, bOk, bExit}) {
        // With no button taking over as default, Enter in the value box does not press one by
        // accident.
        b->setAutoDefault(false);
        go->addWidget(b);
    }
    layout->addWidget(groupOps);
    connect(bAdd, &QPushButton::clicked, this, &TKingFilter::AddClick);
    connect(bDel, &QPushButton::clicked, this, &TKingFilter::DeleteClick);
    connect(bRep, &QPushButton::clicked, this, &TKingFilter::ReplaceClick);
    connect(bClr, &QPushButton::clicked, this, &TKingFilter::ClearClick);
    connect(bOk, &QPushButton::clicked, this, &TKingFilter::FilterClick);
    connect(bExit, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListConditions, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { LoadRow(ListConditions->row(item)); });
    // The signal activated comes from the user's own choice. Code that sets the index, here below
    // and in LoadRow, raises nothing and therefore calls ChooseColumn itself.
    connect(ComboField, qOverload<int>(&QComboBox::activated), this, &TKingFilter::ChooseColumn);

    // All columns are offered, hidden ones too, so a condition can rest on a field the user does
    // not see. The entry's data holds the grid's column number.
    TDBGridEh *grid = m_owner->Grid();
    if (grid)
        for (int g : grid->ColumnOrder())
            ComboField->addItem(grid->ColumnReadTitle(g), g);
    // A working copy: adding and deleting change m_rows, and the saved conditions change when
    // FilterClick hands the copy to Confirm. Leaving the dialog drops it.
    m_rows = CustomFilterRows(m_owner->Key());
    showRows();
    if (ComboField->count() > 0) {
        ComboField->setCurrentIndex(0);
        ChooseColumn(0);
    }
}

// Rebuilds the list so that line i shows m_rows[i]. A row that cannot be parsed is shown as its
// raw text instead of being left out, since the other methods use the list's line number directly
// as an index into m_rows. Clearing also loses the selected line, which the callers set again.
void TKingFilter::showRows()
{
    ListConditions->clear();
    for (int i = 0; i < m_rows.size(); ++i) {
        TFilterCondition c;
        if (TFilterCondition::FromRowText(m_rows[i], c)) {
            // The condition under its column's title, as the column list names it.
            TDBGridEh *grid = m_owner->Grid();
            const int g = grid ? grid->ColumnByField(c.FieldName) : -1;
            // The title goes into a copy made for display; the row itself keeps the field name, by
            // which the column is found again.
            TFilterCondition shown = c;
            if (g >= 0)
                shown.FieldName = grid->ColumnReadTitle(g);
            ListConditions->addItem(CustomFilterRowDisplay(shown, i == 0));
        } else {
            ListConditions->addItem(m_rows[i]);
        }
    }
}

// Sets the operator and value boxes up for the chosen column. The operators follow from the kind
// of the column, and the values are the distinct texts it holds in the dataset, sorted. Text
// already in the value box survives the change of column.
void TKingFilter::ChooseColumn(int index)
{
    TDBGridEh *grid = m_owner->Grid();
    if (!grid || index < 0 || index >= ComboField->count())
        return;
    const int g = ComboField->itemData(index).toInt();
    const TColumnKind kind = grid->ColumnKind(g);
    ComboOperator->clear();
    for (int op : FilterOperatorsForKind(kind))
        ComboOperator->addItem(FilterOperatorName(op), op);
    ComboOperator->setEnabled(ComboOperator->count() > 0);
    ComboOperator->setCurrentIndex(ComboOperator->count() > 0 ? 0 : -1);

    // The values the column holds, gathered for at most half a second, with
    // the dataset's filtering off.
    grid->SetCustomFilterActive(false);
    QStringList values;
    QSet<QString> seen;
    if (kind == TColumnKind::Bool) {
        // A yes/no column offers both values from the start, whether or not the data holds them,
        // and the gathering below does not add them twice.
        values << QStringLiteral("True") << QStringLiteral("False");
        seen << values[0] << values[1];
    }
    QElapsedTimer timer;
    timer.start();
    const QAbstractItemModel *m = m_owner->DataSet();
    // The grid's column number is turned into the model's, under which the raw values are read. A
    // column without one gathers nothing and leaves the list as it is.
    const int mc = grid->ModelColumn(g);
    if (m && mc >= 0) {
        const int rows = m->rowCount();
        for (int r = 0; r < rows; ++r) {
            const QString v = GridFormat::PlainText(grid->Proxy()->RawValue(mc, r));
            if (!v.isEmpty() && !seen.contains(v)) {
                seen.insert(v);
                values << v;
            }
            // Tested after each row, so at least one row is read however slow it is. On a long
            // table the list may be incomplete, and the box is editable so that a value not listed
            // can be typed.
            if (timer.elapsed() > 500)
                break;
        }
    }
    std::sort(values.begin(), values.end(), [](const QString &a, const QString &b) { return CompareText(a, b) < 0; });
    // Clearing the box wipes its text too, and filling an empty one selects an entry. The text is
    // therefore saved first and put back after the selection is removed.
    const QString typed = ComboValue->currentText();
    ComboValue->clear();
    ComboValue->addItems(values);
    ComboValue->setCurrentIndex(-1);
    ComboValue->setEditText(typed);
}

// Reads the four editors into a condition. The column's field name is stored, not the title the
// user sees, and a missing operator counts as 0; AddClick turns that case away beforehand.
TFilterCondition TKingFilter::editorsCondition() const
{
    TFilterCondition c;
    c.Or = ComboLink->currentIndex() == 1;
    TDBGridEh *grid = m_owner->Grid();
    if (grid && ComboField->currentIndex() >= 0)
        c.FieldName = grid->Column(ComboField->currentData().toInt()).FieldName;
    c.Operator = ComboOperator->currentIndex() >= 0 ? ComboOperator->currentData().toInt() : 0;
    c.Value = ComboValue->currentText();
    return c;
}

// Needs a column and an operator; an empty value is allowed. The new condition goes to the end and
// is selected, in the same text form in which the rows are saved.
void TKingFilter::AddClick()
{
    if (ComboField->currentIndex() < 0 || ComboOperator->currentIndex() < 0)
        return;
    m_rows << editorsCondition().ToRowText();
    showRows();
    ListConditions->setCurrentRow(ListConditions->count() - 1);
}

void TKingFilter::DeleteClick()
{
    const int row = ListConditions->currentRow();
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows.removeAt(row);
    showRows();
    // The last line is selected after a deletion. When the list has become empty the number is -1,
    // which means no line.
    ListConditions->setCurrentRow(ListConditions->count() - 1);
}

// The changed condition goes to the end instead of keeping its place: replacing A in A, B, C gives
// B, C and the new one, and B, now first, is shown without its link word. With no line selected
// this acts as adding.
void TKingFilter::ReplaceClick()
{
    const int row = ListConditions->currentRow();
    if (row >= 0 && row < m_rows.size())
        m_rows.removeAt(row);
    AddClick();
}

void TKingFilter::ClearClick()
{
    m_rows.clear();
    showRows();
}

// Puts a listed condition back into the editors for changing, as a double click asks. A row that
// cannot be parsed leaves the editors as they are.
void TKingFilter::LoadRow(int row)
{
    TFilterCondition c;
    if (row < 0 || row >= m_rows.size() || !TFilterCondition::FromRowText(m_rows[row], c))
        return;
    ComboLink->setCurrentIndex(c.Or ? 1 : 0);
    TDBGridEh *grid = m_owner->Grid();
    const int g = grid ? grid->ColumnByField(c.FieldName) : -1;
    // An unknown field gives -1, which no entry carries, so the column box then stays as it is.
    const int index = ComboField->findData(g);
    if (index >= 0) {
        ComboField->setCurrentIndex(index);
        ChooseColumn(index);
    }
    // The operator can be looked up just now, because ChooseColumn has refilled the box with those
    // of the column. Setting it earlier would be undone by that refill.
    const int op = ComboOperator->findData(c.Operator);
    if (op >= 0)
        ComboOperator->setCurrentIndex(op);
    ComboValue->setEditText(c.Value);
}

// The question is asked when the list is empty, for a user who filled in the editors but did not
// add the condition. Answering no confirms an empty list, which clears the saved conditions.
void TKingFilter::FilterClick()
{
    if (m_rows.isEmpty()
        && Shell::Message(this, QStringLiteral("是否将定义的条件添加至列表？"), QStringLiteral("确认"),
                          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes)
        AddClick();
    m_owner->Confirm(m_rows);
    accept();
}

// The dialog object lives for this call alone; the conditions carry over to the next opening
// through the table keyed by dataset.
void ShowCustomFilter(QAbstractItemModel *DataSet, TDBGridEh *Grid)
{
    TKingFilterDialog dialog(DataSet, Grid);
    dialog.Execute();
}

// ============================================================== the grid pop-up

TGridPopupMenu::TGridPopupMenu(TDBGridEh *grid, QWidget *window)
    : QObject(grid), m_grid(grid), m_window(window), m_menu(new QMenu(grid))
{
    m_menu->setObjectName(QStringLiteral("PopupMenu1"));
    // Creates one entry and stores it in the member passed by reference, so the rights and state
    // code can reach it later.
    auto add = [this](QAction *&slot, const char *name, const QString &caption, const QKeySequence &key) {
        slot = m_menu->addAction(caption);
        slot->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            slot->setShortcut(key);
            // The action is added to the grid as well as to the menu, and this context lets its
            // key work while the grid or a child of it has the focus. Two grids in one window can
            // thus use the same keys without clashing.
            slot->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            m_grid->addAction(slot);
        }
    };
    add(NGridCopy, "NGridCopy", QStringLiteral("复制"), QKeySequence());
    add(NGridCut, "NGridCut", QStringLiteral("剪切"), QKeySequence(QStringLiteral("Ctrl+X")));
    add(NGridDel, "NGridDel", QStringLiteral("删除"), QKeySequence(QStringLiteral("Ctrl+D")));
    add(NGridSelectAll, "NGridSelectAll", QStringLiteral("选择所有..."), QKeySequence(QStringLiteral("Ctrl+A")));
    m_menu->addSeparator();
    add(NGridPrint, "NGridPrint", QStringLiteral("打印"), QKeySequence(QStringLiteral("Ctrl+P")));
    add(NGridOptimize, "NGridOptimize", QStringLiteral("最佳宽度"), QKeySequence(QStringLiteral("Ctrl+Y")));
    add(NGridColEditor, "NGridColEditor", QStringLiteral("网格编辑"), QKeySequence(QStringLiteral("Ctrl+W")));
    add(NGridFindPublic, "NGridFindPublic", QStringLiteral("数据查询"), QKeySequence(QStringLiteral("Ctrl+F")));
    // Ctrl+X stays the desktop's cut.
    add(NGridFilter, "NGridFilter", QStringLiteral("数据滤器"), QKeySequence(QStringLiteral("Ctrl+L")));
    add(NGridDataFilter, "NGridDataFilter", QStringLiteral("数据筛选"), QKeySequence(QStringLiteral("Ctrl+Z")));
    add(NGridSaveFile, "NGridSaveFile", QStringLiteral("所选数据另存为"), QKeySequence(QStringLiteral("Ctrl+S")));
    NGridDataFilter->setCheckable(true);

    connect(NGridCopy, &QAction::triggered, this, [this] { if (m_grid) m_grid->CopyToClipboard(); });
    connect(NGridCut, &QAction::triggered, this, [this] { if (m_grid) m_grid->CutToClipboard(); });
    connect(NGridDel, &QAction::triggered, this, [this] { if (m_grid) m_grid->DeleteSelection(); });
    connect(NGridSelectAll, &QAction::triggered, this, [this] { if (m_grid) m_grid->SelectAllRows(); });
    connect(NGridPrint, &QAction::triggered, this, [this] {
        // The print right is tested at the moment of printing too, so the action does not depend
        // on its entry having been greyed first.
        if (!m_grid || m_prp == QLatin1String("N"))
            return;
        TPrintDBGridEh *p = m_grid->GridPrinter();
        // Set before each preview, so a program left running past midnight prints the new day.
        p->SetSubstitute(QStringLiteral("%[Today]"), QDate::currentDate().toString(GridFormat::ShownDateFormat));
        p->Preview(m_window);
    });
    connect(NGridOptimize, &QAction::triggered, this, [this] {
        if (!m_grid)
            return;
        TWaitMessage wait(QStringLiteral("正在处理网格栏位宽度最优化..."));
        AutoFitGridColumns(m_grid);
    });
    connect(NGridColEditor, &QAction::triggered, this, [this] {
        // Read when the entry is chosen, not when the menu is built, so the form can still be
        // changed after construction.
        if (m_lite)
            ShowGridSettingsLite(m_grid);
        else
            ShowGridSettings(m_grid);
    });
    connect(NGridFindPublic, &QAction::triggered, this, [this] {
        if (m_grid)
            FindInGrid(m_grid->DataSet(), m_grid);
    });
    connect(NGridFilter, &QAction::triggered, this, [this] {
        if (m_grid)
            ShowCustomFilter(m_grid->DataSet(), m_grid);
    });
    // Listens to toggled and not to triggered: ticking the entry from code then shows the filter
    // row and sends DataFilterToggled just as a click does.
    connect(NGridDataFilter, &QAction::toggled, this, [this](bool on) {
        if (m_grid)
            m_grid->SetFilterRowVisible(on);
        emit DataFilterToggled(on);
    });
    connect(NGridSaveFile, &QAction::triggered, this, [this] {
        if (!m_grid || m_exe == QLatin1String("N"))
            return;
        // The window's title is used when no export name was set. With neither a name nor a
        // window, the name passed on is empty.
        const QString name = m_exportName.isEmpty() && m_window ? m_window->windowTitle() : m_exportName;
        ExportGridWithDialog(m_grid, m_window, name, true);
    });
    connect(m_menu, &QMenu::aboutToShow, this, &TGridPopupMenu::UpdateGridPopup);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // For a scroll area such as the grid, Qt gives the position relative to the viewport, so
        // it is mapped from there; mapping from the grid itself would shift the menu by the
        // headers' size.
        if (m_grid)
            m_menu->popup(m_grid->viewport()->mapToGlobal(pos));
    });
}

// A right is withheld by the exact text N. Any other value, an empty one included, counts as
// granted throughout this menu.
void TGridPopupMenu::SetRights(const QString &PRP, const QString &EXE)
{
    m_prp = PRP;
    m_exe = EXE;
    // The grid itself refuses copy and export too, so no key or other menu gets round the right.
    if (m_grid)
        m_grid->setProperty(GridExportRefusedProperty, EXE == QLatin1String("N"));
    UpdateGridPopup();
}

void TGridPopupMenu::SetPrintTitle(const QString &title)
{
    if (m_grid)
        m_grid->GridPrinter()->PageHeader.Center = title;
}

// Runs each time the menu is about to show and after SetRights. Rights are settled first, and what
// is left follows from the grid's state at that moment, such as whether there is something to
// copy.
void TGridPopupMenu::UpdateGridPopup()
{
    if (!m_grid)
        return;
    if (m_prp == QLatin1String("N"))
        Shell::EnableWithReason(NGridPrint, false, Shell::NoRightReason(QStringLiteral("打印")));
    if (m_exe == QLatin1String("N")) {
        for (QAction *a : {NGridCut, NGridCopy, NGridDel, NGridSelectAll, NGridSaveFile})
            Shell::EnableWithReason(a, false, Shell::NoRightReason(QStringLiteral("导出")));
        // Stops here because the calls below would enable the refused entries again from the
        // grid's state.
        return;
    }
    NGridCopy->setEnabled(m_grid->CanCopy());
    NGridCut->setEnabled(m_grid->CanCut());
    NGridDel->setEnabled(m_grid->CanDelete());
    NGridSelectAll->setEnabled(m_grid->CanSelectAll());
    // Saving works on the selected data, so it is open under the same condition as copying.
    NGridSaveFile->setEnabled(m_grid->CanCopy());
}
