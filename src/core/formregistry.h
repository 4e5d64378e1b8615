#pragma once
// Window classes by name, and the routines that open them.
//
// Every window that the main menu, the control centre or another window opens is
// a registered class: a name (the class name the menu table gives), how it opens
// by default, and a factory. Each window family registers its classes from its
// Register<Family>Forms() function (core/formfamilies.h), called by the program
// at start-up:
//
//     void RegisterStockForms()
//     {
//         RegisterFormClass<Twdj_jiechu>(TFormKind::MdiMax);             // C++ class named as the window
//         RegisterFormClass(QStringLiteral("Twdj_hairu"), TFormKind::MdiMax,
//                           [](QWidget *parent) -> QWidget * { return new TStockDocWindow(HairuConsts, parent); });
//     }
//
// MDI windows: the factory builds the window's content (a QWidget, parent null);
// the routine puts it into a frame in the main window's MDI area. Closing the
// frame deletes frame and content, and clears the class's FormInstance. A
// window whose close handler ignores the close event stays open (and stays the
// instance). Modal windows: the factory gets the main window as parent and
// should build a QDialog (another widget is put into a plain dialog); the
// routine runs it modally and frees it on return.
//
// While a window is created the main window's hint panel shows OpeningHint, the
// cursor is the hourglass and (for MDI windows) the main window does not redraw;
// all three are released also when the factory throws. Errors of the factory
// reach the caller of the routine.

#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>

class QMdiArea;

enum class TFormKind {
    MdiMax,       // MDI child at 0,0 filling the main window's client area (ShowMDIChildMax)
    MdiOwnSize,   // MDI child keeping its designed size and position (ShowMDIChild)
    Modal,        // modal window, freed on return (ShowModalForm)
};

using TFormFactory = std::function<QWidget *(QWidget *parent)>;

// Failure of an opening routine itself (unknown class, no main window).
class TFormError : public std::runtime_error {
public:
    explicit TFormError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// The hint shown while a window is being created.
inline const QString OpeningHint = QStringLiteral("正在打开窗口,请稍侯...");

// The main window as the opening routines see it.
class TFormHost {
public:
    virtual ~TFormHost() = default;
    virtual QWidget *FormHostWindow() = 0;
    virtual QMdiArea *FormHostMdiArea() = 0;
    // The client area as the placement rule counts it: the MDI area plus the
    // toolbar (30) and the status bar (19), so that a child of client width - 2
    // and client height - 51 fills the MDI area but for a 2-pixel margin.
    virtual QSize FormHostClientSize() = 0;
    // Sets the hint panel and repaints it at once.
    virtual void FormHostSetHint(const QString &text) = 0;
};
void SetFormHost(TFormHost *host);
TFormHost *FormHost();

// The frame of an MDI window: deleted on close; tells the registry when a close
// went through. Its content is never squeezed below its least size: where the
// main window's work area is smaller, the frame keeps that size and the work
// area scrolls.
class TMdiChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit TMdiChildFrame(QWidget *parent = nullptr);

signals:
    void Closed();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void keepLeastSize();
};

// ---------------------------------------------------------------- registry

// Registers (or replaces) a window class.
void RegisterFormClass(const QString &className, TFormKind kind, TFormFactory factory);
void UnregisterFormClass(const QString &className);
bool FormClassRegistered(const QString &className);
// The kind a class was registered with; nothing when it is not registered.
std::optional<TFormKind> FormClassKind(const QString &className);
QStringList RegisteredFormClasses();

// The open window of an MDI class (its content widget), or null.
QWidget *FormInstance(const QString &className);
QMdiSubWindow *FormInstanceFrame(const QString &className);

// ---------------------------------------------------------------- opening

// Builds a new window of the class as an MDI child placed at 0,0 with client
// width - 2 and client height - 51, shows it in front, makes it the class's
// FormInstance and answers its content widget. Throws what the factory throws,
// TFormError when the class is unknown or there is no main window.
QWidget *ShowMDIChildMax(const QString &className);
// The same, keeping the window's designed size and position: the content
// widget's dynamic property "designedGeometry" (QRect, the frame's geometry in
// the MDI area) when it has one, otherwise its size hint.
// Either way, a window that the work area cannot hold (its least size with
// its frame, or its designed place) opens maximised.
QWidget *ShowMDIChild(const QString &className);
// Builds a window of the class with the main window as parent, runs it modally
// and frees it (also when it ends through an error).
void ShowModalForm(const QString &className);
// The same without the opening hint and hourglass (windows that the main window
// owns and shows itself).
void ShowOwnedModalForm(const QString &className);

// The single-instance rule: an MDI class whose FormInstance holds a window
// brings it to the front (as the user left it) and answers it; otherwise a new
// one is built with ShowMDIChildMax or ShowMDIChild. A modal class opens with
// ShowModalForm and answers null. `how` overrides the class's registered kind.
QWidget *OpenForm(const QString &className, std::optional<TFormKind> how = std::nullopt);

// The rights gate for the logged-in user: fills NoRightMessage(); a refusal
// shows it in a box captioned "系统提示" with the error icon and answers false.
bool GateViewRight(int FuncId);
// The gate, then OpenForm. Null when refused (or modal).
QWidget *OpenFormGated(int FuncId, const QString &className, std::optional<TFormKind> how = std::nullopt);

// The process-wide refusal text that every gate call fills.
QString &NoRightMessage();

// Where ShowMDIChildMax places a window for a given client area.
QRect MdiChildGeometry(const QSize &clientSize);

// ---------------------------------------------------------------- by C++ class

template <class T>
QString FormClassName()
{
    return QString::fromLatin1(T::staticMetaObject.className());
}

// Registers a class named as its C++ class; T(QWidget *parent) builds it.
template <class T>
void RegisterFormClass(TFormKind kind)
{
    RegisterFormClass(FormClassName<T>(), kind, [](QWidget *parent) -> QWidget * { return new T(parent); });
}

template <class T>
T *FormInstance()
{
    return dynamic_cast<T *>(FormInstance(FormClassName<T>()));
}

template <class T>
T *ShowMDIChildMax()
{
    return dynamic_cast<T *>(ShowMDIChildMax(FormClassName<T>()));
}

template <class T>
T *ShowMDIChild()
{
    return dynamic_cast<T *>(ShowMDIChild(FormClassName<T>()));
}

template <class T>
void ShowModalForm()
{
    ShowModalForm(FormClassName<T>());
}

template <class T>
T *OpenForm(std::optional<TFormKind> how = std::nullopt)
{
    return dynamic_cast<T *>(OpenForm(FormClassName<T>(), how));
}
