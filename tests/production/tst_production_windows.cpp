// Production windows against an application server in-process: the order
// saved, a failed save that keeps the input, a server gone mid-save, browse
// mode read-only, closing in edit mode, the plan's week titles and browser,
// the find dialogs with quotes, the order view (its boxes drawn as taking no
// typing), and the prints (tick boxes as marks, read back from the PDF file).

#include "productionfixture.h"

using namespace Production;
using namespace ProductionTest;

// Drives real form windows by calling their click handlers, then compares three things: what the
// form shows, which messages were raised, and what the tables hold. A test opens a window, enters
// edit mode, fills fields through PaperForm() or Lines(), saves, and reads the result with
// scalar() or dumpAll(). Messages gather in m_msgs, so an answer to a question must be queued
// before the step that asks it, and old texts cleared before an exact comparison. Tests that
// change the user log in again and delete the open windows before opening new ones.
class TestProductionWindows : public TProductionFixture {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and again for each data row. The tests lean on a
    // start without documents: several expect a number ending in 0001 or a count of 0.
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void formsRegistered();
    void orderWindowSaves();
    void orderFailedSaveKeepsInput();
    void orderServerGoneMidSave();
    void browseModeIsReadOnly();
    void closeWhileEditingAsks();
    void remarkRefusedIsSaid();
    void remarkLockedByRule_data();
    void remarkLockedByRule();
    void cartonInWindow();
    void wheelScrollsTheForm();
    void planWindowWeekAndSave();
    void planWeekBrowserHoldsSunday();
    void planPasteLongerThanACellTakes();
    void planQuantities_data();
    void planQuantities();
    void findDialogsWithQuotes();
    void viewShowsAndAudits();
    void prints_data();
    void prints();
};

// ---------------------------------------------------------------- windows

void TestProductionWindows::formsRegistered()
{
    // The lookup below goes by name as text, so a renamed form class would still compile and fail
    // only here. The name doubles as the failure text.
    RegisterProductionForms();
    for (const char *n : {"TM_ZhiZDan", "TM_ZhShChJH", "TM_ZhiZDanView"})
        QVERIFY2(FormClassRegistered(QLatin1String(n)), n);
}

// Takes one order through its life in a single window: refused without a number, saved, edited
// again, audited, then refused for editing. Each stage starts from the state the one before it
// left, so the steps can't be reordered.
void TestProductionWindows::orderWindowSaves()
{
    auto *w = open<TM_ZhiZDan>();
    // Watches the list model for as long as the test runs, so a wrong signal or index during the
    // reloads after saving and auditing fails the test at that point.
    QAbstractItemModelTester t(w->HeaderList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(w->windowTitle(), u"生产制造单(ID.9000)"_s);
    w->SpeedButton1Click();
    QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Edit);
    TOrderPaperForm *f = w->PaperForm();
    QCOMPARE(f->Text(u"A_DW1"_s), u"PCS"_s);
    // Tick boxes travel as the words True and False, in the form as in the table, not as a bool.
    QCOMPARE(f->Text(u"C_Game"_s), u"False"_s);
    // Empty production number: refused, still editing.
    w->SpeedButton5Click();
    QVERIFY(m_msgs->Saw(u"生产单号不能为空"_s));
    QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Edit);
    f->SetText(u"ShChDHao"_s, u"P-500"_s);
    f->SetText(u"A_ShL"_s, u"1000"_s);
    f->SetText(u"B_Y_Hong"_s, u"True"_s);
    // The line break is part of the check: it has to come back unchanged from the database further
    // down.
    f->SetText(u"D_BaoZhuang"_s, u"每箱24只\n外箱加固"_s);
    f->SetText(u"CH"_s, u"CH-77"_s);
    // the two dates of 1区 are date boxes shown as YYYY/MM/DD
    auto *delivery = qobject_cast<QDateEdit *>(f->Control(u"A_RQ1"_s));
    // The cast gives null if the field is built as another kind of control, so this stops the test
    // before the pointer is used.
    QVERIFY(delivery);
    QCOMPARE(delivery->displayFormat(), u"yyyy/MM/dd"_s);
    delivery->setDate(QDate(2024, 6, 30));
    QCOMPARE(delivery->text(), u"2024/06/30"_s);
    QCOMPARE(f->Text(u"A_RQ2"_s), QString());   // no date chosen: stored empty
    Shot(w, u"9000_edit"_s);
    QVERIFY(w->Save());
    // Both dates are read as one string. COALESCE is needed because joining NULL with || gives
    // NULL, which would hide the first date as well. The box shows 2024/06/30, the table holds
    // 2024-06-30, and nothing follows the bar for the empty second date.
    QCOMPARE(scalar(db(), u"select A_RQ1 || '|' || COALESCE(A_RQ2, '') from M_ShChZhiZao_Main"_s).toString(),
             u"2024-06-30|"_s);
    QVERIFY(m_msgs->Saw(u"数据保存成功！"_s));
    QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Browse);
    const QString no = w->DocNo();
    // The number is the month's head followed by a four-digit counter. 0001 holds only because no
    // order was saved earlier in this test.
    QCOMPARE(no, thisMonthHead("MM") + u"0001"_s);
    QCOMPARE(w->AuditText(), StateUnaudited);
    QCOMPARE(w->CloseText(), StateOpen);
    QCOMPARE(scalar(db(), u"select D_BaoZhuang from M_ShChZhiZao_Main where Top_NO = :n"_s, {{u"n"_s, no}}).toString(),
             u"每箱24只\n外箱加固"_s);
    QCOMPARE(scalar(db(), u"select B_Y_Hong from M_ShChZhiZao_Main"_s).toString(), u"True"_s);
    // CH sits on the same paper form but is stored in a table of its own, so this shows that one
    // save reaches beyond the main table.
    QCOMPARE(scalar(db(), u"select CH from M_ShChZhiZao_BaoZH"_s).toString(), u"CH-77"_s);
    QCOMPARE(scalar(db(), u"select count(*) from wwl_xtrj_log"_s).toInt() > 0, true);
    Shot(w, u"9000_browse"_s);
    // Edit and save again: the modification time is set.
    w->SpeedButton2Click();
    QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Edit);
    f->SetText(u"A_GMH"_s, u"GM-1"_s);
    QVERIFY(w->Save());
    QVERIFY(!scalar(db(), u"select X_RQ1 from M_ShChZhiZao_top"_s).toString().isEmpty());
    QCOMPARE(scalar(db(), u"select A_GMH from M_ShChZhiZao_Main"_s).toString(), u"GM-1"_s);
    // Audit through the menu's action, then edit is refused with the audited message.
    w->shenhe_yesClick();
    QCOMPARE(w->AuditText(), StateAudited);
    // Without clearing, a text left from an earlier step could satisfy the check for the refusal.
    m_msgs->Clear();
    w->SpeedButton2Click();
    QVERIFY(m_msgs->Saw(u"此单已审核: 流水单号为 "_s + no + u", 不能编辑"_s));
    QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Browse);
}

