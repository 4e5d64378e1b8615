// What the user types and clicks while the program waits (InputGate): keys
// and input-method text that reached the program before the wait's notice
// are kept and typed after it; every key, text and click made while the
// notice is up is dropped, never delivered late, and the input method is left
// in step; the release of a press delivered before the wait is delivered; a
// box shown during the wait is answered; closing the gate handles no event;
// a box shown after the wait discards the kept keys.

#include "platform/shell/inputgate.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// A box that notes the half-typed word the input method last showed in it.
class TImBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QString preedit;
    int inputMethodEvents = 0;

protected:
    void inputMethodEvent(QInputMethodEvent *e) override
    {
        ++inputMethodEvents;
        preedit = e->preeditString();
        QLineEdit::inputMethodEvent(e);
    }
};

// The input method's event as the window system delivers it: a half-typed
// word (preedit) or a committed text.
void inputMethod(QWidget *w, const QString &preedit, const QString &commit)
{
    QInputMethodEvent e(preedit, {});
    if (!commit.isEmpty())
        e.setCommitString(commit);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::instance()->notify(w, &e);
}
} // namespace

class TestInputGate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typeAheadKept();
    void closingHandlesNothing();
    void inputDuringWaitDropped();
    void inputMethodText_data();
    void inputMethodText();
    void releaseOfDeliveredPress();
    void boxDuringWaitAnswered();
    void boxDiscardsTypeAhead();
    void nestedWaitsOpenAtTheOutermost();
    void programsOwnEventsPass();

private:
    // A box and a button in one window, shown and active.
    void showWindow();
    std::unique_ptr<QWidget> m_window;
    TImBox *m_box = nullptr;
    QPushButton *m_button = nullptr;
    int m_clicks = 0;
};

void TestInputGate::init()
{
    showWindow();
}

void TestInputGate::cleanup()
{
    while (InputGate::Closed())
        InputGate::Open();
    m_window.reset();
}

void TestInputGate::showWindow()
{
    m_window = std::make_unique<QWidget>();
    m_box = new TImBox(m_window.get());
    m_button = new QPushButton(u"保存"_s, m_window.get());
    m_button->move(0, 40);
    m_clicks = 0;
    connect(m_button, &QPushButton::clicked, this, [this] { ++m_clicks; });
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_box->setFocus();
}

// Keys the program handles after the wait began and before its notice showed
// (what the user typed in the wait's first second) are typed once the wait is
// over, in their order.
void TestInputGate::typeAheadKept()
{
    InputGate::Close();
    QTest::keyClicks(m_box, u"12"_s);
    InputGate::NoticeShown();
    QCOMPARE(m_box->text(), QString());   // not while the program waits
    QVERIFY(InputGate::Closed());
    InputGate::Open();
    QTRY_COMPARE(m_box->text(), u"12"_s);
}

// Closing the gate handles no event: a timer due, a call queued to close the
// window, are the program's, and run only when the waiter handles events.
void TestInputGate::closingHandlesNothing()
{
    bool fired = false;
    QTimer::singleShot(0, this, [&] { fired = true; });
    QMetaObject::invokeMethod(m_window.get(), &QWidget::close, Qt::QueuedConnection);
    InputGate::Close();
    QVERIFY(!fired);
    QVERIFY(m_window->isVisible());
    InputGate::NoticeShown();
    QVERIFY(!fired);
    QTRY_VERIFY(fired);   // (the waiter's own handling of events)
    InputGate::Open();
}

// Keys and clicks made while the notice is up are gone for good.
void TestInputGate::inputDuringWaitDropped()
{
    InputGate::Close();
    InputGate::NoticeShown();
    QTest::keyClicks(m_box, u"99"_s);
    QTest::keyClick(m_box, Qt::Key_Return);
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(m_box->text(), QString());
    QCOMPARE(m_clicks, 0);
    InputGate::Open();
    QTest::qWait(100);
    QCOMPARE(m_box->text(), QString());
    QCOMPARE(m_clicks, 0);
    // And after the wait, input passes as ever.
    QTest::keyClicks(m_box, u"7"_s);
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(m_box->text(), u"7"_s);
    QCOMPARE(m_clicks, 1);
}

void TestInputGate::inputMethodText_data()
{
    QTest::addColumn<bool>("beforeNotice");
    QTest::addColumn<QString>("typed");
    QTest::newRow("before the notice: kept") << true << u"采购"_s;
    QTest::newRow("while the notice is up: dropped") << false << QString();
}

