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

#include "tools/Commands.h"
#include "tools/OutputFile.h"
#include "tools/Version.h"

namespace {

using quenasset_tool::ReportWriter;
using quenasset_tool::ToolOptions;

constexpr std::pair<const char*, ReportWriter::Format> kReportFormats[] = {
    {"text", ReportWriter::Format::Text}, {"json", ReportWriter::Format::Json}};

std::string Lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Turns the report form's name (any case) into the number the option stores; a name that is
// not a form is refused with the forms there are.
std::string ReportFormatNumber(std::string& value) {
    for (const auto& [name, format] : kReportFormats) {
        if (Lowered(value) == name) {
            value = std::to_string(static_cast<int>(format));
            return std::string();
        }
    }
    return "\"" + value + "\" is not a report form: use text or json";
}

void AddReportOption(CLI::App& command, ToolOptions& options) {
    command
        .add_option("--report", options.reportFormat,
                    "Form of the report on standard output: text (default) or json")
        ->transform(CLI::Validator(ReportFormatNumber, std::string()))
        ->option_text("text|json");
}

// The report's level flags as the command line gave them, and the report file option.
struct ReportLevelFlags {
    bool quiet = false;
    bool summary = false;
    bool verbose = false;
    std::vector<CLI::Option*> reportFiles;

    ReportWriter::Level Level() const {
        if (quiet)
            return ReportWriter::Level::Quiet;
        if (summary)
            return ReportWriter::Level::Summary;
        return verbose ? ReportWriter::Level::Verbose : ReportWriter::Level::Normal;
    }
};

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
    return CLI::Validator(
        [leaveOut](std::string& value) {
            return value.empty() ? std::string("an empty name names no file (") + leaveOut + ")"
                                 : std::string();
        },
        std::string());
}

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
    command
        .add_flag("--dot-changes-only", options.dotChangesOnly,
                  "Draw only what the conversion changed and its direct neighbours (with --dot)")
        ->needs(dot);
}

void AddSceneCommand(CLI::App& app, ToolOptions& options, ReportLevelFlags& flags,
                     const char* name, const char* what, bool standardMaterials) {
    CLI::App* command = app.add_subcommand(name, what);
    // The scene files and the library are checked once the line is read (RunCommand), so that
    // a misspelt option is reported as such rather than as a missing --library.
    command
        ->add_option("scene", options.scenes,
                     "Scene files to convert, one after another; - reads one from standard input")
        ->option_text("SCENE...");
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
    command->callback([&options, name] { options.command = name; });
}

// The commands, as registered with `app`.
std::vector<std::string> CommandNames(CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands({}))
        names.push_back(command->get_name());
    return names;
}

// The problem with the line's command word: none given, or a word that is neither an option nor
// a command. Empty when the line starts with a command or an option.
std::string CommandWordProblem(int argc, char** argv, const std::vector<std::string>& commands) {
    if (argc < 2)
        return "no command given";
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
    std::string who = "quenasset";
    for (const CLI::App* command : app.get_subcommands())
        who += " " + command->get_name();
    // Options alone, without a command.
    if (who == "quenasset" && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)
        return ReportCommandWordProblem("no command given", CommandNames(app));
    std::cerr << who << ": " << error.what() << "\nRun \"" << who << " --help\" for the options.\n";
    return quenasset_tool::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    // First, before any other thread: an interruption removes the run's temporary files.
    quenasset_tool::HandleInterruptions();
    ToolOptions options;
    ReportLevelFlags levelFlags;
    CLI::App app{
        "quenasset: brings legacy scene files up to the current material and lighting "
        "model with the converters module, and reports what it replaced, converted, "
        "created, removed or left alone, and why",
        "quenasset"};
    app.set_version_flag("--version", std::string("quenasset ") + quenasset_tool::kToolVersion);
    app.require_subcommand(1);

    AddSceneCommand(app, options, levelFlags, "upgrade",
                    "Replace legacy library materials and textures with asset objects", true);
    AddSceneCommand(
        app, options, levelFlags, "lights",
        "Convert photometric lights, daylight portals and systems, and exposure control", false);
    AddSceneCommand(app, options, levelFlags, "convert",
                    "Run upgrade and then lights (materials first) on each scene", true);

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

    const std::vector<std::string> commands = CommandNames(app);
    const std::string commandProblem = CommandWordProblem(argc, argv, commands);
    if (!commandProblem.empty())
        return ReportCommandWordProblem(commandProblem, commands);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version end the parse too, with success: CLI11 prints those.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error);
            return quenasset_tool::kExitSuccess;
        }
        return ReportUsageError(app, error);
    }
    options.reportLevel = levelFlags.Level();
    for (const CLI::Option* reportFile : levelFlags.reportFiles) {
        if (reportFile->count() > 0 && options.reportFile.empty()) {
            std::string who = "quenasset";
            for (const CLI::App* command : app.get_subcommands())
                who += " " + command->get_name();
            std::cerr << who << ": --report-file: the file name is empty\n";
            return quenasset_tool::kExitUsage;
        }
    }
    options.showProgress = ::isatty(STDERR_FILENO) == 1;
    return quenasset_tool::RunCommand(options, std::cout, std::cerr);
}
