// The gate pass window and the vehicle register with its pass panel.
#include "facilities/gate/gateforms.h"
#include "core/answerbox.h"

#include "core/datamodule.h"
#include "core/pickdispatch.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/settings.h"
#include "core/tablehelpers.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/grid/dbgrideh.h"
#include "platform/shell/shell.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace GateForms;

// ================================================================ gate pass

TB_FXTiao::TB_FXTiao(const TGateFormConsts &consts, QWidget *parent) : TGateWindow(consts, parent)
{
    Label9 = new QLabel(PassHeading(), this);
    Label9->setObjectName(u"Label9"_s);
    Label9->setAlignment(Qt::AlignCenter);
    QFont f(u"Noto Sans CJK SC"_s);
    // The descriptor's address tells the two uses apart: 16 points in the window, 12 in the panel.
    f.setPointSize(&consts == &GateForms::Pass ? 16 : 12);
    f.setBold(true);
    Label9->setFont(f);
    // Index 1 puts the heading after the first item of the base's layout. The cast is unchecked,
    // so the base must go on using a QVBoxLayout.
    static_cast<QVBoxLayout *>(layout())->insertWidget(1, Label9);
    if (&consts == &GateForms::Pass) {
        DBGridEh1->hide();   // the pass window walks its passes with previous and next
        setProperty("designedGeometry", QRect(0, 0, 720, 400));
        static_cast<QVBoxLayout *>(layout())->addStretch(1);
    } else {
        // The passes of the entry chosen (mostly one): a short list under the form.
        DBGridEh1->SetLeastShownRows(2);
    }
}

void TB_FXTiao::FormShow()
{
    // The panel skips the base's loading; TB_CLJC fills it through LoadList() once it knows the
    // entry.
    if (&Consts() != &GateForms::PassPanel)
        TGateWindow::FormShow();
}

void TB_FXTiao::Act(int act)
{
    // Only the panel opens this list; in the pass window ActFind falls through to the base. The
    // supervisor check stands here as well as in the button's visibility, which
    // TB_CLJC::FormShow() sets.
    if (act == ActFind && &Consts() == &GateForms::PassPanel) {
        if (IsEditing() || !Supervisor())
            return;
        m_lastAudit = 0;
        TB_FXT_List dialog(this);
        dialog.exec();
        ShowCurrentRow();
    } else if (act == ActPickVehicle)
        PickVehicle();
    else if (act == ActPrint)
        Print();
    else
        TGateWindow::Act(act);
}

bool TB_FXTiao::Print()
{
    // RunPrint() gives no result here, so PreparePrint() reports through this member. It is
    // cleared first, or a refused print would return the success of the one before.
    m_printed = false;
    RunPrint(PricedTemplateName(8009), false);
    return m_printed;
}

bool TB_FXTiao::PrintableDoc(bool)
{
    // The print reads the stored pass by its key, so unsaved input on the form would be missing
    // from the paper.
    if (IsEditing())
        return false;
    if (CurrentKey().isEmpty()) {
        Shell::Message(this, u"没有可打印的放行单。"_s, Caption, QMessageBox::Information);
        return false;
    }
    QString f1, f2, f3, jj, je, prp, exe;
    // The call fills seven rights at once; only prp, the print right, is used.
    GetDisplayRights(f1, f2, f3, jj, je, prp, exe);
    if (RightRefuses(prp)) {
        Shell::Message(this, QString::fromUtf8(Consts().NoRightMsg), Caption, QMessageBox::Critical);
        return false;
    }
    return true;
}

bool TB_FXTiao::PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names)
{
    // Created at the first print and then reused. It is a child of the window, not a local,
    // because the report still reads it after this method returns.
    if (!m_printDoc) {
        m_printDoc = new TClientDataSet(this);
        m_printDoc->SetProvider(Provider(u"DP_Bao_tiao"_s));
    }
    try {
        // Closed first, since the key may differ from the last print's.
        m_printDoc->Close();
        OpenStatement(*m_printDoc, u"Doc"_s, {{u"no"_s, CurrentKey()}});
        OpenPrintComp();
    } catch (const TDbError &e) {
        Answer::SayFailure(this, e, FailedText, Caption, QMessageBox::Critical);
        return false;
    }
    // Sets and names are matched by position, so both lists must keep the same order.
    sets = {m_printDoc, fm_data->QueryPrintComp};
    names = {u"TOP"_s, u"OtherDanJuNameComp"_s};
    // Reached only when both reads succeeded; a TDbError leaves it false and Print() returns
    // false.
    m_printed = true;
    return true;
}