// A Chinese clerk's text comes as the input method's commits: typed before
// the notice showed, it arrives after the wait as keys do; typed while the
// notice is up, it is dropped with them, and the box shows no half-typed word
// (the one the input method showed before the wait's drop) afterwards.
void TestInputGate::inputMethodText()
{
    QFETCH(bool, beforeNotice);
    QFETCH(QString, typed);
    inputMethod(m_box, u"cai"_s, {});   // a word begun before the wait
    QCOMPARE(m_box->preedit, u"cai"_s);
    InputGate::Close();
    if (!beforeNotice)
        InputGate::NoticeShown();
    inputMethod(m_box, u"caigou"_s, {});
    inputMethod(m_box, {}, u"采购"_s);
    if (beforeNotice)
        InputGate::NoticeShown();
    QCOMPARE(m_box->text(), QString());
    QCOMPARE(m_box->preedit, u"cai"_s);
    InputGate::Open();
    QTRY_COMPARE(m_box->text(), typed);
    QCOMPARE(m_box->preedit, QString());
    // The next word goes in as the input method gives it.
    inputMethod(m_box, {}, u"订单"_s);
    QCOMPARE(m_box->text(), typed + u"订单"_s);
}

// A press delivered before the wait began: its release during the wait is
// delivered, so the button is not left drawn down. A press made during the
// wait is dropped, and its release with it.
void TestInputGate::releaseOfDeliveredPress()
{
    QTest::mousePress(m_button, Qt::LeftButton);
    QVERIFY(m_button->isDown());
    InputGate::Close();
    InputGate::NoticeShown();
    QTest::mouseRelease(m_button, Qt::LeftButton);
    QVERIFY(!m_button->isDown());
    QTest::mousePress(m_button, Qt::LeftButton);
    QVERIFY(!m_button->isDown());
    QTest::mouseRelease(m_button, Qt::LeftButton);
    QVERIFY(!m_button->isDown());
    const int clicks = m_clicks;
    InputGate::Open();
    QTest::qWait(50);
    QCOMPARE(m_clicks, clicks);
}

// A box shown while the gate is closed takes the user's click; the window
// behind it still does not.
void TestInputGate::boxDuringWaitAnswered()
{
    InputGate::Close();
    InputGate::NoticeShown();
    bool clickedBehind = false;
    QPointer<QMessageBox> shown;
    QTimer person;
    person.setInterval(20);
    connect(&person, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = box;
        QTest::mouseClick(m_button, Qt::LeftButton);   // behind the box: dropped
        clickedBehind = m_clicks > 0;
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    person.start();
    // Should the click not reach it, the box is hidden (the test fails).
    QTimer::singleShot(5000, this, [&] {
        if (shown)
            shown->hide();
    });
    const int answer = QMessageBox::information(m_window.get(), u"提示"_s, u"应用服务器没有响应，已重新启动。"_s,
                                                QMessageBox::Ok | QMessageBox::Cancel);
    person.stop();
    QCOMPARE(answer, int(QMessageBox::Ok));
    QVERIFY(!clickedBehind);
    QVERIFY(InputGate::Closed());
    InputGate::Open();
}

// A box that shows after the wait is read before it is answered: the keys
// kept for after the wait (an Enter among them) do not reach it.
void TestInputGate::boxDiscardsTypeAhead()
{
    InputGate::Close();
    QTest::keyClicks(m_box, u"5"_s);
    InputGate::NoticeShown();
    InputGate::Open();
    InputGate::Discard();
    QTest::qWait(100);
    QCOMPARE(m_box->text(), QString());
}

void TestInputGate::nestedWaitsOpenAtTheOutermost()
{
    InputGate::Close();
    InputGate::Close();
    InputGate::Open();
    QVERIFY(InputGate::Closed());
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(m_clicks, 0);
    InputGate::Open();
    QVERIFY(!InputGate::Closed());
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(m_clicks, 1);
}

// What the program does itself passes while the user's input is dropped: a
// click it makes, a text it sets, its timers.
void TestInputGate::programsOwnEventsPass()
{
    InputGate::THold hold;
    bool fired = false;
    QTimer::singleShot(10, this, [&] { fired = true; });
    m_button->click();
    m_box->setText(u"3"_s);
    QTRY_VERIFY(fired);
    QCOMPARE(m_clicks, 1);
    QCOMPARE(m_box->text(), u"3"_s);
}

QTEST_MAIN(TestInputGate)
#include "tst_inputgate.moc"
