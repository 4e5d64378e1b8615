/*
 * Searches the shared browse list and has the served window load the document of the list's
 * current row. A radio button, like the date and text searches of the base class, runs a list
 * query; ListStatement supplies its SQL and ListQueryRan then loads the first row found. A click
 * on a row moves the list's cursor there before loading. LoadListedDoc gets no document number, so
 * the cursor must stand on the right row before it is called.
 */
#include "purchasing/transfer/wfind.h"

#include "core/datamodule.h"
#include "platform/grid/dbgrideh.h"
#include "purchasing/doctarget.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace PurchaseFind {
// A dialog keeps a reference to its constant, so these objects must outlive every dialog. Fields
// not given here keep their defaults: no columns, an empty kindName and the key jhbh.
const TPurchaseFindConsts Twfind1{"Twfind1", "4003", "wwl_jhd_top", "收货日期", "全部", "刷  新 "};
const TPurchaseFindConsts Twfind2{"Twfind2", "4004", "wwl_thd_top", "退货日期", "全部", "刷  新"};
const TPurchaseFindConsts Twfind3{"Twfind3", "3000", "wwl_lld_top", "订货日期", "显示全部数据", "刷  新"};
const TPurchaseFindConsts Twfind7{.className = "Twfind7",
                                  .funcId = "5003",
                                  .headerTable = "wwl_xsd_top",
                                  .dateTitle = "计划日期",
                                  .allCaption = "全部",
                                  .dateButton = "刷  新",
                                  .kindName = "销售单"};
const TPurchaseFindConsts Twfind8{.className = "Twfind8",
                                  .funcId = "5004",
                                  .headerTable = "wwl_xsthd_top",
                                  .dateTitle = "询价日期",
                                  .allCaption = "全部",
                                  .dateButton = "刷  新",
                                  .kindName = "询价单"};

const TPurchaseFindConsts *ByFuncId(const QString &funcId)
{
    // A new constant has to be added to this list as well, or ShowFindDialog gets null for its
    // window and opens nothing.
    for (const TPurchaseFindConsts *c : {&Twfind1, &Twfind2, &Twfind3, &Twfind7, &Twfind8})
        if (funcId == QLatin1String(c->funcId))
            return c;
    return nullptr;
}
} // namespace PurchaseFind

namespace {
QVector<TColumnEh> findColumns(const TPurchaseFindConsts &c)
{
    if (!c.columns.empty()) {
        QVector<TColumnEh> cols;
        for (const TFindColumn &f : c.columns) {
            // The rq column shows dateTitle and its own title is ignored. The comparison is
            // case-sensitive, so a field written "RQ" would keep its own title.
            const QString field = QLatin1String(f.field);
            cols << TColumnEh(field, QString::fromUtf8(field == u"rq"_s ? c.dateTitle : f.title), f.width);
        }
        return cols;
    }
    // These names also become the search choices, so each must be one that ListFieldExpr knows.
    return {TColumnEh(u"yqdh"_s, u"原始单号"_s, 100), TColumnEh(u"jhbh"_s, u"单据编号"_s, 110),
            TColumnEh(u"rq"_s, QString::fromUtf8(c.dateTitle), 130), TColumnEh(u"mc"_s, u"供应厂商"_s, 160),
            TColumnEh(u"name"_s, u"经办人"_s, 80)};
}
} // namespace

// The open condition is empty, so unaudited and void documents are listed too. The window's widget
// is kept beside the window pointer because only the QPointer notices when the window is
// destroyed.
TPurchaseFindForm::TPurchaseFindForm(const TPurchaseFindConsts &consts, TPurchaseDocTarget *window, QWidget *parent)
    : TDocSearchForm(fm_data->QDJFindMtoD3, QLatin1String(consts.headerTable), QString(),
                     QString::fromUtf8(consts.kindName),
                     findColumns(consts), QString::fromUtf8(consts.dateButton), parent),
      m_consts(consts), m_window(window), m_windowWidget(window ? window->Window() : nullptr)
{
    setObjectName(QLatin1String(consts.className));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

    auto *group = new QButtonGroup(this);
    RadioButton1 = new QRadioButton(u"已审核"_s, this);
    RadioButton2 = new QRadioButton(u"未审核"_s, this);
    RadioButton3 = new QRadioButton(u"已作废"_s, this);
    RadioButton4 = new QRadioButton(QString::fromUtf8(consts.allCaption), this);
    const std::pair<QRadioButton *, TListMode> modes[] = {{RadioButton1, TListMode::Audited},
                                                          {RadioButton2, TListMode::Unaudited},
                                                          {RadioButton3, TListMode::Void},
                                                          {RadioButton4, TListMode::All}};
    // The signal is clicked, not toggled: pressing the chosen button again repeats the search, and
    // the button being switched off starts none.
    for (const auto &[radio, mode] : modes) {
        group->addButton(radio);
        ExtraRow()->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, mode = mode] { RadioClick(mode); });
    }
    ExtraRow()->addStretch();

    // The grid's row is translated by SourceRow because GridCellClick expects a row of the data
    // set.
    connect(DBGridEh1, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { GridCellClick(DBGridEh1->SourceRow(index.row())); });
    // Closing is enough here and for both buttons: the first click of a double-click has already
    // loaded the row.
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, &QWidget::close);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(BitBtn2, &QPushButton::clicked, this, &QWidget::close);

    resize(640, 440);
    setFixedSize(size());
}

void TPurchaseFindForm::showEvent(QShowEvent *event)
{
    TDocSearchForm::showEvent(event);
    // A dialog can receive further show events; the flag keeps them from resetting the dates and
    // choices.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TPurchaseFindForm::FormShow()
{
    ResetDates();
    FillFieldChoices();
    ShowListCount();   // the list as the window left it; nothing is searched yet
    Edit1->setFocus();
}

void TPurchaseFindForm::RadioClick(TListMode mode)
{
    RunListQuery(mode);
}

void TPurchaseFindForm::GridCellClick(int sourceRow)
{
    TADOQuery *list = ListQuery();
    // Rows count from 0, so the last valid one is RecordCount() - 1.
    if (!list || sourceRow < 0 || sourceRow >= list->RecordCount())
        return;
    // Only the cursor move is skipped on the current row; the document is loaded again all the
    // same.
    if (list->RecNo() != sourceRow)
        list->SetRecNo(sourceRow);
    loadListedDoc();
}

void TPurchaseFindForm::ListQueryRan()
{
    // The first row, the newest number; a search that found nothing leaves
    // the document behind as it is.
    if (ListQuery() && ListQuery()->RecordCount() > 0)
        loadListedDoc();
}

TSqlStatement TPurchaseFindForm::ListStatement(const TListSearch &search) const
{
    if (m_consts.columns.empty())
        return TDocSearchForm::ListStatement(search);
    // The configured columns are both what is selected and what a field search may name, along
    // with the key, rq, zt and zf.
    QStringList fields;
    for (const TFindColumn &f : m_consts.columns)
        fields << QLatin1String(f.field);
    return HeaderListStatement(HeaderTable(), fields, search, QLatin1String(m_consts.keyField));
}

void TPurchaseFindForm::loadListedDoc()
{
    // Once the window's widget is gone m_window must not be used; the search then still fills the
    // list but loads nothing.
    if (m_window && m_windowWidget)
        m_window->LoadListedDoc();
}
