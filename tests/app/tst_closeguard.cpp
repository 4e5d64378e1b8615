// Closing a window while it holds typed input, in every window family: the
// question "数据已修改但尚未保存，是否保存？" and its three answers, each read
// back from the database (save stores the row, discard and stay store nothing;
// stay keeps the window open with the input).

#include "../purchasing_docwindow/docwindowtest.h"
#include "core/closeguard.h"
#include "core/formregistry.h"
#include "masterdata/wbasicdata.h"
#include "masterdata/wgs_jchzl.h"
#include "masterdata/wmain_gys_dlg.h"
#include "purchasing/docwindow/wdanju.h"
#include "system/Wqx_qxshzh.h"
#include "system/w_xitong_shez.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QMdiArea>
#include <QtTest>
#include <functional>
#include <memory>

using namespace DocTest;
using namespace Qt::StringLiterals;

namespace {

// Compared as a whole string: one test demands it as the first recorded message, the other demands
// that it is absent, so a change in the program's wording fails the first test and leaves the
// second passing without meaning.
const QString Question = u"数据已修改但尚未保存，是否保存？"_s;

// One window family under test: how to open it with typed input, how to close
// it as the user would, and what the database holds afterwards.
struct TCase {
    std::function<QWidget *()> open;        // shown, with input typed
    std::function<bool(QWidget *)> close;   // true when the window went
    std::function<QString()> stored;        // what the test reads back
};

// Closes a window opened through inFrame by closing the MDI frame around it, and returns true when
// the frame was deleted or merely hidden. A window that answers "stay" leaves the frame visible
// and gives false.
bool closeFrame(QMdiArea &area, QWidget *w)
{
    auto *frame = qobject_cast<QMdiSubWindow *>(w->parentWidget());
    // Becomes null when the frame is deleted, so the raw pointer is read below only while the
    // frame still exists.
    QPointer<QMdiSubWindow> alive(frame);
    frame->close();
    // If the close schedules the deletion with deleteLater, no event loop runs here to carry it
    // out; this delivers it before the result is judged.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Q_UNUSED(area);
    return !alive || !frame->isVisible();
}

// setWidget makes the frame the parent of the content, which is how closeFrame later finds the
// frame from the content alone. The frame and its content belong to the area from then on.
QWidget *inFrame(QMdiArea &area, QWidget *content)
{
    auto *frame = new TMdiChildFrame;
    frame->setWidget(content);
    area.addSubWindow(frame);
    frame->show();
    return content;
}

} // namespace