void TestProductionWindows::orderFailedSaveKeepsInput()
{
    // The save is made to fail by taking its number beforehand: an orphan row already holds the
    // number ending in 0001 that the new order would get.
    const QString next = thisMonthHead("MM") + u"0001"_s;
    db().Execute(u"insert into M_ShChZhiZao_Main (Top_NO, ShChDHao) values (:n, 'orphan')"_s, {{u"n"_s, next}});
    // Taken after the orphan goes in, so the later comparison shows only what the failed save left
    // behind, in whichever table.
    const QString before = dumpAll(db());
    auto *w = open<TM_ZhiZDan>();
    w->SpeedButton1Click();
    w->PaperForm()->SetText(u"ShChDHao"_s, u"P-1"_s);
    // The apostrophe has to survive the failed save as typed, along with the rest of the input.
    w->PaperForm()->SetText(u"A_KMH"_s, u"客户'型号"_s);
    QVERIFY(!w->Save());
    QVERIFY(m_msgs->Saw(u"数据保存不成功,请重新录入！"_s));
    QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Edit);
    QCOMPARE(w->PaperForm()->Text(u"A_KMH"_s), u"客户'型号"_s);
    QCOMPARE(dumpAll(db()), before);
    // "效正" says there was nothing left open (the save rolled its bracket back).
    m_msgs->Clear();
    w->SpeedButton13Click();
    QVERIFY(m_msgs->Saw(u"效正成功.没有需要回滚的事务。"_s));
    QVERIFY(!w->SpeedButton13->isEnabled());
}

void TestProductionWindows::orderServerGoneMidSave()
{
    auto *w = open<TM_ZhiZDan>();
    w->SpeedButton1Click();
    w->PaperForm()->SetText(u"ShChDHao"_s, u"P-2"_s);
    // Only the server object is destroyed. The database stays readable through db(), which is how
    // the last check can show that no order head was written.
    m_server.reset();   // the server goes away before the save
    QVERIFY(!w->Save());
    QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Edit);
    QCOMPARE(w->PaperForm()->Text(u"ShChDHao"_s), u"P-2"_s);
    QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_top"_s).toInt(), 0);
}

void TestProductionWindows::browseModeIsReadOnly()
{
    auto c = client();
    // The window needs an existing order: it opens on it in browse mode, and SpeedButton2Click
    // then has something to edit.
    addOrder(*c);
    auto *w = open<TM_ZhiZDan>();
    QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Browse);
    auto *e = qobject_cast<QLineEdit *>(w->PaperForm()->Control(u"A_GMH"_s));
    // The null test comes first, so a field that is not a line edit fails here instead of
    // crashing.
    QVERIFY(e && e->isReadOnly());
    QVERIFY(!w->PaperForm()->GroupBox1->isEnabled());
    // Panel53 runs opposite to the input groups: usable while browsing, off while editing.
    QVERIFY(w->Panel53->isEnabled());
    QVERIFY(!w->SpeedButton5->isEnabled());
    w->SpeedButton2Click();
    QVERIFY(!e->isReadOnly());
    QVERIFY(w->PaperForm()->GroupBox1->isEnabled());
    QVERIFY(!w->Panel53->isEnabled());
    // Leaves edit mode again without a save; the same box must return to read-only, not just a
    // freshly opened one.
    w->SpeedButton6Click();
    QVERIFY(e->isReadOnly());
}

void TestProductionWindows::closeWhileEditingAsks()
{
    auto *w = open<TM_ZhiZDan>();
    w->SpeedButton1Click();
    w->PaperForm()->SetText(u"ShChDHao"_s, u"P-3"_s);
    // Queued before the call, because MayCloseWindow puts the question and waits for the reply
    // inside itself. Cancel must keep the window and its edit mode.
    m_msgs->Answer(QMessageBox::Cancel);
    QVERIFY(!MayCloseWindow(w));
    // Exactly one message: the user is asked once, not once per check on the way out.
    QCOMPARE(m_msgs->Messages().size(), 1);
    QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Edit);
    // No lets the window close and drops the input, so the table of order heads stays empty.
    m_msgs->Answer(QMessageBox::No);
    QVERIFY(MayCloseWindow(w));
    QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_top"_s).toInt(), 0);
}

// Tests the handler behind the remark's button, first as a user without the right and then as
// MA-603, who has it. A refusal must keep the typed text and store nothing.
void TestProductionWindows::remarkRefusedIsSaid()
{
    auto c = client();
    const QString no = addOrder(*c);
    auto *w = open<TM_ZhiZDan>();
    QCOMPARE(w->DocNo(), no);
    // setPlainText works on a read-only box too, and calling the handler directly gets past a
    // disabled button. That way the refusal inside BitBtn1Click is reached although the lock would
    // stop a user earlier.
    w->MemoTOP_BZ->setPlainText(u"加急"_s);
    w->BitBtn1Click();
    QVERIFY(m_msgs->Saw(u"您没有保存特别说明的权限，特别说明未保存。"_s));
    QCOMPARE(w->MemoTOP_BZ->toPlainText(), u"加急"_s);
    QCOMPARE(scalar(db(), u"select count(*) from M_ShChZhiZao_BZ"_s).toInt(), 0);
    // The window on screen belongs to the former user, so it goes before the new login. Clearing
    // the list matters as much as deleting, since it would otherwise hold dangling pointers; w is
    // dangling too until it is assigned again.
    qDeleteAll(m_windows);
    m_windows.clear();
    login(u"MA-603"_s, u"结案员"_s);
    w = open<TM_ZhiZDan>();
    w->MemoTOP_BZ->setPlainText(u"加急'"_s);
    w->BitBtn1Click();
    QCOMPARE(scalar(db(), u"select TOP_BZ from M_ShChZhiZao_BZ where TOP_NO = :n"_s, {{u"n"_s, no}}).toString(),
             u"加急'"_s);
    // The same user also gets the close-out button in this window.
    QVERIFY(w->SpeedButton16->isEnabled());
}

