// The wire: the JSON codec and frames, and how the client takes a server that
// answers wrongly or not at all (always an error, never a made-up answer).

#include "platform/dataset/changeset.h"
#include "platform/dataset/dberror.h"
#include "platform/remote/protocol.h"
#include "platform/remote/socketconnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>
#include <future>
#include <thread>

namespace {
// Writes one value with the codec and reads the same text back, so a test compares only what went
// in with what came out.
QVariant roundTrip(const QVariant &v)
{
    QByteArray text;
    Protocol::AppendJson(text, v);
    return Protocol::ParseJson(text);
}

// Builds a frame by hand: the body's length in four big-endian bytes, then the body. "[1]" gives
// 00 00 00 03 and three characters. The body is not checked, so tests can send text that is no
// valid message under a correct length.
QByteArray frameOfText(const QByteArray &text)
{
    QByteArray f(4, '\0');
    qToBigEndian<quint32>(quint32(text.size()), f.data());
    return f + text;
}

// A server on its own thread that accepts one client, reads one request and
// then does what the test says.
class TFakeServer {
public:
    using Behaviour = std::function<void(QTcpSocket &socket, const QVariantMap &request)>;

    // The thread owns the listening socket and the client's, as a Qt socket must be used on the
    // thread it lives on. The blocking waitFor calls do the work of an event loop. The behaviour
    // is copied into the thread, so what it captures by reference has to outlive the join in the
    // destructor.
    explicit TFakeServer(Behaviour behaviour)
    {
        std::promise<quint16> port;
        m_port = port.get_future();
        m_thread = std::thread([behaviour, p = std::move(port)]() mutable {
            QTcpServer server;
            // Port 0 lets the system pick a free one. The number is handed over only after listen,
            // so a client that got it from Port() finds the server already listening.
            server.listen(QHostAddress::LocalHost, 0);
            p.set_value(server.serverPort());
            if (!server.waitForNewConnection(10000))
                return;
            QTcpSocket *s = server.nextPendingConnection();
            QByteArray buffer;
            QVariantMap request;
            // A request may arrive in pieces: each round tries the buffer first and reads more
            // only while no whole frame is in it.
            while (!Protocol::TakeFrame(buffer, &request)) {
                if (!s->waitForReadyRead(10000))
                    return;
                buffer += s->readAll();
            }
            behaviour(*s, request);
            // The behaviour may have closed the socket already, so the state is checked before
            // each wait; the first wait can itself see the client leave.
            if (s->state() == QAbstractSocket::ConnectedState)
                s->waitForBytesWritten(2000);
            // Holds the connection open until the client hangs up, for at most 5 seconds. The
            // tests' clients wait 500 ms for a reply, so a server that says nothing is met as a
            // timeout and not as a lost connection.
            if (s->state() == QAbstractSocket::ConnectedState)
                s->waitForDisconnected(5000);
        });
    }
    // A joinable std::thread destroyed without a join ends the program. The join lasts until the
    // client has gone or one of the thread's waits has run out, so tests close their connection
    // first.
    ~TFakeServer() { m_thread.join(); }
    // Blocks until the thread is listening. A future gives its value once, so call this once for
    // each server.
    quint16 Port() { return m_port.get(); }

private:
    std::future<quint16> m_port;
    std::thread m_thread;
};
} // namespace

// Qt Test runs each private slot as a test. Where a slot of the same name ending in _data exists,
// it fills a table first and the test runs once per row, reading its columns with QFETCH. A
// column's name and type must therefore match in both.
class TestProtocol : public QObject {
    Q_OBJECT
private slots:
    void codecRoundTrip_data();
    void codecRoundTrip();
    void codecSpeaksStandardJson();
    void codecAgreesWithChangeSetJson();
    void malformedTextIsAnError_data();
    void malformedTextIsAnError();
    void nestingUpToTheLimit();
    void surrogates_data();
    void surrogates();
    void invalidUtf8IsRefused_data();
    void invalidUtf8IsRefused();
    void frames();
    void rowChunksRoundTrip_data();
    void rowChunksRoundTrip();
    void badChunkedAnswers_data();
    void badChunkedAnswers();

    void badServerAnswers_data();
    void badServerAnswers();
};

