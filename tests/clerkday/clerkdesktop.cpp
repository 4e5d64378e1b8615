/*
 * Gives the desktop tests a 1024 by 600 screen, a running program with its own server and
 * database, and checks that return layout faults as lists of text. Real() splits nearly everything
 * in two: on a real desktop the window manager and screen are asked and waited for, while on the
 * offscreen platform the free area and the frame are calculated. PanelAt() sets the panel state
 * that StoodIn() and Room() later report. Main() has to prepare the platform before the
 * application exists, and a TProgram has to be alive before the main window is built against its
 * data.
 */
#include "clerkdesktop.h"

#include "appserver.h"
#include "fakepick.h"
#include "serverfixture.h"
#include "suitehelpers.h"
#include "testsupport.h"

#include "app/WFormMain.h"
#include "app/menuregistry.h"
#include "app/startup.h"
#include "core/datamodule.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/boxlook.h"
#include "platform/shell/captionroom.h"
#include "platform/shell/typedkeys.h"
#include "platform/grid/dbgrideh.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>

using namespace Qt::StringLiterals;

void RegisterGoodsPicker();

namespace ClerkDesktop {

namespace {
const QString Supervisor = u"MG417"_s;
// A window manager's frame before it can be measured: borders and a title bar.
const QSize UsualFrame(4, 30);
// The side and breadth of the panel.
Qt::Edge g_panelSide = Qt::TopEdge;
int g_panelBreadth = 30;

// The screen's free part with the panel along its side.
QRect freePart(Qt::Edge side, int px)
{
    switch (side) {
    case Qt::LeftEdge:
        return QRect(px, 0, 1024 - px, 600);
    case Qt::RightEdge:
        return QRect(0, 0, 1024 - px, 600);
    case Qt::BottomEdge:
        return QRect(0, 0, 1024, 600 - px);
    default:
        return QRect(0, px, 1024, 600 - px);
    }
}

// The window manager's margins in its configuration, the panel's side at px, the others 0.
bool writeMargins(const QString &file, Qt::Edge side, int px)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString rc = QString::fromUtf8(f.readAll());
    f.close();
    const std::pair<const char *, Qt::Edge> sides[] = {
        {"top", Qt::TopEdge}, {"bottom", Qt::BottomEdge}, {"left", Qt::LeftEdge}, {"right", Qt::RightEdge}};
    const qsizetype from = rc.indexOf(u"<margins>"_s);
    const qsizetype to = rc.indexOf(u"</margins>"_s, from);
    if (from < 0 || to < 0)
        return false;
    QString margins = u"<margins>"_s;
    for (const auto &[name, edge] : sides)
        margins += u"<%1>%2</%1>"_s.arg(QLatin1String(name)).arg(edge == side ? px : 0);
    // The replaced span stops just before the closing tag, which is why the new text has none. For
    // the left side at 40 the block reads top 0, bottom 0, left 40, right 0, and the rest of the
    // file is kept.
    rc.replace(from, to - from, margins);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(rc.toUtf8());
    return true;
}
} // namespace

// The answer comes from the loaded platform plugin, so it means something only once the
// application object exists. Main() reads the environment variable instead because it runs
// earlier.
bool Real()
{
    return QGuiApplication::platformName() != u"offscreen"_s;
}

Shell::TDesktopRoom StoodIn()
{
    // The default panel doesn't go through freePart(): its free part begins at 32 and is 568 high,
    // where freePart() would give 30 and 570. Any other side or breadth is taken exactly.
    if (g_panelSide == Qt::TopEdge && g_panelBreadth == 30)
        return {QRect(0, 32, 1024, 568), UsualFrame};
    return {freePart(g_panelSide, g_panelBreadth), UsualFrame};
}

