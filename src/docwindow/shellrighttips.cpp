// The document windows' toolbar says why the rights refuse a button, before
// the click that the window refuses in its own words (core/righttips.h).
#include "docwindow/docwindowshell.h"

#include "core/righttips.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

void TDocWindowShell::SayRightTips()
{
    const std::pair<QToolButton *, std::pair<const QString *, QString>> buttons[] = {
        {SpeedButton1, {&m_rights.Add, u"增加"_s}},    {SpeedButton2, {&m_rights.Edit, u"编辑"_s}},
        {SpeedButton3, {&m_rights.Void, u"作废"_s}},   {SpeedButton4, {&m_rights.Delete, u"删除"_s}},
        {SpeedButton10, {&m_rights.Audit, u"审核"_s}}, {SpeedButton11, {&m_rights.Print, u"打印"_s}},
    };
    for (const auto &[button, right] : buttons)
        RightTips::SayFlag(button, *right.first, right.second);
}
