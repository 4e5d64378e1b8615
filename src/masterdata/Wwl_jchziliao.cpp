/*
 * Builds a goods dialog from top to bottom in its constructor: a toolbar, a search row and a grid.
 * The widgets created here have the dialog as parent, so Qt deletes them with it.
 */
#include "masterdata/Wwl_jchziliao.h"

#include "masterdata/mdcommon.h"
#include "platform/grid/dbgrideh.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TW_jchzl::TW_jchzl(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"TW_jchzl"_s);
    setWindowTitle(u"物料资料"_s);
    resize(720, 460);
    auto *layout = new QVBoxLayout(this);

    ToolBar1 = AddCaptionToolBar(this, layout, {u"增加货品"_s, u"修改货品"_s, u"删除货品"_s, u"退 出"_s});

    // Created without a parent; addLayout below hands it to the outer layout, which then owns it.
    auto *search = new QHBoxLayout;
    search->addWidget(new QLabel(u"选择条件"_s, this));
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItems({u"货品编码"_s, u"货品名称"_s, u"货品规格"_s, u"期初库存量"_s, u"类别"_s, u"单位"_s,
                         u"仓库"_s, u"中分类"_s, u"备注"_s});
    search->addWidget(ComboBox1);
    search->addWidget(new QLabel(u"输入查询内容"_s, this));
    Edit1 = new QLineEdit(this);
    search->addWidget(Edit1, 1);
    layout->addLayout(search);
    // The search does not act in this window.
    ComboBox1->setEnabled(false);
    Edit1->setEnabled(false);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    // The widths add up to 820 while the dialog opens 720 wide, so the columns do not all fit at
    // first.
    DBGridEh1->SetColumns({TColumnEh(u"BM"_s, u"物料编号"_s, 100), TColumnEh(u"mcxh"_s, u"物料名称"_s, 140),
                           TColumnEh(u"gg"_s, u"物料规格"_s, 140), TColumnEh(u"dw"_s, u"单位"_s, 60),
                           TColumnEh(u"lb"_s, u"A/B/C类"_s, 60), TColumnEh(u"leibie"_s, u"中分类"_s, 90),
                           TColumnEh(u"ck"_s, u"仓库"_s, 90), TColumnEh(u"bz"_s, u"备注"_s, 140)});
    // The stretch of 1 gives the grid the spare height when the dialog grows.
    layout->addWidget(DBGridEh1, 1);
}