void TestProtocol::codecRoundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null") << QVariant();
    QTest::newRow("true") << QVariant(true);
    QTest::newRow("int") << QVariant(qint64(-42));
    // Past 2 to the 53rd (9007199254740992) a double no longer holds every whole number, and this
    // odd one would be rounded. It comes back right only if integers never pass through a double.
    QTest::newRow("big int") << QVariant(qint64(-9007199254740995LL));
    // The sum is 0.30000000000000004, not 0.3, so it needs 17 significant digits in the text.
    QTest::newRow("double") << QVariant(0.1 + 0.2);
    QTest::newRow("small double") << QVariant(1.5e-300);
    QTest::newRow("text") << QVariant(QStringLiteral("货品 \"名称\" \\ /\n\t\x01 end"));
    QTest::newRow("emoji") << QVariant(QStringLiteral("箱 \U0001F4E6"));
    // Must stay text: read as a number it would lose its leading zeros and become 12.
    QTest::newRow("digits as text") << QVariant(QStringLiteral("0012"));
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    QTest::newRow("bytes") << QVariant(QByteArray("\x00\x01\x02\xff", 4));
    QTest::newRow("list") << QVariant(QVariantList{1, QStringLiteral("a"), QVariant(), QVariantList{2.5}});
    QTest::newRow("map") << QVariant(QVariantMap{{QStringLiteral("a b"), 1}, {QStringLiteral("键"), QVariant()}});
}

void TestProtocol::codecRoundTrip()
{
    QFETCH(QVariant, value);
    const QVariant back = roundTrip(value);
    // Nullness is compared first and for every row; a null has no value left to compare below.
    QCOMPARE(back.isNull(), value.isNull());
    if (value.typeId() == QMetaType::Double)
        QCOMPARE(back.toDouble(), value.toDouble());   // the shortest text that reads back the same
    else if (!value.isNull())
        QCOMPARE(back, value);
}

void TestProtocol::codecSpeaksStandardJson()
{
    // Escapes any JSON writer may use.
    const QVariant v = Protocol::ParseJson(
        R"( { "s" : "\u4e2d\/\b\f\ud83d\ude00" , "n" : [ 1e2, -0.5, 12345678901234567890 ], "e": {}, "l": [] } )");
    const QVariantMap m = v.toMap();
    QCOMPARE(m.value("s").toString(), QStringLiteral("中/\b\f\U0001F600"));
    const QVariantList n = m.value("n").toList();
    QCOMPARE(n.value(0), QVariant(qint64(100)));
    QCOMPARE(n.value(1).toDouble(), -0.5);
    // This number is above the largest qint64, 9223372036854775807, so it is compared as a double.
    QCOMPARE(n.value(2).toDouble(), 12345678901234567890.0);
    QCOMPARE(m.value("e").toMap().size(), 0);
    QCOMPARE(m.value("l").toList().size(), 0);
    // And what it writes any JSON reader takes.
    QByteArray text;
    Protocol::AppendJson(text, QVariantMap{{"t", QStringLiteral("a\"\\\x02中")}, {"x", 2.25}});
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    QCOMPARE(err.error, QJsonParseError::NoError);
    QCOMPARE(doc.object().value("t").toString(), QStringLiteral("a\"\\\x02中"));
}

// Crosses the two codecs through Qt's own JSON: what AppendJson writes is read by JsonToVariant,
// and what VariantToJson writes is read by ParseJson. A form of writing a value that only one side
// knows, for bytes or large integers say, shows up as a difference.
void TestProtocol::codecAgreesWithChangeSetJson()
{
    // The wire codec and VariantToJson give the same values for the same input.
    const QVariantList values{QVariant(), 7, 2.5, QStringLiteral("x"), QByteArray("\x10\x20", 2),
                              qint64(1) << 60, QVariantList{QStringLiteral("a"), QVariant()}};
    for (const QVariant &v : values) {
        QByteArray text;
        Protocol::AppendJson(text, v);
        // A QJsonDocument holds an array or an object at its top, so a bare value such as 7
        // travels as [7] and is taken out again. The other direction does the same.
        const QVariant viaQt = JsonToVariant(QJsonDocument::fromJson("[" + text + "]").array().at(0));
        const QByteArray qtText = QJsonDocument(QJsonArray{VariantToJson(v)}).toJson(QJsonDocument::Compact);
        const QVariant viaCodec = Protocol::ParseJson(qtText).toList().value(0);
        QCOMPARE(viaQt, viaCodec);
        // Without this, both paths could turn a value into null, or a null into a value, and still
        // agree.
        QCOMPARE(viaCodec.isNull(), v.isNull());
    }
}

