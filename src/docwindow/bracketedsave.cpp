// The save's bracket of the server-path windows: a kind whose save spans more
// than one server call (or must draw its number inside the very transaction
// that writes the document) opens a bracket on the server, saves inside it
// and commits it; anything short of a done save rolls it back. The remote
// layer gathers the three into one request (TSocketConnection::GatherBracket),
// so the server holds the write lock only while it works on the save. The
// correction "效正" releases a bracket a broken save left open.

#include "docwindow/serverdocwindow.h"

#include "core/datamodule.h"
#include "platform/dataset/dberror.h"
#include "platform/remote/socketconnection.h"
#include "platform/shell/shell.h"

using namespace Qt::StringLiterals;

namespace {
// Where the bracketed save methods answer the number worked on (ServerCall reads it there).
constexpr int kSaveAnswerAt = 6;
} // namespace

QVariant TServerDocWindow::CallBracket(TBracketOp op)
{
    if (!fm_data)
        throw TDbError(u"没有数据模块"_s);
    QVariantList args{int(op), QVariant()};
    fm_data->CallServer(m_rules.saveBracket, args);
    return args.value(1);
}

TSaveResult TServerDocWindow::SaveInBracket(const std::function<TSaveResult()> &save)
{
    if (m_rules.saveBracket.isEmpty())
        return save();
    TSocketConnection *socket = fm_data ? fm_data->Socket : nullptr;
    if (socket)
        socket->GatherBracket(kSaveAnswerAt);
    struct TGathering {
        TSocketConnection *s;
        ~TGathering()
        {
            if (s)
                s->EndGather();
        }
    } gathering{socket};
    TSaveResult r;
    try {
        CallBracket(TBracketOp::Open);
        r = save();
        if (r)
            CallBracket(TBracketOp::Commit);
    } catch (const TDbError &e) {
        r = TSaveResult::Failure(e);
    }
    if (!r) {
        try {
            // Nothing of the save stays; a server that went away has dropped it already.
            CallBracket(TBracketOp::RollBack);
        } catch (const TDbError &) {
        }
    }
    return r;
}

bool TServerDocWindow::CorrectBracket()
{
    try {
        const bool rolledBack = CallBracket(TBracketOp::RollBack).toBool();
        Shell::Message(this, rolledBack ? u"效正成功.已回滚一次没有完成的保存。"_s : u"效正成功.没有需要回滚的事务。"_s,
                       ShellTexts::CaptionShort, QMessageBox::Information);
    } catch (const TDbError &e) {
        Shell::MessageWithDetails(this, u"效正没有成功，无法连接应用服务器。"_s, ShellTexts::CaptionShort,
                                  QMessageBox::Warning, e.Message());
        return false;
    }
    return true;
}
