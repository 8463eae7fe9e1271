// Requests written to break in: each category is a table of attempts that
// must all end in a harmless answer.
#include <gtest/gtest.h>

#include <thread>

#include "config/list_files.h"
#include "server/access_log.h"
#include "server/engine.h"
#include "server/request_handler.h"
#include "support/http_client.h"
#include "support/recording_observer.h"
#include "support/temp_folder.h"

namespace quorvane::server {
namespace {

using namespace std::chrono_literals;
using testing::Exchange;
using testing::RawClient;

constexpr std::string_view kSecret = "SECRET-SETTINGS-MARKER";
constexpr std::string_view kGuest =
    "Authorization: Basic Z3Vlc3Q6cXVvcnZhbmU=\r\n";  // guest:quorvane

class HostileInputTest : public ::testing::Test {
  protected:
    HostileInputTest() {
        config::CreateDefaultDocumentList(program_);
        config::CreateMimeList(program_);
        // The site's root is the program folder itself, the worst case.
        folder_.Write("quorvane.ini",
                      "; " + std::string(kSecret) +
                          "\r\n[HomePage]\r\nRootDirectory=" + folder_.Path().string() +
                          "\r\n"
                          "[Documents]\r\nDirectoryBrowsing=1\r\n"
                          "[CGI]\r\nEnabled=1\r\n");
        folder_.Write("dirs.lst",
                      "\"/\",\".\",\"No\",\"No\",\"No\"\r\n"
                      "\"/private/\",\"private\",\"Yes\",\"Yes\",\"Yes\"\r\n");
        folder_.Write("users.lst", "\"guest\",\"quorvane\"\r\n");
        folder_.Write("private/page.htm", "private page");
        folder_.Write("private/run.exe",
                      "#!/bin/sh\nprintf 'Content-Type: text/plain\\r\\n\\r\\nran'\n");
        std::filesystem::permissions(folder_.Path() / "private/run.exe",
                                     std::filesystem::perms::owner_all);
        folder_.Write("list/a&b<c>\"d'.txt", "x");
        // A sibling of the root whose name begins like it.
        std::filesystem::create_directories(Sibling());
        folder_.Write("../" + Sibling().filename().string() + "/secret.txt", std::string(kSecret));
        log_.OpenEmpty();
        EXPECT_TRUE(engine_.StartListener({"127.0.0.1", 0}));
    }

    ~HostileInputTest() override { std::filesystem::remove_all(Sibling()); }
    std::filesystem::path Sibling() const { return folder_.Path().string() + "-outside"; }

    std::string Send(std::string_view request) { return Exchange(engine_.Port(), request); }
    static std::string Status(const std::string& reply) {
        return reply.substr(0, reply.find("\r\n"));
    }

