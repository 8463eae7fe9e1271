// Requests written to break in, against a site laid out like the sample:
// each category is a table of attempts that must all end in a harmless answer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <functional>
#include <thread>

#include "support/test_site.h"

namespace quorvane::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kGuest =
    "Authorization: Basic Z3Vlc3Q6cXVvcnZhbmU=\r\n";  // guest:quorvane
// Text that must never reach a client that did not sign in, or at all.
constexpr std::string_view kSecrets[] = {"root:x:0",      "PRIVATE-PAGE",           "SUB-SECRET",
                                         "SCRIPT-SOURCE", "\"guest\",\"quorvane\"", "RootDirectory",
                                         "RAN-AS-SCRIPT", "GET /index.htm"};

class HostileInputTest : public ::testing::Test, public RunningSite {
  protected:
    HostileInputTest() {
        folder.WriteSettings({{"HomePage", "RootDirectory", "www"},
                              {"Documents", "DirectoryBrowsing", "1"},
                              {"CGI", "Enabled", "1"},
                              {"CGI", "EnablePerl", "1"},
                              {"CGI", "PerlLocation", "/usr/bin/perl"}});
        folder.WriteDirs(dirs);
        folder.WriteUsers({{"guest", "quorvane"}});
        folder.Write("www/index.htm", "<html>home</html>");
        folder.Write("www/private/index.htm", "PRIVATE-PAGE");
        folder.Write("www/private/sub/secret.txt", "SUB-SECRET");
        folder.Write("www/securecgi/env.pl",
                     "# SCRIPT-SOURCE\nprint \"Content-Type: text/plain\\n\\nok\";\n");
        folder.Write("cgi-bin/form.pl", "# SCRIPT-SOURCE\n");
        const std::string ran = "printf 'Content-Type: text/plain\\r\\n\\r\\nRAN-AS-SCRIPT'\n";
        folder.WriteScript("scripts/run.pl.sh", ran);
        folder.WriteScript("scripts/hello.pl.x",
                           "print \"Content-Type: text/plain\\n\\nRAN-AS-SCRIPT\";\n",
                           "/usr/bin/perl");
        folder.WriteScript("scripts/tool.exe", ran);
        folder.Write("www/my.planet.htm", "a page");
        // Links a careless user might leave in a site.
        Link("../users.lst", "www/u.txt");
        Link("../quorvane.log", "www/accesslog");
        folder.Write("quorvane.log.1", "GET /index.htm HTTP/1.0\r\r\n");
        Link("../quorvane.log.1", "www/oldlog");
        Link("private", "www/shortcut");
        Link("/proc/self", "www/self");
        Link("/sys/kernel", "www/kernel");
        Link("/dev", "www/devices");
        folder.Write("www/list/open.txt", "open");
        ::link((folder.Path() / "users.lst").c_str(),
               (folder.Path() / "www/list/hard.txt").c_str());
        Fetch("/");  // the log file now holds a record to steal
        log.Flush();
    }

    void Link(std::string_view target, std::string_view name) {
        std::filesystem::create_symlink(target, folder.Path() / name);
    }

    // Every attempt is answered, with one of the statuses allowed, and leaks nothing.
    void ExpectRefused(const std::vector<std::string>& attempts,
                       std::initializer_list<std::string_view> statuses) {
        for (const std::string& attempt : attempts) {
            const std::string reply = Send(attempt);
            const std::string status = StatusOf(reply);
            EXPECT_TRUE(std::find(statuses.begin(), statuses.end(), status) != statuses.end())
                << attempt << " -> " << status;
            for (std::string_view secret : kSecrets) {
                EXPECT_EQ(reply.find(secret), std::string::npos) << attempt << " leaks " << secret;
            }
        }
    }

    // The records of dirs.lst; a test adds its own and writes them again.
    std::vector<config::VirtualDirectory> dirs = {{"/", "www"},
                                                  {"/private/", "www/private", true},
                                                  {"/securecgi/", "www/securecgi", true, true},
                                                  {"/scripts/", "scripts", false, true},
                                                  {"/all/", "www"},
                                                  {"/cgi-bin/", "cgi-bin", false, true, true}};
};

