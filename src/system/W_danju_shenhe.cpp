/*
 * Lists documents of a date range on three tabs: unaudited, audited and void. The constructor
 * builds each tab from one page definition, with its own dataset, grid and menu. The first showing
 * only sets the range to the current month; nothing is read until the show button is pressed. That
 * click then walks the same page definitions and reopens the datasets one after another with one
 * shared range.
 */
#include "W_danju_shenhe.h"

#include "auditoverview.h"
#include "syscommon.h"

#include "core/closeguard.h"
#include "core/dateboxes.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/grid/datebox.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

Tw_dj_shh::Tw_dj_shh(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("w_dj_shh"));
    setWindowTitle(Title);
    DateTimePicker1 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker1);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new TDateBox(this);
    DateBox::MarkRange(DateTimePicker2);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->setCalendarPopup(true);
    }
    BitBtn1 = new QPushButton(QStringLiteral("显示数据"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("单击鼠标左键显示数据"));
    BitBtn2 = new QPushButton(QStringLiteral("退  出 &Q"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto *panel = new QHBoxLayout;
    panel->addWidget(new QLabel(QStringLiteral("时间"), this));
    panel->addWidget(DateTimePicker1);
    panel->addWidget(new QLabel(QStringLiteral("至"), this));
    panel->addWidget(DateTimePicker2);
    panel->addWidget(BitBtn1);
    panel->addStretch();
    panel->addWidget(BitBtn2);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The tabs follow the order of the page definitions, and so do the entries of Grids. Code that
    // needs a certain page's data uses the three CD_ pointers set at the end of the loop, which
    // don't depend on that order.
    for (const AuditOverview::TPageDef &def : AuditOverview::Pages()) {
        auto *data = new TClientDataSet(this);
        data->setObjectName(def.dataset);
        data->SetReadOnly(true);
        // The void page takes its state column from zf, the other two from zt; the remaining
        // columns are the same on all three.
        const QString state = def.page == AuditOverview::TPage::Void ? QStringLiteral("zf") : QStringLiteral("zt");
        auto *grid = new TDBGridEh(PageControl1);
        // The grid is added to Grids further down, so the size is still the number of earlier
        // grids: the first is named DBGridEh1, the third DBGridEh3.
        grid->setObjectName(QStringLiteral("DBGridEh%1").arg(Grids.size() + 1));
        grid->SetDataSet(data);
        grid->SetMultiSelect(true);
        grid->SetColumns({TColumnEh(QStringLiteral("jhbh"), QStringLiteral("单号"), 110),
                          TColumnEh(QStringLiteral("jhd_name"), QStringLiteral("业务类型"), 90),
                          TColumnEh(state, QStringLiteral("状态"), 50),
                          TColumnEh(QStringLiteral("zdr"), QStringLiteral("制单人"), 80),
                          TColumnEh(QStringLiteral("jbr"), QStringLiteral("经办人"), 80),
                          TColumnEh(QStringLiteral("rq"), QStringLiteral("制单日期"), 130),
                          TColumnEh(QStringLiteral("ck"), QStringLiteral("仓库"), 90),
                          TColumnEh(QStringLiteral("bz"), QStringLiteral("备注"), 200)});
        // The pages' menus offer audit actions that change nothing.
        auto *menu = new QMenu(grid);
        QAction *audit = menu->addAction(QStringLiteral("审核"));
        QAction *unaudit = menu->addAction(QStringLiteral("反审核"));
        QAction *link = menu->addAction(QStringLiteral("关联"));
        // Each action appears only where the state fits it: audit on the unaudited page, un-audit
        // on the audited one. The void page shows neither.
        audit->setVisible(def.page == AuditOverview::TPage::Unaudited);
        unaudit->setVisible(def.page == AuditOverview::TPage::Audited);
        link->setVisible(false);
        // Without this policy Qt doesn't emit customContextMenuRequested, and the menu would never
        // open.
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        // A scrolling view reports the position relative to its viewport, so it is mapped from
        // there; mapping from the grid itself would shift the menu by the header's size.
        connect(grid, &QWidget::customContextMenuRequested, grid,
                [grid, menu](const QPoint &pos) { menu->popup(grid->viewport()->mapToGlobal(pos)); });
        PageControl1->addTab(grid, def.caption);
        Grids << grid;
        // The last branch takes any page that is neither unaudited nor audited, so a new kind of
        // page needs its own branch here and in BitBtn1Click.
        if (def.page == AuditOverview::TPage::Unaudited)
            CD_shenhe_n = data;
        else if (def.page == AuditOverview::TPage::Audited)
            CD_shenhe_y = data;
        else
            CD_shenhe_zf = data;
    }

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panel);
    layout->addWidget(PageControl1, 1);

    connect(BitBtn1, &QPushButton::clicked, this, &Tw_dj_shh::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { CloseFormWindow(this); });
}

// Only the first show event sets the dates, so a range the user has picked survives hiding and
// showing the window.
void Tw_dj_shh::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tw_dj_shh::FormShow()
{
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    // The range runs to the month's last day, not to today: opened on 10 February 2023 it covers 1
    // to 28 February.
    DateTimePicker2->setDate(QDate(today.year(), today.month(), today.daysInMonth()));
}

void Tw_dj_shh::BitBtn1Click()
{
    if (DateBoxes::RefuseSave(this))   // a range typed that is no date searches nothing
        return;
    // Worked out once before the loop, so all three pages are asked for the same range.
    const QVariantMap range = AuditOverview::RangeParams(DateTimePicker1->date(), DateTimePicker2->date());
    for (const AuditOverview::TPageDef &def : AuditOverview::Pages()) {
        TClientDataSet *data = def.page == AuditOverview::TPage::Unaudited ? CD_shenhe_n
            : def.page == AuditOverview::TPage::Audited                    ? CD_shenhe_y
                                                                           : CD_shenhe_zf;
        // The dataset is closed before its provider, statement and parameters change, and opened
        // last so that it reads with the new ones. The provider alone tells the pages apart;
        // statement and range are shared.
        try {
            data->Close();
            data->SetProvider(SysCommon::ServerProvider(def.provider));
            data->SetStatement(AuditOverview::PageStatement);
            data->SetParams(range);
            data->Open();
        } catch (const TDbError &e) {
            // The pages opened before the failure keep their new rows.
            SysCommon::ShowDbError(this, e.Message());
            // Ends the whole click after one message. The pages after the failed one aren't
            // touched and still show the rows of the previous search.
            return;
        }
    }
}
