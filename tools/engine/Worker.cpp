// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/Worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "tools/engine/LeftAloneReasons.h"
#include "tools/engine/OutputFile.h"
#include "tools/engine/ReasonCodes.h"
#include "tools/engine/Report.h"
#include "tools/engine/SceneConversion.h"
#include "tools/engine/StoredReport.h"

namespace quenasset_tool {

namespace {

using Json = nlohmann::ordered_json;

// Files at least this large tell their phases to the parent, for the progress line.
constexpr std::size_t kPhaseSize = 8u << 20;

// Sends all of the bytes or reports failure. MSG_NOSIGNAL turns a closed peer into an error return
// where a plain send would raise SIGPIPE and end the process. It takes nothing from the heap,
// which the out-of-memory handler and the worker's loop between files depend on.
bool SendAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A stream socket may accept part of the bytes, so the loop resumes after what was taken:
        // of 100 bytes with 60 sent, the next call offers the last 40.
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// One JSON value makes one line: the compact dump escapes line breaks inside strings, so the final
// newline is the only one and can mark the end of the message. Bytes that are not valid UTF-8, as
// a file name may hold, are replaced, where the default handling would throw.
bool SendLine(int fd, const Json& line) {
    return SendAll(fd, line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
}

std::string NameOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whole GiB are written as such and other sizes from 1 MiB up as MiB rounded down: 2147483648
// gives "2 GiB", 1610612736 gives "1536 MiB", and 1048575 gives "1048575 bytes".
std::string MemoryText(std::uint64_t bytes) {
    std::ostringstream text;
    if (bytes >= (1ull << 30) && bytes % (1ull << 30) == 0) {
        text << (bytes >> 30) << " GiB";
    } else if (bytes >= (1ull << 20)) {
        text << (bytes >> 20) << " MiB";
    } else {
        text << bytes << " bytes";
    }
    return text.str();
}

// The form in which an entry crosses from a file's process to the parent. EntryFromJson reads it
// back by the same keys, and each reason by position (code, text, objects), so a change here needs
// the same change there.
Json EntryJson(const JournalEntry& entry) {
    Json result;
    result["outcome"] = OutcomeName(entry.outcome);
    result["size"] = entry.size;
    result["hash"] = entry.hash;
    result["counts"] = Json::array();
    for (const std::int64_t count : entry.counts)
        result["counts"].push_back(count);
    result["convertibleLeftAlone"] = entry.convertibleLeftAlone;
    Json reasons = Json::array();
    for (const ReasonCount& reason : entry.reasons)
        reasons.push_back({reason.code, reason.text, reason.objects});
    result["reasons"] = std::move(reasons);
    result["error"] = entry.error;
    result["errorCode"] = entry.errorCode;
    result["outputHash"] = entry.outputHash;
    result["reported"] = entry.reported;
    return result;
}

// Reads what EntryJson wrote. A missing key or a wrong type throws inside and comes back as false,
// with the entry possibly half filled, so a caller must drop it then. Reasons are appended, which
// expects an entry that starts empty.
bool EntryFromJson(const Json& json, JournalEntry& entry) {
    try {
        if (!OutcomeFromName(json.at("outcome").get<std::string>(), entry.outcome))
            return false;
        entry.size = json.at("size").get<std::uint64_t>();
        entry.hash = json.at("hash").get<std::string>();
        for (std::size_t i = 0; i < 5; ++i)
            entry.counts[i] = json.at("counts").at(i).get<std::int64_t>();
        entry.convertibleLeftAlone = json.at("convertibleLeftAlone").get<std::int64_t>();
        for (const Json& reason : json.at("reasons")) {
            entry.reasons.push_back(ReasonCount{reason.at(0).get<std::string>(),
                                                reason.at(1).get<std::string>(),
                                                reason.at(2).get<std::int64_t>()});
        }
        entry.error = json.at("error").get<std::string>();
        entry.errorCode = json.at("errorCode").get<std::string>();
        // These two keys may be absent and then take their defaults, unlike the ones above, whose
        // absence makes the entry unreadable.
        entry.outputHash = json.value("outputHash", std::string());
        entry.reported = json.value("reported", false);
    } catch (const Json::exception&) {
        return false;
    }
    return true;
}

// The counts and reasons of a converted file.
void Summarise(const FileReport& report, JournalEntry& entry) {
    constexpr ChangeKind kinds[] = {ChangeKind::Replaced, ChangeKind::Converted,
                                    ChangeKind::Created, ChangeKind::Removed,
                                    ChangeKind::LeftAlone};
    // The order of `kinds` is the meaning of the positions in `counts`, which travel as a bare
    // array; the first four are changes and the fifth is what was left alone.
    for (std::size_t i = 0; i < 5; ++i)
        entry.counts[i] = report.diff.Count(kinds[i]);
    // Objects are grouped by code and text together, so one code with two different texts gives
    // two reasons. The map also fixes the order in which equal counts end up.
    std::map<std::pair<std::string, std::string>, std::int64_t> reasons;
    for (const ObjectChange& change : report.diff.changes) {
        if (change.kind != ChangeKind::LeftAlone || !change.subject || change.reason.empty())
            continue;
        ++reasons[{change.reasonCode, change.reason}];
        if (LeftForWantOfDefinition(change.reasonCode))
            ++entry.convertibleLeftAlone;
    }
    for (const auto& [key, objects] : reasons)
        entry.reasons.push_back(ReasonCount{key.first, key.second, objects});
    // Most frequent reasons come first, and the stable sort keeps ties in the map's order: counts
    // A 2, B 5, C 2 become B, A, C on each run.
    std::stable_sort(entry.reasons.begin(), entry.reasons.end(),
                     [](const ReasonCount& a, const ReasonCount& b) { return a.objects > b.objects; });
    // Only the first four counts decide the outcome, so a file whose objects were all left alone
    // is Unchanged.
    bool changed = false;
    for (std::size_t i = 0; i < 4; ++i)
        changed = changed || entry.counts[i] > 0;
    entry.outcome = changed ? FileOutcome::Converted : FileOutcome::Unchanged;
}

// The answer a file's process gives when memory runs out, made before its conversion starts,
// and the descriptor it goes over.
std::string*& OutOfMemoryLine() {
    // Kept in a function's static because the new handler is a plain function without captures and
    // can reach its data only this way.
    static std::string* line = nullptr;
    return line;
}
int& OutOfMemoryChannel() {
    static int channel = -1;
    return channel;
}

// The number after the job line's leading {"job": (the parent writes it first), or -1.
long long JobNumber(const char* text, std::size_t length) {
    // The text must match the compact dump exactly, with no space after the colon. For
    // {"job":17,"input":"a"} the digits stop at the comma and the result is 17.
    constexpr std::string_view kLead = "{\"job\":";
    if (length < kLead.size() || std::string_view(text, kLead.size()) != kLead)
        return -1;
    long long number = 0;
    std::size_t i = kLead.size();
    if (i >= length || text[i] < '0' || text[i] > '9')
        return -1;
    for (; i < length && text[i] >= '0' && text[i] <= '9' && number < (1ll << 60); ++i)
        number = number * 10 + (text[i] - '0');
    return number;
}

// Reads the next line from standard input into a buffer of static storage, without taking
// anything from the heap; false at the end of the input or for a line longer than the buffer.
bool ReadLine(const char*& text, std::size_t& length) {
    static char buffer[1 << 20];
    static std::size_t filled = 0;
    static std::size_t consumed = 0;
    // One read may bring more than one line. If a settings line of 300 bytes arrives together with
    // a job line, the first call records 301 bytes consumed, newline included, and the next call
    // moves the job line to the front before looking for its end.
    if (consumed > 0) {
        std::memmove(buffer, buffer + consumed, filled - consumed);
        filled -= consumed;
        consumed = 0;
    }
    for (;;) {
        if (const void* end = std::memchr(buffer, '\n', filled)) {
            length = static_cast<std::size_t>(static_cast<const char*>(end) - buffer);
            consumed = length + 1;
            text = buffer;
            return true;
        }
        if (filled == sizeof buffer)
            return false;
        const ssize_t got = ::read(STDIN_FILENO, buffer + filled, sizeof buffer - filled);
        if (got < 0 && errno == EINTR)
            continue;
        // At the end of the input an unfinished line still in the buffer is dropped, as only a
        // newline completes a line.
        if (got <= 0)
            return false;
        filled += static_cast<std::size_t>(got);
    }
}

// The first byte of `bytes` that is not white space, or 0.
char FirstByte(const std::string& bytes) {
    // An empty or blank file gives 0, which Convert treats like any other first byte than an
    // opening brace: the file is skipped as not a scene.
    for (const char c : bytes) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return c;
    }
    return '\0';
}

// The worker's side of the channel. It takes one settings line, loads the library, says it is
// ready, and then handles one job line at a time, each in a forked process that sends its own
// answer over the same descriptor. The loop waits for that process before reading on, so the lines
// of two files never mix.
class WorkerLoop {
public:
    explicit WorkerLoop(int fd) : mFd(fd) {}

