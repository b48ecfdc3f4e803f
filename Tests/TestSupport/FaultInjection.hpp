#pragma once

#include "OstrelPlatform/SystemCalls.hpp"

#include <cerrno>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ostrel::testing {

/// One call that went through a `FaultInjector`'s table.
struct RecordedCall {
    std::string operation; ///< the member's name: "openat", "fsync", "renameat2", …
    /// The name or path passed ("from -> to" for the renames); for calls on a descriptor, the name
    /// that descriptor was opened with ("#7" when it was not opened through this table).
    std::string argument;
    int result = 0; ///< the error number the caller got (0 for success)
};

/// A system-call table for tests that wraps another one (the real system by default), records every
/// call of a run and injects faults by call number:
///
///     FaultInjector faults;
///     writeFileAtomically(*faults.calls(), …);          // a green run
///     auto green = faults.log();                        // every call, in order
///     faults.reset();
///     faults.failCall(3, EIO);                          // the 3rd call of the run fails
///     faults.failCall("write", 1, ENOSPC);              // the 1st write fails
///     faults.beforeCall("renameat2", 1, [&] { plant(); }); // stage a race
///     faults.exitAtCall(5);                             // _exit(86) before call 5 (death tests)
///
/// Numbers are 1-based and count the calls since the last `reset()`, of every operation or of the
/// named one. A failed call is not performed; `failCallAfter` performs it and then reports the
/// error (a rename that happened although the system said it did not). Callbacks run before the
/// numbered call and outside the injector's lock, so they may use the real system freely (they
/// should not call through this table). The table stays valid after the injector is gone.
/// `geteuid`, and members added to the table after this was written, pass through unrecorded.
class FaultInjector {
public:
    explicit FaultInjector(
        std::shared_ptr<const platform::SystemCalls> inner = platform::SystemCalls::system())
        : state_(std::make_shared<State>()) {
        state_->inner = std::move(inner);
        table_ = std::make_shared<const platform::SystemCalls>(wrap(state_));
    }

    /// The table to give the code under test.
    std::shared_ptr<const platform::SystemCalls> calls() const { return table_; }

    FaultInjector& failCall(std::size_t n, int error) { return add({}, n, Kind::fail, error); }
    FaultInjector& failCall(const std::string& operation, std::size_t n, int error) {
        return add(operation, n, Kind::fail, error);
    }
    /// Performs the numbered call, then reports `error` to the caller.
    FaultInjector& failCallAfter(const std::string& operation, std::size_t n, int error) {
        return add(operation, n, Kind::failAfter, error);
    }
    /// Fails the numbered call and every later one (of that operation, or of any when empty).
    FaultInjector& failFrom(const std::string& operation, std::size_t n, int error) {
        return add(operation, n, Kind::failFrom, error);
    }
    FaultInjector& beforeCall(std::size_t n, std::function<void()> action) {
        return add({}, n, Kind::before, 0, std::move(action));
    }
    FaultInjector& beforeCall(const std::string& operation, std::size_t n, std::function<void()> action) {
        return add(operation, n, Kind::before, 0, std::move(action));
    }
    /// Ends the process with `_exit(status)` just before the numbered call.
    FaultInjector& exitAtCall(std::size_t n, int status = 86) {
        return add({}, n, Kind::exit, 0, {}, status);
    }
    FaultInjector& exitAtCall(const std::string& operation, std::size_t n, int status = 86) {
        return add(operation, n, Kind::exit, 0, {}, status);
    }

    /// Forgets the rules, the log and the counters (descriptor names are kept).
    void reset() {
        std::lock_guard lock(state_->mutex);
        state_->rules.clear();
        state_->log.clear();
        state_->perOperation.clear();
    }
    void clearRules() {
        std::lock_guard lock(state_->mutex);
        state_->rules.clear();
    }

