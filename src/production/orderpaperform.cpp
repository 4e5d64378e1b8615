/*
 * Lays out the manufacturing order as a fixed-width paper of ruled zones and moves its values in
 * and out as texts keyed by column name. The add helpers register each box in a lower-case map,
 * and reading, loading, locking and focus moves all go through that map. Enter reaches
 * eventFilter, which passes the column to EnterPressed; from there either the focus moves on or
 * runCarton calculates on a copy of the texts and writes back what changed. Attachments take their
 * own path: Load and SetReadOnly pass over their boxes, and SetAttachments fills them and sets the
 * link labels.
 */
#include "production/orderpaperform.h"
#include "platform/shell/typeddate.h"

#include "core/settings.h"
#include "platform/shell/boxlook.h"
#include "platform/shell/shell.h"
#include "production/cartoncalc.h"
#include "production/productionfields.h"
#include "platform/grid/datebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QColor SkyBlue(166, 202, 240);

// Enter moves the focus from the first column to the second.
const QHash<QString, QString> &enterChain()
{
    // The keys are lower case because callers lower the column name before the lookup; the targets
    // may keep their spelling, since Control lowers them again. A column without an entry, such as
    // A_RQ2, keeps the focus. The weight pairs point at each other, so Enter goes from unit weight
    // to carton count and back.
    static const QHash<QString, QString> chain{
        {u"shchdhao"_s, u"A_GMH"_s},  {u"a_gmh"_s, u"A_ShL"_s},   {u"a_shl"_s, u"A_RQ1"_s},
        {u"a_dw1"_s, u"A_RQ1"_s},     {u"a_rq1"_s, u"A_KMH"_s},   {u"a_kmh"_s, u"A_MPai"_s},
        {u"a_mpai"_s, u"A_RQ2"_s},    {u"c_mh"_s, u"C_ICMH"_s},   {u"c_icmh"_s, u"C_GG"_s},
        {u"c_gg"_s, u"C_XS"_s},       {u"c_xs"_s, u"C_JiShen"_s}, {u"c_jishen"_s, u"C_BZ1"_s},
        {u"c_bz1"_s, u"C_JiSuanJi_M"_s},
        {u"f_xianghao"_s, u"F_XiangGuanDanHao"_s}, {u"ch"_s, u"F_XiangGuanDanHao"_s},
        {u"kz"_s, u"F_XiangGuanDanHao"_s},         {u"shm"_s, u"F_XiangGuanDanHao"_s},
        {u"xs"_s, u"F_XiangGuanDanHao"_s},         {u"tz"_s, u"F_XiangGuanDanHao"_s},
        {u"qt"_s, u"F_XiangGuanDanHao"_s},
        // the calculator's own moves
        {u"e_zhix_c_n"_s, u"E_ZhiX_K_N"_s}, {u"e_zhix_k_n"_s, u"E_ZhiX_G_N"_s},
        {u"e_zhix_c_w"_s, u"E_ZhiX_K_W"_s}, {u"e_zhix_k_w"_s, u"E_ZhiX_G_W"_s},
        {u"e_zhix_d_m"_s, u"E_ZhiX_G_M"_s}, {u"e_zhix_g_m"_s, u"E_ZhiX_D_M"_s},
        {u"e_zhix_d_j"_s, u"E_ZhiX_G_J"_s}, {u"e_zhix_g_j"_s, u"E_ZhiX_D_J"_s},
    };
    return chain;
}

// Outputs of the calculator: shown, never typed into.
bool isCalculated(const QString &column)
{
    static const QStringList outputs{u"E_ZhiX_TJ_N"_s, u"E_ZhiX_CBM_N"_s, u"E_ZhiX_TJ_W"_s, u"E_ZhiX_CBM_W"_s,
                                     u"E_ZhiX_DG_M"_s, u"E_ZhiX_DG_J"_s,  u"E_Nei"_s,       u"E_Wai"_s};
    // The comparison ignores case because addText passes the column as spelled while SetReadOnly
    // passes the lower-case map key. The carton counts (E_ZhiX_SHL and the weight rows' E_ZhiX_G)
    // are written by the calculator too, but they are not listed and so stay open for typing.
    return outputs.contains(column, Qt::CaseInsensitive);
}

// A date box shows no date at its lowest value; it keeps the text it was given
// until a date is chosen, so an older free-text value survives an edit of
// other boxes.
const QDate NoDate(1900, 1, 1);

QDate dateOf(const QString &text)
{
    return TypedDate::DayOf(text);   // the program's one date reader
}

QLabel *caption(const QString &text)
{
    auto *l = new QLabel(text);
    l->setWordWrap(false);
    return l;
}

QLabel *zoneLabel(const QString &text)
{
    auto *l = new QLabel(text);
    l->setStyleSheet(u"color: red; font-weight: bold;"_s);
    l->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // One width for all zone labels lets the grids beside them start at the same left edge.
    l->setFixedWidth(34);
    return l;
}

} // namespace

