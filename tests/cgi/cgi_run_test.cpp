// Real CGI children behind a running engine: shell programs and Perl scripts
// using CGI.pm, answered over real sockets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "config/list_files.h"
#include "server/access_log.h"
#include "server/engine.h"
#include "server/request_handler.h"
#include "support/http_client.h"
#include "support/recording_observer.h"
#include "support/temp_folder.h"
#include "support/test_site.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using testing::Exchange;

constexpr std::string_view kSettings =
    "[HomePage]\r\nRootDirectory=www\r\n[CGI]\r\nEnabled=1\r\nEnablePerl=1\r\n"
    "PerlLocation=/usr/bin/perl\r\nTimeout=2\r\n";

class CgiRunTest : public ::testing::Test {
  protected:
    CgiRunTest() {
        config::CreateDefaultDocumentList(program_);
        config::CreateMimeList(program_);
        folder_.Write("quorvane.ini", kSettings);
        folder_.Write("dirs.lst",
                      "\"/\",\"www\",\"No\",\"No\",\"No\"\r\n"
                      "\"/cgi-bin/\",\"cgi-bin\",\"No\",\"Yes\",\"Yes\"\r\n"
                      "\"/secure-bin/\",\"cgi-bin/secure\",\"Yes\",\"Yes\",\"Yes\"\r\n");
        folder_.Write("users.lst", "\"guest\",\"quorvane\"\r\n");
        folder_.Write("www/page.txt", "page");
        std::filesystem::create_directories(folder_.Path() / "cgi-bin");
        std::filesystem::copy_file(std::string(QUORVANE_DIST_PATH) + "/cgi-bin/form.pl",
                                   folder_.Path() / "cgi-bin/form.pl");
        Script("env.exe",
               "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
               "printf 'query=%s method=%s length=%s type=%s host=%s port=%s cwd=%s\\n' "
               "\"$QUERY_STRING\" \"$REQUEST_METHOD\" \"$CONTENT_LENGTH\" \"$CONTENT_TYPE\" "
               "\"$HTTP_HOST\" \"$SERVER_PORT\" \"$(basename \"$PWD\")\"\n"
               "cat\n");
        Script("raw.exe", "printf 'HTTP/1.0 299 Custom\\r\\nX-Raw: 1\\r\\n\\r\\nbyte\\001s'\n");
        Script("headers.exe", "printf 'X-Only: headers\\r\\n\\r\\n'\n");
        Script("big.exe",
               "printf 'Content-Type: text/plain\\r\\n\\r\\n'\nhead -c 102400 /dev/zero | tr "
               "'\\000' x\n");
        Script("gone.exe",
               "printf 'Status: 404 Not Found\\r\\nContent-Type: text/plain\\r\\n\\r\\ngone'\n");
        Script("moved.exe", "printf 'Location: /page.txt\\r\\n\\r\\n'\n");
        Script("sleep.exe",
               "sleep \"${SLEEP:-30}\"\nprintf 'Content-Type: text/plain\\r\\n\\r\\nawake'\n");
        Script("noread.exe", "printf 'Content-Type: text/plain\\r\\n\\r\\ndone without reading'\n");
        Script("empty.exe", "exit 0\n");
        // Counts the sockets among its own descriptors: none may be inherited.
        Script("sockets.exe",
               "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
               "for f in /proc/$$/fd/*; do readlink \"$f\"; done | grep -c '^socket:'\n");
        Script("killed.exe", "printf 'Content-Type: text/plain\\r\\n\\r\\npartial'\nkill -9 $$\n");
        std::filesystem::create_directories(folder_.Path() / "cgi-bin/secure");
        std::filesystem::copy_file(folder_.Path() / "cgi-bin/env.exe",
                                   folder_.Path() / "cgi-bin/secure/env.exe");
        EXPECT_TRUE(engine_.StartListener({"127.0.0.1", 0}));
    }

    void Script(std::string_view name, std::string_view body) {
        const auto path =
            folder_.Write("cgi-bin/" + std::string(name), "#!/bin/sh\n" + std::string(body));
        ::chmod(path.c_str(), 0755);
    }

