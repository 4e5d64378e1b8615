#pragma once
// The company profile: the one row of wwl_comp that describes the firm itself
// (the login reads its name, every print hands it over as the company block).

#include "masterdata/mdcommon.h"

#include <QStringList>
#include <QVariantMap>

namespace Company {

inline const QString Title = QStringLiteral("公司概况");
inline constexpr int FuncId = 2007;

// The six columns in the order of the window's boxes, and their captions.
QStringList Fields();
QStringList Captions();

// Writes the six boxes into the row as it was read (original: every column of
// the first row of wwl_comp, with its id and change mark), or creates the row
// when there was none (original empty). Every field may be empty. A row
// another user changed since it was read, or created meanwhile, is refused
// (TMdResult::Changed) and nothing is written.
TMdResult Save(const QVariantMap &values, const QVariantMap &original);

} // namespace Company
