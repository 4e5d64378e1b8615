// The wait's input gate (InputGate) with a real input method: ibus with its
// pinyin engine (tst_inputgate_ibus, tests/support/withibus) or fcitx5 with
// its pinyin (tst_inputgate_fcitx, tests/support/withfcitx), on a session bus
// of the suite's own, the keys typed through the X server (xdotool) as a
// clerk types them, on the small desktop. The input method's plugin hands its text to the box with
// events the program receives as sent, never from the window system: a word
// committed before the notice arrives after the wait; one committed while the
// notice is up is dropped; a word still being typed when the wait began is
// gone after it, and never joins the word typed next.

#include "platform/shell/inputgate.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A box that notes the half-typed word the input method last showed in it.
class TImBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QString preedit;

protected:
    void inputMethodEvent(QInputMethodEvent *e) override
    {
        preedit = e->preeditString();
        QLineEdit::inputMethodEvent(e);
    }
};

// What the input method gives, seen before the gate looks at it (an event
// filter of the program's installed after the gate's is asked first).
class TImSpy : public QObject {
public:
    QStringList commits;
    QString preedit;

    void Watch()
    {
        QCoreApplication::instance()->removeEventFilter(this);
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::InputMethod) {
            const auto *im = static_cast<QInputMethodEvent *>(e);
            if (!im->commitString().isEmpty())
                commits << im->commitString();
            preedit = im->preeditString();
        }
        return false;
    }
};

} // namespace

class TestInputGateIme : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commitsBeforeAndDuringTheWait();
    void compositionGoneAfterTheWait();

private:
    // Keys typed as the clerk types them (through the X server, to the window
    // that has the focus); the program handles them when it next handles events.
    void type(const QString &keys);
    // Handles events until the input method has given n commits in all, or a
    // half-typed word (preedit) when n is -1; false when it gives none in time.
    bool untilInputMethod(int n);
    std::unique_ptr<QWidget> m_window;
    TImBox *m_box = nullptr;
    TImSpy m_spy;
};

void TestInputGateIme::initTestCase()
{
    const QString im = qEnvironmentVariable("QT_IM_MODULE");
    QVERIFY2(im == u"ibus"_s || im == u"fcitx"_s, "run by tests/support/withibus or withfcitx");
    qInfo("the input method: %s with %s", qPrintable(im), qPrintable(qEnvironmentVariable("ZUVO_IM_ENGINE")));
}

void TestInputGateIme::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 80);
    m_box = new TImBox(m_window.get());
    m_box->resize(300, 30);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_box->setFocus();
    QTRY_VERIFY(m_box->hasFocus());
    // An input method that starts each box in its keyboard layout is switched
    // to its pinyin, as the clerk does, once it knows the box (the command
    // succeeds when it is on).
    if (const QString on = qEnvironmentVariable("ZUVO_IM_ACTIVATE"); !on.isEmpty()) {
        QDeadlineTimer bound(30000);
        bool active = false;
        while (!(active = QProcess::execute(u"sh"_s, {u"-c"_s, on}) == 0) && !bound.hasExpired())
            QTest::qWait(100);
        QVERIFY2(active, qPrintable(u"the input method did not switch on: "_s + on));
    }
    m_spy.commits.clear();
    m_spy.preedit.clear();
    m_spy.Watch();
}

void TestInputGateIme::cleanup()
{
    while (InputGate::Closed())
        InputGate::Open();
    m_window.reset();
}

void TestInputGateIme::type(const QString &keys)
{
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"60"_s, keys});
    QVERIFY2(xdotool.waitForFinished(30000) && xdotool.exitCode() == 0, qPrintable(xdotool.readAllStandardError()));
}

bool TestInputGateIme::untilInputMethod(int n)
{
    // A bound far above what the input method takes: it only ends a run whose input method never answers.
    QDeadlineTimer bound(60000);
    while (!bound.hasExpired()) {
        if (n < 0 ? !m_spy.preedit.isEmpty() : m_spy.commits.size() >= n)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qWait(20);
    }
    return false;
}

// Committed after the wait began and before its notice showed: kept and
// typed once it is over. Committed while the notice is up: dropped. (The
// gate's own filter goes first while it is closed: the spy is put before it.)
void TestInputGateIme::commitsBeforeAndDuringTheWait()
{
    InputGate::Close();
    m_spy.Watch();
    type(u"zhong "_s);
    QVERIFY2(untilInputMethod(1), "the input method committed nothing");
    const QString before = m_spy.commits.first();
    QCOMPARE(m_box->text(), QString());   // not while the program waits
    InputGate::NoticeShown();
    type(u"hao "_s);
    QVERIFY2(untilInputMethod(2), "the input method committed nothing during the wait");
    QCOMPARE(m_box->text(), QString());
    InputGate::Open();
    QTRY_COMPARE(m_box->text(), before);
    QTest::qWait(200);
    QCOMPARE(m_box->text(), before);   // what was committed during the wait never comes
    QCOMPARE(m_box->preedit, QString());
    qInfo("kept: %s; dropped: %s", qPrintable(before), qPrintable(m_spy.commits.at(1)));
}

// A word half-typed when the wait began (its composition open in the box) is
// gone once the wait is over, and the input method starts afresh: the next
// word typed comes as it comes alone (the word typed alone first, as the
// measure), never joined to the half-typed one, and nothing of the
// half-typed one reaches the box.
void TestInputGateIme::compositionGoneAfterTheWait()
{
    type(u"hao "_s);
    QVERIFY2(untilInputMethod(1), "the input method committed nothing");
    const QString alone = m_spy.commits.first();
    QTRY_COMPARE(m_box->text(), alone);
    m_box->clear();
    m_spy.commits.clear();

    type(u"zhong"_s);
    QVERIFY2(untilInputMethod(-1), "the input method showed no half-typed word");
    QTRY_VERIFY(!m_box->preedit.isEmpty());
    InputGate::Close();
    m_spy.Watch();
    InputGate::NoticeShown();
    InputGate::Open();
    QTRY_COMPARE(m_box->preedit, QString());
    QCOMPARE(m_box->text(), QString());
    // (What an input method gives back as it is reset, fcitx5 the word's first letters, is dropped at the gate.)
    QTest::qWait(200);
    QCOMPARE(m_box->text(), QString());
    m_spy.commits.clear();
    type(u"hao "_s);
    QVERIFY2(untilInputMethod(1), "the input method committed nothing after the wait");
    QTRY_COMPARE(m_box->text(), alone);
    QCOMPARE(m_spy.commits, QStringList{alone});
}

QTEST_MAIN(TestInputGateIme)
#include "tst_inputgate_ime.moc"