// Moves the panel and returns true once the desktop reports the matching free part. The side and
// breadth stay in force until the next call, so a test that changes them affects those after it.
bool PanelAt(Qt::Edge side, int px)
{
    // Stored before the platform is checked, because offscreen this is the whole change: StoodIn()
    // reads both values at its next call.
    g_panelSide = side;
    g_panelBreadth = px;
    if (!Real())
        return true;
    const QString rc = qEnvironmentVariable("ZUVO_DESKTOP_RC");
    if (rc.isEmpty() || !writeMargins(rc, side, px))
        return false;
    if (QProcess::execute(u"openbox"_s, {u"--reconfigure"_s}) != 0)
        return false;
    const QRect wanted = freePart(side, px);
    // The reload command returns before the screen has necessarily taken up the new margins, so
    // the free area is polled for up to ten seconds. Without this wait a window could be measured
    // against the old area.
    const bool followed = QTest::qWaitFor([&wanted] { return QGuiApplication::primaryScreen()->availableGeometry() == wanted; },
                                          10000);
    Settle(300);
    return followed;
}

// The free part is read afresh at each call and so follows PanelAt(). The frame is the usual one
// in both cases, even on a real desktop.
Shell::TDesktopRoom Room()
{
    if (!Real())
        return StoodIn();
    const QScreen *s = QGuiApplication::primaryScreen();
    return {s->availableGeometry(), UsualFrame};
}

// Gives the client area of a window whose frame fills the free part. Half the frame's width is the
// side border, and the rest of its height after one bottom border lies above. With the default
// room and a 4 by 30 frame, side is 2 and top is 28, giving 1020 by 538 at 2,60.
QRect MaximisedIn(const Shell::TDesktopRoom &room)
{
    const int side = room.frame.width() / 2;
    const int top = room.frame.height() - side;
    return QRect(room.available.x() + side, room.available.y() + top, room.available.width() - room.frame.width(),
                 room.available.height() - room.frame.height());
}

// Lets pending events and the window manager's replies arrive before anything is measured.
// Offscreen there is nobody to wait for, so the given time is skipped and only the queue is
// emptied.
void Settle(int ms)
{
    QCoreApplication::processEvents();
    if (Real())
        QTest::qWait(ms);
    QCoreApplication::processEvents();
}

// Returns null if the window isn't exposed or, on a real desktop, isn't maximised in time, so
// callers must test the result before using it.
std::unique_ptr<TWFmmain> MaximisedMain()
{
    auto main = std::make_unique<TWFmmain>();
    if (Real()) {
        // As the program shows it: maximised by the window manager.
        main->showMaximized();
        if (!QTest::qWaitForWindowExposed(main.get()))
            return nullptr;
        // Exposure alone isn't enough: the window manager may grant the maximised state later, and
        // sizes read before that would be those of the normal window.
        if (!QTest::qWaitFor([&main] { return main->isMaximized(); }, 5000))
            return nullptr;
        Settle(500);
        return main;
    }
    main->show();
    if (!QTest::qWaitForWindowExposed(main.get()))
        return nullptr;
    // With no window manager to maximise it, the window is given the size by hand after it is
    // shown.
    main->setGeometry(MaximisedIn(StoodIn()));
    QCoreApplication::processEvents();
    return main;
}

// Returns one text for the window if its frame leaves the free part, and at most one for each
// button. An empty list means it fits.
QStringList OutOfTheFreePart(QWidget *window)
{
    QStringList faults;
    const QRect free = Room().available;
    // On a real desktop the frame as the window manager drew it; stood in, the usual one around the window.
    QRect frame = window->frameGeometry();
    // A frame equal to the bare window means no decoration has been reported, so the usual one is
    // added. A window of 1020 by 538 at position 0,32 then counts as 1024 by 568, which just fills
    // the default free part.
    if (!Real() || frame == window->geometry())
        frame = QRect(window->pos(), window->size() + UsualFrame);
    if (!free.contains(frame))
        faults << u"window %1x%2 at %3,%4 (frame %5x%6 at %7,%8), free part %9x%10 at %11,%12"_s.arg(window->width())
                      .arg(window->height())
                      .arg(window->x())
                      .arg(window->y())
                      .arg(frame.width())
                      .arg(frame.height())
                      .arg(frame.x())
                      .arg(frame.y())
                      .arg(free.width())
                      .arg(free.height())
                      .arg(free.x())
                      .arg(free.y());
    const QRect inside(QPoint(), window->size());
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        // Hidden buttons, such as those on a tab page not in front, and buttons belonging to
        // another top-level window are left out, as their position says nothing about this window.
        if (!b->isVisibleTo(window) || b->window() != window || b->width() <= 0 || b->height() <= 0)
            continue;
        // Only the buttons of the window itself: not those inside a grid, list or scrolled body.
        bool scrolled = false;
        for (QWidget *p = b->parentWidget(); p && p != window; p = p->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea *>(p);
        if (scrolled)
            continue;
        const QRect r(b->mapTo(window, QPoint()), b->size());
        const QRect global(b->mapToGlobal(QPoint()), b->size());
        const QString name = b->objectName().isEmpty() ? b->text() : b->objectName();
        if (!inside.contains(r))
            faults << u"button %1 cut by the window's edge"_s.arg(name);
        else if (Real() && !free.contains(global))
            faults << u"button %1 off the free part of the screen"_s.arg(name);
        else if (b->height() < qMin(b->minimumSizeHint().height(), b->maximumHeight()))
            faults << u"button %1 squeezed to %2 px high"_s.arg(name).arg(b->height());
    }
    return faults;
}

