// Values and change sets as they cross the wire to the application server.

#include "platform/dataset/changeset.h"

#include <QJsonDocument>
#include <QtTest>

class TestChangeSet : public QObject {
    Q_OBJECT
private slots:
    void valueRoundTrip_data();
    void valueRoundTrip();
    void nullStaysNull();
    void changeSetRoundTrip();
    void applyResultRoundTrip();
};

void TestChangeSet::valueRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("int") << QVariant(qint64(42));
    QTest::newRow("negative") << QVariant(qint64(-7));
    QTest::newRow("big int keeps every digit") << QVariant(qint64(9007199254740993LL));
    QTest::newRow("double") << QVariant(12.345);
    QTest::newRow("tiny double") << QVariant(0.1 + 0.2);
    QTest::newRow("text") << QVariant(QStringLiteral("仓库A 'quoted'"));
    QTest::newRow("text that looks like a number") << QVariant(QStringLiteral("0012"));
    QTest::newRow("empty text") << QVariant(QString(""));
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\xff png", 8));
    QTest::newRow("bool") << QVariant(true);
}

void TestChangeSet::valueRoundTrip()
{
    QFETCH(QVariant, value);
    // Through a real JSON text, as on the wire.
    const QJsonObject o{{QStringLiteral("v"), VariantToJson(value)}};
    const QJsonObject back = QJsonDocument::fromJson(QJsonDocument(o).toJson(QJsonDocument::Compact)).object();
    const QVariant v = JsonToVariant(back.value(QStringLiteral("v")));
    QCOMPARE(v.isNull(), false);
    if (value.typeId() == QMetaType::Double)
        QCOMPARE(v.toDouble(), value.toDouble());
    else if (value.typeId() == QMetaType::QByteArray)
        QCOMPARE(v.toByteArray(), value.toByteArray());
    else if (value.typeId() == QMetaType::QString) {
        QCOMPARE(v.typeId(), int(QMetaType::QString));
        QCOMPARE(v.toString(), value.toString());
    } else
        QCOMPARE(v, value);
}

void TestChangeSet::nullStaysNull()
{
    QVERIFY(JsonToVariant(VariantToJson(QVariant())).isNull());
    QVERIFY(JsonToVariant(VariantToJson(QVariant(QMetaType(QMetaType::QString)))).isNull());
    // A list with a value-less last element (name lists of the server) keeps it.
    const QVariantList list{QStringLiteral("A"), QStringLiteral("B"), QVariant()};
    const QVariantList back = JsonToVariant(VariantToJson(list)).toList();
    QCOMPARE(back.size(), 3);
    QCOMPARE(back[1].toString(), QStringLiteral("B"));
    QVERIFY(back[2].isNull());
}

void TestChangeSet::changeSetRoundTrip()
{
    TChangeSet cs;
    cs.fields = {QStringLiteral("bm"), QStringLiteral("mc"), QStringLiteral("shl")};
    TChange ins;
    ins.kind = TChange::Insert;
    ins.values = {{QStringLiteral("bm"), QStringLiteral("HP1")}, {QStringLiteral("mc"), QVariant()}};
    TChange mod;
    mod.kind = TChange::Modify;
    mod.values = {{QStringLiteral("bm"), QStringLiteral("HP2")}, {QStringLiteral("shl"), 3.5}};
    mod.original = {{QStringLiteral("bm"), QStringLiteral("HP2")}, {QStringLiteral("shl"), 1}};
    mod.changed = {QStringLiteral("shl")};
    TChange del;
    del.kind = TChange::Delete;
    del.original = {{QStringLiteral("bm"), QStringLiteral("HP3")}};
    cs.changes = {ins, mod, del};

    const QByteArray wire = QJsonDocument(cs.ToJson()).toJson();
    const TChangeSet back = TChangeSet::FromJson(QJsonDocument::fromJson(wire).object());
    QCOMPARE(back.fields, cs.fields);
    QCOMPARE(back.changes.size(), 3);
    QCOMPARE(back.changes[0].kind, TChange::Insert);
    QVERIFY(back.changes[0].values.contains(QStringLiteral("mc")));
    QVERIFY(back.changes[0].values.value(QStringLiteral("mc")).isNull());
    QCOMPARE(back.changes[1].kind, TChange::Modify);
    QCOMPARE(back.changes[1].changed, QStringList{QStringLiteral("shl")});
    QCOMPARE(back.changes[1].values.value(QStringLiteral("shl")).toDouble(), 3.5);
    QCOMPARE(back.changes[1].original.value(QStringLiteral("shl")).toInt(), 1);
    QCOMPARE(back.changes[2].kind, TChange::Delete);
    QCOMPARE(back.changes[2].original.value(QStringLiteral("bm")).toString(), QStringLiteral("HP3"));
}

void TestChangeSet::applyResultRoundTrip()
{
    TApplyResult r;
    r.errorCount = 2;
    r.messages = {QStringLiteral("记录已被其他用户修改或删除"), QStringLiteral("x")};
    r.failed = {1, 4};
    r.rolledBack = true;
    const TApplyResult back = TApplyResult::FromJson(r.ToJson());
    QCOMPARE(back.errorCount, 2);
    QCOMPARE(back.messages, r.messages);
    QCOMPARE(back.failed, r.failed);
    QVERIFY(back.rolledBack);
}

QTEST_GUILESS_MAIN(TestChangeSet)
#include "tst_changeset.moc"
