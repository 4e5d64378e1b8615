#include "statementinput.h"

#include "masterdata/goodscolumns.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/provider.h"
#include "platform/dataset/rowmark.h"
#include "platform/dataset/markform.h"
#include "platform/dataset/textcheck.h"
#include "platform/shell/textlength.h"
#include "platform/shell/typednumber.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

// The values a statement's claim makes for itself.
const QString ReadParam = u"read"_s;
const QString NextParam = u"next"_s;

const Goods::TColumn *goodsColumn(const QString &field)
{
    for (const Goods::TColumn &c : Goods::ListColumnTable)
        if (field.compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// How the windows caption a parameter: the column a statement's choice
// writes (its :value), a goods column, the batch update's class boxes.
QString captionOf(const TStatementDef &s, const QVariantMap &params, const QString &param)
{
    QString field = param;
    if (param.compare(u"value"_s, Qt::CaseInsensitive) == 0 && !s.choiceParam.isEmpty())
        field = params.value(s.choiceParam).toString().trimmed();
    if (const Goods::TColumn *c = goodsColumn(field))
        return QString::fromUtf8(c->caption);
    static const QHash<QString, QString> others{{u"ck"_s, u"货品存放仓"_s}, {u"lb"_s, u"ABC类"_s}};
    return others.value(field.toLower(), field);
}

// Whether a parameter writes a remark, typed in a memo box that takes any length.
bool isMemo(const TStatementDef &s, const QVariantMap &params, const QString &param)
{
    QString field = param;
    if (param.compare(u"value"_s, Qt::CaseInsensitive) == 0 && !s.choiceParam.isEmpty())
        field = params.value(s.choiceParam).toString().trimmed();
    return field.compare(u"bz"_s, Qt::CaseInsensitive) == 0;
}

} // namespace

namespace StatementInput {

QString LengthRefusal(const QString &caption)
{
    return u"%1的内容超过了%2个字符，不能保存。"_s.arg(caption).arg(MaxTextLength);
}

bool Claims(const TStatementDef &statement)
{
    return statement.sql.contains(QStringLiteral(ZUVO_ROWMARK_CLAIM_WHERE));
}

bool Writes(const TStatementDef &statement)
{
    const QString sql = statement.sql.trimmed();
    for (const QString &verb : {u"update"_s, u"insert"_s, u"delete"_s})
        if (sql.startsWith(verb, Qt::CaseInsensitive))
            return true;
    return false;
}

void Check(const TStatementDef &s, const QVariantMap &params, const TServerContext &ctx, QVariantMap &bound)
{
    if (!Writes(s))
        return;   // a read stores nothing
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString caption = captionOf(s, params, it.key());
        const QString refusal = TextCheck::FirstRefusal(it.value(), caption);
        if (!refusal.isEmpty())
            throw TDbError(refusal);
        // A truth value is neither a text nor a number: no column stores one.
        if (it.value().typeId() == QMetaType::Bool)
            throw TDbError(u"“"_s + caption + u"”只能填写文字: "_s + it.value().toString());
        if (it.value().typeId() == QMetaType::QString && Shell::Characters(it.value().toString()) > MaxTextLength
            && !isMemo(s, params, it.key()))
            throw TDbError(LengthRefusal(caption));
    }
    // A goods column that holds a number takes a number the column may store
    // (the one number reader: at most TypedNumber::MaxMagnitude, prices and
    // stock limits not negative), and stores it as that number.
    if (!s.choiceParam.isEmpty() && bound.contains(u"value"_s)) {
        const QVariant value = params.value(u"value"_s);
        const Goods::TColumn *c = goodsColumn(params.value(s.choiceParam).toString().trimmed());
        if (c && c->number) {
            QVariant stored;
            if (const QString why = ProviderInput::NumberRefusal(value, QString::fromUtf8(c->caption), stored, false,
                                                                 c->notNegative);
                !why.isEmpty())
                throw TDbError(why);
            bound.insert(u"value"_s, stored);
        }
    }
    if (!Claims(s))
        return;
    const QVariant read = params.value(ReadParam);
    if (!RowMark::IsMark(read))
        throw TDbError(RowMark::NoMarkText());
    const QString was = RowMark::Of(read);
    bound.insert(ReadParam, was);
    bound.insert(NextParam, RowMark::Next(was, ctx.userCode, ctx.userName));
}

} // namespace StatementInput
