/*
 * Reads and writes the three display decimals kept in W_system and lets the user set them in a
 * small dialog. FormShow loads the values with the row's change mark, and BitBtn1Click hands both
 * to Save, which refuses when the mark has moved on since. m_inputAtShow remembers the input as
 * last loaded or stored; the close path compares against it to know whether something is unsaved.
 */
#include "w_xitong_shez.h"

#include "syscommon.h"

#include "core/datamodule.h"
#include "core/loginstate.h"
#include "platform/dataset/adoquery.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"
#include "platform/shell/typednumber.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace DisplaySettings {

// On the main connection the shared QueryJChZiLiao is used and left open, to be closed by the
// dialog's closeEvent; on any other connection a local query serves. An empty table gives the
// defaults of TDisplayDecimals and an empty mark.
TDisplayDecimals Load(TADOConnection &conn, QString *mark)
{
    TADOQuery *q = fm_data && &fm_data->ADOMain == &conn ? fm_data->QueryJChZiLiao : nullptr;
    TADOQuery own(&conn);
    if (!q)
        q = &own;
    q->Close();
    q->Open(QStringLiteral("select * from w_system order by id"));
    TDisplayDecimals d;
    if (mark)
        mark->clear();
    if (!q->IsEmpty()) {
        q->First();
        // The one reader: a stored "2.0" is 2 decimals; what is no whole number, none.
        const auto places = [q](const char *column) {
            // Held to 0 to 4, the range of TUpDownBox: "7" gives 4, "-1" gives 0. The clamp works
            // on 64 bits before the cast, so a huge number cannot wrap.
            return int(std::clamp<qint64>(TypedNumber::Whole(q->AsString(QLatin1String(column))).value_or(0), 0, 4));
        };
        d.quantity = places("S_SHL");
        d.price = places("S_JJ");
        d.amount = places("S_JE");
        if (mark)
            *mark = RowMark::Of(q->FieldByName(RowMark::Column));
    }
    return d;
}

void Save(TADOConnection &conn, const TDisplayDecimals &d, const TReadMark &read)
{
    QString sql = QStringLiteral("update W_system set S_SHL=:shl,S_JJ=:jj,S_JE=:je");
    QVariantMap params{{QStringLiteral("shl"), d.quantity}, {QStringLiteral("jj"), d.price},
                       {QStringLiteral("je"), d.amount}};
    // Opened before the mark is read, so that reading, claiming and writing belong to one
    // transaction.
    TTransaction trans(conn);
    // The settings are the first row: written only as the window read it
    // (its claim), its mark moving on. Read by no window (or the window read
    // no row), its mark moves on from the one stored; no row stored: nothing
    // to write.
    QString held = read ? *read : QString();
    if (held.isEmpty()) {
        TSqlRows q = conn.Query(QStringLiteral("select RowVer from W_system where id = (select min(id) from W_system)"));
        if (!q.next())
            return;
        held = RowMark::Of(q.value(0));
    }
    const TLoginState &login = LoginState();
    // The claim writes the new mark only where the held one still stands. 0 rows means someone
    // else was faster, and the throw comes before any setting is written.
    if (RowMark::ClaimWhere(conn, QStringLiteral("W_system"), QStringLiteral("id = (select min(id) from W_system)"), {},
                            held, RowMark::Next(held, login.LoginUserCode, login.LoginUserName))
        == 0)
        throw TDbError(RowMark::ListChangedText());
    conn.Execute(sql, params);
    trans.Commit();
}

} // namespace DisplaySettings

TUpDownBox::TUpDownBox(QWidget *parent) : QSpinBox(parent)
{
    setRange(0, 4);
    // No free typing: the value moves in steps and cannot leave the range.
    lineEdit()->setReadOnly(true);
}

Tw_xt_sz::Tw_xt_sz(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("w_xt_sz"));
    setWindowTitle(Title);
    auto *group = new QGroupBox(QStringLiteral("基础设置"), this);
    auto *form = new QFormLayout(group);
    SpinShl = new TUpDownBox(group);
    SpinShl->setObjectName(QStringLiteral("SpinShl"));
    SpinJJ = new TUpDownBox(group);
    SpinJJ->setObjectName(QStringLiteral("SpinJJ"));
    SpinJE = new TUpDownBox(group);
    SpinJE->setObjectName(QStringLiteral("SpinJE"));
    form->addRow(QStringLiteral("数量小数位"), SpinShl);
    form->addRow(QStringLiteral("单价小数位"), SpinJJ);
    form->addRow(QStringLiteral("金额小数位"), SpinJE);

    BitBtn1 = new QPushButton(QStringLiteral("确  定 &O"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Stays off until FormShow has read the user's rights.
    BitBtn1->setEnabled(false);
    BitBtn2 = new QPushButton(QStringLiteral("取  消 &C"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &Tw_xt_sz::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tw_xt_sz::BitBtn2Click);
}

void Tw_xt_sz::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
        // Taken after loading; otherwise the loaded values themselves would count as unsaved
        // input.
        m_inputAtShow.Take(this);
    }
}

void Tw_xt_sz::FormShow()
{
    setWindowTitle(SysCommon::Caption(Title, FuncId));
    Shell::EnableWithReason(BitBtn1, SysCommon::ReadWindowRights(FuncId).AddOrEdit(),
                            Shell::NoRightReason(QStringLiteral("增加或编辑")));
    if (!fm_data)
        return;
    try {
        const TDisplayDecimals d = DisplaySettings::Load(fm_data->ADOMain, &m_mark);
        SpinShl->setValue(d.quantity);
        SpinJJ->setValue(d.price);
        SpinJE->setValue(d.amount);
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
    }
}

void Tw_xt_sz::BitBtn1Click()
{
    // The button's state is tested as well, because SaveUnsavedInput calls this directly, where a
    // disabled button stops nothing.
    if (!fm_data || !BitBtn1->isEnabled())
        return;
    try {
        DisplaySettings::Save(fm_data->ADOMain, {SpinShl->value(), SpinJJ->value(), SpinJE->value()}, m_mark);
    } catch (const TDbError &e) {
        SysCommon::ShowDbError(this, e.Message());
        return;
    }
    Shell::Message(this, QStringLiteral("请退出软件重新登陆，才生效！谢谢"), QStringLiteral("提示！"),
                   QMessageBox::NoIcon);
    // Must precede close(), which leads through closeEvent to reject() and its question to
    // MayCloseWindow.
    m_inputAtShow.Take(this);   // stored
    close();
}

void Tw_xt_sz::BitBtn2Click()
{
    // Names the base class on purpose: the override would ask MayCloseWindow first, while cancel
    // drops the input.
    QDialog::reject();
}

// BitBtn1Click answers nothing, so success is read from the input: it is taken anew only after a
// successful save, and a failed one still differs.
bool Tw_xt_sz::SaveUnsavedInput()
{
    BitBtn1Click();
    return !m_inputAtShow.Differs();
}

void Tw_xt_sz::reject()
{
    if (!MayCloseWindow(this))
        return;
    // Saving on the way out may already have closed the window through BitBtn1Click; then there is
    // nothing left to reject.
    if (isVisible())
        QDialog::reject();
}

void Tw_xt_sz::closeEvent(QCloseEvent *event)
{
    if (fm_data && fm_data->QueryJChZiLiao)
        fm_data->QueryJChZiLiao->Close();
    QDialog::closeEvent(event);
}