std::vector<std::string> InEveryMethod(std::initializer_list<std::string_view> targets,
                                       std::string_view headers = "") {
    std::vector<std::string> requests;
    for (std::string_view target : targets) {
        for (std::string_view method : {"GET ", "HEAD ", "POST "}) {
            requests.push_back(std::string(method) + std::string(target) + " HTTP/1.0\r\n" +
                               std::string(headers) + "Content-Length: 0\r\n\r\n");
        }
    }
    return requests;
}

constexpr std::string_view kBadRequest = "HTTP/1.1 400 Bad Request";
constexpr std::string_view kNotFound = "HTTP/1.1 404 Not Found";
constexpr std::string_view kChallenge = "HTTP/1.1 401 Unauthorized";

TEST_F(HostileInputTest, NoTargetReachesAFileOutsideTheConfiguredFolders) {
    ExpectRefused(
        InEveryMethod({"/%2Fetc%2Fpasswd?.", "/cgi-bin/%2Fetc%2Fpasswd?.",
                       "/%2Fproc%2Fself%2Ffd%2F3?.", "/%2Fproc%2Fself%2Fcwd%2Fcgi-bin%2Fform.pl",
                       "/%2Fproc%2Fself%2Fcwd%2Fwww%2Fprivate%2Findex.htm", "/%5Cetc%5Cpasswd",
                       "/a%00.htm", "/..", "/../quorvane.ini", "/%2e%2e/quorvane.ini",
                       "/.%2e/.%2e/etc/passwd", "/all/..%2F..%2Fusers.lst",
                       "/private/%2E%2E/../users.lst", "http://x/../users.lst", "users.lst",
                       "-outside/x.txt", "/%252e%252e/quorvane.ini"}),
        {kBadRequest, kNotFound});
    // Spelled harmlessly, they are just missing.
    ExpectRefused(InEveryMethod({"/etc/passwd", "//etc/passwd", "/quorvane.ini", "/users.lst",
                                 "/Quorvane.ini", "/.quorvane.ini", "/./users.lst"}),
                  {kNotFound});
}

TEST_F(HostileInputTest, ASecureFolderIsSecureWhicheverWayItIsReached) {
    ExpectRefused(
        InEveryMethod({"/private/index.htm", "//private/index.htm", "/private//index.htm",
                       "/./private/./index.htm", "http://x//private/index.htm", "/private",
                       "/private/", "/private/sub/secret.txt", "/private/sub/", "/private/sub",
                       "/private/missing.htm", "/all/private/index.htm", "/shortcut/index.htm",
                       "/shortcut/sub/secret.txt", "/securecgi/env.pl", "//securecgi/env.pl",
                       "/%70rivate/"}),
        {kChallenge});
    ExpectRefused(
        InEveryMethod({"/private%2Findex.htm", "/%2Fprivate/index.htm", "/securecgi%2Fenv.pl"}),
        {kBadRequest});
    // Malformed or foreign credentials are no credentials.
    ExpectRefused(
        InEveryMethod({"/private/index.htm"}, "Authorization: Basic Z3Vlc3Q6d3Jvbmc=\r\n"),
        {kChallenge});
    ExpectRefused(
        InEveryMethod({"/private/index.htm"}, "Authorization: Digest Z3Vlc3Q6cXVvcnZhbmU=\r\n"),
        {kChallenge});
    ExpectRefused(
        InEveryMethod({"/private/index.htm"}, "X: Authorization: Basic Z3Vlc3Q6cXVvcnZhbmU=\r\n"),
        {kChallenge});
    // Signed in (from an address that sent no wrong password), every way
    // leads to the page, under the record's realm, never to be cached.
    for (std::string_view path :
         {"/private/index.htm", "//private/", "/all/private/index.htm", "/shortcut/index.htm"}) {
        const std::string reply = Fetch(path, kGuest, "127.0.0.2");
        EXPECT_EQ(BodyOf(reply), "PRIVATE-PAGE") << path;
        EXPECT_NE(reply.find("\r\nCache-Control: no-store\r\n"), std::string::npos) << path;
        EXPECT_NE(Fetch(path).find("realm=\"/private/\""), std::string::npos) << path;
    }
    EXPECT_EQ(BodyOf(Fetch("/private/sub/secret.txt", kGuest, "127.0.0.2")), "SUB-SECRET");
    EXPECT_EQ(BodyOf(Fetch("/securecgi/env.pl", kGuest, "127.0.0.2")), "ok");
    // A user removed while signed in is refused on the very next request.
    folder.WriteUsers({{"someone", "else"}});
    EXPECT_EQ(StatusOf(Fetch("/private/index.htm", kGuest, "127.0.0.2")), kChallenge);
}

