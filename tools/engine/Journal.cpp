// SPDX-License-Identifier: Apache-2.0
#include "tools/engine/Journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <tuple>

#include <nlohmann/json.hpp>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quenasset_tool {

namespace {

using Json = nlohmann::ordered_json;

// The JSON keys of `JournalEntry::counts`, by index. Writer and parser both use this table, so the
// order must follow that array, and renaming a key makes lines already written unreadable.
constexpr const char* kCountNames[5] = {"replaced", "converted", "created", "removed",
                                        "left alone"};

// Writes all the bytes or returns false with `errno` as `write` left it, which the callers put in
// their messages. A short write is continued from where it stopped: if 60 of 100 bytes went out,
// the next call starts at byte 60.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0) {
            // A signal interrupted the call before anything was written; the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

// These names are stored in journals, so changing one makes the lines that hold it unparsable.
const char* OutcomeName(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Converted:
            return "converted";
        case FileOutcome::Unchanged:
            return "unchanged";
        case FileOutcome::Skipped:
            return "skipped";
        case FileOutcome::Failed:
            return "failed";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so a compiler
    // can warn about an outcome not handled.
    return "failed";
}

// Searches by calling `OutcomeName`, so the two directions cannot disagree. A new outcome must be
// added to this list too. `outcome` is left untouched when the name is unknown.
bool OutcomeFromName(const std::string& name, FileOutcome& outcome) {
    for (const FileOutcome candidate : {FileOutcome::Converted, FileOutcome::Unchanged,
                                        FileOutcome::Skipped, FileOutcome::Failed}) {
        if (name == OutcomeName(candidate)) {
            outcome = candidate;
            return true;
        }
    }
    return false;
}

// The ordered JSON type keeps the keys in the order they are set here. Optional keys are left out
// when they hold nothing, and `ParseJournalLine` fills in for them.
std::string JournalLine(const JournalEntry& entry) {
    Json line;
    line["input"] = entry.input;
    line["output"] = entry.output;
    line["size"] = entry.size;
    line["hash"] = entry.hash;
    line["library"] = entry.libraryHash;
    line["toolVersion"] = entry.toolVersion;
    line["options"] = entry.options;
    line["outcome"] = OutcomeName(entry.outcome);
    Json counts = Json::object();
    for (std::size_t i = 0; i < 5; ++i)
        counts[kCountNames[i]] = entry.counts[i];
    line["counts"] = std::move(counts);
    line["convertibleLeftAlone"] = entry.convertibleLeftAlone;
    Json reasons = Json::array();
    for (const ReasonCount& reason : entry.reasons)
        reasons.push_back({{"code", reason.code}, {"text", reason.text}, {"objects", reason.objects}});
    line["reasons"] = std::move(reasons);
    // The two keys go together: the parser rejects a line that has `error` without `errorCode`.
    if (!entry.error.empty()) {
        line["error"] = entry.error;
        line["errorCode"] = entry.errorCode;
    }
    if (!entry.outputHash.empty())
        line["outputHash"] = entry.outputHash;
    // A negative order means none; the parser gives -1 back when the key is absent.
    if (entry.order >= 0)
        line["order"] = entry.order;
    if (entry.reported)
        line["reported"] = true;
    if (entry.finished > 0)
        line["finished"] = entry.finished;
    if (!entry.report.empty()) {
        line["report"] = {{"file", entry.report.file},
                          {"offset", entry.report.offset},
                          {"size", entry.report.size},
                          {"hash", entry.report.hash}};
    }
    // Without indentation, and with line breaks inside strings escaped, the dump is a single line,
    // which the line-by-line reader relies on. Invalid UTF-8, possible in file names, is replaced
    // instead of making the dump throw.
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Returns false for anything that is not a whole entry, such as a torn line or a plan line, which
// lacks `input`. `entry` may then be partly filled and must not be used.
bool ParseJournalLine(const std::string& text, JournalEntry& entry) {
    // With exceptions turned off, malformed text gives a discarded value instead of a throw.
    const Json line = Json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object())
        return false;
    // `at` throws on a missing key and `get` on a wrong type; both derive from `Json::exception`,
    // so one handler rejects the line.
    try {
        entry = JournalEntry();
        entry.input = line.at("input").get<std::string>();
        entry.output = line.at("output").get<std::string>();
        entry.size = line.at("size").get<std::uint64_t>();
        entry.hash = line.at("hash").get<std::string>();
        entry.libraryHash = line.at("library").get<std::string>();
        entry.toolVersion = line.at("toolVersion").get<std::string>();
        entry.options = line.at("options").get<std::string>();
        if (!OutcomeFromName(line.at("outcome").get<std::string>(), entry.outcome))
            return false;
        const Json& counts = line.at("counts");
        for (std::size_t i = 0; i < 5; ++i)
            entry.counts[i] = counts.at(kCountNames[i]).get<std::int64_t>();
        entry.convertibleLeftAlone = line.at("convertibleLeftAlone").get<std::int64_t>();
        for (const Json& reason : line.at("reasons")) {
            entry.reasons.push_back(ReasonCount{reason.at("code").get<std::string>(),
                                                reason.at("text").get<std::string>(),
                                                reason.at("objects").get<std::int64_t>()});
        }
        if (line.contains("error")) {
            entry.error = line.at("error").get<std::string>();
            entry.errorCode = line.at("errorCode").get<std::string>();
        }
        if (line.contains("outputHash"))
            entry.outputHash = line.at("outputHash").get<std::string>();
        // A missing key gives the default, while a value of the wrong type, such as a string,
        // still throws and rejects the line.
        entry.order = line.value("order", std::int64_t{-1});
        entry.finished = line.value("finished", std::int64_t{0});
        // A journal written before lines said so: a file written had its report.
        entry.reported = line.contains("reported")
                             ? line.at("reported").get<bool>()
                             : entry.outcome == FileOutcome::Converted ||
                                   entry.outcome == FileOutcome::Unchanged;
        // A reference that cannot be read names no report.
        if (line.contains("report")) {
            const Json& report = line.at("report");
            // `value` needs an object, hence the first test. A missing field comes back as null
            // and fails its type test; a negative offset or size is parsed as signed and fails
            // too. The entry is then kept without its report reference.
            if (report.is_object() && report.value("file", Json()).is_string() &&
                report.value("offset", Json()).is_number_unsigned() &&
                report.value("size", Json()).is_number_unsigned() &&
                report.value("hash", Json()).is_string()) {
                entry.report.file = report.at("file").get<std::string>();
                entry.report.offset = report.at("offset").get<std::uint64_t>();
                entry.report.size = report.at("size").get<std::uint64_t>();
                entry.report.hash = report.at("hash").get<std::string>();
            }
        }
    } catch (const Json::exception&) {
        return false;
    }
    // The output path is the key under which `ReadJournals` files the entry, so a line without one
    // is of no use.
    return !entry.output.empty();
}

// Tells whether `line` takes the place of `other` for the same output.
bool Supersedes(const JournalEntry& line, const JournalEntry& other) {
    // With a time on either side, the later one wins: 200 beats 150, and a line without a time (0)
    // loses to any that has one. Equal times answer true in both directions, so the order of the
    // arguments settles a tie.
    if (line.finished > 0 || other.finished > 0)
        return line.finished >= other.finished;
    // Without times, a failure replaces only another failure; any other outcome replaces whatever
    // was there.
    return line.outcome != FileOutcome::Failed || other.outcome == FileOutcome::Failed;
}

std::string PlanLine(const JournalPlan& plan) {
    Json line;
    // Stays null for a run that is not split into shares; shard 2 of 8 is written as "2/8".
    Json share;
    if (plan.shards > 0)
        share = std::to_string(plan.shard) + "/" + std::to_string(plan.shards);
    line["plan"] = {{"shard", share}, {"inputs", plan.inputs}};
    Json problems = Json::array();
    for (const JournalProblem& problem : plan.problems) {
        problems.push_back({{"path", problem.path},
                            {"reason", problem.reason},
                            {"code", problem.code},
                            {"failed", problem.failed}});
    }
    line["problems"] = std::move(problems);
    return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Recognises a line by its `plan` key, which entry lines do not have. `std::stoi` reports bad
// digits with standard exceptions, not JSON ones, so the handler catches `std::exception`.
bool ParsePlanLine(const std::string& text, JournalPlan& plan) {
    const Json line = Json::parse(text, nullptr, false);
    if (line.is_discarded() || !line.is_object() || !line.contains("plan"))
        return false;
    try {
        plan = JournalPlan();
        const Json& share = line.at("plan").at("shard");
        if (share.is_string()) {
            const std::string text = share.get<std::string>();
            const std::string::size_type slash = text.find('/');
            if (slash == std::string::npos)
                return false;
            plan.shard = std::stoi(text.substr(0, slash));
            plan.shards = std::stoi(text.substr(slash + 1));
            // Shares count from 1: "1/8" and "8/8" pass, "0/8" and "9/8" are refused.
            if (plan.shard < 1 || plan.shard > plan.shards)
                return false;
        } else if (!share.is_null()) {
            return false;
        }
        plan.inputs = line.at("plan").at("inputs").get<std::int64_t>();
        for (const Json& problem : line.at("problems")) {
            plan.problems.push_back(JournalProblem{problem.at("path").get<std::string>(),
                                                   problem.at("reason").get<std::string>(),
                                                   problem.at("code").get<std::string>(),
                                                   problem.at("failed").get<bool>()});
        }
    } catch (const std::exception&) {
        return false;
    }
    return plan.inputs >= 0;
}

// `IsJournalFileName` takes these names apart again, so the two must change together. Shard 2 of 8
// gives "quenasset-journal.2-of-8.jsonl".
std::string JournalFileName(int shard, int shards) {
    if (shards <= 0)
        return kJournalName;
    return "quenasset-journal." + std::to_string(shard) + "-of-" + std::to_string(shards) +
           ".jsonl";
}

// On false both numbers are 0, as they are for the unsharded name, so only the return value tells
// the two apart.
bool IsJournalFileName(const std::string& name, int& shard, int& shards) {
    shard = 0;
    shards = 0;
    if (name == kJournalName)
        return true;
    const std::string head = "quenasset-journal.";
    const std::string tail = ".jsonl";
    // The length test comes first: it keeps head and tail from overlapping and leaves at least one
    // character between them.
    if (name.size() <= head.size() + tail.size() || name.compare(0, head.size(), head) != 0 ||
        name.compare(name.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
    // For "2-of-8" the separator is at 1, so the shard is "2" and the count starts at 1 + 4, which
    // is "8".
    const std::string::size_type of = middle.find("-of-");
    const auto number = [](const std::string& digits, int& value) {
        // Nine digits at most fit a 32-bit `int`, so `std::stoi` cannot overflow. Refusing a
        // leading zero rules out the number 0 and gives each share one spelling: "02-of-8" is no
        // journal.
        if (digits.empty() || digits.size() > 9 || digits[0] == '0')
            return false;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return false;
        }
        value = std::stoi(digits);
        return true;
    };
    int k = 0;
    int n = 0;
    if (of == std::string::npos || !number(middle.substr(0, of), k) ||
        !number(middle.substr(of + 4), n) || k > n) {
        return false;
    }
    shard = k;
    shards = n;
    return true;
}

// Lists the journals in a fixed order, whatever order the folder is read in. A folder that cannot
// be opened gives an empty list.
std::vector<std::string> JournalFiles(const std::string& folder) {
    struct Found {
        int shards;
        int shard;
        std::string name;
    };
    std::vector<Found> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* item = ::readdir(dir)) {
            int shard = 0;
            int shards = 0;
            if (IsJournalFileName(item->d_name, shard, shards))
                found.push_back(Found{shards, shard, item->d_name});
        }
        ::closedir(dir);
    }
    // Compares numbers, not names, so shard 10 comes after shard 2. The unsharded journal, with 0
    // shards, comes first.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.shards, a.shard) < std::tie(b.shards, b.shard);
    });
    std::vector<std::string> paths;
    for (const Found& journal : found)
        paths.push_back(folder.empty() || folder.back() == '/' ? folder + journal.name
                                                               : folder + "/" + journal.name);
    return paths;
}

