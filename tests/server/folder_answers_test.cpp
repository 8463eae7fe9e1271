// The modern folder page on the road: its page, JSON, search, zip and
// thumbnails, each reached by the same rules as the classic listing.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "config/list_files.h"
#include "support/child_process.h"
#include "support/reply_text.h"
#include "support/test_site.h"

namespace quorvane::server {
namespace {

constexpr std::string_view kGuest =
    "Authorization: Basic Z3Vlc3Q6cXVvcnZhbmU=\r\n";                              // guest:quorvane
constexpr std::string_view kWrong = "Authorization: Basic Z3Vlc3Q6d3Jvbmc=\r\n";  // guest:wrong

class FolderAnswersTest : public ::testing::Test, public testing::TestSite {
  protected:
    FolderAnswersTest() {
        Settings(true, true);
        folder.WriteDirs({{"/", "www"},
                          {"/vault/", "www/vault", true},
                          {"/cgi-bin/", "www/cgi-bin", false, true, false},
                          {"/drop/", "drop", false, false, false, true, true}});
        folder.WriteUsers({{"guest", "quorvane"}});
        folder.Write("www/notes.txt", "plain notes\n");
        folder.Write("www/photo.png", "not really a picture");
        folder.Write("www/.hidden.txt", "hidden");
        folder.Write("www/sub/deep/found-me.txt", "deep");
        folder.Write("www/vault/found-secret.txt", "secret");
        folder.Write("www/cgi-bin/found-script.pl", "print 1;");
        folder.Write("drop/mine.txt", "mine");
        std::filesystem::create_directory_symlink("/etc", folder.Path() / "www/found-outside");
    }

    void Settings(bool browsing, bool modern) {
        folder.WriteSettings({{"HomePage", "RootDirectory", "www"},
                              {"Documents", "DirectoryBrowsing", browsing ? "1" : "0"},
                              {"Documents", "ListingStyle", modern ? "Modern" : "Classic"}});
    }

    http::Response Ask(std::string_view target, std::string_view headers = "") {
        return Handle("GET " + std::string(target) + " HTTP/1.1\r\nHost: x\r\n" +
                      std::string(headers) + "\r\n")
            .reply;
    }

