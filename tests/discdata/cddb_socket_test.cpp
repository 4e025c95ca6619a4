// The CDDB client against a CDDB server on loopback: the query and site rounds byte for byte,
// a table of failing servers with the result each gives, and the record parser on its own.
#include "cddb_server.h"
#include "discdata/cddb_socket.h"
#include "asocket/script_server.h"

#include <gtest/gtest.h>

using cddbserver::Loopback;
using cddbserver::Script;
using cddbserver::TCddbServer;
using scriptserver::RunPendingEvents;
using scriptserver::WaitFor;

namespace {

// The client's handshake as the server records it: user and host "unknow", client name "Dovrin"
// and version "2", the same fields Client sets on the socket.
const QByteArray kHelloLine = "CDDB HELLO unknow unknow Dovrin 2\r\n";
// The handshake and then the level request. Hello431 expects only kHelloLine, so "proto 6" goes
// out only after a good answer to HELLO.
const QByteArray kHello = kHelloLine + "proto 6\r\n";
const QByteArray kQuit = "quit\r\n";
// With frame offsets 150 and 13650 and a 422-second length, DiscIdOf gives 0d01a402, the ID that
// the default query, read and match lines carry.
const QByteArray kDiscId = "discid 2 150 13650 422\r\n";
// The query repeats the ID from the discid answer, then the same offsets and length.
const QByteArray kQuery = "cddb query 0d01a402 2 150 13650 422\r\n";

// A client set up as the track-list dialog sets it, aimed at address, with what it reports.
struct Client {
    TCDDBSocket s;
    // Each list keeps callback values in the order they came, so a test can compare the whole
    // sequence, such as exactly one result for each round.
    QList<int> results, states;
    QList<int> errors;
    // Counts OnSelectMatch calls. A list of two matches must ask the chooser exactly once.
    int chooserCalls = 0;

    // Mode 0 runs a query round on the disc data below, and mode 1 runs a site round that sends
    // SITES. choose is the index the chooser hands back, whatever the list holds.
    Client(const char* address, uint8_t mode, int choose = 0)
    {
        s.User = s.Host = QStringLiteral("unknow");
        s.ClientName = QStringLiteral("Dovrin");
        s.Version = QStringLiteral("2");
        s.Mode = mode;
        s.SetAddr(QString::fromLatin1(address));
        // The handlers capture this, so a Client has to stay where it was built. Every test builds
        // one in place and never copies it.
        s.OnResult = [this](QObject*, int r) { results << r; };
        s.OnStateChange = [this](QObject*, int st) { states << st; };
        s.OnError = [this](TCustomASocket* sock) { errors << sock->LastError(); };
        s.OnSelectMatch = [this, choose](QObject*, int& index) {
            ++chooserCalls;
            index = choose;
        };
        // Only the query round gets disc data. Offsets are strings of frames and DiscLength is in
        // seconds, matching kDiscId.
        if (mode == 0) {
            s.Offsets = QStringList{QStringLiteral("150"), QStringLiteral("13650")};
            s.TrackCount = 2;
            s.DiscLength = 422;
        }
    }
    // Starts the round and reports whether OnResult fired within WaitFor's limit of 8000. A round
    // that never ends fails here instead of hanging.
    bool Run()
    {
        s.ConnectServer();
        return WaitFor([&] { return !results.isEmpty(); }, 8000);
    }
};

} // namespace

// The parameter becomes Script::perWrite: 0 sends each reply in one write, 1 sends a byte at a
// time, and 9 sends nine bytes. The client must join replies split anywhere, even between CR and
// LF.
class CDDBQueryRoundTest : public ::testing::TestWithParam<int> {};

