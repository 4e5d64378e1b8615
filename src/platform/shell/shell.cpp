#include "platform/shell/shell.h"
#include "platform/shell/inputgate.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QMutex>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

namespace Shell {

namespace {
QString &programDirOverride()
{
    static QString dir;
    return dir;
}
MessageHook &messageHook()
{
    static MessageHook hook;
    return hook;
}

// The folder of the path the program was started by. A program started
// through a symbolic link (a workstation's folder holding links to shared
// executables) works in the link's folder, not in the folder of the file the
// link points at. argv[0] names that path: with a '/' relative to the working
// folder at start, without one found on PATH. Anything else (argv[0] that is
// not this program at all) keeps the executable's own folder.
QString startedFromDir()
{
    static QMutex lock;
    static QString dir;
    const QMutexLocker locker(&lock);
    if (!dir.isEmpty())
        return dir;
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!QCoreApplication::instance())
        return exeDir;
    const QStringList args = QCoreApplication::arguments();
    const QString started = args.isEmpty() ? QString() : args.first();
    QString path;
    if (started.contains(QLatin1Char('/')))
        path = QDir::cleanPath(QFileInfo(started).absoluteFilePath());
    else if (!started.isEmpty())
        path = QStandardPaths::findExecutable(started);
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    if (!path.isEmpty() && QFileInfo(path).canonicalFilePath() == self)
        dir = QFileInfo(path).absolutePath();
    else
        dir = exeDir;
    return dir;
}
} // namespace

QString ProgramDir()
{
    QString dir = programDirOverride();
    if (dir.isEmpty())
        dir = startedFromDir();
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

void SetProgramDir(const QString &dir)
{
    programDirOverride() = dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

namespace {
// A box shows: no wait notice or «请等候» box stays over it, and input the
// user queued before it does not answer it.
quint64 g_boxesShown = 0;

void beforeBox()
{
    ++g_boxesShown;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->property(WaitWindowProperty).toBool())
                w->hide();
    InputGate::Discard();
}
} // namespace

quint64 BoxesShown()
{
    return g_boxesShown;
}

int MessageWidthFor(const QString &caption, const QFont &windowFont)
{
    QFont title = windowFont;
    title.setBold(true);
    return qMax(LeastMessageWidth, QFontMetrics(title).horizontalAdvance(caption) + 100);
}

QMessageBox::StandardButton Message(QWidget *parent, const QString &text, const QString &caption,
                                    QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    beforeBox();
    if (const MessageHook &hook = messageHook())
        return hook(MessageRecord{text, caption, icon, buttons, {}});
    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton MessageWithDetails(QWidget *parent, const QString &text, const QString &caption,
                                               QMessageBox::Icon icon, const QString &details)
{
    beforeBox();
    if (const MessageHook &hook = messageHook())
        return hook(MessageRecord{text, caption, icon, QMessageBox::Ok, details});
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    if (!details.trimmed().isEmpty())
        box.setDetailedText(details);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void SetMessageHook(MessageHook hook) { messageHook() = std::move(hook); }
bool HasMessageHook() { return static_cast<bool>(messageHook()); }

QString LocalComputerName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

QString LocalIP()
{
    // The first IPv4 address of the machine's interfaces that is not a loopback one.
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return QString();
    QString found;
    for (const ifaddrs *i = list; i && found.isEmpty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr a = reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr;
        if ((ntohl(a.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &a, text, sizeof text))
            found = QString::fromLatin1(text);
    }
    ::freeifaddrs(list);
    return found;
}

void SetTextColour(QWidget *widget, const QColor &colour)
{
    QPalette p = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(role, colour);
    widget->setPalette(p);
}

namespace {
// The tool tip a control had before a rule's text took its place.
const char *const OwnTipProperty = "ownToolTip";

template <class C>
void enableWithReason(C *control, bool enabled, const QString &why)
{
    if (!control)
        return;
    QVariant own = control->property(OwnTipProperty);
    if (!own.isValid()) {
        own = control->toolTip();
        control->setProperty(OwnTipProperty, own);
    }
    control->setEnabled(enabled);
    control->setToolTip(enabled || why.isEmpty() ? own.toString() : why);
}
} // namespace

void EnableWithReason(QWidget *control, bool enabled, const QString &why)
{
    enableWithReason(control, enabled, why);
}

void EnableWithReason(QAction *action, bool enabled, const QString &why)
{
    if (!action)
        return;
    enableWithReason(action, enabled, why);
    // A menu shows its items' tool tips only when asked to.
    for (QObject *o : action->associatedObjects())
        if (auto *menu = qobject_cast<QMenu *>(o))
            menu->setToolTipsVisible(true);
}

QString NoRightReason(const QString &right)
{
    return QStringLiteral("您没有%1权限，请联系管理员。").arg(right);
}

namespace {
std::function<TDesktopRoom()> &standInRoom()
{
    static std::function<TDesktopRoom()> room;
    return room;
}
} // namespace

void SetDesktopRoom(std::function<TDesktopRoom()> room)
{
    standInRoom() = std::move(room);
}

TDesktopRoom DesktopRoom(const QWidget *window)
{
    if (standInRoom())
        return standInRoom()();
    // Room for a title bar and the borders, while the frame cannot be measured.
    constexpr QSize usualFrame(16, 40);
    TDesktopRoom room;
    const QWidget *top = window ? window->window() : nullptr;
    const QScreen *screen = top && top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    room.available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize frame = top && top->isVisible() ? top->frameGeometry().size() - top->geometry().size() : QSize();
    room.frame = frame.isValid() && !frame.isNull() ? frame : usualFrame;
    return room;
}

QSize FitToDesktop(const QWidget *window, const QSize &designed)
{
    const TDesktopRoom room = DesktopRoom(window);
    return designed.boundedTo(room.available.size() - room.frame);
}

bool LoadPicture(const QString &path, QPixmap &out)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    QImage image;
    const QByteArray suffix = file.suffix().toLower().toLatin1();
    if (!suffix.isEmpty()) {
        QImageReader named(path, suffix);
        named.setAutoDetectImageFormat(false);
        named.read(&image);
    }
    if (image.isNull()) {
        QImageReader any(path);
        any.read(&image);
    }
    if (image.isNull())
        return false;
    out = QPixmap::fromImage(std::move(image));
    return true;
}

bool OpenWithDesktop(QWidget *parent, const QString &pathOrUrl)
{
    const QUrl url = pathOrUrl.contains(QLatin1String("://")) ? QUrl(pathOrUrl)
                                                               : QUrl::fromLocalFile(pathOrUrl);
    if (QDesktopServices::openUrl(url))
        return true;
    Message(parent, QStringLiteral("无法打开：%1").arg(pathOrUrl), QStringLiteral("系统提示"),
            QMessageBox::Warning);
    return false;
}

} // namespace Shell
