// The sample notice and the sample register.
#include "facilities/gate/gateforms.h"

#include "core/gridtools.h"
#include "core/pickdispatch.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"


using namespace Qt::StringLiterals;
using namespace GateForms;

// ================================================================ samples

TE_YangBTong::TE_YangBTong(const TGateFormConsts &consts, QWidget *parent) : TGateWindow(consts, parent)
{
    // Each reset of the list renews the title from the dates of its rows. The direct call below
    // covers the state before the first reset.
    connect(List, &QAbstractItemModel::modelReset, this, &TE_YangBTong::UpdatePrintTitle);
    UpdatePrintTitle();
}

void TE_YangBTong::UpdatePrintTitle()
{
    QStringList dates;
    for (int r = 0; r < List->RecordCount(); ++r)
        dates << TextOf(List->Value(r, u"YB_LuRuRQ"_s));
    PopupMenu1->SetPrintTitle(SamplePrintTitle(dates));
}

void TE_YangBTong::Act(int act)
{
    if (act == ActFindDialog) {
        if (IsEditing())
            return;
        TE_F_YBT dialog(this, false, this);
        dialog.exec();
        // The dialog may have left another row current, so the fields are filled again when it
        // closes.
        ShowCurrentRow();
        return;
    }
    TGateWindow::Act(act);
}

TE_YBJCHDJ::TE_YBJCHDJ(QWidget *parent) : TE_YangBTong(GateForms::Samples, parent) {}

void TE_YBJCHDJ::Act(int act)
{
    if (act == ActPickNotice)
        PickNotice();
    else
        TE_YangBTong::Act(act);
}

void TE_YBJCHDJ::PickNotice()
{
    if (!IsEditing())
        return;
    QString r1, notice, r3;
    PickBasicData(u"8014"_s, u"GetYangBanChuBanDengJi"_s, r1, notice, r3);
    if (notice.trimmed().isEmpty())
        return;   // closed without a choice: the entry keeps what it had
    // Has to be set before CopyNotice, which reads the notice number back from this field.
    SetFieldText(u"YB_NO_T"_s, notice.trimmed());
    CopyNotice();
}

void TE_YBJCHDJ::CopyNotice()
{
    // The two arrays are paired by position, and the loop below counts their six entries. Only the
    // last pair differs: YB_ZhiBiao of the notice fills YB_YeWu.
    static const char *const to[] = {"YB_DH", "YB_NAME", "YB_GG", "YB_DW", "YB_LaiRQ", "YB_YeWu"};
    static const char *const from[] = {"YB_DH", "YB_NAME", "YB_GG", "YB_DW", "YB_LaiRQ", "YB_ZhiBiao"};
    TClientDataSet d;
    d.SetProvider(Provider(u"DP_E_YangBan_Sel"_s));
    // Stays false when the notice is not found or the read fails; all six fields are then emptied,
    // so that no data of an earlier notice stands under the new number.
    bool found = false;
    try {
        OpenStatement(d, u"Doc"_s, {{u"no"_s, FieldText(u"YB_NO_T"_s).trimmed()}});
        found = d.RecordCount() > 0;
    } catch (const TDbError &) {
    }
    for (int i = 0; i < 6; ++i)
        SetFieldText(QString::fromUtf8(to[i]), found ? TextOf(d.Value(0, QString::fromUtf8(from[i]))) : QString());
}

