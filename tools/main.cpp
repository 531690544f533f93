// quenasset: converts legacy scene files with the converters module (material replacement, light
// and exposure conversion) and translates asset libraries to the "Generic" material schema, and
// reports what changed.

#include <unistd.h>

#include <iostream>
#include <map>
#include <string>

#include <CLI/CLI.hpp>

#include "tools/Commands.h"
#include "tools/Version.h"

namespace {

using quenasset_tool::ReportWriter;
using quenasset_tool::ToolOptions;

const std::map<std::string, ReportWriter::Format> kReportFormats = {
    {"text", ReportWriter::Format::Text}, {"json", ReportWriter::Format::Json}};

void AddReportOption(CLI::App& command, ToolOptions& options) {
    command
        .add_option("--report", options.reportFormat,
                    "Form of the report on standard output: text (default) or json")
        ->transform(CLI::CheckedTransformer(kReportFormats, CLI::ignore_case))
        ->option_text("text|json");
}

void AddOutputOption(CLI::App& command, ToolOptions& options, const char* what) {
    command.add_option("-o,--output", options.output, what)->option_text("OUT");
}

void AddDotOption(CLI::App& command, ToolOptions& options) {
    command
        .add_option("--dot", options.dotFile,
                    "Also write the converted scene graph, changes highlighted, as Graphviz DOT "
                    "(one digraph per scene file)")
        ->option_text("FILE");
}

void AddSceneCommand(CLI::App& app, ToolOptions& options, const char* name, const char* what,
                     bool standardMaterials) {
    CLI::App* command = app.add_subcommand(name, what);
    command->add_option("scene", options.scenes, "Scene files to convert, one after another")
        ->required()
        ->option_text("SCENE...");
    command->add_option("--library", options.library, "Asset library file to convert with")
        ->required()
        ->option_text("LIB");
    if (standardMaterials) {
        command->add_flag("--standard-materials", options.standardMaterials,
                          "Also replace the scene's own Phong and Lambert materials");
    }
    AddOutputOption(*command, options,
                    "Write the converted scene to OUT; with several scene files OUT is a folder "
                    "that receives each under its own name. Without it nothing is written");
    AddReportOption(*command, options);
    AddDotOption(*command, options);
    command->callback([&options, name] { options.command = name; });
}

}  // namespace

int main(int argc, char** argv) {
    ToolOptions options;
    CLI::App app{
        "quenasset: brings legacy scene files up to the current material and lighting "
        "model with the converters module, and reports what it replaced, converted, "
        "created, removed or left alone, and why",
        "quenasset"};
    app.set_version_flag("--version", std::string("quenasset ") + quenasset_tool::kToolVersion);
    app.require_subcommand(1);

    AddSceneCommand(app, options, "upgrade",
                    "Replace legacy library materials and textures with asset objects", true);
    AddSceneCommand(
        app, options, "lights",
        "Convert photometric lights, daylight portals and systems, and exposure control", false);
    AddSceneCommand(app, options, "convert",
                    "Run upgrade and then lights (materials first) on each scene", true);

    CLI::App* translate = app.add_subcommand("translate",
                                             "Translate every material definition of a library to "
                                             "the \"Generic\" schema");
    translate->add_option("library", options.library, "Asset library file to translate")
        ->required()
        ->option_text("LIB");
    AddOutputOption(*translate, options,
                    "Write a library file holding the translated materials to OUT");
    AddReportOption(*translate, options);
    translate->callback([&options] { options.command = "translate"; });

    CLI::App* demo = app.add_subcommand(
        "demo",
        "Run convert on the embedded sample scene and translate on the embedded default "
        "library, printing the report");
    demo->add_flag("--standard-materials", options.standardMaterials,
                   "Also replace the scene's own Phong and Lambert materials");
    AddOutputOption(*demo, options, "Write the converted sample scene to OUT");
    AddReportOption(*demo, options);
    AddDotOption(*demo, options);
    demo->callback([&options] { options.command = "demo"; });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? quenasset_tool::kExitSuccess : quenasset_tool::kExitUsage;
    }
    options.showProgress = ::isatty(STDERR_FILENO) == 1;
    return quenasset_tool::RunCommand(options, std::cout, std::cerr);
}
