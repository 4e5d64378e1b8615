// A one-line box never cuts a text to its length (Shell::InstallTextLength):
// a text pasted (Ctrl+V, the context menu's paste goes the same way in Qt),
// dropped or committed that is longer than the box takes is refused whole,
// said in words that name the field by the caption beside it; a key typed
// past the length is not taken, as before; a text the program puts in is
// kept whole.

#include "platform/shell/shell.h"
#include "platform/shell/textlength.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestTextLength : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pasteLongerThanTheBoxIsRefused_data();
    void pasteLongerThanTheBoxIsRefused();
    void typingPastTheLengthIsNotTaken();
    void programsTextIsKeptWhole();
    void captionBesideTheBox();

private:
    QStringList m_said;
};

void TestTextLength::initTestCase()
{
    Shell::InstallTextLength();
}

void TestTextLength::init()
{
    m_said.clear();
    Shell::SetMessageHook([this](const Shell::MessageRecord &r) {
        m_said << r.text;
        return QMessageBox::Ok;
    });
}

void TestTextLength::cleanup()
{
    Shell::SetMessageHook({});
}

void TestTextLength::pasteLongerThanTheBoxIsRefused_data()
{
    QTest::addColumn<int>("maxLength");   // 0: the box's own
    QTest::addColumn<int>("pasted");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("said");
    QTest::addColumn<bool>("wide");   // every character outside the BMP (two UTF-16 units)
    QTest::newRow("1 MB into 单据备注") << 0 << (1 << 20) << false << u"单据备注的内容超过了32767个字符，不能粘贴。"_s << false;
    QTest::newRow("one more than it takes") << 0 << 32768 << false << u"单据备注的内容超过了32767个字符，不能粘贴。"_s << false;
    QTest::newRow("all it takes") << 0 << 32767 << true << QString() << false;
    QTest::newRow("all it takes, each of two units") << 0 << 32767 << true << QString() << true;
    QTest::newRow("one more, each of two units") << 0 << 32768 << false << u"单据备注的内容超过了32767个字符，不能粘贴。"_s << true;
    QTest::newRow("a password box of 12") << 12 << 20 << false << u"单据备注的内容超过了12个字符，不能粘贴。"_s << false;
    QTest::newRow("12 into 12") << 12 << 12 << true << QString() << false;
    QTest::newRow("12 of two units into 12") << 12 << 12 << true << QString() << true;
}

void TestTextLength::pasteLongerThanTheBoxIsRefused()
{
    QFETCH(int, maxLength);
    QFETCH(int, pasted);
    QFETCH(bool, taken);
    QFETCH(QString, said);
    QFETCH(bool, wide);
    QDialog d;
    auto *grid = new QGridLayout(&d);
    grid->addWidget(new QLabel(u"单据备注"_s), 0, 0);
    auto *box = new QLineEdit;
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    grid->addWidget(box, 0, 1);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->setText(u"原来的"_s);
    box->selectAll();
    // A text of surrogate pairs too: a cut would split one. Each is one
    // character, as the clerk counts (and as the refusal says).
    QString text = wide ? QString() : QString(pasted - 1, u'长') + u"😀"_s;
    for (int i = 0; wide && i < pasted; ++i)
        text += u"𠀀"_s;
    QCOMPARE(Shell::Characters(text), pasted);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), taken ? text : u"原来的"_s);
    QTRY_COMPARE(m_said, said.isEmpty() ? QStringList() : QStringList{said});
}

void TestTextLength::typingPastTheLengthIsNotTaken()
{
    QDialog d;
    auto *grid = new QGridLayout(&d);
    grid->addWidget(new QLabel(u"用户编号"_s), 0, 0);
    auto *box = new QLineEdit;
    box->setMaxLength(3);
    grid->addWidget(box, 0, 1);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClicks(box, u"abcd"_s);
    QCOMPARE(box->text(), u"abc"_s);
    QCoreApplication::processEvents();
    QCOMPARE(m_said, QStringList());   // a key is no paste: nothing is said
    QCOMPARE(Shell::TextLimit(box), 3);
}

void TestTextLength::programsTextIsKeptWhole()
{
    QDialog d;
    auto *box = new QLineEdit(&d);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QString stored(40000, u'x');
    box->setText(stored);
    QCOMPARE(box->text().size(), 40000);   // a value shown as stored; a save refuses it in words
    QCOMPARE(Shell::TextLimit(box), 32767);
    QCOMPARE(m_said, QStringList());
}

void TestTextLength::captionBesideTheBox()
{
    QDialog d;
    auto *form = new QFormLayout;
    auto *inForm = new QLineEdit;
    form->addRow(u"货品名称："_s, inForm);
    auto *row = new QHBoxLayout;
    auto *inRow = new QLineEdit;
    row->addWidget(new QLabel(u"经办人<font color=red>*</font>"_s));
    row->addWidget(inRow);
    auto *buddied = new QLineEdit;
    auto *label = new QLabel(u"备注(&B)："_s);
    label->setBuddy(buddied);
    auto *outer = new QVBoxLayout(&d);
    outer->addLayout(form);
    outer->addLayout(row);
    outer->addWidget(label);
    outer->addWidget(new QLabel(u"别的"_s));
    outer->addWidget(buddied);
    QCOMPARE(Shell::CaptionOf(inForm), u"货品名称"_s);
    QCOMPARE(Shell::CaptionOf(inRow), u"经办人"_s);
    QCOMPARE(Shell::CaptionOf(buddied), u"备注(B)"_s);
}

QTEST_MAIN(TestTextLength)
#include "tst_textlength.moc"