    std::string Get(std::string_view path, std::string_view extraHeaders = "") {
        return Exchange(engine_.Port(), "GET " + std::string(path) + " HTTP/1.0\r\n" +
                                            std::string(extraHeaders) + "\r\n");
    }

    static std::string StatusOf(const std::string& reply) {
        return reply.substr(0, reply.find("\r\n"));
    }
    static std::string BodyOf(const std::string& reply) {
        const size_t end = reply.find("\r\n\r\n");
        return end == std::string::npos ? "" : reply.substr(end + 4);
    }

    testing::TempFolder folder_;
    config::ProgramFolder program_ = folder_.Program();
    server::RequestHandler handler_{program_, {"desk", "10.0.0.2"}};
    server::AccessLog log_{folder_.Path() / "quorvane.log"};
    testing::RecordingObserver observer_;
    server::Engine engine_{handler_, log_, observer_};
};

TEST_F(CgiRunTest, ShellProgramsGetQueriesAndPostBodies) {
    const std::string get = Get("/cgi-bin/env.exe?a=1&b=two", "Host: desk\r\n");
    EXPECT_EQ(StatusOf(get), "HTTP/1.1 200 OK");
    EXPECT_EQ(BodyOf(get), "query=a=1&b=two method=GET length=9 type= host=desk port=" +
                               std::to_string(engine_.Port()) + " cwd=cgi-bin\n");

    const std::string post =
        Exchange(engine_.Port(),
                 "POST /cgi-bin/env.exe?q=1 HTTP/1.0\r\nContent-Type: text/x-test\r\n"
                 "Content-Length: 9\r\n\r\nname=Ada!");
    EXPECT_EQ(BodyOf(post), "query= method=POST length=9 type=text/x-test host= port=" +
                                std::to_string(engine_.Port()) + " cwd=cgi-bin\nname=Ada!\r\n");
}

