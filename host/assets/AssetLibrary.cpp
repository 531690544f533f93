// SPDX-License-Identifier: Apache-2.0
#include "assets/AssetLibrary.h"

#include "assets/AssetDefinition.h"
#include "assets/AssetInstance.h"
#include "assets/AssetLibraryManager.h"
#include "assets/AssetSchema.h"
#include "assets/IAssetDefinitionList.h"
#include "assets/IPropertyIterator.h"
#include "platform/UTF8String.h"
#include "vyx/KVyxSdkManager.h"

#include <algorithm>
#include <cstring>

namespace morvane::platform::assets {

/// The definitions one lookup found. Definitions destroyed while the list is out are blanked
/// and skipped.
class DefinitionList final : public IAssetDefinitionList {
public:
    explicit DefinitionList(const std::vector<AssetDefinition*>* definitions) { reset(definitions); }

    /// Starts the list again over `definitions` (none when null), keeping the room it has.
    void reset(const std::vector<AssetDefinition*>* definitions)
    {
        // The pointers are copied, so a definition added to the library later does not appear in a
        // list that is already out.
        if (definitions != nullptr)
            m_definitions.assign(definitions->begin(), definitions->end());
        else
            m_definitions.clear();
        m_cursor = 0;
        // Fixed at this moment: neither walking the list nor blanking entries changes it. A list
        // whose definitions were all destroyed is therefore not empty, yet hasNext is false.
        m_empty = m_definitions.empty();
    }

    bool isEmpty() const override { return m_empty; }
    bool hasNext() const override
    {
        // Looks past blanked entries without moving the cursor, so a list with nothing but blanks
        // ahead reports its end.
        for (std::size_t i = m_cursor; i < m_definitions.size(); ++i) {
            if (m_definitions[i] != nullptr)
                return true;
        }
        return false;
    }
    IAssetDefinition* next() override
    {
        // Each definition returned carries a new reference that the caller must release. With
        // entries A, blank, B and the cursor at 1, this returns B and leaves the cursor at 3; the
        // next call returns null.
        while (m_cursor < m_definitions.size()) {
            AssetDefinition* definition = m_definitions[m_cursor++];
            if (definition != nullptr) {
                definition->acquire();
                return definition;
            }
        }
        return nullptr;
    }
    void blank(const AssetDefinition* definition)
    {
        // Entries are overwritten rather than erased, so the positions stay the same and a cursor
        // in the middle of the list still points at the right place.
        std::replace(m_definitions.begin(), m_definitions.end(),
                     const_cast<AssetDefinition*>(definition), static_cast<AssetDefinition*>(nullptr));
    }

private:
    std::vector<AssetDefinition*> m_definitions;
    std::size_t m_cursor = 0;
    bool m_empty = true;
};

/// Walks the asset properties of one instance, keeping those the filter selects.
class PropertyIterator final : public IPropertyIterator {
public:
    PropertyIterator(const AssetInstance& instance, int filter) { reset(instance, filter); }

    /// Starts the walk again over `instance` with `filter`.
    void reset(const AssetInstance& instance, int filter)
    {
        m_instance = &instance;
        m_filter = static_cast<std::uint32_t>(filter);
        m_index = 0;
        // After reset and after next, the index rests on a selected property or at the end;
        // isValid and current rely on this and do not look at the filter.
        skipUnselected();
    }

    // The count is asked for anew on each call, so a walk ends properly when the instance loses
    // its properties in the meantime.
    bool isValid() const override { return m_index < m_instance->propertyCount(); }
    // Makes no range check of its own; callers ask isValid first.
    const IProperty* current() const override { return m_instance->propertyAt(m_index); }
    void next() override
    {
        if (!isValid())
            return;
        ++m_index;
        skipUnselected();
    }
    const AssetInstance& instance() const { return *m_instance; }

private:
    void skipUnselected()
    {
        // A filter of 0 selects everything. Otherwise one shared bit is enough: filter 6 keeps a
        // property with flags 2 (2 & 6 is 2) and skips one with flags 1 (1 & 6 is 0).
        if (m_filter == 0)
            return;
        while (isValid() && (m_instance->propertyAt(m_index)->getFlags() & m_filter) == 0)
            ++m_index;
    }