    std::vector<RecordedCall> log() const {
        std::lock_guard lock(state_->mutex);
        return state_->log;
    }
    std::size_t callCount() const {
        std::lock_guard lock(state_->mutex);
        return state_->log.size();
    }
    /// The number (1-based, as `failCall` takes it) of the first call of `operation` whose argument
    /// contains `argumentPart`, counting from call `from`.
    std::optional<std::size_t> find(const std::string& operation, const std::string& argumentPart = {},
                                    std::size_t from = 1) const {
        std::lock_guard lock(state_->mutex);
        for (std::size_t i = from == 0 ? 0 : from - 1; i < state_->log.size(); ++i) {
            const auto& call = state_->log[i];
            if (call.operation == operation && call.argument.find(argumentPart) != std::string::npos) {
                return i + 1;
            }
        }
        return std::nullopt;
    }
    /// The log as "operation argument" lines, for failure messages.
    std::string describe() const {
        std::string out;
        std::size_t number = 0;
        for (const auto& call : log()) {
            out += std::to_string(++number) + " " + call.operation + " " + call.argument;
            if (call.result != 0) {
                out += " = " + std::to_string(call.result);
            }
            out += "\n";
        }
        return out;
    }

private:
    enum class Kind { fail, failAfter, failFrom, before, exit };
    struct Rule {
        std::string operation; // empty: any operation
        std::size_t number = 0;
        Kind kind = Kind::fail;
        int error = 0;
        std::function<void()> action;
        int status = 86;
    };
    struct State {
        std::shared_ptr<const platform::SystemCalls> inner;
        std::mutex mutex;
        std::vector<Rule> rules;
        std::vector<RecordedCall> log;
        std::map<std::string, std::size_t> perOperation;
        std::map<int, std::string> descriptorNames;
    };
    struct Decision {
        std::size_t index = 0; // into the log
        int error = 0;
        bool after = false;
        std::vector<std::function<void()>> actions;
    };

    FaultInjector& add(std::string operation, std::size_t number, Kind kind, int error,
                       std::function<void()> action = {}, int status = 86) {
        Rule rule;
        rule.operation = std::move(operation);
        rule.number = number;
        rule.kind = kind;
        rule.error = error;
        rule.action = std::move(action);
        rule.status = status;
        std::lock_guard lock(state_->mutex);
        state_->rules.push_back(std::move(rule));
        return *this;
    }

    static Decision enter(State& state, const char* operation, std::string argument) {
        std::unique_lock lock(state.mutex);
        Decision decision;
        decision.index = state.log.size();
        state.log.push_back({operation, std::move(argument), 0});
        const std::size_t overall = state.log.size();
        const std::size_t ofOperation = ++state.perOperation[operation];
        for (const auto& rule : state.rules) {
            if (!rule.operation.empty() && rule.operation != operation) {
                continue;
            }
            const std::size_t count = rule.operation.empty() ? overall : ofOperation;
            const bool hit = rule.kind == Kind::failFrom ? count >= rule.number : count == rule.number;
            if (!hit) {
                continue;
            }
            switch (rule.kind) {
            case Kind::exit:
                ::_exit(rule.status);
            case Kind::before:
                decision.actions.push_back(rule.action);
                break;
            case Kind::fail:
            case Kind::failFrom:
            case Kind::failAfter:
                if (decision.error == 0) {
                    decision.error = rule.error;
                    decision.after = rule.kind == Kind::failAfter;
                }
                break;
            }
        }
        return decision;
    }

    static void finish(State& state, const Decision& decision, int result) {
        std::lock_guard lock(state.mutex);
        state.log[decision.index].result = result;
    }

    static std::string nameOf(State& state, int fd) {
        std::lock_guard lock(state.mutex);
        auto it = state.descriptorNames.find(fd);
        return it != state.descriptorNames.end() ? it->second : "#" + std::to_string(fd);
    }

    /// Runs one intercepted call: records it, runs callbacks, injects or performs it.
    template <typename Perform>
    static int intercept(State& state, const char* operation, std::string argument, Perform&& perform) {
        Decision decision = enter(state, operation, std::move(argument));
        for (auto& action : decision.actions) {
            action();
        }
        int result = 0;
        if (decision.error != 0 && !decision.after) {
            result = decision.error;
        } else {
            result = perform();
            if (decision.error != 0) {
                result = decision.error;
            }
        }
        finish(state, decision, result);
        return result;
    }

