// SPDX-License-Identifier: Apache-2.0
// Loads the converters module the way a host does (dlopen, then the namespace-qualified entry
// points) and checks that its shared library exports the public names and nothing else.

#include "quenasset_converters/Version.h"
#include "vyx/KVyxObject.h"
#include "vyx/KVyxSdkManager.h"
#include "vyx/kVyxClassId.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Opens the converters library at run time and reaches its functions and class id through mangled
// symbol names. One test takes a manager through registering, using and releasing the processor
// class, and another fetches the version function under its symbol version. The last runs nm on
// the library, demangles what it lists and checks each name against what may and may not be
// exported. Pointers obtained from the library are good only while its handle is open, so each
// test holds the handle for its whole length.
constexpr const char* kModulePath = QUENASSET_CONVERTERS_MODULE;

// quenasset_converters::Module_ConvertersInit(KVyxSdkManager*) and its companions.
constexpr const char* kInitSymbol =
    "_ZN20quenasset_converters21Module_ConvertersInitEP14KVyxSdkManager";
// The mangling writes each name's length before it: 20 for quenasset_converters, 24 for
// Module_ConvertersRelease, then P14KVyxSdkManager for the pointer parameter. Renaming the
// function or changing its parameters needs a new string here, or the lookup gives null.
constexpr const char* kReleaseSymbol =
    "_ZN20quenasset_converters24Module_ConvertersReleaseEP14KVyxSdkManager";
constexpr const char* kClassIdSymbol = "_ZN20quenasset_converters18KVyxSceneProcessor7ClassIdE";
constexpr const char* kVersionSymbol = "_ZN20quenasset_converters7VersionEv";
constexpr const char* kSymbolVersion = QUENASSET_SYMBOL_VERSION;

using ModuleFunction = bool (*)(KVyxSdkManager*);

// Lets a unique_ptr own the untyped handle, so that dlclose also runs when a failed assertion
// leaves the test early.
struct ModuleHandleClose {
    void operator()(void* handle) const {
        if (handle != nullptr)
            dlclose(handle);
    }
};
using ModuleHandle = std::unique_ptr<void, ModuleHandleClose>;

template <typename T>
T Symbol(void* handle, const char* name) {
    // A missing symbol comes back as null and stays null through the cast, so callers must check
    // before using the result.
    return reinterpret_cast<T>(dlsym(handle, name));
}

