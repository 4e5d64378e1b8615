// What the user types and clicks while the program waits (InputGate): keys
// that reached the program before the wait's notice are kept and typed after
// it; every key and click made while the notice is up is dropped, never
// delivered late; a box shown after a wait discards the kept keys.

#include "platform/shell/inputgate.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

class TestInputGate : public QObject {
    Q_OBJECT
private slots:
    void init();
    void typeAheadKept();
    void inputDuringWaitDropped();
    void boxDiscardsTypeAhead();
    void nestedWaitsOpenAtTheOutermost();
    void programsOwnEventsPass();

private:
    // A box and a button in one window, shown and active.
    void showWindow();
    std::unique_ptr<QWidget> m_window;
    QLineEdit *m_box = nullptr;
    QPushButton *m_button = nullptr;
    int m_clicks = 0;
};

void TestInputGate::init()
{
    showWindow();
}

void TestInputGate::showWindow()
{
    m_window = std::make_unique<QWidget>();
    m_box = new QLineEdit(m_window.get());
    m_button = new QPushButton(u"保存"_s, m_window.get());
    m_button->move(0, 40);
    m_clicks = 0;
    connect(m_button, &QPushButton::clicked, this, [this] { ++m_clicks; });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_box->setFocus();
}

// Keys the window system delivers while the gate closes (what the user typed
// before the notice showed) are typed once the wait is over, in their order.
void TestInputGate::typeAheadKept()
{
    QTimer::singleShot(0, this, [this] { QTest::keyClicks(m_box, u"12"_s); });
    InputGate::Close();
    QCOMPARE(m_box->text(), QString());   // not while the program waits
    QVERIFY(InputGate::Closed());
    InputGate::Open();
    QTRY_COMPARE(m_box->text(), u"12"_s);
}

// Keys and clicks made while the notice is up are gone for good.
void TestInputGate::inputDuringWaitDropped()
{
    InputGate::Close();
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

// A box that shows after the wait is read before it is answered: the keys
// kept for after the wait (an Enter among them) do not reach it.
void TestInputGate::boxDiscardsTypeAhead()
{
    QTimer::singleShot(0, this, [this] { QTest::keyClicks(m_box, u"5"_s); });
    InputGate::Close();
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