// The dialog must already be shown or about to be. If it never appears, that is the only fault
// returned, since its measurements would mean nothing.
QStringList DialogFaults(QDialog *dialog, const QString &shot)
{
    if (Real()) {
        if (!QTest::qWaitForWindowExposed(dialog))
            return {u"never shown"_s};
        Settle();
    } else {
        QCoreApplication::processEvents();
    }
    // Taken before the checks, so a picture exists for a dialog with faults too.
    ScreenShot(dialog, shot);
    return OutOfTheFreePart(dialog) + SqueezedControls(dialog) + WhiteReadOnlyBoxes(dialog) + CutTexts(dialog);
}

namespace {
// The room a line edit gives its text: the box less its frame and margins.
int textRoom(const QLineEdit *box)
{
    QStyleOptionFrame option;
    option.initFrom(box);
    option.lineWidth = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box) : 0;
    // The style may give no valid contents rectangle; the full width of the box then stands in for
    // it.
    const QRect inner = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
    return (inner.isValid() ? inner.width() : box->width()) - box->textMargins().left() - box->textMargins().right()
           - 4;
}

// Climbs to the nearest ancestor with a name of its own. Qt names inner parts with a qt_ prefix,
// as with the line edit inside a spin box, so those are passed over and the fault names the owning
// box.
QString nameOf(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(u"qt_"_s))
            return p->objectName();
    return QString::fromLatin1(w->metaObject()->className());
}

bool inView(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (qobject_cast<const QAbstractItemView *>(p))
            return true;
    return false;
}
} // namespace