    // Gives the worker's exit code: 0 when the input ends, 1 when it cannot start or go on. A
    // start that fails for its settings or library first sends a "fatal" line, which the parent
    // uses as the cause in place of the exit code.
    int Run() {
        const char* text = nullptr;
        std::size_t length = 0;
        if (!ReadLine(text, length))
            return 0;
        // Parsing with exceptions turned off gives a discarded value for bad text, which is tested
        // on the next line.
        const Json settings = Json::parse(text, text + length, nullptr, false);
        if (settings.is_discarded() || !ReadSettings(settings)) {
            SendLine(mFd, {{"fatal", "the worker's settings could not be read"}});
            return 1;
        }
        // Zero means no limit. The bound is set before the library is read, so the library counts
        // against it, and the processes forked for the files inherit it.
        if (mSettings.maxMemory > 0) {
            const rlim_t limit = static_cast<rlim_t>(mSettings.maxMemory);
            const rlimit bounds{limit, limit};
            ::setrlimit(RLIMIT_AS, &bounds);
        }
        std::string message;
        std::string bytes;
        try {
            if (!ReadInput(mSettings.library, bytes, message)) {
                SendLine(mFd, {{"fatal", message}});
                return 1;
            }
        } catch (const std::bad_alloc&) {
            // No new handler is installed in the worker itself, so a failed allocation arrives
            // here as an exception and can be named as the library's.
            SendLine(mFd, {{"fatal", mSettings.library + ": the library does not fit in --max-memory " +
                                         MemoryText(mSettings.maxMemory)}});
            return 1;
        }
        // Workers may start at different times, a replacement well into the batch, so each
        // compares the library it read with the expected hash. This keeps all files of a run on
        // the same library; an empty hash turns the check off.
        if (!mSettings.libraryHash.empty() && ContentHash(bytes) != mSettings.libraryHash) {
            SendLine(mFd, {{"fatal", mSettings.library + ": the library changed while the batch ran"}});
            return 1;
        }
        mLibrary = std::make_shared<const std::string>(std::move(bytes));
        // The parent sends the first job without waiting for this line; if it cannot be sent,
        // nobody is listening and the worker ends.
        if (!SendLine(mFd, {{"ready", true}}))
            return 1;
        // Each file is converted in a process forked for it from this one, whose memory is the
        // same for every file: the conversion's order of objects follows their addresses, so
        // a file converts to the same bytes whichever files the worker converted before. Between
        // files this loop takes nothing from the heap.
        while (ReadLine(text, length)) {
            const pid_t child = ::fork();
            if (child < 0) {
                return 1;
            }
            if (child == 0) {
                // A file's process starts no thread (a fork of a process with threads may
                // inherit a lock held by one), and lets a stop request wait until its file is
                // written whole: an output is then complete or untouched, and no temporary file
                // is left behind.
                sigset_t stop;
                sigemptyset(&stop);
                sigaddset(&stop, SIGTERM);
                ::sigprocmask(SIG_BLOCK, &stop, nullptr);
                const Json job = Json::parse(text, text + length, nullptr, false);
                if (job.is_discarded() || !job.is_object() || !job.contains("job"))
                    ::_exit(1);
                // This has to precede the conversion, since the answer for running out of memory
                // must exist before memory does run out.
                PrepareForRunningOut(job);
                bool fatal = false;
                const Json result = Convert(job, fatal);
                // The process leaves through _exit, so the exit handlers and static destructors it
                // shares with the worker do not run in the copy. Code 1 means no answer was sent,
                // 3 that memory ran out after the answer, and 0 the ordinary end.
                if (!SendLine(mFd, result))
                    ::_exit(1);
                // The result is sent: the parent reads it before it sees this process end.
                ::_exit(fatal ? 3 : 0);
            }
            // Waiting here keeps one file process at a time, and `text` still holds its job line
            // because no further line has been read.
            int status = 0;
            while (::waitpid(child, &status, 0) < 0) {
                if (errno != EINTR)
                    return 1;
            }
            // Every file's process is said to have ended, with its job (read from the job line
            // without the heap), so that the parent never waits for an answer that will not come.
            char line[96];
            // The raw wait status is passed on for the parent to take apart with the WIF macros:
            // on Linux an exit with code 3 travels as 768, and a kill by signal 9 as 9.
            const int size = std::snprintf(line, sizeof line, "{\"ended\":%d,\"job\":%lld}\n",
                                           status, JobNumber(text, length));
            if (size <= 0 || !SendAll(mFd, std::string_view(line, static_cast<std::size_t>(size))))
                return 1;
        }
        return 0;
    }

private:
    int mFd;
    WorkerSettings mSettings;
    std::shared_ptr<const std::string> mLibrary;

