/*
 * Shows one manufacturing order and hands its edited values over for saving and printing. Loading
 * queries four datasets by order number, merges body and packing into one map for the paper form,
 * and passes the pictures on separately. On a save the form is the source again: the number is
 * checked, then body and packing go into the argument list. The remark takes its own route, with
 * m_storedRemark holding the text last read. Printing builds a one-row dataset from what the
 * window shows, not from the rows read.
 */
#include "production/M_ZhiZaoDan.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/settings.h"
#include "core/tablehelpers.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"
#include "platform/grid/gridformat.h"
#include "production/orderpaperform.h"
#include "production/productionfields.h"
#include "production/productionfind.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace Production;

namespace {
// The dataset belongs to owner through Qt's parent link. Without the data module it is still
// created, but has no provider.
TClientDataSet *remote(QObject *owner, const QString &name, const QString &provider)
{
    auto *ds = new TClientDataSet(owner);
    ds->setObjectName(name);
    if (fm_data)
        ds->SetProvider(fm_data->RemoteProvider(provider));
    ds->SetReadOnly(true);
    return ds;
}

// A closed or empty dataset gives an empty map, so callers can merge and look up fields without
// checking first.
QVariantMap rowOf(const TClientDataSet *ds)
{
    QVariantMap m;
    if (!ds->Active() || ds->RecordCount() == 0)
        return m;
    for (const QString &f : ds->FieldNames())
        m.insert(f, ds->FieldByName(f));
    return m;
}
} // namespace

