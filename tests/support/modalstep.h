#pragma once
// Automation of a modal dialog for the suites: a step run on the dialog once it
// is shown.

#include <QApplication>
#include <QByteArray>
#include <QTest>
#include <QTimer>

#include <functional>

// Runs step on the next modal dialog of type T that opens (polling, since the
// dialog is made inside the modal run the caller starts next, and making it
// may itself run the event loop: a database's or a server's answer awaited).
// It looks for a minute at most, and never past the test function (and data
// row) it was called in, so that a dialog that never came is not taken for a
// later test's.
inline QByteArray CurrentTestRow()
{
    return QByteArray(QTest::currentTestFunction()) + '/' + QByteArray(QTest::currentDataTag());
}

template <typename T>
void WhenModal(std::function<void(T *)> step, int triesLeft = 6000)
{
    QTimer::singleShot(10, [step, triesLeft, test = CurrentTestRow()] {
        if (CurrentTestRow() != test)
            return;
        if (auto *d = qobject_cast<T *>(QApplication::activeModalWidget())) {
            step(d);
            return;
        }
        if (triesLeft > 0)
            WhenModal<T>(step, triesLeft - 1);
    });
}

// Runs step once on the first modal dialog of type T shown while this object
// lives, looking every 10 ms: for a helper that opens a dialog and returns, so
// that nothing looks on after it. Seen() says whether the dialog came.
template <typename T = QWidget>
class TModalStep
{
public:
    explicit TModalStep(std::function<void(T *)> step) : m_step(std::move(step))
    {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            auto *d = qobject_cast<T *>(QApplication::activeModalWidget());
            if (!d)
                return;
            m_poll.stop();
            m_seen = true;
            m_step(d);
        });
        m_poll.start();
    }
    TModalStep(const TModalStep &) = delete;
    TModalStep &operator=(const TModalStep &) = delete;
    bool Seen() const { return m_seen; }

private:
    std::function<void(T *)> m_step;
    QTimer m_poll;
    bool m_seen = false;
};
