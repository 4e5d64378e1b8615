/*
 * Builds the two stacked search bars and answers what the user has chosen in them; it runs no
 * query itself. A window fills the field boxes from its grid with FillFields, may then thin them
 * with RemoveFields, and reads field and operator back when a refresh button is clicked. Calling
 * FillFields again brings removed fields back, so RemoveFields has to follow it.
 */
#include "masterdata/mdsearchbars.h"

#include "platform/grid/dbgrideh.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

TSearchBars::TSearchBars(QWidget *parent) : QStackedWidget(parent)
{
    auto *quick = new QWidget(this);
    auto *qh = new QHBoxLayout(quick);
    qh->setContentsMargins(4, 0, 4, 0);
    qh->addWidget(new QLabel(u"选择条件"_s, quick));
    ComboBoxQuickField = new QComboBox(quick);
    qh->addWidget(ComboBoxQuickField);
    qh->addWidget(new QLabel(u"输入查询内容"_s, quick));
    EditQuick = new QLineEdit(quick);
    qh->addWidget(EditQuick, 1);
    BtnQuickRefresh = new QPushButton(u"刷新 &R"_s, quick);
    qh->addWidget(BtnQuickRefresh);
    addWidget(quick);

    auto *cond = new QWidget(this);
    auto *ch = new QHBoxLayout(cond);
    ch->setContentsMargins(4, 0, 4, 0);
    ch->addWidget(new QLabel(u"选择字段"_s, cond));
    ComboBoxField = new QComboBox(cond);
    ch->addWidget(ComboBoxField);
    ch->addWidget(new QLabel(u"选择条件"_s, cond));
    ComboBoxOp = new QComboBox(cond);
    ComboBoxOp->addItems(MatchOpCaptions());
    // The captions stand in the order of TMatchOp, so a row number is the operator's value;
    // ConditionOp relies on this when it casts the index back.
    ComboBoxOp->setCurrentIndex(int(TMatchOp::Contains));
    ch->addWidget(ComboBoxOp);
    ch->addWidget(new QLabel(u"查询内容"_s, cond));
    EditCondition = new QLineEdit(cond);
    ch->addWidget(EditCondition, 1);
    BtnConditionRefresh = new QPushButton(u"刷新 &R"_s, cond);
    ch->addWidget(BtnConditionRefresh);
    addWidget(cond);
    setMaximumHeight(quick->sizeHint().height());
    // The field boxes as wide as their longest caption («货品规格»), whenever their items change.
    for (QComboBox *box : {ComboBoxQuickField, ComboBoxField, ComboBoxOp})
        box->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    // In a dialog Enter must not press a default button: it only moves the focus.
    for (QPushButton *b : {BtnQuickRefresh, BtnConditionRefresh})
        b->setAutoDefault(false);
    // setFocus has two overloads; the empty qOverload picks the one without a focus reason.
    connect(EditQuick, &QLineEdit::returnPressed, BtnQuickRefresh, qOverload<>(&QWidget::setFocus));
    connect(EditCondition, &QLineEdit::returnPressed, BtnConditionRefresh, qOverload<>(&QWidget::setFocus));
}

// Each box is cleared first, so a second call does not double the items. Columns without a field
// name are left out, as there is nothing to search by.
void TSearchBars::FillFields(const TDBGridEh *grid)
{
    for (QComboBox *box : {ComboBoxQuickField, ComboBoxField}) {
        box->clear();
        for (int c = 0; c < grid->ColumnCount(); ++c) {
            const TColumnEh &col = grid->Column(c);
            if (!col.FieldName.isEmpty())
                box->addItem(col.Caption(), col.FieldName);
        }
        // Without a gg column findData gives -1, which leaves the box with no choice, and the
        // field getters then answer an empty string.
        box->setCurrentIndex(box->findData(u"gg"_s));
    }
}

void TSearchBars::RemoveFields(const QStringList &fields)
{
    // Runs from the last item down, because removing item i shifts those after it.
    for (QComboBox *box : {ComboBoxQuickField, ComboBoxField})
        for (int i = box->count() - 1; i >= 0; --i)
            if (fields.contains(box->itemData(i).toString(), Qt::CaseInsensitive))
                box->removeItem(i);
}

void TSearchBars::Toggle()
{
    setCurrentIndex(QuickInFront() ? 1 : 0);
}

QString TSearchBars::QuickField() const
{
    return ComboBoxQuickField->currentIndex() < 0 ? QString() : ComboBoxQuickField->currentData().toString();
}

QString TSearchBars::ConditionField() const
{
    return ComboBoxField->currentIndex() < 0 ? QString() : ComboBoxField->currentData().toString();
}

TMatchOp TSearchBars::ConditionOp() const
{
    // No selection (-1) is raised to 0, which is TMatchOp::Equal.
    return TMatchOp(std::max(ComboBoxOp->currentIndex(), 0));
}