void TestProtocol::malformedTextIsAnError_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("open object") << QByteArray("{");
    QTest::newRow("trailing comma") << QByteArray("[1,]");
    QTest::newRow("missing colon") << QByteArray("{\"a\" 1}");
    QTest::newRow("bad word") << QByteArray("tru");
    QTest::newRow("open string") << QByteArray("\"abc");
    QTest::newRow("bad escape") << QByteArray("\"\\x\"");
    QTest::newRow("bad unicode escape") << QByteArray("\"\\u12g4\"");
    QTest::newRow("lone minus") << QByteArray("-");
    QTest::newRow("trailing text") << QByteArray("{} x");
    // One level more than nestingUpToTheLimit accepts, with each bracket closed, so the depth is
    // the only thing wrong.
    QTest::newRow("arrays nested too deep") << QByteArray(Protocol::MaxNesting + 1, '[') + QByteArray(Protocol::MaxNesting + 1, ']');
    QTest::newRow("objects nested too deep") << [] {
        QByteArray t;
        // Runs MaxNesting + 1 times because of the <=, to match the closing braces added after it.
        for (int i = 0; i <= Protocol::MaxNesting; ++i)
            t += "{\"a\":";
        return t + "1" + QByteArray(Protocol::MaxNesting + 1, '}');
    }();
    // 20480 levels, none closed. A parser that went one call deeper per bracket with no limit
    // could run out of stack here instead of reporting an error.
    QTest::newRow("20 KB of open brackets") << QByteArray(20 * 1024, '[');
}

void TestProtocol::malformedTextIsAnError()
{
    QFETCH(QByteArray, text);
    try {
        Protocol::ParseJson(text);
        QFAIL("accepted");
    } catch (const TDbError &e) {
        // One message for every kind of malformed text; the client tests below expect the same
        // words when a server sends garbage.
        QCOMPARE(e.Message(), QStringLiteral("通讯数据格式错误"));
    }
}

void TestProtocol::nestingUpToTheLimit()
{
    const QByteArray deepest = QByteArray(Protocol::MaxNesting, '[') + QByteArray(Protocol::MaxNesting, ']');
    QVariant v = Protocol::ParseJson(deepest);
    int depth = 0;
    // Steps into the first element until it is no list. The innermost [] is still counted; its
    // missing first element is an invalid QVariant, which ends the loop. "[[]]" would give 2.
    while (v.typeId() == QMetaType::QVariantList) {
        ++depth;
        v = v.toList().value(0);
    }
    QCOMPARE(depth, Protocol::MaxNesting);
}

void TestProtocol::surrogates_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("expected");
    // The expected strings are put together from single QChars, since half a pair has no valid
    // UTF-8 form to write in a literal.
    const QChar high(0xd83d), low(0xde00);
    QTest::newRow("pair") << QByteArray("\"\\ud83d\\ude00\"") << QString::fromUtf8("\xF0\x9F\x98\x80");
    QTest::newRow("lone high, then a letter") << QByteArray("\"\\ud83dA\"") << QString(high) + u'A';
    QTest::newRow("lone high, then an escape") << QByteArray("\"\\ud83d\\u0041\"") << QString(high) + u'A';
    QTest::newRow("lone high at the end") << QByteArray("\"x\\ud83d\"") << u'x' + QString(high);
    QTest::newRow("lone low") << QByteArray("\"\\ude00B\"") << QString(low) + u'B';
    // The first high half stays alone and the second pairs with the low one: three code units in
    // all.
    QTest::newRow("two highs") << QByteArray("\"\\ud83d\\ud83d\\ude00\"")
                               << QString(high) + QString::fromUtf8("\xF0\x9F\x98\x80");
    // Inside a string U+FEFF is an ordinary character. Decoding that drops a leading byte-order
    // mark would lose it.
    QTest::newRow("byte-order mark first") << QByteArray("\"\xEF\xBB\xBFx\"") << QStringLiteral("\uFEFFx");
}

// A lone half of a pair never eats the character after it, and is kept as it
// came (the save that receives it refuses it by its field).
void TestProtocol::surrogates()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, expected);
    QCOMPARE(Protocol::ParseJson(text).toString(), expected);
}

