// Writes meant to break out, against a site with folders that take them:
// each category is a table of attempts that must all be refused, and the
// disk must be as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "dav/lock_table.h"
#include "support/http_client.h"
#include "support/test_site.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::string_view kGuest = "Authorization: Basic Z3Vlc3Q6cXVvcnZhbmU=\r\n";

struct Attempt {
    std::string method;
    std::string target;
    std::string headers;  // extra lines, each with its CR LF
    std::string body;
};

class HostileWritesTest : public ::testing::Test, public RunningSite {
  protected:
    HostileWritesTest() {
        folder.WriteSettings({{"HomePage", "RootDirectory", "www"},
                              {"Uploads", "KeepFreeMiB", "0"},
                              {"CGI", "Enabled", "1"}});
        folder.WriteDirs(dirs);
        folder.WriteUsers({{"guest", "quorvane"}});
        folder.Write("www/index.htm", "home");
        folder.Write("www/drop/a.txt", "A");
        folder.Write("www/drop/run/keep.txt", "in a script folder");
        folder.Write("www/addonly/exists.txt", "EXISTS");
        folder.Write("www/private/sub/secret.txt", "SECRET");
        folder.Write("cgi-bin/form.txt", "FORM");
        fs::create_symlink("../..", folder.Path() / "www/drop/out");
        fs::create_symlink("/etc", folder.Path() / "www/drop/etc");
        fs::create_symlink("../../users.lst", folder.Path() / "www/drop/u.txt");
        fs::create_directories(folder.Path() / "www/drop/tree");
        ::link((folder.Path() / "users.lst").c_str(),
               (folder.Path() / "www/drop/tree/hard.txt").c_str());
        before_ = Snapshot();
    }

    std::string Request(const Attempt& attempt) const {
        std::string text = attempt.method + " " + attempt.target +
                           " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n" + attempt.headers;
        text +=
            "Content-Length: " + std::to_string(attempt.body.size()) + "\r\n\r\n" + attempt.body;
        return Send(text);
    }

    // Each attempt is answered with one of the statuses; afterwards every
    // file is as it was.
    void ExpectRefused(const std::vector<Attempt>& attempts,
                       std::initializer_list<std::string_view> statuses) {
        for (const Attempt& attempt : attempts) {
            const std::string status = StatusOf(Request(attempt)).substr(9, 3);
            EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), status) != statuses.end())
                << attempt.method << " " << attempt.target << " " << attempt.headers << " -> "
                << status;
        }
        EXPECT_EQ(Snapshot(), before_);
    }

    // Every name under the program folder, links not followed, with its bytes.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (auto it = fs::recursive_directory_iterator(folder.Path());
             it != fs::recursive_directory_iterator(); ++it) {
            const fs::path relative = it->path().lexically_relative(folder.Path());
            if (relative == "quorvane.log" || it->is_symlink()) {
                files[relative.string()] = "";
                continue;
            }
            std::ifstream in(it->path());
            files[relative.string()] =
                it->is_regular_file() ? std::string(std::istreambuf_iterator<char>(in), {}) : "/";
        }
        return files;
    }

    static Attempt Put(std::string target, std::string headers = "") {
        return {"PUT", std::move(target), std::move(headers), "X"};
    }
    static Attempt CopyTo(std::string from, std::string to, std::string more = "") {
        return {"COPY", std::move(from), "Destination: " + std::move(to) + "\r\n" + more, ""};
    }
    static Attempt MoveTo(std::string from, std::string to, std::string more = "") {
        return {"MOVE", std::move(from), "Destination: " + std::move(to) + "\r\n" + more, ""};
    }

    std::vector<config::VirtualDirectory> dirs = {
        {"/", "www"},
        {"/drop/", "www/drop", false, false, false, true, true},
        {"/addonly/", "www/addonly", false, false, false, true, false},
        {"/private/", "www/private", true, false, false, true, true},
        // Scripts run here, so it never takes writes, whatever its record says.
        {"/cgi-bin/", "cgi-bin", false, true, true, true, true},
        // The same files as /drop/run/, where names would run.
        {"/alias/", "www/drop/run", false, true, false},
        // The program's own folder, by mistake made writable.
        {"/prog/", ".", false, false, false, true, true}};
    std::map<std::string, std::string> before_;
};