TOrderPaperForm::TOrderPaperForm(QLineEdit *closeStateBox, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"Panel2"_s);
    // Without this the widget would not paint the Window colour set in the palette below.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, SkyBlue);
    setPalette(p);
    setFixedWidth(800);
    build(closeStateBox);
}

QWidget *TOrderPaperForm::addControl(QWidget *w, const QString &column, int width)
{
    // The "DB" prefix is what eventFilter looks for and strips to get the column back, so a box
    // named otherwise would not react to Enter.
    w->setObjectName(u"DB"_s + column);
    if (width > 0)
        w->setFixedWidth(width);
    // Two records with different spelling: the map is lower case for lookups in any case, while
    // m_columns keeps the original names because the carton routines look up their hash by exact
    // name.
    m_controls.insert(column.toLower(), w);
    m_columns << column;
    return w;
}

// Call this once the box is set up: an editable combo box has its inner line edit only after
// setEditable(true), and an edit created later would not be watched.
void TOrderPaperForm::watchEnter(QWidget *w)
{
    w->installEventFilter(this);
    // the line edit inside a date or combo box gets the key first
    for (QLineEdit *e : w->findChildren<QLineEdit *>())
        e->installEventFilter(this);
}

QWidget *TOrderPaperForm::addText(const QString &column, int width)
{
    auto *e = new QLineEdit;
    if (isCalculated(column))
        e->setReadOnly(true);
    watchEnter(e);
    return addControl(e, column, width);
}

QWidget *TOrderPaperForm::addDate(const QString &column, int width)
{
    auto *d = new TDateBox;
    DateBox::BindColumn(d, u"M_ShChZhiZao_Main."_s + column);
    d->setDisplayFormat(u"yyyy/MM/dd"_s);
    d->setCalendarPopup(true);
    // Qt shows the special text whenever the date equals the minimum, so NoDate must be the
    // minimum for the box to look blank. The special text is a space because an empty one turns
    // the feature off.
    d->setMinimumDate(NoDate);
    d->setSpecialValueText(u" "_s);   // no date
    d->setDate(NoDate);
    watchEnter(d);
    return addControl(d, column, width);
}

QWidget *TOrderPaperForm::addMemo(const QString &column, int height)
{
    auto *e = new QPlainTextEdit;
    e->setFixedHeight(height);
    // Tab leaves the memo instead of being typed into it. Enter is not watched here, so it still
    // starts a new line.
    e->setTabChangesFocus(true);
    return addControl(e, column);
}

QCheckBox *TOrderPaperForm::addCheck(const QString &column, const QString &text)
{
    auto *c = new QCheckBox(text);
    addControl(c, column);
    return c;
}

QWidget *TOrderPaperForm::addCombo(const QString &column, const QStringList &items)
{
    auto *c = new QComboBox;
    c->setEditable(true);
    c->addItems(items);
    // Adding items to an empty combo box selects the first one; this takes the selection back so
    // that the box starts blank.
    c->setCurrentIndex(-1);
    watchEnter(c);
    return addControl(c, column);
}

void TOrderPaperForm::build(QLineEdit *closeStateBox)
{
    Shell::InstallBoxLook();   // boxes that take no typing on the paper's ground
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(0);
    // Each call appends to the outer layout, so the order of the calls is the order on the paper.
    // The group box and the attachment labels exist only after their zones are built, and
    // SetCalculatorEnabled and SetAttachments depend on them.
    buildTitle(outer, closeStateBox);
    buildOrderZone(addZone(outer, u"1区"_s));
    buildColourZone(addZone(outer, u"2区"_s));
    buildProductZone(addZone(outer, u"3区"_s));
    QGridLayout *g = addZone(outer, u"4区"_s);
    g->addWidget(caption(u"包装方式："_s), 0, 0);
    g->addWidget(addMemo(u"D_BaoZhuang"_s, 56), 0, 1);
    buildCalculatorZone(addZone(outer, u"5区"_s));
    buildCartonZone(addZone(outer, u"6区"_s));
    buildArchiveZone(addZone(outer, u"7区"_s));
    buildAttachmentZone(addZone(outer, u"8区"_s));
    outer->addStretch(1);
}

