#pragma once
// A stand-in for the pick lists: a picker of a kind that, shown modally,
// hands back the values a test set for that kind, without showing anything.

#include <QHash>
#include <QString>
#include <QStringList>

// The values (up to three) each pick kind hands back, by kind.
QHash<QString, QStringList> &FakePickAnswers();
// Registers the stand-in picker under kind.
void RegisterFakePick(const QString &kind);