void TestProtocol::invalidUtf8IsRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("encoded surrogate") << QByteArray("\"a\xED\xA0\x80\"");
    // C0 AF is a two-byte spelling of "/", whose only valid form is the single byte 2F.
    QTest::newRow("overlong slash") << QByteArray("\"\xC0\xAF\"");
    QTest::newRow("byte FF") << QByteArray("\"\xFF\"");
    // E4 B8 starts a three-byte character, and the closing quote comes where the third byte should
    // be.
    QTest::newRow("cut sequence") << QByteArray("\"\xE4\xB8\"");
    // Here the backslash cuts the character, so the text before an escape has to be checked as
    // strictly as the end of the string.
    QTest::newRow("cut sequence before an escape") << QByteArray("\"\xE4\xB8\\n\"");
}

// Bytes that are not UTF-8 refuse the message; nothing reads them as U+FFFD.
void TestProtocol::invalidUtf8IsRefused()
{
    QFETCH(QByteArray, text);
    QVERIFY_THROWS_EXCEPTION(TDbError, Protocol::ParseJson(text));
}

void TestProtocol::frames()
{
    const QByteArray a = Protocol::Encode({{"id", 1}, {"x", QStringLiteral("一")}});
    const QByteArray b = Protocol::EncodeResultSet(2, TResultSet{{"f"}, {TRow{QVariant()}, TRow{3}}});
    // The whole first frame, then the second's four length bytes and one byte of its body.
    // TakeFrame must remove just the first and leave those five bytes in the buffer.
    QByteArray buffer = a + b.left(5);
    QVariantMap m;
    QVERIFY(Protocol::TakeFrame(buffer, &m));
    QCOMPARE(m.value("x").toString(), QStringLiteral("一"));
    QVERIFY(!Protocol::TakeFrame(buffer, &m));   // half a frame waits for the rest
    buffer += b.mid(5);
    QVERIFY(Protocol::TakeFrame(buffer, &m));
    QVERIFY(buffer.isEmpty());
    const TResultSet rs = Protocol::ResultSetFromMessage(m);
    QCOMPARE(m.value("id").toInt(), 2);
    QCOMPARE(rs.fields, QStringList{"f"});
    QCOMPARE(rs.rows.size(), 2);
    QVERIFY(rs.rows[0][0].isNull());
    QCOMPARE(rs.rows[1][0].toInt(), 3);

    // Announces 4294967295 bytes with two present. No limit is passed, so the refusal comes from
    // TakeFrame's default.
    QByteArray huge("\xff\xff\xff\xff{}", 6);
    QVERIFY_THROWS_EXCEPTION(TDbError, Protocol::TakeFrame(huge, &m));
    // A frame past the caller's limit is refused from its length alone, before its body comes.
    QByteArray announced("\x00\x01\x00\x01{", 5);
    // The announced length is 0x00010001, or 65537, one byte more than the 65536 allowed.
    QVERIFY_THROWS_EXCEPTION(TDbError, Protocol::TakeFrame(announced, &m, 64 * 1024));
    // Valid JSON in a correct frame, but a message has to be an object.
    QByteArray notObject = frameOfText("[1]");
    QVERIFY_THROWS_EXCEPTION(TDbError, Protocol::TakeFrame(notObject, &m));
}

void TestProtocol::rowChunksRoundTrip_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("chunkBytes");
    QTest::newRow("no rows") << 0 << 64;
    QTest::newRow("one row, one chunk") << 1 << 4096;
    QTest::newRow("rows over many small chunks") << 500 << 64;
    QTest::newRow("each row a chunk") << 20 << 1;
}

