// Keeps the schema resource linked into every program that creates databases.
#include <QtCore/QtGlobal>
