/*
 * Edits the row that is current in the list window. FormShow copies that row into m_row and shows
 * it; the cancel button redraws the boxes from the copy, and a save hands it to StoredValues. A
 * save then posts the values, logs the code and closes the dialog, while a refusal or error keeps
 * it open.
 */
#include "masterdata/WmainEngGLe.h"

#include "core/loginstate.h"
#include "core/rights.h"
#include "core/systemlog.h"
#include "masterdata/WmainEngGL.h"
#include "masterdata/enggoods.h"
#include "masterdata/mdgrid.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

TEngGLe::TEngGLe(TWmainEgGL *list) : TEngGoodsDialog(list, EngGoods::EditFuncId, true)
{
    setObjectName(u"TEngGLe"_s);
    setWindowTitle(u"货品修改"_s);
    BitBtn3 = new QPushButton(u"取消 &C"_s, this);
    // Enter can press an auto-default button in a QDialog, and this one discards what was typed.
    BitBtn3->setAutoDefault(false);
    m_buttonRow->insertWidget(m_buttonRow->indexOf(BitBtn1), BitBtn3);
    connect(BitBtn3, &QPushButton::clicked, this, &TEngGLe::BitBtn3Click);
    setEnterChain({{u"InPrice"_s, u"OutPrice"_s},
                   {u"OutPrice"_s, u"DepotUp"_s},
                   {u"DepotUp"_s, u"DepotDown"_s},
                   {u"DepotDown"_s, u"bz"_s}});
}

void TEngGLe::FormShow()
{
    fillWarehouses();
    QString userName, userCode, loginDate;
    GetLoginUser(userName, userCode, loginDate);
    QString add, edit, voidRight, del, audit, print, supervisor;
    GetFormRights(EngGoods::EditFuncId, add, edit, voidRight, del, audit, print, supervisor);
    m_openTime = LogMoment();
    m_row = CurrentRowValues(m_list->CDWLEngGL);
    showRow(m_row);
    // Trimmed just as in the save, so that blanks around the code do not count as a change.
    m_feature = Box(u"bm2"_s)->text().trimmed();
    // Without the test for an empty user code, an empty login and an empty supervisor would
    // compare equal and unlock the boxes.
    const bool chief = !userCode.isEmpty() && userCode == supervisor;
    Box(u"bm"_s)->setEnabled(chief);
    Box(u"user_name_bh"_s)->setEnabled(chief);
    BtnCreator->setEnabled(chief);
    Box(u"mcxh"_s)->setFocus();
}

void TEngGLe::BitBtn3Click()
{
    // Nothing reached the list before a save: the boxes show the row again.
    showRow(m_row);
}

void TEngGLe::BitBtn1Click()
{
    const QVariantMap texts = Texts();
    TMdResult r = EngGoods::CheckEntry(texts);
    QVariantMap values;
    if (r.IsOk())
        r = EngGoods::StoredValues(texts, m_row, values);
    if (!r.IsOk()) {
        refuse(r);
        return;
    }
    const QString feature = Box(u"bm2"_s)->text().trimmed();
    // An unchanged feature code is already stored with this very row and would be reported as its
    // own duplicate, so only a changed one is looked up.
    if (feature != m_feature) {
        try {
            if (EngGoods::FeatureCodeExists(feature)) {
                refuse(TMdResult::Refuse(EngGoods::DuplicateFeatureText, u"bm2"_s));
                return;
            }
        } catch (const TDbError &e) {
            TMdResult::Fail(e).Show(this);
            return;
        }
    }
    // Comes from this computer's clock at the moment of saving.
    values.insert(u"EditTime"_s, QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s));
    r = post(values, false);
    if (!r.IsOk()) {
        r.Show(this);
        return;
    }
    // Read from the list after the post, since the supervisor may have changed the code in this
    // dialog.
    const QString code = m_list->CDWLEngGL->AsString(u"bm"_s);
    WriteSystemLog(Goods::EditLogTitle, m_openTime, Goods::SaveCaption, code);
    Shell::Message(this, u"保存成功"_s, u"提示"_s, QMessageBox::Information);
    accept();
}
