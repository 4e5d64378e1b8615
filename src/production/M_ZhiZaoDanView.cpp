/*
 * Shows an order for reading, with the remark as the one thing that can be changed, and prints it
 * with or without prices. It reuses the production document window but points its datasets at view
 * providers, hides the edit buttons and renames the print menu. Loading fills the paper form from
 * a single row that also carries the pictures. Both print hooks go through printSets, which builds
 * a one-row copy of the order. The priced preview reads the user's rights again before it hands
 * over to the base class.
 */
#include "production/M_ZhiZaoDanView.h"

#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/reportbridge.h"
#include "core/rights.h"
#include "core/settings.h"
#include "core/tablehelpers.h"
#include "platform/dataset/clientdataset.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/shell.h"
#include "production/orderpaperform.h"
#include "production/productionfind.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace Production;

TM_ZhiZDanView::TM_ZhiZDanView(QWidget *parent) : TProductionDocWindow(Order, parent)
{
    setObjectName(u"TM_ZhiZDanView"_s);
    // CDTop and CDState are inherited, and only their source changes here. Both get the same view
    // provider, so the two read from one place.
    CDTop->setObjectName(u"CD_ShChZhiZao_TopView"_s);
    CDMainView = new TClientDataSet(this);
    CDMainView->setObjectName(u"CD_ShChZhiZao_mainView"_s);
    CDBZView = new TClientDataSet(this);
    CDBZView->setObjectName(u"CD_ShChZhiZao_TOP_BZView"_s);
    if (fm_data) {
        CDTop->SetProvider(fm_data->RemoteProvider(u"DP_ShChZhiZao_TopView"_s));
        CDState->SetProvider(fm_data->RemoteProvider(u"DP_ShChZhiZao_TopView"_s));
        CDMainView->SetProvider(fm_data->RemoteProvider(u"DP_ShChZhiZao_MainView"_s));
        CDBZView->SetProvider(fm_data->RemoteProvider(u"DP_ShChZhiZao_TOP_BZView"_s));
    }
    CDMainView->SetReadOnly(true);
    // Has no provider: printSets loads it with the row to print.
    CDPrintView = new TClientDataSet(this);
    CDPrintView->setObjectName(u"CD_ShChZhiZao_mainPrint"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(BuildToolBar());
    // The view never edits: only find, move, audit, print, close-out, refresh and exit.
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, SpeedButton6,
                           SpeedButton13})
        HideToolButton(b);
    // Only separators are counted, because the test for one comes first in the condition. The
    // first two are hidden; at the third the count is already 2, so it stays visible.
    int separators = 0;
    for (QAction *a : ToolBar1->actions())
        if (a->isSeparator() && separators++ < 2)
            a->setVisible(false);   // the separators of the hidden edit buttons
    SetToolCaptions({{7, "查找 &F"}, {8, "前单 &B"}, {9, "后单 &N"}, {10, "审核 &S"}, {11, "打印 &P"}, {15, "刷新 &R"},
                     {12, "退出 &Q"}});

    layout->addWidget(BuildStatusPanel(true));
    CheckBoxPrint = new QCheckBox(u"显示打印窗口"_s, this);
    CheckBoxPrint->setObjectName(u"CheckBoxPrint"_s);
    CheckBoxPrint->setChecked(true);
    // The prints: the preview with prices (9000.rls) only for who may see
    // both, the direct print (900001.rls) without, its dialog by the box.
    m_rules.priced = TPricedPrint::BothOrRefused;
    m_rules.pricedRefusal = u"您没有这个打印权限(含有单价或金额)，请联系管理员。"_s;
    m_rules.direct = TDirectPrint::Unpriced;
    m_rules.directCaption = QString();
    m_rules.printDialog = CheckBoxPrint;
    // The status panel stays disabled; the print box sits beside it.
    static_cast<QGridLayout *>(Panel52->layout())->addWidget(CheckBoxPrint, 1, 0, 1, 4);
    // Qt disables the children of a disabled widget, so the panel itself must be enabled for the
    // print box to work. The line edits are then disabled one by one to keep the status fields
    // closed to input.
    Panel52->setEnabled(true);
    for (QLineEdit *e : Panel52->findChildren<QLineEdit *>())
        e->setEnabled(false);

    m_form = new TOrderPaperForm(EditCloseState);
    ScrollBox1 = BuildPaperBox(m_form);
    ScrollBox1->verticalScrollBar()->setSingleStep(25);
    SetWheelStep(ScrollBox1);
    layout->addWidget(ScrollBox1, 1);

    Panel53 = new QFrame(this);
    Panel53->setObjectName(u"Panel53"_s);
    auto *g = new QGridLayout(Panel53);
    g->setContentsMargins(4, 2, 4, 2);
    MemoTOP_BZ = NewRemarkMemo();
    BitBtn1 = NewRemarkSave();
    connect(BitBtn1, &QPushButton::clicked, this, &TM_ZhiZDanView::BitBtn1Click);
    g->addWidget(new QLabel(u"特别说明"_s), 0, 0);
    g->addWidget(MemoTOP_BZ, 0, 1);
    g->addWidget(BitBtn1, 0, 2);
    g->setColumnStretch(1, 1);
    layout->addWidget(Panel53);

    PMFind = new QMenu(this);
    MenuItem1 = PMFind->addAction(u"&A 精简查找"_s, this, &TM_ZhiZDanView::MenuItem1Click);
    MenuItem2 = PMFind->addAction(u"&B 复杂查找"_s, this, &TM_ZhiZDanView::MenuItem2Click);
    // PMPrView and NPrE are second names for the inherited menu and action, not copies. A change
    // of text or visibility through one name shows through the other.
    PMPrView = PopupMenu3;
    NPrE = NPrD;
    NPrA->setText(u"&A 打印预览(有预览) "_s);
    NPrC->setText(u"&B 直接打印(无预览)"_s);
    NPrD->setText(u"&C 打印报表设计"_s);
    NPrA->setVisible(true);
    NPrB->setVisible(false);
    NPrC->setVisible(true);
    // Last for the same reason as in the order window: SetEditPanels needs the form and the remark
    // widgets to exist.
    SetMode(TMode::Browse);
}

