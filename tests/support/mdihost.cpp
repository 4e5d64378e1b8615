/*
 * Shows the window before taking over as form host; nested hosts must end in reverse order.
 */
#include "mdihost.h"

#include <QMdiArea>

TTestMdiHost::TTestMdiHost(QSize size) : m_size(size)
{
    m_area = new QMdiArea(&m_main);
    m_main.setCentralWidget(m_area);
    m_main.resize(size);
    m_main.show();
    m_saved = FormHost();
    SetFormHost(this);
}

TTestMdiHost::~TTestMdiHost()
{
    SetFormHost(m_saved);
}
