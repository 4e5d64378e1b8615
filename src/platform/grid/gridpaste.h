#pragma once
// A text put into a cell of a lines grid by a paste (the grid menu's 粘贴): the
// cell takes it exactly as typing into it does, through the cell's editor and
// its rules (a date cell's, a number cell's: platform/grid/typedinput.h), then
// the grid's edit check. A text the cell refuses stays in the cell's open
// editor, marked with the sentence why, as a typed one does, and a save is
// refused while it stands (TypedInput::FirstRefused). A text longer than a
// text cell takes is refused whole in words («第 2 行的 备注的内容超过了32767个
// 字符，不能粘贴。»), the cell left as it was.

#include <QString>

class TDBGridEh;

namespace GridPaste {

// Enters text into the cell of row (as shown) and grid column col; false when
// the cell refused it (its editor stays open with it) or another cell's
// editor holds a refused text. A cell that takes no typing is left as it is.
bool EnterText(TDBGridEh *grid, int row, int col, const QString &text);

} // namespace GridPaste
