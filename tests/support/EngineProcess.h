// A UCI engine run as a child process, driven as a GUI drives it: lines are
// written to its standard input and its replies read, each with a timeout.
#pragma once

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace zandrel::testing {

class EngineProcess {
public:
    // Starts program with args in directory dir (the current one when empty),
    // its standard error going to the file errFile when one is named.
    explicit EngineProcess(const std::string& program, const std::vector<std::string>& args = {},
                           const std::string& dir = "", const std::string& errFile = "") {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        if (!errFile.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        pid_ = spawnProgram(words, &actions);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        if (pid_ < 0) throw std::runtime_error("cannot start " + program);
        ::signal(SIGPIPE, SIG_IGN);
    }
    ~EngineProcess() {
        closeInput();
        if (fromChild_ >= 0) ::close(fromChild_);
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    void send(const std::string& line) {
        const std::string text = line + "\n";
        if (toChild_ < 0 || ::write(toChild_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("cannot write to the engine: " + line);
    }

    void closeInput() {
        if (toChild_ >= 0) ::close(toChild_);
        toChild_ = -1;
    }

    // The next line, or none when none came within the timeout or the output
    // ended.
    std::optional<std::string> readLine(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (const size_t nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0 || eof_) return std::nullopt;
            pollfd p{fromChild_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::read(fromChild_, buf, sizeof buf);
            if (n <= 0)
                eof_ = true;
            else
                buffer_.append(buf, static_cast<size_t>(n));
        }
    }

    // Lines until one that starts with prefix (included), or none on timeout.
    std::optional<std::vector<std::string>> readUntil(const std::string& prefix, int timeoutMs) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            std::optional<std::string> line = readLine(static_cast<int>(std::max<int64_t>(left.count(), 0)));
            if (!line) return std::nullopt;
            lines.push_back(*line);
            if (line->rfind(prefix, 0) == 0) return lines;
        }
    }

    // Every remaining line until the output ends (or the timeout passes).
    std::vector<std::string> readRest(int timeoutMs) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            std::optional<std::string> line = readLine(static_cast<int>(left.count()));
            if (!line) break;
            lines.push_back(*line);
        }
        return lines;
    }

    // The exit status, or none when the process has not ended within the timeout.
    std::optional<int> waitExit(int timeoutMs) {
        const std::optional<int> status = waitFor(pid_, std::chrono::milliseconds(timeoutMs));
        if (status) exited_ = true;
        return status;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    std::string buffer_;
    bool eof_ = false, exited_ = false;
};

}  // namespace zandrel::testing