// A secure folder that names its users admits those alone, however its
// files are reached: by its own name, a record around it, a link, or as a
// WebDAV destination.
TEST_F(HostileInputTest, AUserNotNamedForASecureFolderIsRefusedThereWhicheverWayLeadsIn) {
    config::VirtualDirectory team{"/team/", "www/team", true};
    team.users = {"alice", "bob"};
    config::VirtualDirectory drop{"/drop/", "www/drop"};
    drop.uploads = true;
    dirs.push_back(team);
    dirs.push_back(drop);
    folder.WriteDirs(dirs);
    folder.WriteUsers({{"guest", "quorvane"}, {"alice", "wonder"}, {"bob", "builder"}});
    folder.Write("www/team/plan.txt", "TEAM-PLAN");
    folder.Write("www/drop/x.txt", "x");
    Link("team", "www/teamlink");
    const std::string guest(kGuest);
    ExpectRefused(InEveryMethod({"/team/plan.txt", "/all/team/plan.txt", "/teamlink/plan.txt",
                                 "/team/", "//team//plan.txt"},
                                guest),
                  {kChallenge});
    ExpectRefused({"COPY /drop/x.txt HTTP/1.1\r\nHost: t\r\nConnection: close\r\n" + guest +
                       "Destination: /team/x.txt\r\n\r\n",
                   "PROPFIND /team/ HTTP/1.1\r\nHost: t\r\nConnection: close\r\n" + guest +
                       "Depth: 0\r\n\r\n"},
                  {kChallenge});
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "www/team/x.txt"));
    const std::string alice = "Authorization: Basic YWxpY2U6d29uZGVy\r\n";  // alice:wonder
    for (std::string_view path : {"/team/plan.txt", "/all/team/plan.txt", "/teamlink/plan.txt"}) {
        EXPECT_EQ(BodyOf(Fetch(path, alice, "127.0.0.2")), "TEAM-PLAN") << path;
    }
    // The folder's other guard still holds for a named user: the open
    // folder around it never lets the guest in through its own record.
    EXPECT_EQ(BodyOf(Fetch("/private/index.htm", kGuest, "127.0.0.2")), "PRIVATE-PAGE");
}