// Title, form number, production number and the close state.
void TOrderPaperForm::buildTitle(QVBoxLayout *outer, QLineEdit *closeStateBox)
{
    auto *top = new QGridLayout;
    auto *title = new QLabel(u"生产制造单"_s);
    title->setObjectName(u"LabelTitle"_s);
    title->setStyleSheet(u"font-size: 20pt; font-weight: bold;"_s);
    title->setAlignment(Qt::AlignCenter);
    auto *formNo = new QLabel(u"Form No：R-P-003/A"_s);
    top->addWidget(formNo, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    top->addWidget(title, 0, 1, 2, 1);
    top->addWidget(caption(u"生产单号"_s), 0, 2);
    top->addWidget(addText(u"ShChDHao"_s, 150), 0, 3);
    // The close state box comes from the caller and is only placed here, not registered, so Load,
    // ClearForNew and SetReadOnly leave it alone. With a null pointer its row is left out.
    if (closeStateBox) {
        top->addWidget(caption(u"结案状态"_s), 1, 2);
        closeStateBox->setFixedWidth(150);
        top->addWidget(closeStateBox, 1, 3);
    }
    top->setColumnStretch(1, 1);
    outer->addLayout(top);
}

// One ruled zone: a red label at the left and its grid.
QGridLayout *TOrderPaperForm::addZone(QVBoxLayout *outer, const QString &name)
{
    auto *frame = new QFrame;
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    auto *h = new QHBoxLayout(frame);
    h->setContentsMargins(2, 3, 4, 3);
    h->addWidget(zoneLabel(name));
    auto *g = new QGridLayout;
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(3);
    // The grid joins the frame's layout before it is returned, so the boxes that callers add
    // become children of the frame.
    h->addLayout(g, 1);
    outer->addWidget(frame);
    return g;
}

// 1区: models, quantity and the two dates.
void TOrderPaperForm::buildOrderZone(QGridLayout *g)
{
    g->addWidget(caption(u"公司型号"_s), 0, 0);
    g->addWidget(addText(u"A_GMH"_s), 0, 1);
    g->addWidget(caption(u"数  量"_s), 0, 2);
    auto *qty = new QHBoxLayout;
    qty->addWidget(addText(u"A_ShL"_s));
    qty->addWidget(addText(u"A_DW1"_s, 50));
    g->addLayout(qty, 0, 3);
    g->addWidget(caption(u"交货日期"_s), 0, 4);
    g->addWidget(addDate(u"A_RQ1"_s, 100), 0, 5);
    g->addWidget(caption(u"客户型号"_s), 1, 0);
    g->addWidget(addText(u"A_KMH"_s), 1, 1);
    g->addWidget(caption(u"铭  牌"_s), 1, 2);
    g->addWidget(addText(u"A_MPai"_s), 1, 3);
    g->addWidget(caption(u"落单日期"_s), 1, 4);
    g->addWidget(addDate(u"A_RQ2"_s, 100), 1, 5);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

// 2区: colours.
void TOrderPaperForm::buildColourZone(QGridLayout *g)
{
    g->addWidget(caption(u"搭配"_s), 0, 0);
    g->addWidget(addCombo(u"B_DaPei"_s, {u"颜色按本厂规格"_s}), 0, 1, 1, 3);
    g->addWidget(caption(u"颜色个数"_s), 0, 4);
    g->addWidget(addText(u"B_YanSe"_s, 60), 0, 5);
    g->addWidget(addCheck(u"B_PYou"_s, u"喷油"_s), 0, 6);
    g->addWidget(addCheck(u"B_PSe"_s, u"碑色"_s), 0, 7);
    g->addWidget(addCheck(u"B_TmingSe"_s, u"碑透明色"_s), 0, 8);
    g->addWidget(caption(u"颜色"_s), 1, 0);
    const QList<QPair<QString, QString>> colours{
        {u"B_Y_Jin"_s, u"金"_s},        {u"B_Y_Yin"_s, u"银"_s},        {u"B_Y_Lv"_s, u"绿"_s},
        {u"B_Y_Lian"_s, u"蓝"_s},       {u"B_Y_Huang"_s, u"黄"_s},      {u"B_Y_Cheng"_s, u"橙"_s},
        {u"B_Y_Hong"_s, u"红"_s},       {u"B_Y_TT"_s, u"TT单色"_s},     {u"B_Y_Hui"_s, u"灰"_s},
        {u"B_Y_Ke"_s, u"克"_s},         {u"B_Y_Bai"_s, u"白"_s},        {u"B_Y_ShanJin"_s, u"闪金"_s},
        {u"B_Y_ShanYin"_s, u"闪银"_s},  {u"B_Y_ShanHong"_s, u"闪红"_s}, {u"B_Y_ShanLv"_s, u"闪绿"_s},
        {u"B_Y_ShanLian"_s, u"闪蓝"_s}, {u"B_Y_QiTa"_s, u"其他"_s}};
    // Nine colours to a row, starting at column 1: index 8 ends row 1 and index 9 starts row 2.
    // The remark sits in row 3, so there is room for 18 colours before the two collide.
    for (int i = 0; i < colours.size(); ++i)
        g->addWidget(addCheck(colours[i].first, colours[i].second), 1 + i / 9, 1 + i % 9);
    g->addWidget(caption(u"备注："_s), 3, 0);
    g->addWidget(addText(u"B_bz"_s), 3, 1, 1, 9);
}

// 3区: the product kinds and the sticker.
void TOrderPaperForm::buildProductZone(QGridLayout *g)
{
    const QStringList gameTitles{u"型号"_s, u"I.C 型号"_s, u"LCD 规格"_s, u"开机显示"_s, u"机身丝印"_s};
    for (int i = 0; i < gameTitles.size(); ++i) {
        auto *l = caption(gameTitles[i]);
        l->setAlignment(Qt::AlignCenter);
        g->addWidget(l, 0, 1 + i);
    }
    g->addWidget(addCheck(u"C_Game"_s, u"游戏机"_s), 1, 0);
    int c = 1;
    // The columns follow the order of the titles above them, so a change to one list needs the
    // same change in the other.
    for (const char *f : {"C_MH", "C_ICMH", "C_GG", "C_XS", "C_JiShen"})
        g->addWidget(addText(QLatin1String(f)), 1, c++);
    g->addWidget(addText(u"C_BZ1"_s), 2, 1, 1, 5);
    const QList<QPair<QString, QString>> kinds{
        {u"C_JiSuanJi"_s, u"计算机"_s},     {u"C_ShouBiao"_s, u"手  表"_s},   {u"C_ShouYinJi"_s, u"收音机"_s},
        {u"C_ShYingZhong"_s, u"石英钟"_s},  {u"C_LeiXieBi"_s, u"镭谢笔"_s},   {u"C_WangYuan"_s, u"望远镜"_s},
        {u"C_JiSuanGame"_s, u"计算游戏机"_s}, {u"C_WanNianLi"_s, u"万年历"_s}, {u"C_QiTa"_s, u"其它"_s}};
    auto *kindGrid = new QGridLayout;
    // Three kinds to a row, each taking two grid columns: index 4 goes to row 1 with its check box
    // in column 2 and its text in column 3. The text column's name is the check column plus "_M",
    // as in C_JiSuanJi_M, where the Enter chain leads from C_BZ1.
    for (int i = 0; i < kinds.size(); ++i) {
        kindGrid->addWidget(addCheck(kinds[i].first, kinds[i].second), i / 3, (i % 3) * 2);
        kindGrid->addWidget(addText(kinds[i].first + u"_M"_s), i / 3, (i % 3) * 2 + 1);
    }
    g->addLayout(kindGrid, 3, 0, 1, 6);
    auto *sticker = new QHBoxLayout;
    sticker->addWidget(caption(u"贴纸（由）:"_s));
    sticker->addWidget(addCheck(u"C_KeRenTiG"_s, u"客人提供"_s));
    sticker->addWidget(addCheck(u"C_XiangGTiG"_s, u"香港提供"_s));
    sticker->addWidget(addCheck(u"C_DaLu"_s, u"大陆制定"_s));
    sticker->addStretch(1);
    g->addLayout(sticker, 4, 0, 1, 6);
    g->addWidget(caption(u"内容"_s), 5, 0);
    g->addWidget(addMemo(u"C_BZ2"_s), 5, 1, 1, 5);
}

// 5区: the carton calculator.
void TOrderPaperForm::buildCalculatorZone(QGridLayout *g)
{
    GroupBox1 = new QGroupBox(u"纸箱相关计算"_s);
    GroupBox1->setObjectName(u"GroupBox1"_s);
    auto *cg = new QGridLayout(GroupBox1);
    cg->setHorizontalSpacing(4);
    const QStringList sizeTitles{u"长(CM)"_s, u"宽(CM)"_s, u"高(CM)"_s, u"CBM/箱"_s, u"数量(PCS)"_s, u"总CBM"_s};
    for (int i = 0; i < sizeTitles.size(); ++i)
        cg->addWidget(caption(sizeTitles[i]), 0, 1 + i, Qt::AlignCenter);
    int r = 1;
    // Base and suffix together must give exactly the names the carton routines build, for example
    // E_ZhiX_TJ_N; another spelling would leave the calculation with an empty input. The bases
    // stand in the order of the titles.
    for (const auto &[rowTitle, suffix] : {std::pair{u"内箱规格"_s, u"_N"_s}, std::pair{u"外箱规格"_s, u"_W"_s}}) {
        cg->addWidget(caption(rowTitle), r, 0);
        int cc = 1;
        for (const char *f : {"E_ZhiX_C", "E_ZhiX_K", "E_ZhiX_G", "E_ZhiX_TJ", "E_ZhiX_SHL", "E_ZhiX_CBM"})
            cg->addWidget(addText(QLatin1String(f) + suffix), r, cc++);
        ++r;
    }
    const QStringList weightTitles{u"单个重量(KG)"_s, u"总箱数(KG)"_s, u"总重量(KG)"_s};
    for (int i = 0; i < weightTitles.size(); ++i)
        cg->addWidget(caption(weightTitles[i]), r, 1 + i, Qt::AlignCenter);
    ++r;
    // These rows reuse the bases E_ZhiX_G and E_ZhiX_DG; only the suffix tells the carton count
    // E_ZhiX_G_M from the height E_ZhiX_G_N. The titles took row 3, so the two weight rows are 4
    // and 5.
    for (const auto &[rowTitle, suffix] : {std::pair{u"外箱毛重"_s, u"_M"_s}, std::pair{u"外箱净重"_s, u"_J"_s}}) {
        cg->addWidget(caption(rowTitle), r, 0);
        int cc = 1;
        for (const char *f : {"E_ZhiX_D", "E_ZhiX_G", "E_ZhiX_DG"})
            cg->addWidget(addText(QLatin1String(f) + suffix), r, cc++);
        ++r;
    }
    g->addWidget(GroupBox1, 0, 0);
}

// 6区: carton marks, boxes and cartons, signatures.
void TOrderPaperForm::buildCartonZone(QGridLayout *g)
{
    g->addWidget(caption(u"正箱唛(601)"_s), 0, 0);
    g->addWidget(addMemo(u"E_Xiang_Z"_s), 0, 1, 1, 2);
    g->addWidget(caption(u"侧箱唛(602)"_s), 0, 3);
    g->addWidget(addMemo(u"E_Xiang_C"_s), 0, 4, 1, 2);
    g->addWidget(caption(u"本厂型号"_s), 1, 1, Qt::AlignCenter);
    g->addWidget(caption(u"客唛"_s), 1, 2, Qt::AlignCenter);
    const QList<std::tuple<QString, QString, QString>> boxes{{u"咭纸型号"_s, u"E_BenChGG"_s, u"E_Ke_A"_s},
                                                             {u"吸塑型号"_s, u"E_XiS"_s, u"E_Ke_B"_s},
                                                             {u"纸盒型号"_s, u"E_ZhiHe"_s, u"E_Ke_C"_s},
                                                             {u"窗盒型号"_s, u"E_ChuangHe"_s, u"E_Ke_D"_s}};
    // The four boxes fill rows 2 to 5, and the notes below are placed at fixed row 6, so a fifth
    // box would run into them.
    int r = 2;
    for (const auto &[t, own, mark] : boxes) {
        g->addWidget(caption(t), r, 0);
        g->addWidget(addText(own), r, 1);
        g->addWidget(addText(mark), r, 2);
        ++r;
    }
    // The inner and the outer carton: the size and how many go in one.
    const QList<std::tuple<QString, QString, QString>> cartons{{u"内箱规格"_s, u"E_Nei"_s, u"E_Ke_E"_s},
                                                               {u"外箱规格"_s, u"E_Wai"_s, u"E_Ke_F"_s}};
    // Back to row 2, so the cartons stand beside the first two boxes in columns 3 to 5. The pieces
    // per carton (E_Ke_E, E_Ke_F) and the size texts lie outside GroupBox1: the calculator reads
    // and writes them by column name, and disabling the group does not disable them.
    r = 2;
    for (const auto &[t, size, count] : cartons) {
        g->addWidget(caption(t), r, 3);
        g->addWidget(addText(size), r, 4);
        auto *perCarton = new QHBoxLayout;
        perCarton->addWidget(caption(u"数量"_s));
        perCarton->addWidget(addText(count, 60));
        perCarton->addWidget(caption(u"只/箱"_s));
        g->addLayout(perCarton, r, 5);
        ++r;
    }
    g->addWidget(caption(u"其它说明：(603)"_s), 6, 0);
    g->addWidget(addMemo(u"F_BZ"_s), 6, 1, 1, 5);
    g->addWidget(caption(u"箱号："_s), 7, 0);
    g->addWidget(addText(u"F_XiangHao"_s), 7, 1, 1, 2);
    g->addWidget(caption(u"相关单号："_s), 7, 3);
    g->addWidget(addText(u"F_XiangGuanDanHao"_s), 7, 4, 1, 2);
    g->addWidget(caption(u"制表："_s), 8, 0);
    g->addWidget(addCombo(u"G_ZhiBiao"_s, {u"陈秀英"_s}), 8, 1, 1, 2);
    g->addWidget(caption(u"批准："_s), 8, 3);
    g->addWidget(addCombo(u"G_PiZhen"_s, {u"刘国强"_s}), 8, 4, 1, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
    g->setColumnStretch(4, 1);
}

// 7区: the packing archive numbers.
void TOrderPaperForm::buildArchiveZone(QGridLayout *g)
{
    g->addWidget(caption(u"包装材料（存档编号）："_s), 0, 0, 1, 6);
    const QList<QPair<QString, QString>> packing{{u"CH"_s, u"彩盒"_s}, {u"KZ"_s, u"卡纸"_s},
                                                 {u"SHM"_s, u"说明书"_s}, {u"XS"_s, u"吸塑"_s},
                                                 {u"TZ"_s, u"贴纸"_s}, {u"QT"_s, u"其它存档编号"_s}};
    // Three label and box pairs to a row below the heading: index 4 goes to row 2, columns 2 and
    // 3.
    for (int i = 0; i < packing.size(); ++i) {
        g->addWidget(caption(packing[i].second), 1 + i / 3, (i % 3) * 2);
        g->addWidget(addText(packing[i].first), 1 + i / 3, (i % 3) * 2 + 1);
    }
}

// 8区: the attachments and the link to the photo page.
void TOrderPaperForm::buildAttachmentZone(QGridLayout *g)
{
    g->addWidget(caption(u"相关附件："_s), 0, 0, 1, 6);
    const QStringList pics{u"PIC"_s, u"PIC2"_s, u"PIC3"_s, u"PIC4"_s, u"PIC5"_s, u"PIC6"_s};
    for (int i = 0; i < pics.size(); ++i) {
        auto *box = new QVBoxLayout;
        box->addWidget(caption(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0'))), 0, Qt::AlignHCenter);
        auto *e = new QLineEdit;
        e->setObjectName(u"DB"_s + pics[i]);
        e->setEnabled(false);
        // Registered directly instead of through addControl, which keeps these columns out of
        // m_columns and so out of the calculator's copy. The "pic" start of the key is what Load
        // and SetReadOnly test to skip them.
        m_controls.insert(pics[i].toLower(), e);
        box->addWidget(e);
        g->addLayout(box, 1, i);
    }
    Label_fujian = new QLabel;
    Label_fujian->setObjectName(u"Label_fujian"_s);
    Label_fujian->setCursor(Qt::PointingHandCursor);
    Label_fujian->setStyleSheet(u"color: blue; text-decoration: underline;"_s);
    // The label has no click signal for its plain text, so eventFilter watches for the mouse
    // release.
    Label_fujian->installEventFilter(this);
    Label_fujian02 = new QLabel;
    Label_fujian02->setObjectName(u"Label_fujian02"_s);
    g->addWidget(Label_fujian, 2, 0, 1, 6);
    g->addWidget(Label_fujian02, 3, 0, 1, 6);
}

// ------------------------------------------------------------ values

QWidget *TOrderPaperForm::Control(const QString &column) const
{
    // A column without a box gives null; Text then returns an empty string and SetText does
    // nothing.
    return m_controls.value(column.toLower(), nullptr);
}

QString TOrderPaperForm::Text(const QString &column) const
{
    QWidget *w = Control(column);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *d = qobject_cast<QDateEdit *>(w)) {
        // untouched since it was shown: the text as it came (an older row's
        // text that is no date, shown marked, too)
        if (const QString kept = DateBox::KeptText(d); !kept.isEmpty())
            return kept;
        // As long as the box still holds the day it was loaded with, the loaded text is returned
        // unchanged, so saving does not reformat a date nobody touched. Before the first SetText
        // the property is an invalid date, and the comparison falls through to the line below.
        if (d->date() == d->property("loadedDate").toDate())
            return d->property("loadedText").toString();
        return d->date() == NoDate ? QString() : d->date().toString(u"yyyy-MM-dd"_s);
    }
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *b = qobject_cast<QCheckBox *>(w))
        return b->isChecked() ? u"True"_s : u"False"_s;
    return {};
}

void TOrderPaperForm::SetText(const QString &column, const QString &text)
{
    QWidget *w = Control(column);
    if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setText(text);
    else if (auto *d = qobject_cast<QDateEdit *>(w)) {
        // A text that is no date (an older row's) is shown as it is, marked.
        const QDate day = dateOf(text);
        DateBox::ShowStored(d, day.isValid() ? QVariant(day) : QVariant(text), column);
        // The date is read back from the box instead of taken from the parsed day, because the box
        // may hold another value, for example when the text was no date. Text compares against
        // what the box really holds.
        d->setProperty("loadedDate", d->date());
        d->setProperty("loadedText", text);
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        m->setPlainText(text);
    else if (auto *c = qobject_cast<QComboBox *>(w))
        c->setEditText(text);
    else if (auto *b = qobject_cast<QCheckBox *>(w))
        b->setChecked(text.trimmed().compare(u"True"_s, Qt::CaseInsensitive) == 0);
}

QVariantMap TOrderPaperForm::BodyValues() const
{
    // The column list decides the keys, not the boxes: a listed column without a box is still
    // sent, with an empty text. PackingValues works the same way.
    QVariantMap m;
    for (const char *c : Production::BodyColumns)
        m.insert(QLatin1String(c), Text(QLatin1String(c)));
    return m;
}

QVariantMap TOrderPaperForm::PackingValues() const
{
    QVariantMap m;
    for (const char *c : Production::PackingColumns)
        m.insert(QLatin1String(c), Text(QLatin1String(c)));
    return m;
}

void TOrderPaperForm::Load(const QVariantMap &row)
{
    // Keys are lowered to match the control map, so the row's column names may come in any case;
    // null values become empty texts.
    QHash<QString, QString> lower;
    for (auto it = row.cbegin(); it != row.cend(); ++it)
        lower.insert(it.key().toLower(), it.value().isNull() ? QString() : it.value().toString());
    // The loop runs over the boxes, not over the row, so a column the row lacks is blanked and
    // nothing of the order shown before remains.
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        if (!it.key().startsWith(u"pic"_s))
            SetText(it.key(), lower.value(it.key()));
}

void TOrderPaperForm::ClearForNew()
{
    // The empty row blanks the boxes, so it has to come before the defaults; run afterwards it
    // would wipe the unit again.
    Load({});
    for (const char *c : Production::BodyCheckColumns)
        SetText(QLatin1String(c), u"False"_s);
    SetText(u"A_DW1"_s, u"PCS"_s);
    // Load passes over the attachment boxes, so the previous order's files and link text are
    // cleared separately.
    SetAttachments({});
}

void TOrderPaperForm::SetReadOnly(bool readOnly)
{
    // Kept as a flag as well, because EnterPressed must hold back the calculator, whose SetText
    // calls would change even read-only boxes.
    m_readOnly = readOnly;
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        QWidget *w = it.value();
        // The attachment boxes were disabled when built and stay so in both modes.
        if (it.key().startsWith(u"pic"_s))
            continue;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setReadOnly(readOnly || isCalculated(it.key()));
        else if (auto *d = qobject_cast<QDateEdit *>(w))
            d->setReadOnly(readOnly);
        else if (auto *m = qobject_cast<QPlainTextEdit *>(w))
            m->setReadOnly(readOnly);
        else if (auto *c = qobject_cast<QComboBox *>(w))
            c->setEnabled(!readOnly);
        else if (auto *b = qobject_cast<QCheckBox *>(w)) {
            // A check box has no read-only state. Ignoring the mouse and refusing the focus stops
            // clicks and the space key without greying the box as disabling would.
            b->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
            b->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
        }
    }
}

void TOrderPaperForm::SetCalculatorEnabled(bool enabled)
{
    // Independent of SetReadOnly: Enter calculates only when the group is enabled and the form is
    // not read-only, so a caller has to set both.
    GroupBox1->setEnabled(enabled);
}

// ------------------------------------------------------------ attachments

void TOrderPaperForm::SetAttachments(const QVariantMap &pictureRow)
{
    QHash<QString, QString> lower;
    for (auto it = pictureRow.cbegin(); it != pictureRow.cend(); ++it)
        lower.insert(it.key().toLower(), it.value().isNull() ? QString() : it.value().toString());
    // buildAttachmentZone registers line edits under these six keys, which is what the
    // unconditional cast relies on. A missing column empties its box.
    for (const QString &p : {u"pic"_s, u"pic2"_s, u"pic3"_s, u"pic4"_s, u"pic5"_s, u"pic6"_s})
        static_cast<QLineEdit *>(m_controls.value(p))->setText(lower.value(p));
    // Two separate facts: a picture row may exist with no file in it. The row decides whether
    // there is an address, the files decide whether the link is offered. A row with only PIC4
    // filled has an address but shows the text for no attachment.
    m_hasPictureRow = !pictureRow.isEmpty();
    m_topId = lower.value(u"topid"_s).trimmed();
    // Only the first three attachments count, as the paper form has always shown them.
    m_hasAttachments = !lower.value(u"pic"_s).trimmed().isEmpty() || !lower.value(u"pic2"_s).trimmed().isEmpty()
        || !lower.value(u"pic3"_s).trimmed().isEmpty();
    // One of the two labels gets a text and the other is emptied, so a switch between orders
    // leaves no stale message.
    Label_fujian->setText(m_hasAttachments ? u"本生产制造单有附件，点击此处进入本单的所有附件。"_s : QString());
    Label_fujian02->setText(m_hasAttachments ? QString() : u"本生产制造单无附件。"_s);
}

QString TOrderPaperForm::PhotoPageAddress() const
{
    if (!m_hasPictureRow)
        return {};
    // Percent-encoding keeps characters such as "&" or "#" inside the MMID value instead of
    // letting them end it; a space becomes %20.
    return Settings::PhotoServerAddress() + u"/Web/PhotoList.Asp?MMID="_s + QString::fromLatin1(QUrl::toPercentEncoding(m_topId));
}

void TOrderPaperForm::Label_fujianClick()
{
    // The label keeps its event filter when its text is empty, so the test is needed here as well.
    if (!m_hasAttachments)
        return;
    const QString address = PhotoPageAddress();
    if (!address.isEmpty())
        Shell::OpenWithDesktop(this, address);
}

// ------------------------------------------------------------ keys

bool TOrderPaperForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Label_fujian && event->type() == QEvent::MouseButtonRelease) {
        Label_fujianClick();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // In a combo or date box the key arrives at the inner line edit, which does not carry
            // the column name; the box around it does, so the name is taken from the parent.
            QObject *o = watched;
            if (auto *e = qobject_cast<QLineEdit *>(o);
                e && (qobject_cast<QComboBox *>(e->parent()) || qobject_cast<QDateEdit *>(e->parent())))
                o = e->parent();
            const QString name = o->objectName();
            if (name.startsWith(u"DB"_s)) {
                // Cutting two characters turns DBA_GMH into A_GMH. The key is consumed even when
                // the column has no next box, so it neither triggers a dialog's default button nor
                // makes an editable combo box add the typed text to its list.
                EnterPressed(name.mid(2));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TOrderPaperForm::focusColumn(const QString &column)
{
    if (QWidget *w = Control(column))
        w->setFocus(Qt::OtherFocusReason);
}

void TOrderPaperForm::EnterPressed(const QString &column)
{
    const QString key = column.toLower();
    // The prefix covers the whole calculator, so while it is held back even its plain moves from
    // length to width do nothing.
    if (key.startsWith(u"e_zhix_"_s)) {
        if (!GroupBox1->isEnabled() || m_readOnly)
            return;   // the calculator works only while the order is edited
        runCarton(column);
        return;
    }
    const QString next = enterChain().value(key);
    if (!next.isEmpty())
        focusColumn(next);
}

void TOrderPaperForm::runCarton(const QString &column)
{
    const QString key = column.toLower();
    const QString next = enterChain().value(key);
    Carton::TValues v;
    // The routines get a copy of every box's text, because they also need columns outside the
    // calculator, such as A_ShL and E_Ke_F. The boxes stay as they are until the result is known
    // to be good.
    for (const QString &c : std::as_const(m_columns))
        v.insert(c, Text(c));
    Carton::TResult r;
    // Size and weight are both derived from the suffix before the column is known to need either.
    // For E_ZhiX_G_J the weight is Net, while the size falls to Outer and is not used.
    const bool inner = key.endsWith(u"_n"_s);
    const Carton::TSize size = inner ? Carton::TSize::Inner : Carton::TSize::Outer;
    const Carton::TWeight weight = key.endsWith(u"_m"_s) ? Carton::TWeight::Gross : Carton::TWeight::Net;
    if (key == u"e_zhix_g_n"_s || key == u"e_zhix_g_w"_s)
        r = Carton::EnterHeight(v, size);
    else if (key == u"e_zhix_shl_n"_s || key == u"e_zhix_shl_w"_s)
        r = Carton::EnterCount(v, size);
    else if (key == u"e_zhix_d_m"_s || key == u"e_zhix_d_j"_s)
        r = Carton::EnterUnitWeight(v, weight);
    else if (key == u"e_zhix_g_m"_s || key == u"e_zhix_g_j"_s)
        r = Carton::EnterTotalCartons(v, weight);
    else {
        // Length and width only move on, so a changed length reaches the volume when Enter is
        // pressed in the height box.
        if (!next.isEmpty())
            focusColumn(next);
        return;
    }
    // On a refusal the focus stays in the box and no text is written back.
    if (!r.ok) {
        Shell::Message(this, r.message, u"系统提示"_s, QMessageBox::Critical);
        return;
    }
    // Only differing texts are written: setting an unchanged text again would throw away the undo
    // history of the memos and line edits.
    for (auto it = v.cbegin(); it != v.cend(); ++it)
        if (Text(it.key()) != it.value())
            SetText(it.key(), it.value());
    // The heights and E_ZhiX_SHL have no entry in the chain, so after their calculation the focus
    // stays where it was.
    if (!next.isEmpty())
        focusColumn(next);
}

namespace {
// Turns every wheel step over the scroll area (its boxes included) into 25 pixels.
class TWheelStep : public QObject {
public:
    // The scroll area is the filter's parent and deletes it, so it lives as long as the boxes it
    // watches need it.
    explicit TWheelStep(QScrollArea *area) : QObject(area), m_area(area) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel)
            return false;
        // One wheel notch reports 120, so 240 makes two steps, or 50 pixels. Smaller movements, as
        // from a touchpad, divide to 0 and go on to the normal handling.
        const int steps = static_cast<QWheelEvent *>(event)->angleDelta().y() / 120;
        if (steps == 0)
            return false;
        QScrollBar *bar = m_area->verticalScrollBar();
        // Turning the wheel down gives negative steps and so a larger value: from 100, one notch
        // down leads to 125. The scroll bar itself limits the value at the lower end of the page.
        bar->setValue(std::max(0, bar->value() - steps * 25));
        // Consuming the event also keeps combo and date boxes under the pointer from changing
        // their value while the page scrolls.
        return true;
    }

private:
    QScrollArea *m_area;
};
} // namespace

void SetWheelStep(QScrollArea *area)
{
    // Call this after the area has its widget and the form is built: the loop below reaches only
    // boxes that exist at that moment, and one added later would handle the wheel itself.
    auto *filter = new TWheelStep(area);
    area->viewport()->installEventFilter(filter);
    if (area->widget())
        for (QWidget *w : area->widget()->findChildren<QWidget *>())
            w->installEventFilter(filter);
}