// 特别说明 takes typing only from the users the rule names and the supervisor;
// for anyone else, and in the order window while an order is being edited,
// the box looks locked (read-only, on the window's ground), its 保存 is off,
// and both say why in their tips, before anything is typed.
void TestProductionWindows::remarkLockedByRule_data()
{
    QTest::addColumn<bool>("view");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("adding");
    QTest::addColumn<QString>("why");   // empty: open to typing
    const QString order = u"只有系统管理员和用户 MA-603 可以修改特别说明。"_s;
    const QString view = u"只有系统管理员和用户 MG386 可以修改特别说明。"_s;
    QTest::newRow("录入, clerk") << false << u"MG002"_s << false << order;
    QTest::newRow("录入, MA-603") << false << u"MA-603"_s << false << QString();
    QTest::newRow("录入, supervisor") << false << u"MG417"_s << false << QString();
    // MG386 may write remarks in the view but not here, which proves that the two windows keep
    // separate lists of users.
    QTest::newRow("录入, MG386 (the view's)") << false << u"MG386"_s << false << order;
    // This user has the right, so the lock comes from the edit in progress and the tip has to give
    // that reason instead of the list of users.
    QTest::newRow("录入, MA-603 adding") << false << u"MA-603"_s << true
                                        << u"特别说明单独保存：请先保存或取消正在编辑的单据。"_s;
    QTest::newRow("查询, clerk") << true << u"MG002"_s << false << view;
    QTest::newRow("查询, MG386") << true << u"MG386"_s << false << QString();
    QTest::newRow("查询, supervisor") << true << u"MG417"_s << false << QString();
}

void TestProductionWindows::remarkLockedByRule()
{
    QFETCH(bool, view);
    QFETCH(QString, user);
    QFETCH(bool, adding);
    QFETCH(QString, why);
    // User and rights are settled before the window opens, because the lock is checked straight
    // after opening, with nothing typed or clicked.
    grant(db(), user);
    login(user, user);
    QPlainTextEdit *memo = nullptr;
    QPushButton *save = nullptr;
    if (view) {
        auto *w = open<TM_ZhiZDanView>();
        memo = w->MemoTOP_BZ;
        save = w->BitBtn1;
    } else {
        auto *w = open<TM_ZhiZDan>();
        // click() does nothing on a disabled button, unlike a direct call of the handler, so this
        // row also depends on the user being allowed to add.
        if (adding)
            w->SpeedButton1->click();
        memo = w->MemoTOP_BZ;
        save = w->BitBtn1;
    }
    // One value decides the checks below: an empty reason means an open box with no tip, any other
    // text means a locked box whose tip is exactly that text. For MG002 in the order window that
    // gives read-only, button off, and the same sentence on both.
    QCOMPARE(memo->isReadOnly(), !why.isEmpty());
    QCOMPARE(Shell::ShowsAsReadOnly(memo), !why.isEmpty());
    QCOMPARE(memo->toolTip(), why);
    QCOMPARE(save->isEnabled(), why.isEmpty() && !adding);
    QCOMPARE(save->toolTip(), why);
    // The lock must explain itself by tips alone. A message box on opening would fail here, with
    // its text in the output.
    QVERIFY2(m_msgs->Texts().isEmpty(), qPrintable(m_msgs->Texts().join(u'|')));
}

void TestProductionWindows::cartonInWindow()
{
    auto *w = open<TM_ZhiZDan>();
    TOrderPaperForm *f = w->PaperForm();
    f->SetText(u"E_ZhiX_C_N"_s, u"60"_s);
    f->SetText(u"E_ZhiX_K_N"_s, u"40"_s);
    f->SetText(u"E_ZhiX_G_N"_s, u"30"_s);
    f->EnterPressed(u"E_ZhiX_G_N"_s);   // browse mode: the calculator does nothing
    QCOMPARE(f->Text(u"E_ZhiX_TJ_N"_s), QString());
    w->SpeedButton1Click();
    // Entered again for the order just added; the values above belonged to the browse-mode trial.
    f->SetText(u"E_ZhiX_C_N"_s, u"60"_s);
    f->SetText(u"E_ZhiX_K_N"_s, u"40"_s);
    f->SetText(u"E_ZhiX_G_N"_s, u"30"_s);
    f->SetText(u"A_ShL"_s, u"1000"_s);
    f->SetText(u"E_Ke_E"_s, u"24"_s);
    // 60 x 40 x 30 is 72000, and divided by 1000000 gives the 0.072 expected below. 1000 pieces at
    // 24 to a carton make 41.6666666666667 cartons, kept as a fraction, and 0.072 times that is
    // the total of 3. The size comes first because the total needs the volume.
    f->EnterPressed(u"E_ZhiX_G_N"_s);
    f->EnterPressed(u"E_ZhiX_SHL_N"_s);
    QCOMPARE(f->Text(u"E_ZhiX_TJ_N"_s), u"0.072"_s);
    QCOMPARE(f->Text(u"E_Nei"_s), u"60x40x30"_s);
    QCOMPARE(f->Text(u"E_ZhiX_SHL_N"_s), u"41.6666666666667"_s);
    QCOMPARE(f->Text(u"E_ZhiX_CBM_N"_s), u"3"_s);
    // The second carton row reads its own quantity, E_Ke_F. A text there must be refused with
    // words, and the height field must stay empty rather than take a wrong result.
    f->SetText(u"E_Ke_F"_s, u"abc"_s);
    f->EnterPressed(u"E_ZhiX_G_M"_s);
    QVERIFY(m_msgs->Saw(u"每箱数量必须是数字"_s));
    QCOMPARE(f->Text(u"E_ZhiX_G_M"_s), QString());
}