// A data row names a family and an answer. The test fills a TCase for that family, opens the
// window with input, checks that the input counts as unsaved, closes with the prepared answer and
// then compares the window and the database with the row.
class TestCloseGuard : public QObject {
    Q_OBJECT

private slots:
    // Crosses seven families with three answers, 21 rows. For example "partner dialog: discard"
    // answers No and expects the window closed and a count of 0, while "stay" expects it open and
    // also 0.
    void closeWhileEditing_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("stored");
        const char *families[] = {"purchase document", "basic-data list", "partner dialog", "company profile",
                                  "users and rights", "system settings", "rights ticks"};
        for (const char *f : families) {
            QTest::addRow("%s: save", f) << QString::fromUtf8(f) << QMessageBox::Yes << true << true;
            QTest::addRow("%s: discard", f) << QString::fromUtf8(f) << QMessageBox::No << true << false;
            QTest::addRow("%s: stay", f) << QString::fromUtf8(f) << QMessageBox::Cancel << false << false;
        }
    }

    void closeWhileEditing()
    {
        QFETCH(QString, family);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, closes);
        QFETCH(bool, stored);

        TDocProgram p;
        for (int id : {2006, 200201, 2002, 2007, 1003, 1002})
            Grant(p, u"MG002"_s, id);
        TMessageRecorder msgs;
        QMdiArea area;
        area.show();
        TCase c;
        std::unique_ptr<QWidget> owned;   // a dialog outlives its close; an MDI child goes with its frame

        if (family == u"purchase document") {
            c.open = [&] {
                auto *w = new Twdj_jhd;
                inFrame(area, w);
                w->SpeedButton1Click();
                w->BitBtn1Click();
                w->BitBtn2Click();
                w->BitBtnBBClick();
                w->SpeedButton13Click();
                return w;
            };
            c.close = [&](QWidget *w) { return closeFrame(area, w); };
            // Counts the whole table with no condition on the typed values, so the result 0 or 1
            // holds only if the table starts without rows.
            c.stored = [] { return Text(u"select count(*) from wwl_jhd_top"_s); };
        } else if (family == u"basic-data list") {
            c.open = [&] {
                auto *w = new TWDW;
                owned.reset(w);
                w->show();
                w->BtnAddClick();
                w->Box(u"dw"_s)->setText(u"箱"_s);
                return w;
            };
            // reject() is virtual and is also what Escape calls on a dialog, so the guard is met
            // on the user's path. Visibility tells the outcome, since the dialog is still owned
            // here and not deleted.
            c.close = [](QWidget *w) { static_cast<QDialog *>(w)->reject(); return !w->isVisible(); };
            c.stored = [] { return Text(u"select count(*) from Wwl_DW where dw='箱'"_s); };
        } else if (family == u"partner dialog") {
            c.open = [&] {
                auto *w = new Twmain_gysadd;
                owned.reset(w);
                w->show();
                w->Box(u"mc"_s)->setText(u"新厂商"_s);
                w->ComboBoxType->setCurrentIndex(0);
                return w;
            };
            c.close = [](QWidget *w) { static_cast<QDialog *>(w)->reject(); return !w->isVisible(); };
            c.stored = [] { return Text(u"select count(*) from wwl_gys_main where mc='新厂商'"_s); };
        } else if (family == u"company profile") {
            c.open = [&] {
                auto *w = new Twgs;
                owned.reset(w);
                w->show();
                w->DBEdit2->setText(u"王经理"_s);
                return w;
            };
            c.close = [](QWidget *w) { static_cast<QDialog *>(w)->reject(); return !w->isVisible(); };
            c.stored = [] { return Text(u"select count(*) from wwl_comp where lxr='王经理'"_s); };
        } else if (family == u"users and rights") {
            c.open = [&] {
                auto *w = new TWqx;
                inFrame(area, w);
                w->BitBtn1->click();
                w->DBEdit2->setText(u"新用户"_s);
                w->DBEdit3->setText(u"abc"_s);
                w->Edit1->setText(u"abc"_s);
                return w;
            };
            c.close = [&](QWidget *w) { return closeFrame(area, w); };
            c.stored = [] { return Text(u"select count(*) from wwl_user where name='新用户'"_s); };
        } else if (family == u"rights ticks") {
            // Both grants come before the window is built, so that it finds them when it reads the
            // rights. Two users get the function but one tick is taken off, so a save that changed
            // both rows would count 2 and fail.
            Grant(p, u"MG003"_s, 1007);
            Grant(p, u"MG002"_s, 1007);
            c.open = [&] {
                auto *w = new TWqx;
                inFrame(area, w);
                return w;
            };
            c.close = [&](QWidget *w) { return closeFrame(area, w); };
            c.stored = [] { return Text(u"select count(*) from wwl_user1 where F_ID = '1007' and DSP = 'N'"_s); };
        } else if (family == u"system settings") {
            c.open = [&] {
                auto *w = new Tw_xt_sz;
                owned.reset(w);
                w->show();
                w->SpinShl->setValue(4);
                return w;
            };
            c.close = [](QWidget *w) { static_cast<QDialog *>(w)->reject(); return !w->isVisible(); };
            c.stored = [] { return Text(u"select count(*) from W_system where S_SHL = 4"_s); };
        }
        // A family named in the data but without a branch above leaves open empty, and calling an
        // empty std::function would throw.
        QVERIFY(c.open);

        // Guarded because closing an MDI window may delete the widget; the checks after "stay"
        // then see null and not a dangling pointer.
        QPointer<QWidget> w = c.open();
        if (family == u"rights ticks") {
            // The first function of the tree for the user shown: one tick taken off.
            auto *users = static_cast<TWqx *>(w.data());
            QVERIFY(!users->Edit4->text().isEmpty());
            users->FlagBox(u"DSP"_s)->setChecked(false);
        }
        QVERIFY(dynamic_cast<TUnsavedInput *>(w.data()));
        // Without unsaved input the close would ask nothing, and the rows would no longer test the
        // answers.
        QVERIFY(dynamic_cast<TUnsavedInput *>(w.data())->HasUnsavedInput());
        // Drops messages recorded while opening and filling the window, so that index 0 below is
        // the first one raised by the close.
        msgs.Clear();
        msgs.Answer(answer);
        QCOMPARE(c.close(w), closes);
        // value(0) gives an empty string when no message came, so a missing question fails the
        // comparison and does not index out of range. Later messages are not looked at.
        QCOMPARE(msgs.Texts().value(0), Question);
        QCOMPARE(c.stored(), stored ? u"1"_s : u"0"_s);
        if (!closes) {
            // Stay: the window is open and still holds the input.
            QVERIFY(w && w->isVisible());
            QVERIFY(dynamic_cast<TUnsavedInput *>(w.data())->HasUnsavedInput());
        }
    }

    // The counterpart to the rows above: a freshly opened document must close at once. Other
    // messages are tolerated; only the question itself is ruled out.
    void nothingTypedClosesWithoutAQuestion()
    {
        TDocProgram p;
        TMessageRecorder msgs;
        QMdiArea area;
        area.show();
        auto *w = new Twdj_jhd;
        inFrame(area, w);
        msgs.Clear();
        QVERIFY(closeFrame(area, w));
        QVERIFY(!msgs.Texts().contains(Question));
    }
};

QTEST_MAIN(TestCloseGuard)
#include "tst_closeguard.moc"