// Compares the pixel width of each text with the room its box, list or grid column has. Only what
// is shown at the moment is measured, so the form must be filled and laid out first.
QStringList CutTexts(QWidget *root)
{
    QStringList faults;
    for (QLineEdit *e : root->findChildren<QLineEdit *>()) {
        // Editors inside an item view are skipped because the grid's cells are measured by column
        // below.
        if (!e->isVisibleTo(root) || inView(e, root) || e->width() <= 0)
            continue;
        const QString text = e->displayText();
        const int needed = e->fontMetrics().horizontalAdvance(text);
        if (!text.isEmpty() && needed > textRoom(e))
            faults << u"%1: «%2» needs %3 px, the box shows %4"_s.arg(nameOf(e), text).arg(needed).arg(textRoom(e));
    }
    for (QComboBox *c : root->findChildren<QComboBox *>()) {
        // An editable combo box holds its text in a line edit of its own, which the loop above has
        // already measured.
        if (!c->isVisibleTo(root) || c->isEditable() || inView(c, root))
            continue;
        QStyleOptionComboBox option;
        option.initFrom(c);
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, c);
        const int needed = c->fontMetrics().horizontalAdvance(c->currentText());
        if (needed > field.width())
            faults << u"%1: «%2» needs %3 px, the list shows %4"_s.arg(nameOf(c), c->currentText()).arg(needed).arg(field.width());
    }
    for (TDBGridEh *g : root->findChildren<TDBGridEh *>()) {
        if (!g->isVisibleTo(root))
            continue;
        const int last = g->rowAt(g->viewport()->height() - 1);
        // Only rows on view are measured. If the last visible row is 11, rows 0 to 11 are read; if
        // the rows end above the bottom, rowAt() gives -1 and up to 40 are read, so a grid of 8
        // reads 8.
        const int rows = qMin(g->RowCount(), last >= 0 ? last + 1 : 40);
        const QFontMetrics fm(g->font());
        for (int col : g->VisibleColumns()) {
            const int mc = g->ModelColumn(col);
            // Columns with check values are skipped along with those that have no model column to
            // take a width from.
            if (mc < 0 || !g->Column(col).CheckValues.isEmpty())
                continue;
            const int width = g->horizontalHeader()->sectionSize(mc);
            for (int r = 0; r < rows; ++r) {
                const QString text = g->DisplayText(r, col);
                // Six pixels are allowed beyond the text itself: a text of 50 needs 56, so a
                // column of 55 is a fault.
                if (fm.horizontalAdvance(text) + 6 > width) {
                    faults << u"%1: «%2» in %3 needs %4 px, its column %5"_s.arg(nameOf(g), text, g->Column(col).Title)
                                  .arg(fm.horizontalAdvance(text) + 6)
                                  .arg(width);
                    // One fault for a column is enough; otherwise a narrow column would repeat it
                    // for row after row.
                    break;
                }
            }
        }
    }
    return faults;
}

// Reports line edits, plain text boxes and spin boxes that are read-only or disabled yet have the
// application's normal base colour, which makes them look open for typing.
QStringList WhiteReadOnlyBoxes(QWidget *root)
{
    QStringList faults;
    const QColor white = QApplication::palette().color(QPalette::Base);
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root))
            continue;
        // The line edit inside a date, number or combo box is its owner's.
        if (qobject_cast<QAbstractSpinBox *>(w->parentWidget()) || qobject_cast<QComboBox *>(w->parentWidget()))
            continue;
        bool inGrid = false;
        for (QWidget *p = w->parentWidget(); p && p != root; p = p->parentWidget())
            inGrid = inGrid || qobject_cast<QAbstractItemView *>(p);
        if (inGrid)
            continue;
        bool readOnly = false;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            readOnly = e->isReadOnly();
        else if (auto *t = qobject_cast<QPlainTextEdit *>(w))
            readOnly = t->isReadOnly();
        else if (auto *b = qobject_cast<QAbstractSpinBox *>(w))
            readOnly = b->isReadOnly();
        else
            continue;
        // A palette keeps a separate colour for disabled widgets, so the group is chosen by the
        // widget's state to compare the colour really drawn.
        const QPalette::ColorGroup shown = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
        if ((readOnly || !w->isEnabled()) && w->palette().color(shown, QPalette::Base) == white)
            faults << u"%1 takes no typing but is drawn white"_s.arg(w->objectName().isEmpty()
                                                                         ? QString::fromLatin1(w->metaObject()->className())
                                                                         : w->objectName());
    }
    return faults;
}

// Does nothing unless a directory is set in the environment. On a real desktop the whole screen is
// saved, with frame and panel; offscreen only the given widget is drawn, and a null one leaves no
// file.
void ScreenShot(QWidget *fallback, const QString &name)
{
    const QString dir = qEnvironmentVariable("ZUVO_SHOT_DIR");
    if (dir.isEmpty())
        return;
    const QString file = dir + u'/' + QString(name).replace(u' ', u'-') + u".png"_s;
    if (Real())
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    else if (fallback)
        fallback->grab().save(file);
}

// Strips the shortcut marks from a caption so it can be compared as text. The bracketed form goes
// first, because removing the bare sign earlier would leave its letter and brackets behind: 保存(&S)
// becomes 保存, and &1 入库 becomes 入库.
QString Plain(const char *caption)
{
    QString t = QString::fromUtf8(caption);
    t.remove(QRegularExpression(u"\\(&.\\)"_s));
    t.remove(QRegularExpression(u"^&.\\s*"_s));
    return t.remove(u'&').trimmed();
}