TEST_P(CDDBQueryRoundTest, TwoMatchesChooserAndRecord)
{
    Script script;
    script.perWrite = GetParam();
    TCddbServer server(script, Loopback(11));
    ASSERT_TRUE(server.Ok());
    // choose 1 picks the second match, so the read line names "misc" rather than "rock".
    Client c(Loopback(11), 0, 1);
    ASSERT_TRUE(c.Run());
    ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
    // The whole exchange, byte for byte: handshake, discid, query, read of the chosen match, then
    // quit.
    EXPECT_EQ(server.Received(), kHello + kDiscId + kQuery + "cddb read misc 0d01a402\r\n" + kQuit);
    EXPECT_EQ(c.results, QList<int>{CDDBSuccess});
    EXPECT_EQ(c.chooserCalls, 1);
    EXPECT_EQ(c.s.Matches.size(), 2);
    EXPECT_EQ(c.s.Category, QStringLiteral("misc"));
    EXPECT_EQ(c.s.DiscId, QStringLiteral("0d01a402"));
    EXPECT_EQ(c.s.Artist, QStringLiteral("Second Artist"));
    EXPECT_EQ(c.s.Title, QStringLiteral("Second Album"));
    EXPECT_EQ(c.s.TrackNames, (QStringList{QStringLiteral("Opening"), QStringLiteral("Closing")}));
    // A query round passes through these client states. The site round's 3 and 4 do not appear
    // here.
    EXPECT_EQ(c.states, (QList<int>{1, 2, 5, 6, 7, 8, 9}));
    // After a successful round the socket no longer holds the offsets it was given.
    EXPECT_TRUE(c.s.Offsets.isEmpty());
    EXPECT_TRUE(c.errors.isEmpty());
    EXPECT_EQ(c.s.State(), wsClosed);
}

INSTANTIATE_TEST_SUITE_P(BytesPerWrite, CDDBQueryRoundTest, ::testing::Values(0, 1, 9));

