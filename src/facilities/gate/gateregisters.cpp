// The registers: visitors, calls, the factory car, the generator and its tank.
#include "facilities/gate/gateforms.h"

#include "core/settings.h"
#include "masterdata/mdcommon.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"
#include "platform/shell/decimal.h"
#include "platform/shell/typednumber.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;
using namespace GateForms;

// ================================================================ visitors

TB_CHLGL::TB_CHLGL(QWidget *parent) : TGateWindow(GateForms::Visitors, parent)
{
    // Hiding the button is not the check itself: supervisorDelete asks Supervisor() again before
    // it deletes.
    Button(ActDeleteRow)->setVisible(Supervisor());
}

void TB_CHLGL::Act(int act)
{
    switch (act) {
    case ActDepart: Depart(); break;
    case ActReport: OpenGated(this, 8012, u"TB_laiF"_s); break;
    case ActDeleteRow: supervisorDelete(); break;
    default: TGateWindow::Act(act); break;
    }
}

// Right 2 is the void right, the same one VoidOrDeleteAllowed asks for. checkAskDo then calls the
// server twice with the same action: first as a check only, then, once the user has said yes, to
// carry it out.
void TB_CHLGL::Depart()
{
    if (IsEditing() || refused(2))
        return;
    // Not const, because each successful CallGate inside checkAskDo overwrites it with the key the
    // server returned; that is the key selected again below.
    QString key = CurrentKey();
    if (key.isEmpty()) {
        Shell::Message(this, u"没有您要的记录"_s, Caption, QMessageBox::Information);
        return;
    }
    if (!checkAskDo(u"depart"_s, key, {}, u"确认要处理这条信息吗?"_s, QMessageBox::Warning))
        return;
    Shell::Message(this, u"放行成功！"_s, CaptionShort, QMessageBox::Information);
    // The list must be read before SelectKey, which searches the rows now in List. If the visit is
    // no longer listed, the list's own current row is shown.
    LoadList();
    SelectKey(key);
}

// ================================================================ calls

Tw_qtg_wai::Tw_qtg_wai(QWidget *parent) : TGateWindow(GateForms::Calls, parent)
{
    const QString desk = Settings::SwitchboardDeskUser();
    setWindowTitle(FuncIdCaption(desk + u"转外线到内线登记"_s, 8001));
    // The choices are made from the configured desk name: a desk "A" offers "A1" and "A2".
    if (auto *box = qobject_cast<QComboBox *>(FieldWidget(u"jh"_s))) {
        box->addItem(desk + u'1');
        box->addItem(desk + u'2');
    }
    // A double click does not pass through the button, so a disabled ActEndTime does not stop it;
    // the dialog decides for itself who may confirm.
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this](int) { EndTime(); });
}

void Tw_qtg_wai::FormShow()
{
    TGateWindow::FormShow();
    const bool desk = UserName() == Settings::SwitchboardDeskUser() || Supervisor();
    // Only the switchboard desk (and the supervisor) records calls: the others are told why.
    const QString why = u"只有总机（%1）和系统管理员可以增加来电和编辑结束时间。"_s.arg(Settings::SwitchboardDeskUser());
    Shell::EnableWithReason(Button(ActAdd), desk, why);
    Button(ActCancel)->setEnabled(false);
    Shell::EnableWithReason(Button(ActEndTime), desk, why);
    Button(ActSupervisorEdit)->setVisible(Supervisor());
    Button(ActHardDelete)->setVisible(Supervisor());
}

void Tw_qtg_wai::Act(int act)
{
    switch (act) {
    case ActEndTime: EndTime(); break;
    case ActSupervisorEdit: supervisorEdit(); break;
    case ActHardDelete: {
        if (!Supervisor())
            break;
        // keyToActOn tells the user when no row is current, and this overload of CallGate shows a
        // refusal, so only a success is left to handle here.
        QString key = keyToActOn(u"删除"_s);
        if (!key.isEmpty() && CallGate(u"delete"_s, key))
            LoadList();
        break;
    }
    default: TGateWindow::Act(act); break;
    }
}

void Tw_qtg_wai::EndTime()
{
    if (IsEditing())
        return;
    const QString key = keyToActOn(u"编辑结束时间"_s);
    if (key.isEmpty())
        return;
    // The dialog calls the server, reloads this window's list and selects the call again, so the
    // result of exec is not needed.
    Tw_qtgl_w dialog(this, key);
    dialog.exec();
}