TEST_F(HostileInputTest, WrongPasswordsMakeTheirAddressWaitAndNoOtherClient) {
    const std::string wrong = "Authorization: Basic Z3Vlc3Q6d3Jvbmc=\r\n";  // guest:wrong
    int challenged = 0;
    for (int i = 0; i < 600; ++i) {
        challenged += StatusOf(Fetch("/private/index.htm", wrong)) == kChallenge ? 1 : 0;
    }
    // Five go free; then each wait doubles, so a slow run checks one more now and then.
    EXPECT_LE(challenged, 10) << "only a few were checked at all";
    // The right password from that address waits too; no guess gets through.
    const std::string waiting = Fetch("/private/index.htm", kGuest);
    EXPECT_EQ(StatusOf(waiting), "HTTP/1.1 429 Too Many Requests");
    EXPECT_NE(waiting.find("\r\nRetry-After: "), std::string::npos);
    EXPECT_EQ(waiting.find("PRIVATE-PAGE"), std::string::npos);
    // The owner, from another address, is let in at once.
    EXPECT_EQ(BodyOf(Fetch("/private/index.htm", kGuest, "127.0.0.2")), "PRIVATE-PAGE");
    // Signing in with one known account does not wipe the guesses at another.
    folder.WriteUsers({{"guest", "quorvane"}, {"admin", "Zx9-secret"}});
    const std::string wrongAdmin = "Authorization: Basic YWRtaW46eA==\r\n";  // admin:x
    std::string last;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 4; ++i) {
            last = StatusOf(Fetch("/private/index.htm", wrongAdmin, "127.0.0.3"));
        }
        Fetch("/private/index.htm", kGuest, "127.0.0.3");
    }
    EXPECT_EQ(last, "HTTP/1.1 429 Too Many Requests");
    EXPECT_TRUE(observer.WaitForLog(
        "6 wrong passwords from 127.0.0.1: its sign-ins are refused for 1 s.\r\n"));
}

TEST_F(HostileInputTest, ASecureFolderStaysSecureWhenItsNameIsPointedElsewhere) {
    folder.Write("www/vaultA/x.htm", "A");
    folder.Write("www/vaultB/x.htm", "PRIVATE-PAGE");
    Link("vaultA", "www/vault");
    dirs.push_back({"/vault/", "www/vault", true});
    const timespec past[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 60, 0}};
    ::utimensat(AT_FDCWD, folder.WriteDirs(dirs).c_str(), past, 0);  // an old list, trusted as read
    EXPECT_EQ(StatusOf(Fetch("/vaultA/x.htm")), kChallenge);
    EXPECT_EQ(StatusOf(Fetch("/vaultB/x.htm")), "HTTP/1.1 200 OK");
    // The record's name now leads to the other folder, dirs.lst unchanged.
    std::filesystem::remove(folder.Path() / "www/vault");
    Link("vaultB", "www/vault");
    ExpectRefused({"GET /vaultB/x.htm HTTP/1.0\r\n\r\n"}, {kChallenge});
    EXPECT_EQ(BodyOf(Fetch("/vaultA/x.htm")), "A");
}

TEST_F(HostileInputTest, ASecureFolderStaysSecureWhenItOrAFolderAroundItMoves) {
    folder.Write("store/priv/s.txt", "PRIVATE-PAGE");
    Link("../store/priv", "www/linked");
    dirs.push_back({"/linked/", "www/linked", true});
    folder.WriteDirs(dirs);
    ExpectRefused({"GET /linked/s.txt HTTP/1.0\r\n\r\n"}, {kChallenge});
    // Moves keep every inode; only where things lie changes.
    const std::function<void()> moves[] = {
        [&] {
            std::filesystem::rename(folder.Path() / "store", folder.Path() / "store2");
            std::filesystem::remove(folder.Path() / "www/linked");
            Link("../store2/priv", "www/linked");
        },
        [&] {
            std::filesystem::rename(folder.Path() / "store2", folder.Path() / "store");
            Link("store", "store2");
        },
        [&] {
            std::filesystem::rename(folder.Path() / "www", folder.Path() / "www2");
            Link("www2", "www");
        },
    };
    for (const auto& move : moves) {
        move();
        ExpectRefused(InEveryMethod({"/linked/s.txt", "/private/index.htm", "/private/sub/",
                                     "/shortcut/sub/secret.txt", "/all/private/index.htm"}),
                      {kChallenge});
        EXPECT_EQ(BodyOf(Fetch("/linked/s.txt", kGuest)), "PRIVATE-PAGE");
    }
}

