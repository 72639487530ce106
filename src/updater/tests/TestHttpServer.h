/*
 * Runs a Python helper script as a child process and drives it through files in a private
 * temporary folder. Routes are written as JSON to routes.json, and requests are read back from
 * requests.log. The constructor writes an empty table and then waits up to 20 seconds for a "PORT
 * n" line; if none arrives, Running() is false. Each Route call rewrites the whole table, and
 * Serve, ServeFile, Redirect and ServeSlowly only build the JSON members for a single path.
 */
#pragma once

// The local HTTP server of the network tests (tests/support/http_server.py),
// started on 127.0.0.1 with a free port for the life of the object.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace nettest {

inline std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

class TestHttpServer {
public:
    // The arguments use paths inside mFolder, so mFolder must be declared before mServer, as it is
    // below. Write() then creates routes.json holding "{}" before the port line is awaited.
    TestHttpServer()
        : mServer({"/usr/bin/python3", KESTROVA_HTTP_SERVER_SCRIPT, (mFolder / "routes.json").string(),
                   (mFolder / "requests.log").string()}) {
        Write();
        auto line = mServer.ReadLine(std::chrono::seconds(20));
        // The port is the number after "PORT ". Any other line, or a timeout, leaves mPort at 0.
        if (line && line->rfind("PORT ", 0) == 0) mPort = std::stoi(line->substr(5));
    }
    // After this body runs, mServer's own destructor kills and reaps the script if it has not
    // already been reaped.
    ~TestHttpServer() { mServer.CloseInput(); }

    bool Running() const { return mPort > 0; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(mPort); }

    // `route`: the JSON members of one answer, e.g. "\"status\": 401".
    void Route(const std::string& path, const std::string& members) {
        // A second Route for the same path replaces the earlier answer; the update tests rely on
        // this to re-serve the version path.
        mRoutes[path] = members;
        Write();
    }
    void Serve(const std::string& path, const std::string& body, int status = 200) {
        Route(path, "\"status\": " + std::to_string(status) + ", \"body\": " + JsonString(body));
    }
    void ServeFile(const std::string& path, const std::filesystem::path& file) {
        Route(path, "\"file\": " + JsonString(file.string()));
    }
    void Redirect(const std::string& path, const std::string& location, int status = 302) {
        Route(path, "\"status\": " + std::to_string(status) + ", \"location\": " + JsonString(location));
    }
    // Sends the body in pieces with a pause after each.
    void ServeSlowly(const std::string& path, const std::filesystem::path& file, int chunk, double pauseSeconds) {
        Route(path, "\"file\": " + JsonString(file.string()) + ", \"chunk\": " + std::to_string(chunk) +
                        ", \"chunk_delay\": " + std::to_string(pauseSeconds));
    }

    // The paths asked for so far, in order.
    std::vector<std::string> RequestedPaths() const {
        std::vector<std::string> paths;
        std::ifstream in(mFolder / "requests.log");
        std::string line;
        const std::string key = "{\"path\": \"";
        while (std::getline(in, line)) {
            // Only lines that begin with {"path": " are counted, and the path runs to the next
            // double quote.
            if (line.rfind(key, 0) != 0) continue;
            paths.push_back(line.substr(key.size(), line.find('"', key.size()) - key.size()));
        }
        return paths;
    }
    std::string RequestLog() const {
        return testsupport::ReadFile(mFolder / "requests.log");
    }

private:
    void Write() {
        std::string json = "{";
        for (const auto& [path, members] : mRoutes) {
            // The string has size 1 until the first entry is added, so the comma separator only
            // goes between entries.
            if (json.size() > 1) json += ",\n";
            json += JsonString(path) + ": {" + members + "}";
        }
        json += "}";
        const auto temp = mFolder / "routes.json.new";
        std::ofstream(temp) << json;
        // The table is written to a side file and renamed over the old one, so the script never
        // reads half a table.
        std::filesystem::rename(temp, mFolder / "routes.json");
    }

    testsupport::TempDir mFolder;
    std::map<std::string, std::string> mRoutes;
    testsupport::ChildProcess mServer;
    int mPort = 0;
};

}  // namespace nettest