// A second start while a round runs is refused and leaves that round as it was.
TEST(CDDBSecondStartTest, LeavesTheRunningRoundAlone)
{
    Script script;
    // The server sits inside its read branch until ReleaseRead. The client is then parked waiting
    // for the record while the second start is tried.
    script.holdRead = true;
    TCddbServer server(script, Loopback(16));
    ASSERT_TRUE(server.Ok());
    Client c(Loopback(16), 0, 1);
    c.s.ConnectServer();
    // ReadAsked is set before the hold loop, so the read line has arrived but no reply has gone
    // out yet.
    ASSERT_TRUE(WaitFor([&] { return server.ReadAsked(); }));
    // The refused start throws. The checks after it show that the state, the result and the open
    // connection are untouched.
    EXPECT_THROW(c.s.ConnectServer(), ESocketException);
    EXPECT_EQ(c.s.CDDBState, 8);
    EXPECT_EQ(c.s.Result, CDDBNoResult);
    EXPECT_EQ(c.s.State(), wsConnected);
    // Once the record goes out, the round finishes with the same states and bytes as a round that
    // was never disturbed.
    server.ReleaseRead();
    ASSERT_TRUE(WaitFor([&] { return !c.results.isEmpty(); }));
    EXPECT_EQ(c.results, QList<int>{CDDBSuccess});
    EXPECT_TRUE(c.errors.isEmpty());
    EXPECT_EQ(c.s.TrackNames, (QStringList{QStringLiteral("Opening"), QStringLiteral("Closing")}));
    EXPECT_EQ(c.states, (QList<int>{1, 2, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
    EXPECT_EQ(server.Received(), kHello + kDiscId + kQuery + "cddb read misc 0d01a402\r\n" + kQuit);
}

TEST(CDDBSiteRoundTest, SiteListThenClose)
{
    // The default site list has two hosts. A site round sends only handshake, SITES and quit.
    TCddbServer server(Script{}, Loopback(12));
    ASSERT_TRUE(server.Ok());
    Client c(Loopback(12), 1);
    ASSERT_TRUE(c.Run());
    ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
    EXPECT_EQ(server.Received(), kHello + "SITES\r\n" + kQuit);
    EXPECT_EQ(c.results, QList<int>{CDDBSuccess});
    EXPECT_EQ(c.s.ServerList,
              (QStringList{QStringLiteral("cddb1.example"), QStringLiteral("cddb2.example")}));
    EXPECT_EQ(c.states, (QList<int>{1, 2, 3, 4}));
}

// A server that fails somewhere: what it says, and how the round ends.
struct Failure {
    // Also the test-name suffix, so each one must be unique and made of letters and digits only.
    const char* name;
    uint8_t mode;
    // Edits a default Script to produce the failing reply.
    std::function<void(Script&)> change;
    QByteArray sent; // every byte the client sent
    int result;
    int error; // reported through OnError, 0 for none
};

class CDDBFailureTest : public ::testing::TestWithParam<int> {};

// Built afresh on each call. The test body and the name generator both index it, so entry i is the
// same case in both.
static std::vector<Failure> Failures()
{
    return {
        {"Greeting432", 0,
         [](Script& s) { s.greeting = "432 No connections allowed: permission denied\r\n"; }, kQuit,
         CDDBProtocolError, 0},
        {"Hello431", 0, [](Script& s) { s.hello = "431 Handshake not successful, closing connection\r\n"; },
         kHelloLine + kQuit, CDDBProtocolError, 0},
        {"Sites401", 1, [](Script& s) { s.sites = "401 No site information available.\r\n"; },
         kHello + "SITES\r\n" + kQuit, CDDBProtocolError, 0},
        {"EmptySites", 1, [](Script& s) { s.sites = "210 OK, site information follows\r\n.\r\n"; },
         kHello + "SITES\r\n" + kQuit, CDDBNotFound, 0},
        {"Discid500", 0, [](Script& s) { s.discid = "500 Command syntax error.\r\n"; },
         kHello + kDiscId + kQuit, CDDBProtocolError, 0},
        {"Query202", 0, [](Script& s) { s.query = "202 No match found.\r\n"; },
         kHello + kDiscId + kQuery + kQuit, CDDBNotFound, 0},
        {"QueryListEmpty", 0, [](Script& s) { s.query = "211 Found inexact matches, list follows\r\n.\r\n"; },
         kHello + kDiscId + kQuery + kQuit, CDDBNotFound, 0},
        {"Read401", 0, [](Script& s) { s.read = "401 Specified CDDB entry not found.\r\n"; },
         kHello + kDiscId + kQuery + "cddb read rock 0d01a402\r\n" + kQuit, CDDBNotFound, 0},
        {"CloseInsideRecord", 0,
         [](Script& s) {
             // The server stops sending at <close> in the middle of a field and closes. The round
             // ends with no result and the client sends no quit.
             s.read = "210 rock 0d01a402 CD database entry follows\r\nDTITLE=First Artist / Fi<close>";
         },
         kHello + kDiscId + kQuery + "cddb read rock 0d01a402\r\n", CDDBNoResult, 0},
        {"Silence", 0, [](Script& s) { s.silent = true; }, "", CDDBNoResult, WSAETIMEDOUT},
        {"Greeting200", 0, [](Script& s) { s.greeting = "200 test CDDBP server ready, posting allowed\r\n"; },
         kHello + kDiscId + kQuery + "cddb read rock 0d01a402\r\n" + kQuit, CDDBSuccess, 0},
        {"ExactMatch200", 0, [](Script& s) { s.query = "200 jazz 0d01a402 Solo Artist / Solo Album\r\n"; },
         kHello + kDiscId + kQuery + "cddb read jazz 0d01a402\r\n" + kQuit, CDDBSuccess, 0},
    };
}

TEST_P(CDDBFailureTest, EndsWithItsResult)
{
    // A copy, because the vector returned by Failures() dies at the end of this statement.
    const Failure f = Failures()[GetParam()];
    Script script;
    f.change(script);
    // Addresses 20 onwards, one per case, keep each server on an address of its own, apart from
    // the fixed tests' 11 to 16 and the encoding cases' 60 onwards. Loopback's pointer is copied
    // into a std::string.
    const std::string address = Loopback(20 + GetParam());
    TCddbServer server(script, address.c_str());
    ASSERT_TRUE(server.Ok());
    Client c(address.c_str(), f.mode);
    if (script.silent) {
        // Only the silent server waits for the watchdog; every other round keeps its minute, so
        // that a slow machine never takes a late reply for silence.
        c.s.Wait()->SetInterval(10);
        c.s.SetTimeout(20);
    }
    // The case name goes along with each failure message, since all cases share one body.
    ASSERT_TRUE(c.Run()) << f.name;
    ASSERT_TRUE(WaitFor([&] { return server.Done(); })) << f.name;
    EXPECT_EQ(c.results, QList<int>{f.result}) << f.name;
    EXPECT_EQ(server.Received(), f.sent) << f.name;
    // Either exactly one error, the expected one, or none at all.
    EXPECT_EQ(c.errors, f.error ? QList<int>{f.error} : QList<int>{}) << f.name;
    EXPECT_EQ(c.s.State(), wsClosed) << f.name;
}

// The generator turns each entry's name into the case name that gtest shows.
INSTANTIATE_TEST_SUITE_P(Servers, CDDBFailureTest, ::testing::Range(0, int(Failures().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(Failures()[i.param].name);
                         });

TEST(CDDBSiteRoundTest, ServerClosingWhileTheChooserIsOpen)
{
    Script script;
    // The whole match list goes out, then the connection ends, so the chooser is still open when
    // the server has gone.
    script.query += "<close>";
    TCddbServer server(script, Loopback(13));
    ASSERT_TRUE(server.Ok());
    Client c(Loopback(13), 0);
    // The chooser runs its own loop, as a modal window does, until the server has gone.
    c.s.OnSelectMatch = [&](QObject*, int& index) {
        ++c.chooserCalls;
        WaitFor([&] { return !c.results.isEmpty(); });
        index = 1;
    };
    ASSERT_TRUE(c.Run());
    ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
    // Drains whatever is queued after the close. A late reaction to the chooser's answer, such as
    // a read, would show up in Received below.
    ASSERT_TRUE(RunPendingEvents());
    EXPECT_EQ(c.chooserCalls, 1);
    EXPECT_EQ(c.results, QList<int>{CDDBNoResult});
    // No read and no quit: the chosen index arrives after the connection is gone.
    EXPECT_EQ(server.Received(), kHello + kDiscId + kQuery);
}

TEST(CDDBRecordTest, ContinuationLinesAndTitlesWithoutSlash)
{
    TCDDBReplyParser p;
    // Set directly to put the parser where a read reply is expected. The 210 line only opens the
    // record and asks for nothing yet.
    p.CDDBState = 8;
    EXPECT_EQ(p.Take("210 rock 1 entry follows\r\n").Action, cddbNone);
    // DTITLE and TTITLE0 each come twice and are joined exactly as written, spaces included. EXTD,
    // comment lines, an index past the two tracks, a non-numeric index and a line without '=' all
    // leave the fields alone.
    for (const char* line :
         {"DTITLE=A Very Long Artist Name That Goes On / And An Album", "DTITLE= Title Too",
          "TTITLE0=First part ", "TTITLE1=Second", "TTITLE0=and the rest", "EXTD=ignored", "#", "# comment",
          "TTITLE99=out of range", "TTITLEx=bad", "TTITLE1", "DISCID=abc=def"})
        p.Take(line);
    EXPECT_EQ(p.Artist, QStringLiteral("A Very Long Artist Name That Goes On"));
    EXPECT_EQ(p.Title, QStringLiteral("And An Album Title Too"));
    EXPECT_EQ(p.TrackNames,
              (QStringList{QStringLiteral("First part and the rest"), QStringLiteral("Second")}));
    // The value starts after the first '=', so later ones stay in it.
    EXPECT_EQ(p.DiscId, QStringLiteral("abc=def"));
    const TCDDBStep end = p.Take(".");
    EXPECT_EQ(end.Action, cddbFinish);
    EXPECT_EQ(end.Result, CDDBSuccess);

    // A title with no " / " gives its whole text as both artist and title.
    TCDDBReplyParser q;
    q.CDDBState = 9;
    q.Take("DTITLE=Various");
    EXPECT_EQ(q.Artist, QStringLiteral("Various"));
    EXPECT_EQ(q.Title, QStringLiteral("Various"));
}

// A field longer than the limit is cut before the character the limit falls in, so that what
// is kept still reads as UTF-8.
TEST(CDDBRecordTest, FieldAtItsLimitKeepsWholeCharacters)
{
    const QByteArray threeBytes = "\xe6\x97\xa5"; // 日
    // Leading 0, 1 or 2 ASCII bytes move the limit to each of the three byte positions inside a
    // character.
    for (int lead : {0, 1, 2}) {
        TCDDBReplyParser p;
        p.Utf8 = true;
        p.CDDBState = 9;
        QByteArray value = QByteArray(lead, 'a');
        while (value.size() < TCDDBReplyParser::MaxEntryLength + 10)
            value += threeBytes;
        // The value is split over two TTITLE0 lines, so the limit applies to the joined field, not
        // to each line.
        p.Take("TTITLE0=" + value.left(3000));
        p.Take("TTITLE0=" + value.mid(3000));
        ASSERT_EQ(p.TrackNames.size(), 1) << lead;
        const QString name = p.TrackNames[0];
        // The characters that fit whole within the limit after the lead. The bytes of a character
        // cut by the limit are dropped.
        const int whole = (TCDDBReplyParser::MaxEntryLength - lead) / 3;
        EXPECT_EQ(name, QString(lead, u'a') + QString(whole, QChar(0x65E5))) << lead;
    }
}

TEST(CDDBRecordTest, MatchLinesAndHelpers)
{
    TCDDBReplyParser p;
    // The trailing space is gone from the expected title, and the text before " / " becomes the
    // artist.
    p.TakeMatch(QStringLiteral("rock 0d01a402 Some Artist / Some Album "));
    EXPECT_EQ(p.Category, QStringLiteral("rock"));
    EXPECT_EQ(p.DiscId, QStringLiteral("0d01a402"));
    EXPECT_EQ(p.Artist, QStringLiteral("Some Artist"));
    EXPECT_EQ(p.Title, QStringLiteral("Some Album"));
    // A line with one word gives an empty category.
    p.TakeMatch(QStringLiteral("bare"));
    EXPECT_EQ(p.Category, QString());
    // Text after the first start up to the next end. An empty start means from the beginning and
    // an empty end means to the end. A start or end that is missing gives an empty result.
    const struct {
        const char *text, *start, *end, *result;
    } cases[] = {{"a=b=c", "=", "", "b=c"}, {"a b c", "", " ", "a"}, {"a b", "x", "", ""},
                 {"a b", "a", "x", ""},     {"", "", "", ""},        {"x / y", "/ ", "", "y"}};
    for (const auto& c : cases)
        EXPECT_EQ(TCDDBReplyParser::ExtractBetween(QString::fromLatin1(c.text), QString::fromLatin1(c.start),
                                                   QString::fromLatin1(c.end)),
                  QString::fromLatin1(c.result))
            << c.text;
    QStringList words;
    // Splitting is on single spaces, so two spaces in a row yield an empty word.
    TCDDBReplyParser::SplitWords(QStringLiteral("a  b c"), words);
    EXPECT_EQ(words, (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(CDDBRecordTest, ChosenIndexOutOfRangeReadsTheFirst)
{
    TCddbServer server(Script{}, Loopback(14));
    ASSERT_TRUE(server.Ok());
    // choose 5 is past the two matches, so the first match, "rock", is read.
    Client c(Loopback(14), 0, 5);
    ASSERT_TRUE(c.Run());
    EXPECT_EQ(c.results, QList<int>{CDDBSuccess});
    ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
    // Only the end is checked. The bytes before it are the same as in the other query rounds.
    EXPECT_TRUE(server.Received().endsWith("cddb read rock 0d01a402\r\n" + kQuit));
}

TEST(CDDBRecordTest, DiscIdOfTheTestServer)
{
    // Worked through: 150/75 = 2 and 13650/75 = 182 give digit sums 2 and 11, total 13 (0x0d). 422
    // − 2 = 420 (0x1a4), and there are 2 tracks. That makes 0d 01a4 02.
    EXPECT_EQ(cddbserver::DiscIdOf("discid 2 150 13650 422\r\n"), QByteArray("0d01a402"));
}

// Protocol level 6 brings UTF-8; a server that refuses it keeps its own level and ISO 8859-1.
// A field goes on over several lines, and a line may end inside a character.
struct Encoding {
    const char* name;
    QByteArray proto; // the server's answer to "proto 6"
    // The lines between the 210 header and the terminating ".".
    QByteArray record;
    bool utf8;
    QString artist, title;
    QStringList names;
};

class CDDBEncodingTest : public ::testing::TestWithParam<int> {};

// Answers 201 and 502 both leave the client at UTF-8, while 501 and 500 leave it at ISO 8859-1.
static std::vector<Encoding> Encodings()
{
    const QByteArray utf8 = "DTITLE=Stra\xc3\x9f"
                            "e / \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\r\n"
                            "TTITLE0=\xe6\x97\xa5\xe6\x9c\xac\r\nTTITLE1=Caf\xc3\xa9\r\n";
    const QByteArray latin1 = "DTITLE=Stra\xdf"
                              "e / Caf\xe9\r\nTTITLE0=\xc6sop\r\nTTITLE1=Caf\xe9\r\n";
    // "Größe / 日本" and the names "Café", "日本": each split inside a two-byte and a
    // three-byte character, at each byte of the latter.
    const QByteArray split = "DTITLE=Gr\xc3\r\nDTITLE=\xb6\xc3\x9f"
                             "e / \xe6\r\nDTITLE=\x97\xa5\xe6\x9c\r\nDTITLE=\xac\r\n"
                             "TTITLE0=Caf\xc3\r\nTTITLE1=\xe6\x97\r\nTTITLE0=\xa9\r\n"
                             "TTITLE1=\xa5\xe6\r\nTTITLE1=\x9c\xac\r\n";
    const QString level6Artist = QStringLiteral("Straße"), level6Title = QStringLiteral("Привет");
    const QStringList level6Names{QStringLiteral("日本"), QStringLiteral("Café")};
    const QStringList latin1Names{QStringLiteral("Æsop"), QStringLiteral("Café")};
    const QByteArray level6Proto = "201 OK, CDDB protocol level now: 6\r\n";
    return {
        {"Level6", level6Proto, utf8, true, level6Artist, level6Title, level6Names},
        {"AlreadyAt6", "502 Protocol level already 6\r\n", utf8, true, level6Artist, level6Title,
         level6Names},
        {"Refused", "501 Illegal protocol level.\r\n", latin1, false, QStringLiteral("Straße"),
         QStringLiteral("Café"), latin1Names},
        {"UnknownCommand", "500 Unrecognized command.\r\n", latin1, false, QStringLiteral("Straße"),
         QStringLiteral("Café"), latin1Names},
        // A record stored before the server spoke UTF-8 still reads.
        {"Level6Latin1Record", level6Proto, latin1, true, QStringLiteral("Straße"), QStringLiteral("Café"),
         latin1Names},
        {"SplitInsideCharacters",
         level6Proto,
         split,
         true,
         QStringLiteral("Größe"),
         QStringLiteral("日本"),
         {QStringLiteral("Café"), QStringLiteral("日本")}},
    };
}

TEST_P(CDDBEncodingTest, RecordReadsWhole)
{
    const Encoding e = Encodings()[GetParam()];
    Script script;
    script.proto = e.proto;
    script.read = "210 misc 0d01a402 CD database entry follows\r\n" + e.record + ".\r\n";
    // Addresses 60 onwards, one per case, apart from the failure cases.
    const std::string address = Loopback(60 + GetParam());
    TCddbServer server(script, address.c_str());
    ASSERT_TRUE(server.Ok());
    Client c(address.c_str(), 0);
    ASSERT_TRUE(c.Run()) << e.name;
    EXPECT_EQ(c.results, QList<int>{CDDBSuccess}) << e.name;
    // Whether UTF-8 was chosen follows only the answer to "proto 6". The record's own bytes do not
    // change it.
    EXPECT_EQ(c.s.Utf8, e.utf8) << e.name;
    ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
    EXPECT_EQ(server.Received(), kHello + kDiscId + kQuery + "cddb read rock 0d01a402\r\n" + kQuit) << e.name;
    EXPECT_EQ(c.s.Artist, e.artist) << e.name;
    EXPECT_EQ(c.s.Title, e.title) << e.name;
    // Names have to come out whole even when a line ended inside a character, so bytes are joined
    // before they are decoded.
    EXPECT_EQ(c.s.TrackNames, e.names) << e.name;
}

INSTANTIATE_TEST_SUITE_P(Servers, CDDBEncodingTest, ::testing::Range(0, int(Encodings().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(Encodings()[i.param].name);
                         });

// A server that trickles bytes without ever ending a line: the watchdog ends the round with one
// error, the time-out, and what it left is not taken for a reply.
TEST(CDDBWatchdogTest, TricklingServerEndsWithOneTimeOut)
{
    Script script;
    // A greeting byte goes out every 2 ms without its line end, so the client never receives a
    // complete line.
    script.trickleMs = 2;
    TCddbServer server(script, Loopback(15));
    ASSERT_TRUE(server.Ok());
    Client c(Loopback(15), 0);
    // A short watchdog, so the time-out comes well before the server's own limits.
    c.s.Wait()->SetInterval(10);
    c.s.SetTimeout(20);
    ASSERT_TRUE(c.Run());
    // The trickling server stops only when a send fails or the client closes, so Done here shows
    // the client gave up the connection.
    ASSERT_TRUE(WaitFor([&] { return server.Done(); }));
    EXPECT_EQ(c.results, QList<int>{CDDBNoResult});
    EXPECT_EQ(c.errors, QList<int>{WSAETIMEDOUT});
    // In trickle mode the server stores nothing it reads, so this stays empty.
    EXPECT_EQ(server.Received(), QByteArray());
}