TEST_F(HostileWritesTest, NoDestinationLeadsOutOfTheServedFolders) {
    ExpectRefused(
        {CopyTo("/drop/a.txt", "/drop/..%2F..%2Fusers.lst"),
         CopyTo("/drop/a.txt", "/drop/../users.lst"), CopyTo("/drop/a.txt", "/%2e%2e/users.lst"),
         MoveTo("/drop/a.txt", "/drop/%2Fetc%2Fx"), MoveTo("/drop/a.txt", "/drop/a%00b.txt"),
         CopyTo("/drop/a.txt", "http://t/drop/../../users.lst"),
         CopyTo("/drop/a.txt", "drop/b.txt"), CopyTo("/drop/a.txt", "/drop/b.txt?x=1")},
        {"400"});
    ExpectRefused({CopyTo("/drop/a.txt", "http://elsewhere.example/drop/b.txt"),
                   MoveTo("/drop/a.txt", "https://evil:80/drop/b.txt")},
                  {"502"});
    // Through links inside the folder that point out of it.
    ExpectRefused({CopyTo("/drop/a.txt", "/drop/out/stolen.txt"),
                   MoveTo("/drop/a.txt", "/drop/etc/x.txt"),
                   Put("/drop/out/x.txt"),
                   Put("/drop/etc/x.txt"),
                   {"MKCOL", "/drop/out/new", "", ""}},
                  {"403", "409"});
}

TEST_F(HostileWritesTest, SecureFoldersAndTheProgramsFilesAreNotWrittenWithoutTheirRight) {
    ExpectRefused({Put("/private/x.txt"),
                   CopyTo("/drop/a.txt", "/private/a.txt"),
                   MoveTo("/drop/a.txt", "/private/a.txt"),
                   {"MKCOL", "/private/new", "", ""},
                   {"DELETE", "/private/sub/secret.txt", "", ""},
                   MoveTo("/private/sub/secret.txt", "/drop/s.txt")},
                  {"401"});
    // Signed in, what a password guards still never moves into the open.
    ExpectRefused({MoveTo("/private/sub", "/drop/sub", std::string(kGuest)),
                   CopyTo("/private/sub/secret.txt", "/drop/s.txt", std::string(kGuest)),
                   MoveTo("/private/", "/drop/p", std::string(kGuest))},
                  {"403"});
    ExpectRefused({Put("/drop/u.txt"),
                   CopyTo("/drop/a.txt", "/drop/u.txt"),
                   Put("/prog/users.lst"),
                   Put("/prog/quorvane.ini"),
                   Put("/prog/new.txt"),
                   MoveTo("/drop/a.txt", "/prog/a.txt"),
                   {"DELETE", "/prog/users.lst", "", ""},
                   {"DELETE", "/drop/tree", "", ""},
                   MoveTo("/drop/tree", "/drop/t2"),
                   {"DELETE", "/drop/", "", ""},
                   MoveTo("/drop/", "/addonly/d")},
                  {"403", "404"});
}

TEST_F(HostileWritesTest, NothingWrittenCanRunAnywhere) {
    ExpectRefused({Put("/drop/x.pl"),
                   Put("/drop/x.cgi"),
                   Put("/drop/X.PL"),
                   Put("/drop/a.exe"),
                   Put("/drop/run.pl.sh"),
                   {"MKCOL", "/drop/y.pl", "", ""},
                   MoveTo("/drop/a.txt", "/drop/a.pl"),
                   CopyTo("/drop/a.txt", "/drop/b.cgi"),
                   // Physically inside a folder where names run, however it is reached.
                   Put("/drop/run/x.txt"),
                   Put("/cgi-bin/x.txt"),
                   CopyTo("/drop/a.txt", "/cgi-bin/a.txt"),
                   {"DELETE", "/cgi-bin/form.txt", "", ""},
                   {"DELETE", "/drop/run/keep.txt", "", ""},
                   // Hidden, and too long.
                   Put("/drop/.htaccess"),
                   Put("/drop/" + std::string(256, 'n'))},
                  {"403", "404"});
}

