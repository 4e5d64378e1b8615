#pragma once
// A style's standard icon that is made when it is first drawn. The style makes
// its icons from pictures at every size it has, read as the icon is made; a
// window whose buttons show such icons need not wait for that to appear.

#include <QIcon>
#include <QStyle>

namespace Shell {
QIcon DeferredStandardIcon(QStyle::StandardPixmap which);
}