TEST_F(CgiRunTest, PerlFormWithCgiPmGreetsThePoster) {
    const std::string form = Get("/cgi-bin/form.pl");
    EXPECT_EQ(StatusOf(form), "HTTP/1.1 200 OK");
    EXPECT_NE(form.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(form.find("<form method=\"post\" action=\"/cgi-bin/form.pl\">"), std::string::npos);

    const std::string signed_ = Exchange(
        engine_.Port(),
        "POST /cgi-bin/form.pl HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n"
        "Content-Length: 17\r\n\r\nname=Ada+%3Cb%3E1");
    EXPECT_NE(signed_.find("<p class=\"greeting\">Hello, Ada &lt;b&gt;1! Thanks for signing.</p>"),
              std::string::npos)
        << signed_;
}

TEST_F(CgiRunTest, OutputFormsAreRelayedWhole) {
    EXPECT_EQ(Get("/cgi-bin/raw.exe"), "HTTP/1.0 299 Custom\r\nX-Raw: 1\r\n\r\nbyte\001s");
    EXPECT_EQ(testing::WithoutDate(Get("/cgi-bin/headers.exe")),
              "HTTP/1.1 200 OK\r\nServer: Quorvane2000\r\nX-Only: headers\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
    EXPECT_EQ(BodyOf(Get("/cgi-bin/big.exe")), std::string(102400, 'x'));
    EXPECT_EQ(testing::WithoutDate(Get("/cgi-bin/gone.exe")),
              "HTTP/1.1 404 Not Found\r\nServer: Quorvane2000\r\nContent-Type: text/plain\r\n"
              "Content-Length: 4\r\nConnection: close\r\n\r\ngone");
    const std::string moved = Get("/cgi-bin/moved.exe");
    EXPECT_EQ(StatusOf(moved), "HTTP/1.1 302 Found");
    EXPECT_NE(moved.find("Location: /page.txt\r\n"), std::string::npos);
}

TEST_F(CgiRunTest, FailingChildrenGetTheCgiErrorPage) {
    for (const char* path : {"/cgi-bin/empty.exe", "/cgi-bin/killed.exe", "/cgi-bin/sleep.exe"}) {
        const std::string reply = Get(path);
        EXPECT_EQ(StatusOf(reply), "HTTP/1.1 500 Internal Server Error") << path;
        EXPECT_NE(reply.find("Error Processing CGI Script"), std::string::npos) << path;
    }
    // A program that cannot be executed fails to start.
    folder_.Write("cgi-bin/plain.exe", "not a program");
    EXPECT_EQ(StatusOf(Get("/cgi-bin/plain.exe")), "HTTP/1.1 500 Internal Server Error");
}

TEST_F(CgiRunTest, ChildrenInheritNoSocketOfTheServer) {
    testing::RawClient other(engine_.Port());  // another open client connection
    ASSERT_TRUE(other.Send("GET /pa"));
    EXPECT_EQ(BodyOf(Get("/cgi-bin/sockets.exe")), "0\n");
}

TEST_F(CgiRunTest, AChildThatNeverReadsALargeBodyDoesNotStallAnything) {
    const std::string body(4 * 1024 * 1024, 'b');
    const std::string reply =
        Exchange(engine_.Port(), "POST /cgi-bin/noread.exe HTTP/1.0\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(BodyOf(reply), "done without reading");
}

TEST_F(CgiRunTest, RefusalsComeFromSettingsAndLists) {
    EXPECT_EQ(StatusOf(Get("/cgi-bin/absent.exe")), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(StatusOf(Get("/secure-bin/env.exe")), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(StatusOf(Get("/secure-bin/env.exe", "Authorization: Basic Z3Vlc3Q6cXVvcnZhbmU=\r\n")),
              "HTTP/1.1 200 OK");

    folder_.Write("nocgi.lst", "\"127.0.0.1\"\r\n");
    EXPECT_EQ(StatusOf(Get("/cgi-bin/env.exe")), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(StatusOf(Get("/page.txt")), "HTTP/1.1 200 OK");  // documents still served
    EXPECT_TRUE(observer_.WaitForLog(" ** IP Blocked (CGI) **\r\n"));
    std::filesystem::remove(folder_.Path() / "nocgi.lst");

    folder_.Write("quorvane.ini", std::string(kSettings) + "[CGI]\r\nEnabled=0\r\n");
    folder_.Write("quorvane.ini",
                  "[HomePage]\r\nRootDirectory=www\r\n[CGI]\r\nEnabled=0\r\nEnablePerl=1\r\n");
    EXPECT_NE(Get("/cgi-bin/env.exe").find("CGI scripting is not enabled"), std::string::npos);
    folder_.Write("quorvane.ini", "[CGI]\r\nEnabled=1\r\nEnablePerl=0\r\n");
    EXPECT_NE(Get("/cgi-bin/form.pl").find("Perl Scripting Not Enabled."), std::string::npos);
    folder_.Write("quorvane.ini",
                  "[CGI]\r\nEnabled=1\r\nEnablePerl=1\r\nPerlLocation=/no/perl\r\n");
    EXPECT_NE(Get("/cgi-bin/form.pl").find("The Perl Interpreter could not be found."),
              std::string::npos);
}

TEST_F(CgiRunTest, DocumentsAreServedWhileAScriptSleeps) {
    folder_.Write("quorvane.ini", std::string(kSettings) + "[CGI]\r\nTimeout=20\r\n");
    folder_.Write("quorvane.ini",
                  "[HomePage]\r\nRootDirectory=www\r\n[CGI]\r\nEnabled=1\r\nTimeout=20\r\n");
    Script("sleep.exe", "sleep 3\nprintf 'Content-Type: text/plain\\r\\n\\r\\nawake'\n");
    std::atomic<bool> scriptDone{false};
    std::string scriptReply;
    std::thread sleeper([&] {
        scriptReply = Get("/cgi-bin/sleep.exe");
        scriptDone = true;
    });
    std::this_thread::sleep_for(200ms);
    int served = 0;
    for (int i = 0; i < 100; ++i) {
        served += BodyOf(Get("/page.txt")) == "page" ? 1 : 0;
    }
    const bool stillSleeping = !scriptDone;
    sleeper.join();
    EXPECT_EQ(served, 100);
    EXPECT_TRUE(stillSleeping) << "the 100 documents came while the script slept";
    EXPECT_EQ(BodyOf(scriptReply), "awake");
}

}  // namespace
}  // namespace quorvane