// The new methods take the same road as GET: spelled any way, a target
// never reaches past its folder, into a secure one, or into /proc.
TEST_F(HostileWritesTest, WebDavTargetsAreParsedResolvedAndGuardedAsGetsAre) {
    fs::create_symlink("/proc/self", folder.Path() / "www/drop/self");
    before_ = Snapshot();
    const std::string depth = "Depth: 0\r\n";
    ExpectRefused({{"PROPFIND", "/drop/%2F..%2F..%2Fusers.lst", depth, ""},
                   {"PROPFIND", "/drop/%5C..%5Cusers.lst", depth, ""},
                   {"PROPFIND", "/drop/a%00.txt", depth, ""},
                   {"PROPFIND", "/%2e%2e/users.lst", depth, ""},
                   {"DELETE", "/drop/../users.lst", "", ""},
                   {"PUT", "/drop/%2Fetc%2Fx", "", "X"}},
                  {"400"});
    ExpectRefused({{"PROPFIND", "//private//sub/", depth, ""},
                   {"PROPFIND", "/./private/./sub/secret.txt", depth, ""},
                   {"PROPFIND", "http://t/private/sub/", depth, ""},
                   {"LOCK", "/private/sub/secret.txt", "", ""},
                   {"OPTIONS", "/private/sub/", "", ""}},
                  {"401"});
    ExpectRefused({{"PROPFIND", "/drop/self/environ", depth, ""},
                   {"PROPFIND", "/drop/self/", depth, ""},
                   {"PROPFIND", "/drop/u.txt", depth, ""},
                   {"PROPFIND", "/quorvane.ini", depth, ""}},
                  {"404"});
    ExpectRefused({{"PUT", "/drop/self/x", "", "X"}, {"DELETE", "/drop/self", "", ""}},
                  {"403", "404", "409"});
}

// A chunked body out of form, or one that claims more than it sends, leaves
// nothing behind and ends the connection.
TEST_F(HostileWritesTest, MalformedChunkedUploadsLeaveNothing) {
    for (std::string_view body : {"zz\r\nhello\r\n0\r\n\r\n", "5\r\nhelloXX0\r\n\r\n",
                                  "ffffffffffffffff\r\nx", "5\r\nhel"}) {
        RawClient client(Port());
        ASSERT_TRUE(
            client.Send("PUT /drop/c.txt HTTP/1.1\r\nHost: t\r\n"
                        "Transfer-Encoding: chunked\r\n\r\n" +
                        std::string(body)));
        client.ShutdownSending();
        const std::string reply = client.ReadAll();
        EXPECT_TRUE(reply.empty() || StatusOf(reply) == "HTTP/1.1 400 Bad Request") << body;
    }
    EXPECT_EQ(Snapshot(), before_);
}

TEST_F(HostileWritesTest, AFolderThatOnlyTakesUploadsKeepsWhatItHas) {
    ExpectRefused({Put("/addonly/exists.txt"),
                   CopyTo("/drop/a.txt", "/addonly/exists.txt"),
                   {"DELETE", "/addonly/exists.txt", "", ""},
                   MoveTo("/addonly/exists.txt", "/addonly/moved.txt"),
                   {"PROPPATCH", "/addonly/exists.txt", "",
                    "<?xml version=\"1.0\"?><D:propertyupdate xmlns:D=\"DAV:\"><D:set><D:prop>"
                    "<x xmlns=\"urn:x\">1</x></D:prop></D:set></D:propertyupdate>"}},
                  {"403"});
    EXPECT_EQ(StatusOf(Request(Put("/addonly/new.txt"))), "HTTP/1.1 201 Created");
}

