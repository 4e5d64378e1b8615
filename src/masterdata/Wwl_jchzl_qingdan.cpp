/*
 * Builds the whole window in its constructor: a caption toolbar, a block of labelled edit boxes
 * and a line grid, stacked in that order, with no signal connected and no data attached.
 */
#include "masterdata/Wwl_jchzl_qingdan.h"

#include "masterdata/mdcommon.h"
#include "platform/grid/dbgrideh.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TW_jchzl_qd::TW_jchzl_qd(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"TW_jchzl_qd"_s);
    setWindowTitle(u"货品清单"_s);
    resize(760, 480);
    auto *layout = new QVBoxLayout(this);

    ToolBar1 = AddCaptionToolBar(this, layout,
                                 {u"增加"_s, u"编辑"_s, u"删除"_s, u"保存"_s, u"取消"_s, u"查找"_s, u"前单"_s,
                                  u"后单"_s, u"增行"_s, u"减行"_s, u"退出"_s});

    auto *header = new QGridLayout;
    // Pairs each caption with the address of the member it fills, so the loop creates the box and
    // sets the member in one step.
    const std::pair<const char16_t *, QLineEdit **> boxes[] = {
        {u"建立日期", &EditDate}, {u"流水号", &EditNo},   {u"型号/名称", &EditModel},
        {u"经办人", &EditHandler}, {u"制单人", &EditMaker}, {u"备注", &EditRemark},
    };
    int i = 0;
    for (const auto &[caption, box] : boxes) {
        *box = new QLineEdit(this);
        // Three label and box pairs per row: i = 4 ("制单人") lands in row 1, label column 2, box
        // column 3.
        header->addWidget(new QLabel(QString::fromUtf16(caption), this), i / 3, (i % 3) * 2);
        header->addWidget(*box, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    layout->addLayout(header);

    DBGridEh1 = new TDBGridEh(this);
    DBGridEh1->setObjectName(u"DBGridEh1"_s);
    layout->addWidget(DBGridEh1, 1);
}