    // The names a zip holds, one per line, as Python's zipfile reads them;
    // `meanwhile` runs once the first piece is out.
    std::string ZipNames(const http::Response& reply, std::function<void()> meanwhile = {}) {
        const auto* streamed = std::get_if<std::shared_ptr<http::StreamedBody>>(&reply.body);
        if (streamed == nullptr) {
            return "not streamed";
        }
        const std::filesystem::path file = folder.Path() / "taken.zip";
        std::ofstream out(file, std::ios::binary);
        for (std::string_view bytes = (*streamed)->Next(); !bytes.empty();
             bytes = (*streamed)->Next()) {
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (meanwhile) {
                std::exchange(meanwhile, nullptr)();
            }
        }
        out.close();
        if ((*streamed)->Failed()) {
            return "failed";
        }
        return testing::RunCommand(
                   "python3 -c 'import sys, zipfile; "
                   "print(*sorted(zipfile.ZipFile(sys.argv[1]).namelist()), "
                   "sep=\"\\n\")' " +
                   file.string())
            .output;
    }
};

TEST_F(FolderAnswersTest, ThePageIsOneSelfContainedPageWithItsOwnPolicy) {
    const http::Response page = Ask("/");
    EXPECT_EQ(page.code, 200);
    EXPECT_EQ(page.Field("Content-Type"), "text/html; charset=utf-8");
    const std::string policy = page.Field("Content-Security-Policy").value_or("");
    EXPECT_NE(policy.find("script-src 'sha256-"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("sandbox"), std::string::npos);
    EXPECT_EQ(page.Field("X-Content-Type-Options"), "nosniff");
    const std::string body = testing::BodyText(page);
    EXPECT_NE(body.find("notes.txt"), std::string::npos);
    // Nothing is fetched from elsewhere, so the page works with no internet.
    for (const char* absent : {".hidden.txt", "quorvane.ini", "src=\"http", "href=\"http",
                               "url(http", "src=\"//", "href=\"//"}) {
        EXPECT_EQ(body.find(absent), std::string::npos) << absent;
    }
    // A folder visitors write to shows its page unsandboxed, with its tools;
    // the files in it stay sandboxed.
    const http::Response drop = Ask("/drop/");
    EXPECT_EQ(drop.Field("Content-Security-Policy").value_or("").find("sandbox"),
              std::string::npos);
    EXPECT_EQ(Ask("/drop/mine.txt").Field("Content-Security-Policy"), "sandbox");
}

TEST_F(FolderAnswersTest, JsonIsAskedForByQueryOrByAccept) {
    for (const auto& [target, headers] :
         {std::pair<std::string_view, std::string_view>{"/?format=json", ""},
          {"/", "Accept: application/json\r\n"}}) {
        const http::Response json = Ask(target, headers);
        EXPECT_EQ(json.Field("Content-Type"), "application/json") << target;
        const std::string body = testing::BodyText(json);
        EXPECT_NE(body.find("\"notes.txt\""), std::string::npos) << body;
        EXPECT_EQ(body.find(".hidden"), std::string::npos);
        EXPECT_NE(body.find("\"mayUpload\":false"), std::string::npos) << body;
    }
    // A browser's own Accept asks for the page.
    EXPECT_EQ(Ask("/", "Accept: text/html,application/json;q=0.9\r\n").Field("Content-Type"),
              "text/html; charset=utf-8");
    EXPECT_NE(testing::BodyText(Ask("/drop/?format=json")).find("\"mayUpload\":true"),
              std::string::npos);
}

// A search shows what the listing would: nothing hidden, nothing outside the
// served folder, a secure folder's names only to its users.
TEST_F(FolderAnswersTest, SearchShowsOnlyWhatTheVisitorCouldList) {
    const auto found = [&](std::string_view headers) {
        return testing::BodyText(Ask("/?format=json&q=found", headers));
    };
    const std::string open = found("");
    EXPECT_NE(open.find("sub/deep/found-me.txt"), std::string::npos) << open;
    EXPECT_NE(open.find("cgi-bin/found-script.pl"), std::string::npos);  // listed, as by name
    EXPECT_EQ(open.find("found-secret"), std::string::npos);
    EXPECT_EQ(open.find("found-outside"), std::string::npos);
    EXPECT_EQ(found(kWrong).find("found-secret"), std::string::npos);
    EXPECT_NE(found(kGuest).find("vault/found-secret.txt"), std::string::npos);
    // From a folder below the root, paths are the folder's own.
    const std::string below = testing::BodyText(Ask("/sub/?format=json&q=found"));
    EXPECT_NE(below.find("\"deep/found-me.txt\""), std::string::npos) << below;
}

// A zip holds what may be read: no hidden names, no script sources, nothing
// outside, a secure folder only with its credentials.
TEST_F(FolderAnswersTest, TheZipHoldsOnlyWhatTheVisitorMayRead) {
    const http::Response zip = Ask("/?format=zip");
    EXPECT_EQ(zip.Field("Content-Type"), "application/zip");
    EXPECT_EQ(zip.Field("Content-Disposition"),
              "attachment; filename=\"desk.zip\"; filename*=UTF-8''desk.zip");
    const std::string names = ZipNames(zip);
    EXPECT_NE(names.find("desk/sub/deep/found-me.txt"), std::string::npos) << names;
    for (const char* absent : {".hidden", "found-secret", "found-script", "found-outside"}) {
        EXPECT_EQ(names.find(absent), std::string::npos) << absent << "\n" << names;
    }
    EXPECT_NE(ZipNames(Ask("/?format=zip", kGuest)).find("desk/vault/found-secret.txt"),
              std::string::npos);
    const std::string picked = ZipNames(Ask("/?format=zip&pick=notes.txt&pick=..&pick=vault"));
    EXPECT_EQ(picked, "desk/\ndesk/notes.txt\n") << picked;
    // A virtual directory's zip is named as the visitor knows it.
    const http::Response drop = Ask("/drop/?format=zip");
    EXPECT_EQ(drop.Field("Content-Disposition"),
              "attachment; filename=\"drop.zip\"; filename*=UTF-8''drop.zip");
    EXPECT_EQ(ZipNames(drop), "drop/\ndrop/mine.txt\n");
}

// A site served from the program folder itself never gives out the
// program's own files, by the page, its search or its zip.
TEST_F(FolderAnswersTest, TheProgramsOwnFilesStayOutOfEverything) {
    folder.WriteSettings({{"HomePage", "RootDirectory", "."},
                          {"Documents", "DirectoryBrowsing", "1"},
                          {"Documents", "ListingStyle", "Modern"}});
    folder.WriteDirs({{"/", "."}, {"/vault/", "www/vault", true}});
    const std::string names = ZipNames(Ask("/?format=zip", kGuest));
    EXPECT_NE(names.find("desk/www/notes.txt"), std::string::npos) << names;
    const std::string found = testing::BodyText(Ask("/?format=json&q=.", kGuest));
    const std::string page = testing::BodyText(Ask("/", kGuest));
    for (const char* own : {"quorvane.ini", "users.lst", "dirs.lst"}) {
        EXPECT_EQ(names.find(own), std::string::npos) << own;
        EXPECT_EQ(found.find(own), std::string::npos) << own;
        EXPECT_EQ(page.find(own), std::string::npos) << own;
    }
}

// With browsing off, or on the classic style, the page's companions answer
// exactly as the listing does.
TEST_F(FolderAnswersTest, WhereNoModernPageIsShownItsCompanionsRevealNothing) {
    for (const bool browsing : {false, true}) {
        Settings(browsing, false);
        const std::string plain = testing::WireText(Ask("/sub/"));
        for (const char* query : {"?format=json", "?format=zip", "?q=found", "?sort=size"}) {
            EXPECT_EQ(testing::WireText(Ask("/sub/" + std::string(query))), plain)
                << browsing << query;
        }
        EXPECT_EQ(Ask("/photo.png?format=thumbnail").Field("Content-Type"), "image/png");
    }
    Settings(false, true);
    for (const char* query : {"", "?format=json", "?format=zip", "?q=found"}) {
        EXPECT_EQ(Ask("/sub/" + std::string(query)).code, 404) << query;
    }
}

// A thumbnail is made only from an image the visitor may read, and is
// current once the client holds its tag.
TEST_F(FolderAnswersTest, ThumbnailsComeFromReadableImagesOnly) {
    folder.Write("www/vault/locked.png", "locked");
    const Outcome wanted = Handle("GET /photo.png?format=thumbnail HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(wanted.thumbnail.has_value());
    EXPECT_EQ(wanted.thumbnail->reply.Field("Content-Type"), "image/webp");
    const std::string tag = wanted.thumbnail->reply.Field("ETag").value_or("");
    const Outcome current = Handle(
        "GET /photo.png?format=thumbnail HTTP/1.1\r\nHost: x\r\n"
        "If-None-Match: " +
        tag + "\r\n\r\n");
    EXPECT_FALSE(current.thumbnail.has_value());
    EXPECT_EQ(current.reply.code, 304);
    const Outcome locked =
        Handle("GET /vault/locked.png?format=thumbnail HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_FALSE(locked.thumbnail.has_value());
    EXPECT_EQ(locked.reply.code, 401);
    EXPECT_FALSE(Handle("GET /notes.txt?format=thumbnail HTTP/1.1\r\nHost: x\r\n\r\n").thumbnail);
}

// Every way into the tree agrees with a direct GET: a file is in the zip,
// in a search, or made a thumbnail of exactly when a GET of its path, with
// the same credentials, would give it out. Links into a secure folder, a
// secure folder mapped inside an open one, a folder naming its own users,
// and links leading out are each tried with no, wrong, and partly right
// credentials.
TEST_F(FolderAnswersTest, EveryWayInAgreesWithADirectGet) {
    folder.WriteDirs({{"/", "www"},
                      {"/vault/", "www/vault", true},
                      {"/staff/", "www/staff", true, false, false, false, false, {"boss"}},
                      {"/inner/", "www/sub/inner", true},
                      {"/cgi-bin/", "www/cgi-bin", false, true, true}});
    folder.WriteUsers({{"guest", "quorvane"}, {"boss", "quorvane"}});
    folder.Write("www/staff/found-staff.txt", "staff");
    folder.Write("www/sub/inner/found-inner.txt", "inner");
    folder.Write("www/cgi-bin/deeper/found-nested.cgi", "nested");
    folder.Write("www/cgi-bin/found-program.exe", "exe");
    folder.Write("www/cgi-bin/found-upper.PL", "upper");
    folder.Write("www/vault/found-picture.png", "png");
    const std::filesystem::path www = folder.Path() / "www";
    std::filesystem::create_directory_symlink("vault", www / "found-rel-vault");
    std::filesystem::create_directory_symlink(www / "staff", www / "found-abs-staff");
    std::filesystem::create_directory_symlink("sub/inner", www / "found-to-inner");
    std::filesystem::create_symlink("vault/found-picture.png", www / "found-linked.png");
    std::filesystem::create_symlink("../quorvane.ini", www / "found-ini.txt");
    std::filesystem::create_directory_symlink("..", www / "found-program-folder");
    std::filesystem::create_directory_symlink("/proc/self", www / "found-proc");
    std::filesystem::create_symlink("/etc/passwd", www / "found-passwd.png");
    const std::vector<std::string> files = {"sub/deep/found-me.txt",
                                            "vault/found-secret.txt",
                                            "staff/found-staff.txt",
                                            "sub/inner/found-inner.txt",
                                            "inner/found-inner.txt",
                                            "found-rel-vault/found-secret.txt",
                                            "found-abs-staff/found-staff.txt",
                                            "found-to-inner/found-inner.txt",
                                            "found-linked.png",
                                            "found-ini.txt",
                                            "found-program-folder/quorvane.ini",
                                            "found-proc/environ",
                                            "found-passwd.png",
                                            "cgi-bin/found-script.pl",
                                            "cgi-bin/deeper/found-nested.cgi",
                                            "cgi-bin/found-program.exe",
                                            "cgi-bin/found-upper.PL",
                                            "vault/found-picture.png"};
    constexpr std::string_view kBoss = "Authorization: Basic Ym9zczpxdW9ydmFuZQ==\r\n";
    for (const std::string_view who : {std::string_view(), kWrong, kGuest, kBoss}) {
        // Started inside, each answers as the folder's page does.
        for (const std::string start :
             {"found-rel-vault/", "found-abs-staff/", "found-to-inner/", "inner/", "staff/"}) {
            const bool page = Ask("/" + start, who).code == 200;
            for (const char* query : {"?format=zip", "?format=json", "?q=found"}) {
                EXPECT_EQ(Ask("/" + start + query, who).code == 200, page) << start << query;
            }
        }
        const std::string zip = ZipNames(Ask("/?format=zip", who));
        const std::string search = testing::BodyText(Ask("/?format=json&q=found", who));
        for (const std::string& file : files) {
            const http::Response direct = Ask("/" + file, who);
            const bool script = file.starts_with("cgi-bin/");
            // A GET follows a link out of the site; a walk never does.
            const bool given = direct.code == 200 && !script && file != "found-passwd.png";
            SCOPED_TRACE(std::string(who) + file);
            const bool zipped = zip.find("desk/" + file + "\n") != std::string::npos;
            EXPECT_EQ(zipped, given) << zip;
            // A search lists a script by name, and otherwise what the zip holds.
            EXPECT_EQ(search.find("\"" + file + "\"") != std::string::npos, script || zipped)
                << search;
            if (file.ends_with(".png")) {
                const Outcome thumb =
                    Handle("GET /" + file + "?format=thumbnail HTTP/1.1\r\nHost: x\r\n" +
                           std::string(who) + "\r\n");
                EXPECT_EQ(thumb.thumbnail.has_value(), direct.code == 200);
            }
        }
    }
}

// What a secure folder holds, gathered by a search or zip of an open folder,
// stays out of the browser's cache as the secure folder's own pages do.
TEST_F(FolderAnswersTest, SecureThingsGatheredFromAnOpenFolderAreNotCached) {
    for (const char* target : {"/?format=json&q=found", "/?q=found", "/?format=zip"}) {
        EXPECT_EQ(Ask(target, kGuest).Field("Cache-Control"), "no-store") << target;
    }
    EXPECT_EQ(Ask("/vault/?format=json", kGuest).Field("Cache-Control"), "no-store");
}

// Picks name entries of the folder itself, however they are spelled.
TEST_F(FolderAnswersTest, PicksNeverLeaveTheFolder) {
    std::string many = "/sub/?format=zip";
    for (int i = 0; i < 2000; ++i) {
        many += "&pick=n" + std::to_string(i);
    }
    for (const std::string& target :
         {std::string(
              "/sub/?format=zip&pick=x&pick=..%2Fvault&pick=%2Fetc&pick=deep%2Ffound-me.txt"),
          std::string("/sub/?format=zip&pick=x&pick=.&pick=%2E%2E&pick=deep%00x&pick=/"),
          std::string("/sub/?format=zip&pick=../notes.txt&pick=..%5cnotes.txt"), many}) {
        EXPECT_EQ(ZipNames(Ask(target)), "sub/\n") << target.substr(0, 80);
    }
    EXPECT_EQ(ZipNames(Ask("/sub/?format=zip&pick=deep&pick=deep")),
              "sub/\nsub/deep/\nsub/deep/found-me.txt\n");
}

// A file swapped, while its zip is sent, for a pipe or for a link to a file
// the visitor may not read is left out; the zip still ends.
TEST_F(FolderAnswersTest, AFileSwappedDuringItsZipIsLeftOut) {
    const std::filesystem::path sub = folder.Path() / "www/sub";
    folder.Write("www/sub/a.png", std::string(1 << 20, 'p'));  // stored, so sent in pieces
    const std::vector<std::function<void(const std::filesystem::path&)>> swaps = {
        [](const std::filesystem::path& z) { ASSERT_EQ(::mkfifo(z.c_str(), 0644), 0); },
        [](const std::filesystem::path& z) { std::filesystem::create_symlink("/etc/passwd", z); },
        [this](const std::filesystem::path& z) {
            std::filesystem::create_symlink(folder.Path() / "www/vault/found-secret.txt", z);
        }};
    for (const auto& swap : swaps) {
        folder.Write("www/sub/z.txt", "z");
        const std::string names = ZipNames(Ask("/sub/?format=zip"), [&] {
            std::filesystem::remove(sub / "z.txt");
            swap(sub / "z.txt");
        });
        EXPECT_EQ(names, "sub/\nsub/a.png\nsub/deep/\nsub/deep/found-me.txt\n");
        std::filesystem::remove(sub / "z.txt");
    }
}

// A folder whose name holds quotes, a line break or right-to-left marks
// names its zip in one header line, or is not reached at all.
TEST_F(FolderAnswersTest, OnlyAFewZipsAreMadeAtOnce) {
    std::vector<http::Response> held;
    for (size_t i = 0; i < kZipsAtOnce; ++i) {
        held.push_back(Ask("/?format=zip"));
        ASSERT_EQ(held.back().code, 200) << i;
    }
    const http::Response refused = Ask("/sub/?format=zip");
    EXPECT_EQ(refused.code, 503);
    EXPECT_EQ(refused.Field("Retry-After"), std::to_string(kZipRetrySeconds));
    held.pop_back();  // a zip sent, or its client gone
    EXPECT_EQ(ZipNames(Ask("/sub/?format=zip")), "sub/\nsub/deep/\nsub/deep/found-me.txt\n");
}

TEST_F(FolderAnswersTest, AZipsNameCannotBreakItsHeader) {
    folder.Write("www/a\"b;c%d\xE2\x80\xAEgnp.exe/f.txt", "x");
    folder.Write("www/a\r\nSet-Cookie: x=1/f.txt", "x");
    const http::Response quoted = Ask("/a%22b;c%25d%E2%80%AEgnp.exe/?format=zip");
    EXPECT_EQ(quoted.Field("Content-Disposition"),
              "attachment; filename=\"a_b;c_d_gnp.exe.zip\"; "
              "filename*=UTF-8''a%22b%3Bc%25d%E2%80%AEgnp.exe.zip");
    const std::string broken = testing::WireText(Ask("/a%0D%0ASet-Cookie:%20x=1/?format=zip"));
    EXPECT_EQ(broken.find("\r\nSet-Cookie"), std::string::npos) << broken.substr(0, 300);
}

}  // namespace
}  // namespace quorvane::server