// The order matters: the data module comes first because fm_data is used further down, and the
// database is seeded before the server opens it and the client is pointed at that server.
TProgram::TProgram()
{
    m_prog = std::make_unique<TTestProgram>();
    m_prog->DataModule();
    // The pictures of the program's folder (the about box, the control centre).
    const QDir pictures(qEnvironmentVariable("ZUVO_SOURCE_DIR") + u"/runtime/Images"_s);
    QDir().mkpath(m_prog->Dir() + u"Images"_s);
    for (const QString &f : pictures.entryList(QDir::Files))
        QFile::copy(pictures.filePath(f), m_prog->Dir() + u"Images/"_s + f);
    m_prog->Seed({
        u"insert into wwl_ck(ckid,ck) values (1000,'易耗品仓'),(1001,'原料仓')"_s,
        u"insert into wwl_main(bm,mcxh,gg,dw,ck,InPrice,OutPrice,Price,HPZTai) values "
        "('G1','螺丝','M3','个','原料仓',0.05,0.08,0.1,'Y'),('Y001','手套','布','双','易耗品仓',2.5,0,0,'Y')"_s,
        u"insert into wwl_bm(bmid,bm) values (1000,'行政部')"_s,
        u"insert into B_ChePai_Name(Name) values ('粤B')"_s,
        u"insert into wwl_gys_main(bm,mc,lb) values ('G0001','宏达五金','供应商')"_s,
    });
    m_server = std::make_unique<TAppServer>(m_prog->DatabaseFile());
    // Port 0 lets the system pick a free one, so test programs running side by side don't collide.
    // The chosen port is read back for the client below.
    if (!m_server->Listen(QHostAddress::LocalHost, 0))
        qFatal("%s", qPrintable(m_server->ErrorString()));
    PointAtTestServer(*m_prog, m_server->Port());
    fm_data->SetServerCredentials(Supervisor, u"qupel"_s);
    SetTestClerk(Supervisor, u"系统管理员"_s, QDate::currentDate().toString(Qt::ISODate));
    RegisterAllForms();
    RegisterGoodsPicker();
    UseChineseLocale();
    Shell::InstallBoxLook();   // as the program does at its start
    Shell::InstallCaptionRoom();
    Shell::InstallTypingRefusal();
    // The function itself is handed over, not its result, so a later PanelAt() can take effect. On
    // a real desktop the shell is left to find the room itself.
    if (!Real())
        Shell::SetDesktopRoom(StoodIn);
}

// Takes things down in reverse: the client's socket closes while the server still exists, and the
// server goes before m_prog, whose database file it was given.
TProgram::~TProgram()
{
    Shell::SetDesktopRoom({});
    if (fm_data && fm_data->Socket)
        fm_data->Socket->Close();
    m_server.reset();
    m_prog.reset();
}

QString TProgram::Dir() const
{
    return m_prog->Dir();
}

// Returns the test run's result as the exit code, or 1 if the platform is refused. The temporary
// directory is declared first so the screen file outlives the application.
int Main(int argc, char *argv[], QObject &test)
{
    QTemporaryDir config;
    if (qgetenv("QT_QPA_PLATFORM").startsWith("offscreen") && !qEnvironmentVariableIsEmpty("ZUVO_CI")) {
        // In CI the rows that need a window manager must run, not skip.
        std::fputs("The small-screen suites run in CI on a desktop of their own (tests/support/smalldesktop), "
                   "not on the offscreen platform.\n",
                   stderr);
        return 1;
    }
    // Only the bare platform name is extended; a value that already carries its own configuration
    // is left alone. This must happen before QApplication is built, since the plugin reads its
    // screens while loading.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        const QString file = config.filePath(u"screen.json"_s);
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(R"({"screens": [{"name": "clerk", "x": 0, "y": 0, "width": 1024, "height": 600, "logicalDpi": 96}]})");
        f.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + file.toUtf8());
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    return QTest::qExec(&test, argc, argv);
}

} // namespace ClerkDesktop
