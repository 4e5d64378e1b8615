#pragma once
// What a change may say it read that is no mark in the mark's own form (a
// blank text, a number, a list, a map, another text), each with its name for
// a data row: every writer refuses it as naming no mark.

#include <QList>
#include <QVariant>

#include <utility>

QList<std::pair<const char *, QVariant>> NotMarks();
