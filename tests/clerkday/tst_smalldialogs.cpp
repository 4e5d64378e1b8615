// The dialogs a clerk opens at 1024×600 under a window manager with a 30 px
// panel (tests/support/smalldesktop starts one; see clerkdesktop.h): each lies
// inside the free part of the screen with its buttons whole, nothing in it
// squeezed: the data dialogs the windows open (goods and engineering goods
// 增加/修改, the partner dialogs, the goods picker, the stocktake's goods
// selection, the users' find, a document's find, the goods batch update),
// every registered modal window and every pick list. 公司概况 shows 20 Chinese
// characters of the company's name and 30 of its address and mail address.
// Message boxes, and every other dialog the program opens (the login dialog,
// an error box), are at least as wide as their caption in the title font plus
// 100 px, and at least 240 px.

#include "clerkdesktop.h"
#include "modalstep.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "app/WFormMain.h"
#include "app/W_login.h"
#include "app/menuregistry.h"
#include "platform/shell/shell.h"
#include "core/datamodule.h"
#include "core/formregistry.h"
#include "core/pickdispatch.h"
#include "masterdata/WmainEngGL.h"
#include "masterdata/WmainEngGLa.h"
#include "masterdata/WmainEngGLe.h"
#include "masterdata/wgoodsdlg.h"
#include "masterdata/wgs_jchzl.h"
#include "masterdata/wmain_gys_dlg.h"
#include "masterdata/wmain_wl.h"
#include "masterdata/wmain_wl1.h"
#include "masterdata/wmainwlupdate.h"
#include "purchasing/po/W_CaiGouDan.h"
#include "purchasing/po/W_Find_CaiGouDan.h"
#include "stock/stocktakeselect.h"
#include "stock/stocktakewindow.h"
#include "system/Wqx_qxshzh.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QSet>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace ClerkDesktop;

namespace {

// The classes the menu opens as dialogs: the small-screen suite's menu rows look at those.
QSet<QString> menuDialogs()
{
    QSet<QString> classes;
    for (const TMenuItemDef &def : MainMenuTable())
        if (def.opens == TMenuOpens::Modal || def.opens == TMenuOpens::ModalOwned)
            classes.insert(QString::fromUtf8(def.target));
    return classes;
}

// The program's other windows run as dialogs that need a window or a choice
// behind them: opened through the rows of the named dialogs instead.
const QSet<QString> OpenedByTheirWindows{u"TW_jchzl_qd"_s};

} // namespace

class TestSmallDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void dialogsOfTheWindows_data();
    void dialogsOfTheWindows();
    void modalWindows_data();
    void modalWindows();
    void pickLists_data();
    void pickLists();
    void companyProfileWidths();
    void messageBoxes_data();
    void messageBoxes();
    void captionsWhole_data();
    void captionsWhole();
    void captionWidths_data();
    void captionWidths();

private:
    std::unique_ptr<TProgram> m_prog;
    std::unique_ptr<TMessageRecorder> m_msgs;
};

void TestSmallDialogs::initTestCase()
{
    m_prog = std::make_unique<TProgram>();
}

void TestSmallDialogs::cleanupTestCase()
{
    m_prog.reset();
}

void TestSmallDialogs::init()
{
    m_msgs = std::make_unique<TMessageRecorder>();
}

void TestSmallDialogs::cleanup()
{
    m_msgs.reset();
}

// ---------------------------------------------------------------- the windows' own dialogs

void TestSmallDialogs::dialogsOfTheWindows_data()
{
    QTest::addColumn<QString>("dialog");
    for (const char *d : {"goods add", "goods edit", "partner add", "partner edit", "engineering goods add",
                          "engineering goods edit", "goods picker", "goods picker again", "stocktake goods selection",
                          "users' find", "purchase order find", "goods batch update"})
        QTest::newRow(d) << QString::fromLatin1(d);
}