TEST_F(HostileWritesTest, HostileXmlIsRefusedBeforeAnythingIsExpanded) {
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
        "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><D:propfind xmlns:D=\"DAV:\"><D:prop>"
        "<D:displayname>&d;&d;&d;&d;</D:displayname></D:prop></D:propfind>";
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:x>&x;</D:x></D:prop></D:propfind>";
    for (const std::string& body : {laughs, external, std::string("<D:propfind>"),
                                    std::string("<propfind xmlns=\"DAV:\"><bad:x/></propfind>")}) {
        const std::string reply = Request({"PROPFIND", "/drop/", "Depth: 0\r\n", body});
        EXPECT_EQ(StatusOf(reply), "HTTP/1.1 400 Bad Request") << body;
        EXPECT_EQ(reply.find("root:"), std::string::npos);
    }
    // Too large to be read at all.
    const std::string huge = Request(
        {"PROPFIND", "/drop/", "Depth: 0\r\n", "<a>" + std::string(10 << 20, ' ') + "</a>"});
    EXPECT_EQ(StatusOf(huge).substr(9, 3), "413");
}

TEST_F(HostileWritesTest, UploadsAreBoundedByTheSettingsAndLeaveNothingWhenRefused) {
    folder.WriteSettings({{"HomePage", "RootDirectory", "www"},
                          {"Uploads", "KeepFreeMiB", "0"},
                          {"Uploads", "MaxFileMiB", "1"}});
    const std::string twoMiB(2 << 20, 'z');
    EXPECT_EQ(StatusOf(Request({"PUT", "/drop/big.bin", "", twoMiB})).substr(9, 3), "413");
    RawClient chunked(Port());
    ASSERT_TRUE(chunked.Send(
        "PUT /drop/big.bin HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"));
    for (int i = 0; i < 3; ++i) {
        chunked.Send("80000\r\n" + std::string(0x80000, 'z') + "\r\n");
    }
    chunked.Send("0\r\n\r\n");
    EXPECT_EQ(StatusOf(chunked.ReadAll()).substr(9, 3), "413");
    folder.WriteSettings({{"HomePage", "RootDirectory", "www"},
                          {"Uploads", "KeepFreeMiB", std::to_string(1L << 40)}});
    EXPECT_EQ(StatusOf(Request(Put("/drop/fits.txt"))).substr(9, 3), "507");
    folder.WriteSettings({{"HomePage", "RootDirectory", "www"},
                          {"Uploads", "KeepFreeMiB", "0"},
                          {"CGI", "Enabled", "1"}});
    EXPECT_EQ(Snapshot(), before_);
}

TEST_F(HostileWritesTest, WritesFromOtherSitesAreRefused) {
    ExpectRefused({Put("/drop/x.txt", "Origin: http://evil.example\r\n"),
                   Put("/drop/x.txt", "Origin: null\r\n"),
                   {"DELETE", "/drop/a.txt", "Origin: http://t.evil\r\n", ""},
                   MoveTo("/drop/a.txt", "/drop/b.txt", "Origin: https://x\r\n")},
                  {"403"});
    EXPECT_EQ(StatusOf(Request(Put("/drop/x.txt", "Origin: http://t\r\n"))),
              "HTTP/1.1 201 Created");
    // What a visitor uploaded cannot act as the site.
    const std::string page = Fetch("/drop/x.txt");
    EXPECT_NE(page.find("Content-Security-Policy: sandbox\r\n"), std::string::npos);
    EXPECT_NE(page.find("X-Content-Type-Options: nosniff\r\n"), std::string::npos);
}