// Gathers every journal of the folder. Each output keeps a list with at most one entry per
// journal, in the order of `paths`; choosing between journals is not done here.
JournalSet ReadJournals(const std::string& folder) {
    JournalSet set;
    set.paths = JournalFiles(folder);
    for (const std::string& path : set.paths) {
        // One map per journal: within a file lines are appended, so a later line for the same
        // output replaces the earlier one.
        std::map<std::string, JournalEntry> lines;
        JournalPlan plan;
        bool planned = false;
        std::ifstream in(path, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            JournalEntry entry;
            if (ParseJournalLine(line, entry)) {
                // Taking the key from the entry being moved is fine: `std::move` is only a cast,
                // and the lookup is done before the assignment empties it.
                lines[entry.output] = std::move(entry);
            } else if (ParsePlanLine(line, plan)) {
                planned = true;
            }
        }
        for (auto& [output, entry] : lines)
            set.entries[output].push_back(std::move(entry));
        if (planned)
            set.plans.push_back(std::move(plan));
    }
    return set;
}

JournalWriter::~JournalWriter() {
    if (mFd >= 0)
        ::close(mFd);
}

// Opens for appending, creating the file if needed; `O_APPEND` places each write at the current
// end. `O_NOFOLLOW` makes the open fail when the last name of the path is a symbolic link.
bool JournalWriter::Open(const std::string& path, std::string& message) {
    mPath = path;
    mFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (mFd < 0) {
        message = path + ": cannot open the journal: " + std::strerror(errno);
        return false;
    }
    // A line torn by a stopped run is ended, so that it stays one unreadable line and the next
    // line is whole.
    struct stat status {};
    // An empty file has no last byte, and its offset would be -1. For a file of 120 bytes the byte
    // read is at offset 119.
    if (::fstat(mFd, &status) == 0 && status.st_size > 0) {
        // A second descriptor is needed because `mFd` is write-only and `pread` must read.
        const int reader = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char last = '\n';
        if (reader >= 0) {
            // When the last byte cannot be read, the file is treated as ending in a whole line and
            // nothing is added.
            if (::pread(reader, &last, 1, status.st_size - 1) != 1)
                last = '\n';
            ::close(reader);
        }
        if (last != '\n' && !WriteAll(mFd, "\n")) {
            message = path + ": cannot write the journal: " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

bool JournalWriter::Append(const JournalEntry& entry, std::string& message) {
    return AppendLine(JournalLine(entry), message);
}

bool JournalWriter::AppendPlan(const JournalPlan& plan, std::string& message) {
    return AppendLine(PlanLine(plan), message);
}

// Succeeds only after `fdatasync`, so a line reported as written has been handed to the disk and
// not just to the system's cache. This costs one flush per line.
bool JournalWriter::AppendLine(const std::string& line, std::string& message) {
    if (mFd < 0) {
        message = mPath + ": the journal is not open";
        return false;
    }
    // The line and its break are passed on as one buffer. If a stop leaves only part of it in the
    // file, the next `Open` ends that part.
    if (!WriteAll(mFd, line + "\n") || ::fdatasync(mFd) != 0) {
        message = mPath + ": cannot write the journal: " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string ContentHash(const std::string& bytes) {
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    char text[40];
    // Each 64-bit half is padded to 16 digits, high half first, so the text always has 32
    // characters and 33 bytes of the buffer are used. Without the padding, different hashes could
    // give the same text.
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return text;
}

}  // namespace quenasset_tool
