#include "docwindow/servercall.h"

#include "core/datamodule.h"
#include "platform/dataset/dberror.h"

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
        return TSaveResult::Failure(e.Message());
    }
    return ReadAnswer(args, at);
}

} // namespace ServerCall
