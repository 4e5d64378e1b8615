/*
 * Enters new goods one after another in a dialog whose boxes come from its base class. FormShow
 * notes the login and the opening time, and newRow fills in the defaults. A save checks the texts,
 * looks for duplicates, draws a code and posts the record; a failure at any of these steps leaves
 * the dialog open with the typed data.
 */
#include "masterdata/WmainEngGLa.h"

#include "core/loginstate.h"
#include "core/shownvalues.h"
#include "core/systemlog.h"
#include "core/tablehelpers.h"
#include "masterdata/WmainEngGL.h"
#include "masterdata/enggoods.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

TEngGLa::TEngGLa(TWmainEgGL *list) : TEngGoodsDialog(list, EngGoods::AddFuncId, false)
{
    setObjectName(u"TEngGLa"_s);
    setWindowTitle(u"货品增加"_s);
    setEnterChain({{u"mcxh"_s, u"gg"_s},
                   {u"gg"_s, u"startnu"_s},
                   {u"InPrice"_s, u"OutPrice"_s},
                   {u"OutPrice"_s, u"DepotUp"_s},
                   {u"DepotUp"_s, u"DepotDown"_s},
                   {u"DepotDown"_s, u"shchgsh"_s},
                   {u"shchgsh"_s, u"tidai"_s},
                   {u"tidai"_s, u"bz"_s}});
}

void TEngGLa::FormShow()
{
    // Must precede newRow, which puts the login date and user code into the boxes.
    GetLoginUser(m_userName, m_userCode, m_loginDate);
    m_openTime = LogMoment();
    newRow();
    fillWarehouses();
}

// A new goods record with its defaults (the warehouse list stays as it is).
void TEngGLa::newRow()
{
    for (QLineEdit *e : std::as_const(m_boxes))
        e->clear();
    MemoRemark->clear();
    for (TDropDownComboBox *c : {ComboBoxHpsx, ComboBoxCk, ComboBoxLeiBie, ComboBoxLb})
        c->setCurrentIndex(-1);
    // Has to follow the clearing loop above, which would empty these boxes again.
    for (const char *f : {"InPrice", "OutPrice", "Price", "startnu"})
        Box(QLatin1String(f))->setText(u"0"_s);
    ShownValues::Show(Box(u"dtime"_s), m_loginDate, ShownValues::TKind::Date);
    Box(u"user_name_bh"_s)->setText(m_userCode);
    Box(u"bm"_s)->setText(AutoNumberText);
    Box(u"mcxh"_s)->setFocus();
    // Taken last, so that the snapshot holds the defaults and not the previous goods.
    TakeInputSnapshot();
}

void TEngGLa::BitBtn1Click()
{
    const QVariantMap texts = Texts();
    TMdResult r = EngGoods::CheckEntry(texts);
    QVariantMap values;
    if (r.IsOk())
        r = EngGoods::StoredValues(texts, {}, values);
    if (!r.IsOk()) {
        refuse(r);
        return;
    }
    const QString feature = Box(u"bm2"_s)->text().trimmed();
    QString code;
    // Both duplicate checks come before IssueCode, so an entry refused by them draws no code. A
    // blank feature code is not compared, so several goods may go without one.
    try {
        if (EngGoods::CodeExists(Box(u"bm"_s)->text().trimmed())) {
            refuse(TMdResult::Refuse(EngGoods::DuplicateCodeText, u"bm"_s));
            return;
        }
        if (!feature.isEmpty() && EngGoods::FeatureCodeExists(feature)) {
            refuse(TMdResult::Refuse(EngGoods::DuplicateFeatureText, u"bm2"_s));
            return;
        }
        code = EngGoods::IssueCode();
    } catch (const TDbError &e) {
        TMdResult::Fail(e).Show(this);
        return;
    }
    if (code.isEmpty()) {
        refuse(TMdResult::Refuse(EngGoods::NoCodeText));
        return;
    }
    Box(u"bm"_s)->setText(code);
    // StoredValues ran before the code existed, so the code is added to the values by hand.
    values.insert(u"bm"_s, code);
    r = post(values, true);
    if (!r.IsOk()) {
        // The code was not stored: the next save gets one of its own.
        Box(u"bm"_s)->setText(AutoNumberText);
        r.Show(this);
        return;
    }
    WriteSystemLog(Goods::AddLogTitle, m_openTime, Goods::SaveCaption, code);
    // Going on with the next goods keeps m_openTime, so all entries saved in one sitting are
    // logged with the same opening moment.
    if (Shell::Message(this, u"保存成功!,你还要继续添加吗？"_s, u"提示"_s, QMessageBox::Information,
                       QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        newRow();
    else
        accept();
}