TEST_F(HostileWritesTest, ALockFloodIsBounded) {
    std::optional<RawClient> client;
    const std::string lock =
        "<?xml version=\"1.0\"?><D:lockinfo xmlns:D=\"DAV:\"><D:lockscope><D:shared/>"
        "</D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>";
    size_t granted = 0;
    size_t refused = 0;
    for (size_t i = 0; i < dav::LockTable::kMaxLocks + 50; ++i) {
        if (i % 500 == 0) {
            client.emplace(Port());  // well within the requests one connection may make
        }
        ASSERT_TRUE(
            client->Send("LOCK /drop/a.txt HTTP/1.1\r\nHost: t\r\nDepth: 0\r\n"
                         "Content-Length: " +
                         std::to_string(lock.size()) + "\r\n\r\n" + lock));
        const std::string status = StatusOf(client->ReadReply()).substr(9, 3);
        granted += status == "200";
        refused += status == "503";
    }
    EXPECT_EQ(granted, dav::LockTable::kMaxLocks);
    EXPECT_EQ(refused, 50u);
    EXPECT_EQ(StatusOf(Fetch("/index.htm")), "HTTP/1.1 200 OK");
}

TEST_F(HostileWritesTest, PropfindListsOnlyWhereTheFoldersPageWouldOrVisitorsWrite) {
    ExpectRefused({{"PROPFIND", "/", "Depth: 1\r\n", ""},
                   {"PROPFIND", "/drop/", "Depth: infinity\r\n", ""},
                   {"PROPFIND", "/drop/", "", ""}},
                  {"403"});
    ExpectRefused({{"PROPFIND", "/drop/.hidden", "Depth: 0\r\n", ""},
                   {"PROPFIND", "/drop/u.txt", "Depth: 0\r\n", ""}},
                  {"404"});
    EXPECT_EQ(StatusOf(Request({"PROPFIND", "/", "Depth: 0\r\n", ""})),
              "HTTP/1.1 207 Multi-Status");
}

TEST_F(HostileWritesTest, AFolderOfTenThousandEntriesIsListedWhole) {
    for (int i = 0; i < 10000; ++i) {
        std::ofstream(folder.Path() / "www/drop" / ("f" + std::to_string(i) + ".txt"));
    }
    const std::string reply = Request({"PROPFIND", "/drop/", "Depth: 1\r\n", ""});
    EXPECT_EQ(StatusOf(reply), "HTTP/1.1 207 Multi-Status");
    size_t responses = 0;
    for (size_t at = reply.find("<D:response>"); at != std::string::npos;
         at = reply.find("<D:response>", at + 1)) {
        ++responses;
    }
    // The folder, a.txt, run/, tree/, the two links to folders (listed as
    // what they lead to, as the folder's page lists them) and the files;
    // never the link to an own file.
    EXPECT_EQ(responses, 1u + 5u + 10000u);
    EXPECT_EQ(reply.find("u.txt"), std::string::npos);
}

TEST_F(HostileWritesTest, RenamesRacingReadsNeverServeAnythingHalfMade) {
    folder.Write("www/drop/b.txt", std::string(100000, 'b'));
    std::atomic<bool> done = false;
    std::thread mover([&] {
        for (int i = 0; i < 400; ++i) {
            Request(MoveTo(i % 2 == 0 ? "/drop/b.txt" : "/drop/c.txt",
                           i % 2 == 0 ? "/drop/c.txt" : "/drop/b.txt"));
        }
        done = true;
    });
    for (int i = 0; i < 20000 && !done; ++i) {
        const std::string reply = Fetch(i % 2 == 0 ? "/drop/b.txt" : "/drop/c.txt");
        const std::string status = StatusOf(reply);
        if (status == "HTTP/1.1 200 OK") {
            EXPECT_EQ(BodyOf(reply), std::string(100000, 'b'));
        } else {
            EXPECT_EQ(status, "HTTP/1.1 404 Not Found");
        }
    }
    mover.join();
}

}  // namespace
}  // namespace quorvane::testing
