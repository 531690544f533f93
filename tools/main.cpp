// SPDX-License-Identifier: Apache-2.0
// quenasset: converts legacy scene files with the converters module (material replacement, light
// and exposure conversion) and translates asset libraries to the "Generic" material schema, and
// reports what changed.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "tools/engine/Commands.h"
#include "tools/engine/OutputFile.h"
#include "tools/engine/Version.h"
#include "tools/engine/Worker.h"

namespace {

using quenasset_tool::ReportWriter;
using quenasset_tool::ToolOptions;

// Maps each report form's name to its enum value. Names must be lowercase, because
// ReportFormatNumber lowers only what the user typed before comparing. A new form also has to be
// added to that function's error text and to the option text in AddReportOption, which both spell
// the names out.
constexpr std::pair<const char*, ReportWriter::Format> kReportFormats[] = {
    {"text", ReportWriter::Format::Text}, {"json", ReportWriter::Format::Json}};

// Takes its argument by value, so the caller's string keeps its case and can still be quoted as
// typed in an error message.
std::string Lowered(std::string text) {
    // The inner cast matters: std::tolower is undefined for negative values other than EOF, and a
    // plain char holding a non-ASCII byte can be negative.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Turns the report form's name (any case) into the number the option stores; a name that is
// not a form is refused with the forms there are.
std::string ReportFormatNumber(std::string& value) {
    // Follows the CLI11 validator convention: an empty return means accepted, other text is the
    // error. On a match the value is overwritten in place, so "JSON" becomes the number of
    // Format::Json, in decimal, before CLI11 converts it for the bound field. A number typed by
    // the user matches no name and is refused.
    for (const auto& [name, format] : kReportFormats) {
        if (Lowered(value) == name) {
            value = std::to_string(static_cast<int>(format));
            return std::string();
        }
    }
    return "\"" + value + "\" is not a report form: use text or json";
}

// Registers --report on one command. It uses transform rather than check because the validator
// rewrites the text, and check would discard that change. When the option is absent,
// options.reportFormat keeps the default it already had.
void AddReportOption(CLI::App& command, ToolOptions& options) {
    command
        .add_option("--report", options.reportFormat,
                    "Form of the report on standard output: text (default) or json")
        ->transform(CLI::Validator(ReportFormatNumber, std::string()))
        ->option_text("text|json");
}

// The report's level flags as the command line gave them, and the report file option.
struct ReportLevelFlags {
    // The three flags are bound to options that exclude one another, so after a successful parse
    // at most one of them is true.
    bool quiet = false;
    bool summary = false;
    bool verbose = false;
    // Holds one entry per command that registers --report-file, since each command has its own
    // option object bound to the same string. The pointers belong to the CLI::App and are usable
    // only while it lives. main reads their counts after parsing.
    std::vector<CLI::Option*> reportFiles;

    // Meaningful only after the parse has filled the flags. With none of them set the result is
    // Normal.
    ReportWriter::Level Level() const {
        if (quiet)
            return ReportWriter::Level::Quiet;
        if (summary)
            return ReportWriter::Level::Summary;
        return verbose ? ReportWriter::Level::Verbose : ReportWriter::Level::Normal;
    }
};

// Registers the level flags and --report-file on one command, and remembers the latter's option in
// flags so that main can tell an empty name from an absent option.
void AddReportLevelOptions(CLI::App& command, ToolOptions& options, ReportLevelFlags& flags) {
    CLI::Option* quiet = command.add_flag(
        "-q,--quiet", flags.quiet,
        "No report on standard output, only the problems on standard error (with --report-file "
        "the file still receives the report)");
    CLI::Option* summary = command.add_flag(
        "--summary", flags.summary, "A text report of one line per file and a total line");
    CLI::Option* verbose = command.add_flag(
        "-v,--verbose", flags.verbose,
        "A text report that also gives ids, reason codes, every object left alone and the "
        "unchanged properties of converted objects");
    // CLI11 records an exclusion on both options, so these two lines cover all three pairs,
    // whichever flag comes first on the command line.
    quiet->excludes(summary)->excludes(verbose);
    summary->excludes(verbose);
    flags.reportFiles.push_back(
        command
            .add_option("--report-file", options.reportFile,
                        "Write the report (in the --report form) to FILE instead of standard "
                        "output")
            ->option_text("FILE"));
}

// An empty file name names no file: refused rather than taken as "not given".
CLI::Validator NonEmptyName(const char* leaveOut) {
    // The lambda keeps only the pointer, and it runs during the parse, long after this function
    // has returned. Callers therefore have to pass text that lives that long; the ones here pass
    // string literals.
    return CLI::Validator(
        [leaveOut](std::string& value) {
            return value.empty() ? std::string("an empty name names no file (") + leaveOut + ")"
                                 : std::string();
        },
        std::string());
}

// The help text comes from the caller because OUT means different things: a scene or folder for
// the scene commands, a library file for translate. An empty name is refused, while leaving the
// option out leaves options.output untouched.
void AddOutputOption(CLI::App& command, ToolOptions& options, const char* what) {
    command.add_option("-o,--output", options.output, what)
        ->option_text("OUT")
        ->check(NonEmptyName("leave -o out for a dry run"));
}

void AddDotOption(CLI::App& command, ToolOptions& options) {
    CLI::Option* dot =
        command
            .add_option("--dot", options.dotFile,
                        "Also write the converted scene graph, changes highlighted, as Graphviz "
                        "DOT (one digraph per scene file); - for standard output")
            ->option_text("FILE")
            ->check(NonEmptyName("leave --dot out for no graph"));
    // needs(dot) makes the parse fail when this flag is given without --dot, as there would be no
    // graph for it to narrow.
    command
        .add_flag("--dot-changes-only", options.dotChangesOnly,
                  "Draw only what the conversion changed and its direct neighbours (with --dot)")
        ->needs(dot);
}

// "512M", "2G", "1048576": a size in bytes, with K, M, G or T for binary multiples.
std::string MemorySize(std::string& value) {
    // Receives how many characters stoull consumed, and the rest is taken as the unit. For "1.5G"
    // it reads 1 and leaves ".5g", which matches no unit, so fractions are refused.
    std::size_t end = 0;
    unsigned long long number = 0;
    try {
        // Throws when the text does not start with a number or the number does not fit in unsigned
        // long long; both end in the same message.
        number = std::stoull(value, &end);
    } catch (const std::exception&) {
        return "\"" + value + "\" is not a size: give bytes, or a number with K, M, G or T";
    }
    std::string unit = Lowered(value.substr(end));
    // Strips an optional "b" and then an optional "i", in that order, so "G", "GB" and "GiB" all
    // reduce to "g". A plain "b" reduces to nothing and means bytes.
    if (!unit.empty() && unit.back() == 'b')
        unit.pop_back();
    if (!unit.empty() && unit.back() == 'i')
        unit.pop_back();
    // The power of two for the unit, staying 0 when there is none. "512M" gives 512 << 20, which
    // is 536870912.
    int shift = 0;
    if (unit == "k")
        shift = 10;
    else if (unit == "m")
        shift = 20;
    else if (unit == "g")
        shift = 30;
    else if (unit == "t")
        shift = 40;
    else if (!unit.empty())
        return "\"" + value + "\" is not a size: give bytes, or a number with K, M, G or T";
    // Tests before shifting, since a shift that overflows would silently drop the high bits. With
    // T the limit is ~0ull >> 40, or 16777215, so "16777216T" is refused. Zero is refused too.
    if (number == 0 || number > (~0ull >> shift))
        return "\"" + value + "\" is not a size of 1 byte or more";
    // Hands the byte count back as plain decimal, which is what CLI11 then converts for
    // options.maxMemory. This relies on the validator being attached with transform.
    value = std::to_string(number << shift);
    return std::string();
}

// The options of a batch: folders walked, globs, file lists, workers, the journal.
void AddBatchOptions(CLI::App& command, ToolOptions& options, bool writes) {
    // The options up to --max-memory go to every command that calls this; `writes` adds those that
    // concern the journal, the shards and the HTML page. An option added here that should by
    // itself turn a run into a batch must also go in the name list near the end of main.
    command
        .add_option("--include", options.include,
                    "In folders, take the files whose path relative to the folder given matches "
                    "GLOB (repeatable; default *.json)")
        ->option_text("GLOB");
    command
        .add_option("--exclude", options.exclude,
                    "In folders, leave out the files and folders whose path matches GLOB "
                    "(repeatable)")
        ->option_text("GLOB");
    command
        .add_option("--files-from", options.filesFrom,
                    "Also take the scene files and folders named in FILE, one a line (- for "
                    "standard input)")
        ->option_text("FILE")
        ->check(NonEmptyName("leave --files-from out for none"));
    // The check refuses zero and negative counts during the parse.
    command
        .add_option("-j,--jobs", options.jobs,
                    "Convert N files at once in worker processes (default: the cores the tool "
                    "may use)")
        ->option_text("N")
        ->check(CLI::PositiveNumber);
    command
        .add_option("--max-memory", options.maxMemory,
                    "Limit each worker's memory to SIZE (bytes, or with K, M, G); a file that "
                    "needs more fails")
        ->option_text("SIZE")
        ->transform(CLI::Validator(MemorySize, std::string()));
    if (writes) {
        CLI::Option* force = command.add_flag(
            "--force", options.force,
            "Convert again the files the output folder's journal says are done");
        // Excluded with --force because the two ask for opposite selections: one redoes files
        // already done, the other limits the run to failed, new or changed ones.
        command
            .add_flag("--retry-failed", options.retryFailed,
                      "Convert again only the files the journal says failed (and new or changed "
                      "ones)")
            ->excludes(force);
        command
            .add_option("--report-html", options.reportHtml,
                        "Also write the batch's report as one self-contained HTML page to FILE")
            ->option_text("FILE")
            ->check(NonEmptyName("leave --report-html out for no page"));
        command
            .add_option("--shard", options.shard,
                        "Convert only the K-th of N shares of the inputs (K/N), or the share of "
                        "this job array task (slurm), with a journal of its own")
            ->option_text("K/N|slurm")
            ->check(NonEmptyName("leave --shard out to convert every input"));
    }
}

// Registers one of the commands that convert scenes. They share all their options except
// --standard-materials and differ otherwise only in the name stored in options.command, which is
// how RunCommand learns what to do.
void AddSceneCommand(CLI::App& app, ToolOptions& options, ReportLevelFlags& flags,
                     const char* name, const char* what, bool standardMaterials) {
    CLI::App* command = app.add_subcommand(name, what);
    // The scene files and the library are checked once the line is read (RunCommand), so that
    // a misspelt option is reported as such rather than as a missing --library.
    command
        ->add_option("scene", options.scenes,
                     "Scene files or folders to convert (folders walked for *.json); - reads one "
                     "scene from standard input")
        ->option_text("SCENE-OR-FOLDER...");
    command
        ->add_option("--library", options.library, "Asset library file to convert with (required)")
        ->option_text("LIB");
    if (standardMaterials) {
        command->add_flag("--standard-materials", options.standardMaterials,
                          "Also replace the scene's own Phong and Lambert materials");
    }
    command->add_flag("--strict", options.strict,
                      "Count a scene in which anything convertible was left alone (a missing "
                      "definition) as failed: nothing is written for it");
    AddOutputOption(*command, options,
                    "Write the converted scene to OUT (- for standard output, the report then "
                    "going to standard error); with several scene files, or when OUT ends with "
                    "/, OUT is a folder that receives each under its own name. Without it nothing "
                    "is written");
    AddReportOption(*command, options);
    AddReportLevelOptions(*command, options, flags);
    AddDotOption(*command, options);
    AddBatchOptions(*command, options, true);
    // Runs when the parse reaches this command. It captures `name` as a pointer, so the caller
    // must pass a string that outlives the parse, and `options` by reference, so that object must
    // outlive it as well.
    command->callback([&options, name] { options.command = name; });
}

// The commands, as registered with `app`.
std::vector<std::string> CommandNames(CLI::App& app) {
    std::vector<std::string> names;
    // Passing an empty filter lists every registered command, in order of registration. Without an
    // argument the same function returns only the commands found on the command line, as used
    // elsewhere in this file.
    for (const CLI::App* command : app.get_subcommands({}))
        names.push_back(command->get_name());
    return names;
}

// The problem with the line's command word: none given, or a word that is neither an option nor
// a command. Empty when the line starts with a command or an option.
std::string CommandWordProblem(int argc, char** argv, const std::vector<std::string>& commands) {
    if (argc < 2)
        return "no command given";
    // Anything starting with a dash is left to the parser, so that "--help" and "--version" work
    // without a command and a misspelt option gets the parser's own message.
    if (argv[1][0] == '-' ||
        std::find(commands.begin(), commands.end(), argv[1]) != commands.end()) {
        return std::string();
    }
    return std::string("unknown command \"") + argv[1] + "\"";
}

// A missing or unknown command: the problem and the commands there are.
int ReportCommandWordProblem(const std::string& problem, const std::vector<std::string>& commands) {
    std::cerr << "quenasset: " << problem << ": the commands are ";
    for (std::size_t i = 0; i < commands.size(); ++i) {
        // Joins the names with commas and puts " and " before the last: three names a, b, c print
        // as "a, b and c".
        if (i > 0)
            std::cerr << (i + 1 == commands.size() ? " and " : ", ");
        std::cerr << commands[i];
    }
    std::cerr << "\nRun \"quenasset --help\" for what each does.\n";
    return quenasset_tool::kExitUsage;
}

// A command line that cannot be read is reported like the tool's other problems: the tool (and
// the command, when one was given), the problem, and where the options are described.
int ReportUsageError(CLI::App& app, const CLI::ParseError& error) {
    // Builds the prefix from the commands parsed before the error, so a mistake after "convert" is
    // reported as "quenasset convert" and points to that command's own --help.
    std::string who = "quenasset";
    for (const CLI::App* command : app.get_subcommands())
        who += " " + command->get_name();
    // Options alone, without a command.
    if (who == "quenasset" && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)
        return ReportCommandWordProblem("no command given", CommandNames(app));
    // Also handles a required argument missing from a command, such as merge's folder: the name
    // then includes the command, so the test above does not take it for a missing command.
    std::cerr << who << ": " << error.what() << "\nRun \"" << who << " --help\" for the options.\n";
    return quenasset_tool::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // A batch's worker process, started by the tool itself.
    if (argc == 2 && std::string(argv[1]) == quenasset_tool::kWorkerCommand)
        return quenasset_tool::RunWorker();
    // First, before any other thread: an interruption removes the run's temporary files.
    quenasset_tool::HandleInterruptions();
    // Declared before `app`, as is levelFlags, so both are destroyed after it: the options and
    // callbacks registered below keep references into them.
    ToolOptions options;
    ReportLevelFlags levelFlags;
    CLI::App app{
        "quenasset: brings legacy scene files up to the current material and lighting "
        "model with the converters module, and reports what it replaced, converted, "
        "created, removed or left alone, and why",
        "quenasset"};
    app.set_version_flag("--version", std::string("quenasset ") + quenasset_tool::kToolVersion);
    // Demands exactly one command per run. The commands bind their options to the same ToolOptions
    // fields, which works because only one of them is ever parsed.
    app.require_subcommand(1);

    AddSceneCommand(app, options, levelFlags, "upgrade",
                    "Replace legacy library materials and textures with asset objects", true);
    AddSceneCommand(
        app, options, levelFlags, "lights",
        "Convert photometric lights, daylight portals and systems, and exposure control", false);
    AddSceneCommand(app, options, levelFlags, "convert",
                    "Run upgrade and then lights (materials first) on each scene", true);

    // Registered by hand rather than through AddSceneCommand, because it writes no scene and so
    // takes no -o, --dot or --strict.
    CLI::App* check = app.add_subcommand(
        "check",
        "Tell what convert would do to scene files and folders, converting and writing nothing; "
        "exit 1 when anything convertible would be left alone");
    check->add_option("scene", options.scenes, "Scene files or folders to check")
        ->option_text("SCENE-OR-FOLDER...");
    check->add_option("--library", options.library, "Asset library file to check with (required)")
        ->option_text("LIB");
    check->add_flag("--standard-materials", options.standardMaterials,
                    "Also count the scenes' own Phong and Lambert materials as convertible");
    AddReportOption(*check, options);
    AddReportLevelOptions(*check, options, levelFlags);
    // Passing false leaves out --force, --retry-failed, --report-html and --shard, so giving any
    // of them to check is a usage error.
    AddBatchOptions(*check, options, false);
    check->callback([&options] { options.command = "check"; });

    CLI::App* translate = app.add_subcommand("translate",
                                             "Translate every material definition of a library to "
                                             "the \"Generic\" schema");
    translate->add_option("library", options.library, "Asset library file to translate")
        ->option_text("LIB");
    AddOutputOption(*translate, options,
                    "Write a library file holding the translated materials to OUT");
    AddReportOption(*translate, options);
    AddReportLevelOptions(*translate, options, levelFlags);
    translate->callback([&options] { options.command = "translate"; });

    CLI::App* demo = app.add_subcommand(
        "demo",
        "Run convert on the embedded sample scene and translate on the embedded default "
        "library, printing the report");
    demo->add_flag("--standard-materials", options.standardMaterials,
                   "Also replace the scene's own Phong and Lambert materials");
    AddOutputOption(*demo, options, "Write the converted sample scene to OUT");
    AddReportOption(*demo, options);
    AddReportLevelOptions(*demo, options, levelFlags);
    AddDotOption(*demo, options);
    demo->callback([&options] { options.command = "demo"; });

    CLI::App* merge = app.add_subcommand(
        "merge",
        "Print the report of the batch of an output folder from every journal in it and the "
        "reports kept beside them (the shares of a job array), as one machine's run prints it; "
        "exit 1 when a file failed, inputs have no line yet or a report is not kept");
    // The folder is stored in options.output, the field -o fills for other commands. Unlike the
    // scene arguments it is marked required, so the parser itself reports its absence.
    merge->add_option("folder", options.output, "The batch's output folder (-o of its runs)")
        ->option_text("OUT")
        ->required();
    AddReportOption(*merge, options);
    AddReportLevelOptions(*merge, options, levelFlags);
    merge
        ->add_option("--report-html", options.reportHtml,
                     "Also write the batch's report as one self-contained HTML page to FILE")
        ->option_text("FILE")
        ->check(NonEmptyName("leave --report-html out for no page"));
    merge->callback([&options] { options.command = "merge"; });

    // Has to come after the last add_subcommand, since both the check of the first word and the
    // error message work from this list.
    const std::vector<std::string> commands = CommandNames(app);
    const std::string commandProblem = CommandWordProblem(argc, argv, commands);
    if (!commandProblem.empty())
        return ReportCommandWordProblem(commandProblem, commands);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end the parse too, with success: CLI11 prints those.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            // Prints the help or version text carried by the exception. Its return value is not
            // needed, as the code was just found to be success.
            app.exit(error);
            return quenasset_tool::kExitSuccess;
        }
        return ReportUsageError(app, error);
    }
    // The flags are bound to levelFlags rather than to options, so the level can be worked out
    // only once the parse has succeeded.
    options.reportLevel = levelFlags.Level();
    // An empty options.reportFile alone could simply mean that the option was not given. The count
    // tells the two apart: it is above zero only for the command on the line, and only if the
    // option appeared there.
    for (const CLI::Option* reportFile : levelFlags.reportFiles) {
        if (reportFile->count() > 0 && options.reportFile.empty()) {
            std::string who = "quenasset";
            for (const CLI::App* command : app.get_subcommands())
                who += " " + command->get_name();
            std::cerr << who << ": --report-file: the file name is empty\n";
            return quenasset_tool::kExitUsage;
        }
    }
    // Progress is shown only when standard error is a terminal, so output redirected to a file or
    // pipe stays free of it.
    options.showProgress = ::isatty(STDERR_FILENO) == 1;
    // A batch option asks for a batch even when the scenes are files.
    for (CLI::App* command : app.get_subcommands()) {
        for (const char* name : {"--include", "--exclude", "--files-from", "--jobs",
                                 "--max-memory", "--force", "--retry-failed", "--report-html",
                                 "--shard"}) {
            const CLI::Option* option = nullptr;
            try {
                // get_option throws for a name the command does not have, as with --force on
                // check. The exception is swallowed and `option` stays null, which lets one list
                // serve every command.
                option = command->get_option(name);
            } catch (const CLI::OptionNotFound&) {
            }
            if (option != nullptr && option->count() > 0)
                options.batch = true;
        }
    }
    // Set just before the call whose result main returns, so nothing else is done in this process
    // after the run. RunCommand's value becomes the exit status.
    options.processEndsWithRun = true;
    return quenasset_tool::RunCommand(options, std::cout, std::cerr);
}