    testing::TempFolder folder_;
    config::ProgramFolder program_ = folder_.Program();
    RequestHandler handler_{program_, {"desk", "10.0.0.2"}};
    AccessLog log_{folder_.Path() / "quorvane.log"};
    testing::RecordingObserver observer_;
    Engine engine_{handler_, log_, observer_, Timeouts{.head = 3s, .linger = 1s}};
};

TEST_F(HostileInputTest, TraversalNeverReachesAFileOutsideTheSiteOrTheSettings) {
    const char* attempts[] = {
        "GET /../quorvane.ini HTTP/1.0\r\n\r\n",
        "GET /%2e%2e/quorvane.ini HTTP/1.0\r\n\r\n",
        "GET /%2E%2e%2Fetc/passwd HTTP/1.0\r\n\r\n",
        "GET /.%2e/.%2e/etc/passwd HTTP/1.0\r\n\r\n",
        "GET /..%5c..%5cetc%5cpasswd HTTP/1.0\r\n\r\n",
        "GET /list/..\\..\\quorvane.ini HTTP/1.0\r\n\r\n",
        "GET //etc/passwd HTTP/1.0\r\n\r\n",
        "GET /etc/passwd HTTP/1.0\r\n\r\n",
        "GET http://host/../quorvane.ini HTTP/1.1\r\n\r\n",
        "GET /quorvane.ini HTTP/1.0\r\n\r\n",
        "GET /users.lst HTTP/1.0\r\n\r\n",
        "GET /Quorvane.ini HTTP/1.0\r\n\r\n",
        "GET /list/../quorvane.ini HTTP/1.0\r\n\r\n",
        "GET /quorvane.ini%00.htm HTTP/1.0\r\n\r\n",
        "GET /%252e%252e/quorvane.ini HTTP/1.0\r\n\r\n",
        "GET /.quorvane.ini.abc HTTP/1.0\r\n\r\n",
        "GET /./quorvane.ini HTTP/1.0\r\n\r\n",
        "POST /../quorvane.ini HTTP/1.0\r\nContent-Length: 0\r\n\r\n",
        "HEAD /%2e%2e/ HTTP/1.0\r\n\r\n",
        "GET -outside/secret.txt HTTP/1.0\r\n\r\n",  // found by fuzzing: "." + "-outside/"
        "GET http://host-outside/secret.txt HTTP/1.1\r\n\r\n",
    };
    for (const char* attempt : attempts) {
        const std::string reply = Send(attempt);
        EXPECT_TRUE(Status(reply) == "HTTP/1.1 400 Bad Request" ||
                    Status(reply) == "HTTP/1.1 404 Not Found")
            << attempt << " -> " << Status(reply);
        EXPECT_EQ(reply.find(kSecret), std::string::npos) << attempt;
        EXPECT_EQ(reply.find("root:"), std::string::npos) << attempt;
    }
}

TEST_F(HostileInputTest, SecureFoldersCannotBeEnteredSideways) {
    const std::string ok = "HTTP/1.1 200 OK";
    const std::string challenged = "HTTP/1.0 401 Unauthorized";
    const std::pair<std::string, std::string> attempts[] = {
        {"GET /private/page.htm HTTP/1.0\r\n\r\n", challenged},
        {"HEAD /private/page.htm HTTP/1.0\r\n\r\n", challenged},
        {"POST /private/page.htm HTTP/1.0\r\nContent-Length: 0\r\n\r\n", challenged},
        {"GET /%70rivate/page.htm HTTP/1.0\r\n\r\n", challenged},
        {"GET /private//page.htm HTTP/1.0\r\n\r\n", challenged},
        {"GET /private/./page.htm HTTP/1.0\r\n\r\n", challenged},
        {"GET /private HTTP/1.0\r\n\r\n", challenged},
        {"GET /private/run.exe HTTP/1.0\r\n\r\n", challenged},
        {"GET /private/page.htm HTTP/1.0\r\nAuthorization: Basic Z3Vlc3Q6d3Jvbmc=\r\n\r\n",
         challenged},
        {"GET /private/page.htm HTTP/1.0\r\nAuthorization: Digest Z3Vlc3Q6cXVvcnZhbmU=\r\n\r\n",
         challenged},
        {"GET /private/page.htm HTTP/1.0\r\nAuthorization: Basic !!!!\r\n\r\n", challenged},
        {"GET /private/page.htm HTTP/1.0\r\nX: Authorization: Basic Z3Vlc3Q6cXVvcnZhbmU=\r\n\r\n",
         challenged},
        {"GET /private/page.htm HTTP/1.0\r\nauthorization: basic Z3Vlc3Q6cXVvcnZhbmU=\r\n\r\n", ok},
        {"POST /private/page.htm HTTP/1.0\r\n" + std::string(kGuest) + "Content-Length: 0\r\n\r\n",
         ok},
        {"GET /private/run.exe HTTP/1.0\r\n" + std::string(kGuest) + "\r\n", ok},
    };
    for (const auto& [attempt, expected] : attempts) {
        const std::string reply = Send(attempt);
        EXPECT_EQ(Status(reply), expected) << attempt;
        if (expected != ok) {
            EXPECT_EQ(reply.find("private page"), std::string::npos) << attempt;
        }
    }
    // A user removed while "logged in" is refused on the very next request.
    const std::string request = "GET /private/page.htm HTTP/1.0\r\n" + std::string(kGuest) + "\r\n";
    EXPECT_EQ(Status(Send(request)), ok);
    folder_.Write("users.lst", "\"someone\",\"else\"\r\n");
    EXPECT_EQ(Status(Send(request)), challenged);
}

TEST_F(HostileInputTest, OneRequestIsAlwaysOneLogRecord) {
    // Control characters inside the path make the request malformed (400,
    // no record); elsewhere in the line they are recorded escaped.
    const char* attempts[] = {
        "GET /list/ HTTP/1.0\x1b[31mred\r\n\r\n",
        "GET /x\rFAKE,[01/Jan/2026:00:00:00],GET /forged HTTP/1.0\r\n\r\n",
        "GET /x\nFAKE,[01/Jan/2026:00:00:00],GET /forged HTTP/1.0\r\n\r\n",
        // Two literals, so that the hex escape ends before "1.0".
        ("GET /list/ HTTP/\x01\x02\x7f"
         "1.0\r\n\r\n"),
        "GET /list/ HTTP/1.0\there\r\n\r\n",
    };
    EXPECT_EQ(Status(Send("GET /a\x1b[31m.htm HTTP/1.0\r\n\r\n")), "HTTP/1.1 400 Bad Request");
    for (const char* attempt : attempts) {
        Send(attempt);
    }
    engine_.StopListener();  // flushes the log
    const std::string log = folder_.Read("quorvane.log");
    size_t records = 0;
    for (size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2)) {
        ++records;
    }
    EXPECT_EQ(records, std::size(attempts)) << log;
    EXPECT_EQ(log.find("\x1b"), std::string::npos);
    EXPECT_NE(log.find("\\x1B[31mred"), std::string::npos);
    EXPECT_EQ(log.find("\nFAKE"), std::string::npos);
}

TEST_F(HostileInputTest, NamesAreNeverReflectedAsMarkup) {
    const std::string listing = Send("GET /list/ HTTP/1.0\r\n\r\n");
    EXPECT_NE(listing.find("a&amp;b&lt;c&gt;&quot;d&#39;.txt"), std::string::npos);
    EXPECT_NE(listing.find("href=\"/list/a%26b%3Cc%3E%22d%27.txt\""), std::string::npos);
    EXPECT_EQ(listing.find("<c>"), std::string::npos);
    for (const char* attempt :
         {"GET /<script>alert(1)</script>.htm HTTP/1.0\r\n\r\n",
          "GET /%3Cscript%3E.htm HTTP/1.0\r\n\r\n", "GET /\"onload=x.htm HTTP/1.0\r\n\r\n"}) {
        const std::string reply = Send(attempt);
        EXPECT_EQ(reply.find("<script>"), std::string::npos) << attempt;
        EXPECT_EQ(reply.find("onload"), std::string::npos) << attempt;
    }
    // A directory name reflected in a challenge stays one quoted realm.
    const std::string realm = Send("GET /private HTTP/1.0\r\n\r\n");
    EXPECT_NE(realm.find("WWW-Authenticate: Basic realm=\"/private/\"\r\n"), std::string::npos);
}

TEST_F(HostileInputTest, OversizedHeadsAndBodiesAreCutOrRefused) {
    const std::string hugeHead = "GET /list/ HTTP/1.0\r\n" + std::string(200000, 'h') + "\r\n\r\n";
    EXPECT_EQ(Status(Send(hugeHead)), "HTTP/1.1 200 OK");
    const std::string hugeLine = "GET /" + std::string(100000, 'a') + ".htm HTTP/1.0\r\n\r\n";
    EXPECT_FALSE(Status(Send(hugeLine)).empty());
    EXPECT_EQ(Status(Send("POST / HTTP/1.1\r\nContent-Length: 8388609\r\n\r\n")),
              "HTTP/1.1 413 Content Too Large");
    EXPECT_EQ(Status(Send("POST / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n")),
              "HTTP/1.1 413 Content Too Large");
    // More body than announced is discarded, not taken as a second request.
    const std::string extra =
        Send("POST /list/ HTTP/1.1\r\nContent-Length: 2\r\n\r\nabGET /users.lst HTTP/1.0\r\n\r\n");
    EXPECT_EQ(Status(extra), "HTTP/1.1 200 OK");
    EXPECT_EQ(extra.find("quorvane"), std::string::npos);
}

TEST_F(HostileInputTest, SlowClientsDoNotStarveANormalOne) {
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 500; ++i) {
        slow.push_back(std::make_unique<RawClient>(engine_.Port()));
        ASSERT_TRUE(slow.back()->Send("G"));
    }
    for (int second = 0; second < 2; ++second) {
        for (auto& client : slow) {
            client->Send("E");
        }
        const auto started = std::chrono::steady_clock::now();
        const std::string reply = Send("GET /list/ HTTP/1.0\r\n\r\n");
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(Status(reply), "HTTP/1.1 200 OK");
        EXPECT_LT(took, 1s);
        std::this_thread::sleep_for(1s);
    }
}

}  // namespace
}  // namespace quorvane::server