    static platform::SystemCalls wrap(const std::shared_ptr<State>& shared) {
        platform::SystemCalls calls = *shared->inner; // members added later pass through unrecorded
        State* s = shared.get();
        auto keep = shared; // every member holds the state alive
        calls.openat = [keep, s](int dirFd, const char* name, int flags, mode_t mode, int& fd) {
            int opened = -1;
            int result = intercept(*s, "openat", name,
                                   [&] { return s->inner->openat(dirFd, name, flags, mode, opened); });
            if (result == 0) {
                fd = opened;
                std::lock_guard lock(s->mutex);
                s->descriptorNames[opened] = name;
            } else if (opened >= 0) {
                (void)s->inner->close(opened); // opened, but the caller was told it failed
            }
            return result;
        };
        calls.close = [keep, s](int fd) {
            int result = intercept(*s, "close", nameOf(*s, fd), [&] { return s->inner->close(fd); });
            std::lock_guard lock(s->mutex);
            s->descriptorNames.erase(fd);
            return result;
        };
        calls.fstat = [keep, s](int fd, platform::FileStatus& out) {
            return intercept(*s, "fstat", nameOf(*s, fd), [&] { return s->inner->fstat(fd, out); });
        };
        calls.fstatat = [keep, s](int dirFd, const char* name, int flags, platform::FileStatus& out) {
            return intercept(*s, "fstatat", name, [&] { return s->inner->fstatat(dirFd, name, flags, out); });
        };
        calls.mkdirat = [keep, s](int dirFd, const char* name, mode_t mode) {
            return intercept(*s, "mkdirat", name, [&] { return s->inner->mkdirat(dirFd, name, mode); });
        };
        calls.renameat = [keep, s](int fromFd, const char* from, int toFd, const char* to) {
            return intercept(*s, "renameat", std::string(from) + " -> " + to,
                             [&] { return s->inner->renameat(fromFd, from, toFd, to); });
        };
        calls.renameat2 = [keep, s](int fromFd, const char* from, int toFd, const char* to, unsigned flags) {
            return intercept(*s, "renameat2", std::string(from) + " -> " + to,
                             [&] { return s->inner->renameat2(fromFd, from, toFd, to, flags); });
        };
        calls.unlinkat = [keep, s](int dirFd, const char* name, int flags) {
            return intercept(*s, "unlinkat", name, [&] { return s->inner->unlinkat(dirFd, name, flags); });
        };
        calls.fsync = [keep, s](int fd) {
            return intercept(*s, "fsync", nameOf(*s, fd), [&] { return s->inner->fsync(fd); });
        };
        calls.write = [keep, s](int fd, const void* data, std::size_t size, std::size_t& written) {
            return intercept(*s, "write", nameOf(*s, fd),
                             [&] { return s->inner->write(fd, data, size, written); });
        };
        calls.read = [keep, s](int fd, void* buffer, std::size_t size, std::size_t& got) {
            return intercept(*s, "read", nameOf(*s, fd),
                             [&] { return s->inner->read(fd, buffer, size, got); });
        };
        calls.pread = [keep, s](int fd, void* buffer, std::size_t size, std::int64_t offset,
                                std::size_t& got) {
            return intercept(*s, "pread", nameOf(*s, fd),
                             [&] { return s->inner->pread(fd, buffer, size, offset, got); });
        };
        calls.fchmod = [keep, s](int fd, mode_t mode) {
            return intercept(*s, "fchmod", nameOf(*s, fd), [&] { return s->inner->fchmod(fd, mode); });
        };
        calls.readlinkat = [keep, s](int dirFd, const char* name, std::string& target) {
            return intercept(*s, "readlinkat", name,
                             [&] { return s->inner->readlinkat(dirFd, name, target); });
        };
        calls.listFolder = [keep, s](int dirFd, std::vector<std::string>& names) {
            return intercept(*s, "listFolder", nameOf(*s, dirFd),
                             [&] { return s->inner->listFolder(dirFd, names); });
        };
        return calls;
    }

    std::shared_ptr<State> state_;
    std::shared_ptr<const platform::SystemCalls> table_;
};

/// The error numbers a fault sweep injects at a call of `operation`: EIO everywhere, ENOSPC for
/// writes, EEXIST, EXDEV and EINVAL for renames.
inline std::vector<int> sweepErrors(const std::string& operation) {
    if (operation == "write") {
        return {EIO, ENOSPC};
    }
    if (operation == "renameat" || operation == "renameat2") {
        return {EIO, EEXIST, EXDEV, EINVAL};
    }
    return {EIO};
}

} // namespace ostrel::testing
