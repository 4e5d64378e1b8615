#pragma once
// One call of an application-server method by the windows that save through
// the server, and its answer: the number worked on in args[at] (done), or the
// reason in args[at + 1] (refused; failed when its first line is empty, the
// server's words after it). TServerDocWindow's calls and the gate and
// engineering records' GateRecord both go this way.

#include "platform/dataset/saveresult.h"

#include <QString>
#include <QVariantList>

namespace ServerCall {
// The answer a method left in args.
TSaveResult ReadAnswer(const QVariantList &args, int at);
// Calls method with args (the out values come back in them) and reads the
// answer. No answer (not connected: refused without words; the server gone
// or failed: a failure with the connection's words) is never taken as done.
TSaveResult Call(const QString &method, QVariantList &args, int at);
} // namespace ServerCall
