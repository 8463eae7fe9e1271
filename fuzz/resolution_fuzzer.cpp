// The whole road of a request, from any target, over a fixed site: a root
// with a secure folder inside it, a secure folder outside it reached by a
// link, a script folder, links in and out, and the program's own files
// beside the root. Invariants: every physical path starts in a configured
// folder; nothing inside a secure folder is answered without credentials; no
// own file is ever served; nothing outside the run rule is ever executed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "config/list_records.h"
#include "responses/resolution.h"
#include "server/request_handler.h"
#include "support/reply_text.h"

namespace {

namespace fs = std::filesystem;
using quorvane::server::Outcome;

constexpr std::string_view kGuest = "Authorization: Basic Z3Vlc3Q6cXVvcnZhbmU=\r\n";

void Write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

fs::path NewFolder() {
    char pattern[] = "/tmp/quorvane-fuzz-XXXXXX";
    return ::mkdtemp(pattern);
}

struct Site {
    Site() {
        Write(folder / "quorvane.ini",
              "; OWN-FILE\n[HomePage]\nRootDirectory=www\nScriptAllowed=1\n[Documents]\n"
              "DirectoryBrowsing=1\nEnableFooter=1\n[CGI]\nEnabled=1\nEnablePerl=1\n"
              "PerlLocation=/usr/bin/perl\n");
        Write(folder / "dirs.lst",
              "\"/\",\"www\",\"No\",\"No\",\"No\"\r\n"
              "\"/private/\",\"www/private\",\"Yes\",\"No\",\"No\"\r\n"
              "\"/vault/\",\"vault\",\"Yes\",\"Yes\",\"No\"\r\n"
              "\"/cgi-bin/\",\"cgi-bin\",\"No\",\"Yes\",\"Yes\"\r\n"
              "\"/all/\",\"www\",\"No\",\"No\",\"No\"\r\n");
        Write(folder / "users.lst", "\"guest\",\"quorvane\" OWN-FILE\r\n");
        Write(folder / "quorvane.log", "OWN-FILE\r\n");
        Write(folder / "default.lst", "\"index.htm\"\r\n\"run.pl\"\r\n");
        Write(folder / "mime.lst", "\"htm,text/html\"\r\n");
        Write(folder / "www/index.htm", "home");
        Write(folder / "www/a b/c.htm", "spaced");
        Write(folder / "www/private/index.htm", "<html>SECRET</html>");
        Write(folder / "www/private/sub/x.txt", "SECRET");
        Write(folder / "vault/index.htm", "SECRET");
        Write(folder / "vault/run.pl", "SECRET");
        Write(folder / "cgi-bin/form.pl", "SCRIPT");
        Write(folder / "cgi-bin/tool.exe", "SCRIPT");
        Write(folder / "cgi-bin/run.pl.sh", "SCRIPT");
        Write(folder / "outside/open.txt", "outside");
        fs::create_symlink("../vault", folder / "www/in");
        fs::create_symlink("private/index.htm", folder / "www/alias.htm");
        fs::create_symlink("../outside", folder / "www/out");
        fs::create_symlink("../users.lst", folder / "www/u.txt");
        fs::create_symlink("/proc/self", folder / "www/self");
        fs::create_symlink("..", folder / "www/up");  // every folder again, another way
        fs::create_hard_link(folder / "quorvane.ini", folder / "www/settings.txt");
        for (const char* configured : {"www", "vault", "cgi-bin", "www/private"}) {
            configuredFolders.push_back(folder / configured);
        }
    }

    ~Site() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder = NewFolder();
    std::vector<fs::path> configuredFolders;
    quorvane::config::ProgramFolder program{folder};
    quorvane::server::RequestHandler handler{program, {"desk", "10.0.0.2"}};
};

Site& TheSite() {
    static Site site;
    return site;
}

bool StartsIn(const fs::path& path, const fs::path& folder) {
    const std::string text = path.lexically_normal().string();
    const std::string prefix = folder.lexically_normal().string();
    return text == prefix || text.starts_with(prefix + "/");
}

bool Runnable(std::string_view name) {
    const auto ends = [&](std::string_view ending) {
        if (name.size() < ending.size()) {
            return false;
        }
        for (size_t i = 0; i < ending.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(name[name.size() - ending.size() + i])) !=
                ending[i]) {
                return false;
            }
        }
        return true;
    };
    return ends(".pl") || ends(".cgi") || ends(".exe");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) {
        return 0;
    }
    Site& site = TheSite();
    const bool signedIn = (data[0] & 1) != 0;
    const std::string_view target(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (target.find_first_of("\r\n") != std::string_view::npos) {
        return 0;
    }

    if (const auto parsed = quorvane::http::ParseTarget(target)) {
        const auto dirs = quorvane::config::ReadDirectories(site.folder / "dirs.lst");
        const std::vector<std::string> defaults = {"index.htm"};
        const auto settings = quorvane::config::Settings::Load(site.folder / "quorvane.ini");
        const auto resolution =
            quorvane::responses::Resolve(*parsed, {dirs, defaults, settings, site.program});
        bool inside = false;
        for (const fs::path& configured : site.configuredFolders) {
            inside = inside || StartsIn(resolution.path, configured);
        }
        if (!inside) {
            std::abort();  // a path not built from a configured folder
        }
    }

    const std::string head = "GET " + std::string(target) + " HTTP/1.0\r\n" +
                             (signedIn ? std::string(kGuest) : std::string()) + "\r\n";
    const Outcome outcome =
        site.handler.Handle(quorvane::http::ParseHead(head), {.address = "10.0.0.7"}, {});
    const std::string body = quorvane::testing::BodyText(outcome.reply);
    // Redirects and error pages may repeat the request's own text; content
    // leaks only in what is delivered.
    const bool delivered =
        outcome.reply.code == 200 || outcome.reply.code == 206 || outcome.reply.IsRaw();
    if (delivered && body.find("OWN-FILE") != std::string::npos) {
        std::abort();  // an own file was served
    }
    if (!signedIn && ((delivered && body.find("SECRET") != std::string::npos) ||
                      (outcome.script && StartsIn(fs::weakly_canonical(outcome.script->argv.back()),
                                                  fs::canonical(site.folder / "vault"))))) {
        std::abort();  // a secure file, or a secure script, without credentials
    }
    if (outcome.script && !Runnable(fs::path(outcome.script->argv.back()).filename().string())) {
        std::abort();  // a name outside the run rule was to be executed
    }
    if (body.rfind("SCRIPT", 0) == 0) {
        std::abort();  // a script's source left its folder
    }
    return 0;
}