QString TM_ZhiZDanView::CloseOutCode() const
{
    return Settings::ProductionCode(u"ViewCloseOutCode"_s);
}

// The argument is ignored, so the form stays read-only and the calculator off in every mode, while
// the remark panel stays enabled. Panel52 is left alone, because disabling it would also disable
// the print box.
void TM_ZhiZDanView::SetEditPanels(bool)
{
    m_form->SetReadOnly(true);
    m_form->SetCalculatorEnabled(false);
    Panel53->setEnabled(true);
    ShowRemarkRule(MemoTOP_BZ, BitBtn1, u"ViewRemarkCode"_s);
}

void TM_ZhiZDanView::LoadRows(const QString &no)
{
    QVariantMap row;
    m_storedRemark.clear();
    try {
        // Both datasets are closed even when no number is given, so no rows of the previous order
        // remain for printSets to print.
        CDMainView->Close();
        CDBZView->Close();
        if (!no.isEmpty()) {
            // Both queries are opened before a field is read. If either fails, row and remark are
            // still empty, and the code after the handler empties the display instead of keeping
            // the old order.
            for (TClientDataSet *ds : {CDMainView, CDBZView}) {
                ds->SetStatement(u"Doc"_s);
                ds->BindValue(u"no"_s, no);
                ds->Open();
            }
            if (CDMainView->RecordCount() > 0)
                for (const QString &f : CDMainView->FieldNames())
                    row.insert(f, CDMainView->FieldByName(f));
            if (CDBZView->RecordCount() > 0)
                m_storedRemark = CDBZView->AsString(u"TOP_BZ"_s);
        }
    } catch (const TDbError &e) {
        Answer::SayFailure(this, e, u"读取生产制造单没有成功。"_s, Caption, QMessageBox::Critical);
    }
    m_form->Load(row);
    QVariantMap pictures;
    // A missing field gives an invalid QVariant, which counts as null, so an order that was not
    // found passes an empty picture map. With either TOPID or PIC set, all seven fields are
    // passed, including the null ones.
    if (!row.value(u"TOPID"_s).isNull() || !row.value(u"PIC"_s).isNull())
        for (const char *f : {"TOPID", "PIC", "PIC2", "PIC3", "PIC4", "PIC5", "PIC6"})
            pictures.insert(QLatin1String(f), row.value(QLatin1String(f)));
    m_form->SetAttachments(pictures);
    MemoTOP_BZ->setPlainText(m_storedRemark);
}