void TB_FXTiao::PickVehicle()
{
    if (!IsEditing())
        return;
    QString plate, company, entry;
    PickBasicData(QString::number(Consts().FuncId), u"GetFangXingTiao"_s, plate, company, entry);
    if (entry.trimmed().isEmpty())
        return;   // closed without a choice: nothing is linked
    // These three fields are read-only in PassFields, so the pick is how they are filled. BB_NO
    // receives the entry's key, by which LoadPasses() later finds the pass.
    SetFieldText(u"ChePai"_s, plate);
    SetFieldText(u"Danwei"_s, company);
    SetFieldText(u"BB_NO"_s, entry);
}

// ================================================================ vehicle register

TB_CLJC::TB_CLJC(QWidget *parent) : TGateWindow(GateForms::Vehicles, parent)
{
    PassPanel = new TB_FXTiao(GateForms::PassPanel, this);
    PassPanel->setObjectName(u"PassPanel"_s);
    PassPanel->ToolBar1->setIconSize(QSize(0, 0));
    // Two columns under the tool bar: the entry form over the vehicles inside,
    // and the pass of the vehicle chosen there over its passes. So the window
    // keeps all three in view on a 1024×600 desktop.
    auto *v = static_cast<QVBoxLayout *>(layout());
    // removeWidget() takes a widget out of the layout but does not delete it, so both can be
    // placed again in the left column.
    v->removeWidget(Panel4);
    v->removeWidget(DBGridEh1);
    auto *entries = new QVBoxLayout;
    entries->addWidget(Panel4);
    entries->addWidget(DBGridEh1, 1);
    DBGridEh1->SetLeastShownRows(4);
    auto *row = new QHBoxLayout;
    row->addLayout(entries, 1);
    row->addWidget(PassPanel, 1);
    v->addLayout(row, 1);
    // Moving to another vehicle shows its passes, but not while an entry is being edited.
    // LoadPasses() makes the same check for the panel.
    connect(DBGridEh1, &TDBGridEh::CurrentRowChanged, this, [this](int) {
        if (!IsEditing())
            LoadPasses();
    });
}

bool TB_CLJC::HasUnsavedInput() const
{
    return TGateWindow::HasUnsavedInput() || PassPanel->HasUnsavedInput();
}

bool TB_CLJC::SaveUnsavedInput()
{
    // The pass goes first: saving the entry leads to LoadPasses(), which returns at once while the
    // panel is still editing. If the pass cannot be saved, the entry is left untouched; if the
    // entry then fails, the pass is already stored.
    if (PassPanel->IsEditing() && !PassPanel->Save())
        return false;
    return !IsEditing() || Save();
}

void TB_CLJC::DiscardUnsavedInput()
{
    PassPanel->Cancel();
    Cancel();
}

void TB_CLJC::FormShow()
{
    // The base loads the vehicles first, because LoadPasses() below needs a current key.
    TGateWindow::FormShow();
    const bool boss = Supervisor();
    // Offered to whom the setting lets delete entries (the server's own rule).
    Button(ActDeleteEntry)->setVisible(Rights().UserCode.trimmed() == Settings::VehicleEntryDeleter().trimmed());
    PassPanel->Button(ActFind)->setVisible(boss);
    // the prefix list
    if (auto *box = qobject_cast<QComboBox *>(FieldWidget(u"Prefix"_s))) {
        TClientDataSet d;
        d.SetProvider(Provider(u"DP_ChePaiHao_List"_s));
        try {
            OpenStatement(d, u"Open"_s);
            // Cleared only after the read succeeded, so a failed read keeps the prefixes already
            // offered and the window still opens.
            box->clear();
            for (int r = 0; r < d.RecordCount(); ++r)
                box->addItem(TextOf(d.Value(r, u"Name"_s)));
        } catch (const TDbError &) {
        }
    }
    // A supervisor starts with the passes of all entries; choosing a row then narrows the panel to
    // that entry.
    if (boss)
        PassPanel->LoadList(u"All"_s);
    else
        LoadPasses();
}

void TB_CLJC::LoadPasses()
{
    if (!PassPanel || PassPanel->IsEditing())
        return;
    // An empty key becomes 0 through toLongLong(), so with no vehicle chosen the panel is asked
    // for entry 0.
    PassPanel->LoadList(u"OfEntry"_s, {{u"bb"_s, CurrentKey().toLongLong()}});
}

void TB_CLJC::Act(int act)
{
    switch (act) {
    case ActRelease: Release(); break;
    case ActReport: OpenGated(this, 8013, u"TB_CheLiang_View"_s); break;
    case ActDeleteEntry: DeleteEntry(); break;
    case ActPrefix: {
        bool ok = false;
        const QString prefix = QInputDialog::getText(this, u"车牌号前位"_s, u"车牌号前位"_s, QLineEdit::Normal, {}, &ok);
        // ok separates Cancel, which does nothing, from an empty answer, which AddPrefix() refuses
        // with a message.
        if (ok)
            AddPrefix(prefix);
        break;
    }
    default: TGateWindow::Act(act); break;
    }
}