TEST(ModuleLoading, HostRegistersTheProcessorThroughTheLoadedModule) {
    // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here
    // with a dlerror text and not at a later call. RTLD_LOCAL keeps its symbols out of the global
    // scope, leaving the handle as the way in.
    const ModuleHandle module(dlopen(kModulePath, RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE(module, nullptr) << dlerror();
    const auto init = Symbol<ModuleFunction>(module.get(), kInitSymbol);
    const auto release = Symbol<ModuleFunction>(module.get(), kReleaseSymbol);
    const auto* classId = Symbol<const kVyxClassId*>(module.get(), kClassIdSymbol);
    ASSERT_NE(init, nullptr);
    ASSERT_NE(release, nullptr);
    ASSERT_NE(classId, nullptr);
    // The pointer refers to the library's own variable, so later reads through it see init and
    // release change the value. This first check needs a library that has not been initialised yet
    // in the process; the other tests here never call init.
    EXPECT_FALSE(classId->IsValid()) << "invalid until the first init";

    {
        // The inner block destroys the manager while the library is still loaded.
        const std::unique_ptr<KVyxSdkManager, KVyxSdkManagerDeleter> manager(
            KVyxSdkManager::Create());
        ASSERT_TRUE(init(manager.get()));
        ASSERT_TRUE(classId->IsValid());
        EXPECT_EQ(manager->FindClass("KVYXSceneProcessor"), *classId);

        KVyxObject* processor =
            manager->CreateClass(manager->FindClass("KVYXSceneProcessor"), "processor");
        ASSERT_NE(processor, nullptr);
        EXPECT_EQ(processor->GetClassId(), *classId);
        EXPECT_TRUE(processor->Is(KVyxObject::ClassId));
        EXPECT_STREQ(processor->GetName(), "processor");
        processor->Destroy();

        // Inits and releases are expected to pair up. This is the second init, so the first
        // release leaves the class registered, the second removes it and makes the class id
        // invalid again, and the third has nothing left to undo yet still returns true.
        EXPECT_TRUE(init(manager.get()));
        EXPECT_TRUE(release(manager.get()));
        EXPECT_TRUE(manager->FindClass("KVYXSceneProcessor").IsValid());
        EXPECT_TRUE(release(manager.get()));
        EXPECT_FALSE(manager->FindClass("KVYXSceneProcessor").IsValid());
        EXPECT_FALSE(classId->IsValid());
        EXPECT_TRUE(release(manager.get())) << "a release too many is ignored";
    }
}

TEST(ModuleLoading, TellsItsVersionUnderItsSymbolVersion) {
    const ModuleHandle module(dlopen(kModulePath, RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE(module, nullptr) << dlerror();
    using VersionFunction = const char* (*)();
    const auto version = reinterpret_cast<VersionFunction>(
        dlvsym(module.get(), kVersionSymbol, kSymbolVersion));
    ASSERT_NE(version, nullptr) << "no " << kVersionSymbol << "@" << kSymbolVersion;
    EXPECT_STREQ(version(), QUENASSET_VERSION_STRING);
    // Equal addresses show that a plain lookup and one that names the version reach the same init
    // function.
    EXPECT_EQ(dlvsym(module.get(), kInitSymbol, kSymbolVersion),
              dlsym(module.get(), kInitSymbol));
}

// Defined dynamic symbols of the module, demangled, each with the version node it carries
// ("name@@node"; empty for none).
struct ExportedSymbol {
    std::string name;
    std::string node;
};

// An empty result can mean that the pipe did not open or that nm printed nothing, since its error
// output is discarded; the caller has to treat empty as a failure.
std::vector<ExportedSymbol> ExportedSymbolsWithVersions() {
    const std::string command =
        std::string(QUENASSET_NM) + " -D --defined-only '" + kModulePath + "' 2>/dev/null";
    std::vector<ExportedSymbol> symbols;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        // "<address> <kind> <name>"
        std::istringstream fields(line);
        std::string address;
        std::string kind;
        fields >> address >> kind;
        std::string name;
        std::getline(fields >> std::ws, name);
        if (name.empty())
            continue;
        std::string node;
        const std::string::size_type at = name.find('@');
        if (at != std::string::npos) {
            // Skips one or two @ signs: for "foo@@V", at is 3, the node starts at 5 and becomes
            // "V", and the erase leaves "foo".
            node = name.substr(name.find_first_not_of('@', at));
            name.erase(at);
        }
        // Demangled here rather than by nm: some nm programs leave a name with a version
        // suffix mangled.
        int status = 0;
        // Names that are not mangled, such as _init, give a non-zero status and are kept as they
        // are. The returned buffer comes from malloc, so it is copied into name and then released
        // with free.
        char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        if (status == 0 && demangled != nullptr)
            name = demangled;
        std::free(demangled);
        symbols.push_back(ExportedSymbol{name, node});
    }
    pclose(pipe);
    return symbols;
}

std::vector<std::string> ExportedSymbols() {
    std::vector<std::string> names;
    for (const ExportedSymbol& symbol : ExportedSymbolsWithVersions())
        names.push_back(symbol.name);
    return names;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

TEST(ModuleLoading, ExportsThePublicNamesAndNoInternals) {
    const std::vector<std::string> symbols = ExportedSymbols();
    ASSERT_FALSE(symbols.empty()) << "no symbols read from " << kModulePath;
    const std::set<std::string> exported(symbols.begin(), symbols.end());

    for (const char* required : {
             "quenasset_converters::Module_ConvertersInit(KVyxSdkManager*)",
             "quenasset_converters::Module_ConvertersRelease(KVyxSdkManager*)",
             "quenasset_converters::Version()",
             "quenasset_converters::KVyxSceneProcessor::ClassId",
             "quenasset_converters::KVyxSceneProcessor::Process(KVyxScene*, bool, bool)",
             "vtable for quenasset_converters::KVyxSceneProcessor",
             "typeinfo for quenasset_converters::KVyxSceneProcessor",
         }) {
        EXPECT_EQ(exported.count(required), 1u) << required;
    }

    // Everything else is the module's namespace, its classes' tables, or the linker's markers;
    // none of it belongs to a module-internal helper.
    const std::set<std::string> linkerMarkers = {"_init", "_fini", "__bss_start", "_edata", "_end",
                                                 kSymbolVersion};
    const char* internals[] = {"(anonymous namespace)", "AssetMaterializer", "TexturePropertyName",
                               "GetDistanceUnitName", "SceneProcessorTestAccess",
                               "TestAccess", "KVyxDunmoLightConverter::Photometric",
                               "KVyxDunmoLightConverter::ConvertSceneElementRecursive",
                               "GetGenericMaterialTranslationFunction"};
    // The symbol version is among the skipped markers because nm lists the version node as a
    // symbol too.
    for (const std::string& symbol : symbols) {
        if (linkerMarkers.count(symbol) != 0)
            continue;
        const bool ownNamespace = StartsWith(symbol, "quenasset_converters::") ||
                                  StartsWith(symbol, "vtable for quenasset_converters::") ||
                                  StartsWith(symbol, "typeinfo for quenasset_converters::") ||
                                  StartsWith(symbol, "typeinfo name for quenasset_converters::");
        EXPECT_TRUE(ownNamespace) << "exported: " << symbol;
        // The search covers the whole name, so an internal type is also caught inside a vtable or
        // typeinfo entry or a parameter list.
        for (const char* internal : internals) {
            EXPECT_EQ(symbol.find(internal), std::string::npos) << "exported: " << symbol;
        }
    }
    // Only names that begin with the namespace are held to the version node; vtable and typeinfo
    // entries start with other words and are passed over.
    for (const ExportedSymbol& symbol : ExportedSymbolsWithVersions()) {
        if (StartsWith(symbol.name, "quenasset_converters::")) {
            EXPECT_EQ(symbol.node, kSymbolVersion) << symbol.name;
        }
    }
}

}  // namespace