void TestSmallDialogs::dialogsOfTheWindows()
{
    QFETCH(QString, dialog);
    auto main = MaximisedMain();
    QVERIFY(main);
    std::unique_ptr<QDialog> d;
    QPointer<QDialog> kept;   // a dialog its window keeps
    if (dialog == u"goods add"_s || dialog == u"goods edit"_s) {
        auto *list = qobject_cast<Twlmain *>(OpenForm(u"Twlmain"_s));
        QVERIFY(list);
        if (dialog == u"goods add"_s)
            d = std::make_unique<Twladd>(list);
        else
            d = std::make_unique<Twledit>(list);
    } else if (dialog == u"partner add"_s) {
        d = std::make_unique<Twmain_gysadd>(main.get());
    } else if (dialog == u"partner edit"_s) {
        d = std::make_unique<Twmain_gysedit>(QVariantMap{{u"bm"_s, u"G0001"_s}, {u"mc"_s, u"宏达五金"_s}},
                                             main.get());
    } else if (dialog.startsWith(u"engineering goods"_s)) {
        auto *list = qobject_cast<TWmainEgGL *>(OpenForm(u"TWmainEgGL"_s));
        QVERIFY(list);
        if (dialog.endsWith(u"add"_s))
            d = std::make_unique<TEngGLa>(list);
        else
            d = std::make_unique<TEngGLe>(list);
    } else if (dialog == u"goods picker"_s) {
        d = std::make_unique<Twlmain1>(main.get());
    } else if (dialog == u"goods picker again"_s) {
        // Its first opening keeps the widths its values then needed; the
        // second shows wider ones whole (it cut «10.00…», «1,234.5…»).
        {
            Twlmain1 first(main.get());
            first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            Settle();
            first.hide();
        }
        m_prog->Program().Seed({u"update wwl_main set InPrice = 1234.5, OutPrice = 10, Price = 1234567.5 "
                                "where bm = 'G1'"_s});
        d = std::make_unique<Twlmain1>(main.get());
    } else if (dialog == u"stocktake goods selection"_s) {
        auto *stocktake = qobject_cast<Tw_pdzy *>(OpenForm(u"Tw_pdzy"_s));
        QVERIFY(stocktake);
        d = std::make_unique<Tw_pdzy_zl>(stocktake, main.get());
    } else if (dialog == u"users' find"_s) {
        auto *users = qobject_cast<TWqx *>(OpenForm(u"TWqx"_s));
        QVERIFY(users);
        d = std::make_unique<Twfind>(users, main.get());
    } else if (dialog == u"purchase order find"_s) {
        auto *po = qobject_cast<TW_PO *>(OpenForm(u"TW_PO"_s));
        QVERIFY(po);
        kept = new TW_F_C(po);
    } else {
        auto *list = qobject_cast<Twlmain *>(OpenForm(u"Twlmain"_s));
        QVERIFY(list);
        kept = Twlmainupdate::Open(list, {u"G1"_s}, {{u"ck"_s, u"仓库"_s}});
    }
    QDialog *shown = d ? d.get() : kept.data();
    QVERIFY(shown);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    const QStringList faults = DialogFaults(shown, u"dialog-"_s + dialog);
    if (dialog == u"goods picker again"_s)
        m_prog->Program().Seed({u"update wwl_main set InPrice = 0.05, OutPrice = 0.08, Price = 0.1 where bm = 'G1'"_s});
    shown->hide();
    d.reset();
    if (kept)
        delete kept.data();
    for (QMdiSubWindow *frame : main->MdiArea->subWindowList())
        frame->close();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

// ---------------------------------------------------------------- every modal window, every pick list

void TestSmallDialogs::modalWindows_data()
{
    QTest::addColumn<QString>("className");
    const QSet<QString> fromMenu = menuDialogs();
    QStringList classes = RegisteredFormClasses();
    classes.sort();
    for (const QString &c : classes)
        if (FormClassKind(c) == TFormKind::Modal && !fromMenu.contains(c) && !OpenedByTheirWindows.contains(c))
            QTest::newRow(qPrintable(c)) << c;
}

// A modal window the windows open by class name (the menu's are rows of the
// small-screen suite).
void TestSmallDialogs::modalWindows()
{
    QFETCH(QString, className);
    auto main = MaximisedMain();
    QVERIFY(main);
    QStringList faults;
    bool seen = false;
    WhenModal<QDialog>([&](QDialog *d) {
        seen = true;
        faults = DialogFaults(d, u"modal-"_s + className);
        d->reject();
    });
    ShowModalForm(className);
    if (!seen)
        QSKIP(qPrintable(u"opens no dialog here: "_s + m_msgs->Texts().join(u'|')));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

void TestSmallDialogs::pickLists_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString &k : RegisteredPickKinds())
        QTest::newRow(qPrintable(k)) << k;
}

