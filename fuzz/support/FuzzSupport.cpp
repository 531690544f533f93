// SPDX-License-Identifier: Apache-2.0
#include "support/FuzzSupport.h"

#include "quenasset_converters/GenericMaterialTranslator.h"
#include "quenasset_converters/ModuleConverters.h"

#include "assets/IAssetLibraryManager.h"
#include "assets/ReferenceLedger.h"
#include "vyx/KVyxSdkManager.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quenasset_fuzz {

namespace assets = morvane::platform::assets;

World::World() : m_manager(KVyxSdkManager::Create()) {
    quenasset_converters::Module_ConvertersInit(m_manager);
    assets::GetIAssetLibraryManager()->setTranslationHook(
        &quenasset_converters::TranslateToGenericBySchema);
}

// The first check runs before anything is torn down, so a reference lost while the input ran is
// reported apart from one lost by destroying the documents.
World::~World() {
    RequireLedgerBalanced("after the input");
    assets::GetIAssetLibraryManager()->setTranslationHook(nullptr);
    quenasset_converters::Module_ConvertersRelease(m_manager);
    m_manager->Destroy();
    RequireLedgerBalanced("after the manager was destroyed");
}

// The parts are views into `input` and last as long as its bytes do. The text A, a zero byte and
// the text B give two parts, A and B; a zero byte at the very end gives an empty last part.
std::vector<std::string_view> SplitLibrariesAndScene(std::string_view input) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t zero = input.find('\0', start);
        if (zero == std::string_view::npos)
            break;
        parts.push_back(input.substr(start, zero - start));
        start = zero + 1;
    }
    // Added even when it is empty, because callers use `parts.back()` and `parts.end() - 1`
    // without a test.
    parts.push_back(input.substr(start));
    return parts;
}

namespace {

void AbortWith(const std::string& message) {
    std::fprintf(stderr, "fuzz check failed: %s\n", message.c_str());
    std::abort();
}

FailureHandler g_failureHandler = &AbortWith;

}  // namespace

FailureHandler SetFailureHandler(FailureHandler handler) {
    FailureHandler previous = g_failureHandler;
    // Null becomes the default here, so the checks can call the handler without testing it.
    g_failureHandler = handler != nullptr ? handler : &AbortWith;
    return previous;
}

void RequireLedgerBalanced(const char* when) {
    assets::ReferenceLedger& ledger = assets::GetReferenceLedger();
    const std::vector<std::string> lines = ledger.audit();
    if (lines.empty())
        return;
    // The lines are already copied. Clearing now keeps a handler that returns from being given the
    // same problems at the next check.
    ledger.clearProblems();
    std::string message = std::string("reference ledger not balanced ") + when + ":";
    for (const std::string& line : lines)
        message += "\n  " + line;
    g_failureHandler(message);
}

void Require(bool condition, const std::string& what) {
    if (!condition)
        g_failureHandler(what);
}

}  // namespace quenasset_fuzz