    const AssetInstance* m_instance;
    std::uint32_t m_filter;
    int m_index = 0;
};

namespace {

// How ledger lines name an instance: its definition (or schema) and its place in the library.
std::string Describe(const AssetInstance& instance, int index)
{
    // Index 3 with a definition named oak gives "instance #3 of 'oak'". The schema's name stands
    // in when the definition is null, as it is after the definition was destroyed.
    std::string text = "instance #" + std::to_string(index) + " of '";
    if (instance.definition() != nullptr)
        text += instance.definition()->name();
    else if (instance.schema() != nullptr)
        text += instance.schema()->name();
    return text + "'";
}

// Resets the retirement loop's flag on every way out.
struct DrainGuard {
    bool& draining;
    ~DrainGuard() { draining = false; }
};

} // namespace

AssetLibrary::AssetLibrary(KVyxSdkManager& manager, const char* name, std::string rootFolder)
    : KVyxLibrary(manager, name), m_rootFolder(std::move(rootFolder))
{
    AssetLibraryManager::Get().resolver().addRoot(this, m_rootFolder);
    GetReferenceLedger().addParticipant(this);
}

AssetLibrary::~AssetLibrary()
{
    // Destruct makes the same two removals; repeating them here covers a library whose destructor
    // runs without it.
    GetReferenceLedger().removeParticipant(this);
    AssetLibraryManager::Get().resolver().removeRoots(this);
}

void AssetLibrary::Destruct(bool recursive, bool dependents)
{
    if (!m_tearingDown) {
        // The audit has to come first: it counts the lists, iterators, instances and connections
        // that the steps below take away.
        std::vector<std::string> outstanding;
        reportOutstanding(outstanding);
        for (const std::string& line : outstanding)
            GetReferenceLedger().recordProblem("destroyed while outstanding: " + line);
        GetReferenceLedger().removeParticipant(this);
        AssetLibraryManager::Get().resolver().removeRoots(this);

        // From here on the members are destroyed without reference bookkeeping.
        m_tearingDown = true;
        // Lists and iterators still out are destroyed here, so handles to them are invalid from
        // now on. Their loss was recorded just above.
        m_lists.clear();
        m_spareLists.clear();
        m_sparePropertyBlocks.clear();
        m_iterators.clear();
        m_spareIterators.clear();
        m_retiring.clear();
        m_released.clear();
        for (AssetDefinition* definition : m_definitions)
            definition->detachFromLibrary();
        for (AssetInstance* instance : m_instances)
            instance->detachFromLibrary();
    }
    KVyxLibrary::Destruct(recursive, dependents);
    // With the teardown flag set, forget leaves these tables alone, so they are emptied here in
    // one go. They hold plain pointers and own nothing.
    m_instances.clear();
    m_definitions.clear();
    m_byName.clear();
    m_byType.clear();
}

// ---- lookups ----------------------------------------------------------------------------------

IAssetDefinitionList* AssetLibrary::makeList(const std::vector<AssetDefinition*>* definitions) const
{
    // A list given back before is used again, with its entry in the table of lists out: most
    // lookups are given back at once, and then a lookup allocates nothing.
    if (!m_spareLists.empty()) {
        // The entry is a map node whose key is the address of the list it owns. Resetting the list
        // does not change that address, so the node goes back under the same key.
        auto entry = std::move(m_spareLists.back());
        m_spareLists.pop_back();
        entry.mapped()->reset(definitions);
        IAssetDefinitionList* handle = entry.mapped().get();
        m_lists.insert(std::move(entry));
        return handle;
    }
    auto list = std::make_unique<DefinitionList>(definitions);
    // The address is read before the owner is moved; reading it inside the emplace call would
    // depend on the order in which arguments are evaluated.
    IAssetDefinitionList* handle = list.get();
    m_lists.emplace(handle, std::move(list));
    return handle;
}

IAssetDefinitionList* AssetLibrary::findDefinitions(const UTF8String& name) const
{
    const auto found = m_byName.find(name.string());
    // An unknown name yields an empty list, not null. That list counts as out too and must be
    // given back.
    return makeList(found != m_byName.end() ? &found->second : nullptr);
}

IAssetDefinitionList* AssetLibrary::findDefinitionsOfType(const UTF8String& assetType) const
{
    const auto found = m_byType.find(assetType.string());
    return makeList(found != m_byType.end() ? &found->second : nullptr);
}

void AssetLibrary::releaseDefinitions(IAssetDefinitionList* list) const
{
    if (list == nullptr)
        return;
    // The table is searched by address and the pointer is not followed, so a list that was already
    // given back is reported rather than touched.
    auto entry = m_lists.extract(list);
    if (entry.empty()) {
        recordProblem("a definition list that is not out was given back (given back twice, or "
                      "made by another library)");
        return;
    }
    // When enough spares are kept, the node is simply dropped at the end of the method and the
    // list is freed with it.
    if (m_spareLists.size() < kSpareLists)
        m_spareLists.push_back(std::move(entry));
}

IAssetInstance* AssetLibrary::createInstance(const IAssetDefinition* definition) const
{
    // The cast turns null and other implementations of the interface into null. The library check
    // then rejects a definition whose schema and lifetime belong to another library.
    const AssetDefinition* own = dynamic_cast<const AssetDefinition*>(definition);
    if (own == nullptr || own->library() != this)
        return nullptr;
    return makeInstance(own, own->schema());
}

const AssetSchema* AssetLibrary::schemaAt(int index) const
{
    // The sign is tested before the cast, since -1 as a size_t would be a huge index.
    if (index < 0 || index >= schemaCount())
        return nullptr;
    return m_schemas[static_cast<std::size_t>(index)].get();
}

const AssetSchema* AssetLibrary::findSchema(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    // Schema names need not be unique, as addSchema accepts duplicates; the one made first is
    // found.
    for (const std::unique_ptr<AssetSchema>& schema : m_schemas) {
        if (schema->name() == name)
            return schema.get();
    }
    return nullptr;
}

AssetDefinition* AssetLibrary::definitionAt(int index) const
{
    if (index < 0 || index >= definitionCount())
        return nullptr;
    return m_definitions[static_cast<std::size_t>(index)];
}

AssetInstance* AssetLibrary::instanceAt(int index) const
{
    if (index < 0 || index >= instanceCount())
        return nullptr;
    return m_instances[static_cast<std::size_t>(index)];
}

bool AssetLibrary::owns(const AssetSchema* schema) const
{
    return std::any_of(m_schemas.begin(), m_schemas.end(),
                       [schema](const std::unique_ptr<AssetSchema>& own) {
                           // Ownership goes by address: a schema of another library with the same
                           // name is not this library's.
                           return own.get() == schema;
                       });
}

// ---- building ---------------------------------------------------------------------------------

const AssetSchema* AssetLibrary::addSchema(const char* name, const char* assetType,
                                           const AssetSchema* parent)
{
    // A parent must already be in this library, so a chain of parents leads from later to earlier
    // schemas and cannot form a loop.
    if (name == nullptr || *name == '\0' || m_tearingDown || (parent != nullptr && !owns(parent)))
        return nullptr;
    // Held by pointer so that a schema keeps its address while the vector grows; definitions,
    // instances and child schemas refer to it by plain pointer.
    m_schemas.push_back(std::make_unique<AssetSchema>(
        name, assetType != nullptr ? assetType : "", parent));
    return m_schemas.back().get();
}

AssetDefinition* AssetLibrary::addDefinition(const char* name, const AssetSchema* schema)
{
    if (name == nullptr || *name == '\0' || m_tearingDown || (schema != nullptr && !owns(schema)))
        return nullptr;
    KVyxSdkManager* manager = GetVyxSdkManager();
    if (manager == nullptr)
        return nullptr;
    AssetDefinition* definition = manager->CreateObject<AssetDefinition>(name, this, schema);
    AddMember(definition);
    // The three tables are filled together and forget clears all three; a table left out would
    // keep a pointer to a destroyed definition. The name key comes from the definition's own fixed
    // copy, and definitions sharing a name are listed in the order they were added.
    m_definitions.push_back(definition);
    m_byName[definition->name()].push_back(definition);
    m_byType[schema != nullptr ? schema->assetType() : std::string()].push_back(definition);
    return definition;
}

AssetInstance* AssetLibrary::makeInstance(const AssetDefinition* definition,
                                          const AssetSchema* schema) const
{
    // Both arguments may be null, but whatever is given must belong to this library, because the
    // instance keeps plain pointers to it.
    if (m_tearingDown || (definition != nullptr && definition->library() != this) ||
        (schema != nullptr && !owns(schema)))
        return nullptr;
    KVyxSdkManager* manager = GetVyxSdkManager();
    if (manager == nullptr)
        return nullptr;
    AssetLibrary* self = const_cast<AssetLibrary*>(this);
    const char* name = definition != nullptr ? definition->name().c_str()
                                             : (schema != nullptr ? schema->name().c_str() : "");
    AssetInstance* instance =
        manager->CreateObject<AssetInstance>(name, self, schema, definition);
    self->AddMember(instance);
    m_instances.push_back(instance);
    // This reference belongs to the caller. If nothing else takes one, a single release brings the
    // count from 1 to 0 and retires the instance.
    instance->m_references = 1;
    if (definition != nullptr)
        instance->copyPropertiesFrom(*definition);
    return instance;
}

AssetInstance* AssetLibrary::cloneInstance(const AssetInstance& source) const
{
    if (source.isRetired() || source.library() != this)
        return nullptr;
    // Made without the definition on purpose: passing it would first copy the definition's
    // defaults, while a clone takes its values from the source. The definition and the name are
    // filled in afterwards.
    AssetInstance* copy = makeInstance(nullptr, source.schema());
    if (copy == nullptr)
        return nullptr;
    copy->m_definition = source.definition();
    copy->SetName(source.GetName());
    copy->copyPropertiesFrom(source);
    return copy;
}

// ---- references -------------------------------------------------------------------------------

void AssetLibrary::recordProblem(const std::string& what) const
{
    GetReferenceLedger().recordProblem("asset library '" + std::string(GetName()) + "': " + what);
}

void AssetLibrary::dropReference(const AssetInstance& instance) const
{
    if (m_tearingDown)
        return;
    // Tested before counting down because the count is unsigned: taking 1 from 0 would wrap to
    // 4294967295, and the instance could no longer reach zero by ordinary releases.
    if (instance.m_references == 0) {
        recordProblem("an instance of '" + std::string(instance.GetName()) +
                      "' was released once too often");
        return;
    }
    if (--instance.m_references > 0)
        return;

    // Retire without recursion: chains of connected instances may be long.
    m_retiring.push_back(&instance);
    // A call made from within retire stops here and leaves the work to the outer loop. If A holds
    // the last reference to B, and B that to C, releasing A retires A, then B, then C, one after
    // another at the same stack depth.
    if (m_draining)
        return;
    m_draining = true;
    // Were the flag left set after an exception, later releases would queue instances that nothing
    // retires.
    DrainGuard guard{m_draining};
    while (!m_retiring.empty()) {
        const AssetInstance* next = m_retiring.back();
        // Taken off the queue before retiring, since retire may append to this same vector.
        m_retiring.pop_back();
        retire(*next);
    }
}

void AssetLibrary::retire(const AssetInstance& instance) const
{
    // Set first, so that isSealed already answers true while connections and contents are being
    // removed.
    instance.m_retired = true;
    // A shared scratch list, reused to avoid an allocation per retirement. That works because
    // retirements run one at a time from the loop in dropReference and do not nest.
    m_released.clear();
    AssetInstance& retiring = const_cast<AssetInstance&>(instance);
    // Connections go before the contents, as they hang on the properties that releaseContents
    // destroys. The instances they held are collected here and lose their references below.
    retiring.dropConnections(&m_released);
    // Only the identity stays: the count that catches a release too many, the schema and the
    // definition. Iterators still out on it see no properties.
    retiring.releaseContents();
    // Each reference given back here is only queued (the retirement loop is running): the list
    // does not change while it is walked.
    for (const AssetInstance* connected : m_released)
        dropReference(*connected);
    m_released.clear();
}

std::unique_ptr<unsigned char[]> AssetLibrary::takePropertyBlock(std::size_t bytes) const
{
    // Runs from the newest block to the oldest. The test comes before the decrement's result is
    // used, so the unsigned index ends cleanly: with 3 blocks it visits 2, 1 and 0.
    for (std::size_t i = m_sparePropertyBlocks.size(); i-- > 0;) {
        // Only an exact size fits; a larger block is not cut down for a smaller request.
        if (m_sparePropertyBlocks[i].first != bytes)
            continue;
        std::unique_ptr<unsigned char[]> block = std::move(m_sparePropertyBlocks[i].second);
        m_sparePropertyBlocks.erase(m_sparePropertyBlocks.begin() +
                                    static_cast<std::ptrdiff_t>(i));
        return block;
    }
    // The bytes are left uninitialised, and a reused block still holds old ones, so the caller
    // must not expect zeros.
    return std::unique_ptr<unsigned char[]>(new unsigned char[bytes]);
}

void AssetLibrary::keepPropertyBlock(std::unique_ptr<unsigned char[]> block,
                                     std::size_t bytes) const
{
    // The block was passed by value, so returning here during teardown frees it.
    if (block == nullptr || m_tearingDown)
        return;
    // The oldest gives way when the room is full.
    if (m_sparePropertyBlocks.size() == kSparePropertyBlocks)
        m_sparePropertyBlocks.erase(m_sparePropertyBlocks.begin());
    // Reserved with the first block kept. As the oldest is erased before one is added at the
    // limit, the vector does not have to grow again.
    if (m_sparePropertyBlocks.capacity() == 0)
        m_sparePropertyBlocks.reserve(kSparePropertyBlocks);
    m_sparePropertyBlocks.emplace_back(bytes, std::move(block));
}

void AssetLibrary::dropReference(const AssetDefinition& definition) const
{
    if (m_tearingDown)
        return;
    if (definition.m_references == 0) {
        recordProblem("definition '" + definition.name() + "' was released once too often");
        return;
    }
    // Reaching zero has no further effect: unlike an instance, a definition is not retired and can
    // be handed out again.
    --definition.m_references;
}

IPropertyIterator* AssetLibrary::openIterator(const AssetInstance& instance, int filter) const
{
    if (m_tearingDown)
        return nullptr;
    // An iterator given back before is used again, with its table entry: most walks are given
    // back before the next starts, and then a walk allocates nothing.
    if (!m_spareIterators.empty()) {
        auto entry = std::move(m_spareIterators.back());
        m_spareIterators.pop_back();
        // A spare may still name the instance of its last walk, even one destroyed since; reset
        // replaces that pointer before the iterator is used.
        entry.mapped()->reset(instance, filter);
        IPropertyIterator* handle = entry.mapped().get();
        m_iterators.insert(std::move(entry));
        return handle;
    }
    auto iterator = std::make_unique<PropertyIterator>(instance, filter);
    IPropertyIterator* handle = iterator.get();
    m_iterators.emplace(handle, std::move(iterator));
    return handle;
}

void AssetLibrary::closeIterator(const AssetInstance& instance, IPropertyIterator* iterator) const
{
    if (iterator == nullptr || m_tearingDown)
        return;
    const auto found = m_iterators.find(iterator);
    if (found == m_iterators.end()) {
        recordProblem("a property iterator that is not out was given back (given back twice, "
                      "or made by another instance)");
        return;
    }
    // The iterator stays in the table and still counts as out, so the instance that made it can
    // give it back later.
    if (&found->second->instance() != &instance) {
        recordProblem("a property iterator was given back to an instance that did not make it");
        return;
    }
    auto entry = m_iterators.extract(found);
    if (m_spareIterators.size() < kSpareIterators)
        m_spareIterators.push_back(std::move(entry));
}

void AssetLibrary::forget(const AssetDefinition& definition)
{
    if (m_tearingDown)
        return;
    if (definition.m_references > 0)
        recordProblem("definition '" + definition.name() + "' was destroyed with " +
                      std::to_string(definition.m_references) + " reference(s) out");
    m_definitions.erase(std::remove(m_definitions.begin(), m_definitions.end(), &definition),
                        m_definitions.end());
    for (auto* index : {&m_byName, &m_byType}) {
        for (auto& entry : *index) {
            auto& list = entry.second;
            // The key stays even when its list becomes empty; looking it up then gives an empty
            // list, as for an unknown name.
            list.erase(std::remove(list.begin(), list.end(), &definition), list.end());
        }
    }
    // Lists out may still be walked, so their entries are blanked. Spare lists need no such care
    // because reset overwrites their entries before they go out again.
    for (auto& list : m_lists)
        list.second->blank(&definition);
    // These instances live on without a definition, keeping their own properties and schema.
    for (AssetInstance* instance : m_instances) {
        if (instance->m_definition == &definition)
            instance->m_definition = nullptr;
    }
    const_cast<AssetDefinition&>(definition).dropConnections(nullptr);
}

void AssetLibrary::forget(const AssetInstance& instance)
{
    if (m_tearingDown)
        return;
    // A retired instance already gave up its connections and contents, so it needs just the table
    // clean-up below.
    if (!instance.isRetired()) {
        if (instance.m_references > 0)
            recordProblem("an instance of '" + std::string(instance.GetName()) +
                          "' was destroyed with " + std::to_string(instance.m_references) +
                          " reference(s) out");
        instance.m_retired = true;
        // A local list, not m_released: dropReference below may start the retirement loop, and
        // retire clears m_released, which would upset this walk.
        std::vector<const AssetInstance*> released;
        const_cast<AssetInstance&>(instance).dropConnections(&released);
        for (const AssetInstance* connected : released) {
            // A reference the instance holds on itself needs no giving back, since its count is
            // set to zero below.
            if (connected != &instance)
                dropReference(*connected);
        }
    }
    instance.m_references = 0;
    // Iterators still out on this instance would point at a destroyed object, so they are
    // destroyed with it. Giving such a handle back later is recorded as not out.
    for (auto it = m_iterators.begin(); it != m_iterators.end();) {
        if (&it->second->instance() == &instance)
            it = m_iterators.erase(it);
        else
            ++it;
    }
    // The instance may be waiting in the retirement queue, which would otherwise reach it after it
    // is gone.
    m_retiring.erase(std::remove(m_retiring.begin(), m_retiring.end(), &instance),
                     m_retiring.end());
    // Later instances move down one place, so their index in instanceAt and in ledger lines
    // changes.
    m_instances.erase(std::remove(m_instances.begin(), m_instances.end(), &instance),
                      m_instances.end());
}

// ---- the ledger audit -------------------------------------------------------------------------

void AssetLibrary::reportOutstanding(std::vector<std::string>& lines) const
{
    const std::string prefix = "asset library '" + std::string(GetName()) + "': ";
    if (!m_lists.empty())
        lines.push_back(prefix + std::to_string(m_lists.size()) +
                        " definition list(s) not given back");
    if (!m_iterators.empty())
        lines.push_back(prefix + std::to_string(m_iterators.size()) +
                        " property iterator(s) not given back");
    for (const AssetDefinition* definition : m_definitions) {
        if (definition->m_references > 0)
            lines.push_back(prefix + "definition '" + definition->name() + "': " +
                            std::to_string(definition->m_references) +
                            " reference(s) not given back");
    }

    // References that connections of live objects hold.
    std::unordered_map<const AssetInstance*, std::uint32_t> held;
    // Adds one hold for each connected source that is an asset instance, so an instance connected
    // to three properties gets three. Other kinds of source are skipped. Holders are this
    // library's own definitions and live instances.
    auto countHolds = [&held](const AssetObject& holder) {
        for (int p = 0; p < holder.propertyCount(); ++p) {
            const KVyxProperty scene = holder.scenePropertyAt(static_cast<std::size_t>(p));
            const int count = scene.GetSrcObjectCount();
            for (int i = 0; i < count; ++i) {
                if (const AssetInstance* instance =
                        AsAssetInstance(static_cast<const KVyxObject*>(scene.GetSrcObject(i))))
                    ++held[instance];
            }
        }
    };
    for (const AssetDefinition* definition : m_definitions)
        countHolds(*definition);
    for (const AssetInstance* instance : m_instances) {
        if (!instance->isRetired())
            countHolds(*instance);
    }

    for (std::size_t i = 0; i < m_instances.size(); ++i) {
        const AssetInstance& instance = *m_instances[i];
        const auto found = held.find(&instance);
        const std::uint32_t holds = found != held.end() ? found->second : 0;
        // For a live instance the count should equal the holds. With 3 references and 2 holds, one
        // reference is reported as not given back; with 1 reference and 2 holds, a connection's
        // reference was released by someone else; equal numbers add no line.
        const std::uint32_t references = instance.m_references;
        const std::string who = prefix + Describe(instance, static_cast<int>(i));
        // Tested first: a retired instance that is still connected has fewer references than
        // holds, so the last branch would catch it without saying that it was retired.
        if (instance.isRetired() && holds > 0)
            lines.push_back(who + " was retired while still connected to " +
                            std::to_string(holds) +
                            " propert(ies): a reference that a connection held was given back");
        else if (references > holds)
            lines.push_back(who + ": " + std::to_string(references - holds) +
                            " reference(s) not given back");
        else if (references < holds)
            lines.push_back(who + " is connected " + std::to_string(holds) +
                            " time(s) but counts " + std::to_string(references) +
                            " reference(s): a reference that a connection held was given back");
    }
}

} // namespace morvane::platform::assets
