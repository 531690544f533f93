// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "platform/HostExport.h"
#include "vyx/KString.h"
#include "vyx/KVyxObject.h"

class KVyxBindingTable;

/// How an object (a material, a light) is realised for one shading language and render API:
/// binding tables that map the object's properties onto the language's parameters. An
/// implementation is attached to an object with `KVyxObject::AddImplementation`; its binding
/// tables are its source objects. Own properties: "Language", "LanguageVersion", "RenderAPI",
/// "RenderAPIVersion", "RootBindingName" (all `DTString`, empty).
class QUENASSET_HOST_API KVyxImplementation : public KVyxObject {
    KVYX_DECLARE_CLASS(KVyxImplementation)

public:
    /// Property "Language".
    KString GetLanguage() const;
    void SetLanguage(const char* language);
    /// Property "RenderAPI".
    KString GetRenderAPI() const;
    void SetRenderAPI(const char* renderApi);
    /// Property "RootBindingName": the name of the root binding table.
    KString GetRootBindingName() const;
    void SetRootBindingName(const char* name);

    /// A new binding table named `targetName` (for the target type `targetType`, kept in its
    /// "TargetType" property), made by the implementation's manager and attached to it. Null when
    /// the implementation has no manager.
    KVyxBindingTable* AddNewTable(const char* targetName, const char* targetType);
    /// Number of binding tables.
    int GetTableCount() const;
    /// Binding table `index`, or null.
    KVyxBindingTable* GetTable(int index) const;
    /// The binding table named `name`, or null.
    KVyxBindingTable* GetTableByTargetName(const char* name) const;
    /// The table named by "RootBindingName", or null.
    KVyxBindingTable* GetRootTable() const;

protected:
    KVyxImplementation(KVyxSdkManager& manager, const char* name);
    void ConstructProperties(bool forceSet) override;
    /// As for any object; a copy of an implementation that has the implementation properties
    /// first (every implementation made by the SDK) takes its whole table in one run.
    void Construct(const KVyxObject* from) override;
};

/// Selects implementations by language and render API; an empty text accepts any value.
class QUENASSET_HOST_API KVyxImplementationFilter {
public:
    /// Accepts implementations whose "Language" equals `language` and whose "RenderAPI" equals
    /// `renderApi` (ASCII case ignored); null or "" accepts anything.
    explicit KVyxImplementationFilter(const char* language = "", const char* renderApi = "");
    /// True when `implementation` is accepted; false for null.
    bool Match(const KVyxImplementation* implementation) const;

private:
    KString mLanguage;
    KString mRenderApi;
};
