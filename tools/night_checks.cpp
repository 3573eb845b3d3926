// The checks that quarn_night makes before it runs anything (see night_checks.h): the stored
// packages of the night read as the store keeps them, the folders and servers they name
// gathered from their connections and from the literals of their scripts, and each held
// against the night's server folder, --logs, --exchange and archive, so that a night that
// would fail on a folder fails before a row is written, naming the folder and the package.
#include "tools/night_checks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "model/object.h"
#include "store/server.h"
#include "text/ascii_case.h"

namespace quarn::tools {

namespace fs = std::filesystem;

namespace {

// A path of a package as a run reads it: "\" is a folder's separator, as "/" is.
fs::path hostPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return fs::path(path);
}

// The path absolute and normal, without a "/" at its end.
fs::path normal(const fs::path& p) {
    std::error_code ec;
    fs::path n = fs::absolute(p, ec);
    if (ec) n = p;
    n = fs::weakly_canonical(n, ec).lexically_normal();
    if (ec) n = fs::absolute(p, ec).lexically_normal();
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

// Whether `inner` is `outer` or lies below it.
bool inside(const fs::path& inner, const fs::path& outer) {
    const fs::path i = normal(inner), o = normal(outer);
    const auto [oEnd, iEnd] = std::mismatch(o.begin(), o.end(), i.begin(), i.end());
    (void)iEnd;
    return oEnd == o.end();
}

// A connection's text, from its own property or else its OLE DB property, as a run reads it.
std::string connectionText(const dts::Object& conn, std::string_view property, std::string_view oleDbName) {
    if (const dts::Value* v = conn.find(property); v && v->type != dts::ValueType::Empty) return v->asText();
    if (auto item = conn.collection("ConnectionProperties").find(oleDbName)) return item->get("Value").asText();
    return {};
}

// A string literal of a VBScript text and the name that stands right before it (the
// procedure that takes it as its first argument, as in `LoadFromSQLServer "…"`).
struct Literal {
    std::string before;
    std::string text;
};

std::vector<Literal> literals(std::string_view script) {
    std::vector<Literal> found;
    std::string before;
    auto skipLine = [&](std::size_t& i) {
        while (i < script.size() && script[i] != '\n') ++i;
    };
    for (std::size_t i = 0; i < script.size();) {
        const char c = script[i];
        if (c == '"') {
            std::string text;
            for (++i; i < script.size(); ++i) {
                if (script[i] == '"') {
                    if (i + 1 < script.size() && script[i + 1] == '"') {
                        text += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (script[i] == '\n') break;  // an unclosed literal ends with its line
                text += script[i];
            }
            found.push_back({before, std::move(text)});
            before.clear();
        } else if (c == '\'') {
            skipLine(i);
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t end = i;
            while (end < script.size() && (std::isalnum(static_cast<unsigned char>(script[end])) || script[end] == '_'))
                ++end;
            before = text::lowerAscii(std::string(script.substr(i, end - i)));
            i = end;
            if (before == "rem") skipLine(i);
        } else {
            if (c != ' ' && c != '\t' && c != '(') before.clear();
            ++i;
        }
    }
    return found;
}

// What one stored package names: its log folder, the export files that its data tasks read,
// the server folders that it reaches, and the string literals of its scripts.
struct PackageFacts {
    std::string name;
    std::optional<fs::path> logFolder;
    std::vector<fs::path> exports;
    std::vector<std::pair<std::string, std::string>> servers;  // the folder, and what names it
    std::vector<std::string> scriptLiterals;
};

PackageFacts factsOf(const std::string& name, const dts::Object& package) {
    PackageFacts f;
    f.name = name;
    // LOG\PACKAGE\Masterlog.txt: the package's own log folder stands in the log folder LOG.
    if (const std::string log = package.get("LogFileName").asText(); !log.empty())
        f.logFolder = hostPath(log).lexically_normal().parent_path().parent_path();

    std::map<std::int64_t, const dts::Object*> connections;
    for (const auto& c : package.collection("Connections").items()) {
        connections[c->get("ID").asNumber()] = c.get();
        if (c->get("ProviderID").asText().rfind("SQLOLEDB", 0) != 0) continue;
        const std::string source = connectionText(*c, "DataSource", "Data Source");
        // "(local)" is the server folder that the package was loaded from.
        if (!source.empty() && source != "(local)")
            f.servers.push_back({source, "its connection '" + c->get("Name").asText() + "'"});
    }
    for (const auto& t : package.collection("Tasks").items()) {
        const auto custom = t->child("CustomTask");
        const std::string& kind = custom->className();
        if (kind == "DTSDataPumpTask" || kind == "DTSDataDrivenQueryTask") {
            const auto it = connections.find(custom->get("SourceConnectionID").asNumber());
            if (it == connections.end() || it->second->get("ProviderID").asText().rfind("DTSFlatFile", 0) != 0)
                continue;
            std::string file = custom->get("SourceObjectName").asText();
            if (file.empty()) file = connectionText(*it->second, "DataSource", "Data Source");
            if (!file.empty()) f.exports.push_back(hostPath(file));
        } else if (kind == "DTSActiveScriptTask") {
            std::vector<Literal> found = literals(custom->get("ActiveXScript").asText());
            // A script that reads a switch stored off (a global variable False or 0, as the
            // master's RunImport... of a step that does not run) loads no package for the night.
            bool switchedOff = false;
            for (const Literal& l : found)
                if (const auto global = package.collection("GlobalVariables").find(l.text)) {
                    const dts::Value value = global->get("Value");
                    switchedOff = switchedOff || ((value.type == dts::ValueType::Bool ||
                                                   value.type == dts::ValueType::Int16 ||
                                                   value.type == dts::ValueType::Int32) &&
                                                  value.asNumber() == 0);
                }
            for (Literal& l : found) {
                if (l.before == "loadfromsqlserver") {
                    std::string task = custom->get("Description").asText();
                    if (task.empty()) task = custom->get("Name").asText();
                    f.servers.push_back({l.text, "the script of its task '" + task + "'"});
                }
                if (!switchedOff) f.scriptLiterals.push_back(std::move(l.text));
            }
        }
    }
    return f;
}

// The stored packages that the night runs, and those that their scripts load by name (the
// master's steps load the import packages), each once.
std::vector<PackageFacts> nightPackages(const store::Server& server, const NightCheckInput& in) {
    std::map<std::string, std::string> stored;  // lower case -> name
    for (const auto& info : server.listPackages()) stored[text::lowerAscii(info.name)] = info.name;
    std::vector<PackageFacts> packages;
    std::set<std::string> seen;
    std::vector<std::string> queue = {in.master, in.price};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto it = stored.find(text::lowerAscii(queue[i]));
        if (it == stored.end() || !seen.insert(it->first).second) continue;
        try {
            const dts::ObjectPtr package = server.loadPackage(it->second, in.login, in.password);
            packages.push_back(factsOf(it->second, *package));
        } catch (const std::exception&) {
            continue;  // a damaged package: its run names it, and nothing of it runs
        }
        for (const std::string& literal : packages.back().scriptLiterals)
            if (stored.count(text::lowerAscii(literal))) queue.push_back(literal);
    }
    return packages;
}

void checkServers(const std::vector<PackageFacts>& packages, const fs::path& server) {
    for (const PackageFacts& p : packages)
        for (const auto& [folder, where] : p.servers)
            if (!sameFolder(folder, server))
                throw NightRefused("package " + p.name + " names the server folder " + folder + " in " + where +
                                   ", not the night's server folder " + server.string() +
                                   " (a copy of the server folder, say): its runs would write there; generate the "
                                   "packages again with /DBSERVER:" + server.string());
}

// The log folder: the one of the packages, or that of --logs.
fs::path logFolder(const std::vector<PackageFacts>& packages, const NightCheckInput& in) {
    const PackageFacts* first = nullptr;
    for (const PackageFacts& p : packages) {
        if (!p.logFolder) continue;
        if (!first) {
            first = &p;
        } else if (!sameFolder(*p.logFolder, *first->logFolder)) {
            throw NightRefused("package " + first->name + " writes its log folder in " + first->logFolder->string() +
                               " and package " + p.name + " in " + p.logFolder->string() +
                               ": the night copies one log folder; generate the packages with the same /LOG");
        }
    }
    if (first && !in.logs.empty() && !sameFolder(in.logs, *first->logFolder))
        throw NightRefused("the option --logs names the folder " + in.logs.string() + ", but the packages write " +
                           "their log folders in " + first->logFolder->string() + " (their /LOG)");
    const fs::path logs = first ? *first->logFolder : in.logs;
    if (logs.empty()) throw NightRefused("no package names its log folder and --logs is not given");
    std::error_code ec;
    const auto status = fs::status(logs, ec);
    if (!fs::exists(status))
        throw NightRefused("the log folder " + logs.string() + " is missing" +
                           (ec && ec != std::errc::no_such_file_or_directory ? " (" + ec.message() + ")" : std::string()));
    if (!fs::is_directory(status)) throw NightRefused("the log folder " + logs.string() + " is not a folder");
    if (inside(in.archive, logs))
        throw NightRefused("the archive " + in.archive.string() + " lies in the log folder " + logs.string() +
                           ", which the night copies into it (the copy would copy itself); choose an archive "
                           "outside the log folder");
    return logs;
}

// Why a folder cannot be listed, or empty.
std::string unreadableFolder(const fs::path& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return std::strerror(errno);
    closedir(dir);
    return {};
}

void checkExchange(const std::vector<PackageFacts>& packages, const NightCheckInput& in) {
    // Each exchange folder with the export files read from it, and the package that reads each.
    std::vector<std::pair<fs::path, std::vector<std::pair<fs::path, std::string>>>> folders;
    for (const PackageFacts& p : packages) {
        for (const fs::path& file : p.exports) {
            const fs::path folder = file.lexically_normal().parent_path();
            auto it = std::find_if(folders.begin(), folders.end(),
                                   [&](const auto& f) { return sameFolder(f.first, folder); });
            if (it == folders.end()) it = folders.insert(folders.end(), {folder, {}});
            it->second.push_back({file, p.name});
        }
    }
    for (const auto& [folder, files] : folders)
        if (!in.exchange.empty() && !sameFolder(in.exchange, folder))
            throw NightRefused("the option --exchange names the folder " + in.exchange.string() + ", but package " +
                               files.front().second + " reads its export files in " + folder.string() +
                               " (its /EXCHANGE)");
    if (folders.empty() && !in.exchange.empty()) folders.push_back({in.exchange, {}});
    for (const auto& [folder, files] : folders) {
        std::error_code ec;
        const auto status = fs::status(folder, ec);
        if (!fs::exists(status))
            throw NightRefused("the exchange folder " + folder.string() +
                               " is missing: the packages find none of their export files");
        if (!fs::is_directory(status)) throw NightRefused("the exchange folder " + folder.string() + " is not a folder");
        if (const std::string why = unreadableFolder(folder); !why.empty())
            throw NightRefused("the exchange folder " + folder.string() + " cannot be read: " + why);
        // Every export file that a data task reads: a package whose first steps commit
        // before a later one finds its file missing is left half imported.
        std::vector<std::string> missing;
        std::set<std::string> named;
        for (const auto& [file, package] : files) {
            if (!named.insert(file.string()).second) continue;
            const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                close(fd);
                continue;
            }
            const int error = errno;
            if (error != ENOENT)
                throw NightRefused("the export file " + file.string() + " that package " + package +
                                   " reads cannot be read: " + std::strerror(error));
            missing.push_back(file.filename().string() + " (package " + package + ")");
        }
        if (missing.empty()) continue;
        constexpr std::size_t kNamed = 5;
        std::string list;
        for (std::size_t i = 0; i < missing.size() && i < kNamed; ++i) list += (i ? ", " : "") + missing[i];
        if (missing.size() > kNamed) list += " and " + std::to_string(missing.size() - kNamed) + " more";
        throw NightRefused((missing.size() == 1 ? std::string("an export file that the packages read is missing")
                                                : std::to_string(missing.size()) +
                                                      " export files that the packages read are missing") +
                           " from the exchange folder " + folder.string() + ": " + list);
    }
}

}  // namespace

bool sameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (!a.empty() && !b.empty() && fs::equivalent(a, b, ec)) return true;
    return normal(a) == normal(b);
}

fs::path checkNight(const NightCheckInput& in) {
    std::vector<PackageFacts> packages;
    try {
        const store::Server server(in.server);
        server.checkLogin(in.login, in.password);
        packages = nightPackages(server, in);
    } catch (const store::StoreError& e) {
        throw NightRefused(e.what());
    }
    checkServers(packages, in.server);
    const fs::path logs = logFolder(packages, in);
    checkExchange(packages, in);
    return logs;
}

}  // namespace quarn::tools