void TestProductionWindows::wheelScrollsTheForm()
{
    auto *w = open<TM_ZhiZDan>();
    QScrollBar *bar = w->ScrollBox1->verticalScrollBar();
    // Enough room is needed below the furthest position reached, 75; at the end of a shorter range
    // the bar would stop early and the steps could not be measured.
    QVERIFY(bar->maximum() > 100);
    QCOMPARE(w->ScrollBox1->horizontalScrollBar()->maximum(), 0);   // the form fits the width
    // The event goes to an input box inside the form, not to the scroll box, because that is where
    // the pointer usually rests. The delta is passed as the angle, where 120 stands for one notch,
    // and the pixel delta stays empty.
    auto wheel = [&](int delta) {
        QWidget *target = w->PaperForm()->Control(u"A_GMH"_s);
        QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    wheel(120);   // up at the top stays at 0
    QCOMPARE(bar->value(), 0);
    // One notch moves the bar by 25. Two notches in one event add 50, so 25 becomes 75, and one
    // notch back gives 50.
    wheel(-120);
    QCOMPARE(bar->value(), 25);
    wheel(-240);
    QCOMPARE(bar->value(), 75);
    wheel(120);
    QCOMPARE(bar->value(), 50);
}

// A pasted text longer than a cell takes is refused whole in words naming
// the column; the cell keeps what it held and nothing is cut.
void TestProductionWindows::planPasteLongerThanACellTakes()
{
    auto *w = open<TM_ZhShChJH>();
    w->SpeedButton1Click();
    // Append returns the row in the line list, not in the grid.
    const int r = w->Lines()->Append();
    w->Lines()->SetValue(r, u"M_LeiBie"_s, u"装配"_s);
    const int name = w->DBGridEh1->ColumnByField(u"M_NAME"_s);
    const int kind = w->DBGridEh1->ColumnByField(u"M_LeiBie"_s);
    // Row and column are both translated, since the grid may show lines and columns in another
    // order than they are stored in. The paste starts at the current cell, here the model name.
    w->DBGridEh1->setCurrentIndex(
        w->DBGridEh1->model()->index(w->DBGridEh1->ViewRow(r), w->DBGridEh1->ModelColumn(name)));
    const QString longText(40000, u'长');
    // The tab separates cells, so AX-1 goes into the current cell and the 40000 characters fall on
    // the column to its right, M_LeiBie.
    QApplication::clipboard()->setText(u"AX-1\t"_s + longText);
    m_msgs->Clear();
    QVERIFY(!w->PatseClick());
    // Comparing the complete list also proves that there is one message and no second one.
    QCOMPARE(m_msgs->Texts(),
             QStringList{u"第 1 行的 "_s + w->DBGridEh1->ColumnCaption(kind) + u"的内容超过了32767个字符，不能粘贴。"_s});
    QCOMPARE(w->Lines()->Value(r, u"M_NAME"_s).toString(), u"AX-1"_s);   // the cells before it take theirs
    QCOMPARE(w->Lines()->Value(r, u"M_LeiBie"_s).toString(), u"装配"_s);   // as it was: nothing cut
    // One that fits is taken whole.
    const QString fits(32767, u'长');
    QApplication::clipboard()->setText(u"AX-1\t"_s + fits);
    // The current cell is set again so that the second paste starts at the same place whatever the
    // refused one did to it.
    w->DBGridEh1->setCurrentIndex(
        w->DBGridEh1->model()->index(w->DBGridEh1->ViewRow(r), w->DBGridEh1->ModelColumn(name)));
    QVERIFY(w->PatseClick());
    QCOMPARE(w->Lines()->Value(r, u"M_LeiBie"_s).toString(), fits);
}

// Follows a plan from its week and titles through refusals, paste and save to its closing. Lines
// and header fields build on one another, so the counts and sums near the end depend on the
// entries made earlier.
void TestProductionWindows::planWindowWeekAndSave()
{
    auto *w = open<TM_ZhShChJH>();
    QAbstractItemModelTester t(w->Lines(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(w->windowTitle(), u"周计划表(ID.9001)"_s);
    w->SpeedButton1Click();
    QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Edit);
    w->ComBuMen->setEditText(u"A车间装配组"_s);
    w->ComZhuGuan->setEditText(u"黄志明"_s);
    w->DateRQ1->setDate(QDate(2025, 4, 13));   // a Sunday: its own week
    // Saving before the refresh must be refused, because TOP_TO is still empty. BitBtn1Click then
    // fills it by joining department and manager with a slash.
    w->SpeedButton5Click();
    QVERIFY(m_msgs->Saw(u"《呈送(TO)》不能为空,请按右边《刷新》按扭！"_s));
    w->BitBtn1Click();
    QCOMPARE(w->HeaderEdit(u"TOP_TO"_s)->text(), u"A车间装配组/黄志明"_s);
    QCOMPARE(w->HeaderEdit(u"TOP_CC"_s)->text(), u"工程部、品质部、货仓部"_s);
    QCOMPARE(w->Week().range, u"(04月07日 - 04月13日)"_s);
    // The seventh day column must end in 13, the Sunday chosen above. In a title, the part before
    // the bar is the shared heading and the part after it the column's own.
    const int c7 = w->DBGridEh1->ColumnByField(u"M_RQ7"_s);
    QCOMPARE(w->DBGridEh1->Column(c7).Title, u"生产日期(04月07日 - 04月13日)|13"_s);
    QCOMPARE(w->DBGridEh1->Column(w->DBGridEh1->ColumnByField(u"M_CheJ"_s)).Title, u"安排车间|A车间装配组"_s);
    int r = w->Lines()->Append();
    w->Lines()->SetValue(r, u"M_DanHao"_s, u"P-'1"_s);
    // Text in a number column is let into the grid and refused at the save, which names the row
    // and the column.
    w->Lines()->SetValue(r, u"M_SHL"_s, u"abc"_s);
    m_msgs->Clear();
    QVERIFY(!w->Save());
    QCOMPARE(m_msgs->Texts(), QStringList{u"第 1 行的 生产数量 不是有效的数字，请重新输入。"_s});
    w->Lines()->SetValue(r, u"M_SHL"_s, 500);
    w->Lines()->SetValue(r, u"M_RQ1"_s, 100);
    // A day may be 0 although the quantity may not.
    w->Lines()->SetValue(r, u"M_RQ7"_s, 0);
    // 粘贴: two copied lines from the model column on; the second makes a new line
    QVERIFY(w->findChild<QAction *>(u"Patse"_s)->isEnabled());
    w->DBGridEh1->setCurrentIndex(
        w->DBGridEh1->model()->index(w->DBGridEh1->ViewRow(r), w->DBGridEh1->ModelColumn(w->DBGridEh1->ColumnByField(u"M_NAME"_s))));
    // Tabs split columns and line breaks split rows. The break at the very end must not add a
    // third, empty line, hence the count of 2 below.
    QApplication::clipboard()->setText(u"AX-1\t装配\nAX-2\t插件\n"_s);
    QVERIFY(w->PatseClick());
    QCOMPARE(w->Lines()->RecordCount(), 2);
    QCOMPARE(w->Lines()->Value(r, u"M_NAME"_s).toString(), u"AX-1"_s);
    QCOMPARE(w->Lines()->Value(r, u"M_LeiBie"_s).toString(), u"装配"_s);
    QCOMPARE(w->Lines()->Value(r + 1, u"M_NAME"_s).toString(), u"AX-2"_s);
    QCOMPARE(w->Lines()->Value(r, u"M_DanHao"_s).toString(), u"P-'1"_s);   // left of the cell: untouched
    // The line made by the paste has no quantity yet, and the save would refuse it without one.
    w->Lines()->SetValue(r + 1, u"M_SHL"_s, 10);
    Shot(w, u"9001_edit"_s);
    QVERIFY(w->Save());
    const QString no = w->DocNo();
    QCOMPARE(no, thisMonthHead("MZ") + u"0001"_s);
    // The week from 7 to 13 April 2025 is week 15 of the year, with Monday as its first day.
    QCOMPARE(scalar(db(), u"select TOP_Zhou from M_ZhShChJH_TOP"_s).toString(), u"15"_s);
    QCOMPARE(scalar(db(), u"select M_DanHao from M_ZhShChJH_Main where TOP_NO = :n"_s, {{u"n"_s, no}}).toString(), u"P-'1"_s);
    QCOMPARE(scalar(db(), u"select M_SHL from M_ZhShChJH_Main where M_NAME = 'AX-1'"_s).toDouble(), 500.0);
    QCOMPARE(w->Lines()->RecordCount(), 2);
    // The footer adds up the lines: 500 and 10 give 510.
    QCOMPARE(w->DBGridEh1->FooterValue(w->DBGridEh1->ColumnByField(u"M_SHL"_s)).toDouble(), 510.0);
    // Browse mode: the lines take no typing, nor a paste.
    QVERIFY(w->Lines()->ReadOnly());
    QVERIFY(!w->findChild<QAction *>(u"Patse"_s)->isEnabled());
    // Called directly, past the disabled menu action, to show that the handler refuses by itself
    // as well.
    QVERIFY(!w->PatseClick());
    Shot(w, u"9001_browse"_s);
    // The plan's un-audit of a closed plan is refused too.
    login(u"MA-917"_s, u"计划结案员"_s);
    qDeleteAll(m_windows);
    m_windows.clear();
    w = open<TM_ZhShChJH>();
    QVERIFY(w->SpeedButton16->isEnabled());
    // Audit comes first, then the close-out, whose question is answered by the Yes queued in
    // between.
    w->shenhe_yesClick();
    m_msgs->Answer(QMessageBox::Yes);
    w->SpeedButton16Click();
    QCOMPARE(w->CloseText(), StateClosed);
    m_msgs->Clear();
    w->shenhe_noClick();
    QVERIFY(m_msgs->Saw(u"流水单号："_s + no + u" 已结案，不能进行反审核！"_s));
}

// The weekly plan's 生产数量 is a number greater than 0, refused otherwise with
// the row and the column named and nothing written: by the server method,
// and by the window before it opens the save's bracket (another workstation
// holds the write lock meanwhile). The seven days take 0 and empty; a line
// with nothing typed but its 项号 is dropped without a word; true is no number.
void TestProductionWindows::planQuantities_data()
{
    QTest::addColumn<QVariantList>("lines");   // each a map of line values
    QTest::addColumn<QString>("refusal");      // empty: stored
    QTest::addColumn<int>("stored");           // lines stored
    // Builds a complete line, so that a row of the table differs from a valid one only in the
    // value under test. An invalid QVariant leaves M_SHL out altogether, which is a different case
    // from an empty text. Entries in more replace those of the same name.
    auto line = [](const QVariant &shl, const QVariantMap &more = {}) {
        QVariantMap l{{u"M_XH"_s, u"1"_s}, {u"M_DanHao"_s, u"SC-1"_s}, {u"M_NAME"_s, u"ZK-100"_s}};
        if (shl.isValid())
            l.insert(u"M_SHL"_s, shl);
        for (auto it = more.cbegin(); it != more.cend(); ++it)
            l.insert(it.key(), it.value());
        return QVariant(l);
    };
    // %1 is the row, counted from 1, and %2 the column's caption; chained arg calls fill the
    // lowest number first.
    const QString notAbove0 = u"第 %1 行的 生产数量 必须大于 0，请重新输入。"_s;
    const QString notANumber = u"第 %1 行的 %2 不是有效的数字，请重新输入。"_s;
    const QVariant absent;
    QTest::newRow("quantity -3") << QVariantList{line(-3)} << notAbove0.arg(1) << 0;
    QTest::newRow("quantity 0") << QVariantList{line(0)} << notAbove0.arg(1) << 0;
    QTest::newRow("quantity empty") << QVariantList{line(u""_s)} << notAbove0.arg(1) << 0;
    QTest::newRow("quantity missing") << QVariantList{line(absent)} << notAbove0.arg(1) << 0;
    // A QVariant holding true converts to the number 1, so a check by conversion alone would let
    // it through as a quantity.
    QTest::newRow("quantity true") << QVariantList{line(true)} << notANumber.arg(1).arg(u"生产数量"_s) << 0;
    QTest::newRow("quantity text") << QVariantList{line(u"abc"_s)} << notANumber.arg(1).arg(u"生产数量"_s) << 0;
    // The first line is good, so the message must name row 2. The 0 is text here, where the
    // earlier row has it as a number.
    QTest::newRow("second line's quantity 0") << QVariantList{line(5), line(u"0"_s)} << notAbove0.arg(2) << 0;
    QTest::newRow("day true") << QVariantList{line(5, {{u"M_RQ1"_s, true}})}
                              << notANumber.arg(1).arg(u"生产日期1"_s) << 0;
    QTest::newRow("days 0 and empty") << QVariantList{line(5, {{u"M_RQ1"_s, 0}, {u"M_RQ2"_s, u""_s}, {u"M_RQ7"_s, u"0"_s}})}
                                      << QString() << 1;
    // Above 0 is enough; a quantity need not be a whole number.
    QTest::newRow("quantity 0.5") << QVariantList{line(u"0.5"_s)} << QString() << 1;
    // Three lines go in and one is stored. Spaces alone in M_BZ don't count as something typed.
    QTest::newRow("a line with only its 项号 dropped")
        << QVariantList{line(5), QVariantMap{{u"M_XH"_s, u"2"_s}}, QVariantMap{{u"M_XH"_s, u"3"_s}, {u"M_BZ"_s, u"  "_s}}}
        << QString() << 1;
}

// Runs each row twice, first through the server method and then through the window, and expects
// the same refusal text from both.
void TestProductionWindows::planQuantities()
{
    QFETCH(QVariantList, lines);
    QFETCH(QString, refusal);
    QFETCH(int, stored);
    const QString before = dumpAll(db());
    const QVariantMap head{{u"TOP_TO"_s, u"A车间装配组/黄志明"_s}, {u"TOP_BUMEN"_s, u"A车间装配组"_s},
                           {u"Top_RQ1"_s, QDate::currentDate().toString(u"yyyy-MM-dd"_s)}};

    // The server method, inside its bracket.
    {
        auto c = client();
        // The argument steers the bracket: 1 opens it, 2 commits and 3 rolls back.
        QVariantList b{1};
        c->Call(u"AppBCRMRPZhou"_s, b);
        const QVariantList r = call(*c, 9001, TAction::Add, {}, head, lines);
        // Element 6 of the reply is the number of the stored plan, empty after a refusal, and
        // element 7 is the message. The bracket has to be closed either way, so the missing number
        // picks the rollback.
        QVariantList end{r.value(6).toString().isEmpty() ? 3 : 2};
        c->Call(u"AppBCRMRPZhou"_s, end);
        if (!refusal.isEmpty()) {
            QCOMPARE(r.value(7).toString(), refusal);
            // Compared only after the rollback, so it covers the method and its bracket together.
            QCOMPARE(dumpAll(db()), before);
        } else {
            QVERIFY2(!r.value(6).toString().isEmpty(), qPrintable(r.value(7).toString()));
            QCOMPARE(scalar(db(), u"select count(*) from M_ZhShChJH_Main where TOP_NO = :n"_s,
                            {{u"n"_s, r.value(6).toString()}})
                         .toInt(),
                     stored);
        }
    }
    // Removes what the server half stored, so the window half counts only its own lines.
    db().Execute(u"delete from M_ZhShChJH_Main"_s);
    db().Execute(u"delete from M_ZhShChJH_TOP"_s);
    // A new baseline is taken because deleting from these two tables need not bring the whole
    // database back to the earlier dump.
    const QString empty = dumpAll(db());

    // The window: the lines as typed into its grid.
    auto *w = open<TM_ZhShChJH>();
    w->SpeedButton1Click();
    w->ComBuMen->setEditText(u"A车间装配组"_s);
    w->ComZhuGuan->setEditText(u"黄志明"_s);
    // Fills TOP_TO. Without it the save is refused for the empty field, whatever the quantities
    // are.
    w->BitBtn1Click();
    // The values are handed over with the type they have in the table, so true arrives as a bool
    // and the text 0 as text.
    for (const QVariant &lv : lines) {
        const QVariantMap l = lv.toMap();
        const int r = w->Lines()->Append();
        for (auto it = l.cbegin(); it != l.cend(); ++it)
            w->Lines()->SetValue(r, it.key(), it.value());
    }
    m_msgs->Clear();
    bool saved = false;
    {
        // Another workstation holds the write lock: a refusal comes before the bracket asks for it.
        std::unique_ptr<TADOConnection> other;
        // Declared after the connection it uses, and therefore destroyed before it. Both go at the
        // closing brace, before the database is compared.
        std::unique_ptr<TTransaction> lock;
        if (!refusal.isEmpty()) {
            other = std::make_unique<TADOConnection>(u"other-plan"_s, m_prog->DatabaseFile());
            lock = std::make_unique<TTransaction>(*other);
        }
        saved = w->Save();
    }
    if (!refusal.isEmpty()) {
        QVERIFY(!saved);
        // Exactly the refusal and nothing else: had the save asked for the write lock first, it
        // would have run into the other workstation instead.
        QCOMPARE(m_msgs->Texts(), QStringList{refusal});
        QCOMPARE(dumpAll(db()), empty);
        QCOMPARE(w->Mode(), TProductionDocWindow::TMode::Edit);
    } else {
        QVERIFY2(saved, qPrintable(m_msgs->Texts().join(u'|')));
        QCOMPARE(scalar(db(), u"select count(*) from M_ZhShChJH_Main where TOP_NO = :n"_s, {{u"n"_s, w->DocNo()}}).toInt(),
                 stored);
        // Checks the stored rows themselves, in case a dropped or empty line slipped in with no
        // quantity.
        QCOMPARE(scalar(db(), u"select count(*) from M_ZhShChJH_Main where M_SHL is null or M_SHL <= 0"_s).toInt(), 0);
    }
}

void TestProductionWindows::planWeekBrowserHoldsSunday()
{
    // Four plans around the edges of one week: Sunday evening and Monday at midnight belong to it,
    // the next Monday at midnight does not, and the last lies inside the week but has ZF set to Y.
    // An upper limit of Sunday at 00:00 would lose the first one.
    db().Execute(u"insert into M_ZhShChJH_TOP (Top_NO, Top_RQ1, TOP_BUMEN, TOP_Zhou, ZF) values "
                 "('MZ25040001', '2025-04-13 18:30:00', 'D车间', '15', 'N'), "
                 "('MZ25040002', '2025-04-07 00:00:00', '邦定部', '15', 'N'), "
                 "('MZ25040003', '2025-04-14 00:00:00', '邦定部', '16', 'N'), "
                 "('MZ25040004', '2025-04-09 08:00:00', '邦定部', '15', 'Y')"_s);
    auto *w = open<TM_ZhShChJH>();
    w->DateBrowse->setDate(QDate(2025, 4, 13));
    w->BitBtn2Click();
    QCOMPARE(w->EditFirstDay->text(), u"2025-04-07"_s);
    QCOMPARE(w->EditLastDay->text(), u"2025-04-13"_s);
    QStringList got;
    for (int r = 0; r < w->HeaderList()->RecordCount(); ++r)
        got << w->HeaderList()->Value(r, u"Top_NO"_s).toString();
    // Sorted because the order of the list is not what is tested here.
    got.sort();
    // The extra parentheses keep the comma inside the braces from being read as another macro
    // argument.
    QCOMPARE(got, (QStringList{u"MZ25040001"_s, u"MZ25040002"_s}));
}

// Searches through the dialog and reads the results in the order window, since the dialog fills
// that window's own list.
void TestProductionWindows::findDialogsWithQuotes()
{
    auto c = client();
    addOrder(*c, u"P-'quote"_s);
    // A pair chosen for the percent sign: as a wildcard, 100% would match P-1000 as well and give
    // two hits instead of one.
    addOrder(*c, u"P-100%"_s);
    addOrder(*c, u"P-1000"_s);
    auto *w = open<TM_ZhiZDan>();
    w->SpeedButton7Click();
    TProductionFindForm *f = w->FindForm();
    QVERIFY(f);
    QAbstractItemModelTester t(f->DBGridEh1->Proxy(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(f->windowTitle(), u"查找生产制造单(共3笔)"_s);
    f->ComTitle->setCurrentIndex(f->ComTitle->findText(u"生产单号"_s));
    f->Edit1->setText(u"'quote"_s);
    QVERIFY(f->RunMode(TProductionFindForm::Content));
    QCOMPARE(w->HeaderList()->RecordCount(), 1);
    QCOMPARE(w->HeaderList()->AsString(u"ShChDHao"_s), u"P-'quote"_s);
    // The paper form has to follow the list to the order found, not stay on the one shown before.
    QCOMPARE(w->PaperForm()->Text(u"ShChDHao"_s), u"P-'quote"_s);
    f->Edit1->setText(u"100%"_s);   // the percent sign is looked for as typed
    QVERIFY(f->RunMode(TProductionFindForm::Content));
    QCOMPARE(w->HeaderList()->RecordCount(), 1);
    QVERIFY(f->RunMode(TProductionFindForm::All));
    QCOMPARE(f->windowTitle(), u"查找生产制造单(共3笔)"_s);
    f->DateTimePicker1->setDate(QDate::currentDate());
    // The orders were saved at some time during today, so a range ending at today's midnight would
    // miss them.
    f->DateTimePicker2->setDate(QDate::currentDate());
    QVERIFY(f->RunMode(TProductionFindForm::Dates));   // the whole of today
    QCOMPARE(w->HeaderList()->RecordCount(), 3);
    // The range now starts after it ends. That gives an empty list and still counts as a
    // successful search.
    f->DateTimePicker1->setDate(QDate::currentDate().addDays(1));
    QVERIFY(f->RunMode(TProductionFindForm::Dates));
    QCOMPARE(w->HeaderList()->RecordCount(), 0);
    // None of the three orders has been audited or closed, so this finds them all and the next
    // search finds none.
    QVERIFY(f->RunMode(TProductionFindForm::Unaudited));
    QCOMPARE(w->HeaderList()->RecordCount(), 3);
    QVERIFY(f->RunMode(TProductionFindForm::Closed));
    QCOMPARE(w->HeaderList()->RecordCount(), 0);
    // With no field chosen there is nothing to search in, so the search is refused with a message.
    f->ComTitle->setCurrentIndex(-1);
    QVERIFY(!f->RunMode(TProductionFindForm::Content));
    QVERIFY(m_msgs->Saw(u"请选择条件"_s));
    Shot(f, u"9000_find"_s);
}

void TestProductionWindows::viewShowsAndAudits()
{
    auto c = client();
    const QString no = addOrder(*c, u"P-VIEW"_s);
    // Only the fourth picture is filled. The form is expected to report no attachment for such a
    // row, while its TOPID still goes into the photo page's address.
    db().Execute(u"insert into M_ShChZhiZao_IMG (Top_NO, TOPID, PIC4) values (:n, '42', 'only4.jpg')"_s, {{u"n"_s, no}});
    login(u"GM742"_s, u"查询结案员"_s);
    auto *w = open<TM_ZhiZDanView>();
    QCOMPARE(w->windowTitle(), u"生产制造单查询(ID.9000)"_s);
    QCOMPARE(w->PaperForm()->Text(u"ShChDHao"_s), u"P-VIEW"_s);
    QCOMPARE(w->PaperForm()->Text(u"CH"_s), u"CH-1"_s);
    QCOMPARE(w->PaperForm()->Label_fujian02->text(), u"本生产制造单无附件。"_s);
    QCOMPARE(w->PaperForm()->Label_fujian->text(), QString());
    // Written after the window has opened, so the address must be put together when it is asked
    // for. The setting ends in a slash and the result must not double it.
    TIniFile(m_prog->Dir() + u"ServerConfig.ini"_s).WriteString(u"Production"_s, u"PhotoServer"_s, u"http://intra.local/"_s);
    QCOMPARE(w->PaperForm()->PhotoPageAddress(), u"http://intra.local/Web/PhotoList.Asp?MMID=42"_s);
    QVERIFY(w->PaperForm()->IsReadOnly());
    // Its boxes take no typing and show it: drawn on the window's ground, not white.
    const QColor white = QApplication::palette().color(QPalette::Base);
    int boxes = 0;
    for (QWidget *box : w->findChildren<QWidget *>()) {
        const auto *line = qobject_cast<QLineEdit *>(box);
        const auto *memo = qobject_cast<QPlainTextEdit *>(box);
        const auto *date = qobject_cast<QDateEdit *>(box);
        // Line edits inside date boxes and combo boxes are skipped, as they are parts of another
        // control. isVisibleTo asks whether a box would show within the window, so it also works
        // while the window itself is not on screen.
        if ((!line && !memo && !date) || !box->isVisibleTo(w) || qobject_cast<QAbstractSpinBox *>(box->parentWidget())
            || qobject_cast<QComboBox *>(box->parentWidget()) || box == w->MemoTOP_BZ)
            continue;   // the remark is typed into here
        ++boxes;
        const bool typed = (line && !line->isReadOnly()) || (memo && !memo->isReadOnly()) || (date && !date->isReadOnly());
        // A box that could still be typed into passes only if it is disabled; enabled ones must be
        // read-only and also look it.
        QVERIFY2(!typed || !box->isEnabled(), qPrintable(box->objectName() + u" takes typing"_s));
        if (box->isEnabled()) {
            QVERIFY2(Shell::ShowsAsReadOnly(box), qPrintable(box->objectName()));
            QVERIFY2(box->palette().color(QPalette::Base) != white, qPrintable(box->objectName()));
        }
    }
    // Guards the loop itself: if the filter skipped nearly everything, the checks above would pass
    // without having tested anything.
    QVERIFY(boxes > 50);
    QVERIFY(w->SpeedButton16->isEnabled());
    w->shenhe_yesClick();
    QCOMPARE(w->AuditText(), StateAudited);
    m_msgs->Answer(QMessageBox::Yes);
    // The close-out asks first, and the Yes queued above answers it. Undoing the audit must fail
    // from then on, with the production number in the message where the plan gives its serial
    // number.
    w->N1_JieAnClick();
    QCOMPARE(w->CloseText(), StateClosed);
    m_msgs->Clear();
    w->shenhe_noClick();
    QVERIFY(m_msgs->Saw(u"生产单号：P-VIEW 已结案，不能进行反审核！"_s));
    w->MenuItem1Click();
    TProductionFindForm *q = w->QuickFindForm();
    QVERIFY(q);
    // The quick search opens with the production number already chosen, so only the text is
    // missing.
    QCOMPARE(q->ComTitle->currentText(), u"生产单号"_s);
    q->Edit1->setText(u"VIEW"_s);
    QVERIFY(q->RunMode(TProductionFindForm::Content));
    QCOMPARE(w->HeaderList()->RecordCount(), 1);
    Shot(w, u"9000_view"_s);
    // The order window's close-out user does not close out here.
    login(u"MA-603"_s, u"结案员"_s);
    qDeleteAll(m_windows);
    m_windows.clear();
    w = open<TM_ZhiZDanView>();
    QVERIFY(!w->SpeedButton16->isEnabled());
}

void TestProductionWindows::prints_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    // A tick-box field prints its mark beside its label: ☑ ticked, ☐ not.
    const QStringList marks{u"喷油\u2611"_s, u"碑色\u2610"_s, u"游戏机\u2611"_s, u"金\u2610"_s, u"闪蓝\u2611"_s};
    QTest::newRow("order 9000.fr3") << u"order"_s << u"9000.fr3"_s
                                    << QStringList{u"生产制造单"_s, u"P-PRINT"_s, u"华南精密机械有限公司"_s, u"包装方式"_s, u"1000"_s}
                                           + marks;
    QTest::newRow("plan 9001.fr3") << u"plan"_s << u"9001.fr3"_s
                                   << QStringList{u"装 配 周 生 产 计 划"_s, u"P-L1"_s, u"A车间装配组"_s, u"07"_s, u"13"_s};
    QTest::newRow("view 9000.rls") << u"view"_s << u"9000.rls"_s
                                   << QStringList{u"生产制造单"_s, u"P-PRINT"_s, u"华南精密机械有限公司"_s} + marks;
    // Reaches the second template by way of the direct print, which has its own menu handler.
    QTest::newRow("view 900001.rls") << u"view direct"_s << u"900001.rls"_s
                                     << QStringList{u"生产制造单"_s, u"P-PRINT"_s} + marks;
}

void TestProductionWindows::prints()
{
    QFETCH(QString, window);
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    // The windows look for their templates under the program's folder, so the real ones are copied
    // there first. The pattern takes in 9000, 9001 and 900001 alike.
    const QString source = QStringLiteral(ZUVO_SOURCE_DIR_FALLBACK) + u"/runtime/Report/"_s;
    QDir().mkpath(m_prog->Dir() + u"Report"_s);
    for (const QString &f : QDir(source).entryList({u"900*"_s}, QDir::Files))
        QFile::copy(source + f, m_prog->Dir() + u"Report/"_s + f);
    db().Execute(u"update wwl_comp set comp = '华南精密机械有限公司'"_s);
    auto c = client();
    addOrder(*c, u"P-PRINT"_s);
    // Covers the three states a tick box can be stored in: True prints ticked, while False and
    // NULL both print unticked. No condition is needed, as there is only one order.
    db().Execute(u"update M_ShChZhiZao_Main set D_BaoZhuang = '每箱24只', B_PYou = 'True', C_Game = 'True', "
                 "B_Y_ShanLian = 'True', B_PSe = 'False', B_Y_Jin = NULL"_s);
    // The plan is written straight through the server method, inside a bracket opened with 1 and
    // committed with 2 below. Its date, 9 April 2025, lies in the week from 07 to 13, the two days
    // expected in the print.
    QVariantList b{1};
    c->Call(u"AppBCRMRPZhou"_s, b);
    call(*c, 9001, TAction::Add, {},
         {{u"TOP_TO"_s, u"A车间装配组/黄志明"_s}, {u"TOP_BUMEN"_s, u"A车间装配组"_s}, {u"Top_RQ1"_s, u"2025-04-09"_s}},
         QVariantList{QVariantMap{{u"M_DanHao"_s, u"P-L1"_s}, {u"M_SHL"_s, u"100"_s}, {u"M_RQ1"_s, u"50"_s}}});
    QVariantList commit{2};
    c->Call(u"AppBCRMRPZhou"_s, commit);
    QStringList texts;
    QString path;
    bool found = false;
    QTemporaryDir pdfDir;
    const QString pdf = pdfDir.filePath(u"print.pdf"_s);
    // Takes the place of preview and printer: it notes the template, writes the PDF and collects
    // the text of each item. It holds references to the locals above, so it must not outlive this
    // function.
    SetReportOutputHook([&](const Report::Job &job) {
        path = job.templatePath;
        found = job.templateFound;
        Report::WritePdf(job.document, pdf);
        for (const Report::Page &pg : job.document.pages)
            for (const Report::Item &i : pg.items)
                texts << i.text;
        // Setting this variable keeps a copy of each print for looking at; the temporary folder is
        // deleted at the end of the test.
        if (const QString dir = qEnvironmentVariable("ZUVO_PRINT_DIR"); !dir.isEmpty())
            Report::WritePdf(job.document, dir + u'/' + QFileInfo(job.templatePath).fileName() + u".pdf"_s);
        return true;
    });
    if (window == u"order"_s) {
        open<TM_ZhiZDan>()->N_Pr0Click();
    } else if (window == u"plan"_s) {
        open<TM_ZhShChJH>()->N_Pr0Click();
    } else if (window == u"view"_s) {
        open<TM_ZhiZDanView>()->NPrAClick();
    } else {
        TM_ZhiZDanView *w = open<TM_ZhiZDanView>();
        w->CheckBoxPrint->setChecked(false);   // straight to the printer: the hook takes the job
        w->NPrCClick();
    }
    // Removed before the checks, because a failing check returns at once and would leave a hook
    // that refers to dead locals.
    SetReportOutputHook({});
    QVERIFY2(path.endsWith(u"Report/"_s + file), qPrintable(path));
    QVERIFY(found);
    // The bar between items means a label and its mark must stand in the same item; two
    // neighbouring items would not match.
    const QString all = texts.join(u'|');
    for (const QString &e : expected)
        QVERIFY2(all.contains(e), qPrintable(e + u" in "_s + all));
    // Read back from the PDF file as a reader extracts it: the marks, and no
    // True or False beside a tick-box label.
    QString text, missing;
    // Reading the file back may not be possible on this machine. The test is then skipped, but the
    // checks on the report's items have already run.
    if (!PdfText(pdf, text, missing))
        QSKIP(qPrintable(missing));
    // Extraction may put spaces between a label and its mark, so they are taken out. The expected
    // texts that contain spaces themselves could no longer match, which is why the loop looks only
    // at those with a mark.
    text.remove(u' ');
    for (const QString &e : expected)
        if (e.contains(QChar(0x2611)) || e.contains(QChar(0x2610)))
            QVERIFY2(text.contains(e), qPrintable(e + u" not read back from:\n"_s + text));
    for (const char *word : {"True", "False"})
        QVERIFY2(!text.contains(QLatin1String(word)), qPrintable(QLatin1String(word) + u" in:\n"_s + text));
}

// Creates the QApplication the widgets need and runs the slots. The moc file is included below
// because the class with Q_OBJECT is declared in this source file, not in a header.
QTEST_MAIN(TestProductionWindows)
#include "tst_production_windows.moc"