// Every pick list a "..." button or a double click opens, as the supervisor.
void TestSmallDialogs::pickLists()
{
    QFETCH(QString, kind);
    auto main = MaximisedMain();
    QVERIFY(main);
    QStringList faults;
    bool seen = false;
    WhenModal<QDialog>([&](QDialog *d) {
        seen = true;
        faults = DialogFaults(d, u"pick-"_s + kind);
        d->reject();
    });
    QString r1, r2, r3;
    PickBasicData(u"0"_s, kind, r1, r2, r3);
    if (!seen)
        QSKIP(qPrintable(u"opens no list here: "_s + m_msgs->Texts().join(u'|')));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

// ---------------------------------------------------------------- 公司概况

// The company's name shows 20 Chinese characters whole, its address and its
// mail address 30 characters.
void TestSmallDialogs::companyProfileWidths()
{
    auto main = MaximisedMain();
    QVERIFY(main);
    Twgs d(main.get());
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QString name = QString(20, QChar(0x6052));   // 恒…
    const QString address = u"广东省深圳市宝安区西乡街道固戍社区恒通工业园第三栋四楼"_s.left(30).leftJustified(30, QChar(0x697C));
    const QString mail = u"purchasing.hengtong@example.com"_s.left(30);
    QCOMPARE(address.size(), 30);
    QCOMPARE(mail.size(), 30);
    for (auto [box, text] : {std::pair{d.DBEdit1, name}, std::pair{d.DBEdit3, address}, std::pair{d.DBEdit6, mail}}) {
        box->setText(text);
        box->setCursorPosition(0);
        // The text's width inside the box: the box less its frame and margins.
        QStyleOptionFrame option;
        option.initFrom(box);
        option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
        const QRect inner = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
        const int room = (inner.isValid() ? inner.width() : box->width()) - box->textMargins().left()
                         - box->textMargins().right() - 4;
        QVERIFY2(box->fontMetrics().horizontalAdvance(text) <= room,
                 qPrintable(u"%1: %2 px of text in %3 px"_s.arg(box->objectName())
                                .arg(box->fontMetrics().horizontalAdvance(text))
                                .arg(room)));
    }
    const QStringList faults = DialogFaults(&d, u"company-profile"_s);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

// ---------------------------------------------------------------- message boxes

void TestSmallDialogs::messageBoxes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::newRow("saved") << u"数据保存成功！"_s << u"系统提示"_s;
    QTest::newRow("password changed") << u"修改密码成功"_s << u"提示"_s;
    QTest::newRow("reason empty") << u"事由不能为空!"_s << u"系统提示"_s;
    QTest::newRow("long caption") << u"好"_s << u"系统提示：车辆放行单录入(ID.8009)"_s;
}

// A box at least as wide as its caption in the title font (the window font in
// bold) plus 100 px, and at least 240 px.
void TestSmallDialogs::messageBoxes()
{
    QFETCH(QString, text);
    QFETCH(QString, caption);
    m_msgs.reset();   // real boxes, not recorded ones
    QVERIFY(!Shell::HasMessageHook());
    auto main = MaximisedMain();
    QVERIFY(main);
    int width = 0;
    QStringList faults;
    QString shownCaption;
    WhenModal<QMessageBox>([&](QMessageBox *box) {
        faults = DialogFaults(box, u"message-"_s + QString::fromLatin1(QTest::currentDataTag()));
        width = box->width();
        shownCaption = box->windowTitle();
        box->accept();
    });
    Shell::Message(main.get(), text, caption, QMessageBox::Information);
    QCOMPARE(shownCaption, caption);
    QFont title = QApplication::font(main.get());
    title.setBold(true);
    const int least = qMax(240, QFontMetrics(title).horizontalAdvance(caption) + 100);
    QVERIFY2(width >= least, qPrintable(u"%1 px wide, at least %2"_s.arg(width).arg(least)));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

namespace {
// The width a window needs for its caption in the title font (the window font in bold).
int captionRoom(const QString &caption, const QFont &font)
{
    QFont title = font;
    title.setBold(true);
    return qMax(240, QFontMetrics(title).horizontalAdvance(caption) + 100);
}
} // namespace

// The windows whose captions the window manager cut: the login dialog (its
// caption the company's name and the product's) and an error box with a long
// caption, each shown as the program shows it.
void TestSmallDialogs::captionsWhole_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("login dialog") << u"login"_s;
    QTest::newRow("error box") << u"error"_s;
}

void TestSmallDialogs::captionsWhole()
{
    QFETCH(QString, window);
    const QString company = u"深圳市宝安区恒通五金塑胶制品有限公司"_s;
    m_msgs.reset();   // real boxes, not recorded ones
    auto main = MaximisedMain();
    QVERIFY(main);
    int width = 0;
    int least = 0;
    QString caption;
    QStringList faults;
    if (window == u"login"_s) {
        m_prog->Program().Seed({u"update wwl_comp set comp = '%1'"_s.arg(company)});
        TWFMlogin d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        // (Its controls keep the places and sizes the login dialog always had.)
        Settle();
        ScreenShot(&d, u"caption-login"_s);
        faults = OutOfTheFreePart(&d);
        width = d.width();
        caption = d.windowTitle();
        least = captionRoom(caption, d.font());
        // Its controls whole inside it.
        for (QWidget *c : d.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (c->isVisible() && c->objectName() != u"Image1"_s)
                QVERIFY2(QRect(QPoint(), d.size()).contains(c->geometry()), qPrintable(c->objectName()));
        // The banner as wide as the dialog, its picture across it, the version
        // over the picture and whole («V2.55单机版», white on the picture).
        auto *banner = d.findChild<QLabel *>(u"Image1"_s);
        auto *version = d.findChild<QLabel *>(u"LabelV"_s);
        QVERIFY(banner && version);
        QVERIFY2(banner->width() >= d.width(), qPrintable(QString::number(banner->width())));
        QVERIFY(banner->hasScaledContents() || banner->pixmap().width() >= banner->width());
        QVERIFY2(banner->geometry().contains(version->geometry()), qPrintable(version->text()));
        QVERIFY2(version->fontMetrics().horizontalAdvance(version->text()) <= version->width(),
                 qPrintable(u"«%1» in %2 px"_s.arg(version->text()).arg(version->width())));
        d.reject();
    } else {
        WhenModal<QMessageBox>([&](QMessageBox *box) {
            faults = DialogFaults(box, u"caption-error"_s);
            width = box->width();
            caption = box->windowTitle();
            least = captionRoom(caption, box->font());
            box->accept();
        });
        Shell::MessageWithDetails(main.get(), u"数据处理不成功！"_s, u"系统提示："_s + company + u"物料管理系统"_s,
                                  QMessageBox::Critical, u"database is locked"_s);
    }
    QVERIFY2(caption.contains(company), qPrintable(caption));
    QVERIFY2(width >= least, qPrintable(u"%1 px wide, at least %2"_s.arg(width).arg(least)));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u"; "_s)));
}

