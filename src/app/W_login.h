#pragma once
// The login dialog, shown once per run before the main window appears.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <functional>

class TADOConnection;

class TWFMlogin : public QDialog {
    Q_OBJECT
public:
    explicit TWFMlogin(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button3 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *LabelV = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;

    void Button1Click();
    void Button2Click();
    void Button3Click();

    // The user code of a name box text: up to its first full stop, or the whole
    // text when it has none (the bare code logs in as "code.name" does).
    static QString LoginCodeOf(const QString &name);
    // A user's entry in the name list: "code.name", the built-in supervisor by its code alone.
    static QString LoginListName(const QString &code, const QString &name);

    // Presses of the log-in action over the whole run.
    static int AttemptCount();
    static void ResetAttemptCount();   // tests only

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void busyAndClose();
    // The password-change window at a login with the delivered password; true once changed.
    bool AskNewPassword(const QString &password);
    bool m_shown = false;
};

// What the login dialog shows from the database: the company's name and the
// name list's entries.
struct TLoginFacts {
    QString company;
    QStringList users;
};
// Read through conn; a TDbError when they cannot be read.
TLoginFacts ReadLoginFacts(TADOConnection &conn);
// Facts read ahead for the next login dialog (the start reads them while the
// splash shows); a dialog with none set reads them itself.
void SetLoginFacts(const TLoginFacts &facts);
// Work for the next login's first password check to do while an application
// server checks the password (the start builds the control centre then). When
// no server checks it, the work is dropped undone.
void SetWorkWhileChecked(std::function<void()> work);

// True only after a successful login.
extern bool LoginOk;

// Creates the dialog, shows it modally and frees it; answers LoginOk.
// A test or benchmark may drive the dialog through `driver` instead of exec();
// the driver gets the shown dialog and must close it.
bool ShowLoginDialog(const std::function<void(TWFMlogin *)> &driver = {});