bool TB_CLJC::AddPrefix(const QString &prefix)
{
    const QString name = prefix.trimmed();
    if (name.isEmpty()) {
        Shell::Message(this, u"车牌号前位不能为空"_s, Caption, QMessageBox::Critical);
        return false;
    }
    TClientDataSet d;
    d.SetProvider(Provider(u"DP_ChePaiHao_List"_s));
    try {
        OpenStatement(d, u"Same"_s, {{u"name"_s, name}});
        if (d.RecordCount() > 0) {
            Shell::Message(this, u"车牌号前位已重复,请重新输入,谢谢！"_s, CaptionShort, QMessageBox::Information);
            return false;
        }
        // The same data set is opened with another statement, so the result of the duplicate check
        // is closed first.
        d.Close();
        OpenStatement(d, u"Open"_s);
        d.AppendRecord({{u"Name"_s, name}});
        // AppendRecord() changes only the local set; ApplyUpdates(0) sends it and returns the
        // number of errors, so anything but 0 means the prefix was not stored.
        if (d.ApplyUpdates(0) != 0) {
            Shell::Message(this, SaveFailedText, CaptionShort, QMessageBox::Information);
            return false;
        }
    } catch (const TDbError &e) {
        Answer::SayFailure(this, e, SaveFailedText, CaptionShort, QMessageBox::Information);
        return false;
    }
    // Added to the box directly, which spares a reload; it stands last until FormShow() reads the
    // list again.
    if (auto *box = qobject_cast<QComboBox *>(FieldWidget(u"Prefix"_s)))
        box->addItem(name);
    return true;
}

void TB_CLJC::CompleteSave(QVariantMap &values)
{
    const QString prefix = FieldText(u"Prefix"_s).trimmed();
    const QString number = FieldText(u"B_Name"_s).trimmed();
    // 粤S and 12345 give "粤S 12345". If either part is blank the whole plate is saved empty, never
    // half a plate.
    values.insert(u"B_ChePaiHao"_s, prefix.isEmpty() || number.isEmpty() ? QString() : prefix + u' ' + number);
}

void TB_CLJC::AfterSave(const QString &key)
{
    Q_UNUSED(key);
    // The key is not needed, as LoadPasses() takes the current row's.
    LoadPasses();
}

void TB_CLJC::Release()
{
    if (IsEditing() || refused(2))
        return;
    QString entry = CurrentKey();
    const QString pass = PassPanel->CurrentKey();
    // A voided pass stops here, before the question is asked.
    if (PassPanel->StateText() == u"已作废"_s) {
        Shell::Message(this, u"此条放行单已作废。"_s, Caption, QMessageBox::Information);
        return;
    }
    const QString ask = u"车牌号:"_s + PassPanel->FieldText(u"ChePai"_s).trimmed() + u" 确定要放行吗？"_s;
    // The entry is released together with the pass shown, so its number B_NO goes along. False
    // ends the method without the success message.
    if (!checkAskDo(u"release"_s, entry, {{u"B_NO"_s, pass}}, ask, QMessageBox::Information))
        return;
    Shell::Message(this, u"信息处理完毕！"_s, CaptionShort, QMessageBox::Information);
    // Reloads vehicles and passes, so the lists reflect the release.
    FormShow();
}

void TB_CLJC::DeleteEntry()
{
    if (IsEditing())
        return;
    QString key = keyToActOn(u"删除"_s);
    if (key.isEmpty())
        return;
    QString reason, note;
    // This first call, with true, only asks whether the delete is allowed and what it would take
    // along; the delete itself is the second call, after the answer.
    if (!CallGate(u"delete"_s, key, {}, true, reason, &note)) {
        SayReason(this, reason, Caption, QMessageBox::Information);
        return;
    }
    // The passes the question names, each with its mark as read now: the
    // delete removes them only as they are now (one edited or added before
    // the confirm refuses it).
    const QVariantMap passes = LastNoted().toMap();
    QString ask = u"确认要删除这条信息吗？一旦删除将无法恢复。"_s;
    // note holds the number of passes as text; an empty or non-numeric one counts as 0 and adds no
    // line.
    if (note.toInt() > 0)
        ask += u"\n该车辆的 "_s + note + u" 张未审核或已作废的放行单将一起删除。"_s;
    // No is the default button, so a hasty Enter deletes nothing.
    if (Shell::Message(this, ask, CaptionShort, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
                       QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (CallGate(u"delete"_s, key, {{u"Passes"_s, passes}}))
        FormShow();
}