// The width kept for a caption, its full-width characters measured without the
// CJK bold face, against the caption measured whole in the title font: never
// narrower, and no more than the rounding wider; and the bound measured with
// no bold face at all never narrower either. Chinese with Latin letters and digits, full-width
// punctuation, a Latin pair that kerns, a character outside the BMP.
void TestSmallDialogs::captionWidths_data()
{
    QTest::addColumn<QString>("caption");
    QTest::newRow("Chinese") << u"深圳市宝安区恒通五金塑胶制品有限公司 物料管理系统"_s;
    QTest::newRow("mixed") << u"系统提示：ABC Trading (HK) Ltd. 采购单 CG2026120001 第12行"_s;
    QTest::newRow("punctuation") << u"「提示」，请先保存！（F2）"_s;
    QTest::newRow("kerning") << u"AVAWAY To 表 Wa"_s;
    QTest::newRow("outside BMP") << u"𠀀𠀁 a 𝐀 b"_s;
    QTest::newRow("Latin only") << u"Purchasing and Stock Management — Wide Open Title For Kerning Tests"_s;
}

void TestSmallDialogs::captionWidths()
{
    QFETCH(QString, caption);
    auto main = MaximisedMain();
    QVERIFY(main);
    const QFont font = main->font();
    const int least = captionRoom(caption, font);
    const int kept = Shell::MessageWidthFor(caption, font);
    QVERIFY2(kept >= least && kept <= least + 2, qPrintable(u"%1 px kept, %2 measured whole"_s.arg(kept).arg(least)));
    // The bound that spares a fixed-width dialog the measure in bold.
    const int atMost = Shell::MessageWidthAtMost(caption, font);
    QVERIFY2(atMost >= least, qPrintable(u"%1 px at most, %2 measured whole"_s.arg(atMost).arg(least)));
}

int main(int argc, char *argv[])
{
    TestSmallDialogs test;
    return ClerkDesktop::Main(argc, argv, test);
}
#include "tst_smalldialogs.moc"
