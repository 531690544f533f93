// SPDX-License-Identifier: Apache-2.0
#pragma once

/// The stable codes the report gives beside the text of every reason: why an object or a
/// material was left alone, what a note says of a scene, why a file failed. Texts are for people
/// and may be worded anew; a code, once given, keeps its meaning. docs/tool.md lists them all.

#include <string>

namespace quenasset_tool {

/// A reason as the report gives it: its code and its text.
struct Reason {
    /// One of the codes below; empty when no reason is known.
    std::string code;
    /// The words for people; empty when no reason is known.
    std::string text;

    bool empty() const { return text.empty(); }
};

namespace reason_code {

// Left alone by material replacement, and notes about the scene as a whole.
inline constexpr const char* kNoScene = "no-scene";
inline constexpr const char* kNoAssetLibrary = "no-asset-library";
inline constexpr const char* kNoLibraryDocument = "no-library-document";
inline constexpr const char* kBaseLibrary = "base-library";
inline constexpr const char* kBaseLibraryMarked = "base-library-marked";
inline constexpr const char* kNotLegacyClass = "not-legacy-class";
inline constexpr const char* kNotSceneMember = "not-scene-member";
inline constexpr const char* kStandardMaterial = "standard-material";
inline constexpr const char* kNotFromLibrary = "not-from-library";
inline constexpr const char* kNoDefinition = "no-definition";
inline constexpr const char* kReplacedEarlier = "replaced-earlier";
inline constexpr const char* kPartialUpgrade = "partial-upgrade";
// Left alone by light and exposure conversion.
inline constexpr const char* kNoRootNode = "no-root-node";
inline constexpr const char* kNotModellingLight = "not-modelling-light";
inline constexpr const char* kNotPhotometricOrPortal = "not-photometric-or-portal";
inline constexpr const char* kUnreachable = "unreachable";
inline constexpr const char* kDaylightSystemPart = "daylight-system-part";
inline constexpr const char* kExposureControlRead = "exposure-control-read";
inline constexpr const char* kNotFirstExposureControl = "not-first-exposure-control";
inline constexpr const char* kConvertedEarlier = "converted-earlier";
// Materials a translation left alone.
inline constexpr const char* kNoInstance = "no-instance";
inline constexpr const char* kNoGenericDefinition = "no-generic-definition";
inline constexpr const char* kNoTranslation = "no-translation";
// Files that failed: the scene or library file itself, or the library a scene is converted with.
inline constexpr const char* kFileUnreadable = "file-unreadable";
inline constexpr const char* kFileSyntax = "file-syntax";
inline constexpr const char* kFileContent = "file-content";
inline constexpr const char* kFileReadFailed = "file-read-failed";
inline constexpr const char* kLibraryUnreadable = "library-unreadable";
inline constexpr const char* kLibrarySyntax = "library-syntax";
inline constexpr const char* kLibraryContent = "library-content";
inline constexpr const char* kLibraryReadFailed = "library-read-failed";
inline constexpr const char* kNoSceneInFile = "no-scene-in-file";
inline constexpr const char* kProcessorUnavailable = "processor-unavailable";
inline constexpr const char* kTranslationNotStored = "translation-not-stored";
inline constexpr const char* kWriteFailed = "write-failed";
inline constexpr const char* kStrictLeftAlone = "strict-left-alone";
// The files of a batch: not taken, or lost with the worker converting them.
inline constexpr const char* kNotSceneFile = "not-scene-file";
inline constexpr const char* kLinkLoop = "link-loop";
inline constexpr const char* kFolderUnreadable = "folder-unreadable";
inline constexpr const char* kOutsideOutput = "outside-output";
inline constexpr const char* kWorkerDied = "worker-died";
inline constexpr const char* kOutOfMemory = "out-of-memory";

/// Every code above, for the manual's table and the report's schema to be checked against.
inline constexpr const char* kAll[] = {
    kNoScene,
    kNoAssetLibrary,
    kNoLibraryDocument,
    kBaseLibrary,
    kBaseLibraryMarked,
    kNotLegacyClass,
    kNotSceneMember,
    kStandardMaterial,
    kNotFromLibrary,
    kNoDefinition,
    kReplacedEarlier,
    kPartialUpgrade,
    kNoRootNode,
    kNotModellingLight,
    kNotPhotometricOrPortal,
    kUnreachable,
    kDaylightSystemPart,
    kExposureControlRead,
    kNotFirstExposureControl,
    kConvertedEarlier,
    kNoInstance,
    kNoGenericDefinition,
    kNoTranslation,
    kFileUnreadable,
    kFileSyntax,
    kFileContent,
    kFileReadFailed,
    kLibraryUnreadable,
    kLibrarySyntax,
    kLibraryContent,
    kLibraryReadFailed,
    kNoSceneInFile,
    kProcessorUnavailable,
    kTranslationNotStored,
    kWriteFailed,
    kStrictLeftAlone,
    kNotSceneFile,
    kLinkLoop,
    kFolderUnreadable,
    kOutsideOutput,
    kWorkerDied,
    kOutOfMemory,
};

}  // namespace reason_code

}  // namespace quenasset_tool