// ================================================================ factory car

TCCJC::TCCJC(QWidget *parent) : TGateWindow(GateForms::Trips, parent)
{
    connect(DBGridEh1, &TDBGridEh::RowDoubleClicked, this, [this](int) { Return(); });
}

void TCCJC::FormShow()
{
    TGateWindow::FormShow();
    Button(ActSupervisorEdit)->setVisible(Supervisor());
    Button(ActDeleteRow)->setVisible(Supervisor());
}

void TCCJC::ToggleMode()
{
    // Taken before the base call, which flips the mode. Add runs setDefaults before it toggles, so
    // the reading proposed here replaces any default of CGLS.
    const bool wasEditing = IsEditing();
    TGateWindow::ToggleMode();
    // A departure proposes the highest return reading as its starting reading.
    if (!wasEditing && IsAdding() && List->Provider()) {
        TClientDataSet d;
        d.SetProvider(List->Provider());
        // An answer without rows empties the field. A failed read is passed over in silence and
        // leaves the field as Add prepared it, so the departure can still be entered.
        try {
            OpenStatement(d, u"MaxReturn"_s);
            SetFieldText(u"CGLS"_s, d.RecordCount() > 0 ? TextOf(d.Value(0, 0)) : QString());
        } catch (const TDbError &) {
        }
    }
}

void TCCJC::Act(int act)
{
    switch (act) {
    case ActReturn: Return(); break;
    case ActSupervisorEdit: supervisorEdit(); break;
    case ActDeleteRow: supervisorDelete(); break;
    default: TGateWindow::Act(act); break;
    }
}

void TCCJC::Return()
{
    // stepKey gives a key only outside editing, with the edit right (1), on a current row whose
    // Falt is not "Y". Otherwise the key is empty and, except during editing, the user has already
    // been told why.
    const QString key = stepKey(1, u"回车"_s, u"Falt"_s, u"此单已结案。不能修改。"_s);
    if (key.isEmpty())
        return;
    TCCJCE dialog(this, key);
    dialog.exec();
}

// ================================================================ generator

TFDDJ::TFDDJ(QWidget *parent) : TGateWindow(GateForms::Runs, parent) {}

void TFDDJ::ToggleMode()
{
    TGateWindow::ToggleMode();
    // Comes after the base call, which sets the buttons for the new mode and would otherwise have
    // the last word.
    if (QAction *a = Button(ActRefuel))
        a->setEnabled(true);   // refuelling stays at hand in both modes
}

void TFDDJ::Act(int act)
{
    switch (act) {
    case ActStop: Stop(); break;
    case ActRefuel: Refuel(); break;
    default: TGateWindow::Act(act); break;
    }
}

void TFDDJ::Refuel()
{
    const QString key = CurrentKey();
    OpenGated(this, 801701, u"TFDDJA"_s);
    // No reload during an edit: callGate takes the change mark of the row from List, and a list
    // read afresh would bring a newer mark, hiding another user's change from the save.
    if (!IsEditing()) {
        LoadList();   // deliveries entered meanwhile count from here on
        SelectKey(key);
    }
}

void TFDDJ::Stop()
{
    const QString key = stepKey(1, u"停止发电"_s, u"Flat"_s, u"此单已结案,不能修改。"_s);   // the run the user chose
    if (key.isEmpty())
        return;
    TFDDJE dialog(this, key);
    dialog.exec();
}

TFDDJA::TFDDJA(QWidget *parent) : TGateWindow(GateForms::Refuels, parent)
{
    resize(900, 520);
    for (const char *f : {"DJ", "SHL"})
        if (auto *e = qobject_cast<QLineEdit *>(FieldWidget(QString::fromUtf8(f))))
            connect(e, &QLineEdit::editingFinished, this, &TFDDJA::ComputeAmount);
}

void TFDDJA::ComputeAmount()
{
    const std::optional<double> price = TypedNumber::Of(FieldText(u"DJ"_s));
    const std::optional<double> litres = TypedNumber::Of(FieldText(u"SHL"_s));
    // The amount is worked out again whenever either field is left: 7.5 and 20 give "150", without
    // trailing zeros. If either text does not read as a number the amount is emptied, so no old
    // amount stays beside a new price.
    SetFieldText(u"JE"_s, price && litres ? QString::number(Decimal::Product(*price, *litres), 'g', 15) : QString());
}

