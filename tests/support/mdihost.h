#pragma once
// A main window with an MDI area, shown at a given size, that is the program's
// form host while it lives (the host before it is restored afterwards): where
// the windows a test opens through the menu's routines land.

#include "core/formregistry.h"

#include <QMainWindow>
#include <QSize>

class QMdiArea;

class TTestMdiHost : public TFormHost {
public:
    explicit TTestMdiHost(QSize size);
    ~TTestMdiHost() override;
    TTestMdiHost(const TTestMdiHost &) = delete;
    TTestMdiHost &operator=(const TTestMdiHost &) = delete;

    QMainWindow &Main() { return m_main; }
    QMdiArea *Area() const { return m_area; }

    QWidget *FormHostWindow() override { return &m_main; }
    QMdiArea *FormHostMdiArea() override { return m_area; }
    QSize FormHostClientSize() override { return m_size; }
    void FormHostSetHint(const QString &) override {}

private:
    QMainWindow m_main;
    QMdiArea *m_area = nullptr;
    QSize m_size;
    TFormHost *m_saved = nullptr;
};