TM_ZhiZDan::TM_ZhiZDan(QWidget *parent) : TProductionDocWindow(Order, parent)
{
    setObjectName(u"TM_ZhiZDan"_s);
    CDMain = remote(this, u"CD_ShChZhiZao_main"_s, u"DP_ShChZhiZao_Main"_s);
    CDBaoZH = remote(this, u"CD_ShChZhiZao_BaoZH"_s, u"DP_ShChZhiZao_BaoZH"_s);
    CDIMG = remote(this, u"CD_ShChZhiZao_IMG"_s, u"DP_ShChZhiZao_IMG"_s);
    CDBZ = remote(this, u"CD_ShChZhiZao_TOP_BZ"_s, u"DP_ShChZhiZao_TOP_BZ"_s);
    // This dataset has no provider: PrintData fills it locally with LoadResult.
    CDPrint = new TClientDataSet(this);
    CDPrint->setObjectName(u"frxDBDataset2"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(BuildToolBar());
    layout->addWidget(BuildStatusPanel(true));

    m_form = new TOrderPaperForm(EditCloseState);
    ScrollBox1 = BuildPaperBox(m_form);
    ScrollBox1->setWidgetResizable(false);
    SetWheelStep(ScrollBox1);
    layout->addWidget(ScrollBox1, 1);

    Panel53 = new QFrame(this);
    Panel53->setObjectName(u"Panel53"_s);
    Panel53->setFrameShape(QFrame::StyledPanel);
    auto *g = new QGridLayout(Panel53);
    g->setContentsMargins(4, 2, 4, 2);
    EditJianLi = new QLineEdit;
    EditJianLi->setReadOnly(true);
    EditXiuGai = new QLineEdit;
    EditXiuGai->setReadOnly(true);
    EditJianLi->setMinimumWidth(140);
    EditXiuGai->setMinimumWidth(140);
    MemoTOP_BZ = NewRemarkMemo();
    BitBtn1 = NewRemarkSave();
    connect(BitBtn1, &QPushButton::clicked, this, &TM_ZhiZDan::BitBtn1Click);
    g->addWidget(new QLabel(u"建立时间"_s), 0, 0);
    g->addWidget(EditJianLi, 0, 1);
    g->addWidget(new QLabel(u"最后修改时间"_s), 1, 0);
    g->addWidget(EditXiuGai, 1, 1);
    g->addWidget(new QLabel(u"特别说明"_s), 0, 2, 2, 1);
    g->addWidget(MemoTOP_BZ, 0, 3, 2, 1);
    g->addWidget(BitBtn1, 0, 4, 2, 1);
    g->setColumnStretch(3, 1);
    layout->addWidget(Panel53);
    // The mode is set last because SetEditPanels works on the form, the remark panel, the memo and
    // the button, which must all exist by then.
    SetMode(TMode::Browse);
}

// The key differs from the one the view window uses, so the two windows can be configured apart.
QString TM_ZhiZDan::CloseOutCode() const
{
    return Settings::ProductionCode(u"OrderCloseOutCode"_s);
}

// ------------------------------------------------------------ rows

void TM_ZhiZDan::LoadRows(const QString &no)
{
    QVariantMap body, packing, pictures;
    // Cleared before the read, so that a failed read cannot leave the previous order's remark
    // behind.
    m_storedRemark.clear();
    if (!no.isEmpty()) {
        try {
            // All four datasets are opened before a row is copied. If the third fails, body,
            // packing and pictures are all still empty, and the form is loaded with an empty map
            // instead of a mix of two orders.
            for (TClientDataSet *ds : {CDMain, CDBaoZH, CDIMG, CDBZ}) {
                ds->Close();
                ds->SetStatement(u"Doc"_s);
                ds->BindValue(u"no"_s, no);
                ds->Open();
            }
            body = rowOf(CDMain);
            packing = rowOf(CDBaoZH);
            pictures = rowOf(CDIMG);
            m_storedRemark = rowOf(CDBZ).value(u"TOP_BZ"_s).toString();
        } catch (const TDbError &e) {
            Answer::SayFailure(this, e, u"读取生产制造单没有成功。"_s, Caption, QMessageBox::Critical);
        }
    } else {
        for (TClientDataSet *ds : {CDMain, CDBaoZH, CDIMG, CDBZ})
            ds->Close();
    }
    // Packing fields are laid over the body and win where names are equal, except for the order
    // number in any letter case, which stays the body's.
    QVariantMap all = body;
    for (auto it = packing.cbegin(); it != packing.cend(); ++it)
        if (it.key().compare(u"Top_NO"_s, Qt::CaseInsensitive) != 0)
            all.insert(it.key(), it.value());
    m_form->Load(all);
    m_form->SetAttachments(pictures);
    MemoTOP_BZ->setPlainText(m_storedRemark);
    // The two times come from CDTop and not from the datasets opened above, so they need a current
    // row there as well as an order number.
    const bool row = CDTop->Active() && CDTop->RecordCount() > 0 && !no.isEmpty();
    EditJianLi->setText(row ? GridFormat::ShownDateText(CDTop->AsString(u"Top_RQ"_s)) : QString());
    EditXiuGai->setText(row ? GridFormat::ShownDateText(CDTop->AsString(u"X_RQ1"_s)) : QString());
}

// The creation time is copied from EditTopRQ as it stands, so that box must be filled before this
// runs.
void TM_ZhiZDan::ClearForNew()
{
    m_form->ClearForNew();
    MemoTOP_BZ->clear();
    m_storedRemark.clear();
    EditJianLi->setText(EditTopRQ->text());
    EditXiuGai->clear();
}

// The form and the remark panel are enabled in turn, never together. The status panel stays
// disabled in both modes.
void TM_ZhiZDan::SetEditPanels(bool editing)
{
    m_form->SetReadOnly(!editing);
    m_form->SetCalculatorEnabled(editing);
    Panel53->setEnabled(!editing);
    Panel52->setEnabled(false);
    // The remark is stored on its own, never with the order being edited.
    ShowRemarkRule(MemoTOP_BZ, BitBtn1, u"OrderRemarkCode"_s,
                   editing ? u"特别说明单独保存：请先保存或取消正在编辑的单据。"_s : QString());
}

// An empty result means the save may go on. A number of blanks only counts as empty, and
// FillSaveArgs trims the same way, so the value checked is the value handed over.
QString TM_ZhiZDan::SaveRefusal() const
{
    if (m_form->Text(u"ShChDHao"_s).trimmed().isEmpty())
        return u"生产单号不能为空"_s;
    return {};
}

// Writes to places 3 to 5 by index, so args must already hold at least six entries.
void TM_ZhiZDan::FillSaveArgs(QVariantList &args) const
{
    args[3] = QVariantMap{{u"ShChDHao"_s, m_form->Text(u"ShChDHao"_s).trimmed()}};
    args[4] = m_form->BodyValues();
    args[5] = m_form->PackingValues();
}

// ------------------------------------------------------------ remark, print

void TM_ZhiZDan::BitBtn1Click()
{
    // The button's panel is disabled while editing, but the slot is public and can be called
    // directly, so the mode is checked here too.
    if (Mode() != TMode::Browse)
        return;
    SaveRemark(u"OrderRemarkCode"_s, MemoTOP_BZ->toPlainText(), m_storedRemark);
}

void TM_ZhiZDan::PrintData(QList<QAbstractItemModel *> &sets, QStringList &names, QHash<QString, QString> &vars)
{
    // The body as the paper form shows it, with the packing and the remark.
    TResultSet rs;
    TRow row;
    // Later inserts win: packing over body, then the remark as it stands in the memo and the
    // window's document number over both. PrintedBody runs after that, on the complete set.
    QVariantMap values = m_form->BodyValues();
    const QVariantMap packing = m_form->PackingValues();
    for (auto it = packing.cbegin(); it != packing.cend(); ++it)
        values.insert(it.key(), it.value());
    values.insert(u"TOP_BZ"_s, MemoTOP_BZ->toPlainText());
    values.insert(u"Top_NO"_s, DocNo());
    values = PrintedBody(values);
    // Field names and values are appended in the same pass, so the value at each place in the row
    // belongs to the field name at that place.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        rs.fields << it.key();
        row << it.value();
    }
    rs.rows << row;
    CDPrint->LoadResult(rs);
    CDPrint->First();
    // The two lists are matched by position, so a set added to one needs its name at the same
    // place in the other. The assignments replace whatever the caller passed in, while vars is
    // only added to.
    sets = {CDTop, CDPrint};
    names = {u"frxDBDataset1"_s, u"frxDBDataset2"_s};
    AddCompanyPrintSet(sets, names);
    vars.insert(u"AuditState"_s, AuditText());
    vars.insert(u"CloseState"_s, CloseText());
}
