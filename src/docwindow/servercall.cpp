#include "docwindow/servercall.h"

#include "core/datamodule.h"
#include "platform/dataset/dberror.h"
#include "platform/remote/socketconnection.h"

namespace ServerCall {

TSaveResult ReadAnswer(const QVariantList &args, int at)
{
    const QString no = args.value(at).toString().trimmed();
    if (!no.isEmpty())
        return TSaveResult::Ok(no);
    return TSaveResult::FromWire(args.value(at + 1).toString());
}

TSaveResult Call(const QString &method, QVariantList &args, int at)
{
    try {
        if (!fm_data)
            return TSaveResult::Refuse();
        fm_data->CallServer(method, args);
    } catch (const TDbError &e) {
        return TSaveResult::Failure(e);
    }
    TSaveResult answer = ReadAnswer(args, at);
    // The method failed because the server's database could not be reached
    // (and perhaps after its commit went out): said as that.
    if (answer.IsFailed() && fm_data->Socket) {
        answer.unreached = fm_data->Socket->LastCallUnreached();
        answer.unknown = fm_data->Socket->LastCallUnknown();
    }
    return answer;
}

} // namespace ServerCall