// Rows gathered into chunks come back as the same rows, cell for cell.
void TestProtocol::rowChunksRoundTrip()
{
    QFETCH(int, rows);
    QFETCH(int, chunkBytes);
    QVector<TRow> sent;
    for (int i = 0; i < rows; ++i)
        sent << TRow{i, QStringLiteral("货品\"%1\"\\\n\t𝄞").arg(i), QVariant(), 0.25 * i,
                     QByteArray("\x00\xff", 2) + QByteArray::number(i), qint64(1) << 60};
    QList<QByteArray> frames;
    // Each finished chunk is handed to the callback as a complete frame. The cells of a row go
    // between BeginRow and EndRow, and Flush hands over the rows still short of a full chunk.
    Protocol::TRowChunks chunks([&](QByteArray &&f) { frames << f; }, chunkBytes);
    for (const TRow &r : sent) {
        chunks.BeginRow();
        for (const QVariant &v : r)
            chunks.Cell(v);
        chunks.EndRow();
    }
    chunks.Flush();
    QCOMPARE(chunks.Rows(), qint64(rows));
    if (chunkBytes == 1)
        QCOMPARE(frames.size(), rows);
    QVector<TRow> got;
    for (QByteArray f : frames) {
        const qsizetype length = Protocol::FrameLength(f);
        // FrameLength gives the body's length without the four bytes before it, hence the + 4
        // wherever the body is passed on.
        QCOMPARE(length, f.size() - 4);
        QVERIFY(Protocol::IsRowsChunk(f.constData() + 4, length));
        // Adds its rows to those already in got, so parsing the frames in the order sent rebuilds
        // the whole table. The 6 is the number of fields in a row.
        Protocol::ParseRowsChunk(f.constData() + 4, length, got, 6);
    }
    QCOMPARE(got.size(), sent.size());
    for (int i = 0; i < rows; ++i) {
        QCOMPARE(got[i][0].toInt(), i);
        QCOMPARE(got[i][1].toString(), sent[i][1].toString());
        QVERIFY(got[i][2].isNull());
        QCOMPARE(got[i][3].toDouble(), 0.25 * i);
        QCOMPARE(got[i][4].toByteArray(), sent[i][4].toByteArray());
        QCOMPARE(got[i][5].toLongLong(), qint64(1) << 60);
    }
    // A row shorter than the fields is made as long; a broken chunk is refused.
    QVector<TRow> shortRows;
    // One cell for three fields: the row comes back with three cells.
    Protocol::ParseRowsChunk("{\"rows\":[[1]]}", 14, shortRows, 3);
    QCOMPARE(shortRows.size(), 1);
    QCOMPARE(shortRows[0].size(), 3);
    QVERIFY_THROWS_EXCEPTION(TDbError, Protocol::ParseRowsChunk("{\"rows\":[[1]", 12, shortRows, 3));
    // Well-formed JSON, but the row is a number and not a list of cells.
    QVERIFY_THROWS_EXCEPTION(TDbError, Protocol::ParseRowsChunk("{\"rows\":[1]}", 12, shortRows, 3));
}

// The connection outlives an answer only if the client knows where that answer ended: after a
// matching count or an error frame. In the other rows it is dropped, so leftover frames cannot be
// taken for the answer to a later request.
void TestProtocol::badChunkedAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");   // empty: the rows are taken
    QTest::addColumn<bool>("connectedAfter");
    QTest::newRow("whole answer") << "good" << QString() << true;
    QTest::newRow("fewer rows than counted") << "short" << QStringLiteral("应用服务器的回答无法识别") << false;
    QTest::newRow("broken chunk") << "broken" << QStringLiteral("通讯数据格式错误") << false;
    QTest::newRow("error after rows") << "error" << QStringLiteral("语句出错") << true;
    QTest::newRow("no closing frame") << "silent" << QStringLiteral("应用服务器没有响应") << false;
}

// The rows of an open come in chunks: only a whole answer is taken.
void TestProtocol::badChunkedAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(bool, connectedAfter);
    TFakeServer server([answer](QTcpSocket &s, const QVariantMap &request) {
        const QVariant id = request.value("id");
        s.write(Protocol::EncodeResultHead(id, {"a", "b"}));
        // A limit of 16 bytes spreads the ten rows over several frames, so the client has to
        // gather them.
        Protocol::TRowChunks chunks([&s](QByteArray &&f) { s.write(f); }, 16);
        for (int i = 0; i < 10; ++i) {
            chunks.BeginRow();
            chunks.Cell(i);
            chunks.Cell(QStringLiteral("行%1").arg(i));
            chunks.EndRow();
        }
        // Has to come before the closing frame; otherwise rows still held back would follow the
        // end that counts them.
        chunks.Flush();
        if (answer == "good")
            s.write(Protocol::Encode({{"id", id}, {"end", 10}}));
        else if (answer == "short")
            s.write(Protocol::Encode({{"id", id}, {"end", 11}}));
        else if (answer == "broken")
            s.write(frameOfText("{\"rows\":[[1,"));
        else if (answer == "error")
            s.write(Protocol::Encode({{"id", id}, {"error", QStringLiteral("语句出错")}}));
    });
    TSocketConnection c;
    c.SetPort(server.Port());
    // Keeps the row without a closing frame short, and stays well below the time the fake server
    // holds the connection open.
    c.SetReplyTimeout(500);
    c.Open();
    try {
        const TResultSet rs = c.OpenProvider(QStringLiteral("DP_test"), QStringLiteral("SELECT 1"));
        // Reached only when an answer was returned. In a row that names an error message that
        // alone is the failure.
        QVERIFY2(message.isEmpty(), "an answer was made up");
        QCOMPARE(rs.fields, (QStringList{"a", "b"}));
        QCOMPARE(rs.rows.size(), 10);
        QCOMPARE(rs.rows[9][1].toString(), QStringLiteral("行9"));
    } catch (const TDbError &e) {
        // In the good row the message is empty, so an error thrown there fails the comparison too.
        QCOMPARE(e.Message(), message);
    }
    QCOMPARE(c.Connected(), connectedAfter);
    // Lets the server thread's wait for the disconnect end, so the join in its destructor returns
    // soon.
    c.Close();
}

