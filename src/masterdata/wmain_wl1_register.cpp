// The goods picker behind GoodsPick::OpenGoodsPicker: a new picker over the
// opener, shown modally and freed on return.

#include "core/goodspick.h"
#include "masterdata/wmain_wl1.h"

#include <memory>

void RegisterGoodsPicker()
{
    GoodsPick::SetPickerOpener([](QWidget *owner) {
        auto picker = std::make_unique<Twlmain1>(owner);
        wlmain1 = picker.get();
        picker->exec();
    });
}