    // Each key is required and must have the right type, or the worker refuses to start. The keys
    // are those WorkerPool::Start writes, so a new setting has to be added in both places.
    bool ReadSettings(const Json& settings) {
        try {
            mSettings.command = settings.at("command").get<std::string>();
            mSettings.library = settings.at("library").get<std::string>();
            mSettings.libraryHash = settings.at("libraryHash").get<std::string>();
            mSettings.standardMaterials = settings.at("standardMaterials").get<bool>();
            mSettings.strict = settings.at("strict").get<bool>();
            mSettings.sectionFormat = settings.at("sectionFormat").get<std::string>();
            mSettings.sectionLevel = settings.at("sectionLevel").get<std::string>();
            mSettings.maxMemory = settings.at("maxMemory").get<std::uint64_t>();
            mSettings.objectData = settings.at("objectData").get<bool>();
            mSettings.storeReports = settings.at("storeReports").get<bool>();
        } catch (const Json::exception&) {
            return false;
        }
        return true;
    }

    // Where memory runs out, an allocation may fail in code that cannot let the failure pass; the
    // file's process then answers with the out-of-memory result made ahead and ends.
    void PrepareForRunningOut(const Json& job) {
        const std::string name = job.value("name", job.value("input", std::string()));
        JournalEntry entry;
        entry.outcome = FileOutcome::Failed;
        entry.error = name + ": ran out of memory" +
                      (mSettings.maxMemory > 0
                           ? " (it needs more than --max-memory " + MemoryText(mSettings.maxMemory) + ")"
                           : std::string());
        entry.errorCode = reason_code::kOutOfMemory;
        // The line has the same shape as the one Convert returns, so the parent reads it as an
        // ordinary failed result.
        Json line;
        line["job"] = job["job"];
        line["done"] = EntryJson(entry);
        line["written"] = "";
        line["section"] = "";
        OutOfMemoryChannel() = mFd;
        // The text is built in full now, as nothing can be allocated when it is needed. It is
        // never freed: the process ends before that matters.
        OutOfMemoryLine() = new std::string(line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
        // Operator new would call a handler that returns again and again, so this one sends the
        // answer and ends the process. It uses only the prepared line and system calls, and code 3
        // marks the end for lack of memory.
        std::set_new_handler([] {
            const std::string* answer = OutOfMemoryLine();
            if (answer != nullptr)
                SendAll(OutOfMemoryChannel(), *answer);
            ::_exit(3);
        });
    }

    // Files under 8 MiB send no phases. A failed send is ignored because a lost phase affects only
    // the progress shown, while the result has its own check.
    void Phase(const Json& id, std::size_t size, const char* phase) {
        if (size >= kPhaseSize)
            SendLine(mFd, {{"job", id}, {"phase", phase}});
    }

    // Runs in the file's own process and turns one job into the line that answers it. Failures are
    // put into the entry, so an answer is returned for unreadable, unsuitable and failed files
    // alike. `fatal` is set only when memory ran out, and the caller then exits with code 3.
    Json Convert(const Json& job, bool& fatal) {
        const Json id = job["job"];
        const std::string input = job.value("input", std::string());
        const std::string name = job.value("name", input);
        const std::string output = job.value("output", std::string());
        // When this variable holds the last part of the input's path, the process kills itself
        // before answering. The worker then reports status 9, and the parent fails the file while
        // the worker goes on.
        const char* killOn = std::getenv(kKillWorkerOnVariable);
        if (killOn != nullptr && *killOn != '\0' && NameOf(input) == killOn)
            ::raise(SIGKILL);
        const char* stallOn = std::getenv(kStallWorkerOnVariable);
        if (stallOn != nullptr && *stallOn != '\0' && NameOf(input) == stallOn) {
            // Nothing is written yet: a stop request ends the process at once, and so does the
            // end of the worker that forked it.
            sigset_t stop;
            // SIGTERM was blocked when the process was forked, and a parent-death signal is not
            // inherited over a fork, so both are set anew for this endless wait.
            sigemptyset(&stop);
            sigaddset(&stop, SIGTERM);
            ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() == 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }

        WorkerResult result;
        JournalEntry& entry = result.entry;
        const auto failed = [&](std::string message, const char* code, FileOutcome outcome) {
            entry.outcome = outcome;
            entry.error = std::move(message);
            entry.errorCode = code;
        };
        try {
            std::string bytes;
            std::string message;
            // The size is needed only for the phase line. If stat fails, the read below is still
            // tried and supplies the error message.
            struct stat status {};
            if (::stat(input.c_str(), &status) == 0)
                Phase(id, static_cast<std::size_t>(status.st_size), "reading");
            if (!ReadInput(input, bytes, message)) {
                failed(message, reason_code::kFileUnreadable, FileOutcome::Failed);
            } else {
                // Size and hash are taken here because the bytes are moved into the request
                // further down.
                entry.size = bytes.size();
                entry.hash = ContentHash(bytes);
                if (mSettings.maxMemory > 0 && bytes.size() >= mSettings.maxMemory) {
                    failed(name + ": the file (" + MemoryText(bytes.size()) +
                               ") does not fit in --max-memory " + MemoryText(mSettings.maxMemory),
                           reason_code::kOutOfMemory, FileOutcome::Failed);
                } else if (FirstByte(bytes) != '{') {
                    failed(name + ": not a scene file: not a JSON object", reason_code::kNotSceneFile,
                           FileOutcome::Skipped);
                } else {
                    Phase(id, bytes.size(), "converting");
                    SceneConversionRequest request;
                    request.command = mSettings.command;
                    request.name = name;
                    request.sceneBytes = std::make_shared<const std::string>(std::move(bytes));
                    request.libraryName = mSettings.library;
                    request.libraryPath = mSettings.library;
                    request.libraryBytes = mLibrary;
                    request.standardMaterials = mSettings.standardMaterials;
                    request.strict = mSettings.strict;
                    request.outputPath = output;
                    // The lock is taken before the conversion and released once it returns, so it
                    // covers the writing of the output. A job without an output path takes none.
                    OutputLock lock;
                    FileReport report;
                    if (!output.empty() && !lock.Acquire(output, [] {}, message)) {
                        failed(message, reason_code::kWriteFailed, FileOutcome::Failed);
                    } else {
                        report = ConvertSceneBytes(request);
                        lock.Release();
                        if (report.ok) {
                            Summarise(report, entry);
                        } else if (report.errorCode == reason_code::kFileContent &&
                                   report.error.find("not a scene file") != std::string::npos) {
                            // A file that is JSON but no scene counts as skipped, not failed. The
                            // test depends on the words of the converter's message, so rewording
                            // that message would turn these skips into failures.
                            failed(report.error, reason_code::kNotSceneFile, FileOutcome::Skipped);
                        } else {
                            failed(report.error, report.errorCode.c_str(), FileOutcome::Failed);
                        }
                        result.written = report.written;
                        // The output is read back, so the hash describes what is on disk. If it
                        // cannot be read, the hash stays empty and the outcome is unchanged.
                        std::string written;
                        if (!report.written.empty() && ReadInput(report.written, written, message))
                            entry.outputHash = ContentHash(written);
                        // Failed conversions get a section and stored data as converted ones do;
                        // only skipped files are left without.
                        if (entry.outcome != FileOutcome::Skipped) {
                            entry.reported = true;
                            result.section = BatchSection(report, mSettings.sectionFormat,
                                                          mSettings.sectionLevel);
                            if (mSettings.objectData)
                                result.data = FileReportJson(report);
                            if (mSettings.storeReports)
                                result.stored = StoredReportLine(report);
                        }
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            // The entry may be half filled when the exception arrives, so it starts afresh, and
            // the texts built so far are dropped to give an answer that agrees with the failure.
            entry = JournalEntry();
            failed(name + ": ran out of memory" +
                       (mSettings.maxMemory > 0
                            ? " (more than --max-memory " + MemoryText(mSettings.maxMemory) + ")"
                            : std::string()),
                   reason_code::kOutOfMemory, FileOutcome::Failed);
            result.section.clear();
            result.data.clear();
            result.stored.clear();
            fatal = true;
        }
        Json line;
        line["job"] = id;
        line["done"] = EntryJson(entry);
        line["written"] = result.written;
        line["section"] = result.section;
        // These two keys are sent only when they hold something; the parent reads a missing one as
        // empty.
        if (!result.data.empty())
            line["data"] = result.data;
        if (!result.stored.empty())
            line["stored"] = std::move(result.stored);
        return line;
    }
};

std::mutex gWorkerProgramMutex;
std::string gWorkerProgram;

// The path set through SetWorkerProgram wins, copied while the lock is held; otherwise the running
// program's own path is used. An empty result means that it could not be found.
std::string SelfPath() {
    {
        const std::lock_guard<std::mutex> lock(gWorkerProgramMutex);
        if (!gWorkerProgram.empty())
            return gWorkerProgram;
    }
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    return std::string(path, static_cast<std::size_t>(length));
}

}  // namespace

// Affects workers started afterwards, as the path is looked up at each start. An empty path goes
// back to the running program.
void SetWorkerProgram(const std::string& path) {
    const std::lock_guard<std::mutex> lock(gWorkerProgramMutex);
    gWorkerProgram = path;
}

// With "json" the level plays no part, and a format other than "json" or "text" gives an empty
// section. For text, "summary" gives the summary line, and any other level the full section, with
// detail when it is "verbose".
std::string BatchSection(const FileReport& report, const std::string& format,
                         const std::string& level) {
    if (format == "json")
        return FileReportJson(report);
    if (format != "text")
        return std::string();
    std::ostringstream text;
    if (level == "summary") {
        WriteSummaryLine(text, report);
    } else {
        WriteTextSection(text, report, level == "verbose");
    }
    return text.str();
}

int RunWorker() {
    // The parent handles interruptions from the terminal; the worker ends when the parent does
    // (SIGTERM, see the parent-death signal). The worker runs on one thread, so that its forks
    // inherit no lock another thread holds.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    // The answers go over a descriptor of their own: whatever else writes to standard output or
    // error goes nowhere, and cannot break a line of the channel.
    const int channel = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    // A descriptor of 3 or above cannot be overwritten by the dup2 calls below. Standard input is
    // left alone, since the jobs arrive there.
    if (channel < 0)
        return 1;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::close(null);
    }
    WorkerLoop loop(channel);
    try {
        return loop.Run();
    } catch (const std::bad_alloc&) {
        return 3;
    }
}

// ---- the parent's side ----------------------------------------------------------------------

WorkerPool::WorkerPool(WorkerSettings settings, int workers, Callbacks callbacks)
    : mSettings(std::move(settings)), mWorkers(workers < 1 ? 1 : workers),
      mCallbacks(std::move(callbacks)) {}

// Workers are stopped one after the other; one that is still converting finishes its file before
// its wait returns.
WorkerPool::~WorkerPool() {
    for (Process& process : mProcesses)
        Stop(process);
}

// Starts the tool's own program as a worker, joined by a socket pair that serves as the child's
// standard input and output, and sends it the settings line. False means that no child was left
// running, with the reason in `message`.
bool WorkerPool::Start(Process& process, std::string& message) {
    const std::string self = SelfPath();
    if (self.empty()) {
        message = "cannot find the tool's own program to start workers";
        return false;
    }
    int sockets[2];
    // Both ends close on exec, so a worker does not hold another worker's channel open, which
    // would hide the end of input from it. The child's copies made by dup2 do not carry that flag
    // and survive the exec.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        message = std::string("cannot make a worker's channel: ") + std::strerror(errno);
        return false;
    }
    // The parent's id is taken before the fork so that the child can compare it after asking for
    // the death signal: if the parent ended in between, no signal would come, and the ids differ.
    const pid_t parent = ::getpid();
    // The argument strings are made before the fork, which leaves the child with system calls
    // alone until the exec.
    std::string program = self;
    std::string word = kWorkerCommand;
    char* argv[] = {program.data(), word.data(), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        message = std::string("cannot start a worker: ") + std::strerror(errno);
        ::close(sockets[0]);
        ::close(sockets[1]);
        return false;
    }
    if (child == 0) {
        // The worker ends (removing its temporary files) when the parent ends, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
        ::dup2(sockets[1], STDIN_FILENO);
        ::dup2(sockets[1], STDOUT_FILENO);
        // Signals the parent blocks for its own handling are the worker's to handle afresh.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    ::close(sockets[1]);
    // Starting from a fresh Process drops the buffer and job left by the worker that had this
    // place before.
    process = Process();
    process.pid = child;
    process.fd = sockets[0];
    Json settings;
    settings["command"] = mSettings.command;
    settings["library"] = mSettings.library;
    settings["libraryHash"] = mSettings.libraryHash;
    settings["standardMaterials"] = mSettings.standardMaterials;
    settings["strict"] = mSettings.strict;
    settings["sectionFormat"] = mSettings.sectionFormat;
    settings["sectionLevel"] = mSettings.sectionLevel;
    settings["maxMemory"] = mSettings.maxMemory;
    settings["objectData"] = mSettings.objectData;
    settings["storeReports"] = mSettings.storeReports;
    // The result is not checked: a worker that has already died shows up in Run as the end of its
    // channel, and is handled there.
    SendLine(process.fd, settings);
    return true;
}

// Closing comes before waiting: an idle worker sits in a read and leaves only when its input ends,
// so the other order would wait forever. The fields are set to -1, which makes a second call do
// nothing.
void WorkerPool::Stop(Process& process) {
    if (process.fd >= 0) {
        ::close(process.fd);
        process.fd = -1;
    }
    if (process.pid > 0) {
        int status = 0;
        while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
        }
        process.pid = -1;
    }
}

// Turns a wait status into words for the file's error. A failed exec in Start appears here as exit
// code 127.
std::string WorkerPool::Cause(int status) const {
    std::string cause;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        cause = "the worker converting it was killed by signal " + std::to_string(signal) + " (" +
                ::strsignal(signal) + ")";
        // These three signals are ones a process short of memory may end with, so the limit is
        // offered as a possible cause, for example "killed by signal 9 (Killed); it may have run
        // out of --max-memory 2 GiB".
        if (mSettings.maxMemory > 0 && (signal == SIGKILL || signal == SIGSEGV || signal == SIGABRT))
            cause += "; it may have run out of --max-memory " + MemoryText(mSettings.maxMemory);
    } else if (WIFEXITED(status)) {
        cause = "the worker converting it exited with code " + std::to_string(WEXITSTATUS(status)) +
                " before it was done";
    } else {
        cause = "the worker converting it stopped";
    }
    return cause;
}

// Runs the jobs from one thread that polls all workers, so callbacks are called one at a time, and
// in the order files finish, not the order given. False means a first worker could not start or
// polling failed; a file's own failure is reported through its result.
bool WorkerPool::Run(const std::vector<Job>& jobs, std::string& message) {
    std::size_t next = 0;
    std::size_t finished = 0;
    // No more workers are started than there are jobs: 8 workers asked for and 3 jobs give 3.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(mWorkers), jobs.size());
    mProcesses.assign(count, Process());
    int failedStarts = 0;
    std::string fatal;
    // A worker ended by a stop request (SIGTERM, as a scheduler cancelling a job sends to each of
    // its processes, the tool among them) was not broken by its file: the file is given to a new
    // worker once more, and fails only when that one is stopped too. When the tool itself is
    // being stopped, it ends before the file has a line, and the next run converts the file.
    std::vector<std::size_t> again;
    std::vector<bool> givenAgain(jobs.size(), false);
    const auto left = [&] { return next < jobs.size() || !again.empty(); };
    // True tells the caller not to fail the file, either because the whole run is ending or
    // because the file was queued again. Ordinary exits and other signals give false.
    const auto stopped = [&](std::size_t index, int status) {
        if (!WIFSIGNALED(status))
            return false;
        const int signal = WTERMSIG(status);
        if (signal != SIGTERM && signal != SIGINT && signal != SIGHUP)
            return false;
        // The tool's own stop request, sent with the worker's, ends the run with no line for
        // the file; it is given a moment to arrive, however loaded the machine.
        if (AwaitInterruption(std::chrono::seconds(1)))
            return true;
        // A second stop of the same file's worker is taken as final, which keeps a file from going
        // round without end.
        if (givenAgain[index])
            return false;
        givenAgain[index] = true;
        again.push_back(index);
        return true;
    };
    const auto give = [&](Process& process) {
        if (!left())
            return;
        std::size_t index = next;
        // Files waiting for their second try go before new ones; the worker stays idle when there
        // are neither.
        if (!again.empty()) {
            index = again.front();
            again.erase(again.begin());
        } else {
            ++next;
        }
        const Job& job = jobs[index];
        // `process.job` is the position in `jobs`, with -1 for an idle worker, while the line
        // carries the job's id. The two must not be mixed when answers are matched.
        process.job = static_cast<long>(index);
        process.jobDone = false;
        Json line;
        // The job key has to be set first: the ordered JSON type writes keys in the order they
        // were added, and the worker's JobNumber looks only at the start of the line.
        line["job"] = job.id;
        line["input"] = job.input;
        line["name"] = job.name;
        line["output"] = job.output;
        SendLine(process.fd, line);
    };
    // Ends a job without a worker's answer. It counts the job as finished, so it must be called
    // once for a job and not after its answer has been accepted.
    const auto failJob = [&](std::size_t index, std::string cause, const char* code) {
        WorkerResult result;
        result.entry.outcome = FileOutcome::Failed;
        result.entry.error = jobs[index].name + ": " + cause;
        result.entry.errorCode = code;
        ++finished;
        mCallbacks.done(jobs[index].id, std::move(result));
    };
    for (Process& process : mProcesses) {
        if (!Start(process, message))
            return false;
        give(process);
    }
    while (finished < jobs.size()) {
        // The list is rebuilt each round because workers are replaced under new descriptors;
        // `owners` leads from a poll entry back to its place in mProcesses.
        std::vector<pollfd> polls;
        std::vector<std::size_t> owners;
        for (std::size_t i = 0; i < mProcesses.size(); ++i) {
            if (mProcesses[i].fd >= 0) {
                polls.push_back(pollfd{mProcesses[i].fd, POLLIN, 0});
                owners.push_back(i);
            }
        }
        if (polls.empty())
            break;
        if (::poll(polls.data(), polls.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            message = std::string("cannot wait for the workers: ") + std::strerror(errno);
            return false;
        }
        for (std::size_t p = 0; p < polls.size(); ++p) {
            // Any event counts, a hang-up included: the read then delivers what is left, and after
            // that the end of the channel.
            if (polls[p].revents == 0)
                continue;
            Process& process = mProcesses[owners[p]];
            char chunk[65536];
            const ssize_t got = ::read(process.fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got > 0) {
                // A line may arrive in several pieces, so bytes collect here and only those up to
                // a newline are taken out; the rest waits for the next read.
                process.buffer.append(chunk, static_cast<std::size_t>(got));
                std::string::size_type end;
                while ((end = process.buffer.find('\n')) != std::string::npos) {
                    const std::string text = process.buffer.substr(0, end);
                    process.buffer.erase(0, end + 1);
                    const Json line = Json::parse(text, nullptr, false);
                    // An unreadable line is passed over here. If it was a file's answer, the
                    // "ended" line that follows finds the job still open and fails it.
                    if (line.is_discarded() || !line.is_object())
                        continue;
                    // The message is only kept for now; the file held by this worker fails with it
                    // once the channel closes.
                    if (line.contains("fatal")) {
                        fatal = line["fatal"].is_string() ? line["fatal"].get<std::string>()
                                                          : std::string("the worker failed");
                        continue;
                    }
                    if (line.contains("ready") || process.job < 0)
                        continue;
                    const Job& job = jobs[static_cast<std::size_t>(process.job)];
                    if (line.contains("ended")) {
                        // The process of a file ended. Without its answer (it died, or its
                        // answer could not be read) the file fails; the worker goes on.
                        const bool thisJob = line.value("job", -1ll) == static_cast<long long>(job.id);
                        // After a normal answer the worker already has its next job, so the end of
                        // the previous one is ignored: with 4 answered and 5 given, "ended" for 4
                        // does not match and 5 stays open.
                        if (!thisJob)
                            continue;
                        const int status = line["ended"].is_number_integer() ? line["ended"].get<int>() : 0;
                        // An exit with code 0 while the job is still open means an answer was sent
                        // but not understood; any other status is put into words by Cause.
                        const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                        if (!stopped(static_cast<std::size_t>(process.job), status)) {
                            failJob(static_cast<std::size_t>(process.job),
                                    exited ? std::string("the worker's answer could not be read")
                                           : Cause(status),
                                    reason_code::kWorkerDied);
                        }
                        // Only the file's process has gone, so the same worker takes the next job
                        // without a restart.
                        process.job = -1;
                        give(process);
                        continue;
                    }
                    if (line.contains("phase")) {
                        if (mCallbacks.phase && line["phase"].is_string())
                            mCallbacks.phase(job.id, line["phase"].get<std::string>());
                        continue;
                    }
                    if (!line.contains("done"))
                        continue;
                    WorkerResult result;
                    // The position is saved before `give` overwrites process.job; `job` refers
                    // into the jobs themselves and stays valid.
                    const std::size_t index = static_cast<std::size_t>(process.job);
                    const bool read = EntryFromJson(line["done"], result.entry);
                    // The worker gets its next file before this one is recorded, so that it
                    // does not wait for the journal's flush.
                    process.job = -1;
                    give(process);
                    if (!read) {
                        failJob(index, "the worker's answer could not be read",
                                reason_code::kWorkerDied);
                    } else {
                        result.written = line.value("written", std::string());
                        result.section = line.value("section", std::string());
                        result.data = line.value("data", std::string());
                        result.stored = line.value("stored", std::string());
                        ++finished;
                        mCallbacks.done(job.id, std::move(result));
                    }
                }
                continue;
            }
            // The worker is gone: its file fails with the cause, and a new worker takes its
            // place while files are left.
            ::close(process.fd);
            // With no descriptor the place is left out of the next poll, unless a new worker fills
            // it below.
            process.fd = -1;
            int status = 0;
            while (::waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
            }
            process.pid = -1;
            const long job = process.job;
            process.job = -1;
            if (job >= 0) {
                // A message from the worker tells more than its exit code, so it is preferred as
                // the cause.
                if (!fatal.empty()) {
                    failJob(static_cast<std::size_t>(job), fatal, reason_code::kWorkerDied);
                } else if (!stopped(static_cast<std::size_t>(job), status)) {
                    failJob(static_cast<std::size_t>(job), Cause(status), reason_code::kWorkerDied);
                }
            }
            if (!fatal.empty()) {
                // A worker that cannot start would not start again: the files left fail with
                // its message.
                if (++failedStarts >= 3) {
                    // The count of such ends is never reset, so the third in the whole run brings
                    // this about. Files held by other workers are in neither list and still finish
                    // there.
                    for (const std::size_t index : again)
                        failJob(index, fatal, reason_code::kWorkerDied);
                    again.clear();
                    while (next < jobs.size())
                        failJob(next++, fatal, reason_code::kWorkerDied);
                    continue;
                }
            }
            // Cleared so that a later death is explained by its own status and not by this
            // message.
            fatal.clear();
            if (left()) {
                std::string problem;
                if (Start(process, problem)) {
                    give(process);
                } else {
                    // When no replacement can be started, the files not yet handed out fail with
                    // the reason, while those other workers hold go on.
                    for (const std::size_t index : again)
                        failJob(index, problem, reason_code::kWorkerDied);
                    again.clear();
                    while (next < jobs.size())
                        failJob(next++, problem, reason_code::kWorkerDied);
                }
            }
        }
    }
    return true;
}

}  // namespace quenasset_tool
