// Connections kept for more than one request, over real sockets: many
// requests on one, the idle limit, 100-continue, and the refusals that end a
// connection. Pipelining and HTTP/1.0 keep-alive are in the replay corpus.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_site.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

class PersistentConnectionsTest : public ::testing::Test, public RunningSite {
  protected:
    PersistentConnectionsTest()
        : RunningSite(server::Timeouts{
              .head = 2s, .body = 2s, .sendIdle = 5s, .keepAlive = 1s, .linger = 1s}) {
        folder.WriteSettings({{"HomePage", "RootDirectory", "www"}, {"CGI", "Enabled", "1"}});
        folder.WriteDirs({{"/", "www"}, {"/cgi-bin/", "cgi-bin", false, false, true}});
        folder.Write("www/a.txt", "alpha");
        folder.Write("www/b.txt", "bravo");
        folder.WriteScript("cgi-bin/echo.exe",
                           "printf 'Content-Type: text/plain\\r\\n\\r\\n'\ncat\n");
    }

    static std::string Get(std::string_view path, std::string_view extra = "") {
        return "GET " + std::string(path) + " HTTP/1.1\r\nHost: test\r\n" + std::string(extra) +
               "\r\n";
    }
};

TEST_F(PersistentConnectionsTest, OneConnectionServesManyRequestsEachRecorded) {
    RawClient client(Port());
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(client.Send(Get(i % 2 ? "/a.txt" : "/b.txt")));
        const std::string reply = client.ReadReply();
        ASSERT_EQ(BodyOf(reply), i % 2 ? "alpha" : "bravo") << i;
        EXPECT_EQ(reply.find("Connection:"), std::string::npos) << "kept, so it says nothing";
    }
    ASSERT_TRUE(client.Send(Get("/a.txt", "Connection: close\r\n")));
    const std::string last = client.ReadReply();
    EXPECT_NE(last.find("Connection: close\r\n"), std::string::npos);
    EXPECT_TRUE(client.ClosedWithoutReply());
    EXPECT_TRUE(observer.WaitForLoad(0));
    engine.StopListener();
    const std::string records = folder.Read("quorvane.log");
    EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 101);
}

TEST_F(PersistentConnectionsTest, AnIdleConnectionIsClosedAndAClientMayCloseBetweenRequests) {
    RawClient idle(Port());
    ASSERT_TRUE(idle.Send(Get("/a.txt")));
    EXPECT_EQ(BodyOf(idle.ReadReply()), "alpha");
    EXPECT_TRUE(idle.ClosedWithoutReply());  // after the one second kept here
    {
        RawClient leaving(Port());
        ASSERT_TRUE(leaving.Send(Get("/a.txt")));
        EXPECT_EQ(BodyOf(leaving.ReadReply()), "alpha");
    }
    EXPECT_TRUE(observer.WaitForLoad(0));
    EXPECT_EQ(BodyOf(Fetch("/b.txt")), "bravo");
}

TEST_F(PersistentConnectionsTest, BodiesAreAskedForOrSkippedAndTheConnectionGoesOn) {
    RawClient client(Port());
    ASSERT_TRUE(
        client.Send("POST /cgi-bin/echo.exe HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
                    "Content-Length: 5\r\n\r\n"));
    EXPECT_EQ(client.ReadReply(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.Send("hello"));
    EXPECT_EQ(BodyOf(client.ReadReply()), "hello\r\n");
    // A form posted to a page: its body is skipped, the next request read.
    ASSERT_TRUE(client.Send("POST /a.txt HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\n\r\nxyz" +
                            Get("/b.txt")));
    EXPECT_EQ(BodyOf(client.ReadReply()), "alpha");
    EXPECT_EQ(BodyOf(client.ReadReply()), "bravo");
}

TEST_F(PersistentConnectionsTest, BrokenRequestsAreAnsweredThenClosed) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"GET /a.txt\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /a.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nHost: t\r\nX: " + std::string(20000, 'x') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const auto& [request, status] : cases) {
        RawClient client(Port());
        ASSERT_TRUE(client.Send(request));
        const std::string reply = client.ReadReply();
        EXPECT_EQ(StatusOf(reply), status);
        EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << status;
        EXPECT_TRUE(client.ClosedWithoutReply()) << status;
    }
    // A head that fits is honoured whole: its credentials past 2 KiB count.
    folder.WriteUsers({{"guest", "quorvane"}});
    folder.WriteDirs({{"/", "www", true}});
    const std::string late = Get("/a.txt", "X-Pad: " + std::string(6000, 'p') +
                                               "\r\nAuthorization: Basic Z3Vlc3Q6cXVvcnZhbmU=\r\n");
    RawClient client(Port());
    ASSERT_TRUE(client.Send(late));
    EXPECT_EQ(BodyOf(client.ReadReply()), "alpha");
}

}  // namespace
}  // namespace quorvane::testing