void TM_ZhiZDanView::SpeedButton7Click()
{
    // popup expects screen coordinates, so the button's lower left corner is mapped from its own
    // coordinates, and the menu opens just below it.
    PMFind->popup(SpeedButton7->mapToGlobal(QPoint(0, SpeedButton7->height())));
}

// The quick and the full search each have their own member, so opening one does not take the place
// of the other.
void TM_ZhiZDanView::MenuItem1Click()
{
    OpenFind(m_quick, ProductionFinds::Quick);
}

void TM_ZhiZDanView::MenuItem2Click()
{
    OpenFind(m_find, ProductionFinds::View);
}

void TM_ZhiZDanView::BitBtn1Click()
{
    // The settings key must be the one SetEditPanels gives to ShowRemarkRule, or the rule shown
    // would differ from the one used for saving.
    SaveRemark(u"ViewRemarkCode"_s, MemoTOP_BZ->toPlainText(), m_storedRemark);
}

// ------------------------------------------------------------ print

bool TM_ZhiZDanView::printSets(QList<QAbstractItemModel *> &sets, QStringList &names)
{
    // The body as the paper shows it: the stored "True"/"False" of the check
    // boxes as tick marks, every other field as read.
    TResultSet rs;
    // With no order loaded, rs stays empty and is loaded all the same, which removes the row of an
    // earlier print.
    if (CDMainView->Active() && CDMainView->RecordCount() > 0) {
        QVariantMap values;
        rs.fields = CDMainView->FieldNames();
        for (const QString &f : std::as_const(rs.fields))
            values.insert(f, CDMainView->FieldByName(f));
        values = PrintedBody(values);
        TRow row;
        // A QVariantMap is sorted by key, so the row is rebuilt in the order of rs.fields. With
        // fields TOPID, PIC the map would give PIC first, and each value would land under the
        // other's name.
        for (const QString &f : std::as_const(rs.fields))
            row << values.value(f);
        rs.rows << row;
    }
    CDPrintView->LoadResult(rs);
    CDPrintView->First();
    sets = {CDTop, CDPrintView};
    names = {u"TOP"_s, u"Main"_s};
    AddCompanyPrintSet(sets, names);
    return true;
}

// This hook drops the result of printSets, which is always true, and adds no print variables.
void TM_ZhiZDanView::PrintData(QList<QAbstractItemModel *> &sets, QStringList &names, QHash<QString, QString> &)
{
    printSets(sets, names);
}

void TM_ZhiZDanView::NPrAClick()
{
    // The price rights of the view's own function row, read now: the login's
    // flags may be another window's.
    TFuncRights r;
    try {
        r = ReadFuncRights(UserCode(), Kind().funcId);
    } catch (const TDbError &) {
        // A failed read takes the refused rights instead of keeping flags from an earlier read.
        r = TFuncRights::Refused();
    }
    // Only these two flags are replaced; the rest of m_rights stays as it was. They must be set
    // before the base call, so that it works with the fresh values.
    m_rights.JJ = r.JJ.trimmed();
    m_rights.JE = r.JE.trimmed();
    TServerDocWindow::NPrAClick();
}

void TM_ZhiZDanView::NPrDClick()
{
    // The empty code is tested first: with no user and no supervisor code set, the two would be
    // equal and the design mode would open.
    if (UserCode().isEmpty() || UserCode() != SupervisorCode()) {
        Shell::Message(this, u"您没有这个报表设计权限，请联系管理员。"_s, CaptionShort, QMessageBox::Information);
        return;
    }
    RunPrint(PricedTemplateName(FunctionId()), true);
}

// Hands over the same sets as PrintData, so both print routes show the same order data.
bool TM_ZhiZDanView::PreparePrint(QList<QAbstractItemModel *> &sets, QStringList &names)
{
    return printSets(sets, names);
}

// Naming the class switches off virtual dispatch, so an override in TProductionDocWindow is passed
// over and the call cannot come back to this method.
void TM_ZhiZDanView::RunPrint(const QString &templateName, bool design)
{
    TServerDocWindow::RunPrint(templateName, design);   // the report library's template, not the FastReport one
}