TEST_F(HostileInputTest, AScriptsSourceStaysInsideWhicheverRecordOrLinkReachesIt) {
    Link("..", "www/up");
    dirs.push_back({"/tree/", "."});
    folder.WriteDirs(dirs);
    ExpectRefused(InEveryMethod({"/up/cgi-bin/form.pl", "/up/scripts/run.pl.sh",
                                 "/up/scripts/tool.exe", "/tree/cgi-bin/form.pl",
                                 "/tree/scripts/hello.pl.x", "/up/www/securecgi/env.pl"}),
                  {"HTTP/1.1 500 Internal Server Error", kNotFound, kChallenge});
    // Reached another way, a script still runs as its own folder says.
    folder.Write("cgi-bin/hello.pl", "print \"Content-Type: text/plain\\n\\nhello\";\n");
    EXPECT_EQ(BodyOf(Fetch("/up/cgi-bin/hello.pl")), "hello");
}

TEST_F(HostileInputTest, OnlyTheRunRuleRunsAndNoScriptSourceLeavesAScriptFolder) {
    ExpectRefused(InEveryMethod({"/scripts/run.pl.sh", "/scripts/hello.pl.x", "/scripts/tool.exe",
                                 "/scripts/RUN.PL.SH", "/cgi-bin/form.pl.bak", "/cgi-bin/form.pl/",
                                 "/cgi-bin/form.pl/?x=1", "/scripts/run.pl.sh/"}),
                  {kNotFound});
    folder.WriteSettings({{"HomePage", "RootDirectory", "www"},
                          {"CGI", "Enabled", "1"},
                          {"CGI", "EnablePerl", "0"}});
    ExpectRefused(InEveryMethod({"/scripts/hello.pl.x"}), {kNotFound});
    ExpectRefused({"GET /cgi-bin/form.pl HTTP/1.0\r\n\r\n"}, {"HTTP/1.1 403 Forbidden"});
    // Where nothing may run, such names are plain documents.
    EXPECT_EQ(BodyOf(Fetch("/my.planet.htm")), "a page");
}

TEST_F(HostileInputTest, OwnFilesAndSystemAreasAreRefusedByWhatTheyAre) {
    // From the program folder, /proc/self/cwd would lead straight back into the site.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    Link(std::filesystem::read_symlink("/proc/self/exe").string(), "www/program.bin");
    ExpectRefused(InEveryMethod({"/u.txt", "/list/hard.txt", "/accesslog", "/oldlog",
                                 "/program.bin", "/self/environ", "/self/cmdline", "/self/fd/3",
                                 "/self/cwd/www/index.htm", "/self/root/etc/passwd", "/self/exe",
                                 "/kernel/", "/kernel/mm", "/devices/null", "/devices/"}),
                  {kNotFound});
    std::filesystem::current_path(previous);
    const std::string listing = Fetch("/list/");
    EXPECT_NE(listing.find("open.txt"), std::string::npos);
    EXPECT_EQ(listing.find("hard.txt"), std::string::npos) << "an own file is not even listed";

    // The HTTPS keys: the one made in the program folder, and one the
    // settings name even where it lies inside the site.
    folder.Write("https-key.pem", "MADE-KEY");
    Link("../https-key.pem", "www/made-key.pem");
    folder.Write("www/list/site-key.pem", "GIVEN-KEY");
    config::WriteSetting(program.SettingsPath(), "Server", "KeyFile", "www/list/site-key.pem");
    for (std::string_view key : {"/made-key.pem", "/list/site-key.pem"}) {
        EXPECT_EQ(StatusOf(Fetch(key)), kNotFound) << key;
    }
    EXPECT_EQ(Fetch("/list/").find("site-key"), std::string::npos);
}