void TestProtocol::badServerAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("connectedAfter");
    QTest::newRow("goes away") << "close" << "call" << QStringLiteral("应用服务器已断开") << false;
    QTest::newRow("half an answer") << "half" << "call" << QStringLiteral("应用服务器已断开") << false;
    QTest::newRow("garbage") << "garbage" << "call" << QStringLiteral("通讯数据格式错误") << false;
    QTest::newRow("someone else's answer") << "wrong-id" << "call" << QStringLiteral("应用服务器的回答无法识别")
                                           << false;
    // The "empty" answers are whole frames with the right id that lack what the operation needs.
    // The stream is still in step, so the call fails but the connection stays.
    QTest::newRow("call without arguments") << "empty" << "call" << QStringLiteral("应用服务器的回答无法识别") << true;
    QTest::newRow("apply without a count") << "empty" << "apply" << QStringLiteral("应用服务器的回答无法识别") << true;
    QTest::newRow("open without rows") << "empty" << "open" << QStringLiteral("应用服务器的回答无法识别") << true;
    QTest::newRow("error text") << "error" << "call" << QStringLiteral("出错了") << true;
    QTest::newRow("no answer") << "silent" << "call" << QStringLiteral("应用服务器没有响应") << false;
}

void TestProtocol::badServerAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QString, op);
    QFETCH(QString, message);
    QFETCH(bool, connectedAfter);
    TFakeServer server([answer](QTcpSocket &s, const QVariantMap &request) {
        const QVariant id = request.value("id");
        if (answer == "close") {
            s.abort();
        } else if (answer == "half") {
            // Seven bytes are the four of the length and three of the body. They are written out
            // before the hang-up, so the client loses the server in the middle of a frame.
            s.write(Protocol::Encode({{"id", id}, {"args", QVariantList{1}}}).left(7));
            s.waitForBytesWritten(2000);
            s.disconnectFromHost();
        } else if (answer == "garbage") {
            s.write(frameOfText("{not json"));
        } else if (answer == "wrong-id") {
            // A well-formed answer to a request the client never made. Taking it would give one
            // call the result of another, so the client drops the connection.
            s.write(Protocol::Encode({{"id", id.toLongLong() + 100}, {"args", QVariantList{1}}}));
        } else if (answer == "empty") {
            s.write(Protocol::Encode({{"id", id}}));
        } else if (answer == "error") {
            s.write(Protocol::Encode({{"id", id}, {"error", QStringLiteral("出错了")}}));
        }
        // "silent": say nothing and wait for the client to give up
    });
    TSocketConnection c;
    c.SetPort(server.Port());
    c.SetReplyTimeout(500);
    c.Open();
    QVariantList args{QStringLiteral("in")};
    try {
        if (op == "call") {
            c.Call(QStringLiteral("GetCKName"), args);
        } else if (op == "open") {
            c.OpenProvider(QStringLiteral("DP_test"), QStringLiteral("SELECT 1"));
        } else {
            TChangeSet cs;
            // One default-made change, so the set is not empty. Its content does not matter: the
            // fake server looks only at the request's id.
            cs.changes << TChange{};
            c.ApplyProvider(QStringLiteral("DP_test"), cs, 0);
        }
        QFAIL("an answer was made up");
    } catch (const TDbError &e) {
        QCOMPARE(e.Message(), message);
    }
    // Call takes args to hand results back in them; after a failed call they must still hold what
    // the caller passed in.
    QCOMPARE(args, QVariantList{QStringLiteral("in")});
    QCOMPARE(c.Connected(), connectedAfter);
    c.Close();
}

// Runs the tests under a QCoreApplication, so no display is needed. The .moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
