// Every kind of exchange the server has, replayed against a fixed site and
// compared byte for byte with the replies recorded in replay_corpus.txt
// (dates, validators and multipart boundaries masked). A change that alters
// what a client sees shows here; one that is meant to records the corpus
// again: QUORVANE_RECORD_REPLAY=1 ctest -R Replay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/test_site.h"

namespace quorvane::testing {
namespace {

struct Case {
    std::string name;
    std::string request;
};

constexpr std::string_view kGuest = "Authorization: Basic Z3Vlc3Q6cXVvcnZhbmU=\r\n";

std::vector<Case> SiteCases() {
    const std::string close = "Host: desk\r\nConnection: close\r\n\r\n";
    const std::string guest(kGuest);
    return {
        {"default document", "GET / HTTP/1.0\r\n\r\n"},
        {"document over 1.1", "GET /index.htm HTTP/1.1\r\n" + close},
        {"head of a document", "HEAD /index.htm HTTP/1.0\r\n\r\n"},
        {"name with a space", "GET /a%20b.htm HTTP/1.0\r\n\r\n"},
        {"one range", "GET /page.txt HTTP/1.1\r\nRange: bytes=5-9\r\n" + close},
        {"several ranges", "GET /page.txt HTTP/1.1\r\nRange: bytes=0-1,5-6\r\n" + close},
        {"range past the end", "GET /page.txt HTTP/1.1\r\nRange: bytes=500-\r\n" + close},
        {"range of a page with its footer",
         "GET /index.htm HTTP/1.1\r\nRange: bytes=0-20\r\n" + close},
        {"not modified since",
         "GET /page.txt HTTP/1.1\r\nIf-Modified-Since: Sat, 01 Jan 2050 00:00:00 GMT\r\n" + close},
        {"unmodified since long ago",
         "GET /page.txt HTTP/1.1\r\nIf-Unmodified-Since: Mon, 01 Jan 2001 00:00:00 GMT\r\n" +
             close},
        {"any tag matches a GET", "GET /page.txt HTTP/1.1\r\nIf-None-Match: *\r\n" + close},
        {"any tag matches a POST",
         "POST /page.txt HTTP/1.1\r\nIf-None-Match: *\r\nContent-Length: 0\r\n" + close},
        {"listing", "GET /files/ HTTP/1.0\r\n\r\n"},
        {"folder without its slash", "GET /files?x=1 HTTP/1.0\r\n\r\n"},
        {"virtual directory", "GET /docs/ HTTP/1.0\r\n\r\n"},
        {"missing document", "GET /missing.htm HTTP/1.0\r\n\r\n"},
        {"secure without credentials", "GET /private/ HTTP/1.0\r\n\r\n"},
        {"secure with credentials", "GET /private/ HTTP/1.0\r\n" + guest + "\r\n"},
        {"secure with a wrong password",
         "GET /private/ HTTP/1.0\r\nAuthorization: Basic Z3Vlc3Q6eA==\r\n\r\n"},
        {"script", "GET /cgi-bin/hello.exe?a=1 HTTP/1.0\r\n\r\n"},
        {"script with a body", "POST /cgi-bin/echo.exe HTTP/1.0\r\nContent-Length: 5\r\n\r\nhello"},
        {"script waiting to be asked for its body",
         "POST /cgi-bin/echo.exe HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 3\r\n" +
             close + "abc"},
        {"script status", "GET /cgi-bin/status.exe HTTP/1.0\r\n\r\n"},
        {"script writing a whole message", "GET /cgi-bin/nph.exe HTTP/1.0\r\n\r\n"},
        {"script moving the client on", "GET /cgi-bin/moved.exe HTTP/1.0\r\n\r\n"},
        {"head of a script", "HEAD /cgi-bin/hello.exe HTTP/1.0\r\n\r\n"},
        {"perl script", "GET /cgi-bin/hello.pl HTTP/1.0\r\n\r\n"},
        {"script look-alike", "GET /cgi-bin/hello.pl.bak HTTP/1.0\r\n\r\n"},
        {"traversal", "GET /../x HTTP/1.0\r\n\r\n"},
        {"encoded traversal", "GET /%2e%2e/x HTTP/1.0\r\n\r\n"},
        {"unsupported version", "GET / HTTP/2.0\r\n\r\n"},
        {"unknown method", "BREW /pot HTTP/1.1\r\n" + close},
        {"no host", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n"},
        {"chunked body",
         "POST /cgi-bin/echo.exe HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + close},
        {"body too large", "POST /cgi-bin/echo.exe HTTP/1.0\r\nContent-Length: 99999999\r\n\r\n"},
        {"head too large", "GET / HTTP/1.0\r\nX: " + std::string(20000, 'x') + "\r\n\r\n"},
        {"blank before a colon", "GET / HTTP/1.1\r\nHost : desk\r\nConnection: close\r\n\r\n"},
        {"pipelined on a kept connection",
         "GET /page.txt HTTP/1.1\r\nHost: desk\r\n\r\nHEAD /index.htm HTTP/1.1\r\nHost: "
         "desk\r\n\r\n"
         "GET /missing.htm HTTP/1.1\r\n" +
             close},
        {"kept by an HTTP/1.0 client",
         "GET /page.txt HTTP/1.0\r\nConnection: keep-alive\r\n\r\nGET /index.htm HTTP/1.0\r\n\r\n"},
    };
}

class ReplayTest : public ::testing::Test, public RunningSite {
  protected:
    ReplayTest() {
        folder.WriteSettings({{"HomePage", "RootDirectory", "www"},
                              {"Documents", "DirectoryBrowsing", "1"},
                              {"Documents", "EnableFooter", "1"},
                              {"Documents", "FooterHTML", "<p>footer</p>"},
                              {"CGI", "Enabled", "1"},
                              {"CGI", "EnablePerl", "1"},
                              {"CGI", "PerlLocation", "/usr/bin/perl"}});
        folder.WriteDirs({{"/", "www"},
                          {"/private/", "www/private", true},
                          {"/docs/", "manuals"},
                          {"/cgi-bin/", "cgi-bin", false, true, true}});
        folder.WriteUsers({{"guest", "quorvane"}});
        folder.Write("404.htm", "<html>our own missing page</html>");
        folder.Write("www/index.htm", "<html><body>home</body></html>");
        folder.Write("www/page.txt", "0123456789");
        folder.Write("www/a b.htm", "<html>spaced</html>");
        folder.Write("www/files/notes & ideas.txt", "notes");
        folder.Write("www/files/b.bin", std::string(300, 'b'));
        folder.Write("www/private/index.htm", "<html>private</html>");
        folder.Write("manuals/index.html", "<html>manual</html>");
        folder.WriteScript(
            "cgi-bin/hello.exe",
            "printf 'Content-Type: text/plain\\r\\n\\r\\nhello %s' \"$QUERY_STRING\"\n");
        folder.WriteScript(
            "cgi-bin/echo.exe",
            "printf 'Content-Type: text/plain\\r\\n\\r\\n%s %s ' \"$REQUEST_METHOD\" "
            "\"$CONTENT_LENGTH\"\nhead -c \"$CONTENT_LENGTH\"\n");
        folder.WriteScript(
            "cgi-bin/status.exe",
            "printf 'Status: 404 Not Here\\r\\nContent-Type: text/plain\\r\\n\\r\\nno'\n");
        folder.WriteScript(
            "cgi-bin/nph.exe",
            "printf 'HTTP/1.0 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\nwhole'\n");
        folder.WriteScript("cgi-bin/moved.exe", "printf 'Location: /index.htm\\r\\n\\r\\n'\n");
        folder.Write("cgi-bin/hello.pl",
                     "print \"Content-Type: text/plain\\r\\n\\r\\nhello from perl\";\n");
        folder.Write("cgi-bin/hello.pl.bak", "old");
        // Fixed times, so Last-Modified and the listing's dates never move.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
            const timespec times[2] = {{1767225600, 0}, {1767225600, 0}};  // 2026-01-01
            ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
    }

    std::string Replay(const std::string& request) const {
        RawClient client(Port());
        if (!client.Send(request)) {
            return "(not sent)";
        }
        return client.ReadToClose().value_or("(no close)");
    }
};

// What differs from run to run, replaced by a mark: the values of the Date,
// Expires and ETag lines, and a multipart boundary.
std::string Masked(std::string reply) {
    for (std::string_view name : {"\r\nDate: ", "\r\nExpires: ", "\r\nETag: "}) {
        for (size_t at = reply.find(name); at != std::string::npos; at = reply.find(name, at + 1)) {
            const size_t start = at + name.size();
            reply.replace(start, reply.find('\r', start) - start, "*");
        }
    }
    constexpr std::string_view kBoundary = "QUORVANE_";
    for (size_t at = reply.find(kBoundary); at != std::string::npos;
         at = reply.find(kBoundary, at)) {
        reply.replace(at, kBoundary.size() + 16, "*");
    }
    return reply;
}

std::string Recorded(const Case& c, const std::string& reply) {
    return "@@ " + c.name + "\n" + std::to_string(c.request.size()) + "\n" + c.request + "\n" +
           std::to_string(reply.size()) + "\n" + reply + "\n";
}

TEST_F(ReplayTest, EveryExchangeIsAnsweredAsRecorded) {
    std::string replayed;
    for (const Case& c : SiteCases()) {
        replayed += Recorded(c, Masked(Replay(c.request)));
    }
    // The whole site redirected, and then a blocked client.
    folder.WriteSettings({{"HomePage", "SiteLocation", "Redir"},
                          {"HomePage", "RootDirectory", "http://example.org/"}});
    const Case redirected{"site redirected", "GET /anything HTTP/1.0\r\n\r\n"};
    replayed += Recorded(redirected, Masked(Replay(redirected.request)));
    folder.WriteSettings({{"HomePage", "RootDirectory", "www"}});
    folder.WriteAddresses(config::kBlockList, {"127.0.0.1"});
    const Case blocked{"blocked client", "GET / HTTP/1.0\r\n\r\n"};
    replayed += Recorded(blocked, Masked(Replay(blocked.request)));

    if (std::getenv("QUORVANE_RECORD_REPLAY") != nullptr) {
        std::ofstream(QUORVANE_REPLAY_CORPUS, std::ios::binary) << replayed;
        GTEST_SKIP() << "recorded " << QUORVANE_REPLAY_CORPUS;
    }
    std::ifstream in(QUORVANE_REPLAY_CORPUS, std::ios::binary);
    std::ostringstream recorded;
    recorded << in.rdbuf();
    ASSERT_FALSE(recorded.str().empty()) << "no corpus at " << QUORVANE_REPLAY_CORPUS;
    // Case by case, so a difference names its exchange.
    size_t at = 0;
    size_t theirs = 0;
    while (at < replayed.size() && theirs < recorded.str().size()) {
        const size_t next = replayed.find("\n@@ ", at + 1);
        const size_t recordedNext = recorded.str().find("\n@@ ", theirs + 1);
        const std::string mine = replayed.substr(at, next == std::string::npos ? next : next - at);
        const std::string expected = recorded.str().substr(
            theirs, recordedNext == std::string::npos ? recordedNext : recordedNext - theirs);
        EXPECT_EQ(mine, expected);
        at = next == std::string::npos ? replayed.size() : next;
        theirs = recordedNext == std::string::npos ? recorded.str().size() : recordedNext;
    }
    EXPECT_EQ(replayed.size(), recorded.str().size());
}

}  // namespace
}  // namespace quorvane::testing