TEST_F(HostileInputTest, RefusedClientsNeverGetToSendABody) {
    // Each would have to send 8 MiB before hearing anything if the body came first.
    const std::string post = "POST /index.htm HTTP/1.0\r\nContent-Length: 8388608\r\n\r\n";
    RawClient document(Port());
    ASSERT_TRUE(document.Send(post));
    EXPECT_EQ(StatusOf(document.ReadAll()), "HTTP/1.1 200 OK");
    RawClient unauthorised(Port());
    ASSERT_TRUE(
        unauthorised.Send("POST /securecgi/env.pl HTTP/1.0\r\nContent-Length: 8388608\r\n\r\n"));
    EXPECT_EQ(StatusOf(unauthorised.ReadAll()), kChallenge);
    folder.WriteAddresses(config::kBlockList, {"127.0.0.1"});
    RawClient blocked(Port());
    ASSERT_TRUE(blocked.Send(post));
    EXPECT_EQ(StatusOf(blocked.ReadAll()), "HTTP/1.1 403 Forbidden");
}

TEST_F(HostileInputTest, ABodyTricklingInIsCutOffAtItsDeadline) {
    folder.WriteScript("cgi-bin/echo.exe", "printf 'Content-Type: text/plain\\r\\n\\r\\n'\ncat\n");
    RawClient trickle(Port(), 10s);
    ASSERT_TRUE(trickle.Send("POST /cgi-bin/echo.exe HTTP/1.0\r\nContent-Length: 100\r\n\r\n"));
    // One byte every half second would keep an idle timer alive for ever;
    // the body's one deadline (2 s here) ends it while it still trickles.
    bool closed = false;
    for (int i = 0; i < 12 && !closed; ++i) {
        std::this_thread::sleep_for(500ms);
        closed = !trickle.Send("x");
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(StatusOf(Fetch("/index.htm")), "HTTP/1.1 200 OK");
}

TEST_F(HostileInputTest, EveryParsedRequestLeavesOneEscapedRecord) {
    const std::string attempts[] = {
        "GET /index.htm?\x1b[2J\x1b]0;owned\x07 HTTP/1.0\r\n\r\n",
        "GET /x\rFAKE,[01/Jan/2026:00:00:00],GET /forged HTTP/1.0\r\n\r\n",
        "GET /%2e%2e/users.lst HTTP/1.0\r\n\r\n",
        "GET /a\x1b[31m.htm HTTP/1.0\r\n\r\n",
        "GET /private/ HTTP/1.0\r\n\r\n",
    };
    for (const std::string& attempt : attempts) {
        Send(attempt);
    }
    folder.WriteAddresses(config::kBlockList, {"127.0.0.1"});
    Fetch("/blocked-too.htm");
    engine.StopListener();  // flushes the log
    const std::string records = folder.Read("quorvane.log");
    size_t count = 0;
    for (size_t at = records.find("\r\n"); at != std::string::npos;
         at = records.find("\r\n", at + 2)) {
        ++count;
    }
    EXPECT_EQ(count, 1 + std::size(attempts) + 1) << records;  // with the set-up's own request
    EXPECT_NE(records.find("/blocked-too.htm"), std::string::npos);
    EXPECT_NE(records.find("\\x1B[2J"), std::string::npos);
    EXPECT_EQ(records.find("\nFAKE"), std::string::npos);
    const std::string view = observer.Log();
    EXPECT_EQ(view.find('\x1b'), std::string::npos) << "the log view drives no terminal";
    EXPECT_NE(view.find("index.htm?\\x1B[2J\\x1B]0;owned\\x07"), std::string::npos) << view;
}

TEST_F(HostileInputTest, NamesAreNeverReflectedAsMarkup) {
    folder.Write("www/list/a&b<c>\"d'.txt", "x");
    const std::string listing = Fetch("/list/");
    EXPECT_NE(listing.find("a&amp;b&lt;c&gt;&quot;d&#39;.txt"), std::string::npos);
    EXPECT_NE(listing.find("href=\"/list/a%26b%3Cc%3E%22d%27.txt\""), std::string::npos);
    for (std::string_view attempt :
         {"/<script>alert(1)</script>.htm", "/%3Cscript%3E.htm", "/\"onload=x.htm"}) {
        const std::string reply = Fetch(attempt);
        EXPECT_EQ(reply.find("<script>"), std::string::npos) << attempt;
        EXPECT_EQ(reply.find("onload"), std::string::npos) << attempt;
    }
}

TEST_F(HostileInputTest, OversizedHeadsAndBodiesAreCutOrRefused) {
    EXPECT_EQ(StatusOf(Send("GET / HTTP/1.0\r\n" + std::string(200000, 'h') + "\r\n\r\n")),
              "HTTP/1.1 431 Request Header Fields Too Large");
    EXPECT_FALSE(
        StatusOf(Send("GET /" + std::string(100000, 'a') + ".htm HTTP/1.0\r\n\r\n")).empty());
    for (std::string_view length : {"8388609", "18446744073709551616"}) {
        EXPECT_EQ(StatusOf(Send("POST /cgi-bin/form.pl HTTP/1.0\r\nContent-Length: " +
                                std::string(length) + "\r\n\r\n")),
                  "HTTP/1.1 413 Content Too Large");
    }
    // More body than announced is discarded, not taken as a second request.
    const std::string extra =
        Send("POST / HTTP/1.0\r\nContent-Length: 2\r\n\r\nabGET /u.txt HTTP/1.0\r\n\r\n");
    EXPECT_EQ(StatusOf(extra), "HTTP/1.1 200 OK");
    EXPECT_EQ(extra.find("quorvane\""), std::string::npos);
}

// How many replies of the server a stream holds.
size_t RepliesIn(const std::string& stream) {
    size_t count = 0;
    for (size_t at = stream.find("\r\nServer: Quorvane2000\r\n"); at != std::string::npos;
         at = stream.find("\r\nServer: Quorvane2000\r\n", at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(HostileInputTest, AHeadOutOfFormIsRefusedWholeSoNoBodyPassesForARequest) {
    // Each would hide a second request in its body for a lenient reader.
    const std::string smuggled = "GET /u.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const std::string length = "Content-Length: " + std::to_string(smuggled.size());
    const std::string lines[] = {
        "Content-Length : " + std::to_string(smuggled.size()) + "\r\n",
        "Content-Length\t: " + std::to_string(smuggled.size()) + "\r\n",
        "Transfer-Encoding : chunked\r\n",
        std::string("Content-Len\0gth: ", 17) + std::to_string(smuggled.size()) + "\r\n",
        "Content-Length: 0\r\n " + std::to_string(smuggled.size()) + "\r\n",
        "Content-Length: 0\r\n\t" + std::to_string(smuggled.size()) + "\r\n",
        " " + length + "\r\n",
        "X-CR: a\rb\r\n" + length + "\r\n",
        length + "\rX: y\r\n",
        "Content-Length " + std::to_string(smuggled.size()) + "\r\n",
        ": " + length + "\r\n",
        "Cont(ent-Length: " + std::to_string(smuggled.size()) + "\r\n",
        "X: a\x7f"
        "b\r\n" +
            length + "\r\n",
        "X: a\x01"
        "b\r\n" +
            length + "\r\n",
    };
    for (const std::string& line : lines) {
        RawClient client(Port());
        ASSERT_TRUE(
            client.Send("POST /index.htm HTTP/1.1\r\nHost: x\r\n" + line + "\r\n" + smuggled));
        const std::optional<std::string> stream = client.ReadToClose();
        ASSERT_TRUE(stream.has_value()) << line << ": the connection must close";
        EXPECT_EQ(StatusOf(*stream), kBadRequest) << line;
        EXPECT_EQ(RepliesIn(*stream), 1u) << line;
        EXPECT_EQ(stream->find("quorvane\""), std::string::npos) << line;
    }
    // An empty line after a line ended by LF alone ends the head: what
    // follows is never read as more of it.
    const std::string afterTheEnd = Send("GET /private/index.htm HTTP/1.1\r\nHost: x\n\r\n" +
                                         std::string(kGuest) + "Connection: close\r\n\r\n");
    EXPECT_EQ(StatusOf(afterTheEnd), kChallenge);
    EXPECT_EQ(afterTheEnd.find("PRIVATE-PAGE"), std::string::npos);
    EXPECT_EQ(StatusOf(Send("GET /index.htm HTTP/1.0\r\nX: y\n\r\n")), "HTTP/1.1 200 OK");
    // A CR that ends no line is refused in the request line too.
    EXPECT_EQ(StatusOf(Send("GET /index.htm HTTP/1.1\rX\r\nHost: x\r\n\r\n")), kBadRequest);
}

TEST_F(HostileInputTest, NoAnswerToHeadCarriesABodyWhateverWentWrong) {
    folder.WriteScript(
        "cgi-bin/whole.exe",
        "printf 'HTTP/1.0 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\nNPH-BODY'\n");
    const std::string heads[] = {
        "HEAD /../x HTTP/1.1\r\nHost: x\r\n\r\n",
        "HEAD / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n",
        "HEAD / HTTP/1.1\r\nHost: x\r\nContent-Length : 1\r\n\r\n",
        "HEAD /%2e%2e/users.lst HTTP/1.0\r\n\r\n",
        "HEAD /missing.htm HTTP/1.0\r\n\r\n",
        "HEAD /private/ HTTP/1.0\r\n\r\n",
        "HEAD /cgi-bin/whole.exe HTTP/1.0\r\n\r\n",
        "HEAD /index.htm HTTP/1.0\r\nRange: bytes=99999-\r\n\r\n",
        "HEAD / HTTP/1.1\r\n" + std::string(20000, 'h') + "\r\n\r\n",
    };
    for (const std::string& head : heads) {
        const std::string reply = Send(head);
        ASSERT_FALSE(reply.empty()) << head;
        EXPECT_EQ(reply.find("\r\n\r\n") + 4, reply.size()) << head.substr(0, 60) << reply;
    }
}

TEST_F(HostileInputTest, AScriptsBodylessStatusesEndWithTheirHead) {
    const auto script = [&](std::string_view name, std::string_view status) {
        folder.WriteScript(
            "cgi-bin/" + std::string(name),
            "printf 'Status: " + std::string(status) +
                "\\r\\nContent-Type: text/plain\\r\\n\\r\\nGET /u.txt HTTP/1.1\\r\\n\\r\\n'\n");
    };
    script("none.exe", "204 No Content");
    script("same.exe", "304 Not Modified");
    script("interim.exe", "103 Early Hints");
    struct Case {
        const char* path;
        std::string_view status;
    };
    for (const Case& c : {Case{"/cgi-bin/none.exe", "HTTP/1.1 204 No Content"},
                          Case{"/cgi-bin/same.exe", "HTTP/1.1 304 Not Modified"},
                          Case{"/cgi-bin/interim.exe", "HTTP/1.1 500 Internal Server Error"}}) {
        RawClient client(Port());
        ASSERT_TRUE(client.Send("GET " + std::string(c.path) + " HTTP/1.1\r\nHost: x\r\n\r\n" +
                                "GET /index.htm HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        const std::optional<std::string> stream = client.ReadToClose();
        ASSERT_TRUE(stream.has_value()) << c.path;
        EXPECT_EQ(StatusOf(*stream), c.status) << c.path;
        EXPECT_EQ(RepliesIn(*stream), 2u) << c.path << *stream;
        EXPECT_EQ(stream->find("GET /u.txt"), std::string::npos) << c.path;
        EXPECT_NE(stream->find("<html>home"), std::string::npos) << c.path;
        if (c.status != "HTTP/1.1 500 Internal Server Error") {
            const std::string head = stream->substr(0, stream->find("\r\n\r\n"));
            EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
        }
    }
}

TEST_F(HostileInputTest, SlowClientsDoNotStarveANormalOne) {
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 500; ++i) {
        slow.push_back(std::make_unique<RawClient>(Port()));
        ASSERT_TRUE(slow.back()->Send("G"));
    }
    for (auto& client : slow) {
        client->Send("E");
    }
    EXPECT_EQ(StatusOf(Fetch("/index.htm")), "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace quorvane::testing
