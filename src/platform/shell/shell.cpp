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
#include <QtMath>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <optional>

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

namespace {
// Whether a character is drawn full width by a CJK face, in bold as in
// regular: the ideographs, the kana, the CJK symbols and punctuation, and the
// full-width forms.
bool fullWidth(char32_t c)
{
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
        return true;
    default:
        return (c >= 0x3000 && c <= 0x303f) || (c >= 0xff01 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6);
    }
}


// The caption's width in the title font (the window font in bold), or
// (atMost) a width it never exceeds, measured in the window font alone. The
// full-width characters are measured in the window font either way, as wide
// as in bold; so the CJK font's bold face, a file of tens of megabytes read at
// its first use, is opened only for a caption with other characters in it
// (opening it took 6 to 10 ms of the program's start). Each run of characters
// is measured whole, with its own kerning; in the bound, the rest is taken a
// quarter wider and a pixel a character (a bold face is some 5 to 15 % wider,
// an emboldened one a pixel a character).
qreal captionWidth(const QString &caption, const QFont &windowFont, bool atMost)
{
    QFont title = windowFont;
    title.setBold(true);
    const QFontMetricsF plain(windowFont);
    std::optional<QFontMetricsF> bold;
    qreal width = 0;
    qsizetype runStart = 0;
    bool runWide = false;
    for (qsizetype i = 0; i <= caption.size();) {
        char32_t c = 0;
        qsizetype next = i + 1;
        if (i < caption.size()) {
            c = caption.at(i).unicode();
            if (QChar::isHighSurrogate(c) && next < caption.size() && caption.at(next).isLowSurrogate())
                c = QChar::surrogateToUcs4(caption.at(i), caption.at(next++));
        }
        const bool end = i == caption.size();
        const bool wide = !end && fullWidth(c);
        if (i > runStart && (end || wide != runWide)) {
            const QString run = caption.mid(runStart, i - runStart);
            if (runWide) {
                width += plain.horizontalAdvance(run);
            } else if (atMost) {
                width += plain.horizontalAdvance(run) * 1.25 + run.size();
            } else {
                if (!bold)
                    bold.emplace(title);
                width += bold->horizontalAdvance(run);
            }
            runStart = i;
        }
        runWide = wide;
        i = next;
    }
    return width;
}
} // namespace

int MessageWidthFor(const QString &caption, const QFont &windowFont)
{
    return qMax(LeastMessageWidth, qCeil(captionWidth(caption, windowFont, false)) + 100);
}

int MessageWidthAtMost(const QString &caption, const QFont &windowFont)
{
    return qMax(LeastMessageWidth, qCeil(captionWidth(caption, windowFont, true)) + 100);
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
QString ownTip(C *control)
{
    QVariant own = control->property(OwnTipProperty);
    if (!own.isValid()) {
        own = control->toolTip();
        control->setProperty(OwnTipProperty, own);
    }
    return own.toString();
}

template <class C>
void enableWithReason(C *control, bool enabled, const QString &why)
{
    if (!control)
        return;
    const QString own = ownTip(control);
    control->setEnabled(enabled);
    control->setToolTip(enabled || why.isEmpty() ? own : why);
}

template <class C>
void tipWithReason(C *control, bool refused, const QString &why)
{
    if (!control)
        return;
    const QString own = ownTip(control);
    control->setToolTip(!refused || why.isEmpty() ? own : why);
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

void TipWithReason(QWidget *control, bool refused, const QString &why)
{
    tipWithReason(control, refused, why);
}

void TipWithReason(QAction *action, bool refused, const QString &why)
{
    if (!action)
        return;
    tipWithReason(action, refused, why);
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
